// SPDX-License-Identifier: MIT
// Network nodes: MAC address, IPv4, IPv6, InfiniBand, iSCSI, VLAN, DNS and URI.
//
// A printer reads a fixed layout from a zero-filled copy of the node, so the
// fields a short node lacks read as zero; the iSCSI target name stops at the
// node's end, and the DNS and URI printers read only whole slots and bytes
// inside the node.
#include "base/address_text.h"
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/nodes/numeric_kind.h"
#include "devpath/parameter_words.h"

namespace {

constexpr UINT8 InfinibandSubType = 0x09;
constexpr UINT8 MacSubType = 0x0B;
constexpr UINT8 Ipv4SubType = 0x0C;
constexpr UINT8 Ipv6SubType = 0x0D;
constexpr UINT8 IScsiSubType = 0x13;
constexpr UINT8 VlanSubType = 0x14;
constexpr UINT8 UriSubType = 0x18;
constexpr UINT8 DnsSubType = 0x1F;

// MAC address node.
constexpr UINT16 MacLength = 37;
// The address field spans 32 bytes even when only six are used: 4 + 32 puts the interface type at
// 36, and that last byte gives the length 37.
constexpr UINTN MacAddress = 4;        // 32 bytes
constexpr UINTN MacInterfaceType = 36; // 8-bit
constexpr UINTN MacShortAddress = 6;   // interface types 0 and 1
constexpr UINTN MacLongAddress = 32;   // every other interface type

// IPv4 node.
constexpr UINT16 Ipv4Length = 27;
// The node holds the local address before the remote one, while the text form gives the remote
// address first.
constexpr UINTN Ipv4Local = 4;     // 4 bytes
constexpr UINTN Ipv4Remote = 8;    // 4 bytes
constexpr UINTN Ipv4Protocol = 16; // 16-bit; the ports at 12 and 14 stay zero
constexpr UINTN Ipv4Static = 18;   // 8-bit
constexpr UINTN Ipv4Gateway = 19;  // 4 bytes
constexpr UINTN Ipv4Mask = 23;     // 4 bytes

// IPv6 node.
constexpr UINT16 Ipv6Length = 60;
constexpr UINTN Ipv6Local = 4;         // 16 bytes
constexpr UINTN Ipv6Remote = 20;       // 16 bytes
constexpr UINTN Ipv6Protocol = 40;     // 16-bit; the ports at 36 and 38 stay zero
constexpr UINTN Ipv6Origin = 42;       // 8-bit
constexpr UINTN Ipv6PrefixLength = 43; // 8-bit
constexpr UINTN Ipv6Gateway = 44;      // 16 bytes

// InfiniBand node.
constexpr UINT16 InfinibandLength = 48;
constexpr UINTN InfinibandFlags = 4;       // 32-bit
constexpr UINTN InfinibandPortGid = 8;     // GUID
constexpr UINTN InfinibandServiceId = 24;  // 64-bit
constexpr UINTN InfinibandTargetPort = 32; // 64-bit
constexpr UINTN InfinibandDeviceId = 40;   // 64-bit

// iSCSI node: the fixed fields, then the target name and its zero byte.
constexpr UINTN IScsiProtocol = 4;     // 16-bit
constexpr UINTN IScsiLoginOptions = 6; // 16-bit
constexpr UINTN IScsiLun = 8;          // 8 bytes, most significant first
constexpr UINTN IScsiLunBytes = 8;
constexpr UINTN IScsiPortalGroup = 16; // 16-bit
constexpr UINTN IScsiTargetName = 18;  // 8-bit characters and a zero byte
// 65535 - 18 - 1 = 65516 characters, so the longest node is exactly 65535 bytes with its zero
// byte.
constexpr UINTN IScsiLongestName = 0xFFFF - IScsiTargetName - 1;

// VLAN node.
constexpr UINT16 VlanLength = 6;
constexpr UINTN VlanId = 4; // 16-bit

// DNS node: the address family, then 16-byte address slots.
constexpr UINTN DnsIsIpv6 = 4; // 8-bit
// The slots start at an odd offset, so a slot is reached only as bytes. An IPv4 address prints
// from the first four bytes of its slot.
constexpr UINTN DnsSlots = 5;
constexpr UINTN DnsSlotSize = 16;
// (65535 - 5) / 16 rounds down to 4095 slots, which makes a node of 65525 bytes.
constexpr UINTN DnsMostSlots = (0xFFFF - DnsSlots) / DnsSlotSize;

// URI node: 8-bit characters to the node's end, no terminator.
constexpr UINTN UriText = 4;
constexpr UINTN UriLongest = 0xFFFF - UriText;

// IP protocol words; any other number prints in hexadecimal.
struct ProtocolWord {
  UINT16 Value;
  const CHAR16* Word;
};
// Parser, printer and IsIpProtocolWord all walk this table, so a new row takes effect in all three
// at once.
constinit const ProtocolWord ProtocolWords[] = {{6, u"TCP"}, {17, u"UDP"}};

// The IPv4 static address flag: the word for 1, the word for 0.
constinit const CHAR16* const StaticWord = u"Static";
constinit const CHAR16* const DhcpWord = u"DHCP";

// IPv6 address origins by value; every value above the last prints as the last.
constinit const CHAR16* const OriginWords[] = {
    u"Static",
    u"StatelessAutoConfigure",
    u"StatefulAutoConfigure",
};
// 3 words give 2. It is both the highest index into OriginWords and the value BuildIPv6 stores for
// text it does not find.
constexpr UINT8 LastOrigin = sizeof(OriginWords) / sizeof(OriginWords[0]) - 1;

// iSCSI login options: each digest is one bit.
constexpr UINT16 IScsiHeaderDigest = 0x0002;
// The two digest bits are independent, so a node may ask for either digest, both or neither.
constexpr UINT16 IScsiDataDigest = 0x0008;
constinit const CHAR16* const DigestSetWord = u"CRC32C";
constinit const CHAR16* const DigestClearWord = u"None";

// The authentication words, in the order the printer tries them; the last has no bit
// and is what a node with neither bit prints.
struct AuthenticationWord {
  UINT16 Bit;
  const CHAR16* Word;
};
// The row without a bit must stay, and stay last: it matches every node, so PrintIScsi always
// finds a word, and rows after it would never be reached. When parsing it adds nothing, so CHAP_BI
// and an unlisted word both leave the two bits clear.
constinit const AuthenticationWord AuthenticationWords[] = {
    {0x0800, u"None"},
    {0x1000, u"CHAP_UNI"},
    {0x0000, u"CHAP_BI"},
};

// iSCSI network protocol: 0 is TCP, every other value is reserved.
constinit const CHAR16* const IScsiTcpWord = u"TCP";
constinit const CHAR16* const IScsiReservedWord = u"reserved";

// Gives how many bytes of the address field count: 6 for types 0 and 1, 32 from type 2 up.
// BuildMac and PrintMac both rely on the result never exceeding the 32-byte field.
UINTN MacAddressLength(UINT8 InterfaceType) {
  return InterfaceType <= 1 ? MacShortAddress : MacLongAddress;
}

// Tries the words first and hands anything else to ParseNumber, so "UDP" gives 17. The result is a
// full UINTN; the callers cut it to the 16-bit field.
UINTN ParseIpProtocol(const CHAR16* Text) {
  for (const ProtocolWord& Candidate : ProtocolWords)
    if (TextEquals(Text, Candidate.Word)) return Candidate.Value;
  return ParseNumber(Text);
}

// The inverse of ParseIpProtocol: 6 appends TCP, while a value without a word, such as 1, appends
// 0x1.
void AppendIpProtocol(TextBuffer* Buffer, UINT16 Protocol) {
  for (const ProtocolWord& Candidate : ProtocolWords) {
    if (Candidate.Value == Protocol) {
      AppendFormatted(Buffer, u"%s", Candidate.Word);
      return;
    }
  }
  AppendFormatted(Buffer, u"0x%x", static_cast<UINT32>(Protocol));
}

// Reads exactly four bytes, so in a 16-byte DNS slot the other twelve are ignored.
void AppendIpv4Address(TextBuffer* Buffer, const UINT8* Address) {
  AppendFormatted(Buffer, u"%d.%d.%d.%d", Address[0], Address[1], Address[2], Address[3]);
}

// Needs 16 readable bytes. Zero groups are written out in full and never shortened, so the
// loopback address ends in ":0000:0001" after six more groups of 0000.
void AppendIpv6Address(TextBuffer* Buffer, const UINT8* Address) {
  AppendFormatted(Buffer,
                  u"%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x",
                  Address[0], Address[1], Address[2], Address[3], Address[4], Address[5],
                  Address[6], Address[7], Address[8], Address[9], Address[10], Address[11],
                  Address[12], Address[13], Address[14], Address[15]);
}

// This one description serves both BuildVlan and PrintVlan: a single 2-byte field at offset 4,
// which also accounts for the length 4 + 2 = 6.
constexpr NumericKind VlanKind = {MessagingDevicePath, VlanSubType, VlanLength, 1,
                                  {{VlanId, 2}},       u"Vlan(%d)"};
// Stops the build if the format string and the field list above are changed out of step.
static_assert(FormatFitsFields(VlanKind));

} // namespace

// Each TakeParam call cuts the next parameter out of Text in place and moves Text on, so these
// calls must keep the order of the text form, and the caller's string is altered. The other
// builders here work the same way. A null Room puts the node in a pool block of its own, and null
// comes back when no node can be made.
EFI_DEVICE_PATH_PROTOCOL* BuildInfiniband(CHAR16* Text, NodeRoom* Room) {
  CHAR16* FlagsText = TakeParam(&Text);
  CHAR16* GidText = TakeParam(&Text);
  CHAR16* ServiceIdText = TakeParam(&Text);
  CHAR16* TargetPortText = TakeParam(&Text);
  CHAR16* DeviceIdText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MessagingDevicePath, InfinibandSubType, InfinibandLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + InfinibandFlags, static_cast<UINT32>(ParseNumber(FlagsText)));
  ParseGuidText(GidText, GuidField(Bytes + InfinibandPortGid));
  ParseNumber64(ServiceIdText, Bytes + InfinibandServiceId);
  ParseNumber64(TargetPortText, Bytes + InfinibandTargetPort);
  ParseNumber64(DeviceIdText, Bytes + InfinibandDeviceId);
  return Node;
}

// The text gives the address first, but the interface type has to be parsed before it, because the
// type decides how many address bytes to convert.
EFI_DEVICE_PATH_PROTOCOL* BuildMac(CHAR16* Text, NodeRoom* Room) {
  CHAR16* AddressText = TakeParam(&Text);
  CHAR16* InterfaceTypeText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, MacSubType, MacLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // Only the low byte counts, so 0x101 is stored as type 1 and takes the short address.
  const UINT8 InterfaceType = static_cast<UINT8>(ParseNumber(InterfaceTypeText));
  Bytes[MacInterfaceType] = InterfaceType;
  const UINTN AddressLength = MacAddressLength(InterfaceType);
  // Two digits make one byte: 12 digits for a 6-byte address, 64 for a 32-byte one. With a short
  // address the other 26 bytes of the field are not written here.
  HexTextToBytes(AddressText, 2 * AddressLength, Bytes + MacAddress, AddressLength);
  return Node;
}

// Text order is remote, protocol, type, local, gateway, mask; each value goes to its own offset,
// which follows a different order.
EFI_DEVICE_PATH_PROTOCOL* BuildIPv4(CHAR16* Text, NodeRoom* Room) {
  CHAR16* RemoteText = TakeParam(&Text);
  CHAR16* ProtocolText = TakeParam(&Text);
  CHAR16* TypeText = TakeParam(&Text);
  CHAR16* LocalText = TakeParam(&Text);
  CHAR16* GatewayText = TakeParam(&Text);
  CHAR16* MaskText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, Ipv4SubType, Ipv4Length);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  ParseIpv4Text(RemoteText, Bytes + Ipv4Remote);
  WriteU16(Bytes + Ipv4Protocol, static_cast<UINT16>(ParseIpProtocol(ProtocolText)));
  // Only the exact word Static sets the flag. DHCP, an empty text and any other word all store 0.
  Bytes[Ipv4Static] = TextEquals(TypeText, StaticWord) ? 1 : 0;
  ParseIpv4Text(LocalText, Bytes + Ipv4Local);
  // Gateway and mask count only as a pair: if either text is empty, neither field is written. The
  // node keeps its full 27 bytes either way, so PrintIPv4 still shows both fields.
  if (*GatewayText != 0 && *MaskText != 0) {
    ParseIpv4Text(GatewayText, Bytes + Ipv4Gateway);
    ParseIpv4Text(MaskText, Bytes + Ipv4Mask);
  }
  return Node;
}

// Works like BuildIPv4, except that the prefix length comes before the gateway in the text and in
// the node.
EFI_DEVICE_PATH_PROTOCOL* BuildIPv6(CHAR16* Text, NodeRoom* Room) {
  CHAR16* RemoteText = TakeParam(&Text);
  CHAR16* ProtocolText = TakeParam(&Text);
  CHAR16* OriginText = TakeParam(&Text);
  CHAR16* LocalText = TakeParam(&Text);
  CHAR16* PrefixText = TakeParam(&Text);
  CHAR16* GatewayText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, Ipv6SubType, Ipv6Length);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  ParseIpv6Text(RemoteText, Bytes + Ipv6Remote);
  WriteU16(Bytes + Ipv6Protocol, static_cast<UINT16>(ParseIpProtocol(ProtocolText)));
  UINT8 Origin = LastOrigin; // any text not listed, the empty text included
  // The loop can stop short of the last word because Origin already starts at its value:
  // "StatelessAutoConfigure" gives 1, and "StatefulAutoConfigure" falls through to 2.
  for (UINT8 Value = 0; Value < LastOrigin; ++Value)
    if (TextEquals(OriginText, OriginWords[Value])) Origin = Value;
  Bytes[Ipv6Origin] = Origin;
  ParseIpv6Text(LocalText, Bytes + Ipv6Local);
  // As with the IPv4 gateway and mask, one of these without the other is dropped and both fields
  // stay unwritten.
  if (*GatewayText != 0 && *PrefixText != 0) {
    ParseIpv6Text(GatewayText, Bytes + Ipv6Gateway);
    Bytes[Ipv6PrefixLength] = static_cast<UINT8>(ParseNumber(PrefixText));
  }
  return Node;
}

// The node's size depends on the target name, so the name is measured before the node is made.
// Returns null for a name that is too long or when no node can be made.
EFI_DEVICE_PATH_PROTOCOL* BuildIScsi(CHAR16* Text, NodeRoom* Room) {
  CHAR16* Name = TakeParam(&Text);
  CHAR16* PortalGroupText = TakeParam(&Text);
  CHAR16* LunText = TakeParam(&Text);
  CHAR16* HeaderDigestText = TakeParam(&Text);
  CHAR16* DataDigestText = TakeParam(&Text);
  CHAR16* AuthenticationText = TakeParam(&Text);
  CHAR16* ProtocolText = TakeParam(&Text);
  const UINTN NameLength = TextLength(Name);
  // The 16-bit node length cannot hold a longer name.
  if (NameLength > IScsiLongestName) return nullptr;
  // A 10-character name gives 18 + 10 + 1 = 29 bytes.
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MessagingDevicePath, IScsiSubType,
                 static_cast<UINT16>(IScsiTargetName + NameLength + 1));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // Keeps the low byte of each character. The loop writes no terminator, so the zero byte counted
  // in the length has to be there already from MakeNodeIn.
  for (UINTN I = 0; I < NameLength; ++I)
    Bytes[IScsiTargetName + I] = static_cast<UINT8>(Name[I]);
  WriteU16(Bytes + IScsiPortalGroup, static_cast<UINT16>(ParseNumber(PortalGroupText)));
  // ParseNumber64 leaves the number in the byte order ReadU64 expects, while the node wants the
  // most significant byte first. Going through this buffer turns it round: LUN 1 is stored as
  // seven zero bytes followed by 01.
  UINT8 Lun[IScsiLunBytes] = {};
  ParseNumber64(LunText, Lun);
  WriteU64BigEndian(Bytes + IScsiLun, ReadU64(Lun));
  // The three option texts are gathered into one word: header CRC32C, data None and CHAP_UNI give
  // 0x0002 | 0x1000 = 0x1002. Text that matches no word adds no bit.
  UINT16 Options = 0;
  if (TextEquals(HeaderDigestText, DigestSetWord)) Options |= IScsiHeaderDigest;
  if (TextEquals(DataDigestText, DigestSetWord)) Options |= IScsiDataDigest;
  for (const AuthenticationWord& Candidate : AuthenticationWords)
    if (TextEquals(AuthenticationText, Candidate.Word)) Options |= Candidate.Bit;
  WriteU16(Bytes + IScsiLoginOptions, Options);
  // A left-out protocol counts as TCP; any other text than TCP stores 1, which PrintIScsi shows as
  // reserved.
  const bool Tcp = *ProtocolText == 0 || TextEquals(ProtocolText, IScsiTcpWord);
  WriteU16(Bytes + IScsiProtocol, Tcp ? 0 : 1);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildVlan(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, VlanKind, Text);
}

// Goes over the text three times: to count the addresses, to find the family, and to split and
// convert. The count comes first because it sets the node length, and Text itself must stay whole
// until the last pass. Null comes back if the copy or the node cannot be made, or if the count is
// out of range.
EFI_DEVICE_PATH_PROTOCOL* BuildDns(CHAR16* Text, NodeRoom* Room) {
  // Count the addresses on a copy, since splitting overwrites the commas.
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocCopy((TextLength(Text) + 1) * sizeof(CHAR16), Text));
  if (Copy == nullptr) return nullptr;
  UINTN Count = 0;
  for (CHAR16* Cursor = Copy; *Cursor != 0; ++Count)
    TakeParam(&Cursor);
  // Only the count is needed from here on, and freeing the copy now means none of the returns
  // below has to.
  PoolFree(Copy);
  // No address at all, or more than the 16-bit node length can hold.
  if (Count == 0 || Count > DnsMostSlots) return nullptr;
  // Two addresses take 5 + 16 * 2 = 37 bytes, whichever family they belong to.
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, DnsSubType,
                                              static_cast<UINT16>(DnsSlots + DnsSlotSize * Count));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // The first '.' or ':' of the whole text chooses the family of every address.
  for (const CHAR16* Scan = Text; *Scan != 0; ++Scan) {
    if (*Scan == u'.' || *Scan == u':') {
      Bytes[DnsIsIpv6] = *Scan == u':' ? 1 : 0;
      break;
    }
  }
  const bool IsIpv6 = Bytes[DnsIsIpv6] != 0;
  // Count came from the same splitting of the same text, so there is one parameter for each slot.
  for (UINTN Slot = 0; Slot < Count; ++Slot) {
    CHAR16* AddressText = TakeParam(&Text);
    UINT8* Address = Bytes + DnsSlots + DnsSlotSize * Slot;
    if (IsIpv6)
      ParseIpv6Text(AddressText, Address);
    else
      ParseIpv4Text(AddressText, Address);
  }
  return Node;
}

// The length is bounded so that 4 + UriLength stays within 65535. Unlike BuildIScsi, this does not
// refuse an overlong text. An empty URI gives a node with nothing but its 4-byte header.
EFI_DEVICE_PATH_PROTOCOL* BuildUri(CHAR16* Text, NodeRoom* Room) {
  CHAR16* Uri = TakeParam(&Text);
  const UINTN UriLength = WideLengthBounded(Uri, UriLongest);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MessagingDevicePath, UriSubType, static_cast<UINT16>(UriText + UriLength));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  // Each character is narrowed to its low byte, and no zero byte follows the last one.
  for (UINTN I = 0; I < UriLength; ++I)
    Bytes[UriText + I] = static_cast<UINT8>(Uri[I]);
  return Node;
}

void EFIAPI PrintMac(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Layout[MacLength];
  CopyFixedPart(Layout, sizeof(Layout), Node);
  // A node that ends before offset 36 reads as type 0 here, so it prints a six-byte address.
  const UINT8 InterfaceType = Layout[MacInterfaceType];
  // Sized for the longest case: 32 bytes make 64 digits, plus the closing zero.
  CHAR16 Address[2 * MacLongAddress + 1];
  HexDigitsOf(Layout + MacAddress, MacAddressLength(InterfaceType), Address);
  AppendFormatted(Buffer, u"MAC(%s,0x%x)", static_cast<const CHAR16*>(Address), InterfaceType);
}

void EFIAPI PrintIPv4(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                      BOOLEAN) {
  UINT8 Layout[Ipv4Length];
  CopyFixedPart(Layout, sizeof(Layout), Node);
  AppendFormatted(Buffer, u"IPv4(");
  AppendIpv4Address(Buffer, Layout + Ipv4Remote);
  if (DisplayOnly) {
    AppendFormatted(Buffer, u")");
    return;
  }
  AppendFormatted(Buffer, u",");
  AppendIpProtocol(Buffer, ReadU16(Layout + Ipv4Protocol));
  // Any nonzero flag prints as Static, not just the 1 that BuildIPv4 stores.
  AppendFormatted(Buffer, u",%s,", Layout[Ipv4Static] != 0 ? StaticWord : DhcpWord);
  AppendIpv4Address(Buffer, Layout + Ipv4Local);
  // The test uses the node's own length, because Layout always has 27 bytes and would show a short
  // node's missing gateway as 0.0.0.0. Only a length of exactly 27 prints the pair; a longer node
  // leaves it out too.
  if (NodeLength(Node) == Ipv4Length) {
    AppendFormatted(Buffer, u",");
    AppendIpv4Address(Buffer, Layout + Ipv4Gateway);
    AppendFormatted(Buffer, u",");
    AppendIpv4Address(Buffer, Layout + Ipv4Mask);
  }
  AppendFormatted(Buffer, u")");
}

// Follows the same plan as PrintIPv4, with the origin word in place of the static flag.
void EFIAPI PrintIPv6(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                      BOOLEAN) {
  UINT8 Layout[Ipv6Length];
  CopyFixedPart(Layout, sizeof(Layout), Node);
  AppendFormatted(Buffer, u"IPv6(");
  AppendIpv6Address(Buffer, Layout + Ipv6Remote);
  if (DisplayOnly) {
    AppendFormatted(Buffer, u")");
    return;
  }
  AppendFormatted(Buffer, u",");
  AppendIpProtocol(Buffer, ReadU16(Layout + Ipv6Protocol));
  // Holds the index inside the three-word table: a stored 7 becomes 2.
  const UINT8 Origin = Layout[Ipv6Origin] < LastOrigin ? Layout[Ipv6Origin] : LastOrigin;
  AppendFormatted(Buffer, u",%s,", OriginWords[Origin]);
  AppendIpv6Address(Buffer, Layout + Ipv6Local);
  // Again only the exact full length, 60 here, shows these two fields; the prefix length goes
  // before the gateway to match BuildIPv6.
  if (NodeLength(Node) == Ipv6Length) {
    AppendFormatted(Buffer, u",0x%x,", Layout[Ipv6PrefixLength]);
    AppendIpv6Address(Buffer, Layout + Ipv6Gateway);
  }
  AppendFormatted(Buffer, u")");
}

// The five values appear in the order BuildInfiniband takes them.
void EFIAPI PrintInfiniband(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                            BOOLEAN) {
  UINT8 Layout[InfinibandLength];
  CopyFixedPart(Layout, sizeof(Layout), Node);
  AppendFormatted(Buffer, u"Infiniband(0x%x,%g,0x%lx,0x%lx,0x%lx)",
                  ReadU32(Layout + InfinibandFlags), GuidField(Layout + InfinibandPortGid),
                  ReadU64(Layout + InfinibandServiceId), ReadU64(Layout + InfinibandTargetPort),
                  ReadU64(Layout + InfinibandDeviceId));
}

// The fixed 18 bytes are read from a copy, but the name has no fixed size and is read from the
// node itself.
void EFIAPI PrintIScsi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Layout[IScsiTargetName];
  const UINTN Length = NodeLength(Node);
  CopyFixedPart(Layout, sizeof(Layout), Node);

  // Characters before the zero byte or the node's end, whichever comes first.
  const CHAR8* Name = reinterpret_cast<const CHAR8*>(NodeBytes(Node) + IScsiTargetName);
  // The test keeps the unsigned subtraction from wrapping on a node of 18 bytes or fewer. A
  // 29-byte node leaves room for 11, terminator included.
  const UINTN Room = Length > IScsiTargetName ? Length - IScsiTargetName : 0;
  UINTN NameLength = 0;
  // The bound is checked before the byte is read, so a name without a zero byte stops at the
  // node's end.
  while (NameLength < Room && Name[NameLength] != 0)
    ++NameLength;
  // An empty name hands the engine no pointer past the node.
  if (NameLength == 0) Name = "";

  // The precision limits the name, so it needs no terminator. The format ends in a bare "0x"
  // because the LUN digits are appended separately, in stored order, most significant byte first.
  AppendFormatted(Buffer, u"iSCSI(%.*a,0x%x,0x", NameLength, Name,
                  static_cast<UINT32>(ReadU16(Layout + IScsiPortalGroup)));
  AppendHexBytes(Buffer, Layout + IScsiLun, IScsiLunBytes);
  const UINT16 Options = ReadU16(Layout + IScsiLoginOptions);
  AppendFormatted(Buffer, u",%s,",
                  (Options & IScsiHeaderDigest) != 0 ? DigestSetWord : DigestClearWord);
  AppendFormatted(Buffer, u"%s,",
                  (Options & IScsiDataDigest) != 0 ? DigestSetWord : DigestClearWord);
  // The first row that fits wins: options 0x1800 have both bits set and print None, 0x1000 prints
  // CHAP_UNI, and 0 reaches the last row, CHAP_BI.
  const AuthenticationWord* Authentication = nullptr;
  for (const AuthenticationWord& Candidate : AuthenticationWords)
    if (Authentication == nullptr && (Candidate.Bit == 0 || (Options & Candidate.Bit) != 0))
      Authentication = &Candidate;
  AppendFormatted(Buffer, u"%s,", Authentication->Word);
  AppendFormatted(Buffer, u"%s)",
                  ReadU16(Layout + IScsiProtocol) == 0 ? IScsiTcpWord : IScsiReservedWord);
}

void EFIAPI PrintVlan(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, VlanKind);
}

// The number of slots varies, so the node is read directly instead of through a fixed-size copy,
// and each read depends on the length checks here.
void EFIAPI PrintDns(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINTN Length = NodeLength(Node);
  const UINT8* Bytes = NodeBytes(Node);
  // A node too short for the family byte holds no whole slot either.
  const UINTN Count = Length > DnsSlots ? (Length - DnsSlots) / DnsSlotSize : 0;
  const bool IsIpv6 = Length > DnsIsIpv6 && Bytes[DnsIsIpv6] != 0;
  AppendFormatted(Buffer, u"Dns(");
  // A 40-byte node has (40 - 5) / 16 = 2 slots, and its last 3 bytes are ignored. With no whole
  // slot the output is "Dns()".
  for (UINTN Slot = 0; Slot < Count; ++Slot) {
    const UINT8* Address = Bytes + DnsSlots + DnsSlotSize * Slot;
    if (IsIpv6)
      AppendIpv6Address(Buffer, Address);
    else
      AppendIpv4Address(Buffer, Address);
    // The comma goes between addresses only, never after the last.
    if (Slot + 1 < Count) AppendFormatted(Buffer, u",");
  }
  AppendFormatted(Buffer, u")");
}

// The node's text has no terminator and the format below gives no precision, so the text is first
// copied into a block with room for a closing zero. A zero byte inside the URI ends the printed
// text early.
void EFIAPI PrintUri(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  const UINTN Length = NodeLength(Node);
  // A node no longer than its header gives 0 instead of a wrapped length, and prints as "Uri()".
  const UINTN UriLength = Length > UriText ? Length - UriText : 0;
  CHAR8* Copy = static_cast<CHAR8*>(PoolAlloc(UriLength + 1));
  // Without the copy nothing is appended, as when the buffer itself cannot grow.
  if (Copy == nullptr) return;
  CopyBytes(Copy, NodeBytes(Node) + UriText, UriLength);
  Copy[UriLength] = 0;
  AppendFormatted(Buffer, u"Uri(%a)", static_cast<const CHAR8*>(Copy));
  PoolFree(Copy);
}

// True only for the words. A number is false here even though ParseIpProtocol accepts it.
bool IsIpProtocolWord(const CHAR16* Text) {
  for (const ProtocolWord& Candidate : ProtocolWords)
    if (TextEquals(Text, Candidate.Word)) return true;
  return false;
}

// Tells DHCP from an unknown word, a difference BuildIPv4 does not keep because both store 0.
bool IsIpv4TypeWord(const CHAR16* Text) {
  return TextEquals(Text, StaticWord) || TextEquals(Text, DhcpWord);
}

// Checks all the words, the last included, while BuildIPv6 takes any unlisted text as the last
// one.
bool IsIpv6OriginWord(const CHAR16* Text) {
  for (const CHAR16* Word : OriginWords)
    if (TextEquals(Text, Word)) return true;
  return false;
}

// None is accepted here as a word, although BuildIScsi looks only for CRC32C.
bool IsIScsiDigestWord(const CHAR16* Text) {
  return TextEquals(Text, DigestSetWord) || TextEquals(Text, DigestClearWord);
}

// Recognises CHAP_BI by its word; the options alone could not show it, since its bit value is 0.
bool IsIScsiAuthenticationWord(const CHAR16* Text) {
  for (const AuthenticationWord& Candidate : AuthenticationWords)
    if (TextEquals(Text, Candidate.Word)) return true;
  return false;
}

// An empty text is not a word here, though BuildIScsi reads it as TCP.
bool IsIScsiProtocolWord(const CHAR16* Text) {
  return TextEquals(Text, IScsiTcpWord) || TextEquals(Text, IScsiReservedWord);
}

// Gives code outside this file the 6 or 32 that BuildMac and PrintMac work with, since the helper
// itself is local to the file.
UINTN MacAddressBytes(UINT8 InterfaceType) {
  return MacAddressLength(InterfaceType);
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseInfiniband(CHAR16* Text) {
  return BuildInfiniband(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMac(CHAR16* Text) {
  return BuildMac(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseIPv4(CHAR16* Text) {
  return BuildIPv4(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseIPv6(CHAR16* Text) {
  return BuildIPv6(Text, nullptr);
}
// Null can mean a target name of more than 65516 characters as well as a failed allocation.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseIScsi(CHAR16* Text) {
  return BuildIScsi(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVlan(CHAR16* Text) {
  return BuildVlan(Text, nullptr);
}
// Null can also mean that the text held no address or more than 4095 of them.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseDns(CHAR16* Text) {
  return BuildDns(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUri(CHAR16* Text) {
  return BuildUri(Text, nullptr);
}
