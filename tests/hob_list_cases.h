// SPDX-License-Identifier: MIT
// HOB list fixtures for the driver entry, shared by the host test and the image loader test.
#pragma once
#include "platform/fake_firmware.h"
#include <string>
#include <vector>

struct HobSpec {
  UINT16 Type;
  EFI_GUID Name;       // written at offset 8 whatever the type
  UINT16 DataBytes;    // bytes after the 24-byte GUID HOB header
};

struct HobListSpec {
  std::vector<HobSpec> Hobs;  // the end HOB is added after them
};

struct HobListCase {
  std::string Name;
  std::vector<HobListSpec> Lists;            // HOB lists to build
  std::vector<int> Entries;                  // configuration entries: index into Lists, or -1 for another table
  int PublishedList = -1, PublishedHob = -1; // the HOB whose payload must be installed; -1 none
};

const std::vector<HobListCase>& HobListCases();

class HobListFixture {
public:
  explicit HobListFixture(const HobListCase& Case);
  void Publish(FakeFirmware& Firmware);
  // Every difference between what the firmware saw installed and what the case expects.
  std::vector<std::string> Check(const FakeFirmware& Firmware) const;

private:
  const HobListCase& Case;
  std::vector<std::vector<UINT64>> Storage;      // 8-byte aligned HOB lists
  std::vector<std::vector<UINT8*>> HobAddresses;  // per list, per HOB
};
