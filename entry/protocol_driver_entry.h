// The protocol driver's entry point.
#pragma once
#include "platform/efi.h"

// Installs the device path protocols and the marker on one new handle; returns the
// installation's status.
extern "C" EFI_STATUS EFIAPI ProtocolDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable);
