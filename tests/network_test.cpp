// SPDX-License-Identifier: MIT
// Network node behaviour the shared case table cannot express: texts at the
// limits of the 16-bit node length, and the URI printer without its copy.
#include "base/memory.h"
#include "devpath/nodes/handlers.h"
#include "tests/test_support.h"
#include <string>
#include <vector>

namespace {

class NetworkNodeTest : public FirmwareTest {
protected:
  // Runs a parser over a writable copy of Params; returns the node bytes, or
  // nothing when the parser returns null.
  std::vector<UINT8> Parse(NodeParser Parser, const std::u16string& Params, bool* Built) {
    std::vector<CHAR16> Text(Params.begin(), Params.end());
    Text.push_back(0);
    EFI_DEVICE_PATH_PROTOCOL* Node = Parser(Text.data());
    *Built = Node != nullptr;
    if (Node == nullptr) return {};
    std::vector<UINT8> Bytes(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
    PoolFree(Node);
    return Bytes;
  }
};

std::u16string Repeated(const std::u16string& Piece, size_t Count, char16_t Separator) {
  std::u16string Text;
  for (size_t I = 0; I < Count; ++I) {
    if (I != 0) Text += Separator;
    Text += Piece;
  }
  return Text;
}

// 5 + 16 * 4095 bytes is the largest DNS node; one address more cannot be described.
TEST_F(NetworkNodeTest, DnsRefusesMoreAddressesThanTheLengthHolds) {
  bool Built = false;
  std::vector<UINT8> Node = Parse(ParseDns, Repeated(u"10.0.0.7", 4095, u','), &Built);
  ASSERT_TRUE(Built);
  ASSERT_EQ(Node.size(), 5u + 16u * 4095u);
  EXPECT_EQ(ReadU16(&Node[2]), 65525);
  EXPECT_EQ(Node[4], 0);
  const size_t Last = 5 + 16 * 4094;
  EXPECT_EQ(HexText(&Node[Last], 16), "0A000007000000000000000000000000");

  Parse(ParseDns, Repeated(u"10.0.0.7", 4096, u','), &Built);
  EXPECT_FALSE(Built);
  // Empty addresses count as slots too.
  Parse(ParseDns, std::u16string(4096, u','), &Built);
  EXPECT_FALSE(Built);
}

// 19 + 65516 = 65535: the longest target name that fits the node length.
TEST_F(NetworkNodeTest, IScsiRefusesATargetNameTooLongForTheLength) {
  bool Built = false;
  std::vector<UINT8> Node = Parse(ParseIScsi, std::u16string(65516, u'n') + u",1", &Built);
  ASSERT_TRUE(Built);
  ASSERT_EQ(Node.size(), 65535u);
  EXPECT_EQ(ReadU16(&Node[2]), 65535);
  EXPECT_EQ(Node[16], 1);
  EXPECT_EQ(Node[18], 'n');
  EXPECT_EQ(Node[65533], 'n');
  EXPECT_EQ(Node[65534], 0);

  Parse(ParseIScsi, std::u16string(65517, u'n') + u",1", &Built);
  EXPECT_FALSE(Built);
}

// At most 65,531 characters go into a URI node; a longer text is cut, not refused.
TEST_F(NetworkNodeTest, UriKeepsAtMost65531Characters) {
  bool Built = false;
  std::u16string Text = std::u16string(65531, u'u') + u"xyz";
  std::vector<UINT8> Node = Parse(ParseUri, Text, &Built);
  ASSERT_TRUE(Built);
  ASSERT_EQ(Node.size(), 65535u);
  EXPECT_EQ(ReadU16(&Node[2]), 65535);
  EXPECT_EQ(Node[65534], 'u');

  // The printer's copy of a full-length URI prints it whole.
  TextBuffer Buffer = {};
  PrintUri(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node.data()), FALSE, FALSE);
  ASSERT_NE(Buffer.Text, nullptr);
  EXPECT_EQ(Buffer.Length, 65531u + 5u);
  EXPECT_EQ(Utf8(Buffer.Text), "Uri(" + std::string(65531, 'u') + ")");
  PoolFree(Buffer.Text);
}

// Without its temporary copy the URI printer appends nothing: the buffer keeps
// what it held, as when the buffer itself cannot grow, and nothing leaks.
TEST_F(NetworkNodeTest, UriPrintsNothingWithoutItsCopy) {
  std::vector<UINT8> Node = HexBytes("03180800 68747470");
  const auto* Uri = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node.data());
  std::vector<UINT8> Vlan = HexBytes("031406000100");
  TextBuffer Buffer = {};
  PrintVlan(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Vlan.data()), FALSE, FALSE);
  ASSERT_NE(Buffer.Text, nullptr);
  const CHAR16* Held = Buffer.Text;
  const UINTN Capacity = Buffer.Capacity;

  Firmware.FailAllocation(1);
  PrintUri(&Buffer, Uri, FALSE, FALSE);
  Firmware.FailAllocation(0);
  EXPECT_EQ(Buffer.Text, Held);
  EXPECT_EQ(Buffer.Capacity, Capacity);
  EXPECT_EQ(Utf8(Buffer.Text), "Vlan(1)");
  EXPECT_EQ(Firmware.LiveBlockCount(), 1u); // the buffer's own block only

  PrintUri(&Buffer, Uri, FALSE, FALSE);
  EXPECT_EQ(Utf8(Buffer.Text), "Vlan(1)Uri(http)");
  EXPECT_EQ(Firmware.LiveBlockCount(), 1u);
  PoolFree(Buffer.Text);
}

} // namespace
