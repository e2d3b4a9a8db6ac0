// SPDX-License-Identifier: MIT
// GUID, IPv4 and IPv6 address text parsers; each writes its result only on success.
#pragma once
#include "platform/efi.h"

EFI_STATUS ParseGuidText(const CHAR16* Text, EFI_GUID* Guid);
EFI_STATUS ParseIpv4Text(const CHAR16* Text, UINT8* Address); // 4 bytes
EFI_STATUS ParseIpv6Text(const CHAR16* Text, UINT8* Address); // 16 bytes

// The registry form of a GUID's text, 8-4-4-4-12 hexadecimal digits, read left to right:
// each entry is the GUID byte whose two digits come next (the first three fields are
// little-endian numbers, so their bytes stand in reverse), or a hyphen between groups.
inline constexpr UINT8 GuidTextHyphen = 0xFF;
// clang-format off
inline constexpr UINT8 GuidTextOrder[] = {
    3, 2, 1, 0, GuidTextHyphen,   // the 32-bit field
    5, 4, GuidTextHyphen,         // the first 16-bit field
    7, 6, GuidTextHyphen,         // the second 16-bit field
    8, 9, GuidTextHyphen,         // the eight bytes in order
    10, 11, 12, 13, 14, 15,
};
// clang-format on
inline constexpr UINTN GuidTextChars = 36;
