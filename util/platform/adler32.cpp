// libdeflate's Adler-32 is vectorised.
#include "util/platform/adler32.h"

#include <libdeflate.h>

namespace vormap {

uint32_t platform_adler32(uint32_t adler, const uint8_t* data, size_t n) { return libdeflate_adler32(adler, data, n); }

}  // namespace vormap
