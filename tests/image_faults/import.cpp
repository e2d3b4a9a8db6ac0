// SPDX-License-Identifier: MIT
// A call to a function of another image: an import.
#include "tests/image_faults/fault_entry.h"

// Default visibility: the RISC-V fixture takes it from a shared library.
extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI
ImportedService(EFI_HANDLE ImageHandle);

extern "C" EFI_STATUS EFIAPI FaultEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  return ImportedService(ImageHandle);
}
