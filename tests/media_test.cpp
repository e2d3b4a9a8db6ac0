// SPDX-License-Identifier: MIT
// Media and BBS node behaviour the shared case table cannot express: nodes at
// odd addresses, the file path printed in place, and descriptions near the 16-bit length.
#include "base/memory.h"
#include "devpath/nodes/handlers.h"
#include "tests/test_support.h"
#include <cstring>
#include <memory>

namespace {

class MediaNodeTest : public FirmwareTest {
protected:
  // Prints the node from an exact-size block placed at an odd address.
  std::string PrintAtOddAddress(NodePrinter Printer, const std::vector<UINT8>& Node) {
    std::unique_ptr<UINT8[]> Block(new UINT8[Node.size() + 1]);
    std::memcpy(Block.get() + 1, Node.data(), Node.size());
    TextBuffer Buffer = {};
    Printer(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Block.get() + 1), FALSE,
            FALSE);
    std::string Text = Buffer.Text == nullptr ? std::string("(null)") : Utf8(Buffer.Text);
    if (Buffer.Text != nullptr) PoolFree(Buffer.Text);
    return Text;
  }
};

TEST_F(MediaNodeTest, NodesPrintFromOddAddresses) {
  EXPECT_EQ(PrintAtOddAddress(PrintFilePath, HexBytes("04040A005C00410042000000")), "\\AB");
  EXPECT_EQ(PrintAtOddAddress(PrintRamDisk,
                              HexBytes("04092600001000000000000000200000000000005A53AB77FC454B62"
                                       "5560F7B281D1F96E1000")),
            "VirtualDisk(0x1000,0x2000,16)");
  EXPECT_EQ(PrintAtOddAddress(PrintBbs, HexBytes("05010D0001000000626F6F7400")),
            "BBS(Floppy,boot,0x0)");
}

// The file path printer prints the path in place: the buffer's block is its only
// allocation, and when that fails nothing is appended and nothing leaks.
TEST_F(MediaNodeTest, FilePathPrintsInPlace) {
  std::vector<UINT8> Node = HexBytes("04040A005C00410042000000");
  const auto* FilePath = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node.data());
  TextBuffer Buffer = {};
  Firmware.FailAllocation(1);
  PrintFilePath(&Buffer, FilePath, FALSE, FALSE);
  Firmware.FailAllocation(0);
  EXPECT_EQ(Buffer.Text, nullptr);
  EXPECT_EQ(Buffer.Length, 0u);
  EXPECT_EQ(Firmware.LiveBlockCount(), 0u);

  const size_t CallsBefore = Firmware.AllocationCalls;
  PrintFilePath(&Buffer, FilePath, FALSE, FALSE);
  EXPECT_EQ(Firmware.AllocationCalls, CallsBefore + 1) << "the buffer's block only";
  ASSERT_NE(Buffer.Text, nullptr);
  EXPECT_EQ(Utf8(Buffer.Text), "\\AB");
  PoolFree(Buffer.Text);
}

EFI_DEVICE_PATH_PROTOCOL* ParseBbsText(const std::u16string& Params) {
  std::vector<CHAR16> Text(Params.begin(), Params.end());
  Text.push_back(0);
  return ParseBbs(Text.data());
}

TEST_F(MediaNodeTest, BbsDescriptionFillsTheSixteenBitLengthAndNoMore) {
  const size_t Longest = 0xFFFF - 9;
  EFI_DEVICE_PATH_PROTOCOL* Node = ParseBbsText(u"HD," + std::u16string(Longest, u'd') + u",7");
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(NodeLength(Node), 0xFFFF);
  const UINT8* Bytes = NodeBytes(Node);
  EXPECT_EQ(ReadU16(Bytes + 4), 2);
  EXPECT_EQ(ReadU16(Bytes + 6), 7);
  EXPECT_EQ(Bytes[8 + Longest - 1], 'd');
  EXPECT_EQ(Bytes[8 + Longest], 0);
  PoolFree(Node);

  size_t CallsBefore = Firmware.AllocationCalls;
  EXPECT_EQ(ParseBbsText(u"HD," + std::u16string(Longest + 1, u'd') + u",7"), nullptr);
  EXPECT_EQ(Firmware.AllocationCalls, CallsBefore) << "refused before allocating";
}

} // namespace
