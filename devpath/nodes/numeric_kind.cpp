// SPDX-License-Identifier: MIT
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

#if !defined(__OPTIMIZE_SIZE__)
namespace {

constexpr CHAR16 HexDigits[] = u"0123456789ABCDEF";

// Value in upper-case hexadecimal, at least Width digits with leading zeros, as %x and
// %0<width>lx print it.
CHAR16* WriteHex(CHAR16* Out, UINT64 Value, UINTN Width) {
  UINTN Digits = (64 - static_cast<UINTN>(__builtin_clzll(Value | 1)) + 3) / 4;
  if (Digits < Width) Digits = Width;
  for (UINTN I = Digits; I-- > 0; Value >>= 4)
    Out[I] = HexDigits[Value & 0xF];
  return Out + Digits;
}

// The low 32 bits of Slot as a signed decimal, as %d prints it.
CHAR16* WriteDecimal(CHAR16* Out, UINT64 Slot) {
  const INT32 Signed = static_cast<INT32>(static_cast<UINT32>(Slot));
  UINT32 Value = Signed < 0 ? 0u - static_cast<UINT32>(Signed) : static_cast<UINT32>(Signed);
  if (Signed < 0) *Out++ = u'-';
  CHAR16 Digits[10];
  UINTN Count = 0;
  do {
    Digits[Count++] = static_cast<CHAR16>(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count != 0)
    *Out++ = Digits[--Count];
  return Out;
}

// Fast builds: a row's format (IsNumericFormat) written straight into the room held, as
// the engine writes it. False, with nothing written, when the room held is too small.
bool WriteNumericText(TextBuffer* Buffer, const CHAR16* Format, const UINT64* Slots) {
  if (Buffer->Text == nullptr || Buffer->Capacity / 2 < Buffer->Length + MaxNumericTextChars)
    return false;
  CHAR16* const Start = Buffer->Text + Buffer->Length;
  CHAR16* Out = Start;
  for (const CHAR16* At = Format; *At != 0; ++At) {
    if (*At != u'%') {
      *Out++ = *At;
      continue;
    }
    const UINT64 Slot = *Slots++;
    UINTN Width = 0;
    if (At[1] == u'0') {
      for (At += 2; *At >= u'0' && *At <= u'9'; ++At)
        Width = Width * 10 + (*At - u'0');
      Out = WriteHex(Out, Slot, Width); // At is on the "l" of "lx"
      ++At;
    } else if (At[1] == u'l') {
      Out = WriteHex(Out, Slot, 0);
      At += 2;
    } else if (At[1] == u'x') {
      Out = WriteHex(Out, static_cast<UINT32>(Slot), 0);
      ++At;
    } else {
      Out = WriteDecimal(Out, Slot);
      ++At;
    }
  }
  *Out = 0;
  Buffer->Length += static_cast<UINTN>(Out - Start);
  return true;
}

} // namespace
#endif

void PrintNumericKind(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                      const NumericKind& Kind) {
#if !defined(__OPTIMIZE_SIZE__)
  // Fast builds: a node that holds every field is read where it stands.
  if (NodeLength(Node) >= Kind.Length) {
    UINT64 Values[MaxNumericFields];
    const UINT8* Bytes = NodeBytes(Node);
    for (UINTN I = 0; I < Kind.FieldCount; ++I) {
      const UINT8* Field = Bytes + Kind.Fields[I].Offset;
      const UINT8 Width = Kind.Fields[I].Width;
      Values[I] = Width == 1   ? *Field
                  : Width == 2 ? ReadU16(Field)
                  : Width == 4 ? ReadU32(Field)
                               : ReadU64(Field);
    }
    if (WriteNumericText(Buffer, Kind.Format, Values)) return;
    AppendCheckedFormat(Buffer, Kind.Format, Values, Kind.FieldCount);
    return;
  }
#endif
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
