// The standard device path protocols (to text, from text, utilities) over the path
// layer, as the EFIAPI interfaces the protocol driver installs; host code calls the
// same interfaces. Every block they return comes from the pool and belongs to the
// caller; every failure is a null result (0 for a size).
#pragma once
#include "devpath/device_path.h"

// Our own protocol, with a null interface: it marks the handle that carries these
// instances, so a caller can find them where the firmware has instances of its own.
inline constexpr EFI_GUID DevicePathLibraryMarkerGuid = {
    0x6F1E2C4B, 0x9D3A, 0x4E57, {0x8B, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A, 0x80}};

extern const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathToTextInterface;
extern const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL DevicePathFromTextInterface;
extern const EFI_DEVICE_PATH_UTILITIES_PROTOCOL DevicePathUtilitiesInterface;
