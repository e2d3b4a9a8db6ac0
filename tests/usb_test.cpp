// SPDX-License-Identifier: MIT
// USB WWID node behaviour the shared case table cannot express: serial numbers at
// the 16-bit length limit, a node at an odd address, and a failing temporary copy.
#include "base/memory.h"
#include "devpath/nodes/handlers.h"
#include "tests/test_support.h"
#include <cstring>
#include <memory>

namespace {

class UsbWwidTest : public FirmwareTest {
protected:
  std::string Print(const UINT8* Node, TextBuffer* Buffer) {
    PrintUsbWwid(Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node), FALSE, FALSE);
    return Buffer->Text == nullptr ? std::string("(null)") : Utf8(Buffer->Text);
  }
};

// The node length 10 + 2n must fit 16 bits: 32,762 characters is the longest serial
// number, quotation marks around it not counted.
TEST_F(UsbWwidTest, SerialNumberUpToTheLongestLength) {
  const struct {
    size_t Characters;
    bool Quoted;
    size_t ExpectedLength; // 0: refused
  } Cases[] = {
      {32762, false, 65534},
      {32762, true, 65534},
      {32763, false, 0},
      {40000, true, 0},
  };
  for (const auto& Case : Cases) {
    std::u16string Serial(Case.Characters, u'S');
    Serial.back() = u'E';
    if (Case.Quoted) Serial = u"\"" + Serial + u"\"";
    std::u16string Params = u"1,2,3," + Serial;
    std::vector<CHAR16> Text(Params.begin(), Params.end());
    Text.push_back(0);
    EFI_DEVICE_PATH_PROTOCOL* Node = ParseUsbWwid(Text.data());
    if (Case.ExpectedLength == 0) {
      EXPECT_EQ(Node, nullptr) << Case.Characters;
      continue;
    }
    ASSERT_NE(Node, nullptr) << Case.Characters;
    EXPECT_EQ(NodeLength(Node), Case.ExpectedLength);
    const UINT8* Bytes = NodeBytes(Node);
    EXPECT_EQ(ReadU16(Bytes + 10), u'S');
    EXPECT_EQ(ReadU16(Bytes + Case.ExpectedLength - 2), u'E');
    TextBuffer Buffer = {};
    std::string Printed = Print(Bytes, &Buffer);
    EXPECT_EQ(Printed.size(), std::string("UsbWwid(0x1,0x2,0x3,\"\")").size() + 32762);
    EXPECT_EQ(Printed.substr(Printed.size() - 3), "E\")");
    if (Buffer.Text != nullptr) PoolFree(Buffer.Text);
    PoolFree(Node);
  }
}

// A serial number terminated inside the node but at an odd address still prints whole.
TEST_F(UsbWwidTest, PrintsFromAnOddAddress) {
  const struct {
    const char* Hex;
    const char* Printed;
  } Cases[] = {
      {"03101000 0300 0100 0200 4100 4200 0000", "UsbWwid(0x1,0x2,0x3,\"AB\")"},  // terminated
      {"03101000 0300 0100 0200 4100 4200 4300", "UsbWwid(0x1,0x2,0x3,\"ABC\")"}, // not terminated
  };
  for (const auto& Case : Cases) {
    std::vector<UINT8> Node = HexBytes(Case.Hex);
    std::unique_ptr<UINT8[]> Block(new UINT8[Node.size() + 1]);
    std::memcpy(Block.get() + 1, Node.data(), Node.size());
    TextBuffer Buffer = {};
    EXPECT_EQ(Print(Block.get() + 1, &Buffer), Case.Printed);
    if (Buffer.Text != nullptr) PoolFree(Buffer.Text);
  }
}

// An unterminated serial number is printed from a pool copy; without that copy the
// printer appends nothing (as when the buffer cannot grow) and leaks nothing.
TEST_F(UsbWwidTest, PrintsNothingWithoutItsCopy) {
  std::vector<UINT8> Node = HexBytes("03101200 0300 0100 0200 4100 4200 3100 3200");
  TextBuffer Buffer = {};
  AppendFormatted(&Buffer, u"Before/");
  for (size_t Failing : {1, 2}) {
    Firmware.FailAllocation(Failing);
    EXPECT_EQ(Print(Node.data(), &Buffer), "Before/") << "allocation " << Failing;
    Firmware.FailAllocation(0);
    EXPECT_EQ(Buffer.Length, 7u) << "allocation " << Failing;
    EXPECT_EQ(Firmware.LiveBlockCount(), 1u) << "allocation " << Failing;
  }
  EXPECT_EQ(Print(Node.data(), &Buffer), "Before/UsbWwid(0x1,0x2,0x3,\"AB12\")");
  PoolFree(Buffer.Text);
}

} // namespace
