/* dll_consumer SEED FILE: the map of SEED from vormap.dll, written to FILE. */
#include <stdio.h>
#include <stdlib.h>

#include "vormap/vormap_c.h"

int main(int argc, char **argv) {
  unsigned char *bytes = NULL;
  size_t size = 0;
  FILE *out;
  int status;
  if (argc != 3) return 1;
  status = vormap_make_vxl((int32_t)atoi(argv[1]), 0, &bytes, &size);
  if (status != 0) {
    fprintf(stderr, "dll_consumer: %s\n", vormap_error_string(status));
    return 2;
  }
  out = fopen(argv[2], "wb");
  if (out == NULL || fwrite(bytes, 1, size, out) != size || fclose(out) != 0) return 3;
  vormap_free(bytes);
  return 0;
}
