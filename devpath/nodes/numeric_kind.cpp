// The node kinds that take only numbers: one parser and one printer for every row.
#include "devpath/nodes/numeric_kind.h"
#include "base/number.h"
#include "base/unaligned.h"
#include "devpath/text_buffer.h"

EFI_DEVICE_PATH_PROTOCOL* ParseNumericKind(NodeRoom* Room, const NumericKind& Kind, CHAR16* Text) {
  CHAR16* Params[MaxNumericFields];
  for (UINTN I = 0; I < Kind.FieldCount; ++I)
    Params[I] = TakeParam(&Text);
  EFI_DEVICE_PATH_PROTOCOL* Node = MakeNodeIn(Room, Kind.Type, Kind.SubType, Kind.Length);
  if (Node == nullptr) return nullptr;
  for (UINTN I = 0; I < Kind.FieldCount; ++I) {
    UINT8* Field = NodeBytes(Node) + Kind.Fields[I].Offset;
    if (Kind.Fields[I].LooseHex) {
      WriteU64(Field, ParseHexLoose(Params[I]));
      continue;
    }
    if (Kind.Fields[I].Width == 8) {
      ParseNumber64(Params[I], Field);
      continue;
    }
    const UINTN Value = ParseNumber(Params[I]);
    if (Kind.Fields[I].Width == 1)
      *Field = static_cast<UINT8>(Value);
    else if (Kind.Fields[I].Width == 2)
      WriteU16(Field, static_cast<UINT16>(Value));
    else
      WriteU32(Field, static_cast<UINT32>(Value));
  }
  return Node;
}

void PrintNumericKind(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                      const NumericKind& Kind) {
  UINT8 Fields[MaxNumericLength];
  CopyFixedPart(Fields, sizeof(Fields), Node);
  UINT64 Slots[MaxNumericFields] = {};
  for (UINTN I = 0; I < Kind.FieldCount; ++I) {
    const UINT8* Field = Fields + Kind.Fields[I].Offset;
    if (Kind.Fields[I].Width == 1)
      Slots[I] = *Field;
    else if (Kind.Fields[I].Width == 2)
      Slots[I] = ReadU16(Field);
    else if (Kind.Fields[I].Width == 4)
      Slots[I] = ReadU32(Field);
    else
      Slots[I] = ReadU64(Field);
  }
  // Every row's format is checked against its fields at compile time, so the engine need
  // not measure it again.
  AppendCheckedFormat(Buffer, Kind.Format, Slots, Kind.FieldCount);
}
