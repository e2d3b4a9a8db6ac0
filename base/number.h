// SPDX-License-Identifier: MIT
// Text scanning and number parsing over UCS-2 parameter text.
#pragma once
#include "platform/efi.h"

inline constexpr UINTN MaxStringLength = 1000000;

UINTN HexDigitValue(CHAR16 Char);
// A hexadecimal digit's value, or 16 for any other character: two tests, the letters of
// either case taken as one range.
inline UINTN HexDigitOrSixteen(CHAR16 Char) {
  if (static_cast<UINTN>(Char - u'0') <= 9) return static_cast<UINTN>(Char - u'0');
  const UINTN Letter = static_cast<UINTN>((Char | 0x20) - u'a');
  return Letter <= 5 ? Letter + 10 : 16;
}
UINTN WideLengthBounded(const CHAR16* String, UINTN MaxCount);
UINTN NarrowLengthBounded(const CHAR8* String);

EFI_STATUS ParseDecimal(const CHAR16* String, CHAR16** EndPointer, UINTN* Data);
EFI_STATUS ParseHex(const CHAR16* String, CHAR16** EndPointer, UINTN* Data);
UINTN ParseHexLoose(const CHAR16* String);
UINTN ParseNumber(const CHAR16* String);
void ParseNumber64(const CHAR16* String, void* Value); // Value may be unaligned

EFI_STATUS HexTextToBytes(const CHAR16* String, UINTN Length, UINT8* Buffer, UINTN BufferSize);

// The scans behind ParseDecimal and ParseHex, returning what those would store. Status is
// EFI_INVALID_PARAMETER for a null or too long String (Value 0, End at String). A caller that
// scans one text at rising positions may pass TerminatorKnown once an earlier scan of the same
// text succeeded: the terminator is then known to lie within MaxStringLength characters, and
// the scan skips looking for it.
struct NumberScan {
  EFI_STATUS Status;
  UINTN Value;
  const CHAR16* End;
};
NumberScan ScanDecimal(const CHAR16* String, bool TerminatorKnown);
NumberScan ScanHex(const CHAR16* String, bool TerminatorKnown);
