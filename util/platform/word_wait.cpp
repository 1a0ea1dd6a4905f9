// POSIX: the C++ library's atomic wait, a futex on Linux.
#include "util/platform/word_wait.h"

namespace vormap {

void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t old) {
  word.wait(old, std::memory_order_acquire);
}

void platform_wake_all(std::atomic<uint32_t>& word) { word.notify_all(); }

}  // namespace vormap
