// SPDX-License-Identifier: MIT
// Storage bus nodes: ATAPI, SCSI, Fibre Channel (plain and extended), IEEE 1394,
// I2O, SAS extended, NVMe namespace, UFS, SD, eMMC, SATA and device logical unit.
//
// A printer reads a fixed layout from a zero-filled copy of the node, so the
// fields a short node lacks read as zero.
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/nodes/numeric_kind.h"
#include "devpath/parameter_words.h"
#include "devpath/nodes/sas_topology.h"

namespace {

constexpr UINT8 AtaSubType = 0x01;
constexpr UINT8 ScsiSubType = 0x02;
constexpr UINT8 FibreSubType = 0x03;
constexpr UINT8 I1394SubType = 0x04;
constexpr UINT8 I2OSubType = 0x06;
constexpr UINT8 UnitSubType = 0x11;
constexpr UINT8 SataSubType = 0x12;
constexpr UINT8 FibreExSubType = 0x15;
constexpr UINT8 SasExSubType = 0x16;
constexpr UINT8 NvmeSubType = 0x17;
constexpr UINT8 UfsSubType = 0x19;
constexpr UINT8 SdSubType = 0x1A;
constexpr UINT8 EmmcSubType = 0x1D;

// ATAPI node.
constexpr UINT16 AtaLength = 8;
// Offsets count from the start of the node, whose header of type, subtype and length fills bytes 0
// to 3, so the first field of a node is at 4.
constexpr UINTN AtaChannel = 4;     // 8-bit
constexpr UINTN AtaDrive = 5;       // 8-bit
constexpr UINTN AtaLogicalUnit = 6; // 16-bit

// Fibre Channel node, plain (little-endian) and extended (most significant first);
// the 32-bit field at offset 4 is reserved.
constexpr UINT16 FibreLength = 24;
// Both Fibre Channel nodes use these offsets and FibreLength; only the subtype and the byte order
// of the two values differ.
constexpr UINTN FibreWorldWideName = 8; // 64-bit
constexpr UINTN FibreLogicalUnit = 16;  // 64-bit

// IEEE 1394 node; the 32-bit field at offset 4 is reserved.
constexpr UINT16 I1394Length = 16;
constexpr UINTN I1394UniqueId = 8; // 64-bit

// SAS extended node.
constexpr UINT16 SasExLength = 24;
constexpr UINTN SasExAddress = 4;             // 64-bit, most significant first
constexpr UINTN SasExLogicalUnit = 12;        // 64-bit, most significant first
// The topology comes before the port in the node but after it in the text, so the builder and the
// printer must not follow the offsets for their parameter order.
constexpr UINTN SasExTopology = 20;           // 16-bit
constexpr UINTN SasExRelativeTargetPort = 22; // 16-bit

// NVMe namespace node.
constexpr UINT16 NvmeLength = 16;
constexpr UINTN NvmeNamespaceId = 4; // 32-bit
constexpr UINTN NvmeEui64 = 8;       // 8 bytes; the first byte of the text form is the last
constexpr UINTN NvmeEuiBytes = 8;

// SATA node.
constexpr UINT16 SataLength = 10;
constexpr UINTN SataHbaPort = 4;        // 16-bit
constexpr UINTN SataPortMultiplier = 6; // 16-bit
constexpr UINTN SataLogicalUnit = 8;    // 16-bit
// Stored when the text leaves the port multiplier empty.
constexpr UINT16 SataDirectlyAttached = 0xFFFF;

// The kinds that take only numbers.
constexpr NumericKind ScsiKind = {MessagingDevicePath, ScsiSubType,       8, 2,
                                  {{4, 2}, {6, 2}},    u"Scsi(0x%x,0x%x)"};
// Each pair is an offset and a width, listed in the order of the text's parameters. The 8-byte
// fields need %lx in the format, the narrower ones %x or %d.
constexpr NumericKind FibreKind = {MessagingDevicePath,
                                   FibreSubType,
                                   FibreLength,
                                   2,
                                   {{FibreWorldWideName, 8}, {FibreLogicalUnit, 8}},
                                   u"Fibre(0x%lx,0x%lx)"};
// Used for printing only. BuildSata does its own parsing, because an empty port multiplier has a
// meaning that a row cannot express.
constexpr NumericKind SataKind = {MessagingDevicePath,
                                  SataSubType,
                                  SataLength,
                                  3,
                                  {{SataHbaPort, 2}, {SataPortMultiplier, 2}, {SataLogicalUnit, 2}},
                                  u"Sata(0x%x,0x%x,0x%x)"};
// The format prints sixteen digits with no "0x", so the field is marked LooseHex; that makes the
// parser read the bare digits as hexadecimal when the text comes back.
constexpr NumericKind I1394Kind = {MessagingDevicePath,        I1394SubType,    I1394Length, 1,
                                   {{I1394UniqueId, 8, true}}, u"I1394(%016lx)"};
constexpr NumericKind I2OKind = {MessagingDevicePath, I2OSubType, 8, 1, {{4, 4}}, u"I2O(0x%x)"};
// One-byte fields keep the low 8 bits of their numbers: UFS(0x101,0x2) stores 1 and 2.
constexpr NumericKind UfsKind = {MessagingDevicePath, UfsSubType,       6, 2,
                                 {{4, 1}, {5, 1}},    u"UFS(0x%x,0x%x)"};
constexpr NumericKind SdKind = {MessagingDevicePath, SdSubType, 5, 1, {{4, 1}}, u"SD(0x%x)"};
constexpr NumericKind EmmcKind = {MessagingDevicePath, EmmcSubType, 5, 1, {{4, 1}}, u"eMMC(0x%x)"};
constexpr NumericKind UnitKind = {MessagingDevicePath, UnitSubType, 5, 1, {{4, 1}}, u"Unit(0x%x)"};
// The parser and printer use fixed arrays and do not check a row at run time, so a row with too
// many fields, a field past its length or a format that does not match must stop the build here. A
// new row has to be added to this list.
static_assert(FormatFitsFields(ScsiKind) && FormatFitsFields(FibreKind) &&
              FormatFitsFields(SataKind) && FormatFitsFields(I1394Kind) &&
              FormatFitsFields(I2OKind) && FormatFitsFields(UfsKind) && FormatFitsFields(SdKind) &&
              FormatFitsFields(EmmcKind) && FormatFitsFields(UnitKind));

// A word of the text and the value it stands for; the first row's word is what the
// printer shows for a value no row holds.
struct Word {
  const CHAR16* Text;
  UINT16 Value;
};
// Keep the value 0 row first: a channel byte of 7, for which there is no row, prints as "Primary".
constinit const Word AtaChannelWords[] = {{u"Primary", 0}, {u"Secondary", 1}};
constinit const Word AtaDriveWords[] = {{u"Master", 0}, {u"Slave", 1}};

// Null means that no row has the word, which lets callers tell an unlisted text from a word whose
// value is 0.
template <UINTN N> const Word* FindWord(const Word (&Words)[N], const CHAR16* Param) {
  for (const Word& Candidate : Words)
    if (TextEquals(Param, Candidate.Text)) return &Candidate;
  return nullptr;
}

// The reverse lookup, which never returns null, so its result can go straight to %s. The array
// must have at least one row for the fallback.
template <UINTN N> const CHAR16* WordFor(const Word (&Words)[N], UINTN Value) {
  for (const Word& Candidate : Words)
    if (Candidate.Value == Value) return Candidate.Text;
  return Words[0].Text;
}

// A listed word gives its value, any other text its number's low bits.
template <UINTN N> UINT8 ByteFromWordOrNumber(const Word (&Words)[N], const CHAR16* Param) {
  const Word* Found = FindWord(Words, Param);
  // The cast cuts a number to its low 8 bits, so 0x101 is stored as 1.
  return static_cast<UINT8>(Found != nullptr ? Found->Value : ParseNumber(Param));
}

// Gives the number as a value instead of writing it straight into a node, so that the callers can
// store it most significant byte first.
UINT64 Number64(const CHAR16* Param) {
  UINT8 Value[8];
  ParseNumber64(Param, Value);
  return ReadU64(Value);
}

} // namespace

// TakeParam moves Text along, so the calls must stay in the order of the parameters: channel,
// drive, logical unit. When MakeNodeIn gives no node, null is returned and nothing is written.
EFI_DEVICE_PATH_PROTOCOL* BuildAta(CHAR16* Text, NodeRoom* Room) {
  CHAR16* ChannelText = TakeParam(&Text);
  CHAR16* DriveText = TakeParam(&Text);
  CHAR16* LogicalUnitText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, AtaSubType, AtaLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  Bytes[AtaChannel] = ByteFromWordOrNumber(AtaChannelWords, ChannelText);
  Bytes[AtaDrive] = ByteFromWordOrNumber(AtaDriveWords, DriveText);
  WriteU16(Bytes + AtaLogicalUnit, static_cast<UINT16>(ParseNumber(LogicalUnitText)));
  return Node;
}

// Parameter order, field widths and node length all come from the row, which PrintScsi uses too,
// so a change to the row changes both directions together.
EFI_DEVICE_PATH_PROTOCOL* BuildScsi(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, ScsiKind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildFibre(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, FibreKind, Text);
}

// Not a NumericKind row, because the shared parser has no way to reverse a field's bytes. A name
// of 0x1 puts the byte 01 at offset 15, the last of its eight, where the plain node would have it
// at offset 8.
EFI_DEVICE_PATH_PROTOCOL* BuildFibreEx(CHAR16* Text, NodeRoom* Room) {
  CHAR16* NameText = TakeParam(&Text);
  CHAR16* LogicalUnitText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MessagingDevicePath, FibreExSubType, FibreLength);
  if (Node == nullptr) return nullptr;
  WriteU64BigEndian(NodeBytes(Node) + FibreWorldWideName, Number64(NameText));
  WriteU64BigEndian(NodeBytes(Node) + FibreLogicalUnit, Number64(LogicalUnitText));
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildI1394(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, I1394Kind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildI2O(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, I2OKind, Text);
}

// Seven parameters fill four fields: the last four, device, placement, connection and bay, are
// packed together into the 16-bit topology.
EFI_DEVICE_PATH_PROTOCOL* BuildSasEx(CHAR16* Text, NodeRoom* Room) {
  CHAR16* AddressText = TakeParam(&Text);
  CHAR16* LogicalUnitText = TakeParam(&Text);
  CHAR16* TargetPortText = TakeParam(&Text);
  CHAR16* DeviceText = TakeParam(&Text);
  CHAR16* PlacementText = TakeParam(&Text);
  CHAR16* ConnectionText = TakeParam(&Text);
  CHAR16* BayText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, SasExSubType, SasExLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU64BigEndian(Bytes + SasExAddress, Number64(AddressText));
  WriteU64BigEndian(Bytes + SasExLogicalUnit, Number64(LogicalUnitText));
  WriteU16(Bytes + SasExRelativeTargetPort, static_cast<UINT16>(ParseNumber(TargetPortText)));
  // All four texts are passed on even when the device text alone settles the value;
  // SasTopologyFromText decides which of them count.
  WriteU16(Bytes + SasExTopology,
           SasTopologyFromText(DeviceText, PlacementText, ConnectionText, BayText));
  return Node;
}

// The namespace is an ordinary number, while the identifier is a single parameter of hyphenated
// hexadecimal groups, split here by hand and stored in reverse order.
EFI_DEVICE_PATH_PROTOCOL* BuildNvme(CHAR16* Text, NodeRoom* Room) {
  CHAR16* NamespaceText = TakeParam(&Text);
  CHAR16* EuiText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, NvmeSubType, NvmeLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + NvmeNamespaceId, static_cast<UINT32>(ParseNumber(NamespaceText)));
  // Groups are split at hyphens; once the text is used up every further group is empty.
  CHAR16* Group = EuiText;
  // Exactly eight groups are read and text after the eighth is ignored. The first group goes to
  // offset 8 + 8 - 1 - 0 = 15 and the last to offset 8.
  for (UINTN K = 0; K < NvmeEuiBytes; ++K) {
    CHAR16* End = Group;
    while (*End != 0 && *End != u'-')
      ++End;
    // At the end of the text Next stays on the terminator, so later rounds find an empty group and
    // never step past the string. After a hyphen it moves on to the next group.
    CHAR16* Next = End;
    if (*End == u'-') {
      *End = 0;
      Next = End + 1;
    }
    // Set afresh in each round, so no group starts from the value of the one before.
    UINTN Value = 0;
#if !defined(__OPTIMIZE_SIZE__)
    // Fast builds: a group of two digits, as printers write it, converts directly.
    const UINTN High = HexDigitOrSixteen(Group[0]);
    // The second character is read only when the first is a digit, so an empty group is not read
    // past its terminator. Low is then 16, which also makes the test below fail for a bad first
    // digit.
    const UINTN Low = High < 16 ? HexDigitOrSixteen(Group[1]) : 16;
    // Exactly two characters are needed: "A5" gives 10 << 4 | 5 = 0xA5, while "5" and "0x5" go to
    // ParseHex.
    if (End - Group == 2 && Low < 16)
      Value = High << 4 | Low;
    else
#endif
      ParseHex(Group, nullptr, &Value);
    // A longer group keeps its low 8 bits, so "123" stores 0x23.
    Bytes[NvmeEui64 + NvmeEuiBytes - 1 - K] = static_cast<UINT8>(Value);
    Group = Next;
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildUfs(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, UfsKind, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildSd(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, SdKind, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildEmmc(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, EmmcKind, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildUnit(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, UnitKind, Text);
}

// Parsed by hand for the sake of the empty port multiplier; the offsets and length are the ones
// SataKind prints from. "Sata(0x1,,0x0)" stores 1, 0xFFFF and 0.
EFI_DEVICE_PATH_PROTOCOL* BuildSata(CHAR16* Text, NodeRoom* Room) {
  CHAR16* HbaPortText = TakeParam(&Text);
  CHAR16* MultiplierText = TakeParam(&Text);
  CHAR16* LogicalUnitText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MessagingDevicePath, SataSubType, SataLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU16(Bytes + SataHbaPort, static_cast<UINT16>(ParseNumber(HbaPortText)));
  // The text is tested, not the number, so an explicit 0 is stored as port 0 and is not taken for
  // a missing parameter.
  WriteU16(Bytes + SataPortMultiplier, *MultiplierText == 0
                                           ? SataDirectlyAttached
                                           : static_cast<UINT16>(ParseNumber(MultiplierText)));
  WriteU16(Bytes + SataLogicalUnit, static_cast<UINT16>(ParseNumber(LogicalUnitText)));
  return Node;
}

// The display form shows the logical unit alone and leaves out channel and drive, so only the full
// form carries all that BuildAta needs to make the same node again.
void EFIAPI PrintAta(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN) {
  UINT8 Fields[AtaLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINT16 LogicalUnit = ReadU16(Fields + AtaLogicalUnit);
  if (DisplayOnly)
    AppendFormatted(Buffer, u"Ata(0x%x)", LogicalUnit);
  else
    AppendFormatted(Buffer, u"Ata(%s,%s,0x%x)", WordFor(AtaChannelWords, Fields[AtaChannel]),
                    WordFor(AtaDriveWords, Fields[AtaDrive]), LogicalUnit);
}

// The two flags are unnamed because they have no effect: the text is the same for display and for
// parsing back. The other printers below ignore them as well.
void EFIAPI PrintScsi(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, ScsiKind);
}

void EFIAPI PrintFibre(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, FibreKind);
}

// Sixteen digits each, the byte at the lowest offset first.
void EFIAPI PrintFibreEx(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                         BOOLEAN) {
  // The copy has a fixed size, so the reads below stay inside it whatever length the node itself
  // gives.
  UINT8 Fields[FibreLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"FibreEx(0x%016lx,0x%016lx)",
                  ReadU64BigEndian(Fields + FibreWorldWideName),
                  ReadU64BigEndian(Fields + FibreLogicalUnit));
}

// Written in three pieces, as AppendSasTopology adds four fields with no comma before or after
// them. The first format therefore ends in a comma, and the closing bracket comes last: a topology
// of 0 ends the text with "NoTopology,0,0,0)".
void EFIAPI PrintSasEx(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[SasExLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"SasEx(0x%016lx,0x%016lx,0x%x,", ReadU64BigEndian(Fields + SasExAddress),
                  ReadU64BigEndian(Fields + SasExLogicalUnit),
                  ReadU16(Fields + SasExRelativeTargetPort));
  AppendSasTopology(Buffer, ReadU16(Fields + SasExTopology));
  AppendFormatted(Buffer, u")");
}

void EFIAPI PrintNvme(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[NvmeLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  // Printed from the highest offset down, the reverse of how BuildNvme stores the groups, so the
  // text reads back to the same bytes. Each byte takes two digits, the form its direct conversion
  // handles.
  const UINT8* Eui = Fields + NvmeEui64;
  AppendFormatted(Buffer, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
                  ReadU32(Fields + NvmeNamespaceId), Eui[7], Eui[6], Eui[5], Eui[4], Eui[3], Eui[2],
                  Eui[1], Eui[0]);
}

void EFIAPI PrintUfs(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, UfsKind);
}
void EFIAPI PrintSd(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, SdKind);
}
void EFIAPI PrintEmmc(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, EmmcKind);
}

void EFIAPI PrintI1394(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, I1394Kind);
}

void EFIAPI PrintUnit(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, UnitKind);
}

// A directly attached device shows its port multiplier as 0xFFFF, not as an empty parameter;
// BuildSata reads that number back to the same value.
void EFIAPI PrintSata(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, SataKind);
}

void EFIAPI PrintI2O(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  PrintNumericKind(Buffer, Node, I2OKind);
}

// Searches the table that BuildAta uses, so a word added there is known to both. Numbers give
// false, although BuildAta accepts them.
bool IsAtaChannelWord(const CHAR16* Text) {
  return FindWord(AtaChannelWords, Text) != nullptr;
}

bool IsAtaDriveWord(const CHAR16* Text) {
  return FindWord(AtaDriveWords, Text) != nullptr;
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAta(CHAR16* Text) {
  return BuildAta(Text, nullptr);
}
// These wrappers only fix Room at null; the parsing and its rules are those of the matching Build
// function, including a null result when no node could be made.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseScsi(CHAR16* Text) {
  return BuildScsi(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFibre(CHAR16* Text) {
  return BuildFibre(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFibreEx(CHAR16* Text) {
  return BuildFibreEx(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseI1394(CHAR16* Text) {
  return BuildI1394(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseI2O(CHAR16* Text) {
  return BuildI2O(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSasEx(CHAR16* Text) {
  return BuildSasEx(Text, nullptr);
}
// Text must be writable and is not left intact: BuildNvme replaces the hyphens between the groups
// with terminators.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseNvme(CHAR16* Text) {
  return BuildNvme(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUfs(CHAR16* Text) {
  return BuildUfs(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSd(CHAR16* Text) {
  return BuildSd(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseEmmc(CHAR16* Text) {
  return BuildEmmc(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseUnit(CHAR16* Text) {
  return BuildUnit(Text, nullptr);
}
// Goes to BuildSata and not to the shared numeric parser, so an empty port multiplier keeps its
// meaning here too.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseSata(CHAR16* Text) {
  return BuildSata(Text, nullptr);
}
