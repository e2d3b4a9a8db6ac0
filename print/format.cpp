// SPDX-License-Identifier: MIT
// The formatted print engine in three pieces: a directive reader, one
// converter per kind of conversion, and one bounded writer that also counts.
#include "print/format.h"
#include "base/address_text.h"
#include "base/number.h"
#include "base/unaligned.h"

constinit const CHAR8* const StatusNameTable[StatusNameCount] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};

UINT8* FillChars(UINT8* Position, UINT8* End, INT64 Count, CHAR16 Character, UINTN CharSize) {
  // Only whole characters below End, so an odd End never takes half a UCS-2 slot past it.
  for (; Count > 0 && Position < End && static_cast<UINTN>(End - Position) >= CharSize; --Count) {
    Position[0] = static_cast<UINT8>(Character);
    if (CharSize == 2) Position[1] = static_cast<UINT8>(Character >> 8);
    Position += CharSize;
  }
  return Position;
}

namespace {

constexpr UINTN CallerFlags = FlagOutputUcs2 | FlagFormatUcs2 | FlagCountOnly;
constexpr UINTN TextScratchChars = 38;
constexpr UINTN DigitScratchBytes = 24; // up to 20 decimal digits
constexpr UINTN FirstErrorIndex = 5;    // error k is entry k + 5
constexpr UINTN LastErrorCode = 33;
constexpr UINTN LastWarningCode = 5;

constexpr CHAR8 DigitCharacters[] = "0123456789ABCDEF";
constexpr CHAR8 NullStringText[] = "<null string>";
constexpr CHAR8 NullGuidText[] = "<null guid>";
constexpr CHAR8 NullTimeText[] = "<null time>";
constexpr CHAR8 LineBreakText[] = "\r\n";
constexpr CHAR8 TimeFormat[] = "%02d/%02d/%04d  %02d:%02d";
constexpr CHAR8 StatusCodeFormat[] = "%08X";

// Built for size, helpers the engine calls from several places stay out of line.
#if defined(__OPTIMIZE_SIZE__)
#define SIZE_NOINLINE [[gnu::noinline]]
#else
#define SIZE_NOINLINE
#endif

// ---- The bounded writer: every output character goes through it. ----

// Characters are written while there is room before Limit and counted once there is none.
// In count-only mode Position and Limit are both null, so there is never room.
struct Writer {
  UINT8* Position;  // next slot
  UINT8* Limit;     // the slot kept for the terminator
  UINT64 Unwritten; // characters counted but not written
  UINTN Shift;      // 0 for 8-bit slots, 1 for UCS-2 slots
};

// Huge widths and precisions (from "*" or a long digit run) must not wrap the count
// around to a small number a caller would size a buffer by. It stops at the largest
// signed value, so a caller's count + 1 for the terminator still cannot wrap.
constexpr UINT64 CountCeiling = ~UINTN{0} >> 1;

inline UINT64 Room(const Writer& Out) {
  return static_cast<UINT64>(Out.Limit - Out.Position) >> Out.Shift;
}

inline void CountPast(Writer& Out, UINT64 Count) {
  Out.Unwritten = Count > CountCeiling - Out.Unwritten ? CountCeiling : Out.Unwritten + Count;
}

// How many of Count characters fit; the rest are counted.
inline UINT64 Fitting(Writer& Out, UINT64 Count) {
  const UINT64 Free = Room(Out);
  if (Count <= Free) return Count;
  CountPast(Out, Count - Free);
  return Free;
}

inline void Put(Writer& Out, CHAR16 Character) {
  if (Out.Position == Out.Limit) return CountPast(Out, 1);
  Out.Position[0] = static_cast<UINT8>(Character);
  if (Out.Shift != 0) Out.Position[1] = static_cast<UINT8>(Character >> 8);
  Out.Position += 1 + Out.Shift;
}

void Fill(Writer& Out, UINT64 Count, CHAR16 Character) {
  const UINT64 Take = Fitting(Out, Count);
  for (UINT64 I = 0; I < Take; ++I) {
    Out.Position[0] = static_cast<UINT8>(Character);
    if (Out.Shift != 0) Out.Position[1] = static_cast<UINT8>(Character >> 8);
    Out.Position += 1 + Out.Shift;
  }
}

// Count characters of (1 << FromShift) bytes each; UCS-2 text often stands at an odd
// address inside a node, so it is read through bytes. An 8-bit slot takes a UCS-2
// character's low byte, a UCS-2 slot an 8-bit character with a zero high byte.
void PutText(Writer& Out, const UINT8* From, UINT64 Count, UINTN FromShift) {
  const UINT64 Take = Fitting(Out, Count);
  UINT8* To = Out.Position;
  if (Out.Shift == FromShift) {
    for (UINT64 I = 0; I < Take << FromShift; ++I)
      To[I] = From[I];
  } else if (Out.Shift == 0) {
    for (UINT64 I = 0; I < Take; ++I)
      To[I] = From[2 * I];
  } else {
#pragma clang loop vectorize(disable) interleave(disable)
    for (UINT64 I = 0; I < Take; ++I) {
      To[2 * I] = From[I];
      To[2 * I + 1] = 0;
    }
  }
  Out.Position = To + (Take << Out.Shift);
}

// ---- The directive reader. ----

struct FormatText {
  const UINT8* Chars;
  UINTN Shift; // 0 for an 8-bit format, 1 for UCS-2
  CHAR16 At(UINTN Index) const { return Shift != 0 ? ReadU16(Chars + 2 * Index) : Chars[Index]; }
};

inline CHAR16 FormatChar(const UINT8* Chars, UINTN Index, UINTN Shift) {
#if defined(__OPTIMIZE_SIZE__)
  return Shift != 0 ? ReadU16(Chars + 2 * Index) : Chars[Index];
#else
  // One 16-bit load at any address (the target is little-endian, checked below).
  CHAR16 Character;
  if (Shift == 0) return Chars[Index];
  __builtin_memcpy(&Character, Chars + 2 * Index, sizeof Character);
  return Character;
#endif
}

// Every target is little-endian, so a UCS-2 slot takes the character as one 16-bit store.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
inline void StoreChar(UINT8* At, CHAR16 Character, UINTN Shift) {
#if defined(__OPTIMIZE_SIZE__)
  At[0] = static_cast<UINT8>(Character);
  if (Shift != 0) At[1] = static_cast<UINT8>(Character >> 8);
#else
  if (Shift != 0)
    __builtin_memcpy(At, &Character, sizeof Character);
  else
    At[0] = static_cast<UINT8>(Character);
#endif
}

// Whether the format is longer than MaxStringLength. Each character is read once, where it
// stands, up to the terminator or the bound and never past them, eight a step.
template <typename Character>
[[gnu::always_inline, maybe_unused]] inline bool FormatTooLongOf(const UINT8* Chars) {
  constexpr UINTN Step = 8, Bound = MaxStringLength + 1;
  const auto At = [Chars](UINTN Index) {
    Character Value;
    __builtin_memcpy(&Value, Chars + Index * sizeof(Character), sizeof Value);
    return Value;
  };
  UINTN Index = 0;
  for (; Index + Step <= Bound; Index += Step)
    if (At(Index) == 0 || At(Index + 1) == 0 || At(Index + 2) == 0 || At(Index + 3) == 0 ||
        At(Index + 4) == 0 || At(Index + 5) == 0 || At(Index + 6) == 0 || At(Index + 7) == 0)
      return false;
  for (; Index < Bound; ++Index)
    if (At(Index) == 0) return false;
  return true;
}
[[gnu::always_inline, maybe_unused]] inline bool FormatTooLong(const UINT8* Chars, UINTN Shift) {
  return Shift != 0 ? FormatTooLongOf<CHAR16>(Chars) : FormatTooLongOf<UINT8>(Chars);
}

[[maybe_unused]] inline bool IsPlain(CHAR16 Character) {
  return Character > '%' ||
         (Character != '%' && Character != '\n' && Character != '\r' && Character != 0);
}

struct ArgumentCursor {
  const UINT64* Slots;
  UINTN Count;
  UINTN Next;
  // A directive that finds no argument left reads 0.
  UINT64 Take() { return Next < Count ? Slots[Next++] : 0; }
};

struct Directive {
  UINTN Flags;
  UINT64 Width;
  UINT64 Precision;
  CHAR16 Conversion; // 0 when the format ends inside the directive
  UINTN End;         // format index of the conversion character
};

inline bool IsDigit(CHAR16 Character) {
  return Character >= '0' && Character <= '9';
}

// The modifier characters that only set a flag.
struct ModifierFlag {
  CHAR8 Character;
  UINT16 Flag;
};
constexpr ModifierFlag ModifierFlags[] = {
    {'-', FlagLeftJustify}, {'+', FlagPlusSign}, {' ', FlagSpaceSign},    {',', FlagCommaGroups},
    {'l', FlagValue64},     {'L', FlagValue64},  {'.', FlagPrecisionSet},
};

// Reads the modifiers after "%" at Index, taking the values of "*" from the arguments.
SIZE_NOINLINE Directive ReadDirective(const FormatText& Format, UINTN Index, UINTN Flags,
                                      ArgumentCursor& Arguments) {
  Directive Read = {Flags, 0, 1, 0, Index};
  for (;; ++Index) {
    const CHAR16 Character = Format.At(Index);
    UINTN Modifier = 0;
    for (const ModifierFlag& Entry : ModifierFlags)
      if (Entry.Character == Character) Modifier = Entry.Flag;
    if (Modifier != 0) {
      Read.Flags |= Modifier;
      continue;
    }
    UINT64 Value = 0;
    if (Character == '*') {
      Value = Arguments.Take();
    } else if (IsDigit(Character)) {
      // A leading "0" of the width, not of the precision, pads with zeros.
      if (Character == '0' && (Read.Flags & FlagPrecisionSet) == 0) Read.Flags |= FlagZeroPad;
      for (; IsDigit(Format.At(Index)); ++Index)
        Value = Value * 10 + (Format.At(Index) - '0');
      --Index;
    } else {
      Read.Conversion = Character;
      Read.End = Index;
      return Read;
    }
    if (Read.Flags & FlagPrecisionSet) {
      Read.Precision = Value;
    } else {
      Read.Width = Value;
      Read.Flags |= FlagWidthSet;
    }
  }
}

// ---- Field output, the same for every converter. ----

inline UINT64 Larger(UINT64 A, UINT64 B) {
  return A > B ? A : B;
}

void PadBefore(Writer& Out, const Directive& Field, UINT64 Content) {
  if ((Field.Flags & (FlagWidthSet | FlagLeftJustify)) == FlagWidthSet && Field.Width > Content)
    Fill(Out, Field.Width - Content, ' ');
}

void PadAfter(Writer& Out, const Directive& Field, UINT64 Content) {
  if ((Field.Flags & (FlagWidthSet | FlagLeftJustify)) == (FlagWidthSet | FlagLeftJustify) &&
      Field.Width > Content)
    Fill(Out, Field.Width - Content, ' ');
}

// ---- The converters. ----

// Characters before the text's terminator, at most Bound.
UINT64 TextLength(const UINT8* Chars, UINTN Shift, UINT64 Bound) {
  UINT64 Length = 0;
  if (Shift != 0) {
    while (Length < Bound && ReadU16(Chars + 2 * Length) != 0)
      ++Length;
  } else {
    while (Length < Bound && Chars[Length] != 0)
      ++Length;
  }
  return Length;
}

// A text of Length characters of (1 << Shift) bytes, none of them zero; with a precision,
// only that many count.
void EmitText(Writer& Out, const Directive& Field, const void* Text, UINT64 Length, UINTN Shift) {
  const UINT8* Chars = static_cast<const UINT8*>(Text);
  if ((Field.Flags & FlagPrecisionSet) && Length > Field.Precision) Length = Field.Precision;
  const UINT64 Content = Larger(Field.Precision, Length);
  PadBefore(Out, Field, Content);
  Fill(Out, Content - Length, ' ');
  PutText(Out, Chars, Length, Shift);
  PadAfter(Out, Field, Content);
}

// Digits are generated least significant first and stored from the end of the
// scratch back, so they read forward from the returned index.
UINTN MakeDigits(UINT64 Value, bool Hex, CHAR8 (&Digits)[DigitScratchBytes]) {
  UINTN First = DigitScratchBytes;
  if (Hex) {
    do {
      Digits[--First] = DigitCharacters[Value & 0xF];
      Value >>= 4;
    } while (Value != 0);
  } else {
    do {
      Digits[--First] = static_cast<CHAR8>('0' + Value % 10);
      Value /= 10;
    } while (Value != 0);
  }
  return First;
}

// The number of digits MakeDigits generates.
struct PowerOfTenTable {
  UINT64 Power[20];
};
constexpr PowerOfTenTable MakePowersOfTen() {
  PowerOfTenTable Table{};
  UINT64 Power = 1;
  for (UINT64& Entry : Table.Power) {
    Entry = Power;
    Power *= 10;
  }
  return Table;
}
[[maybe_unused]] constexpr PowerOfTenTable PowersOfTen = MakePowersOfTen();

[[maybe_unused]] inline UINTN DigitCount(UINT64 Value, bool Hex) {
  // Value | 1 has as many digits as Value in either radix, and 0 has one.
  const UINT64 Odd = Value | 1;
  const UINTN Bits = static_cast<UINTN>(64 - __builtin_clzll(Odd));
  if (Hex) return (Bits + 3) / 4;
  // 1233 / 4096 is just above log10(2): Guess is the digits of 2^Bits - 1 less one, and one
  // less again when the value is below the power of ten it names.
  const UINTN Guess = (Bits * 1233) >> 12;
  return Guess + 1 - (Odd < PowersOfTen.Power[Guess] ? 1 : 0);
}

// "00" to "99", for the decimal digits of the directives printers use most.
struct DigitPairText {
  CHAR8 Text[200];
};
constexpr DigitPairText MakeDigitPairs() {
  DigitPairText Pairs{};
  for (int Pair = 0; Pair < 100; ++Pair) {
    Pairs.Text[2 * Pair] = static_cast<CHAR8>('0' + Pair / 10);
    Pairs.Text[2 * Pair + 1] = static_cast<CHAR8>('0' + Pair % 10);
  }
  return Pairs;
}
[[maybe_unused]] constexpr DigitPairText DigitPairs = MakeDigitPairs();

// "00" to "FF", for the GUID's bytes (fast builds).
struct HexPairText {
  CHAR8 Text[512];
};
constexpr HexPairText MakeHexPairs() {
  HexPairText Pairs{};
  for (int Byte = 0; Byte < 256; ++Byte) {
    Pairs.Text[2 * Byte] = DigitCharacters[Byte >> 4];
    Pairs.Text[2 * Byte + 1] = DigitCharacters[Byte & 0xF];
  }
  return Pairs;
}
[[maybe_unused]] constexpr HexPairText HexPairs = MakeHexPairs();

// The digits of Value, written backwards so that the last ends just before End.
[[gnu::always_inline, maybe_unused]] inline void StoreDigitsBefore(UINT8* End, UINT64 Value,
                                                                   bool Hex, UINTN OutShift) {
  if (Hex) {
    // Two digits a step from the table of pairs, then the last one or two.
    for (; Value > 0xFF; Value >>= 8) {
      const CHAR8* Pair = HexPairs.Text + 2 * (Value & 0xFF);
      End -= 2 << OutShift;
      StoreChar(End, static_cast<UINT8>(Pair[0]), OutShift);
      StoreChar(End + (1 << OutShift), static_cast<UINT8>(Pair[1]), OutShift);
    }
    if (Value > 0xF) {
      const CHAR8* Pair = HexPairs.Text + 2 * Value;
      End -= 2 << OutShift;
      StoreChar(End, static_cast<UINT8>(Pair[0]), OutShift);
      StoreChar(End + (1 << OutShift), static_cast<UINT8>(Pair[1]), OutShift);
    } else {
      StoreChar(End - (1 << OutShift), static_cast<UINT8>(DigitCharacters[Value]), OutShift);
    }
    return;
  }
  for (; Value > 0xFFFFFFFF; Value /= 10) {
    End -= 1 << OutShift;
    StoreChar(End, static_cast<CHAR16>('0' + Value % 10), OutShift);
  }
  // The rest in 32 bits, whose division is cheaper, two digits a step from a table of pairs.
  UINT32 Low = static_cast<UINT32>(Value);
  for (; Low >= 100; Low /= 100) {
    const CHAR8* Pair = DigitPairs.Text + 2 * (Low % 100);
    End -= 2 << OutShift;
    StoreChar(End, static_cast<UINT8>(Pair[0]), OutShift);
    StoreChar(End + (1 << OutShift), static_cast<UINT8>(Pair[1]), OutShift);
  }
  if (Low >= 10) {
    End -= 1 << OutShift;
    StoreChar(End, static_cast<CHAR16>('0' + Low % 10), OutShift);
    Low /= 10;
  }
  End -= 1 << OutShift;
  StoreChar(End, static_cast<CHAR16>('0' + Low), OutShift);
}

// A plain integer directive cut at the limit, or only counted: through the writer,
// character by character.
[[gnu::noinline, maybe_unused]] void EmitCutInteger(Writer& Out, UINT64 Value, bool Hex,
                                                    bool Negative, bool ZeroPad, UINT64 Padding) {
  CHAR8 Digits[DigitScratchBytes];
  const UINTN First = MakeDigits(Value, Hex, Digits);
  if (!ZeroPad) Fill(Out, Padding, ' ');
  if (Negative) Put(Out, '-');
  if (ZeroPad) Fill(Out, Padding, '0');
  PutText(Out, reinterpret_cast<const UINT8*>(Digits + First), DigitScratchBytes - First, 0);
}

// The main loop's own state, kept in registers: the output position (Out.Position is
// brought up to date around every call that writes through Out) and the next argument.
struct FastState {
  UINT8* Position;
  UINT8* Limit;
  const UINT64* Slots;
  UINTN Count;
  UINTN Next;
  // A directive that finds no argument left reads 0.
  UINT64 Take() { return Next < Count ? Slots[Next++] : 0; }
};

// The integer directives printers use most, "%x", "%08X", "%lx", "%d", "%2u" and the
// like: an optional "0", at most one width digit, an optional "l", and no sign,
// justification, grouping or precision. They print exactly as the general converter
// prints them, with far less work. Index is just past the "%"; returns the index past
// the directive, or 0 when the directive is not of this shape. One that does not fit the
// room is cut here through Out, or, without Out, left untaken (0) for the general loop.
template <bool CutHere>
[[gnu::always_inline, maybe_unused]] inline UINTN EmitPlainInteger(FastState& Fast, Writer* Out,
                                                                   const UINT8* Format, UINTN Index,
                                                                   UINTN InShift, UINTN OutShift) {
  [[maybe_unused]] const UINTN Untaken = Fast.Next;
  CHAR16 Character = FormatChar(Format, Index, InShift);
  bool ZeroPad = Character == '0';
  if (ZeroPad) Character = FormatChar(Format, ++Index, InShift);
  UINT64 Width = 0;
  if (Character >= '1' && Character <= '9') {
    Width = static_cast<UINT64>(Character - '0');
    Character = FormatChar(Format, ++Index, InShift);
  } else if (ZeroPad) {
    return 0;
  }
  const bool Value64 = Character == 'l';
  if (Value64) Character = FormatChar(Format, ++Index, InShift);
  const UINT64 Room = static_cast<UINT64>(Fast.Limit - Fast.Position) >> OutShift;
  UINT64 Value = 0;
  UINTN Count = 0;
  bool Negative = false;
  if (Character == 'x' || Character == 'X') {
    Value = Fast.Take();
    if (!Value64) Value = static_cast<UINT32>(Value);
    ZeroPad |= Character == 'X';
    Count = DigitCount(Value, true);
    if (Room >= Width && Room >= Count) {
      // No sign: the fill, zeros or blanks, then the digits.
      UINT8* Position = Fast.Position;
      const CHAR16 Fill = ZeroPad ? '0' : ' ';
      for (UINT64 I = Count; I < Width; ++I, Position += 1 << OutShift)
        StoreChar(Position, Fill, OutShift);
      Position += Count << OutShift;
      StoreDigitsBefore(Position, Value, true, OutShift);
      Fast.Position = Position;
      return Index + 1;
    }
  } else if (Character == 'd' || Character == 'u') {
    const UINT64 Slot = Fast.Take();
    Value = Value64            ? Slot
            : Character == 'd' ? static_cast<UINT64>(static_cast<INT32>(Slot))
                               : static_cast<UINT32>(Slot);
    Negative = Character == 'd' && static_cast<INT64>(Value) < 0;
    if (Negative) Value = 0 - Value;
    Count = DigitCount(Value, false);
    const UINT64 Length = Count + (Negative ? 1 : 0);
    if (Room >= Width && Room >= Length) {
      // Blanks before the sign, zeros after it.
      UINT8* Position = Fast.Position;
      const UINT64 Padding = Width > Length ? Width - Length : 0;
      if (!ZeroPad)
        for (UINT64 I = 0; I < Padding; ++I, Position += 1 << OutShift)
          StoreChar(Position, ' ', OutShift);
      if (Negative) {
        StoreChar(Position, '-', OutShift);
        Position += 1 << OutShift;
      }
      if (ZeroPad)
        for (UINT64 I = 0; I < Padding; ++I, Position += 1 << OutShift)
          StoreChar(Position, '0', OutShift);
      Position += Count << OutShift;
      StoreDigitsBefore(Position, Value, false, OutShift);
      Fast.Position = Position;
      return Index + 1;
    }
  } else {
    return 0;
  }
  if constexpr (!CutHere) {
    Fast.Next = Untaken;
    return 0;
  } else {
    const UINT64 Length = Count + (Negative ? 1 : 0);
    Out->Position = Fast.Position;
    EmitCutInteger(*Out, Value, Character == 'x' || Character == 'X', Negative, ZeroPad,
                   Width > Length ? Width - Length : 0);
    Fast.Position = Out->Position;
    return Index + 1;
  }
}

SIZE_NOINLINE void EmitInteger(Writer& Out, Directive& Field, ArgumentCursor& Arguments) {
  switch (Field.Conversion) {
  case 'p':
    Field.Flags &= ~(FlagPlusSign | FlagSpaceSign | FlagZeroPad);
    Field.Flags |= FlagValue64 | FlagZeroPad | FlagHex;
    break;
  case 'X':
    Field.Flags |= FlagZeroPad | FlagHex;
    break;
  case 'x':
    Field.Flags |= FlagHex;
    break;
  default:
    break;
  }
  if (Field.Conversion != 'd' && (Field.Flags & FlagHex) == 0) {
    Field.Flags &= ~FlagPlusSign;
    Field.Flags |= FlagUnsigned;
  }

  const UINT64 Slot = Arguments.Take();
  UINT64 Value = Slot;
  if ((Field.Flags & FlagValue64) == 0)
    Value = Field.Conversion == 'd' ? static_cast<UINT64>(static_cast<INT32>(Slot))
                                    : static_cast<UINT32>(Slot);

  CHAR8 Sign = 0;
  if (Field.Flags & FlagPlusSign)
    Sign = '+';
  else if (Field.Flags & FlagSpaceSign)
    Sign = ' ';

  const bool Hex = (Field.Flags & FlagHex) != 0;
  if (Hex) {
    Field.Flags &= ~FlagCommaGroups;
  } else {
    if (Field.Flags & FlagCommaGroups) {
      Field.Flags &= ~FlagZeroPad;
      Field.Precision = 1;
    }
    if ((Field.Flags & FlagUnsigned) == 0 && static_cast<INT64>(Value) < 0) {
      Sign = '-';
      Field.Flags |= FlagPlusSign;
      Value = 0 - Value;
    }
  }

  CHAR8 Digits[DigitScratchBytes];
  const UINTN First = MakeDigits(Value, Hex, Digits);
  UINTN Count = DigitScratchBytes - First;
  if (Value == 0 && Field.Precision == 0) Count = 0;

  const bool Groups = (Field.Flags & FlagCommaGroups) != 0;
  UINT64 Length = Groups && Count > 0 ? Count + (Count - 1) / 3 : Count;
  if (Sign != 0) {
    ++Length;
    ++Field.Precision;
  }
  if ((Field.Flags & (FlagZeroPad | FlagWidthSet | FlagPrecisionSet | FlagLeftJustify)) ==
      (FlagZeroPad | FlagWidthSet))
    Field.Precision = Field.Width;

  const UINT64 Content = Larger(Field.Precision, Length);
  PadBefore(Out, Field, Content);
  if (Sign != 0) Put(Out, static_cast<CHAR16>(Sign));
  Fill(Out, Content - Length, '0');
  if (!Groups) {
    PutText(Out, reinterpret_cast<const UINT8*>(Digits + First), Count, 0);
  } else {
    UINTN Phase = Count % 3 == 0 ? 0 : 3 - Count % 3;
    for (UINTN I = First; I < First + Count; ++I) {
      Put(Out, static_cast<CHAR16>(Digits[I]));
      if (++Phase == 3) {
        Phase = 0;
        if (I + 1 < First + Count) Put(Out, ',');
      }
    }
  }
  PadAfter(Out, Field, Content);
}

// The GUID text, 36 characters in the registry form, each byte as two upper-case digits.
SIZE_NOINLINE void GuidText(const UINT8* Guid,
                            CHAR8* Scratch) { // the GUID is often unaligned inside a node
  for (const UINT8 Index : GuidTextOrder) {
    if (Index == GuidTextHyphen) {
      *Scratch++ = '-';
    } else {
      *Scratch++ = DigitCharacters[Guid[Index] >> 4];
      *Scratch++ = DigitCharacters[Guid[Index] & 0xF];
    }
  }
}

// The time and status texts, formatted through the engine into Scratch. Kept out of line
// so that their argument slots stay out of the engine's frame, which the nested call
// repeats.
[[gnu::noinline]] const CHAR8* TimeText(const void* Time, CHAR8* Scratch) {
  if (Time == nullptr) return NullTimeText;
  const UINT8* Bytes = static_cast<const UINT8*>(Time);
  PrintWithFlags(
      Scratch, TextScratchChars, 0, TimeFormat, Bytes[__builtin_offsetof(EFI_TIME, Month)],
      Bytes[__builtin_offsetof(EFI_TIME, Day)], ReadU16(Bytes + __builtin_offsetof(EFI_TIME, Year)),
      Bytes[__builtin_offsetof(EFI_TIME, Hour)], Bytes[__builtin_offsetof(EFI_TIME, Minute)]);
  return Scratch;
}

[[gnu::noinline]] const CHAR8* StatusText(EFI_STATUS Status, CHAR8* Scratch) {
  if ((Status & EFI_ERROR_BIT) == 0) {
    if (Status <= LastWarningCode) return StatusNameTable[Status];
  } else {
    const EFI_STATUS Code = Status & ~EFI_ERROR_BIT;
    if (Code >= 1 && Code <= LastErrorCode) return StatusNameTable[Code + FirstErrorIndex];
  }
  PrintWithFlags(Scratch, TextScratchChars, 0, StatusCodeFormat, static_cast<UINT32>(Status));
  return Scratch;
}

// Line feed, line feed + carriage return, carriage return + line feed: one break, 2
// characters of LineBreakText; a lone carriage return is its first character alone.
// Returns the length and moves Index past the characters it takes.
UINT64 LineBreak(const FormatText& Format, UINTN& Index) {
  const CHAR16 Character = Format.At(Index++);
  const CHAR16 Partner = Character == '\n' ? '\r' : '\n';
  if (Format.At(Index) == Partner) {
    ++Index;
    return 2;
  }
  return Character == '\n' ? 2 : 1;
}

// Formats the directive after "%" at Index; returns the index of the next format character.
SIZE_NOINLINE UINTN EmitDirective(Writer& Out, const FormatText& Format, UINTN Index, UINTN Flags,
                                  ArgumentCursor& Arguments) {
  Directive Field = ReadDirective(Format, Index, Flags, Arguments);
  UINTN Next = Field.End + 1;
  CHAR8 Scratch[TextScratchChars];
  const CHAR16 Single[2] = {Field.Conversion, 0};
  const void* Text = Single;
  UINT64 Length = 1; // the conversion character itself
  UINTN Shift = 1;
  constexpr UINT64 Unmeasured = ~UINT64{0};
  switch (Field.Conversion) {
  case 'd':
  case 'u':
  case 'x':
  case 'X':
  case 'p':
    EmitInteger(Out, Field, Arguments);
    return Next;
  case 'c': {
    const CHAR16 Character[2] = {static_cast<CHAR16>(Arguments.Take()), 0};
    EmitText(Out, Field, Character, Character[0] != 0 ? 1 : 0, 1);
    return Next;
  }
  case 'a':
  case 's':
  case 'S':
    if ((Field.Flags & FlagPrecisionSet) == 0) Field.Precision = 0;
    Text = reinterpret_cast<const void*>(static_cast<UINTN>(Arguments.Take()));
    Shift = Field.Conversion == 'a' ? 0 : 1;
    if (Text == nullptr) {
      Text = NullStringText;
      Shift = 0;
      Length = sizeof(NullStringText) - 1;
    } else {
      // Counting stops at the precision: a text need not be terminated within readable memory
      // past it.
      Length = TextLength(static_cast<const UINT8*>(Text), Shift,
                          Field.Flags & FlagPrecisionSet ? Field.Precision : Unmeasured);
    }
    break;
  case 'g': {
    const void* Guid = reinterpret_cast<const void*>(static_cast<UINTN>(Arguments.Take()));
    Shift = 0;
    if (Guid == nullptr) {
      Text = NullGuidText;
      Length = sizeof(NullGuidText) - 1;
    } else {
      GuidText(static_cast<const UINT8*>(Guid), Scratch);
      Text = Scratch;
      Length = GuidTextChars;
    }
    break;
  }
  case 't':
  case 'r':
    Shift = 0;
    Text =
        Field.Conversion == 't'
            ? TimeText(reinterpret_cast<const void*>(static_cast<UINTN>(Arguments.Take())), Scratch)
            : StatusText(Arguments.Take(), Scratch);
    Length = TextLength(static_cast<const UINT8*>(Text), 0, Unmeasured);
    break;
  case '\n':
  case '\r':
    Shift = 0;
    Next = Field.End;
    Text = LineBreakText;
    Length = LineBreak(Format, Next);
    break;
  case 0:
    Field.Precision = 0;
    Length = 0;
    Next = Field.End; // the terminator ends the main loop
    break;
  default:
    break; // the character itself
  }
  EmitText(Out, Field, Text, Length, Shift);
  return Next;
}

// The GUID's 36 characters straight into the output, two digits of a byte from the table of
// pairs; kept out of the main loop, whose registers it would take.
[[gnu::noinline, maybe_unused]] UINT8* WriteGuid(UINT8* Position, const UINT8* Guid,
                                                 UINTN OutShift) {
  for (const UINT8 Index : GuidTextOrder) {
    if (Index == GuidTextHyphen) {
      StoreChar(Position, '-', OutShift);
      Position += 1 << OutShift;
    } else {
      const CHAR8* Pair = HexPairs.Text + 2 * Guid[Index];
      StoreChar(Position, static_cast<UINT8>(Pair[0]), OutShift);
      StoreChar(Position + (1 << OutShift), static_cast<UINT8>(Pair[1]), OutShift);
      Position += 2 << OutShift;
    }
  }
  return Position;
}

// "%s", "%S", "%a" and "%g" without modifiers, the text directives printers use most,
// written here when their text is not null and fits the room; Index is just past the "%".
// Returns the index past the directive, or 0 to leave it to the general converters, which
// then take the argument themselves.
[[gnu::always_inline, maybe_unused]] inline UINTN
EmitPlainText(FastState& Fast, const UINT8* Format, UINTN Index, UINTN InShift, UINTN OutShift) {
  const CHAR16 Conversion = FormatChar(Format, Index, InShift);
  if (Conversion != 's' && Conversion != 'S' && Conversion != 'a' && Conversion != 'g') return 0;
  const UINT64 Slot = Fast.Next < Fast.Count ? Fast.Slots[Fast.Next] : 0;
  const UINT8* Text = reinterpret_cast<const UINT8*>(static_cast<UINTN>(Slot));
  if (Text == nullptr) return 0;
  const UINT64 Room = static_cast<UINT64>(Fast.Limit - Fast.Position) >> OutShift;
  UINT8* Position = Fast.Position;
  if (Conversion == 'g') {
    if (Room < GuidTextChars) return 0;
    Position = WriteGuid(Position, Text, OutShift);
  } else {
    const UINTN Shift = Conversion == 'a' ? 0 : 1;
    const UINT64 Length = TextLength(Text, Shift, Room + 1);
    if (Length > Room) return 0;
      // Short texts: a vector loop's set-up would cost more than it saves.
#pragma clang loop vectorize(disable) interleave(disable)
    for (UINT64 I = 0; I < Length; ++I, Position += 1 << OutShift)
      StoreChar(Position, Shift != 0 ? ReadU16(Text + 2 * I) : Text[I], OutShift);
  }
  Fast.Position = Position;
  ++Fast.Next;
  return Index + 1;
}

// The main loop, for one format width and one output width, or for widths read at run time.
// Runs of plain characters and the plain integer directives are written here while there is
// room; everything else goes through the converters above.
[[maybe_unused]] constexpr UINTN ShiftAtRunTime = 2;

template <UINTN FormatShift, UINTN OutputShift>
[[gnu::always_inline]] inline void RunFormat(Writer& Out, const FormatText& Format,
                                             ArgumentCursor& Arguments, UINTN Caller,
                                             bool StopWhenFull, UINTN Start) {
  const UINTN InShift = FormatShift == ShiftAtRunTime ? Format.Shift : FormatShift;
  const UINTN OutShift = OutputShift == ShiftAtRunTime ? Out.Shift : OutputShift;
  const UINT8* const Chars = Format.Chars;
  FastState Fast = {Out.Position, Out.Limit, Arguments.Slots, Arguments.Count, Arguments.Next};
  UINTN Index = Start;
  for (;;) {
    CHAR16 Character = FormatChar(Chars, Index, InShift);
    if (IsPlain(Character)) {
      UINT8* Position = Fast.Position;
      while (Position != Fast.Limit) {
        StoreChar(Position, Character, OutShift);
        Position += 1 << OutShift;
        Character = FormatChar(Chars, ++Index, InShift);
        if (!IsPlain(Character)) break;
      }
      Fast.Position = Position;
      if (Position == Fast.Limit && IsPlain(Character)) {
        // No room for the rest of the run: stop, or count it.
        if (StopWhenFull) break;
        UINTN End = Index + 1;
        while (IsPlain(FormatChar(Chars, End, InShift)))
          ++End;
        CountPast(Out, End - Index);
        Index = End;
        continue;
      }
      // The run ended at a character that is not plain, handled below; built for size, the
      // loop reads it again at the top.
      if constexpr (FormatShift == ShiftAtRunTime) continue;
    }
    if (StopWhenFull && Fast.Position == Fast.Limit) break;
    if (Character == 0) break;
    if (Character == '%') {
      // Built for size, every directive takes the general road.
      UINTN Next = 0;
      if constexpr (FormatShift != ShiftAtRunTime) {
        Next = EmitPlainInteger<true>(Fast, &Out, Chars, Index + 1, InShift, OutShift);
        if (Next == 0) Next = EmitPlainText(Fast, Chars, Index + 1, InShift, OutShift);
      }
      if (Next != 0) {
        Index = Next;
        continue;
      }
    }
    Out.Position = Fast.Position;
    Arguments.Next = Fast.Next;
    if (Character == '%')
      Index = EmitDirective(Out, Format, Index + 1, Caller, Arguments);
    else
      PutText(Out, reinterpret_cast<const UINT8*>(LineBreakText), LineBreak(Format, Index), 0);
    Fast.Position = Out.Position;
    Fast.Next = Arguments.Next;
  }
  Out.Position = Fast.Position;
  Arguments.Next = Fast.Next;
}

// The terminator and the result, once the format is done.
[[maybe_unused]] inline UINTN FinishCall(Writer& Out, const UINT8* Buffer, bool CountOnly,
                                         bool CountPastLimit) {
  if (CountOnly) return Out.Unwritten;
  // The output position never passes the limit, whose slot is the terminator's.
  Out.Position[0] = 0;
  if (Out.Shift != 0) Out.Position[1] = 0;
  const UINTN Written = static_cast<UINTN>(Out.Position - Buffer) >> Out.Shift;
  if (!CountPastLimit) return Written;
  return Out.Unwritten > CountCeiling - Written ? CountCeiling : Written + Out.Unwritten;
}

#if !defined(__OPTIMIZE_SIZE__)
// Where the leaf loop below leaves a call to the general loop.
struct Resume {
  UINT8* Buffer;
  UINT8* Position;
  UINT8* Limit;
  const UINT8* Chars;
  const UINT64* Slots;
  UINTN Count;
  UINTN Next;
  UINTN Index;
  UINTN Flags; // the caller's
  bool CountPastLimit;
};

// The rest of a call through the general loop, from the format character at Index.
[[gnu::noinline]] UINTN ContinueGeneral(const Resume& At) {
  const UINTN InShift = (At.Flags & FlagFormatUcs2) ? 1 : 0;
  Writer Out = {At.Position, At.Limit, 0, (At.Flags & FlagOutputUcs2) ? 1u : 0u};
  const FormatText Text = {At.Chars, InShift};
  ArgumentCursor Cursor = {At.Slots, At.Count, At.Next};
  const bool CountOnly = (At.Flags & FlagCountOnly) != 0;
  const bool StopWhenFull = !CountOnly && !At.CountPastLimit;
  if (InShift == 0)
    Out.Shift == 0 ? RunFormat<0, 0>(Out, Text, Cursor, At.Flags, StopWhenFull, At.Index)
                   : RunFormat<0, 1>(Out, Text, Cursor, At.Flags, StopWhenFull, At.Index);
  else
    Out.Shift == 0 ? RunFormat<1, 0>(Out, Text, Cursor, At.Flags, StopWhenFull, At.Index)
                   : RunFormat<1, 1>(Out, Text, Cursor, At.Flags, StopWhenFull, At.Index);
  return FinishCall(Out, At.Buffer, CountOnly, At.CountPastLimit);
}

// A count-only call, in fast builds: kept out of line, so that a call with a buffer saves no
// registers for it.
[[gnu::noinline]] UINTN CountFormat(const FormatText& Text, const FormatArgs* Arguments,
                                    UINTN Flags, FormatMode Mode) {
  if (!Mode.FormatChecked && FormatTooLong(Text.Chars, Text.Shift)) return 0;
  const FormatArgs None = {nullptr, 0};
  const FormatArgs& List = Arguments != nullptr ? *Arguments : None;
  return ContinueGeneral(
      {nullptr, nullptr, nullptr, Text.Chars, List.Slots, List.Count, 0, 0, Flags, false});
}

// A call with a buffer, in fast builds: the runs of plain characters and the plain
// directives, with every value in registers, as far as they go; the first thing of any
// other kind hands the call to the general loop where it stands.
template <UINTN InShift, UINTN OutShift>
[[gnu::noinline]] UINTN RunFormatLeaf(UINT8* Buffer, UINT8* Limit, const UINT8* Chars,
                                      const FormatArgs* Arguments, UINTN Flags, FormatMode Mode) {
  // The format's length is checked here, where its measure costs no saved registers.
  if (!Mode.FormatChecked && FormatTooLong(Chars, InShift)) return 0;
  const bool CountPastLimit = Mode.CountPastLimit;
  FastState Fast = {Buffer, Limit, nullptr, 0, 0};
  if (Arguments != nullptr) {
    Fast.Slots = Arguments->Slots;
    Fast.Count = Arguments->Count;
  }
  UINTN Index = 0;
  for (;;) {
    CHAR16 Character = FormatChar(Chars, Index, InShift);
    // One index steps through the run's format and output characters alike.
    const UINTN RunBase = reinterpret_cast<UINTN>(Fast.Position) - (Index << OutShift);
    const UINTN LimitIndex = (reinterpret_cast<UINTN>(Limit) - RunBase) >> OutShift;
    for (; (__builtin_expect(Character > '%', 1) || IsPlain(Character)) && Index != LimitIndex;
         Character = FormatChar(Chars, ++Index, InShift))
      StoreChar(reinterpret_cast<UINT8*>(RunBase + (Index << OutShift)), Character, OutShift);
    UINT8* const Position = reinterpret_cast<UINT8*>(RunBase + (Index << OutShift));
    Fast.Position = Position;
    if (Position == Limit && !CountPastLimit) break; // nothing more is written
    if (Character == 0) break;
    if (Character != '%' || Position == Limit)
      return ContinueGeneral({Buffer, Position, Limit, Chars, Fast.Slots, Fast.Count, Fast.Next,
                              Index, Flags, CountPastLimit});
    UINTN Next = EmitPlainInteger<false>(Fast, nullptr, Chars, Index + 1, InShift, OutShift);
    if (Next == 0) Next = EmitPlainText(Fast, Chars, Index + 1, InShift, OutShift);
    if (Next == 0)
      return ContinueGeneral({Buffer, Position, Limit, Chars, Fast.Slots, Fast.Count, Fast.Next,
                              Index, Flags, CountPastLimit});
    Index = Next;
  }
  StoreChar(Fast.Position, 0, OutShift);
  return static_cast<UINTN>(Fast.Position - Buffer) >> OutShift;
}
#endif

#if defined(__OPTIMIZE_SIZE__)
// Built for size, as the images are: one loop serves every width, and every character goes
// through the writer. A plain character past the room is counted one at a time, which
// gives the same count as a whole run at once.
void RunFormatForSize(Writer& Out, const FormatText& Format, ArgumentCursor& Arguments,
                      UINTN Caller, bool StopWhenFull) {
  UINTN Index = 0;
  for (;;) {
    const CHAR16 Character = Format.At(Index);
    if (StopWhenFull && Out.Position == Out.Limit) break;
    if (Character == 0) break;
    if (Character == '%') {
      Index = EmitDirective(Out, Format, Index + 1, Caller, Arguments);
    } else if (Character == '\n' || Character == '\r') {
      PutText(Out, reinterpret_cast<const UINT8*>(LineBreakText), LineBreak(Format, Index), 0);
    } else {
      Put(Out, Character);
      ++Index;
    }
  }
}
#endif

} // namespace

UINTN FormatCoreWithMode(void* Buffer, UINTN MaxChars, UINTN Flags, const void* Format,
                         const FormatArgs* Arguments, FormatMode Mode) {
  const bool CountOnly = (Flags & FlagCountOnly) != 0;
  if (Format == nullptr) return 0;
  if (!CountOnly && (Buffer == nullptr || MaxChars == 0)) return 0;
  if (MaxChars > MaxStringLength) return 0;
  const FormatText Text = {static_cast<const UINT8*>(Format), (Flags & FlagFormatUcs2) ? 1u : 0u};
#if !defined(__OPTIMIZE_SIZE__)
  if (!CountOnly) {
    UINT8* const Start = static_cast<UINT8*>(Buffer);
    const UINTN OutShift = (Flags & FlagOutputUcs2) ? 1 : 0;
    UINT8* const Limit = Start + ((MaxChars - 1) << OutShift);
    const UINTN Caller = Flags & CallerFlags;
    if (Text.Shift == 0)
      return OutShift == 0 ? RunFormatLeaf<0, 0>(Start, Limit, Text.Chars, Arguments, Caller, Mode)
                           : RunFormatLeaf<0, 1>(Start, Limit, Text.Chars, Arguments, Caller, Mode);
    return OutShift == 0 ? RunFormatLeaf<1, 0>(Start, Limit, Text.Chars, Arguments, Caller, Mode)
                         : RunFormatLeaf<1, 1>(Start, Limit, Text.Chars, Arguments, Caller, Mode);
  }
  return CountFormat(Text, Arguments, Flags & CallerFlags, Mode);
#else
  if (!Mode.FormatChecked) {
    const UINTN Length =
        Text.Shift != 0 ? WideLengthBounded(static_cast<const CHAR16*>(Format), MaxStringLength + 1)
                        : NarrowLengthBounded(static_cast<const CHAR8*>(Format));
    if (Length > MaxStringLength) return 0;
  }

  Writer Out = {nullptr, nullptr, 0, (Flags & FlagOutputUcs2) ? 1u : 0u};
  if (!CountOnly) {
    Out.Position = static_cast<UINT8*>(Buffer);
    Out.Limit = Out.Position + ((MaxChars - 1) << Out.Shift);
  }
  // Writing stops where the room ends, unless the caller wants the whole text counted.
  const bool StopWhenFull = !CountOnly && !Mode.CountPastLimit;
  ArgumentCursor Cursor = {nullptr, 0, 0};
  if (Arguments != nullptr) Cursor = {Arguments->Slots, Arguments->Count, 0};
  const UINTN Caller = Flags & CallerFlags;

  RunFormatForSize(Out, Text, Cursor, Caller, StopWhenFull);

  if (CountOnly) return Out.Unwritten;
  // The output position never passes the limit, whose slot is the terminator's.
  Out.Position[0] = 0;
  if (Out.Shift != 0) Out.Position[1] = 0;
  const UINTN Written = static_cast<UINTN>(Out.Position - static_cast<UINT8*>(Buffer)) >> Out.Shift;
  if (!Mode.CountPastLimit) return Written;
  return Out.Unwritten > CountCeiling - Written ? CountCeiling : Written + Out.Unwritten;
#endif
}

UINTN FormatCore(void* Buffer, UINTN MaxChars, UINTN Flags, const void* Format,
                 const FormatArgs* Arguments) {
  return FormatCoreWithMode(Buffer, MaxChars, Flags, Format, Arguments, FormatMode{});
}
