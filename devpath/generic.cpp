// SPDX-License-Identifier: MIT
// Node allocation, parameter splitting, the generic keywords and the end-of-instance printer.
#include "base/memory.h"
#include "base/number.h"
#include "devpath/nodes/handlers.h"

// Turns generic node text, a type, a subtype and hexadecimal data, into device path nodes, and
// holds the text and byte helpers that this needs. The Parse functions pass a null room to their
// Build twins, which fix the node type or read it from the text and leave the rest to
// ParseGenericNode. That splits the text in place with TakeParam, sizes the node from the digits
// and fills in the bytes behind the header. Parsing therefore uses up its text, which must be
// writable.
constinit const EFI_DEVICE_PATH_PROTOCOL EndOfPathNode = {
    EndDevicePathType, EndEntireSubType, {4, 0}};

EFI_DEVICE_PATH_PROTOCOL* MakeNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  // A shorter node could not hold the header written below.
  if (Length < NodeHeaderSize) return nullptr;
  auto* Node = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAlloc(Length));
  if (Node == nullptr) return nullptr;
  ZeroBytes(Node, Length);
  Node->Type = Type;
  Node->SubType = SubType;
  WriteU16(Node->Length, Length);
  return Node;
}

// Cuts the next parameter out in place by writing a zero over its comma. From "1,,2" successive
// calls give "1", an empty text and "2".
CHAR16* TakeParam(CHAR16** Cursor) {
  CHAR16* Param = *Cursor;
  // At the end the cursor stays on the terminator, so further calls give empty texts, never null.
  if (*Param == 0) return Param;
  CHAR16* At = Param;
  // Most characters are above the comma and end nothing: one test each.
  while (*At > u',' || (*At != 0 && *At != u','))
    ++At;
  if (*At == u',') {
    *At = 0;
    *Cursor = At + 1;
  } else {
    *Cursor = At;
  }
  return Param;
}

bool TextEquals(const CHAR16* Text, const CHAR16* Word) {
  // A Text that ends early differs here at its own zero, so nothing past it is read.
  for (; *Word != 0; ++Text, ++Word)
    if (*Text != *Word) return false;
  // Word may have been only the start of a longer Text.
  return *Text == 0;
}

UINTN TextLength(const CHAR16* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0)
    ++Length;
  return Length;
}

void CopyFixedPartOf(UINT8* Fields, UINTN Size, const EFI_DEVICE_PATH_PROTOCOL* Node) {
  const UINTN Length = NodeLength(Node);
  // For a node of 6 bytes and a Size of 12, 6 bytes are copied and 6 zeroed.
  const UINTN Copied = Length < Size ? Length : Size;
  CopyBytes(Fields, Node, Copied);
  ZeroBytes(Fields + Copied, Size - Copied); // the fields a short node lacks read as zero
}

bool GuidFieldEquals(const UINT8* At, const EFI_GUID& Guid) {
  const UINT8* Expected = reinterpret_cast<const UINT8*>(&Guid);
  for (UINTN I = 0; I < sizeof(EFI_GUID); ++I)
    if (At[I] != Expected[I]) return false;
  return true;
}

void HexDigitsOf(const UINT8* Bytes, UINTN Count, CHAR16* Text) {
  static constexpr CHAR16 Digits[] = u"0123456789ABCDEF";
  for (UINTN I = 0; I < Count; ++I) {
    *Text++ = Digits[Bytes[I] >> 4];
    *Text++ = Digits[Bytes[I] & 0xF];
  }
  *Text = 0;
}

// Sends 70 bytes as chunks of 32, 32 and 6; with a Count of zero it appends nothing and succeeds.
bool AppendHexBytes(TextBuffer* Buffer, const UINT8* Bytes, UINTN Count) {
  constexpr UINTN BytesPerChunk = 32;
  CHAR16 Chunk[2 * BytesPerChunk + 1];
  while (Count > 0) {
    const UINTN Take = Count < BytesPerChunk ? Count : BytesPerChunk;
    HexDigitsOf(Bytes, Take, Chunk);
    if (AppendFormatted(Buffer, u"%s", static_cast<const CHAR16*>(Chunk)) == nullptr) return false;
    Bytes += Take;
    Count -= Take;
  }
  return true;
}

EFI_DEVICE_PATH_PROTOCOL* ParseGenericNode(NodeRoom* Room, UINT8 Type, CHAR16* Text) {
  CHAR16* SubTypeText = TakeParam(&Text);
  CHAR16* DataText = TakeParam(&Text);
  // Two digits make a byte and an odd last digit is dropped: "ABC" gives one byte, 0xAB. Without
  // data the node is a bare header of 4 bytes.
  UINTN DataBytes = TextLength(DataText) / 2;
  // The 16-bit length cannot describe more data than this.
  if (DataBytes > 0xFFFF - NodeHeaderSize) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node =
      MakeNodeIn(Room, Type, static_cast<UINT8>(ParseNumber(SubTypeText)),
                 static_cast<UINT16>(NodeHeaderSize + DataBytes));
  if (Node == nullptr) return nullptr;
  HexTextToBytes(DataText, DataBytes * 2, NodeBytes(Node) + NodeHeaderSize, DataBytes);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL* BuildPathNode(CHAR16* Text, NodeRoom* Room) {
  // The type must come off first, since ParseGenericNode expects the text to start at the subtype:
  // "1,2,AABB" becomes type 1, subtype 2, and a length of 6.
  CHAR16* TypeText = TakeParam(&Text);
  return ParseGenericNode(Room, static_cast<UINT8>(ParseNumber(TypeText)), Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildHardwarePath(CHAR16* Text, NodeRoom* Room) {
  return ParseGenericNode(Room, HardwareDevicePath, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildAcpiPath(CHAR16* Text, NodeRoom* Room) {
  return ParseGenericNode(Room, AcpiDevicePath, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildMsg(CHAR16* Text, NodeRoom* Room) {
  return ParseGenericNode(Room, MessagingDevicePath, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildMediaPath(CHAR16* Text, NodeRoom* Room) {
  return ParseGenericNode(Room, MediaDevicePath, Text);
}
EFI_DEVICE_PATH_PROTOCOL* BuildBbsPath(CHAR16* Text, NodeRoom* Room) {
  return ParseGenericNode(Room, BbsDevicePath, Text);
}

void EFIAPI PrintEndOfInstance(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN,
                               BOOLEAN) {
  AppendFormatted(Buffer, u",");
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParsePathNode(CHAR16* Text) {
  return BuildPathNode(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseHardwarePath(CHAR16* Text) {
  return BuildHardwarePath(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseAcpiPath(CHAR16* Text) {
  return BuildAcpiPath(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMsg(CHAR16* Text) {
  return BuildMsg(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseMediaPath(CHAR16* Text) {
  return BuildMediaPath(Text, nullptr);
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBbsPath(CHAR16* Text) {
  return BuildBbsPath(Text, nullptr);
}
