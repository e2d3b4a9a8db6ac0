// The protocol driver's entry point.
#pragma once
#include "platform/efi.h"

// Installs the device path protocols and the marker on one new handle; returns the
// installation's status. When a handle carries the marker already, installs nothing and
// returns EFI_ALREADY_STARTED.
extern "C" EFI_STATUS EFIAPI ProtocolDriverEntry(EFI_HANDLE ImageHandle,
                                                 EFI_SYSTEM_TABLE* SystemTable);
