// Windows starts processes anew and never forks one: nothing to register.
#include "util/platform/after_fork.h"

namespace vormap {

void platform_after_fork_in_child(void (*)()) {}

}  // namespace vormap
