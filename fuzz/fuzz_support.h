// SPDX-License-Identifier: MIT
// Shared by the fuzz targets: one fake firmware for the whole run, whose pool
// must be empty after every input, and the checks that abort on a fault.
#pragma once
#include "devpath/device_path.h"
#include "platform/fake_firmware.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(Condition)                                                                  \
  do {                                                                                         \
    if (!(Condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Condition);       \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

FakeFirmware& FuzzFirmware();
void RequireEmptyPool();

// Input bytes to UCS-2 text: each byte is one character, except that 0xFF
// introduces a character given by the next two bytes (little-endian).
std::u16string TextFromBytes(const uint8_t* Data, size_t Size);

// An exact-size, terminated copy of the text, so a read past the terminator is caught.
struct ExactText {
  explicit ExactText(const std::u16string& Text);
  ~ExactText() { delete[] Chars; }
  ExactText(const ExactText&) = delete;
  ExactText& operator=(const ExactText&) = delete;
  CHAR16* Chars;
  size_t Length;
};

// Prints a node from an exact-size copy through its row; false when there is no row.
bool PrintNode(const EFI_DEVICE_PATH_PROTOCOL* Node, bool DisplayOnly, bool AllowShortcuts,
               std::u16string* Text);
// Parses "Keyword(parameters)" through the keyword's row; null when it does not parse.
EFI_DEVICE_PATH_PROTOCOL* ParseNodeText(const std::u16string& Text);
// Printing a parsed node, parsing that text and printing again gives the same text,
// for the node kinds whose text allows it (the exceptions are listed in the source).
void CheckPrintIsStable(const EFI_DEVICE_PATH_PROTOCOL* ParsedNode, bool DisplayOnly,
                        bool AllowShortcuts);
