// SPDX-License-Identifier: MIT
// The device path protocols as a firmware caller reaches them. The first byte picks
// the direction and the flags. Text in: ConvertTextToDevicePath and
// ConvertTextToDeviceNode, which must agree, and whose results print. Bytes in: the
// bytes made into a block that a walk to the end node cannot leave (a node running
// past the input is cut off and an end node put in its place; nodes shorter than 4
// bytes are kept, for the protocols to refuse), then every utility and the to-text
// functions, which must agree on which paths are well formed; and the utilities' sized
// joins (those of the C interface) on the raw bytes, in a block of exactly their size.
#include "base/memory.h"
#include "devpath/path.h"
#include "devpath/protocols.h"
#include "fuzz/fuzz_support.h"
#include <cstring>
#include <memory>
#include <vector>

namespace {

const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL& ToText = DevicePathToTextInterface;
const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL& FromText = DevicePathFromTextInterface;
const EFI_DEVICE_PATH_UTILITIES_PROTOCOL& Utilities = DevicePathUtilitiesInterface;

UINTN BlockOf(const void* Block) {
  return FuzzFirmware().LiveBlocks.at(const_cast<void*>(Block));
}

// A path the utilities return: a pool block of exactly its bytes, well formed.
UINTN CheckReturnedPath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  FUZZ_CHECK(Path != nullptr);
  UINTN Size = 0;
  FUZZ_CHECK(MeasureDevicePath(Path, BlockOf(Path), &Size).Error == PathError::None);
  FUZZ_CHECK(Size == BlockOf(Path));
  return Size;
}

void FreeText(CHAR16* Text) {
  FUZZ_CHECK(Text != nullptr);
  PoolFree(Text);
}

void FromTextInput(const uint8_t* Data, size_t Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  ExactText Text(TextFromBytes(Data, Size));
  EFI_DEVICE_PATH_PROTOCOL* Path = FromText.ConvertTextToDevicePath(Text.Chars);
  EFI_DEVICE_PATH_PROTOCOL* Node = FromText.ConvertTextToDeviceNode(Text.Chars);
  if (Path != nullptr) {
    const UINTN PathSize = Utilities.GetDevicePathSize(Path);
    FUZZ_CHECK(PathSize >= NodeHeaderSize && PathSize <= BlockOf(Path));
    FreeText(ToText.ConvertDevicePathToText(Path, DisplayOnly, AllowShortcuts));
    // Exactly one node before the end node: that node is the text's node.
    const UINTN First = NodeLength(Path);
    const bool OneNode = !(Path->Type == EndDevicePathType && Path->SubType == EndEntireSubType) &&
                         PathSize == First + NodeHeaderSize;
    FUZZ_CHECK((Node != nullptr) == OneNode);
  } else {
    FUZZ_CHECK(Node == nullptr);
  }
  if (Node != nullptr) {
    FUZZ_CHECK(BlockOf(Node) == NodeLength(Node));
    FUZZ_CHECK(std::memcmp(Node, Path, NodeLength(Node)) == 0);
    FreeText(ToText.ConvertDeviceNodeToText(Node, DisplayOnly, AllowShortcuts));
    PoolFree(Node);
  }
  if (Path != nullptr) PoolFree(Path);
}

// The input's nodes up to the first that runs past it, closed by an end node.
std::vector<UINT8> BoundedPath(const uint8_t* Data, size_t Size) {
  size_t At = 0;
  while (At + NodeHeaderSize <= Size) {
    const size_t Length = Data[At + 2] | (Data[At + 3] << 8);
    if (Length < NodeHeaderSize) {
      At += NodeHeaderSize; // the walks stop at this header
      break;
    }
    if (At + Length > Size) break;
    At += Length;
    if (Data[At - Length] == EndDevicePathType && Data[At - Length + 1] == EndEntireSubType)
      return std::vector<UINT8>(Data, Data + At);
  }
  std::vector<UINT8> Path(Data, Data + At);
  Path.insert(Path.end(), {EndDevicePathType, EndEntireSubType, 4, 0});
  return Path;
}

void FromBytesInput(const uint8_t* Data, size_t Size, BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  const std::vector<UINT8> Bounded = BoundedPath(Data, Size);
  std::unique_ptr<UINT8[]> Block(new UINT8[Bounded.size()]);
  std::memcpy(Block.get(), Bounded.data(), Bounded.size());
  auto* Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Block.get());

  const UINTN PathSize = Utilities.GetDevicePathSize(Path);
  CHAR16* Text = ToText.ConvertDevicePathToText(Path, DisplayOnly, AllowShortcuts);
  // Well formed for one, well formed for all.
  FUZZ_CHECK((Text != nullptr) == (PathSize != 0));
  EFI_DEVICE_PATH_PROTOCOL* Copy = Utilities.DuplicateDevicePath(Path);
  EFI_DEVICE_PATH_PROTOCOL* Cursor = Path;
  UINTN InstanceSize = 99;
  EFI_DEVICE_PATH_PROTOCOL* Instance = Utilities.GetNextDevicePathInstance(&Cursor, &InstanceSize);
  if (PathSize == 0) {
    FUZZ_CHECK(Copy == nullptr && Instance == nullptr && InstanceSize == 0 && Cursor == Path);
    FUZZ_CHECK(!Utilities.IsDevicePathMultiInstance(Path));
    FUZZ_CHECK(Utilities.AppendDevicePath(Path, Path) == nullptr);
    FUZZ_CHECK(Utilities.AppendDevicePathInstance(Path, Path) == nullptr);
    return;
  }
  FreeText(Text);
  FUZZ_CHECK(CheckReturnedPath(Copy) == PathSize && std::memcmp(Copy, Path, PathSize) == 0);
  PoolFree(Copy);

  // The instances, each closed by an end-of-path node; one more than the separators.
  UINTN Instances = 0;
  for (;;) {
    FUZZ_CHECK(Instance != nullptr && CheckReturnedPath(Instance) == InstanceSize);
    PoolFree(Instance);
    ++Instances;
    if (Cursor == nullptr) break;
    Instance = Utilities.GetNextDevicePathInstance(&Cursor, &InstanceSize);
  }
  FUZZ_CHECK(Utilities.IsDevicePathMultiInstance(Path) == (Instances > 1));

  EFI_DEVICE_PATH_PROTOCOL* Twice = Utilities.AppendDevicePath(Path, Path);
  FUZZ_CHECK(CheckReturnedPath(Twice) == 2 * PathSize - NodeHeaderSize);
  FUZZ_CHECK(std::memcmp(NodeBytes(Twice) + PathSize - NodeHeaderSize, Path, PathSize) == 0);
  PoolFree(Twice);
  EFI_DEVICE_PATH_PROTOCOL* Both = Utilities.AppendDevicePathInstance(Path, Path);
  FUZZ_CHECK(CheckReturnedPath(Both) == 2 * PathSize);
  FUZZ_CHECK(Utilities.IsDevicePathMultiInstance(Both));
  PoolFree(Both);
  // The first node appended once more (an end-of-path node would end the path early).
  EFI_DEVICE_PATH_PROTOCOL* Longer = Utilities.AppendDeviceNode(Path, Path);
  if (!(Path->Type == EndDevicePathType && Path->SubType == EndEntireSubType))
    FUZZ_CHECK(CheckReturnedPath(Longer) == PathSize + NodeLength(Path));
  PoolFree(Longer);
  FreeText(ToText.ConvertDeviceNodeToText(Path, DisplayOnly, AllowShortcuts));
}

// The sized joins read nothing past their room, and take a path exactly when it measures.
void SizedJoins(const uint8_t* Data, size_t Size) {
  std::unique_ptr<UINT8[]> Raw(new UINT8[Size == 0 ? 1 : Size]);
  std::memcpy(Raw.get(), Data, Size);
  UINTN Measured = 0;
  const bool WellFormed = MeasureDevicePath(Raw.get(), Size, &Measured).Error == PathError::None;
  const SizedPath In = {Raw.get(), Size};
  for (JoinedPath Joined : {AppendPaths(In, In), AppendInstanceToPath(In, In)}) {
    FUZZ_CHECK((Joined.Path != nullptr) == WellFormed);
    if (Joined.Path == nullptr) {
      FUZZ_CHECK(Joined.FaultIn == PathArgument::First && Joined.Status.Position <= Size);
      continue;
    }
    FUZZ_CHECK(CheckReturnedPath(Joined.Path) == Joined.Size && Joined.Size >= Measured);
    PoolFree(Joined.Path);
  }
  const JoinedPath WithNode = AppendNodeToPath(In, In);
  if (WithNode.Path != nullptr) {
    // The first node once more before the end (which may end the path early).
    FUZZ_CHECK(WellFormed && BlockOf(WithNode.Path) == WithNode.Size &&
               WithNode.Size == Measured + ReadU16(Raw.get() + 2));
    PoolFree(WithNode.Path);
  }
  FUZZ_CHECK(!PathIsMultiInstance(In) || WellFormed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const bool InText = (Data[0] & 1) != 0;
  const BOOLEAN DisplayOnly = (Data[0] & 2) != 0, AllowShortcuts = (Data[0] & 4) != 0;
  FuzzFirmware();
  if (InText)
    FromTextInput(Data + 1, Size - 1, DisplayOnly, AllowShortcuts);
  else {
    FromBytesInput(Data + 1, Size - 1, DisplayOnly, AllowShortcuts);
    SizedJoins(Data + 1, Size - 1);
  }
  RequireEmptyPool();
  return 0;
}
