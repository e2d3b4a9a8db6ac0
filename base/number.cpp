// Placeholder until the number parsers land.
#include "base/number.h"
UINTN HexDigitValue(CHAR16) { return 0; }
UINTN WideLengthBounded(const CHAR16*, UINTN) { return 0; }
UINTN NarrowLengthBounded(const CHAR8*) { return 0; }
EFI_STATUS ParseDecimal(const CHAR16*, CHAR16**, UINTN*) { return EFI_UNSUPPORTED; }
EFI_STATUS ParseHex(const CHAR16*, CHAR16**, UINTN*) { return EFI_UNSUPPORTED; }
UINTN ParseHexLoose(const CHAR16*) { return 0; }
UINTN ParseNumber(const CHAR16*) { return 0; }
void ParseNumber64(const CHAR16*, void*) {}
EFI_STATUS HexTextToBytes(const CHAR16*, UINTN, UINT8*, UINTN) { return EFI_UNSUPPORTED; }
