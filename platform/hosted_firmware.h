// A minimal firmware for host tools: the pool is the C heap, there is no
// configuration table. Starts the library the way firmware does, through DriverEntry.
#pragma once
#include "platform/efi.h"

EFI_STATUS StartHostedFirmware();
