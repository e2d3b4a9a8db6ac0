// SPDX-License-Identifier: MIT
// A 600-byte frame, over the 512-byte budget.
#include "tests/image_faults/fault_entry.h"

namespace {
[[gnu::noinline]] UINTN SumOfBigFrame(UINTN Seed) {
  // Volatile accesses must all be carried out, so the 600-byte array stays on the stack.
  volatile UINT8 Bytes[600];
  for (UINTN I = 0; I < sizeof(Bytes); ++I)
    Bytes[I] = static_cast<UINT8>(Seed + I);
  UINTN Sum = 0;
  for (UINTN I = 0; I < sizeof(Bytes); ++I)
    Sum += Bytes[I];
  return Sum;
}
} // namespace

extern "C" EFI_STATUS EFIAPI FaultEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  // Seeding from the handle keeps the sum unknown until run time.
  return SumOfBigFrame(reinterpret_cast<UINTN>(ImageHandle)) == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
