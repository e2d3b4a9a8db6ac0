// SPDX-License-Identifier: MIT
// The entry of each deliberately faulty image the build checks must refuse.
#pragma once
#include "platform/efi.h"

extern "C" EFI_STATUS EFIAPI FaultEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
