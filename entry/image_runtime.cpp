// SPDX-License-Identifier: MIT
// The image links no C runtime: these are the two routines the compiler may emit calls to.
#include "platform/efi.h"

extern "C" void* memcpy(void* Destination, const void* Source, UINTN Count) {
  UINT8* To = static_cast<UINT8*>(Destination);
  const UINT8* From = static_cast<const UINT8*>(Source);
  // volatile keeps the compiler from turning this loop back into a memcpy call.
  for (UINTN I = 0; I < Count; ++I) static_cast<volatile UINT8*>(To)[I] = From[I];
  return Destination;
}

extern "C" void* memset(void* Buffer, int Value, UINTN Count) {
  UINT8* To = static_cast<UINT8*>(Buffer);
  for (UINTN I = 0; I < Count; ++I) static_cast<volatile UINT8*>(To)[I] = static_cast<UINT8>(Value);
  return Buffer;
}
