// SPDX-License-Identifier: MIT
// BIOS boot specification node: a legacy boot device with a device type, a
// status flag and an 8-bit description.
//
// The printer reads the fixed fields from a zero-filled copy of the node, so
// the fields a short node lacks read as zero; the description stops at the
// node's end.
#include "base/number.h"
#include "devpath/nodes/handlers.h"
#include "devpath/parameter_words.h"

namespace {

constexpr UINT8 BbsSubType = 0x01;

constexpr UINTN BbsDeviceType = 4;  // 16-bit
constexpr UINTN BbsStatusFlag = 6;  // 16-bit
constexpr UINTN BbsDescription = 8; // 8-bit characters and a zero byte
constexpr UINTN BbsFixedLength = BbsDescription;
constexpr UINTN BbsLongestDescription = 0xFFFF - BbsDescription - 1;

struct DeviceTypeWord {
  UINT16 Value;
  const CHAR16* Word;
};
constinit const DeviceTypeWord DeviceTypeWords[] = {
    {1, u"Floppy"}, {2, u"HD"}, {3, u"CDROM"}, {4, u"PCMCIA"}, {5, u"USB"}, {6, u"Network"},
};

} // namespace

EFI_DEVICE_PATH_PROTOCOL* BuildBbs(CHAR16* Text, NodeRoom* Room) {
  CHAR16* TypeText = TakeParam(&Text);
  CHAR16* Description = TakeParam(&Text);
  CHAR16* StatusText = TakeParam(&Text);
  const UINTN DescriptionLength = TextLength(Description);
  // The 16-bit node length cannot hold a longer description.
  if (DescriptionLength > BbsLongestDescription) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(
      Room, BbsDevicePath, BbsSubType, static_cast<UINT16>(BbsDescription + DescriptionLength + 1));
  if (Node == nullptr) return nullptr;
  UINT8* Bytes = NodeBytes(Node);
  const DeviceTypeWord* Word = nullptr;
  for (const DeviceTypeWord& Candidate : DeviceTypeWords)
    if (Word == nullptr && TextEquals(TypeText, Candidate.Word)) Word = &Candidate;
  WriteU16(Bytes + BbsDeviceType,
           Word != nullptr ? Word->Value : static_cast<UINT16>(ParseNumber(TypeText)));
  WriteU16(Bytes + BbsStatusFlag, static_cast<UINT16>(ParseNumber(StatusText)));
  for (UINTN I = 0; I < DescriptionLength; ++I)
    Bytes[BbsDescription + I] = static_cast<UINT8>(Description[I]);
  return Node; // the zero byte after the description comes from MakeNode
}

void EFIAPI PrintBbs(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node, BOOLEAN DisplayOnly,
                     BOOLEAN) {
  UINT8 Fields[BbsFixedLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  const UINTN Length = NodeLength(Node);
  const UINT16 DeviceType = ReadU16(Fields + BbsDeviceType);

  // Characters before the zero byte or the node's end, whichever comes first.
  const CHAR8* Description = reinterpret_cast<const CHAR8*>(NodeBytes(Node) + BbsDescription);
  const UINTN Room = Length > BbsDescription ? Length - BbsDescription : 0;
  UINTN Count = 0;
  while (Count < Room && Description[Count] != 0)
    ++Count;
  // An empty description hands the engine no pointer past the node.
  if (Count == 0) Description = "";

  const DeviceTypeWord* Word = nullptr;
  for (const DeviceTypeWord& Candidate : DeviceTypeWords)
    if (Candidate.Value == DeviceType) Word = &Candidate;
  if (Word != nullptr)
    AppendFormatted(Buffer, u"BBS(%s,%.*a", Word->Word, Count, Description);
  else
    AppendFormatted(Buffer, u"BBS(0x%x,%.*a", static_cast<UINT32>(DeviceType), Count, Description);
  if (DisplayOnly)
    AppendFormatted(Buffer, u")");
  else
    AppendFormatted(Buffer, u",0x%x)", static_cast<UINT32>(ReadU16(Fields + BbsStatusFlag)));
}

bool IsBbsDeviceTypeWord(const CHAR16* Text) {
  for (const DeviceTypeWord& Candidate : DeviceTypeWords)
    if (TextEquals(Text, Candidate.Word)) return true;
  return false;
}

// The parsers of the keyword table: each node in a pool block of its own.
EFI_DEVICE_PATH_PROTOCOL* EFIAPI ParseBbs(CHAR16* Text) {
  return BuildBbs(Text, nullptr);
}
