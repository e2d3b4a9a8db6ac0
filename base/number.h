// Text scanning and number parsing over UCS-2 parameter text.
#pragma once
#include "platform/efi.h"

inline constexpr UINTN MaxStringLength = 1000000;

UINTN HexDigitValue(CHAR16 Char);
UINTN WideLengthBounded(const CHAR16* String, UINTN MaxCount);
UINTN NarrowLengthBounded(const CHAR8* String);

EFI_STATUS ParseDecimal(const CHAR16* String, CHAR16** EndPointer, UINTN* Data);
EFI_STATUS ParseHex(const CHAR16* String, CHAR16** EndPointer, UINTN* Data);
UINTN ParseHexLoose(const CHAR16* String);
UINTN ParseNumber(const CHAR16* String);
void ParseNumber64(const CHAR16* String, void* Value);  // Value may be unaligned

EFI_STATUS HexTextToBytes(const CHAR16* String, UINTN Length, UINT8* Buffer, UINTN BufferSize);
