// SPDX-License-Identifier: MIT
// Vendor-defined nodes: a vendor GUID and free vendor data, in the hardware,
// messaging and media types, and the messaging forms of seven known GUIDs.
//
// A vendor node shorter than its GUID prints the GUID as zero. The known
// messaging forms print only for a node that holds their whole layout; a UART
// flow control node or a SAS node that is shorter than its layout, and a flow
// control map with both low bits set (which has no word), print in the generic
// form, which shows every byte and reads back to the same node.
#include "base/address_text.h"
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/parameter_words.h"
#include "devpath/nodes/sas_topology.h"
#include "print/format.h"

namespace {

constexpr UINT8 HardwareVendorSubType = 0x04;
constexpr UINT8 MessagingVendorSubType = 0x0A;
constexpr UINT8 MediaVendorSubType = 0x03;

// Vendor-defined node.
constexpr UINTN VendorGuid = 4; // EFI_GUID, unaligned
constexpr UINTN VendorData = 20;
constexpr UINT16 VendorLength = 20;
constexpr UINTN MostVendorData = 0xFFFF - VendorLength;

// UART flow control node.
constexpr UINTN FlowControlMap = 20; // 32-bit, the map in bits 0 and 1
constexpr UINT16 FlowControlLength = 24;

// SAS node.
constexpr UINTN SasReserved = 20;   // 32-bit
constexpr UINTN SasAddress = 24;    // 64-bit
constexpr UINTN SasLun = 32;        // 64-bit
constexpr UINTN SasTopology = 40;   // 16-bit device and topology information
constexpr UINTN SasTargetPort = 42; // 16-bit relative target port
constexpr UINT16 SasLength = 44;

constexpr EFI_GUID PcAnsiGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID Vt100Guid = {
    0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID Vt100PlusGuid = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
constexpr EFI_GUID VtUtf8Guid = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
constexpr EFI_GUID UartFlowControlGuid = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
constexpr EFI_GUID SasGuid = {
    0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}};
constexpr EFI_GUID DebugPortGuid = {
    0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};

// How the shortcut of a known GUID shows the node: its keyword and "()", or a form of its own.
enum class VendorForm : UINT8 { Bare, FlowControl, Sas };
struct VendorShortcut {
  const EFI_GUID* Guid;
  const CHAR16* Keyword;
  VendorForm Form;
};
enum : UINTN {
  PcAnsiShortcut,
  Vt100Shortcut,
  Vt100PlusShortcut,
  VtUtf8Shortcut,
  FlowControlShortcut,
  SasShortcut,
  DebugPortShortcut,
};
// In the order the printer tries them.
constinit const VendorShortcut VendorShortcuts[] = {
    {&PcAnsiGuid, u"VenPcAnsi", VendorForm::Bare},
    {&Vt100Guid, u"VenVt100", VendorForm::Bare},
    {&Vt100PlusGuid, u"VenVt100Plus", VendorForm::Bare},
    {&VtUtf8Guid, u"VenUtf8", VendorForm::Bare},
    {&UartFlowControlGuid, u"UartFlowCtrl", VendorForm::FlowControl},
    {&SasGuid, u"SAS", VendorForm::Sas},
    {&DebugPortGuid, u"DebugPort", VendorForm::Bare},
};

struct VendorTypeName {
  UINT8 Type;
  const CHAR16* Name;
};
constinit const VendorTypeName VendorTypeNames[] = {
    {HardwareDevicePath, u"Hw"}, {MessagingDevicePath, u"Msg"}, {MediaDevicePath, u"Media"}};

// Flow control maps, indexed by their value.
constinit const CHAR16* const FlowControlWords[] = {u"None", u"Hardware", u"XonXoff"};
constexpr UINTN FlowControlWordCount = sizeof(FlowControlWords) / sizeof(FlowControlWords[0]);

// What a node too short to hold its GUID shows in its place.
constexpr EFI_GUID ZeroGuid = {};

EFI_DEVICE_PATH_PROTOCOL* ParseVendorNode(NodeRoom* Room, CHAR16* Text, UINT8 Type, UINT8 SubType) {
  CHAR16* GuidText = TakeParam(&Text);
  CHAR16* DataText = TakeParam(&Text);
  // An odd digit count rounds up, and its data then fails to convert and stays zero.
  const UINTN DataBytes = (TextLength(DataText) + 1) / 2;
  if (DataBytes > MostVendorData) return nullptr; // beyond the 16-bit length
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, Type, SubType, static_cast<UINT16>(VendorLength + DataBytes));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  ParseGuidText(GuidText, GuidField(Bytes + VendorGuid));
  HexTextToBytes(DataText, DataBytes * 2, Bytes + VendorData, DataBytes);
  return Node;
}

// A messaging vendor node of Length bytes holding the GUID of a known form.
EFI_DEVICE_PATH_PROTOCOL* MakeKnownVendorNode(NodeRoom* Room, UINTN Shortcut, UINT16 Length) {
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MessagingDevicePath, MessagingVendorSubType, Length);
  if (Node == nullptr) return nullptr;
  CopyBytes(NodeBytes(Node) + VendorGuid, VendorShortcuts[Shortcut].Guid, sizeof(EFI_GUID));
  return Node;
}

void PrintSasForm(TextBuffer* Buffer, const UINT8* Bytes) {
  AppendFormatted(Buffer, u"SAS(0x%lx,0x%lx,0x%x,", ReadU64(Bytes + SasAddress),
                  ReadU64(Bytes + SasLun), static_cast<UINT32>(ReadU16(Bytes + SasTargetPort)));
  AppendSasTopology(Buffer, ReadU16(Bytes + SasTopology));
  AppendFormatted(Buffer, u",0x%x)", ReadU32(Bytes + SasReserved));
}

// Appends the node's text in a known form; false when the node has none.
bool PrintKnownForm(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const UINTN Length = NodeLength(Node);
  const UINT8* Bytes = NodeBytes(Node);
  if (Length < VendorLength) return false;
  const VendorShortcut* Known = nullptr;
  for (const VendorShortcut& Shortcut : VendorShortcuts) {
    if (GuidFieldEquals(Bytes + VendorGuid, *Shortcut.Guid)) {
      Known = &Shortcut;
      break;
    }
  }
  if (Known == nullptr) return false;
  switch (Known->Form) {
  case VendorForm::Bare:
    AppendFormatted(Buffer, u"%s()", Known->Keyword);
    return true;
  case VendorForm::FlowControl: {
    if (Length < FlowControlLength) return false;
    const UINT32 Map = ReadU32(Bytes + FlowControlMap) & 0x3;
    if (Map >= FlowControlWordCount) return false;
    AppendFormatted(Buffer, u"%s(%s)", Known->Keyword, FlowControlWords[Map]);
    return true;
  }
  case VendorForm::Sas:
    if (Length < SasLength) return false;
    PrintSasForm(Buffer, Bytes);
    return true;
  }
  return false;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildVenHw(CHAR16* Text, NodeRoom* Room) {
  return ParseVendorNode(Room, Text, HardwareDevicePath, HardwareVendorSubType);
}
EFI_DEVICE_PATH_PROTOCOL* BuildVenMsg(CHAR16* Text, NodeRoom* Room) {
  return ParseVendorNode(Room, Text, MessagingDevicePath, MessagingVendorSubType);
}
EFI_DEVICE_PATH_PROTOCOL* BuildVenMedia(CHAR16* Text, NodeRoom* Room) {
  return ParseVendorNode(Room, Text, MediaDevicePath, MediaVendorSubType);
}

EFI_DEVICE_PATH_PROTOCOL* BuildVenPcAnsi(CHAR16*, NodeRoom* Room) {
  return MakeKnownVendorNode(Room, PcAnsiShortcut, VendorLength);
}
EFI_DEVICE_PATH_PROTOCOL* BuildVenVt100(CHAR16*, NodeRoom* Room) {
  return MakeKnownVendorNode(Room, Vt100Shortcut, VendorLength);
}
EFI_DEVICE_PATH_PROTOCOL* BuildVenVt100Plus(CHAR16*, NodeRoom* Room) {
  return MakeKnownVendorNode(Room, Vt100PlusShortcut, VendorLength);
}
EFI_DEVICE_PATH_PROTOCOL* BuildVenUtf8(CHAR16*, NodeRoom* Room) {
  return MakeKnownVendorNode(Room, VtUtf8Shortcut, VendorLength);
}
EFI_DEVICE_PATH_PROTOCOL* BuildDebugPort(CHAR16*, NodeRoom* Room) {
  return MakeKnownVendorNode(Room, DebugPortShortcut, VendorLength);
}

EFI_DEVICE_PATH_PROTOCOL* BuildUartFlowCtrl(CHAR16* Text, NodeRoom* Room) {
  CHAR16* MapText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeKnownVendorNode(Room, FlowControlShortcut, FlowControlLength);
  if (Node == nullptr) return nullptr;
  UINT32 Map = 0; // any text without a word, "None" included
  for (UINT32 Value = 0; Value < FlowControlWordCount; ++Value)
    if (TextEquals(MapText, FlowControlWords[Value])) Map = Value;
  WriteU32(NodeBytes(Node) + FlowControlMap, Map);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildSas(CHAR16* Text, NodeRoom* Room) {
  CHAR16* AddressText = TakeParam(&Text);
  CHAR16* LunText = TakeParam(&Text);
  CHAR16* TargetPortText = TakeParam(&Text);
  CHAR16* TopologyText = TakeParam(&Text);
  CHAR16* LocationText = TakeParam(&Text);
  CHAR16* ConnectionText = TakeParam(&Text);
  CHAR16* BayText = TakeParam(&Text);
  CHAR16* ReservedText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeKnownVendorNode(Room, SasShortcut, SasLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  ParseNumber64(AddressText, Bytes + SasAddress);
  ParseNumber64(LunText, Bytes + SasLun);
  WriteU16(Bytes + SasTargetPort, static_cast<UINT16>(ParseNumber(TargetPortText)));
  WriteU16(Bytes + SasTopology,
           SasTopologyFromText(TopologyText, LocationText, ConnectionText, BayText));
  WriteU32(Bytes + SasReserved, static_cast<UINT32>(ParseNumber(ReservedText)));
  return Node;
}

void EFIAPI PrintVendorNode(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                            BOOLEAN AllowShortcuts) {
  if (AllowShortcuts && Node->Type == MessagingDevicePath && PrintKnownForm(Buffer, Node)) return;
  const UINTN Length = NodeLength(Node);
  const UINT8* Bytes = NodeBytes(Node);
  const CHAR16* Name = u"";
  for (const VendorTypeName& Row : VendorTypeNames)
    if (Row.Type == Node->Type) Name = Row.Name;
  const EFI_GUID* Guid = Length < VendorLength ? &ZeroGuid : GuidField(Bytes + VendorGuid);
  AppendFormatted(Buffer, u"Ven%s(%g", Name, Guid);
  if (Length > VendorLength) {
    AppendFormatted(Buffer, u",");
    AppendHexBytes(Buffer, Bytes + VendorData, Length - VendorData);
  }
  AppendFormatted(Buffer, u")");
}

bool IsFlowControlWord(const CHAR16* Text) {
  for (const CHAR16* Word : FlowControlWords)
    if (TextEquals(Text, Word)) return true;
  return false;
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenHw(CHAR16* Text) {
  return BuildVenHw(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenMsg(CHAR16* Text) {
  return BuildVenMsg(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenMedia(CHAR16* Text) {
  return BuildVenMedia(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenPcAnsi(CHAR16* Text) {
  return BuildVenPcAnsi(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenVt100(CHAR16* Text) {
  return BuildVenVt100(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenVt100Plus(CHAR16* Text) {
  return BuildVenVt100Plus(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVenUtf8(CHAR16* Text) {
  return BuildVenUtf8(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseDebugPort(CHAR16* Text) {
  return BuildDebugPort(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUartFlowCtrl(CHAR16* Text) {
  return BuildUartFlowCtrl(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSas(CHAR16* Text) {
  return BuildSas(Text, nullptr);
}
