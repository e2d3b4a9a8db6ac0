// SPDX-License-Identifier: MIT
/* A C99 program of another project: the static library through find_package(devpath),
 * and a device path that devpath_embed made at build time. Prints the embedded bytes in
 * hexadecimal; fails unless they print back to the text given as the argument. */
#include "BootPath.h"
#include <devpath/devpath.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  char* text = NULL;
  struct devpath_error error;
  size_t i;
  int same;
  if (argc != 2) return 2;
  for (i = 0; i < sizeof(BootPath); ++i)
    printf("%02X", BootPath[i]);
  printf("\n");
  if (devpath_to_text(BootPath, sizeof(BootPath), DEVPATH_ROUND_TRIP, &text, &error) != 0) {
    printf("error: %s at %zu\n", error.message, error.position);
    return 1;
  }
  same = strcmp(text, argv[1]) == 0;
  if (!same) printf("printed back as %s\n", text);
  devpath_free(text);
  return same ? 0 : 1;
}
