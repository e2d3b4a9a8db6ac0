// GUID, IPv4 and IPv6 address text parsers; each writes its result only on success.
#pragma once
#include "platform/efi.h"

EFI_STATUS ParseGuidText(const CHAR16* Text, EFI_GUID* Guid);
EFI_STATUS ParseIpv4Text(const CHAR16* Text, UINT8* Address);  // 4 bytes
EFI_STATUS ParseIpv6Text(const CHAR16* Text, UINT8* Address);  // 16 bytes
