// SPDX-License-Identifier: MIT
// Media nodes: hard drive partition, CD-ROM boot entry, file path, media
// protocol, firmware file and volume, relative offset range and RAM disk.
//
// A printer reads a fixed layout from a zero-filled copy of the node, so the
// fields a short node lacks read as zero; the file path stops at the node's end.
#include "base/address_text.h"
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/nodes/numeric_kind.h"
#include "devpath/parameter_words.h"

namespace {

constexpr UINT8 HardDriveSubType = 0x01;
constexpr UINT8 CdromSubType = 0x02;
constexpr UINT8 MediaProtocolSubType = 0x05;
constexpr UINT8 FvFileSubType = 0x06;
constexpr UINT8 FvSubType = 0x07;
constexpr UINT8 OffsetSubType = 0x08;
constexpr UINT8 RamDiskSubType = 0x09;

// Hard drive partition node.
constexpr UINT16 HardDriveLength = 42;
constexpr UINTN HardDrivePartitionNumber = 4; // 32-bit
constexpr UINTN HardDriveStart = 8;           // 64-bit
constexpr UINTN HardDriveSize = 16;           // 64-bit
constexpr UINTN HardDriveSignature = 24;      // 16 bytes
constexpr UINTN HardDriveFormat = 40;         // 8-bit, never printed
constexpr UINTN HardDriveSignatureType = 41;  // 8-bit

// CD-ROM boot entry node.
constexpr UINT16 CdromLength = 24;
constexpr UINTN CdromBootEntry = 4; // 32-bit
constexpr UINTN CdromStart = 8;     // 64-bit
constexpr UINTN CdromSize = 16;     // 64-bit

// File path node: UCS-2 characters from here to a zero character.
constexpr UINTN FilePathName = 4;

// Media protocol, firmware file and firmware volume nodes.
constexpr UINT16 GuidNodeLength = 20;
constexpr UINTN GuidNodeGuid = 4;

// Relative offset range node; the 32-bit field at offset 4 is reserved.
constexpr UINT16 OffsetLength = 24;
constexpr UINTN OffsetStart = 8; // 64-bit
constexpr UINTN OffsetEnd = 16;  // 64-bit

// RAM disk node.
constexpr UINT16 RamDiskLength = 38;
constexpr UINTN RamDiskStart = 4;     // 64-bit
constexpr UINTN RamDiskEnd = 12;      // 64-bit
constexpr UINTN RamDiskType = 20;     // GUID
constexpr UINTN RamDiskInstance = 36; // 16-bit

// Partition signature words, with the signature type and partition format each gives.
constexpr UINT8 MbrSignatureType = 1;
constexpr UINT8 GuidSignatureType = 2;
struct SignatureWord {
  const CHAR16* Word;
  UINT8 SignatureType;
  UINT8 PartitionFormat;
};
constinit const SignatureWord SignatureWords[] = {
    {u"MBR", MbrSignatureType, 1},
    {u"GPT", GuidSignatureType, 2},
};

// The RAM disk types with keywords of their own, in the order the printer tries them.
struct RamDiskKind {
  EFI_GUID Type;
  WideFormat<UINT64, UINT64, UINT32> Format;
};
enum RamDiskKindIndex : UINTN {
  VirtualDiskKind,
  VirtualCdKind,
  PersistentVirtualDiskKind,
  PersistentVirtualCdKind,
};
constinit const RamDiskKind RamDiskKinds[] = {
    {{0x77AB535A, 0x45FC, 0x624B, {0x55, 0x60, 0xF7, 0xB2, 0x81, 0xD1, 0xF9, 0x6E}},
     u"VirtualDisk(0x%lx,0x%lx,%d)"},
    {{0x3D5ABD30, 0x4175, 0x87CE, {0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB}},
     u"VirtualCD(0x%lx,0x%lx,%d)"},
    {{0x5CEA02C9, 0x4D07, 0x69D3, {0x26, 0x9F, 0x44, 0x96, 0xFB, 0xE0, 0x96, 0xF9}},
     u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
    {{0x08018188, 0x42CD, 0xBB48, {0x10, 0x0F, 0x53, 0x87, 0xD5, 0x3D, 0xED, 0x3D}},
     u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
};

EFI_DEVICE_PATH_PROTOCOL* ParseGuidNode(NodeRoom* Room, UINT8 SubType, CHAR16* Text) {
  CHAR16* GuidText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MediaDevicePath, SubType, GuidNodeLength);
  if (Node == nullptr) return nullptr;
  ParseGuidText(GuidText, GuidField(NodeBytes(Node) + GuidNodeGuid));
  return Node;
}

// The RAM disk keywords share start, end and instance; only the type differs.
EFI_DEVICE_PATH_PROTOCOL* ParseRamDiskOfKind(NodeRoom* Room, const RamDiskKind* Kind,
                                             CHAR16* Text) {
  CHAR16* StartText = TakeParam(&Text);
  CHAR16* EndText = TakeParam(&Text);
  CHAR16* InstanceText = TakeParam(&Text);
  CHAR16* TypeText = Kind == nullptr ? TakeParam(&Text) : nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, MediaDevicePath, RamDiskSubType, RamDiskLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  ParseNumber64(StartText, Bytes + RamDiskStart);
  ParseNumber64(EndText, Bytes + RamDiskEnd);
  WriteU16(Bytes + RamDiskInstance, static_cast<UINT16>(ParseNumber(InstanceText)));
  if (Kind != nullptr)
    CopyBytes(Bytes + RamDiskType, &Kind->Type, sizeof(EFI_GUID));
  else
    ParseGuidText(TypeText, GuidField(Bytes + RamDiskType));
  return Node;
}

// The kinds that take only numbers.
constexpr NumericKind CdromKind = {MediaDevicePath,
                                   CdromSubType,
                                   CdromLength,
                                   3,
                                   {{CdromBootEntry, 4}, {CdromStart, 8}, {CdromSize, 8}},
                                   u"CDROM(0x%x,0x%lx,0x%lx)"};
// What the display-only form shows.
constexpr NumericKind CdromEntryKind = {MediaDevicePath,       CdromSubType,  CdromLength, 1,
                                        {{CdromBootEntry, 4}}, u"CDROM(0x%x)"};
constexpr NumericKind OffsetKind = {
    MediaDevicePath,       OffsetSubType, OffsetLength, 2, {{OffsetStart, 8}, {OffsetEnd, 8}},
    u"Offset(0x%lx,0x%lx)"};
static_assert(FormatFitsFields(CdromKind) && FormatFitsFields(CdromEntryKind) &&
              FormatFitsFields(OffsetKind));

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildHardDrive(CHAR16* Text, NodeRoom* Room) {
  CHAR16* NumberText = TakeParam(&Text);
  CHAR16* TypeText = TakeParam(&Text);
  CHAR16* SignatureText = TakeParam(&Text);
  CHAR16* StartText = TakeParam(&Text);
  CHAR16* SizeText = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, MediaDevicePath, HardDriveSubType, HardDriveLength);
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  WriteU32(Bytes + HardDrivePartitionNumber, static_cast<UINT32>(ParseNumber(NumberText)));
  const SignatureWord* Word = nullptr;
  for (const SignatureWord& Candidate : SignatureWords)
    if (TextEquals(TypeText, Candidate.Word)) Word = &Candidate;
  if (Word == nullptr) {
    // A numeric signature type carries no signature and no partition format.
    Bytes[HardDriveSignatureType] = static_cast<UINT8>(ParseNumber(TypeText));
  } else {
    Bytes[HardDriveSignatureType] = Word->SignatureType;
    Bytes[HardDriveFormat] = Word->PartitionFormat;
    if (Word->SignatureType == MbrSignatureType)
      WriteU32(Bytes + HardDriveSignature, static_cast<UINT32>(ParseNumber(SignatureText)));
    else
      ParseGuidText(SignatureText, GuidField(Bytes + HardDriveSignature));
  }
  ParseNumber64(StartText, Bytes + HardDriveStart);
  ParseNumber64(SizeText, Bytes + HardDriveSize);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildCdrom(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, CdromKind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildMedia(CHAR16* Text, NodeRoom* Room) {
  return ParseGuidNode(Room, MediaProtocolSubType, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildFv(CHAR16* Text, NodeRoom* Room) {
  return ParseGuidNode(Room, FvSubType, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildFvFile(CHAR16* Text, NodeRoom* Room) {
  return ParseGuidNode(Room, FvFileSubType, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildOffset(CHAR16* Text, NodeRoom* Room) {
  return ParseNumericKind(Room, OffsetKind, Text);
}

EFI_DEVICE_PATH_PROTOCOL* BuildRamDisk(CHAR16* Text, NodeRoom* Room) {
  return ParseRamDiskOfKind(Room, nullptr, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildVirtualDisk(CHAR16* Text, NodeRoom* Room) {
  return ParseRamDiskOfKind(Room, &RamDiskKinds[VirtualDiskKind], Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildVirtualCd(CHAR16* Text, NodeRoom* Room) {
  return ParseRamDiskOfKind(Room, &RamDiskKinds[VirtualCdKind], Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildPersistentVirtualDisk(CHAR16* Text, NodeRoom* Room) {
  return ParseRamDiskOfKind(Room, &RamDiskKinds[PersistentVirtualDiskKind], Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildPersistentVirtualCd(CHAR16* Text, NodeRoom* Room) {
  return ParseRamDiskOfKind(Room, &RamDiskKinds[PersistentVirtualCdKind], Text);
}

void EFIAPI PrintHardDrive(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                           BOOLEAN) {
  UINT8 Fields[HardDriveLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  // The partition number prints signed, as the text form has always shown it.
  const INT32 Number = static_cast<INT32>(ReadU32(Fields + HardDrivePartitionNumber));
  const UINT8 SignatureType = Fields[HardDriveSignatureType];
  const SignatureWord* Word = nullptr;
  for (const SignatureWord& Candidate : SignatureWords)
    if (Candidate.SignatureType == SignatureType) Word = &Candidate;
  if (Word == nullptr)
    AppendFormatted(Buffer, u"HD(%d,%d,0,", Number, static_cast<UINT32>(SignatureType));
  else if (SignatureType == MbrSignatureType)
    AppendFormatted(Buffer, u"HD(%d,%s,0x%08x,", Number, Word->Word,
                    ReadU32(Fields + HardDriveSignature));
  else
    AppendFormatted(Buffer, u"HD(%d,%s,%g,", Number, Word->Word,
                    GuidField(Fields + HardDriveSignature));
  AppendFormatted(Buffer, u"0x%lx,0x%lx)", ReadU64(Fields + HardDriveStart),
                  ReadU64(Fields + HardDriveSize));
}

void EFIAPI PrintCdrom(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                       BOOLEAN DisplayOnly, BOOLEAN) {
  PrintNumericKind(Buffer, Node, DisplayOnly ? CdromEntryKind : CdromKind);
}

void EFIAPI PrintFilePath(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                          BOOLEAN) {
  // Characters before the zero character or the node's end, whichever comes first.
  const UINT8* Name = NodeBytes(Node) + FilePathName;
  const UINTN Length = NodeLength(Node);
  const UINTN Room = Length > FilePathName ? (Length - FilePathName) / sizeof(CHAR16) : 0;
  UINTN Count = 0;
  while (Count < Room && ReadU16(Name + Count * sizeof(CHAR16)) != 0)
    ++Count;
  // Printed in place: the engine reads text bytewise, so the path may stand at an odd
  // address, and the precision keeps it inside the node. An empty path hands the engine
  // no pointer past the node.
  const CHAR16* Path = Count == 0 ? u"" : reinterpret_cast<const CHAR16*>(Name);
  AppendFormatted(Buffer, u"%.*s", Count, Path);
}

void EFIAPI PrintMedia(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[GuidNodeLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"Media(%g)", GuidField(Fields + GuidNodeGuid));
}

void EFIAPI PrintFvFile(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                        BOOLEAN) {
  UINT8 Fields[GuidNodeLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"FvFile(%g)", GuidField(Fields + GuidNodeGuid));
}

void EFIAPI PrintFv(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN, BOOLEAN) {
  UINT8 Fields[GuidNodeLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  AppendFormatted(Buffer, u"Fv(%g)", GuidField(Fields + GuidNodeGuid));
}

void EFIAPI PrintOffset(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                        BOOLEAN) {
  PrintNumericKind(Buffer, Node, OffsetKind);
}

void EFIAPI PrintRamDisk(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN,
                         BOOLEAN) {
  UINT8 Fields[RamDiskLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINT64 Start = ReadU64(Fields + RamDiskStart);
  const UINT64 End = ReadU64(Fields + RamDiskEnd);
  const UINT32 Instance = ReadU16(Fields + RamDiskInstance);
  for (const RamDiskKind& Kind : RamDiskKinds) {
    if (GuidFieldEquals(Fields + RamDiskType, Kind.Type)) {
      AppendFormatted(Buffer, Kind.Format, Start, End, Instance);
      return;
    }
  }
  AppendFormatted(Buffer, u"RamDisk(0x%lx,0x%lx,%d,%g)", Start, End, Instance,
                  GuidField(Fields + RamDiskType));
}

bool IsHardDriveSignatureWord(const CHAR16* Text) {
  for (const SignatureWord& Candidate : SignatureWords)
    if (TextEquals(Text, Candidate.Word)) return true;
  return false;
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseHardDrive(CHAR16* Text) {
  return BuildHardDrive(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseCdrom(CHAR16* Text) {
  return BuildCdrom(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMedia(CHAR16* Text) {
  return BuildMedia(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFv(CHAR16* Text) {
  return BuildFv(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseFvFile(CHAR16* Text) {
  return BuildFvFile(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseOffset(CHAR16* Text) {
  return BuildOffset(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseRamDisk(CHAR16* Text) {
  return BuildRamDisk(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualDisk(CHAR16* Text) {
  return BuildVirtualDisk(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseVirtualCd(CHAR16* Text) {
  return BuildVirtualCd(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualDisk(CHAR16* Text) {
  return BuildPersistentVirtualDisk(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePersistentVirtualCd(CHAR16* Text) {
  return BuildPersistentVirtualCd(Text, nullptr);
}
