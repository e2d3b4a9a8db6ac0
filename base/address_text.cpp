// Placeholder until the address parsers land.
#include "base/address_text.h"
EFI_STATUS ParseGuidText(const CHAR16*, EFI_GUID*) { return EFI_UNSUPPORTED; }
EFI_STATUS ParseIpv4Text(const CHAR16*, UINT8*) { return EFI_UNSUPPORTED; }
EFI_STATUS ParseIpv6Text(const CHAR16*, UINT8*) { return EFI_UNSUPPORTED; }
