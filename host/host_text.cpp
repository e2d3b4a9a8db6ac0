// SPDX-License-Identifier: MIT
#include "host/host_text.h"
#include <bit>
#include <cstring>

namespace {

// Converts text between UTF-8 and UCS-2 and writes it out as escaped lines, JSON literals or
// hexadecimal. The general conversions go one character at a time through DecodeUtf8 and
// AppendUtf8, with surrogate pairs joined or split on the way. NarrowAsciiInPlace and WidenAscii
// are quick roads for plain ASCII: they work on runs of 16, 8 and 4 characters, finish singly, and
// report failure at a character from 0x80 up. The functions share no changing state, just constant
// tables.
constexpr char HexDigits[] = "0123456789ABCDEF";

// The lead byte tells the length and each later byte carries six bits: U+20AC becomes E2 82 AC.
// Surrogates are not checked here, so callers join, escape or replace them first.
void AppendUtf8(std::string* Out, char32_t Code) {
  if (Code < 0x80) {
    Out->push_back(static_cast<char>(Code));
  } else if (Code < 0x800) {
    Out->push_back(static_cast<char>(0xC0 | (Code >> 6)));
    Out->push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else if (Code < 0x10000) {
    Out->push_back(static_cast<char>(0xE0 | (Code >> 12)));
    Out->push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else {
    Out->push_back(static_cast<char>(0xF0 | (Code >> 18)));
    Out->push_back(static_cast<char>(0x80 | ((Code >> 12) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
    Out->push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  }
}

void AppendEscape(std::string* Out, char Kind, unsigned Value, int Digits) {
  Out->push_back('\\');
  Out->push_back(Kind);
  // Starts at the highest digit: four digits use shifts 12, 8, 4 and 0. Bits above the requested
  // digits are dropped.
  for (int Shift = 4 * (Digits - 1); Shift >= 0; Shift -= 4)
    Out->push_back(HexDigits[(Value >> Shift) & 0xF]);
}

bool IsHighSurrogate(char32_t Code) {
  return Code >= 0xD800 && Code <= 0xDBFF;
}
bool IsLowSurrogate(char32_t Code) {
  return Code >= 0xDC00 && Code <= 0xDFFF;
}

// Decodes one UTF-8 sequence at Text[*At]; false for a malformed one.
bool DecodeUtf8(const std::string& Text, size_t* At, char32_t* Code) {
  // The position and the code are written on success alone, so after a failure the caller still
  // stands at the bad sequence's first byte. The caller must ensure that *At lies inside the text.
  const auto Lead = static_cast<unsigned char>(Text[*At]);
  size_t Extra;
  char32_t Value;
  // The smallest value that needs this many bytes. C1 BF decodes to 0x7F, below the 0x80 of a
  // two-byte form, and is refused.
  char32_t Least;
  if (Lead < 0x80) {
    *Code = Lead;
    ++*At;
    return true;
  } else if ((Lead & 0xE0) == 0xC0) {
    Extra = 1, Value = Lead & 0x1F, Least = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Extra = 2, Value = Lead & 0x0F, Least = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Extra = 3, Value = Lead & 0x07, Least = 0x10000;
  } else {
    return false;
  }
  // The bytes left include the lead, so a sequence needs more than Extra of them; this keeps the
  // loop below inside the text.
  if (Text.size() - *At <= Extra) return false;
  for (size_t K = 1; K <= Extra; ++K) {
    const auto Next = static_cast<unsigned char>(Text[*At + K]);
    if ((Next & 0xC0) != 0x80) return false;
    Value = (Value << 6) | (Next & 0x3F);
  }
  // Overlong forms, encoded surrogates and values past U+10FFFF are not UTF-8.
  if (Value < Least || Value > 0x10FFFF || IsHighSurrogate(Value) || IsLowSurrogate(Value))
    return false;
  *Code = Value;
  *At += Extra + 1;
  return true;
}

// UCS-2 to UTF-8; OneLine escapes what would break a line and unpaired surrogates,
// otherwise an unpaired surrogate becomes U+FFFD.
std::string Ucs2ToText(const CHAR16* Text, size_t Count, bool OneLine) {
  constexpr char32_t Replacement = 0xFFFD;
  std::string Out;
  Out.reserve(Count);
  for (size_t I = 0; I < Count; ++I) {
    const char32_t Code = Text[I];
    if (OneLine && (Code < 0x20 || Code == 0x7F)) {
      AppendEscape(&Out, 'x', Code, 2);
    } else if (IsHighSurrogate(Code) && I + 1 < Count && IsLowSurrogate(Text[I + 1])) {
      AppendUtf8(&Out, 0x10000 + ((Code - 0xD800) << 10) + (Text[I + 1] - 0xDC00));
      ++I;
    } else if (IsHighSurrogate(Code) || IsLowSurrogate(Code)) {
      if (OneLine)
        AppendEscape(&Out, 'u', Code, 4);
      else
        AppendUtf8(&Out, Replacement);
    } else {
      AppendUtf8(&Out, Code);
    }
  }
  return Out;
}

} // namespace

std::optional<std::u16string> Utf8ToUcs2(const std::string& Text, Utf8Problem* Problem,
                                         bool Pairs) {
  std::u16string Out;
  // The byte count is enough room for the units: one to three bytes give one unit, and four bytes
  // give at most two.
  Out.reserve(Text.size());
  // Characters read, which a surrogate pair makes fewer than the units written.
  for (size_t At = 0, Characters = 0; At < Text.size(); ++Characters) {
    char32_t Code;
    if (!DecodeUtf8(Text, &At, &Code)) {
      *Problem = {Utf8Problem::Malformed, Characters};
      return std::nullopt;
    }
    if (Code > 0xFFFF && Pairs) {
      // The reverse of joining a pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
      // D83D and lower ten bits 0x200 give DE00.
      Out.push_back(static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10)));
      Out.push_back(static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF)));
      continue;
    }
    if (Code > 0xFFFF) {
      *Problem = {Utf8Problem::BeyondUcs2, Characters};
      return std::nullopt;
    }
    if (Code == 0) {
      *Problem = {Utf8Problem::ZeroCharacter, Characters};
      return std::nullopt;
    }
    Out.push_back(static_cast<char16_t>(Code));
  }
  return Out;
}

std::optional<std::u16string> Utf8ToUcs2(const std::string& Text, std::string* Error, bool Pairs) {
  // Indexed by Utf8Problem::Kind, so the order must follow that enumeration.
  static constexpr const char* Reasons[] = {"malformed UTF-8", "character beyond U+FFFF",
                                            "zero character"};
  Utf8Problem Problem;
  auto Converted = Utf8ToUcs2(Text, &Problem, Pairs);
  if (!Converted)
    *Error =
        std::string(Reasons[Problem.What]) + " at character " + std::to_string(Problem.Character);
  return Converted;
}

// The ASCII roads below pack and unpack UCS-2 units in 64-bit words.
static_assert(std::endian::native == std::endian::little);

namespace {

// Runs of 16, 8 and 4 characters at a time, as 8-bit and UCS-2 vectors the compiler maps to
// the machine's own; a run is ASCII when no high bit is set.
template <size_t N> using ByteRun = unsigned char __attribute__((vector_size(N)));
template <size_t N> using UnitRun = CHAR16 __attribute__((vector_size(2 * N)));
constexpr UINT64 HighBitsOfBytes = 0x8080808080808080ull;
// Covers bits 7 to 15 of each unit, so any unit from 0x80 up is caught, including one such as
// 0x0100 whose low byte is zero.
constexpr UINT64 HighBitsOfUnits = 0xFF80FF80FF80FF80ull;

// Ors the run's words together and tests the mask once. A run of four 8-bit characters is just 4
// bytes, so it is read as a 32-bit word; a 64-bit read would pass its end.
template <typename Run> bool AllBelow(const Run& Chars, UINT64 HighBits) {
  UINT64 Seen = 0;
  if constexpr (sizeof(Run) < 8) {
    UINT32 Word;
    std::memcpy(&Word, &Chars, sizeof Word);
    Seen = Word;
  } else {
    UINT64 Words[sizeof(Run) / 8];
    std::memcpy(Words, &Chars, sizeof Words);
    for (UINT64 Word : Words)
      Seen |= Word;
  }
  return (Seen & HighBits) == 0;
}

// Narrows runs of N characters from *I on while they are ASCII; false at a run that is not.
template <size_t N> bool NarrowRuns(unsigned char* Bytes, size_t Count, size_t* I) {
  // The index is shared by the successive run sizes, each resuming where the last stopped: 30
  // characters go as 16, 8 and 4, leaving 2 for the caller's loop.
  for (; *I + N <= Count; *I += N) {
    UnitRun<N> Units;
    // Copying through memcpy allows any alignment, and takes the whole run out before the narrow
    // bytes are stored over the same storage.
    std::memcpy(&Units, Bytes + 2 * *I, sizeof Units);
    if (!AllBelow(Units, HighBitsOfUnits)) return false;
    const ByteRun<N> Narrow = __builtin_convertvector(Units, ByteRun<N>);
    std::memcpy(Bytes + *I, &Narrow, sizeof Narrow);
  }
  return true;
}

// Out must not overlap the unread part of Text, since the output grows two bytes for each one
// read.
template <size_t N> bool WidenRuns(const char* Text, size_t Count, CHAR16* Out, size_t* I) {
  for (; *I + N <= Count; *I += N) {
    ByteRun<N> Chars;
    std::memcpy(&Chars, Text + *I, sizeof Chars);
    if (!AllBelow(Chars, HighBitsOfBytes)) return false;
    const UnitRun<N> Wide = __builtin_convertvector(Chars, UnitRun<N>);
    std::memcpy(Out + *I, &Wide, sizeof Wide);
  }
  return true;
}

} // namespace

char* NarrowAsciiInPlace(CHAR16* Text, size_t Count) {
  // Character I moves from byte 2I to byte I: each run is read before its bytes are
  // written, and no write reaches a byte still to be read.
  auto* Bytes = reinterpret_cast<unsigned char*>(Text);
  size_t I = 0;
  // A failed run stops the narrower ones, and the loop below resumes at its first character to
  // find the exact unit that is not ASCII. The last result can be ignored because that loop
  // handles both outcomes.
  if (NarrowRuns<16>(Bytes, Count, &I) && NarrowRuns<8>(Bytes, Count, &I))
    NarrowRuns<4>(Bytes, Count, &I);
  for (; I < Count; ++I) {
    const CHAR16 Unit = static_cast<CHAR16>(Bytes[2 * I] | Bytes[2 * I + 1] << 8);
    if (Unit >= 0x80) {
      // Not ASCII after all: the I characters narrowed so far widen back, top down, to
      // the very units they were.
      while (I-- > 0) {
        Bytes[2 * I] = Bytes[I];
        Bytes[2 * I + 1] = 0;
      }
      return nullptr;
    }
    Bytes[I] = static_cast<unsigned char>(Unit);
  }
  // The storage needs a byte at index Count; with Count 0 that means room beyond the empty text.
  Bytes[Count] = 0;
  return reinterpret_cast<char*>(Bytes);
}

bool WidenAscii(const char* Text, size_t Count, CHAR16* Out) {
  size_t I = 0;
  // Unlike the narrowing, a failure needs no undoing because Text is unchanged, so it returns at
  // once.
  if (!WidenRuns<16>(Text, Count, Out, &I) || !WidenRuns<8>(Text, Count, Out, &I) ||
      !WidenRuns<4>(Text, Count, Out, &I))
    return false;
  for (; I < Count; ++I) {
    const auto Byte = static_cast<unsigned char>(Text[I]);
    if (Byte >= 0x80) return false;
    Out[I] = Byte;
  }
  Out[Count] = 0;
  return true;
}

std::string Ucs2ToLine(const CHAR16* Text, size_t Count) {
  return Ucs2ToText(Text, Count, true);
}

std::string Ucs2ToUtf8(const CHAR16* Text, size_t Count) {
  return Ucs2ToText(Text, Count, false);
}

namespace {

void AppendJsonCharacter(std::string* Out, char32_t Code) {
  switch (Code) {
  case u'"':
    *Out += "\\\"";
    return;
  case u'\\':
    *Out += "\\\\";
    return;
  case u'\n':
    *Out += "\\n";
    return;
  case u'\t':
    *Out += "\\t";
    return;
  case u'\r':
    *Out += "\\r";
    return;
  }
  // JsonString joins pairs before calling, so a surrogate arriving here is unpaired and must be
  // escaped, having no UTF-8 form.
  if (Code < 0x20 || IsHighSurrogate(Code) || IsLowSurrogate(Code))
    AppendEscape(Out, 'u', Code, 4);
  else
    AppendUtf8(Out, Code);
}

} // namespace

std::string JsonString(const CHAR16* Text, size_t Count) {
  std::string Out = "\"";
  for (size_t I = 0; I < Count; ++I) {
    const char32_t Code = Text[I];
    if (IsHighSurrogate(Code) && I + 1 < Count && IsLowSurrogate(Text[I + 1])) {
      AppendUtf8(&Out, 0x10000 + ((Code - 0xD800) << 10) + (Text[I + 1] - 0xDC00));
      ++I;
    } else {
      AppendJsonCharacter(&Out, Code);
    }
  }
  return Out + "\"";
}

std::string JsonString(const std::string& Utf8) {
  std::string Out = "\"";
  for (size_t At = 0; At < Utf8.size();) {
    char32_t Code;
    if (!DecodeUtf8(Utf8, &At, &Code)) {
      // Skips one byte and tries again, so valid text after a fault survives: E2 followed by "("
      // gives U+FFFD and then "(".
      Code = 0xFFFD;
      ++At;
    }
    AppendJsonCharacter(&Out, Code);
  }
  return Out + "\"";
}

std::string QuoteInput(const std::string& Text) {
  std::string Out = "\"";
  for (char C : Text) {
    // Unsigned, because where char is signed a byte such as C3 would be negative and pass for a
    // control character. Bytes from 0x80 up are copied, keeping UTF-8 sequences whole.
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte < 0x20 || Byte == 0x7F)
      AppendEscape(&Out, 'x', Byte, 2);
    else
      Out.push_back(C);
  }
  return Out + "\"";
}

std::string BytesToHex(const void* Bytes, size_t Count) {
  std::string Out;
  Out.reserve(2 * Count);
  const auto* P = static_cast<const UINT8*>(Bytes);
  for (size_t I = 0; I < Count; ++I) {
    // High digit first, so byte 0x1F becomes "1F".
    Out.push_back(HexDigits[P[I] >> 4]);
    Out.push_back(HexDigits[P[I] & 0xF]);
  }
  return Out;
}
