// SPDX-License-Identifier: MIT
// Hardware nodes: PCI, PC card, memory-mapped range, controller and BMC.
//
// Each printer reads its fields from a zero-filled copy of the node's fixed
// part, so the bytes a short node lacks read as zero.
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/nodes/numeric_kind.h"

namespace {

constexpr UINT8 PciSubType = 0x01;
constexpr UINTN PciFunction = 4; // 8-bit
constexpr UINTN PciDevice = 5;   // 8-bit
constexpr UINT16 PciLength = 6;

constexpr UINT8 PcCardSubType = 0x02;
constexpr UINTN PcCardFunction = 4; // 8-bit
constexpr UINT16 PcCardLength = 5;

constexpr UINT8 MemoryMappedSubType = 0x03;
constexpr UINTN MemoryMappedType = 4;  // 32-bit
constexpr UINTN MemoryMappedStart = 8; // 64-bit
constexpr UINTN MemoryMappedEnd = 16;  // 64-bit
constexpr UINT16 MemoryMappedLength = 24;

constexpr UINT8 CtrlSubType = 0x05;
constexpr UINTN CtrlNumber = 4; // 32-bit
constexpr UINT16 CtrlLength = 8;

constexpr UINT8 BmcSubType = 0x06;
constexpr UINTN BmcInterfaceType = 4; // 8-bit
constexpr UINTN BmcBaseAddress = 5;   // 64-bit, at an odd offset
constexpr UINT16 BmcLength = 13;

// The kinds that take only numbers.
constexpr NumericKind PciKind = {
    HardwareDevicePath, PciSubType, PciLength, 2, {{PciDevice, 1}, {PciFunction, 1}},
    u"Pci(0x%x,0x%x)"};
constexpr NumericKind PcCardKind = {HardwareDevicePath,    PcCardSubType,  PcCardLength, 1,
                                    {{PcCardFunction, 1}}, u"PcCard(0x%x)"};
constexpr NumericKind MemoryMappedKind = {
    HardwareDevicePath,
    MemoryMappedSubType,
    MemoryMappedLength,
    3,
    {{MemoryMappedType, 4}, {MemoryMappedStart, 8}, {MemoryMappedEnd, 8}},
    u"MemoryMapped(0x%x,0x%lx,0x%lx)"};
constexpr NumericKind CtrlKind = {HardwareDevicePath, CtrlSubType,  CtrlLength, 1,
                                  {{CtrlNumber, 4}},  u"Ctrl(0x%x)"};
// The base address is hexadecimal with or without its "0x".
constexpr NumericKind BmcKind = {HardwareDevicePath,
                                 BmcSubType,
                                 BmcLength,
                                 2,
                                 {{BmcInterfaceType, 1}, {BmcBaseAddress, 8, true}},
                                 u"BMC(0x%x,0x%lx)"};
static_assert(FormatFitsFields(BmcKind) && FormatFitsFields(PciKind) &&
              FormatFitsFields(PcCardKind) && FormatFitsFields(MemoryMappedKind) &&
              FormatFitsFields(CtrlKind));

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildPci(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, PciKind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildPcCard(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, PcCardKind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildMemoryMapped(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, MemoryMappedKind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildCtrl(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, CtrlKind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildBmc(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, BmcKind, Text);
}

void EFIAPI PrintPci(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, PciKind);
}

void EFIAPI PrintPcCard(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                        BOOLEAN) {
  PrintNumericKind(Buffer, Node, PcCardKind);
}

void EFIAPI PrintMemoryMapped(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                              BOOLEAN) {
  PrintNumericKind(Buffer, Node, MemoryMappedKind);
}

void EFIAPI PrintCtrl(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, CtrlKind);
}

void EFIAPI PrintBmc(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, BmcKind);
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePci(CHAR16* Text) {
  return BuildPci(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcCard(CHAR16* Text) {
  return BuildPcCard(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMemoryMapped(CHAR16* Text) {
  return BuildMemoryMapped(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCtrl(CHAR16* Text) {
  return BuildCtrl(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBmc(CHAR16* Text) {
  return BuildBmc(Text, nullptr);
}
