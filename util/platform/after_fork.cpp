/*
 * On POSIX systems, pthread_atfork is given `in_child` as its only handler, so it runs in each
 * later forked child and nothing runs before the fork or in the parent.
 */
#include "util/platform/after_fork.h"

#include <pthread.h>

namespace vormap {

void platform_after_fork_in_child(void (*in_child)()) { ::pthread_atfork(nullptr, nullptr, in_child); }

}  // namespace vormap
