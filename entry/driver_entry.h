// SPDX-License-Identifier: MIT
// The image entry point and the image-wide firmware state.
#pragma once
#include "base/firmware.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_HOB_GENERIC_HEADER* FindHobList();

// Set once by FindHobList; with the library's firmware tables, the image's only mutable state.
extern EFI_HOB_GENERIC_HEADER* CachedHobList;

extern const EFI_GUID PayloadHobGuid;
extern const EFI_GUID PayloadProtocolGuid;
extern const EFI_GUID EFI_HOB_LIST_GUID;

// The published interface starts past the HOB header, its name and a four-byte field.
inline constexpr UINTN PayloadInterfaceOffset = 28;
