// SPDX-License-Identifier: MIT
// Vendor node behaviour the shared case table cannot express: data at the
// limit of the 16-bit node length.
#include "tests/node_case_runner.h"
#include "tests/test_support.h"

namespace {

class VendorNodeTest : public FirmwareTest {};

// 65,515 data bytes fill a 65,535-byte node, which prints every byte back;
// one more byte, or an odd digit that would round up to it, is refused.
TEST_F(VendorNodeTest, DataEndsAtTheLongestNode) {
  const std::string Guid = "12345678-9ABC-DEF0-1234-56789ABCDEF0";
  std::string Digits;
  for (int I = 0; I < 65515; ++I) {
    static const char Hex[] = "0123456789ABCDEF";
    Digits += Hex[(I >> 4) & 0xF];
    Digits += Hex[I & 0xF];
  }
  std::string Error;
  auto Longest = ParseNodeText(HostTables(), "VenHw(" + Guid + "," + Digits + ")", &Error);
  ASSERT_TRUE(Longest.has_value()) << Error;
  ASSERT_EQ(Longest->size(), 65535u);
  EXPECT_EQ(ReadU16(&(*Longest)[2]), 65535u);
  EXPECT_EQ((*Longest)[20 + 0x1234], 0x34);
  EXPECT_EQ((*Longest)[65534], static_cast<UINT8>(65514));

  auto Printed = PrintNodeBytes(HostTables(), *Longest, false, true, &Error);
  ASSERT_TRUE(Printed.has_value()) << Error;
  EXPECT_EQ(*Printed, "VenHw(" + Guid + "," + Digits + ")");

  EXPECT_FALSE(ParseNodeText(HostTables(), "VenMsg(" + Guid + "," + Digits + "A)", &Error));
  EXPECT_FALSE(ParseNodeText(HostTables(), "VenMedia(" + Guid + "," + Digits + "AB)", &Error));
  // A length that wraps around to 4, shorter than the GUID.
  EXPECT_FALSE(ParseNodeText(HostTables(), "VenHw(" + Guid + "," + Digits + "0123456789)", &Error));
}

} // namespace
