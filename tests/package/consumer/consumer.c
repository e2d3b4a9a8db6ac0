// SPDX-License-Identifier: MIT
/* A C program of another project, built with the flags pkg-config gives for devpath.
 * Each argument is a path text: prints its bytes in hexadecimal, or "error: " with the
 * message and position, and counts a text as failed unless its bytes print back to it. */
#include <devpath/devpath.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    uint8_t* bytes;
    size_t size;
    char* text;
    struct devpath_error error;
    if (devpath_from_text(argv[i], &bytes, &size, &error) != 0) {
      printf("error: %s at %zu\n", error.message, error.position);
      ++failures;
      continue;
    }
    for (size_t k = 0; k < size; ++k)
      printf("%02X", bytes[k]);
    printf("\n");
    if (devpath_to_text(bytes, size, DEVPATH_ROUND_TRIP, &text, &error) != 0) {
      printf("error: %s at %zu\n", error.message, error.position);
      ++failures;
    } else {
      if (strcmp(text, argv[i]) != 0) {
        printf("printed back as %s\n", text);
        ++failures;
      }
      devpath_free(text);
    }
    devpath_free(bytes);
  }
  return failures;
}
