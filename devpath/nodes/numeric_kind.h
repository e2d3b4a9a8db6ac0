// SPDX-License-Identifier: MIT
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

// The longest text a row's format may print: the fast builds write it straight into room
// of this size.
inline constexpr UINTN MaxNumericTextChars = 64;

// Whether a format holds only literal text and the directives %x, %lx, %0<width>lx and %d,
// and its longest text is shorter than MaxNumericTextChars: the ones the fast builds write
// without the engine.
constexpr bool IsNumericFormat(const CHAR16* Format) {
  UINTN Longest = 0;
  for (UINTN I = 0; Format[I] != 0; ++I) {
    if (Format[I] != u'%') {
      ++Longest;
      continue;
    }
    UINTN Width = 0;
    if (Format[I + 1] == u'0') {
      for (I += 2; Format[I] >= u'0' && Format[I] <= u'9'; ++I)
        Width = Width * 10 + (Format[I] - u'0');
      if (Width == 0 || Width > 16 || Format[I] != u'l' || Format[I + 1] != u'x') return false;
      I += 1;
      Longest += 16;
    } else if (Format[I + 1] == u'l' && Format[I + 2] == u'x') {
      I += 2;
      Longest += 16;
    } else if (Format[I + 1] == u'x') {
      I += 1;
      Longest += 8;
    } else if (Format[I + 1] == u'd') {
      I += 1;
      Longest += 11;
    } else {
      return false;
    }
  }
  return Longest < MaxNumericTextChars;
}

// The formats are not literals at the call, so each is checked against its fields where
// its row is defined.
constexpr bool FormatFitsFields(const NumericKind& Kind) {
  if (Kind.FieldCount > MaxNumericFields || Kind.Length > MaxNumericLength) return false;
  if (!IsNumericFormat(Kind.Format)) return false;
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
