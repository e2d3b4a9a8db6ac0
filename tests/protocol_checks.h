// SPDX-License-Identifier: MIT
// The device path protocols checked through their interfaces, whoever provides them:
// the host library (protocols_test.cpp) or the loaded protocol driver image
// (image_loader_test.cpp). Every check reports through gtest; blocks handed in are
// exact-size heap copies, and every block handed out must be a live pool block of
// exactly its content's size.
#pragma once
#include "platform/efi.h"
#include "platform/fake_firmware.h"

struct ProtocolSet {
  const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText;
  const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* FromText;
  const EFI_DEVICE_PATH_UTILITIES_PROTOCOL* Utilities;
};

// The entry's one installation (the firmware's own instances aside): a new handle carrying the three protocols and the
// marker (null interface), in that order. Fills Set from it; false when it is not so.
bool TakeInstalledProtocols(const FakeFirmware& Firmware, ProtocolSet* Set);

// The shared node case table through ConvertTextToDeviceNode and ConvertDeviceNodeToText.
void CheckNodeCasesThroughProtocols(const ProtocolSet& Set, FakeFirmware& Firmware);
// Whole paths both ways: instances, file paths, kinds without a row, the flags.
void CheckWholePathsThroughProtocols(const ProtocolSet& Set, FakeFirmware& Firmware);
// The firmware test's list of paths that use every keyword: each parses, prints and
// reads back to its bytes.
void CheckKeywordPathsThroughProtocols(const ProtocolSet& Set, FakeFirmware& Firmware);
// Every utility on crafted paths: null arguments, end nodes, instances, a node of length 3.
void CheckUtilities(const ProtocolSet& Set, FakeFirmware& Firmware);
// Every allocation failing in turn, once or from then on: the whole result or null,
// and nothing leaked.
void CheckAllocationFailures(const ProtocolSet& Set, FakeFirmware& Firmware);
