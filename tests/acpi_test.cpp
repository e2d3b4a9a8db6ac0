// SPDX-License-Identifier: MIT
// ACPI node behaviour the shared case table cannot express: nodes at the
// limit of the 16-bit node length.
#include "tests/node_case_runner.h"
#include "tests/test_support.h"

namespace {

class AcpiNodeTest : public FirmwareTest {};

// The address list grows one address at a time up to 16,382 addresses, the
// most a 16-bit length can describe; one more is refused and nothing leaks.
TEST_F(AcpiNodeTest, AddressListEndsAtTheLongestNode) {
  std::string Text = "AcpiAdr(5";
  for (int I = 1; I < 16381; ++I)
    Text += ",1";
  std::string Error;
  auto Longest = ParseNodeText(HostTables(), Text + ",0x9ABC)", &Error);
  ASSERT_TRUE(Longest.has_value()) << Error;
  ASSERT_EQ(Longest->size(), 65532u);
  EXPECT_EQ(ReadU16(&(*Longest)[2]), 65532u);
  EXPECT_EQ(ReadU32(&(*Longest)[4]), 5u);
  EXPECT_EQ(ReadU32(&(*Longest)[8]), 1u);
  EXPECT_EQ(ReadU32(&(*Longest)[65528]), 0x9ABCu);

  EXPECT_FALSE(ParseNodeText(HostTables(), Text + ",2,3)", &Error).has_value());
  EXPECT_EQ(Firmware.LiveBlockCount(), 0u);
}

// The expanded node's strings fill the node up to 65,535 bytes; a longer total
// is refused rather than stored in a node whose length wrapped around.
TEST_F(AcpiNodeTest, ExpandedNodeStringsEndAtTheLongestNode) {
  const std::string Hid(30000, 'h'), Cid(30000, 'c');
  const std::string Uid(65535 - 19 - 60000, 'u');
  std::string Error;
  auto Longest =
      ParseNodeText(HostTables(), "AcpiEx(PNP0A03,,0," + Hid + "," + Cid + "," + Uid + ")", &Error);
  ASSERT_TRUE(Longest.has_value()) << Error;
  ASSERT_EQ(Longest->size(), 65535u);
  EXPECT_EQ(ReadU16(&(*Longest)[2]), 65535u);
  // HIDSTR, UIDSTR, CIDSTR, each closed by a zero byte.
  EXPECT_EQ((*Longest)[16 + 30000], 0);
  EXPECT_EQ((*Longest)[16 + 30001], 'u');
  EXPECT_EQ((*Longest)[16 + 30001 + Uid.size()], 0);
  EXPECT_EQ((*Longest)[65533], 'c');
  EXPECT_EQ((*Longest)[65534], 0);
  for (const char* More : {"u", "uuuuu"}) // a total of 65,536, and one that wraps to 4
    EXPECT_FALSE(ParseNodeText(HostTables(),
                               "AcpiEx(PNP0A03,,0," + Hid + "," + Cid + "," + Uid + More + ")",
                               &Error)
                     .has_value());

  const std::string UidAlone(65535 - 19, 'u');
  auto Expanded = ParseNodeText(HostTables(), "AcpiExp(PNP0A03,0," + UidAlone + ")", &Error);
  ASSERT_TRUE(Expanded.has_value()) << Error;
  EXPECT_EQ(Expanded->size(), 65535u);
  EXPECT_EQ((*Expanded)[17], 'u');
  EXPECT_EQ((*Expanded)[65533], 0);
  for (const char* More : {"u", "uuuuu"})
    EXPECT_FALSE(ParseNodeText(HostTables(), "AcpiExp(PNP0A03,0," + UidAlone + More + ")", &Error)
                     .has_value());
}

} // namespace
