// SPDX-License-Identifier: MIT
// One floating-point operation, as code gets it once the image's general-registers-only
// rule is lost for a function (RISC-V: this file is compiled with the F and D extensions).
#include "tests/image_faults/fault_entry.h"

#if defined(__x86_64__)
#define FLOAT_ALLOWED __attribute__((target("sse2")))
#elif defined(__aarch64__)
#define FLOAT_ALLOWED __attribute__((target("fp-armv8")))
#else
#define FLOAT_ALLOWED
#endif

#if defined(_WIN32)
// The Windows targets' marker that an object uses floating point, which the C runtime defines.
extern "C" int _fltused = 0;
#endif

namespace {
[[gnu::noinline]] FLOAT_ALLOWED UINTN HalfAgain(UINTN Value) {
  return static_cast<UINTN>(static_cast<double>(Value) * 1.5);
}
} // namespace

extern "C" EFI_STATUS EFIAPI FaultEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  return HalfAgain(reinterpret_cast<UINTN>(ImageHandle)) == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
