// SPDX-License-Identifier: MIT
// One partition of a disk's partition table, GPT or MBR, as the HD(...) node of a boot
// entry names it.
#pragma once
#include "platform/efi.h"
#include <optional>
#include <string>

struct PartitionEntry {
  UINT32 Number = 0;
  UINT64 Start = 0; // in the disk's sectors
  UINT64 Size = 0;
  bool Gpt = false;
  UINT8 Signature[16] = {}; // the GPT partition GUID as stored, or the MBR disk signature
};

// Disk is a block device (its own sector size) or an image file (SectorSize, else 512).
// Gives the reason when the partition cannot be read.
std::optional<std::string> ReadPartition(const std::string& Disk, UINT32 Number,
                                         std::optional<UINT32> SectorSize, PartitionEntry* Entry);
// The partition's HD(...) node text, which the HD parser turns into the firmware's bytes.
std::string HardDriveText(const PartitionEntry& Entry);
