// SPDX-License-Identifier: MIT
// Shared helpers for the host tests: a fixture on the fake firmware that fails
// any test leaving a live pool block, and text and hexadecimal conversions.
#pragma once
#include "base/firmware.h"
#include "platform/efi.h"
#include "platform/fake_firmware.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

class FirmwareTest : public ::testing::Test {
protected:
  FakeFirmware Firmware;
  void SetUp() override { ASSERT_EQ(Firmware.StartImage(LibraryEntry), EFI_SUCCESS); }
  void TearDown() override {
    EXPECT_EQ(Firmware.LiveBlockCount(), 0u) << "pool blocks leaked";
    EXPECT_EQ(Firmware.Faults, 0u) << "unknown or double free";
  }
};

// UTF-8 to UCS-2 (characters beyond U+FFFF are not used in tests).
std::u16string Ucs2(const std::string& Utf8);
std::string Utf8(const std::u16string& Text);
std::string Utf8(const CHAR16* Text);
// Hexadecimal text, blanks ignored, to bytes; and bytes to upper-case hexadecimal.
std::vector<UINT8> HexBytes(const std::string& Hex);
std::string HexText(const void* Bytes, size_t Count);
