// The image entry point and the image-wide firmware state.
#pragma once
#include "platform/efi.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_HOB_GENERIC_HEADER* FindHobList();

// Set once by DriverEntry (and FindHobList); the only mutable state of the image.
extern EFI_SYSTEM_TABLE* SavedSystemTable;
extern EFI_BOOT_SERVICES* SavedBootServices;
extern EFI_HOB_GENERIC_HEADER* CachedHobList;

extern const EFI_GUID PayloadHobGuid;
extern const EFI_GUID PayloadProtocolGuid;
extern const EFI_GUID EFI_HOB_LIST_GUID;

// The published interface starts past the HOB header, its name and a four-byte field.
inline constexpr UINTN PayloadInterfaceOffset = 28;
