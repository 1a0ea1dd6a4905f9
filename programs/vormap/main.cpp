/*
 * Hands the arguments, after the platform start-up may rewrite them, to vormap_main.
 */
#include "programs/vormap/command_line.h"
#include "util/platform/program_start.h"

int main(int argc, char** argv) {
  vormap::platform_program_start(&argc, &argv);
  return vormap::vormap_main(argc, argv);
}
