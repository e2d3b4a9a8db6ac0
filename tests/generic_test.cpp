// SPDX-License-Identifier: MIT
// The node core the shared case table cannot reach: parameter splitting, node
// allocation, the generic keywords at the node length limit, the type names
// and the end-of-instance printer under every flag.
#include "base/memory.h"
#include "devpath/nodes/handlers.h"
#include "tests/node_case_runner.h"
#include "tests/test_support.h"
#include <cstring>
#include <iterator>
#include <sstream>

namespace {

class NodeCoreTest : public FirmwareTest {};

// Every parameter TakeParam returns, then the cursor's resting text, for each text.
TEST_F(NodeCoreTest, TakeParamSplitsAtEveryCommaAndThenReturnsEmpty) {
  struct Split {
    const char* Text;
    std::vector<std::string> Params;
  } Splits[] = {
      {"1,,3", {"1", "", "3"}},
      {"", {}},
      {",", {"", ""}},
      // Blanks stay, and brackets do not group.
      {" a(1,2) ", {" a(1", "2) "}},
  };
  for (const Split& Case : Splits) {
    std::u16string Wide = Ucs2(Case.Text);
    std::vector<CHAR16> Text(Wide.begin(), Wide.end());
    Text.push_back(0);
    CHAR16* Cursor = Text.data();
    for (const std::string& Expected : Case.Params)
      EXPECT_EQ(Utf8(TakeParam(&Cursor)), Expected) << Case.Text;
    CHAR16* const End = Text.data() + Wide.size();
    EXPECT_EQ(Cursor, Case.Params.empty() ? Text.data() : End) << Case.Text;
    for (int Again = 0; Again < 3; ++Again) {
      CHAR16* Param = TakeParam(&Cursor);
      EXPECT_EQ(Param, End) << Case.Text;
      EXPECT_EQ(Cursor, End) << Case.Text;
    }
  }
}

TEST_F(NodeCoreTest, MakeNodeWritesTheHeaderOverZeroedData) {
  const size_t CallsBefore = Firmware.AllocationCalls;
  EXPECT_EQ(MakeNode(1, 1, 3), nullptr);
  EXPECT_EQ(MakeNode(1, 1, 0), nullptr);
  EXPECT_EQ(Firmware.AllocationCalls, CallsBefore) << "a refused length must not allocate";

  EFI_DEVICE_PATH_PROTOCOL* Smallest = MakeNode(1, 1, 4);
  ASSERT_NE(Smallest, nullptr);
  EXPECT_EQ(HexText(Smallest, 4), "01010400");
  PoolFree(Smallest);

  // A block of the same size left dirty first, so the zero fill is seen.
  void* Dirty = PoolAlloc(300);
  ASSERT_NE(Dirty, nullptr);
  std::memset(Dirty, 0xAA, 300);
  PoolFree(Dirty);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNode(0x7F, 0xFF, 300);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(HexText(Node, 4), "7FFF2C01");
  EXPECT_EQ(HexText(NodeBytes(Node) + 4, 296), std::string(592, '0'));
  PoolFree(Node);

  Firmware.FailAllocation(1);
  EXPECT_EQ(MakeNode(4, 4, 4), nullptr);
  Firmware.FailAllocation(0);
}

TEST_F(NodeCoreTest, EndOfPathNodeIsTheEndOfTheWholePath) {
  EXPECT_EQ(HexText(&EndOfPathNode, sizeof(EndOfPathNode)), "7FFF0400");
  std::string Error;
  auto Built = ParseNodeText(HostTables(), "Path(0x17F,255)", &Error);
  ASSERT_TRUE(Built.has_value()) << Error;
  EXPECT_EQ(HexText(Built->data(), Built->size()), "7FFF0400");
}

// The generic keywords with subtypes that have printer rows, so the shared table
// (which also prints every case) cannot hold them.
TEST_F(NodeCoreTest, GenericKeywordsBuildAnyKindFromRawBytes) {
  struct Generic {
    const char* Text;
    const char* Hex;
  } Cases[] = {
      {"HardwarePath(2,0102)", "010206000102"},
      {"Path(3,10)", "030A0400"},
      {"AcpiPath(1,abc)", "02010500AB"},
      {"MediaPath(1,zz)", "0401050000"},
      {"Msg(0x1F,)", "031F0400"},
      {"BbsPath(1,FF,EE)", "05010500FF"},
      {"Path(0x104,1,0102030)", "04010700010203"},
  };
  for (const Generic& Case : Cases) {
    std::string Error;
    auto Built = ParseNodeText(HostTables(), Case.Text, &Error);
    ASSERT_TRUE(Built.has_value()) << Case.Text << ": " << Error;
    EXPECT_EQ(HexText(Built->data(), Built->size()), Case.Hex) << Case.Text;
  }
}

// 65,531 data bytes fill a 65,535-byte node (an odd last digit is dropped, not
// counted); one byte more cannot be described by the 16-bit length and is refused.
TEST_F(NodeCoreTest, GenericDataEndsAtTheLongestNode) {
  std::string Digits;
  for (int I = 0; I < 65531; ++I) {
    static const char Hex[] = "0123456789ABCDEF";
    Digits += Hex[(I >> 4) & 0xF];
    Digits += Hex[I & 0xF];
  }
  std::string Error;
  auto Longest = ParseNodeText(HostTables(), "MediaPath(0x30," + Digits + "F)", &Error);
  ASSERT_TRUE(Longest.has_value()) << Error;
  ASSERT_EQ(Longest->size(), 65535u);
  EXPECT_EQ(HexText(Longest->data(), 4), "0430FFFF");
  EXPECT_EQ((*Longest)[4 + 0x1234], 0x34);
  EXPECT_EQ((*Longest)[65534], static_cast<UINT8>(65530));

  EXPECT_FALSE(ParseNodeText(HostTables(), "Path(4,0x30," + Digits + "00)", &Error));
  // Lengths that wrap around to a small 16-bit value.
  EXPECT_FALSE(ParseNodeText(HostTables(), "Msg(0x30," + Digits + "0000000000)", &Error));
  EXPECT_FALSE(ParseNodeText(HostTables(), "Msg(0x30," + Digits + Digits + ")", &Error));
}

// Each type name is the generic keyword that builds nodes of that type.
TEST_F(NodeCoreTest, TypeNamesAreTheGenericKeywordsOfTheirTypes) {
  const std::pair<UINTN, std::string> Expected[] = {
      {1, "HardwarePath"}, {2, "AcpiPath"}, {3, "Msg"}, {4, "MediaPath"}, {5, "BbsPath"}};
  for (size_t I = 0; I < NodeTypeNameRowCount; ++I) {
    const NodeTypeNameRow& Row = NodeTypeNameTable[I];
    EXPECT_EQ(Row.Type, Expected[I].first);
    ASSERT_NE(Row.Name, nullptr);
    EXPECT_EQ(Utf8(Row.Name), Expected[I].second);
    std::string Error;
    auto Built = ParseNodeText(HostTables(), Utf8(Row.Name) + "(0x22,AB)", &Error);
    ASSERT_TRUE(Built.has_value()) << Error;
    const UINT8 Type = static_cast<UINT8>(Row.Type);
    EXPECT_EQ(HexText(Built->data(), Built->size()), HexText(&Type, 1) + "220500AB");
  }
  EXPECT_EQ(NodeTypeNameTable[NodeTypeNameRowCount].Type, 0u);
  EXPECT_EQ(NodeTypeNameTable[NodeTypeNameRowCount].Name, nullptr);
}

// The row order is part of the tables' interface: code outside the image may
// index them, so every keyword and node kind stays in its listed place.
TEST_F(NodeCoreTest, TablesHoldTheirRowsInTheListedOrder) {
  // The keywords, blank-separated, in row order.
  const std::string Keywords =
      "Path HardwarePath Pci PcCard MemoryMapped VenHw Ctrl BMC AcpiPath Acpi PciRoot PcieRoot "
      "Floppy Keyboard Serial ParallelPort AcpiEx AcpiExp AcpiAdr Msg Ata Scsi Fibre FibreEx I1394 "
      "USB I2O Infiniband VenMsg VenPcAnsi VenVt100 VenVt100Plus VenUtf8 UartFlowCtrl SAS SasEx "
      "NVMe UFS SD eMMC DebugPort MAC IPv4 IPv6 Uart UsbClass UsbAudio UsbCDCControl UsbHID "
      "UsbImage UsbPrinter UsbMassStorage UsbHub UsbCDCData UsbSmartCard UsbVideo UsbDiagnostic "
      "UsbWireless UsbDeviceFirmwareUpdate UsbIrdaBridge UsbTestAndMeasurement UsbWwid Unit iSCSI "
      "Vlan Dns Uri Bluetooth Wi-Fi BluetoothLE MediaPath HD CDROM VenMedia Media Fv FvFile Offset "
      "RamDisk VirtualDisk VirtualCD PersistentVirtualDisk PersistentVirtualCD BbsPath BBS Sata";
  const std::pair<UINT8, UINT8> Kinds[] = {
      {0x01, 0x01}, {0x01, 0x02}, {0x01, 0x03}, {0x01, 0x04}, {0x01, 0x05}, {0x01, 0x06},
      {0x02, 0x01}, {0x02, 0x02}, {0x02, 0x03}, {0x03, 0x01}, {0x03, 0x02}, {0x03, 0x03},
      {0x03, 0x15}, {0x03, 0x16}, {0x03, 0x17}, {0x03, 0x19}, {0x03, 0x1A}, {0x03, 0x1D},
      {0x03, 0x04}, {0x03, 0x05}, {0x03, 0x10}, {0x03, 0x11}, {0x03, 0x0F}, {0x03, 0x12},
      {0x03, 0x06}, {0x03, 0x0B}, {0x03, 0x0C}, {0x03, 0x0D}, {0x03, 0x09}, {0x03, 0x0E},
      {0x03, 0x0A}, {0x03, 0x13}, {0x03, 0x14}, {0x03, 0x1F}, {0x03, 0x18}, {0x03, 0x1B},
      {0x03, 0x1C}, {0x03, 0x1E}, {0x04, 0x01}, {0x04, 0x02}, {0x04, 0x03}, {0x04, 0x05},
      {0x04, 0x04}, {0x04, 0x07}, {0x04, 0x06}, {0x04, 0x08}, {0x04, 0x09}, {0x05, 0x01},
      {0x7F, 0x01}};
  std::vector<std::string> Listed;
  std::istringstream Words(Keywords);
  for (std::string Word; Words >> Word;)
    Listed.push_back(Word);
  ASSERT_EQ(Listed.size(), TextToNodeRowCount);
  ASSERT_EQ(std::size(Kinds), NodeToTextRowCount);
  for (size_t I = 0; I < TextToNodeRowCount; ++I) {
    ASSERT_NE(TextToNodeTable[I].Keyword, nullptr) << "row " << I + 1;
    EXPECT_EQ(Utf8(TextToNodeTable[I].Keyword), Listed[I]) << "row " << I + 1;
    EXPECT_NE(TextToNodeTable[I].Parser, nullptr) << "row " << I + 1;
  }
  EXPECT_EQ(TextToNodeTable[TextToNodeRowCount].Keyword, nullptr);
  EXPECT_EQ(TextToNodeTable[TextToNodeRowCount].Parser, nullptr);
  for (size_t I = 0; I < NodeToTextRowCount; ++I) {
    EXPECT_EQ(NodeToTextTable[I].Type, Kinds[I].first) << "row " << I + 1;
    EXPECT_EQ(NodeToTextTable[I].SubType, Kinds[I].second) << "row " << I + 1;
    EXPECT_NE(NodeToTextTable[I].Printer, nullptr) << "row " << I + 1;
  }
  EXPECT_EQ(NodeToTextTable[NodeToTextRowCount].Type, 0);
  EXPECT_EQ(NodeToTextTable[NodeToTextRowCount].SubType, 0);
  EXPECT_EQ(NodeToTextTable[NodeToTextRowCount].Printer, nullptr);
}

TEST_F(NodeCoreTest, EndOfInstanceAppendsOneCommaUnderEveryFlag) {
  const UINT8 Node[] = {0x7F, 0x01, 0x04, 0x00};
  for (int Flags = 0; Flags < 4; ++Flags) {
    TextBuffer Buffer = {};
    ASSERT_NE(AppendFormatted(&Buffer, u"Pci(0x0,0x0)"), nullptr);
    PrintEndOfInstance(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Node),
                       (Flags & 1) != 0, (Flags & 2) != 0);
    ASSERT_NE(Buffer.Text, nullptr);
    EXPECT_EQ(Utf8(Buffer.Text), "Pci(0x0,0x0),") << "flags " << Flags;
    EXPECT_EQ(Buffer.Length, 13u) << "flags " << Flags;
    PoolFree(Buffer.Text);
  }
}

} // namespace
