// SPDX-License-Identifier: MIT
// The device path protocols: thin EFIAPI wrappers over the path layer, plus the
// utilities, which only measure, copy and join nodes.
#include "devpath/protocols.h"
#include "base/memory.h"
#include "devpath/path.h"

namespace {

// A protocol caller hands a path without its size: walks end at the end-of-path node
// (and refuse a node below 4 bytes), bounded only by the top of the address space.
UINTN SizeUpToAddressLimit(const void* Path) {
  return ~UINTN(0) - reinterpret_cast<UINTN>(Path);
}

SizedPath Unsized(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return {Path, Path == nullptr ? 0 : SizeUpToAddressLimit(Path)};
}

// The bytes of a well-formed path, its end node included; 0 for null or a malformed path.
UINTN PathSize(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN Size = 0;
  if (Path == nullptr ||
      MeasureDevicePath(Path, SizeUpToAddressLimit(Path), &Size).Error != PathError::None)
    return 0;
  return Size;
}

bool IsEndNode(const UINT8* Node, UINT8 SubType) {
  return Node[0] == EndDevicePathType && Node[1] == SubType;
}

struct Piece {
  const void* Bytes;
  UINTN Size;
};

// One new pool block holding the pieces back to back, or the refusal of an allocation.
// One loop for any count of pieces, not a copy for each count, which keeps the images small.
JoinedPath JoinPieces(const Piece* Pieces, UINTN Count) {
  UINTN Total = 0;
  for (UINTN I = 0; I < Count; ++I)
    Total += Pieces[I].Size;
  auto* Out = static_cast<UINT8*>(PoolAlloc(Total));
  if (Out == nullptr)
    return {nullptr, 0, {PathError::OutOfResources, 0, Total}, PathArgument::None};
  UINTN At = 0;
  for (UINTN I = 0; I < Count; ++I) {
    CopyBytes(Out + At, Pieces[I].Bytes, Pieces[I].Size);
    At += Pieces[I].Size;
  }
  return {reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Out),
          Total,
          {PathError::None, 0, 0},
          PathArgument::None};
}

template <UINTN Count> JoinedPath JoinedOf(const Piece (&Pieces)[Count]) {
  return JoinPieces(Pieces, Count);
}

JoinedPath Refused(PathArgument Which, PathStatus Status = {PathError::None, 0, 0}) {
  return {nullptr, 0, Status, Which};
}

// Measures a present path within its room; false (and Refusal set) when it is malformed.
bool MeasureArgument(SizedPath Path, PathArgument Which, UINTN* Size, JoinedPath* Refusal) {
  const PathStatus Status = MeasureDevicePath(Path.Bytes, Path.Room, Size);
  if (Status.Error == PathError::None) return true;
  *Refusal = Refused(Which, Status);
  return false;
}

constexpr EFI_DEVICE_PATH_PROTOCOL EndOfInstanceNode = {
    EndDevicePathType, EndInstanceSubType, {NodeHeaderSize, 0}};

} // namespace

// ---- Utilities over paths of known room ----

JoinedPath AppendPaths(SizedPath First, SizedPath Second) {
  if (First.Bytes == nullptr && Second.Bytes == nullptr)
    return JoinedOf({Piece{&EndOfPathNode, NodeHeaderSize}});
  UINTN FirstSize = NodeHeaderSize, SecondSize = NodeHeaderSize;
  JoinedPath Refusal;
  if (First.Bytes != nullptr && !MeasureArgument(First, PathArgument::First, &FirstSize, &Refusal))
    return Refusal;
  if (Second.Bytes != nullptr &&
      !MeasureArgument(Second, PathArgument::Second, &SecondSize, &Refusal))
    return Refusal;
  if (First.Bytes == nullptr) return JoinedOf({Piece{Second.Bytes, SecondSize}});
  if (Second.Bytes == nullptr) return JoinedOf({Piece{First.Bytes, FirstSize}});
  return JoinedOf(
      {Piece{First.Bytes, FirstSize - NodeHeaderSize}, Piece{Second.Bytes, SecondSize}});
}

JoinedPath AppendNodeToPath(SizedPath Path, SizedPath Node) {
  if (Node.Bytes == nullptr) return AppendPaths(Path, {nullptr, 0});
  if (Node.Room < NodeHeaderSize)
    return Refused(PathArgument::Second, {PathError::NodePastBuffer, 0, Node.Room});
  const UINTN NodeSize = ReadU16(static_cast<const UINT8*>(Node.Bytes) + 2);
  if (NodeSize < NodeHeaderSize)
    return Refused(PathArgument::Second, {PathError::NodeTooShort, 0, NodeSize});
  if (NodeSize > Node.Room)
    return Refused(PathArgument::Second, {PathError::NodePastBuffer, 0, NodeSize});
  UINTN PathBytes = NodeHeaderSize;
  JoinedPath Refusal;
  if (Path.Bytes != nullptr && !MeasureArgument(Path, PathArgument::First, &PathBytes, &Refusal))
    return Refusal;
  return JoinedOf({Piece{Path.Bytes, PathBytes - NodeHeaderSize}, Piece{Node.Bytes, NodeSize},
                   Piece{&EndOfPathNode, NodeHeaderSize}});
}

JoinedPath AppendInstanceToPath(SizedPath Path, SizedPath Instance) {
  if (Instance.Bytes == nullptr) return Refused(PathArgument::Second);
  if (Path.Bytes == nullptr) return AppendPaths(Instance, {nullptr, 0});
  UINTN PathBytes = 0, InstanceBytes = 0;
  JoinedPath Refusal;
  if (!MeasureArgument(Path, PathArgument::First, &PathBytes, &Refusal) ||
      !MeasureArgument(Instance, PathArgument::Second, &InstanceBytes, &Refusal))
    return Refusal;
  return JoinedOf({Piece{Path.Bytes, PathBytes - NodeHeaderSize},
                   Piece{&EndOfInstanceNode, NodeHeaderSize},
                   Piece{Instance.Bytes, InstanceBytes}});
}

BOOLEAN PathIsMultiInstance(SizedPath Path) {
  UINTN Size = 0;
  if (Path.Bytes == nullptr ||
      MeasureDevicePath(Path.Bytes, Path.Room, &Size).Error != PathError::None)
    return FALSE;
  const auto* Node = static_cast<const UINT8*>(Path.Bytes);
  for (; !IsEndNode(Node, EndEntireSubType); Node += ReadU16(Node + 2))
    if (IsEndNode(Node, EndInstanceSubType)) return TRUE;
  return FALSE;
}

namespace {

// ---- To text ----

CHAR16* EFIAPI ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL* DeviceNode,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (DeviceNode == nullptr) return nullptr;
  return DeviceNodeToText(DeviceNode, NodeLength(DeviceNode), DisplayOnly, AllowShortcuts).Text;
}

CHAR16* EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                       BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  if (DevicePath == nullptr) return nullptr;
  return DevicePathToText(DevicePath, SizeUpToAddressLimit(DevicePath), DisplayOnly, AllowShortcuts)
      .Text;
}

// ---- From text ----

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDevicePath(const CHAR16* TextDevicePath) {
  if (TextDevicePath == nullptr) return nullptr;
  return TextToDevicePath(TextDevicePath).Path;
}

// The text must be exactly one node: its path holds that node and the end node only.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDeviceNode(const CHAR16* TextDeviceNode) {
  if (TextDeviceNode == nullptr) return nullptr;
  ParsedPath Parsed = TextToDevicePath(TextDeviceNode);
  if (Parsed.Path == nullptr) return nullptr;
  const UINT8* Bytes = NodeBytes(Parsed.Path);
  const UINTN Length = NodeLength(Parsed.Path);
  EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (!IsEndNode(Bytes, EndEntireSubType) && Parsed.Size == Length + NodeHeaderSize)
    Node = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAllocCopy(Length, Bytes));
  PoolFree(Parsed.Path);
  return Node;
}

// ---- Utilities ----

UINTN EFIAPI GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  return PathSize(DevicePath);
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  const UINTN Size = PathSize(DevicePath);
  if (Size == 0) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAllocCopy(Size, DevicePath));
}

// The first path's end node gives way to the second path, end node included.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Src1,
                                                  const EFI_DEVICE_PATH_PROTOCOL* Src2) {
  return AppendPaths(Unsized(Src1), Unsized(Src2)).Path;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendDeviceNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                  const EFI_DEVICE_PATH_PROTOCOL* DeviceNode) {
  return AppendNodeToPath(Unsized(DevicePath), Unsized(DeviceNode)).Path;
}

// The instance follows the path's last instance, after an end-of-instance node.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI
AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                         const EFI_DEVICE_PATH_PROTOCOL* DevicePathInstance) {
  return AppendInstanceToPath(Unsized(DevicePath), Unsized(DevicePathInstance)).Path;
}

// Copies the instance at *DevicePathInstance, closed by an end-of-path node, and moves
// the cursor to the next instance (null after the last). On failure the cursor stays.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI GetNextDevicePathInstance(
    EFI_DEVICE_PATH_PROTOCOL** DevicePathInstance, UINTN* DevicePathInstanceSize) {
  if (DevicePathInstanceSize != nullptr) *DevicePathInstanceSize = 0;
  if (DevicePathInstance == nullptr || PathSize(*DevicePathInstance) == 0) return nullptr;
  UINT8* Start = NodeBytes(*DevicePathInstance);
  UINTN Offset = 0;
  // The whole rest of the path measured well, so this walk meets an end node.
  while (!IsEndNode(Start + Offset, EndInstanceSubType) &&
         !IsEndNode(Start + Offset, EndEntireSubType))
    Offset += ReadU16(Start + Offset + 2);
  EFI_DEVICE_PATH_PROTOCOL* Copy =
      JoinedOf({Piece{Start, Offset}, Piece{&EndOfPathNode, NodeHeaderSize}}).Path;
  if (Copy == nullptr) return nullptr;
  const bool Last = IsEndNode(Start + Offset, EndEntireSubType);
  *DevicePathInstance = Last ? nullptr
                             : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(
                                   Start + Offset + ReadU16(Start + Offset + 2));
  if (DevicePathInstanceSize != nullptr) *DevicePathInstanceSize = Offset + NodeHeaderSize;
  return Copy;
}

BOOLEAN EFIAPI IsDevicePathMultiInstance(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  return PathIsMultiInstance(Unsized(DevicePath));
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI CreateDeviceNode(UINT8 NodeType, UINT8 NodeSubType,
                                                  UINT16 NodeLength) {
  return MakeNode(NodeType, NodeSubType, NodeLength); // null below 4 bytes
}

} // namespace

constinit const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL DevicePathToTextInterface = {
    ConvertDeviceNodeToText, ConvertDevicePathToText};

constinit const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL DevicePathFromTextInterface = {
    ConvertTextToDeviceNode, ConvertTextToDevicePath};

constinit const EFI_DEVICE_PATH_UTILITIES_PROTOCOL DevicePathUtilitiesInterface = {
    GetDevicePathSize,         DuplicateDevicePath,      AppendDevicePath,
    AppendDeviceNode,          AppendDevicePathInstance, GetNextDevicePathInstance,
    IsDevicePathMultiInstance, CreateDeviceNode};
