// SPDX-License-Identifier: MIT
// A C++ program of another project: the library through find_package(devpath), and a
// device path carried as bytes that devpath_embed made at build time from EMBED_TEXT.
// Prints the embedded bytes in hexadecimal; fails unless they print back to the text
// given as the argument and the library parses that text to the same bytes.
#include "BootPath.h"
#include <devpath/devpath.h>
#include <cstdio>
#include <cstring>

// The array is a constant of the program, end node included.
static_assert(sizeof(BootPath) > 4 && BootPath[sizeof(BootPath) - 4] == 0x7F &&
              BootPath[sizeof(BootPath) - 3] == 0xFF);

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (unsigned char Byte : BootPath)
    std::printf("%02X", Byte);
  std::printf("\n");

  char* Text = nullptr;
  devpath_error Error = {};
  if (devpath_to_text(BootPath, sizeof(BootPath), DEVPATH_ROUND_TRIP, &Text, &Error) != 0) {
    std::printf("error: %s at %zu\n", Error.message, Error.position);
    return 1;
  }
  const bool SameText = std::strcmp(Text, argv[1]) == 0;
  if (!SameText) std::printf("printed back as %s\n", Text);
  devpath_free(Text);

  uint8_t* Bytes = nullptr;
  size_t Size = 0;
  if (devpath_from_text(argv[1], &Bytes, &Size, &Error) != 0) {
    std::printf("error: %s at %zu\n", Error.message, Error.position);
    return 1;
  }
  const bool SameBytes = Size == sizeof(BootPath) && std::memcmp(Bytes, BootPath, Size) == 0;
  if (!SameBytes) std::printf("parsed at run time to other bytes\n");
  devpath_free(Bytes);
  return SameText && SameBytes ? 0 : 1;
}
