// SPDX-License-Identifier: MIT
#include "base/firmware.h"

// Holds the firmware pointers in globals that start null; SaveFirmwareTables reads through its
// argument, so the system table must not be null.
EFI_SYSTEM_TABLE* SavedSystemTable = nullptr;
EFI_BOOT_SERVICES* SavedBootServices = nullptr;

void SaveFirmwareTables(EFI_SYSTEM_TABLE* SystemTable) {
  SavedBootServices = SystemTable->BootServices;
  SavedSystemTable = SystemTable;
}

extern "C" EFI_STATUS EFIAPI LibraryEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  SaveFirmwareTables(SystemTable);
  return EFI_SUCCESS;
}
