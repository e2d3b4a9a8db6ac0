// SPDX-License-Identifier: MIT
// The other image's function, in a shared library the RISC-V import fixture links against.
#include "tests/image_faults/fault_entry.h"

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI
ImportedService(EFI_HANDLE ImageHandle) {
  return ImageHandle == nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
