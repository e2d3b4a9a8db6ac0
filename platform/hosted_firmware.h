// SPDX-License-Identifier: MIT
// A minimal firmware for host tools: the pool is the C heap, there is no
// configuration table. Starts a program the way firmware starts an image, through
// the entry it is handed (LibraryEntry for programs that use only the library).
#pragma once
#include "platform/efi.h"

EFI_STATUS StartHostedFirmware(EFI_IMAGE_ENTRY_POINT Entry);

// How many pool allocations the heap has refused on the calling thread: a parser that
// was refused its node returns only null, and the host tells that apart by this count.
UINTN HostedPoolRefusals();
