// The formatted print engine in three pieces: a directive reader, one
// converter per kind of conversion, and one bounded writer that also counts.
#include "print/format.h"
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
constexpr UINTN DigitScratchBytes = 24; // a zero byte, then up to 20 decimal digits
constexpr UINTN FirstErrorIndex = 5;    // error k is entry k + 5
constexpr UINTN LastErrorCode = 33;
constexpr UINTN LastWarningCode = 5;

constexpr CHAR8 DigitCharacters[] = "0123456789ABCDEF";
constexpr CHAR8 NullStringText[] = "<null string>";
constexpr CHAR8 NullGuidText[] = "<null guid>";
constexpr CHAR8 NullTimeText[] = "<null time>";
constexpr CHAR8 LineBreakText[] = "\r\n";
constexpr CHAR8 CarriageReturnText[] = "\r";
constexpr CHAR8 GuidFormat[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
constexpr CHAR8 TimeFormat[] = "%02d/%02d/%04d  %02d:%02d";
constexpr CHAR8 StatusCodeFormat[] = "%08X";

// ---- The bounded writer: every output character goes through it. ----

struct Writer {
  UINT8* Position; // next slot; null in count-only mode
  UINT8* Limit;    // the slot kept for the terminator
  UINTN Counted;   // count-only mode
  UINTN CharSize;  // 1 or 2
};

inline bool Full(const Writer& Out) {
  return Out.Position != nullptr && Out.Position >= Out.Limit;
}

// Huge widths and precisions (from "*" or a long digit run) must not wrap the count
// around to a small number a caller would size a buffer by. It stops at the largest
// signed value, so a caller's count + 1 for the terminator still cannot wrap.
constexpr UINTN CountCeiling = ~UINTN{0} >> 1;

inline void CountUp(Writer& Out, UINT64 Count) {
  Out.Counted = Count > CountCeiling - Out.Counted ? CountCeiling : Out.Counted + Count;
}

inline void Put(Writer& Out, CHAR16 Character) {
  if (Out.Position == nullptr) {
    CountUp(Out, 1);
    return;
  }
  if (Out.Position >= Out.Limit) return;
  Out.Position[0] = static_cast<UINT8>(Character);
  if (Out.CharSize == 2) Out.Position[1] = static_cast<UINT8>(Character >> 8);
  Out.Position += Out.CharSize;
}

void Fill(Writer& Out, UINT64 Count, CHAR16 Character) {
  if (Out.Position == nullptr) {
    CountUp(Out, Count);
    return;
  }
  const UINT64 Room = static_cast<UINT64>(Out.Limit - Out.Position) >> (Out.CharSize - 1);
  if (Count != 0)
    Out.Position =
        FillChars(Out.Position, Out.Limit, static_cast<INT64>(Count < Room ? Count : Room),
                  Character, Out.CharSize);
}

// UCS-2 text often stands at an odd address inside a node, so every text and format
// character is read through bytes: Size is 1 for 8-bit text, 2 for UCS-2 text.
template <UINTN Size> inline CHAR16 CharAt(const UINT8* Text, UINTN Index) {
  if constexpr (Size == 2)
    return ReadU16(Text + 2 * Index);
  else
    return Text[Index];
}

// Length characters of Size bytes each, as output characters of CharSize bytes.
template <UINTN Size>
UINT8* CopyChars(UINT8* To, const UINT8* From, UINT64 Length, UINTN CharSize) {
  if (CharSize == 1) {
    for (UINT64 I = 0; I < Length; ++I)
      To[I] = From[Size * I];
    return To + Length;
  }
#pragma clang loop vectorize(disable) interleave(disable)
  for (UINT64 I = 0; I < Length; ++I) {
    To[2 * I] = From[Size * I];
    To[2 * I + 1] = Size == 2 ? From[Size * I + 1] : 0;
  }
  return To + 2 * Length;
}

void PutText(Writer& Out, const void* Text, UINT64 Length, bool Wide) {
  if (Out.Position == nullptr) {
    CountUp(Out, Length);
    return;
  }
  const UINT64 Room = static_cast<UINT64>(Out.Limit - Out.Position) >> (Out.CharSize - 1);
  if (Length > Room) Length = Room;
  const UINT8* From = static_cast<const UINT8*>(Text);
  Out.Position = Wide ? CopyChars<2>(Out.Position, From, Length, Out.CharSize)
                      : CopyChars<1>(Out.Position, From, Length, Out.CharSize);
}

inline bool IsPlain(CHAR16 Character) {
  return Character > '%' ||
         (Character != '%' && Character != '\n' && Character != '\r' && Character != 0);
}

// Copies the run of plain format characters at Index; returns the index after it.
template <UINTN Size> UINTN CopyPlainRun(Writer& Out, const UINT8* Format, UINTN Index) {
  UINTN End = Index;
  while (IsPlain(CharAt<Size>(Format, End)))
    ++End;
  PutText(Out, Format + Size * Index, End - Index, Size == 2);
  return End;
}

// ---- The directive reader. ----

struct FormatText {
  const UINT8* Chars;
  bool Ucs2;
  CHAR16 At(UINTN Index) const { return Ucs2 ? CharAt<2>(Chars, Index) : CharAt<1>(Chars, Index); }
};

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

// Reads the modifiers after "%" at Index, taking the values of "*" from the arguments.
Directive ReadDirective(const FormatText& Format, UINTN Index, UINTN Flags,
                        ArgumentCursor& Arguments) {
  Directive Read = {Flags, 0, 1, 0, Index};
  for (;; ++Index) {
    const CHAR16 Character = Format.At(Index);
    UINT64 Value = 0;
    switch (Character) {
    case '-':
      Read.Flags |= FlagLeftJustify;
      continue;
    case '+':
      Read.Flags |= FlagPlusSign;
      continue;
    case ' ':
      Read.Flags |= FlagSpaceSign;
      continue;
    case ',':
      Read.Flags |= FlagCommaGroups;
      continue;
    case 'l':
    case 'L':
      Read.Flags |= FlagValue64;
      continue;
    case '.':
      Read.Flags |= FlagPrecisionSet;
      continue;
    case '*':
      Value = Arguments.Take();
      break;
    case '0':
      if ((Read.Flags & FlagPrecisionSet) == 0) Read.Flags |= FlagZeroPad;
      [[fallthrough]];
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      for (; IsDigit(Format.At(Index)); ++Index)
        Value = Value * 10 + (Format.At(Index) - '0');
      --Index;
      break;
    default:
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

void EmitText(Writer& Out, const Directive& Field, const void* Text) {
  const bool Wide = (Field.Flags & FlagTextUcs2) != 0;
  const bool Bounded = (Field.Flags & FlagPrecisionSet) != 0;
  const UINT8* Chars = static_cast<const UINT8*>(Text);
  UINT64 Length = 0;
  if (Wide) {
    while ((!Bounded || Length < Field.Precision) && CharAt<2>(Chars, Length) != 0)
      ++Length;
  } else {
    while ((!Bounded || Length < Field.Precision) && Chars[Length] != 0)
      ++Length;
  }
  const UINT64 Content = Larger(Field.Precision, Length);
  PadBefore(Out, Field, Content);
  Fill(Out, Content - Length, ' ');
  PutText(Out, Text, Length, Wide);
  PadAfter(Out, Field, Content);
}

// Digits are generated least significant first and stored from the end of the
// scratch back, so they read forward from the returned index.
UINTN MakeDigits(UINT64 Value, bool Hex, CHAR8 (&Digits)[DigitScratchBytes]) {
  UINTN First = DigitScratchBytes;
  do {
    if (Hex) {
      Digits[--First] = DigitCharacters[Value & 0xF];
      Value >>= 4;
    } else {
      Digits[--First] = DigitCharacters[Value % 10];
      Value /= 10;
    }
  } while (Value != 0);
  return First;
}

// The integer directives printers use most, "%x", "%08X", "%lx", "%d", "%2u" and the
// like: an optional "0", at most one width digit, an optional "l", and no sign,
// justification, grouping or precision. They print exactly as the general converter
// prints them, with far less work. Index is just past the "%"; returns the index past
// the directive, or 0 when the directive is not of this shape.
template <UINTN Size>
UINTN EmitPlainInteger(Writer& Out, const UINT8* Format, UINTN Index, ArgumentCursor& Arguments) {
  bool ZeroPad = CharAt<Size>(Format, Index) == '0';
  if (ZeroPad) ++Index;
  UINT64 Width = 0;
  const CHAR16 WidthDigit = CharAt<Size>(Format, Index);
  if (WidthDigit >= '1' && WidthDigit <= '9') {
    Width = static_cast<UINT64>(WidthDigit - '0');
    ++Index;
  } else if (ZeroPad) {
    return 0;
  }
  const bool Value64 = CharAt<Size>(Format, Index) == 'l';
  if (Value64) ++Index;
  const CHAR16 Conversion = CharAt<Size>(Format, Index);
  if (Conversion != 'x' && Conversion != 'X' && Conversion != 'd' && Conversion != 'u') return 0;

  const UINT64 Slot = Arguments.Take();
  UINT64 Value = Value64             ? Slot
                 : Conversion == 'd' ? static_cast<UINT64>(static_cast<INT32>(Slot))
                                     : static_cast<UINT32>(Slot);
  const bool Negative = Conversion == 'd' && static_cast<INT64>(Value) < 0;
  if (Negative) Value = 0 - Value;
  CHAR8 Digits[DigitScratchBytes];
  const UINTN First = MakeDigits(Value, Conversion == 'x' || Conversion == 'X', Digits);
  const UINT64 Length = DigitScratchBytes - First + (Negative ? 1 : 0);
  ZeroPad |= Conversion == 'X';
  if (Width > Length && !ZeroPad) Fill(Out, Width - Length, ' ');
  if (Negative) Put(Out, '-');
  if (Width > Length && ZeroPad) Fill(Out, Width - Length, '0');
  PutText(Out, Digits + First, DigitScratchBytes - First, false);
  return Index + 1;
}

void EmitInteger(Writer& Out, Directive& Field, ArgumentCursor& Arguments) {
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
    PutText(Out, Digits + First, Count, false);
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

// The GUID, time and status texts, formatted through the engine into Scratch. Kept out
// of line so that their argument slots stay out of the engine's frame, which the nested
// call repeats.
[[gnu::noinline]] const CHAR8* GuidText(const void* Guid, CHAR8* Scratch) {
  if (Guid == nullptr) return NullGuidText;
  const UINT8* Bytes = static_cast<const UINT8*>(Guid); // often unaligned inside a node
  PrintWithFlags(Scratch, TextScratchChars, 0, GuidFormat, ReadU32(Bytes), ReadU16(Bytes + 4),
                 ReadU16(Bytes + 6), Bytes[8], Bytes[9], Bytes[10], Bytes[11], Bytes[12], Bytes[13],
                 Bytes[14], Bytes[15]);
  return Scratch;
}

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

// Line feed, line feed + carriage return, carriage return + line feed: one break.
// Returns the text and moves Index past the characters it takes.
const CHAR8* LineBreak(const FormatText& Format, UINTN& Index) {
  const CHAR16 Character = Format.At(Index++);
  const CHAR16 Partner = Character == '\n' ? '\r' : '\n';
  if (Format.At(Index) == Partner) {
    ++Index;
    return LineBreakText;
  }
  return Character == '\n' ? LineBreakText : CarriageReturnText;
}

// Formats the directive after "%" at Index; returns the index of the next format character.
UINTN EmitDirective(Writer& Out, const FormatText& Format, UINTN Index, UINTN Flags,
                    ArgumentCursor& Arguments) {
  Directive Field = ReadDirective(Format, Index, Flags, Arguments);
  UINTN Next = Field.End + 1;
  CHAR8 Scratch[TextScratchChars];
  CHAR16 Single[2] = {Field.Conversion, 0};
  const void* Text = Single;
  Field.Flags |= FlagTextUcs2;
  switch (Field.Conversion) {
  case 'd':
  case 'u':
  case 'x':
  case 'X':
  case 'p':
    Field.Flags &= ~FlagTextUcs2;
    EmitInteger(Out, Field, Arguments);
    return Next;
  case 'c':
    Single[0] = static_cast<CHAR16>(Arguments.Take());
    break;
  case 'a':
  case 's':
  case 'S':
    if ((Field.Flags & FlagPrecisionSet) == 0) Field.Precision = 0;
    Text = reinterpret_cast<const void*>(static_cast<UINTN>(Arguments.Take()));
    if (Text == nullptr || Field.Conversion == 'a') Field.Flags &= ~FlagTextUcs2;
    if (Text == nullptr) Text = NullStringText;
    break;
  case 'g':
    Field.Flags &= ~FlagTextUcs2;
    Text = GuidText(reinterpret_cast<const void*>(static_cast<UINTN>(Arguments.Take())), Scratch);
    break;
  case 't':
    Field.Flags &= ~FlagTextUcs2;
    Text = TimeText(reinterpret_cast<const void*>(static_cast<UINTN>(Arguments.Take())), Scratch);
    break;
  case 'r':
    Field.Flags &= ~FlagTextUcs2;
    Text = StatusText(Arguments.Take(), Scratch);
    break;
  case '\n':
  case '\r':
    Field.Flags &= ~FlagTextUcs2;
    Next = Field.End;
    Text = LineBreak(Format, Next);
    break;
  case 0:
    Field.Precision = 0;
    Next = Field.End; // the terminator ends the main loop
    break;
  default:
    break; // the character itself
  }
  EmitText(Out, Field, Text);
  return Next;
}

} // namespace

UINTN FormatCore(void* Buffer, UINTN MaxChars, UINTN Flags, const void* Format,
                 const FormatArgs* Arguments) {
  const bool CountOnly = (Flags & FlagCountOnly) != 0;
  if (Format == nullptr) return 0;
  if (!CountOnly && (Buffer == nullptr || MaxChars == 0)) return 0;
  if (MaxChars > MaxStringLength) return 0;
  const FormatText Text = {static_cast<const UINT8*>(Format), (Flags & FlagFormatUcs2) != 0};
  const UINTN FormatLength =
      Text.Ucs2 ? WideLengthBounded(static_cast<const CHAR16*>(Format), MaxStringLength + 1)
                : NarrowLengthBounded(static_cast<const CHAR8*>(Format));
  if (FormatLength > MaxStringLength) return 0;

  Writer Out = {nullptr, nullptr, 0, (Flags & FlagOutputUcs2) ? 2u : 1u};
  if (!CountOnly) {
    Out.Position = static_cast<UINT8*>(Buffer);
    Out.Limit = Out.Position + Out.CharSize * (MaxChars - 1);
  }
  ArgumentCursor Cursor = {nullptr, 0, 0};
  if (Arguments != nullptr) Cursor = {Arguments->Slots, Arguments->Count, 0};
  const UINTN Caller = Flags & CallerFlags;

  UINTN Index = 0;
  for (CHAR16 Character; (Character = Text.At(Index)) != 0 && !Full(Out);) {
    if (Character == '%') {
      const UINTN Next = Text.Ucs2 ? EmitPlainInteger<2>(Out, Text.Chars, Index + 1, Cursor)
                                   : EmitPlainInteger<1>(Out, Text.Chars, Index + 1, Cursor);
      Index = Next != 0 ? Next : EmitDirective(Out, Text, Index + 1, Caller, Cursor);
    } else if (Character == '\n' || Character == '\r') {
      const CHAR8* Break = LineBreak(Text, Index);
      PutText(Out, Break, Break[1] != 0 ? 2 : 1, false);
    } else {
      Index = Text.Ucs2 ? CopyPlainRun<2>(Out, Text.Chars, Index)
                        : CopyPlainRun<1>(Out, Text.Chars, Index);
    }
  }

  if (CountOnly) return Out.Counted;
  // The output position never passes the limit, whose slot is the terminator's.
  Out.Position[0] = 0;
  if (Out.CharSize == 2) Out.Position[1] = 0;
  return static_cast<UINTN>(Out.Position - static_cast<UINT8*>(Buffer)) >> (Out.CharSize - 1);
}
