// SPDX-License-Identifier: MIT
// The protocol driver's entry point, and the reader of an image's load options it uses.
#pragma once
#include "platform/efi.h"

// Installs the device path protocols and the marker on one new handle and returns the
// installation's status. Its own load options (words separated by spaces, UCS-2 or ASCII)
// choose the mode: "replace" also puts our instances in place of the firmware's on every
// handle that carries one (ReinstallProtocolInterface), "quiet" drops the one console line
// that says what it did; other words are ignored and named in that line. When a handle
// carries the marker already, it changes nothing and returns EFI_ALREADY_STARTED.
extern "C" EFI_STATUS EFIAPI ProtocolDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable);

// The words of an image's load options. They are read as UCS-2 when the first
// character's high byte is zero and its low byte is not (every text that begins with a
// character below U+0100, which is how U-Boot's bootargs and a load option's optional
// data reach an image), otherwise as ASCII; the text ends at its size or at its first
// zero character. Characters up to U+0020 (space, tab, line ends) separate words.
struct LoadOptionWords {
  const UINT8* At;
  const UINT8* End;
  UINTN Step; // bytes a character: 2 for UCS-2, 1 for ASCII
};
struct LoadOptionWord {
  const UINT8* Start;
  UINTN Chars;
  UINTN Step;
};

// The words of the load options of the image on ImageHandle (none when the firmware
// gives it no loaded image protocol or no options).
LoadOptionWords ImageLoadOptionWords(EFI_HANDLE ImageHandle);
// The next word into *Word; false at the end of the text.
bool NextLoadOptionWord(LoadOptionWords* Words, LoadOptionWord* Word);
bool LoadOptionWordIs(const LoadOptionWord& Word, const char* Ascii);
