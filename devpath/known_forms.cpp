// SPDX-License-Identifier: MIT
// What is known ahead of time of some rows' printed text (known_forms.h).
#include "devpath/known_forms.h"
#include "base/unaligned.h"

#if !defined(__OPTIMIZE_SIZE__)
// Declared only, and not constexpr: reaching it while the index is built stops the compile.
void KnownFormOutsideTheIndex();

namespace {

// Acpi(PNP....,...) and its shortcut keywords read back; a HID of another vendor prints in
// hexadecimal, which the parser reads as an EISA id.
bool HidOfPnpVendor(const UINT8* Node) {
  constexpr UINTN AcpiHid = 4;
  constexpr UINT16 PnpVendor = 0x41D0;
  return ReadU16(Node + AcpiHid) == PnpVendor;
}
// A partition that prints as GPT or MBR with its own partition format, an MBR signature
// whose bytes past the four printed are zero, and a partition number that prints as a
// positive decimal.
bool PartitionOfItsFormat(const UINT8* Node) {
  constexpr UINTN PartitionNumber = 4, Signature = 24, Format = 40, SignatureType = 41;
  constexpr UINT8 Mbr = 1, Gpt = 2;
  if (ReadU32(Node + PartitionNumber) >= 0x80000000u) return false;
  if (Node[SignatureType] == Gpt) return Node[Format] == Gpt;
  return Node[SignatureType] == Mbr && Node[Format] == Mbr && ReadU32(Node + Signature + 4) == 0 &&
         ReadU64(Node + Signature + 8) == 0;
}
// A MAC address whose bytes past those its interface type shows are zero.
bool MacOfItsInterfaceType(const UINT8* Node) {
  constexpr UINTN Address = 4, InterfaceType = 36, ShortAddress = 6, LongAddress = 32;
  const UINTN Shown = Node[InterfaceType] <= 1 ? ShortAddress : LongAddress;
  for (UINTN I = Shown; I < LongAddress; ++I)
    if (Node[Address + I] != 0) return false;
  return true;
}
// Ports, which are not printed, of zero, and a static flag of 0 or 1.
bool Ipv4WithoutPorts(const UINT8* Node) {
  constexpr UINTN Ports = 12, Static = 18;
  return ReadU32(Node + Ports) == 0 && Node[Static] <= 1;
}

// The rows whose printers show only numbers, words of their own tables, GUIDs and
// hexadecimal bytes. A number-only kind whose fields fill the node reads back at its length;
// the vendor printer's form without shortcuts shows the GUID and every data byte.
constexpr KnownForm KnownForms[] = {
    {0x01, 0x01, 6, false, nullptr},                // Pci
    {0x01, 0x02, 5, false, nullptr},                // PcCard
    {0x01, 0x03, 24, false, nullptr},               // MemoryMapped
    {0x01, 0x04, 20, true, nullptr},                // VenHw
    {0x01, 0x05, 8, false, nullptr},                // Ctrl
    {0x01, 0x06, 13, false, nullptr},               // BMC
    {0x02, 0x01, 12, false, HidOfPnpVendor},        // Acpi and its shortcuts
    {0x02, 0x03, 0, false, nullptr},                // AcpiAdr
    {0x03, 0x01, 0, false, nullptr},                // Ata
    {0x03, 0x02, 8, false, nullptr},                // Scsi
    {0x03, 0x03, 0, false, nullptr},                // Fibre: its reserved field is not printed
    {0x03, 0x15, 0, false, nullptr},                // FibreEx
    {0x03, 0x16, 0, false, nullptr},                // SasEx
    {0x03, 0x17, 16, false, nullptr},               // NVMe
    {0x03, 0x19, 6, false, nullptr},                // UFS
    {0x03, 0x1A, 5, false, nullptr},                // SD
    {0x03, 0x1D, 5, false, nullptr},                // eMMC
    {0x03, 0x04, 0, false, nullptr},                // I1394: its reserved field is not printed
    {0x03, 0x05, 6, false, nullptr},                // USB
    {0x03, 0x11, 5, false, nullptr},                // Unit
    {0x03, 0x0F, 0, false, nullptr},                // UsbClass and the class keywords
    {0x03, 0x12, 10, false, nullptr},               // Sata
    {0x03, 0x06, 8, false, nullptr},                // I2O
    {0x03, 0x0B, 37, false, MacOfItsInterfaceType}, // MAC
    {0x03, 0x0C, 27, false, Ipv4WithoutPorts},      // IPv4
    {0x03, 0x0D, 0, false, nullptr},                // IPv6
    {0x03, 0x09, 0, false, nullptr},                // Infiniband
    {0x03, 0x0E, 0, false, nullptr},                // Uart
    {0x03, 0x0A, 20, true, nullptr},                // VenMsg and the vendor shortcuts
    {0x03, 0x14, 6, false, nullptr},                // Vlan
    {0x03, 0x1F, 0, false, nullptr},                // Dns
    {0x03, 0x1B, 0, false, nullptr},                // Bluetooth
    {0x03, 0x1E, 0, false, nullptr},                // BluetoothLE
    {0x04, 0x01, 42, false, PartitionOfItsFormat},  // HD
    {0x04, 0x02, 24, false, nullptr},               // CDROM
    {0x04, 0x03, 20, true, nullptr},                // VenMedia
    {0x04, 0x05, 0, false, nullptr},                // Media
    {0x04, 0x07, 0, false, nullptr},                // Fv
    {0x04, 0x06, 0, false, nullptr},                // FvFile
    {0x04, 0x08, 0, false, nullptr},                // Offset: its reserved field is not printed
    {0x04, 0x09, 0, false, nullptr},                // RamDisk and its kinds
};
constexpr UINTN KnownFormCount = sizeof(KnownForms) / sizeof(KnownForms[0]);

// Rows by type 1 to 5, then by subtype below 32.
constexpr UINTN IndexedTypes = 5, IndexedSubTypes = 32;
struct KnownFormIndex {
  UINT8 RowPlusOne[IndexedTypes][IndexedSubTypes]; // 0: nothing known
};
consteval KnownFormIndex MakeKnownFormIndex() {
  KnownFormIndex Index = {};
  for (UINTN Row = 0; Row < KnownFormCount; ++Row) {
    const KnownForm& Form = KnownForms[Row];
    if (Form.Type < 1 || Form.Type > IndexedTypes || Form.SubType >= IndexedSubTypes ||
        Index.RowPlusOne[Form.Type - 1][Form.SubType] != 0)
      KnownFormOutsideTheIndex();
    Index.RowPlusOne[Form.Type - 1][Form.SubType] = static_cast<UINT8>(Row + 1);
  }
  return Index;
}
constinit const KnownFormIndex KnownFormsByKind = MakeKnownFormIndex();

} // namespace

const KnownForm* FindKnownForm(UINT8 Type, UINT8 SubType) {
  if (Type - 1u >= IndexedTypes || SubType >= IndexedSubTypes) return nullptr;
  const UINTN RowPlusOne = KnownFormsByKind.RowPlusOne[Type - 1][SubType];
  return RowPlusOne == 0 ? nullptr : &KnownForms[RowPlusOne - 1];
}

bool KnownToReadBack(const KnownForm* Form, const UINT8* Node, UINTN Length) {
  const bool LengthReadsBack =
      Form->OrLonger ? Length >= Form->ReadsBackAtLength : Length == Form->ReadsBackAtLength;
  return Form->ReadsBackAtLength != 0 && LengthReadsBack &&
         (Form->ReadsBackWhen == nullptr || Form->ReadsBackWhen(Node));
}

#endif
