// Hardware nodes: PCI, PC card, memory-mapped range, controller and BMC.
//
// Each printer reads its fields from a zero-filled copy of the node's fixed
// part, so the bytes a short node lacks read as zero.
#include "base/number.h"
#include "devpath/nodes/handlers.h"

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

} // namespace

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePci(CHAR16* Text) {
  CHAR16* DeviceText = TakeParam(&Text);
  CHAR16* FunctionText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNode(HardwareDevicePath, PciSubType, PciLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Bytes[PciFunction] = static_cast<UINT8>(ParseNumber(FunctionText));
  Bytes[PciDevice] = static_cast<UINT8>(ParseNumber(DeviceText));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePcCard(CHAR16* Text) {
  CHAR16* FunctionText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNode(HardwareDevicePath, PcCardSubType, PcCardLength);
  if (Node == nullptr) return nullptr;
  NodeBytes(Node)[PcCardFunction] = static_cast<UINT8>(ParseNumber(FunctionText));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMemoryMapped(CHAR16* Text) {
  CHAR16* TypeText = TakeParam(&Text);
  CHAR16* StartText = TakeParam(&Text);
  CHAR16* EndText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNode(HardwareDevicePath, MemoryMappedSubType, MemoryMappedLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + MemoryMappedType, static_cast<UINT32>(ParseNumber(TypeText)));
  ParseNumber64(StartText, Bytes + MemoryMappedStart);
  ParseNumber64(EndText, Bytes + MemoryMappedEnd);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCtrl(CHAR16* Text) {
  CHAR16* NumberText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNode(HardwareDevicePath, CtrlSubType, CtrlLength);
  if (Node == nullptr) return nullptr;
  WriteU32(NodeBytes(Node) + CtrlNumber, static_cast<UINT32>(ParseNumber(NumberText)));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBmc(CHAR16* Text) {
  CHAR16* TypeText = TakeParam(&Text);
  CHAR16* AddressText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNode(HardwareDevicePath, BmcSubType, BmcLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Bytes[BmcInterfaceType] = static_cast<UINT8>(ParseNumber(TypeText));
  // The base address is hexadecimal with or without its "0x".
  WriteU64(Bytes + BmcBaseAddress, ParseHexLoose(AddressText));
  return Node;
}

void EFIAPI PrintPci(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[PciLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"Pci(0x%x,0x%x)", static_cast<int>(Fields[PciDevice]),
                  static_cast<int>(Fields[PciFunction]));
}

void EFIAPI PrintPcCard(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                        BOOLEAN) {
  UINT8 Fields[PcCardLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"PcCard(0x%x)", static_cast<int>(Fields[PcCardFunction]));
}

void EFIAPI PrintMemoryMapped(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                              BOOLEAN) {
  UINT8 Fields[MemoryMappedLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"MemoryMapped(0x%x,0x%lx,0x%lx)", ReadU32(Fields + MemoryMappedType),
                  ReadU64(Fields + MemoryMappedStart), ReadU64(Fields + MemoryMappedEnd));
}

void EFIAPI PrintCtrl(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[CtrlLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"Ctrl(0x%x)", ReadU32(Fields + CtrlNumber));
}

void EFIAPI PrintBmc(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[BmcLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"BMC(0x%x,0x%lx)", static_cast<int>(Fields[BmcInterfaceType]),
                  ReadU64(Fields + BmcBaseAddress));
}
