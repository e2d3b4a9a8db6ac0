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

// One new pool block holding the pieces back to back.
template <UINTN Count> EFI_DEVICE_PATH_PROTOCOL* Join(const Piece (&Pieces)[Count]) {
  UINTN Total = 0;
  for (const Piece& P : Pieces)
    Total += P.Size;
  auto* Out = static_cast<UINT8*>(PoolAlloc(Total));
  if (Out == nullptr) return nullptr;
  UINTN At = 0;
  for (const Piece& P : Pieces) {
    CopyBytes(Out + At, P.Bytes, P.Size);
    At += P.Size;
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Out);
}

constexpr EFI_DEVICE_PATH_PROTOCOL EndOfInstanceNode = {
    EndDevicePathType, EndInstanceSubType, {NodeHeaderSize, 0}};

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
  if (Src1 == nullptr && Src2 == nullptr) return DuplicateDevicePath(&EndOfPathNode);
  if (Src1 == nullptr) return DuplicateDevicePath(Src2);
  if (Src2 == nullptr) return DuplicateDevicePath(Src1);
  const UINTN Size1 = PathSize(Src1), Size2 = PathSize(Src2);
  if (Size1 == 0 || Size2 == 0) return nullptr;
  return Join({Piece{Src1, Size1 - NodeHeaderSize}, Piece{Src2, Size2}});
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI AppendDeviceNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                  const EFI_DEVICE_PATH_PROTOCOL* DeviceNode) {
  if (DeviceNode == nullptr)
    return DuplicateDevicePath(DevicePath != nullptr ? DevicePath : &EndOfPathNode);
  const UINTN NodeSize = NodeLength(DeviceNode);
  if (NodeSize < NodeHeaderSize) return nullptr;
  const UINTN PathBytes = DevicePath == nullptr ? NodeHeaderSize : PathSize(DevicePath);
  if (PathBytes == 0) return nullptr;
  return Join({Piece{DevicePath, PathBytes - NodeHeaderSize}, Piece{DeviceNode, NodeSize},
               Piece{&EndOfPathNode, NodeHeaderSize}});
}

// The instance follows the path's last instance, after an end-of-instance node.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI
AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                         const EFI_DEVICE_PATH_PROTOCOL* DevicePathInstance) {
  if (DevicePathInstance == nullptr) return nullptr;
  if (DevicePath == nullptr) return DuplicateDevicePath(DevicePathInstance);
  const UINTN PathBytes = PathSize(DevicePath), InstanceBytes = PathSize(DevicePathInstance);
  if (PathBytes == 0 || InstanceBytes == 0) return nullptr;
  return Join({Piece{DevicePath, PathBytes - NodeHeaderSize},
               Piece{&EndOfInstanceNode, NodeHeaderSize},
               Piece{DevicePathInstance, InstanceBytes}});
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
      Join({Piece{Start, Offset}, Piece{&EndOfPathNode, NodeHeaderSize}});
  if (Copy == nullptr) return nullptr;
  const bool Last = IsEndNode(Start + Offset, EndEntireSubType);
  *DevicePathInstance = Last ? nullptr
                             : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(
                                   Start + Offset + ReadU16(Start + Offset + 2));
  if (DevicePathInstanceSize != nullptr) *DevicePathInstanceSize = Offset + NodeHeaderSize;
  return Copy;
}

BOOLEAN EFIAPI IsDevicePathMultiInstance(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (PathSize(DevicePath) == 0) return FALSE;
  const UINT8* Node = NodeBytes(DevicePath);
  for (; !IsEndNode(Node, EndEntireSubType); Node += ReadU16(Node + 2))
    if (IsEndNode(Node, EndInstanceSubType)) return TRUE;
  return FALSE;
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
