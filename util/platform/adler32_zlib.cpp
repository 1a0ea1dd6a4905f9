// zlib's Adler-32, where libdeflate is not at hand (Debian builds zlib for
// MinGW, and not libdeflate).
#include <zlib.h>

#include "util/platform/adler32.h"

namespace vormap {

uint32_t platform_adler32(uint32_t adler, const uint8_t* data, size_t n) {
  uLong sum = adler;
  while (n > 0) {
    const uInt piece = n > (1u << 30) ? (1u << 30) : static_cast<uInt>(n);
    sum = adler32(sum, data, piece);
    data += piece;
    n -= piece;
  }
  return static_cast<uint32_t>(sum);
}

}  // namespace vormap
