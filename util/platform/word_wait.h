// Putting a thread to sleep until a 32-bit word changes, and waking it.
#pragma once

#include <atomic>
#include <cstdint>

namespace vormap {

// Sleeps while `word` holds `old`. May return early without a change (the
// caller reads the word again and decides); never sleeps through a
// platform_wake_all made after the word changed.
void platform_wait_while_equal(const std::atomic<uint32_t>& word, uint32_t old);

// Wakes every thread sleeping in platform_wait_while_equal on `word`.
void platform_wake_all(std::atomic<uint32_t>& word);

}  // namespace vormap
