// SPDX-License-Identifier: MIT
// The C interface's path helpers against the utilities protocol: an adapter gives the
// helpers of libdevpath.so the protocol's shape, and the protocol checks that the host
// build and the image pass run through it. The library's own copy here serves the fake
// firmware; libdevpath.so keeps its copy to itself (it exports only devpath_ names).
#include "base/memory.h"
#include "devpath/protocols.h"
#include "tests/protocol_checks.h"
#include "tests/test_support.h"
#include <devpath/devpath.h>

namespace {

// The room a protocol caller's path lies in: up to the top of the address space.
size_t RoomOf(const void* Path) {
  return Path == nullptr ? 0 : SIZE_MAX - reinterpret_cast<uintptr_t>(Path);
}
const uint8_t* BytesOf(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return reinterpret_cast<const uint8_t*>(Path);
}

// A helper's malloc'ed result moved into a pool block of the fake firmware, as the
// protocol returns it; null when the helper failed.
EFI_DEVICE_PATH_PROTOCOL* ToPool(int Code, uint8_t* Out, size_t Size) {
  if (Code != DEVPATH_OK) return nullptr;
  void* Block = PoolAllocCopy(Size, Out);
  devpath_free(Out);
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Block);
}

using Helper = int (*)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*,
                       devpath_error*);
EFI_DEVICE_PATH_PROTOCOL* Joined(Helper Call, const EFI_DEVICE_PATH_PROTOCOL* First,
                                 const EFI_DEVICE_PATH_PROTOCOL* Second) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  const int Code =
      Call(BytesOf(First), RoomOf(First), BytesOf(Second), RoomOf(Second), &Out, &Size, nullptr);
  return ToPool(Code, Out, Size);
}

UINTN EFIAPI HelperSize(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return devpath_size(BytesOf(Path), RoomOf(Path));
}
// The C interface has no duplicate: a path joined with nothing is its copy.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HelperDuplicate(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return Path == nullptr ? nullptr : Joined(devpath_append, Path, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HelperAppend(const EFI_DEVICE_PATH_PROTOCOL* First,
                                              const EFI_DEVICE_PATH_PROTOCOL* Second) {
  return Joined(devpath_append, First, Second);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HelperAppendNode(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                                  const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Joined(devpath_append_node, Path, Node);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HelperAppendInstance(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                                      const EFI_DEVICE_PATH_PROTOCOL* Instance) {
  return Joined(devpath_append_instance, Path, Instance);
}
BOOLEAN EFIAPI HelperIsMultiInstance(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return devpath_is_multi_instance(BytesOf(Path), RoomOf(Path)) == 1 ? TRUE : FALSE;
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI HelperCreateNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  uint8_t* Out = nullptr;
  size_t Size = 0;
  return ToPool(devpath_create_node(Type, SubType, Length, &Out, &Size, nullptr), Out, Size);
}

// The instance walk has no helper; the protocol's own stands in for it.
const EFI_DEVICE_PATH_UTILITIES_PROTOCOL HelperUtilities = {
    HelperSize,
    HelperDuplicate,
    HelperAppend,
    HelperAppendNode,
    HelperAppendInstance,
    DevicePathUtilitiesInterface.GetNextDevicePathInstance,
    HelperIsMultiInstance,
    HelperCreateNode};

TEST_F(FirmwareTest, PathHelpersFollowTheUtilitiesProtocol) {
  const ProtocolSet Set = {&DevicePathToTextInterface, &DevicePathFromTextInterface,
                           &HelperUtilities};
  CheckUtilities(Set, Firmware);
}

} // namespace
