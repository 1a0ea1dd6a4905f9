// Windows: the system's own wait on an address. The C++ library's atomic
// wait has no such call beneath it here, and its fallback was seen to miss
// a wake and leave a worker asleep for minutes.
#include "util/platform/word_wait.h"

#include <windows.h>

namespace vormap {

// A sleep is bounded all the same, so that a wake the system missed costs a
// worker a tenth of a second, never a hang.
constexpr DWORD longest_sleep_ms = 100;

void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t old) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
  WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&word), &old, sizeof old, longest_sleep_ms);
}

void platform_wake_all(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace vormap
