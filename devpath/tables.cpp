// SPDX-License-Identifier: MIT
#include "devpath/device_path.h"
#include "devpath/nodes/handlers.h"
#include "devpath/path.h"

// The two handler tables are constexpr (constant-initialized and const, as every table is) so
// that their lookup indices below are computed from them while compiling.
extern "C" constexpr TextToNodeRow TextToNodeTable[TextToNodeRowCount + 1] = {
    {u"Path", ParsePathNode},
    {u"HardwarePath", ParseHardwarePath},
    {u"Pci", ParsePci},
    {u"PcCard", ParsePcCard},
    {u"MemoryMapped", ParseMemoryMapped},
    {u"VenHw", ParseVenHw},
    {u"Ctrl", ParseCtrl},
    {u"BMC", ParseBmc},
    {u"AcpiPath", ParseAcpiPath},
    {u"Acpi", ParseAcpi},
    {u"PciRoot", ParsePciRoot},
    {u"PcieRoot", ParsePcieRoot},
    {u"Floppy", ParseFloppy},
    {u"Keyboard", ParseKeyboard},
    {u"Serial", ParseSerial},
    {u"ParallelPort", ParseParallelPort},
    {u"AcpiEx", ParseAcpiEx},
    {u"AcpiExp", ParseAcpiExp},
    {u"AcpiAdr", ParseAcpiAdr},
    {u"Msg", ParseMsg},
    {u"Ata", ParseAta},
    {u"Scsi", ParseScsi},
    {u"Fibre", ParseFibre},
    {u"FibreEx", ParseFibreEx},
    {u"I1394", ParseI1394},
    {u"USB", ParseUsb},
    {u"I2O", ParseI2O},
    {u"Infiniband", ParseInfiniband},
    {u"VenMsg", ParseVenMsg},
    {u"VenPcAnsi", ParseVenPcAnsi},
    {u"VenVt100", ParseVenVt100},
    {u"VenVt100Plus", ParseVenVt100Plus},
    {u"VenUtf8", ParseVenUtf8},
    {u"UartFlowCtrl", ParseUartFlowCtrl},
    {u"SAS", ParseSas},
    {u"SasEx", ParseSasEx},
    {u"NVMe", ParseNvme},
    {u"UFS", ParseUfs},
    {u"SD", ParseSd},
    {u"eMMC", ParseEmmc},
    {u"DebugPort", ParseDebugPort},
    {u"MAC", ParseMac},
    {u"IPv4", ParseIPv4},
    {u"IPv6", ParseIPv6},
    {u"Uart", ParseUart},
    {u"UsbClass", ParseUsbClass},
    {u"UsbAudio", ParseUsbAudio},
    {u"UsbCDCControl", ParseUsbCDCControl},
    {u"UsbHID", ParseUsbHID},
    {u"UsbImage", ParseUsbImage},
    {u"UsbPrinter", ParseUsbPrinter},
    {u"UsbMassStorage", ParseUsbMassStorage},
    {u"UsbHub", ParseUsbHub},
    {u"UsbCDCData", ParseUsbCDCData},
    {u"UsbSmartCard", ParseUsbSmartCard},
    {u"UsbVideo", ParseUsbVideo},
    {u"UsbDiagnostic", ParseUsbDiagnostic},
    {u"UsbWireless", ParseUsbWireless},
    {u"UsbDeviceFirmwareUpdate", ParseUsbDeviceFirmwareUpdate},
    {u"UsbIrdaBridge", ParseUsbIrdaBridge},
    {u"UsbTestAndMeasurement", ParseUsbTestAndMeasurement},
    {u"UsbWwid", ParseUsbWwid},
    {u"Unit", ParseUnit},
    {u"iSCSI", ParseIScsi},
    {u"Vlan", ParseVlan},
    {u"Dns", ParseDns},
    {u"Uri", ParseUri},
    {u"Bluetooth", ParseBluetooth},
    {u"Wi-Fi", ParseWiFi},
    {u"BluetoothLE", ParseBluetoothLE},
    {u"MediaPath", ParseMediaPath},
    {u"HD", ParseHardDrive},
    {u"CDROM", ParseCdrom},
    {u"VenMedia", ParseVenMedia},
    {u"Media", ParseMedia},
    {u"Fv", ParseFv},
    {u"FvFile", ParseFvFile},
    {u"Offset", ParseOffset},
    {u"RamDisk", ParseRamDisk},
    {u"VirtualDisk", ParseVirtualDisk},
    {u"VirtualCD", ParseVirtualCd},
    {u"PersistentVirtualDisk", ParsePersistentVirtualDisk},
    {u"PersistentVirtualCD", ParsePersistentVirtualCd},
    {u"BbsPath", ParseBbsPath},
    {u"BBS", ParseBbs},
    {u"Sata", ParseSata},
    {nullptr, nullptr},
};

// Row order matters beyond lookup: NodeFixedLengthTable below gives its lengths in the same order,
// so a row added, moved or removed here needs the same change there. Row 0, PrintPci, goes with
// length 6, and row 6, PrintAcpi, with 12. One printer may serve several kinds, as PrintVendorNode
// does for types 0x01, 0x03 and 0x04. The final zero row is a terminator and is left out of the
// index built below.
extern "C" constexpr NodeToTextRow NodeToTextTable[NodeToTextRowCount + 1] = {
    {0x01, 0x01, PrintPci},
    {0x01, 0x02, PrintPcCard},
    {0x01, 0x03, PrintMemoryMapped},
    {0x01, 0x04, PrintVendorNode},
    {0x01, 0x05, PrintCtrl},
    {0x01, 0x06, PrintBmc},
    {0x02, 0x01, PrintAcpi},
    {0x02, 0x02, PrintAcpiEx},
    {0x02, 0x03, PrintAcpiAdr},
    {0x03, 0x01, PrintAta},
    {0x03, 0x02, PrintScsi},
    {0x03, 0x03, PrintFibre},
    {0x03, 0x15, PrintFibreEx},
    {0x03, 0x16, PrintSasEx},
    {0x03, 0x17, PrintNvme},
    {0x03, 0x19, PrintUfs},
    {0x03, 0x1A, PrintSd},
    {0x03, 0x1D, PrintEmmc},
    {0x03, 0x04, PrintI1394},
    {0x03, 0x05, PrintUsb},
    {0x03, 0x10, PrintUsbWwid},
    {0x03, 0x11, PrintUnit},
    {0x03, 0x0F, PrintUsbClass},
    {0x03, 0x12, PrintSata},
    {0x03, 0x06, PrintI2O},
    {0x03, 0x0B, PrintMac},
    {0x03, 0x0C, PrintIPv4},
    {0x03, 0x0D, PrintIPv6},
    {0x03, 0x09, PrintInfiniband},
    {0x03, 0x0E, PrintUart},
    {0x03, 0x0A, PrintVendorNode},
    {0x03, 0x13, PrintIScsi},
    {0x03, 0x14, PrintVlan},
    {0x03, 0x1F, PrintDns},
    {0x03, 0x18, PrintUri},
    {0x03, 0x1B, PrintBluetooth},
    {0x03, 0x1C, PrintWiFi},
    {0x03, 0x1E, PrintBluetoothLE},
    {0x04, 0x01, PrintHardDrive},
    {0x04, 0x02, PrintCdrom},
    {0x04, 0x03, PrintVendorNode},
    {0x04, 0x05, PrintMedia},
    {0x04, 0x04, PrintFilePath},
    {0x04, 0x07, PrintFv},
    {0x04, 0x06, PrintFvFile},
    {0x04, 0x08, PrintOffset},
    {0x04, 0x09, PrintRamDisk},
    {0x05, 0x01, PrintBbs},
    {0x7F, 0x01, PrintEndOfInstance},
    {0, 0, nullptr},
};

// A row too many does not compile; a row too few leaves the last one zero, which the
// fixed length test refuses.
constinit const UINT16 NodeFixedLengthTable[] = {
    6,  5,  24, 20, 8,  13,                                        // hardware
    12, 16, 8,                                                     // ACPI
    8,  8,  24, 24, 24, 16, 6,  5,  5,  16, 6,  10, 5,  11, 10, 8, // storage and USB
    37, 19, 43, 48, 19, 20, 18, 6,  5,  4,  10, 36, 11,            // network, UART, wireless
    42, 24, 20, 20, 4,  20, 20, 24, 38,                            // media
    8,  4,                                                         // BBS, end of instance
};

// Each name here is also a keyword in TextToNodeTable, so a text that starts with one of them
// finds a parser; rename it in both tables or in neither. The end type has no row, and the zero
// row closes the table.
extern "C" constinit const NodeTypeNameRow NodeTypeNameTable[NodeTypeNameRowCount + 1] = {
    {HardwareDevicePath, u"HardwarePath"}, {AcpiDevicePath, u"AcpiPath"},
    {MessagingDevicePath, u"Msg"},         {MediaDevicePath, u"MediaPath"},
    {BbsDevicePath, u"BbsPath"},           {0, nullptr},
};

// ---- Lookups: a hash index over the keywords and a direct index over the node kinds. ----

// Declared only, and not constexpr: reaching it while an index is built stops the compile.
void NodeKindOutsideTheIndex();

namespace {

constexpr UINTN KeywordSlotCount = 256; // three times the keywords, so probes stay short

// Counts characters up to the terminator, which is not included. It is constexpr because
// MakeKeywordIndex calls it at compile time; lookups get their length from the caller instead.
constexpr UINTN KeywordLength(const CHAR16* Keyword) {
  UINTN Length = 0;
  while (Keyword[Length] != 0)
    ++Length;
  return Length;
}

// Length, first, middle and last characters: they tell the keywords apart well enough.
constexpr UINTN KeywordSlot(const CHAR16* Keyword, UINTN Length) {
  // Length must be at least 1, since Keyword[Length - 1] is read. For "Pci" the sum is 3 * 97 + 80
  // * 31 + 99 * 7 + 105 = 3569, and 3569 % 256 gives slot 241. The index builder and the lookup
  // both use this function, so a change to the formula stays consistent between them.
  return (Length * 97 + Keyword[0] * 31 + Keyword[Length / 2] * 7 + Keyword[Length - 1]) %
         KeywordSlotCount;
}

// Open-addressed hash table that holds row numbers, not keywords; a hit must still be compared
// with the keyword in TextToNodeTable.
struct KeywordIndex {
  UINT8 RowPlusOne[KeywordSlotCount]; // 0: an empty slot
};

// Rows go in in table order and a lookup probes in the same order, so the first row of a
// keyword is the one found, as a scan of the table would find it.
consteval KeywordIndex MakeKeywordIndex() {
  // Zeroed first, because zero is what marks a slot as free in the probing below.
  KeywordIndex Index = {};
  for (UINTN Row = 0; Row < TextToNodeRowCount; ++Row) {
    const CHAR16* Keyword = TextToNodeTable[Row].Keyword;
    UINTN Slot = KeywordSlot(Keyword, KeywordLength(Keyword));
    // On a collision the row moves to the next free slot, wrapping from 255 to 0. FindKeywordRow
    // steps in the same way, so the two must change together.
    while (Index.RowPlusOne[Slot] != 0)
      Slot = (Slot + 1) % KeywordSlotCount;
    // Stored one higher than the row number so that row 0, "Path", is not mistaken for an empty
    // slot.
    Index.RowPlusOne[Slot] = static_cast<UINT8>(Row + 1);
  }
  return Index;
}
// The first condition keeps Row + 1 within a UINT8. The second leaves more than half of the slots
// empty, which ends both probe loops: neither has a bound of its own, and a full index would make
// the lookup of an unknown keyword run forever.
static_assert(TextToNodeRowCount < 255 && TextToNodeRowCount * 2 < KeywordSlotCount);

// constinit makes the compiler reject any initialization at run time, so the index is ready before
// any code runs.
constinit const KeywordIndex TextToNodeIndex = MakeKeywordIndex();

// Keyword is a stretch of Length characters that needs no terminator, while Word is a
// zero-terminated table keyword.
bool KeywordMatches(const CHAR16* Keyword, UINTN Length, const CHAR16* Word) {
  for (UINTN I = 0; I < Length; ++I)
    if (Word[I] != Keyword[I]) return false; // also stops at Word's terminator
  // Refuses a mere prefix: "Pci" agrees with the first three characters of "PciRoot", but Word[3]
  // is 'R', not zero.
  return Word[Length] == 0;
}

// Node kinds by type, then by subtype: the node types and the end type, subtypes below 32.
constexpr UINT8 IndexedTypes[] = {HardwareDevicePath, AcpiDevicePath, MessagingDevicePath,
                                  MediaDevicePath,    BbsDevicePath,  EndDevicePathType};
// sizeof equals the number of entries only because they are single bytes.
constexpr UINTN IndexedTypeCount = sizeof(IndexedTypes);
constexpr UINTN IndexedSubTypeCount = 32;
// One past the last valid slot, so it must be tested for before it is used as an index.
constexpr UINTN NoIndexedType = IndexedTypeCount;

// Maps the consecutive types from hardware to BBS to slots 0 to 4 and the end type 0x7F to the
// last slot, 5; type 0x04 gives 3. The subtraction relies on those types being consecutive. A new
// type needs a change here as well as in IndexedTypes, which only supplies the count.
constexpr UINTN TypeSlot(UINT8 Type) {
  if (Type >= HardwareDevicePath && Type <= BbsDevicePath) return Type - HardwareDevicePath;
  return Type == EndDevicePathType ? IndexedTypeCount - 1 : NoIndexedType;
}

// Direct index: one byte for each type slot and subtype, so a lookup needs no probing or
// comparison.
struct NodeKindIndex {
  UINT8 RowPlusOne[IndexedTypeCount][IndexedSubTypeCount]; // 0: no row
};

consteval NodeKindIndex MakeNodeKindIndex() {
  NodeKindIndex Index = {};
  // Walking from the last row to the first lets an earlier row overwrite a later one of the same
  // kind. The decrement inside the condition visits row 0 and still stops correctly with an
  // unsigned counter.
  for (UINTN Row = NodeToTextRowCount; Row-- > 0;) { // the first row of a kind is kept
    const NodeToTextRow& Kind = NodeToTextTable[Row];
    // A kind outside the index would be missed by every lookup: not one may be.
    if (TypeSlot(Kind.Type) == NoIndexedType || Kind.SubType >= IndexedSubTypeCount)
      NodeKindOutsideTheIndex();
    Index.RowPlusOne[TypeSlot(Kind.Type)][Kind.SubType] = static_cast<UINT8>(Row + 1);
  }
  return Index;
}
// Row + 1 has to fit in the UINT8 entries of the index.
static_assert(NodeToTextRowCount < 255);

constinit const NodeKindIndex NodeToTextIndex = MakeNodeKindIndex();

} // namespace

namespace {

// The row of the keyword, or TextToNodeRowCount.
UINTN FindKeywordRow(const CHAR16* Keyword, UINTN Length) {
  // An empty keyword must leave before KeywordSlot, which would otherwise read the character
  // before the start of the text.
  if (Length == 0) return TextToNodeRowCount;
  for (UINTN Slot = KeywordSlot(Keyword, Length);; Slot = (Slot + 1) % KeywordSlotCount) {
    const UINTN RowPlusOne = TextToNodeIndex.RowPlusOne[Slot];
    // An empty slot proves the keyword absent: insertion would have used this slot before moving
    // further along, and no entry is ever removed.
    if (RowPlusOne == 0) return TextToNodeRowCount;
    // Different keywords can share a slot or a run of slots, so the whole word decides and a
    // mismatch just moves on to the next slot.
    if (KeywordMatches(Keyword, Length, TextToNodeTable[RowPlusOne - 1].Keyword))
      return RowPlusOne - 1;
  }
}

} // namespace

// An empty keyword and an unknown one both give null.
NodeParser FindNodeParser(const CHAR16* Keyword, UINTN Length) {
  const UINTN Row = FindKeywordRow(Keyword, Length);
  return Row == TextToNodeRowCount ? nullptr : TextToNodeTable[Row].Parser;
}

#if !defined(__OPTIMIZE_SIZE__)
namespace {

// A parser that builds in a block of its own, as a builder that leaves the room alone.
template <NodeParser Parse> EFI_DEVICE_PATH_PROTOCOL* BuildInPool(CHAR16* Text, NodeRoom*) {
  // The room argument is ignored, so the node is whatever block the parser returns, or its null.
  // This gives a parser without a builder, such as ParseAcpiAdr, the signature the builder table
  // needs.
  return Parse(Text);
}

// Keyword serves only the compile-time comparison below; lookups go by row number and read Builder
// alone.
struct KeywordBuilder {
  const CHAR16* Keyword;
  NodeBuilder Builder;
};
// Row by row with TextToNodeTable, each keyword's builder.
constexpr KeywordBuilder TextToNodeBuilders[TextToNodeRowCount] = {
    {u"Path", BuildPathNode},
    {u"HardwarePath", BuildHardwarePath},
    {u"Pci", BuildPci},
    {u"PcCard", BuildPcCard},
    {u"MemoryMapped", BuildMemoryMapped},
    {u"VenHw", BuildVenHw},
    {u"Ctrl", BuildCtrl},
    {u"BMC", BuildBmc},
    {u"AcpiPath", BuildAcpiPath},
    {u"Acpi", BuildAcpi},
    {u"PciRoot", BuildPciRoot},
    {u"PcieRoot", BuildPcieRoot},
    {u"Floppy", BuildFloppy},
    {u"Keyboard", BuildKeyboard},
    {u"Serial", BuildSerial},
    {u"ParallelPort", BuildParallelPort},
    {u"AcpiEx", BuildAcpiEx},
    {u"AcpiExp", BuildAcpiExp},
    {u"AcpiAdr", BuildInPool<ParseAcpiAdr>},
    {u"Msg", BuildMsg},
    {u"Ata", BuildAta},
    {u"Scsi", BuildScsi},
    {u"Fibre", BuildFibre},
    {u"FibreEx", BuildFibreEx},
    {u"I1394", BuildI1394},
    {u"USB", BuildUsb},
    {u"I2O", BuildI2O},
    {u"Infiniband", BuildInfiniband},
    {u"VenMsg", BuildVenMsg},
    {u"VenPcAnsi", BuildVenPcAnsi},
    {u"VenVt100", BuildVenVt100},
    {u"VenVt100Plus", BuildVenVt100Plus},
    {u"VenUtf8", BuildVenUtf8},
    {u"UartFlowCtrl", BuildUartFlowCtrl},
    {u"SAS", BuildSas},
    {u"SasEx", BuildSasEx},
    {u"NVMe", BuildNvme},
    {u"UFS", BuildUfs},
    {u"SD", BuildSd},
    {u"eMMC", BuildEmmc},
    {u"DebugPort", BuildDebugPort},
    {u"MAC", BuildMac},
    {u"IPv4", BuildIPv4},
    {u"IPv6", BuildIPv6},
    {u"Uart", BuildUart},
    {u"UsbClass", BuildUsbClass},
    {u"UsbAudio", BuildUsbAudio},
    {u"UsbCDCControl", BuildUsbCDCControl},
    {u"UsbHID", BuildUsbHID},
    {u"UsbImage", BuildUsbImage},
    {u"UsbPrinter", BuildUsbPrinter},
    {u"UsbMassStorage", BuildUsbMassStorage},
    {u"UsbHub", BuildUsbHub},
    {u"UsbCDCData", BuildUsbCDCData},
    {u"UsbSmartCard", BuildUsbSmartCard},
    {u"UsbVideo", BuildUsbVideo},
    {u"UsbDiagnostic", BuildUsbDiagnostic},
    {u"UsbWireless", BuildUsbWireless},
    {u"UsbDeviceFirmwareUpdate", BuildUsbDeviceFirmwareUpdate},
    {u"UsbIrdaBridge", BuildUsbIrdaBridge},
    {u"UsbTestAndMeasurement", BuildUsbTestAndMeasurement},
    {u"UsbWwid", BuildUsbWwid},
    {u"Unit", BuildUnit},
    {u"iSCSI", BuildIScsi},
    {u"Vlan", BuildVlan},
    {u"Dns", BuildDns},
    {u"Uri", BuildUri},
    {u"Bluetooth", BuildBluetooth},
    {u"Wi-Fi", BuildWiFi},
    {u"BluetoothLE", BuildBluetoothLE},
    {u"MediaPath", BuildMediaPath},
    {u"HD", BuildHardDrive},
    {u"CDROM", BuildCdrom},
    {u"VenMedia", BuildVenMedia},
    {u"Media", BuildMedia},
    {u"Fv", BuildFv},
    {u"FvFile", BuildFvFile},
    {u"Offset", BuildOffset},
    {u"RamDisk", BuildRamDisk},
    {u"VirtualDisk", BuildVirtualDisk},
    {u"VirtualCD", BuildVirtualCd},
    {u"PersistentVirtualDisk", BuildPersistentVirtualDisk},
    {u"PersistentVirtualCD", BuildPersistentVirtualCd},
    {u"BbsPath", BuildBbsPath},
    {u"BBS", BuildBbs},
    {u"Sata", BuildSata},
};

// Row numbers found through TextToNodeTable are used directly on TextToNodeBuilders, so the two
// must agree in order. Only keywords are compared: pairing a keyword with the right builder is up
// to whoever writes the row. A missing row would leave a null Keyword, and reading through it
// stops the compile.
consteval bool BuildersFollowTheTable() {
  for (UINTN Row = 0; Row < TextToNodeRowCount; ++Row) {
    const CHAR16* Keyword = TextToNodeBuilders[Row].Keyword;
    const CHAR16* Expected = TextToNodeTable[Row].Keyword;
    UINTN I = 0;
    while (Keyword[I] != 0 && Keyword[I] == Expected[I])
      ++I;
    // The loop ends at the first difference or at a shared terminator, so unequal characters here
    // also catch a keyword that is a prefix of the other.
    if (Keyword[I] != Expected[I]) return false;
  }
  return true;
}
static_assert(BuildersFollowTheTable());

} // namespace

NodeBuilder FindNodeBuilder(const CHAR16* Keyword, UINTN Length) {
  const UINTN Row = FindKeywordRow(Keyword, Length);
  // The test is required: TextToNodeBuilders has no terminating row, so TextToNodeRowCount would
  // index past its end.
  return Row == TextToNodeRowCount ? nullptr : TextToNodeBuilders[Row].Builder;
}
#endif

// Both range checks come before the index is read, since type and subtype can be any byte. An
// end-of-path node (0x7F, 0xFF) gets null because its subtype is beyond 31, while end-of-instance
// (0x7F, 0x01) has a row.
const NodeToTextRow* FindNodeToTextRow(UINT8 Type, UINT8 SubType) {
  const UINTN Slot = TypeSlot(Type);
  if (Slot == NoIndexedType || SubType >= IndexedSubTypeCount) return nullptr;
  const UINTN RowPlusOne = NodeToTextIndex.RowPlusOne[Slot][SubType];
  // The result points into the constant table, so it stays valid and is not for the caller to
  // free.
  return RowPlusOne == 0 ? nullptr : &NodeToTextTable[RowPlusOne - 1];
}

NodePrinter FindNodePrinter(UINT8 Type, UINT8 SubType) {
  const NodeToTextRow* Row = FindNodeToTextRow(Type, SubType);
  return Row == nullptr ? nullptr : Row->Printer;
}
