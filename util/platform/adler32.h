// Adler-32 checksums, from the fastest library the system offers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vormap {

// Continues the Adler-32 checksum `adler` (1 to start) over `n` bytes.
uint32_t platform_adler32(uint32_t adler, const uint8_t* data, size_t n);

}  // namespace vormap
