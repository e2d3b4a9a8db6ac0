// SPDX-License-Identifier: MIT
// Number parsers for parameter text. Every scan stops at the terminator or after
// MaxStringLength + 1 characters, whichever comes first, and the length check of the
// status routines is folded into the same pass as the digits.
#include "base/number.h"
#include "base/unaligned.h"

namespace {

constexpr UINTN AllOnes = ~static_cast<UINTN>(0);
// Characters examined at most: one past the longest accepted text, where its terminator sits.
constexpr UINTN LengthBound = MaxStringLength + 1;
constexpr UINT8 NotADigit = 0xFF;

struct DigitTable {
  UINT8 Value[128];
};

constexpr DigitTable MakeDigitTable() {
  DigitTable Table{};
  for (UINT8& Value : Table.Value)
    Value = NotADigit;
  for (int Char = '0'; Char <= '9'; ++Char)
    Table.Value[Char] = static_cast<UINT8>(Char - '0');
  for (int Char = 'A'; Char <= 'F'; ++Char) {
    Table.Value[Char] = static_cast<UINT8>(Char - 'A' + 10);
    Table.Value[Char + ('a' - 'A')] = static_cast<UINT8>(Char - 'A' + 10);
  }
  return Table;
}

constexpr DigitTable Digits = MakeDigitTable();

template <UINTN Radix> inline UINTN DigitOf(CHAR16 Char) {
  const UINTN Value = Char < 128 ? Digits.Value[Char] : NotADigit;
  return Value < Radix ? Value : NotADigit;
}

inline bool IsBlank(CHAR16 Char) {
  return Char == u' ' || Char == u'\t';
}
inline bool IsX(CHAR16 Char) {
  return Char == u'x' || Char == u'X';
}

// Index of the terminator at or after From, or LengthBound when the text is too long.
inline UINTN TerminatorFrom(const CHAR16* String, UINTN From) {
  while (From < LengthBound && String[From] != 0)
    ++From;
  return From;
}

// The scan from At, where the leading blanks end, in radix 10 or 16. Inlined into each
// radix's scan, where the radix is a constant.
[[gnu::always_inline]] inline NumberScan ScanDigits(const CHAR16* String, UINTN At,
                                                    bool TerminatorKnown, UINTN Radix) {
  const NumberScan Refused{EFI_INVALID_PARAMETER, 0, String};
  const UINTN ZerosFrom = At;
  while (At < LengthBound && String[At] == u'0')
    ++At;

  NumberScan Result{EFI_SUCCESS, 0, String};
  bool MisplacedX = false;
  if (Radix == 16) {
    if (At < LengthBound && IsX(String[At])) {
      // Only "0x" introduces digits; a bare 'x' means no number at all.
      MisplacedX = At == ZerosFrom;
      if (!MisplacedX) ++At;
    }
  }
  if (!MisplacedX) {
    UINTN Value = 0;
    for (; At < LengthBound; ++At) {
      const UINTN Digit = String[At] < 128 ? Digits.Value[String[At]] : NotADigit;
      if (Digit >= Radix) break;
      // Value * Radix + Digit above all ones, without dividing.
      if (__builtin_mul_overflow(Value, Radix, &Value) ||
          __builtin_add_overflow(Value, Digit, &Value)) {
        Value = AllOnes;
        Result.Status = EFI_UNSUPPORTED;
        break;
      }
    }
    Result.Value = Value;
    Result.End = String + At;
  }
  if (!TerminatorKnown && TerminatorFrom(String, At) == LengthBound) return Refused;
  return Result;
}

#if defined(__OPTIMIZE_SIZE__)
// Built for size, one scan serves both radixes.
[[gnu::noinline]] NumberScan ScanDigitsOfRadix(const CHAR16* String, UINTN At, bool TerminatorKnown,
                                               UINTN Radix) {
  return ScanDigits(String, At, TerminatorKnown, Radix);
}
#endif

template <UINTN Radix>
NumberScan ScanAfterBlanks(const CHAR16* String, UINTN At, bool TerminatorKnown) {
#if defined(__OPTIMIZE_SIZE__)
  return ScanDigitsOfRadix(String, At, TerminatorKnown, Radix);
#else
  return ScanDigits(String, At, TerminatorKnown, Radix);
#endif
}

template <UINTN Radix> NumberScan ScanNumber(const CHAR16* String, bool TerminatorKnown) {
  if (String == nullptr) return NumberScan{EFI_INVALID_PARAMETER, 0, String};
  UINTN At = 0;
  while (At < LengthBound && IsBlank(String[At]))
    ++At;
  return ScanAfterBlanks<Radix>(String, At, TerminatorKnown);
}

EFI_STATUS Store(const NumberScan& Scan, CHAR16** EndPointer, UINTN* Data) {
  if (Scan.Status == EFI_INVALID_PARAMETER) return Scan.Status;
  if (EndPointer != nullptr) *EndPointer = const_cast<CHAR16*>(Scan.End);
  *Data = Scan.Value;
  return Scan.Status;
}

// The value-only routines fold a refused text into 0.
UINTN ValueOf(const NumberScan& Scan) {
  return Scan.Status == EFI_INVALID_PARAMETER ? 0 : Scan.Value;
}

} // namespace

UINTN HexDigitValue(CHAR16 Char) {
  if (Char >= u'0' && Char <= u'9') return static_cast<UINTN>(Char - u'0');
  UINTN Upper = Char;
  if (Char >= u'a' && Char <= u'z') Upper -= 0x20;
  return Upper - 0x37;
}

UINTN WideLengthBounded(const CHAR16* String, UINTN MaxCount) {
  if (String == nullptr) return 0;
  // The string may stand unaligned inside a node, so it is read through bytes.
  const UINT8* Bytes = reinterpret_cast<const UINT8*>(String);
  UINTN Length = 0;
  while (Length < MaxCount && ReadU16(Bytes + 2 * Length) != 0)
    ++Length;
  return Length;
}

UINTN NarrowLengthBounded(const CHAR8* String) {
  if (String == nullptr) return 0;
  UINTN Length = 0;
  while (Length < LengthBound && String[Length] != 0)
    ++Length;
  return Length;
}

NumberScan ScanDecimal(const CHAR16* String, bool TerminatorKnown) {
  return ScanNumber<10>(String, TerminatorKnown);
}

NumberScan ScanHex(const CHAR16* String, bool TerminatorKnown) {
  return ScanNumber<16>(String, TerminatorKnown);
}

EFI_STATUS ParseDecimal(const CHAR16* String, CHAR16** EndPointer, UINTN* Data) {
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  return Store(ScanNumber<10>(String, false), EndPointer, Data);
}

EFI_STATUS ParseHex(const CHAR16* String, CHAR16** EndPointer, UINTN* Data) {
  if (Data == nullptr) return EFI_INVALID_PARAMETER;
  return Store(ScanNumber<16>(String, false), EndPointer, Data);
}

UINTN ParseHexLoose(const CHAR16* String) {
  return ValueOf(ScanNumber<16>(String, false));
}

UINTN ParseNumber(const CHAR16* String) {
  if (String == nullptr) return 0;
#if !defined(__OPTIMIZE_SIZE__)
  // Fast builds: the forms printers write, "0x" and at most 16 hexadecimal digits or at most
  // 19 decimal digits, each running to the terminator, are read in one pass; they cannot
  // overflow. Any other text takes the scans below.
  if (String[0] == u'0' && IsX(String[1])) {
    UINTN Value = 0;
    UINTN At = 2;
    for (UINTN Digit; At < 18 && (Digit = DigitOf<16>(String[At])) != NotADigit; ++At)
      Value = Value << 4 | Digit;
    if (String[At] == 0) return Value;
  } else {
    UINTN Value = 0;
    UINTN At = 0;
    for (UINTN Digit; At < 19 && (Digit = DigitOf<10>(String[At])) != NotADigit; ++At)
      Value = Value * 10 + Digit;
    if (At != 0 && String[At] == 0) return Value;
  }
#endif
  // The radix: hexadecimal when spaces and zeros lead to an 'x'. The scan skips spaces and
  // tabs, so past a tab it is decimal, and otherwise it starts where the spaces end.
  UINTN At = 0;
  while (At < LengthBound && String[At] == u' ')
    ++At;
  bool Hex = false;
  if (At < LengthBound && String[At] == u'\t') {
    while (At < LengthBound && IsBlank(String[At]))
      ++At;
  } else {
    UINTN Zeros = At;
    while (Zeros < LengthBound && String[Zeros] == u'0')
      ++Zeros;
    Hex = Zeros < LengthBound && IsX(String[Zeros]);
  }
  return ValueOf(Hex ? ScanAfterBlanks<16>(String, At, false)
                     : ScanAfterBlanks<10>(String, At, false));
}

void ParseNumber64(const CHAR16* String, void* Value) {
  if (Value == nullptr) return;
  WriteU64(Value, ParseNumber(String));
}

EFI_STATUS HexTextToBytes(const CHAR16* String, UINTN Length, UINT8* Buffer, UINTN BufferSize) {
  if (String == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (Length > MaxStringLength || Length % 2 != 0) return EFI_INVALID_PARAMETER;
  if (BufferSize < Length / 2) return EFI_BUFFER_TOO_SMALL;
#if !defined(__OPTIMIZE_SIZE__)
  // Fast builds: up to 64 bytes convert in one pass into a local copy, written out only once
  // every digit has converted. A digit is read only after the one before it converted.
  constexpr UINTN LocalBytes = 64;
  if (Length / 2 <= LocalBytes) {
    UINT8 Local[LocalBytes];
    for (UINTN Byte = 0; Byte < Length / 2; ++Byte) {
      const UINTN High = DigitOf<16>(String[2 * Byte]);
      if (High == NotADigit) return EFI_UNSUPPORTED;
      const UINTN Low = DigitOf<16>(String[2 * Byte + 1]);
      if (Low == NotADigit) return EFI_UNSUPPORTED;
      Local[Byte] = static_cast<UINT8>(High << 4 | Low);
    }
    __builtin_memcpy(Buffer, Local, Length / 2);
    return EFI_SUCCESS;
  }
#endif
  // Check every digit before the first write; a terminator stops the check as a non-digit.
  for (UINTN At = 0; At < Length; ++At) {
    if (DigitOf<16>(String[At]) == NotADigit) return EFI_UNSUPPORTED;
  }
  for (UINTN Byte = 0; Byte < Length / 2; ++Byte) {
    Buffer[Byte] =
        static_cast<UINT8>(DigitOf<16>(String[2 * Byte]) << 4 | DigitOf<16>(String[2 * Byte + 1]));
  }
  return EFI_SUCCESS;
}
