// SPDX-License-Identifier: MIT
// The firmware tables the library reaches the firmware through. Whichever entry
// starts an image (or a hosted program) records them before the first pool call.
#pragma once
#include "platform/efi.h"

extern EFI_SYSTEM_TABLE* SavedSystemTable;
extern EFI_BOOT_SERVICES* SavedBootServices;

// Records the system table's boot services, then the system table itself.
void SaveFirmwareTables(EFI_SYSTEM_TABLE* SystemTable);

// The entry of a program that uses only the library: it records the tables and returns.
extern "C" EFI_STATUS EFIAPI LibraryEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
