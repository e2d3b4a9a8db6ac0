// SPDX-License-Identifier: MIT
// The standard device path protocols (to text, from text, utilities) over the path
// layer, as the EFIAPI interfaces the protocol driver installs; host code calls the
// same interfaces. Every block they return comes from the pool and belongs to the
// caller; every failure is a null result (0 for a size).
#pragma once
#include "devpath/device_path.h"
#include "devpath/path.h"

// Our own protocol, with a null interface: it marks the handle that carries these
// instances, so a caller can find them where the firmware has instances of its own.
inline constexpr EFI_GUID DevicePathLibraryMarkerGuid = {
    0x6F1E2C4B, 0x9D3A, 0x4E57, {0x8B, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x7A, 0x80}};

extern const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathToTextInterface;
extern const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL DevicePathFromTextInterface;
extern const EFI_DEVICE_PATH_UTILITIES_PROTOCOL DevicePathUtilitiesInterface;

// The utilities' joins over paths of known room, which the protocol above (whose caller
// gives no size) and the host's C interface share. A null Bytes is an absent argument,
// taken as the published rules take a null one; a present path is measured within Room
// (nothing past its end-of-path node is read) and must be well formed, a present node's
// length field must be at least 4 and within Room.
struct SizedPath {
  const void* Bytes;
  UINTN Room;
};
enum class PathArgument : UINT8 { None, First, Second };
struct JoinedPath {
  EFI_DEVICE_PATH_PROTOCOL* Path; // new pool block of Size bytes; null when refused
  UINTN Size;
  PathStatus Status;    // a malformed argument's fault, or OutOfResources; None for a
                        // refused absent argument
  PathArgument FaultIn; // the argument Status is about
};
// The first path's end node gives way to the second path, end node included; a path
// alone is copied; two absent paths give the end node alone.
JoinedPath AppendPaths(SizedPath First, SizedPath Second);
// The node before the path's end node; an absent node copies the path.
JoinedPath AppendNodeToPath(SizedPath Path, SizedPath Node);
// An end-of-instance node, then the instance; an absent instance is refused.
JoinedPath AppendInstanceToPath(SizedPath Path, SizedPath Instance);
// An end-of-instance node before the end of a well-formed path.
BOOLEAN PathIsMultiInstance(SizedPath Path);
