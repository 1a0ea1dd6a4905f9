/*
 * Start-up for non-Windows systems; it leaves the arguments and console untouched.
 */
#include "util/platform/program_start.h"

namespace vormap {

void platform_program_start(int*, char***) {}

}  // namespace vormap
