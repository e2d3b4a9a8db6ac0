// Placeholder until the format engine lands.
#include "print/format.h"
const CHAR8* const StatusNameTable[StatusNameCount] = {};
UINTN FormatCore(void*, UINTN, UINTN, const void*, const FormatArgs*) { return 0; }
UINT8* FillChars(UINT8* Position, UINT8*, INT64, CHAR16, UINTN) { return Position; }
