// The node kinds that take only numbers, in several families: each parameter in turn
// fills one field with its low bits, and the printer shows the fields in the same order
// with one format. One row per kind, and one parser and one printer for all of them.
#pragma once
#include "devpath/device_path.h"
#include "print/format_args.h"

struct NumericField {
  UINT8 Offset;
  UINT8 Width;           // bytes: 1, 2 or 4, or 8 for a 64-bit field
  bool LooseHex = false; // a 64-bit field whose text is hexadecimal with or without its "0x"
};
struct NumericKind {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length;
  UINT8 FieldCount;
  NumericField Fields[3];
  const CHAR16* Format; // one %x (%lx for a 64-bit field) or %d per field
};
inline constexpr UINTN MaxNumericFields = 3;
inline constexpr UINTN MaxNumericLength = 24;

// The formats are not literals at the call, so each is checked against its fields where
// its row is defined.
constexpr bool FormatFitsFields(const NumericKind& Kind) {
  if (Kind.FieldCount > MaxNumericFields || Kind.Length > MaxNumericLength) return false;
  format_detail::ArgKind Kinds[MaxNumericFields] = {};
  for (UINTN I = 0; I < Kind.FieldCount; ++I) {
    const NumericField& Field = Kind.Fields[I];
    if (Field.Offset + Field.Width > Kind.Length || (Field.LooseHex && Field.Width != 8))
      return false;
    Kinds[I] = Field.Width == 8 ? format_detail::ArgKind::Uint64 : format_detail::ArgKind::Int32;
  }
  return format_detail::FormatMatches(Kind.Format, MaxStringLength, Kinds, Kind.FieldCount);
}

// 8-byte fields are read with ParseNumber64 (or ParseHexLoose), the others with ParseNumber.
EFI_DEVICE_PATH_PROTOCOL* ParseNumericKind(NodeRoom* Room, const NumericKind& Kind, CHAR16* Text);
void PrintNumericKind(TextBuffer* Buffer, const EFI_DEVICE_PATH_PROTOCOL* Node,
                      const NumericKind& Kind);
