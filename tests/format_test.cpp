// SPDX-License-Identifier: MIT
#include "base/number.h"
#include "print/format.h"
#include "tests/test_support.h"
#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Packs the values as PackArgs does for a real call and copies the slots out, so a test can keep
// them in a table. The copy length comes from sizeof...(T), which makes Slots() an empty vector.
// Text, GUIDs and times travel as addresses, so what they point at must outlive the vector.
template <typename... T> std::vector<UINT64> Slots(T... Values) {
  const auto Packed = PackArgs(Values...);
  return std::vector<UINT64>(Packed.Slots, Packed.Slots + sizeof...(T));
}

// What one FormatCore call returned and left in the buffer. Terminated stays false when the result
// leaves no room for a zero inside MaxChars, so a text that fills the buffer completely fails the
// tests that expect it.
struct Output {
  UINTN Result;
  std::u16string Text; // the characters written, each widened
  bool Terminated;     // a zero character right after them
  bool GuardIntact;    // nothing written past MaxChars
};

// Filler for buffers before a call. It is not zero, so a terminator that was not written cannot be
// mistaken for one.
constexpr UINT8 Guard = 0xA5;

// Runs the engine with a format given as 8-bit text, in the chosen format and output widths.
Output Format(const std::string& Format, const std::vector<UINT64>& Values, bool FormatUcs2,
              bool OutputUcs2, UINTN MaxChars, UINTN Extra = 0) {
  // Where char is signed, the range constructor sign-extends characters from 0x80 up, so the loop
  // below cuts each back to its byte: 0xE9 becomes 0xFFE9 and then 0x00E9.
  std::u16string WideFormat(Format.begin(), Format.end());
  for (char16_t& C : WideFormat)
    C = static_cast<UINT8>(C);
  // The pointer carries no character width; FlagFormatUcs2 in Flags must agree with the choice
  // made here. Both strings live until the function returns, so the pointer stays valid during the
  // call.
  const void* FormatText =
      FormatUcs2 ? static_cast<const void*>(WideFormat.c_str()) : Format.c_str();
  const UINTN Size = OutputUcs2 ? 2 : 1;
  // Four characters beyond MaxChars catch an overrun. With MaxChars 200 and UCS-2 output the
  // buffer has 408 bytes, and the last 8 must still hold Guard afterwards.
  std::vector<UINT8> Buffer((MaxChars + 4) * Size, Guard);
  const FormatArgs Arguments = {Values.data(), Values.size()};
  // Extra is merged in last so a test can add flag bits that have nothing to do with the two
  // widths.
  const UINTN Flags = (FormatUcs2 ? FlagFormatUcs2 : 0) | (OutputUcs2 ? FlagOutputUcs2 : 0) | Extra;
  Output Out{FormatCore(Buffer.data(), MaxChars, Flags, FormatText, &Arguments), {}, false, true};
  // Clamped so that a result larger than the room makes the comparisons fail instead of sending
  // the loop below past the buffer.
  const UINTN Shown = Out.Result < MaxChars ? Out.Result : MaxChars;
  // UCS-2 output is reassembled from bytes, low byte first, because the buffer is a byte vector.
  // 8-bit output is widened without a sign, so both widths can be compared with the same expected
  // text.
  for (UINTN I = 0; I < Shown; ++I)
    Out.Text.push_back(OutputUcs2 ? static_cast<char16_t>(Buffer[2 * I] | Buffer[2 * I + 1] << 8)
                                  : Buffer[I]);
  // In UCS-2 output both bytes of the terminator must be zero; checking the low one alone would
  // accept a character such as 0x0100.
  if (Shown < MaxChars)
    Out.Terminated = Buffer[Shown * Size] == 0 && (!OutputUcs2 || Buffer[Shown * Size + 1] == 0);
  // The guard starts at MaxChars, not at the end of the text: the engine is free to use the whole
  // room it was given, and nothing beyond it.
  for (UINTN I = MaxChars * Size; I < Buffer.size(); ++I)
    Out.GuardIntact &= Buffer[I] == Guard;
  return Out;
}

// Length of the text according to a count-only call, with no buffer and no room. The result is in
// characters, so it can be compared with an expected text of either output width, although the
// UCS-2 output flag is always set here.
UINTN CountOf(const std::string& Format, const std::vector<UINT64>& Values, bool FormatUcs2) {
  std::u16string WideFormat(Format.begin(), Format.end());
  for (char16_t& C : WideFormat)
    C = static_cast<UINT8>(C);
  const FormatArgs Arguments = {Values.data(), Values.size()};
  return FormatCore(nullptr, 0, FlagCountOnly | FlagOutputUcs2 | (FormatUcs2 ? FlagFormatUcs2 : 0),
                    FormatUcs2 ? static_cast<const void*>(WideFormat.c_str()) : Format.c_str(),
                    &Arguments);
}

// Turns an 8-bit expected text into the form Output::Text has. The cast keeps bytes from 0x80 up
// as 0x0080 to 0x00FF instead of sign-extending them.
std::u16string Widened(const std::string& Text) {
  std::u16string Wide;
  for (char C : Text)
    Wide.push_back(static_cast<UINT8>(C));
  return Wide;
}

// One format with its packed arguments and the full text it must print. Expected is written as the
// engine emits it, so a line break counts as two characters, CR and LF.
struct Row {
  std::string Format;
  std::vector<UINT64> Values;
  std::string Expected;
};

// Contains a zero byte and a 0x0C byte in its last part, so a printer that drops leading zeros
// would lose digits in "9A0C-0090".
const EFI_GUID SampleGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
// Month, day, hour and minute have one digit each, which shows the two-digit zero fill in
// "03/05/2024  07:09". The seconds, nanoseconds and zone are set but must not appear in the text.
const EFI_TIME SampleTime = {2024, 3, 5, 7, 9, 42, 0, 123, -60, 1, 0};
// The printed fields hold the largest values their types allow. They are not a real date; they
// show that a field wider than its two or four digits is printed whole and not cut.
const EFI_TIME WideTime = {65535, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
// The nulls have types because the argument packing is a template: a bare nullptr would be deduced
// as its own type and not as a text, GUID or time pointer.
const CHAR8* const NullNarrow = nullptr;
const CHAR16* const NullWide = nullptr;
const EFI_GUID* const NullGuid = nullptr;
const EFI_TIME* const NullTime = nullptr;

// The table is shared by the full-size test and the test that cuts each row at every length, so a
// new row is covered by both. The slots hold addresses of string literals and of the constants
// above, which last as long as the program.
const std::vector<Row>& Rows() {
  // Rows worth tracing: "%08.3d" of 5 gives "005" from the precision, and the width then fills
  // with blanks, since a precision turns zero fill off. "ab%5" ends inside its directive, which
  // prints no character but still pads to 5. A status without a name prints its low 32 bits as
  // eight hexadecimal digits.
  static const std::vector<Row> Table = {
      // Hexadecimal.
      {"0x%x", Slots(255), "0xFF"},
      {"%lx", Slots(-1LL), "FFFFFFFFFFFFFFFF"},
      {"%x", Slots(-1), "FFFFFFFF"},
      {"%x", Slots(0x1234567890ULL), "34567890"}, // a 32-bit directive reads the low half
      {"%4x", Slots(255), "  FF"},
      {"%4X", Slots(255), "00FF"},
      {"%X", Slots(255), "FF"},
      {"%-4X|", Slots(255), "FF  |"},
      {"%08x", Slots(4660), "00001234"},
      {"%016lx", Slots(0xABCDULL), "000000000000ABCD"},
      {"%p", Slots(4660ULL), "1234"},
      {"%8p", Slots(4660ULL), "00001234"},
      {"%+8p", Slots(4660ULL), "00001234"},
      {"%+x", Slots(5), "+5"},
      {"% x", Slots(5), " 5"},
      {"%,x", Slots(0x1234567), "1234567"},
      // Decimal.
      {"%d", Slots(-2147483647 - 1), "-2147483648"},
      {"%ld", Slots(-9223372036854775807LL - 1), "-9223372036854775808"},
      {"%lu", Slots(~0ULL), "18446744073709551615"},
      {"%u", Slots(-1), "4294967295"},
      {"%d", Slots(0xFFFFFFFFULL << 32 | 7), "7"},
      {"%05d", Slots(-42), "-0042"},
      {"%.3d", Slots(7), "007"},
      {"%.0d", Slots(0), ""},
      {"%3.0d|", Slots(0), "   |"},
      {"%+.0d", Slots(0), "+"},
      {"%+d", Slots(5), "+5"},
      {"% d", Slots(5), " 5"},
      {"%+u", Slots(5), "5"},
      {"% u", Slots(5), " 5"},
      {"%+ d", Slots(5), "+5"},
      {"%+.3d", Slots(5), "+005"},
      {"%+05d", Slots(5), "+0005"},
      {"%08.3d", Slots(5), "     005"},
      {"%-05d|", Slots(5), "5    |"},
      {"%,d", Slots(1234567), "1,234,567"},
      {"%,d", Slots(-1234), "-1,234"},
      {"%,d", Slots(123), "123"},
      {"%,d", Slots(123456), "123,456"},
      {"%,ld", Slots(-9223372036854775807LL - 1), "-9,223,372,036,854,775,808"},
      {"%,08d", Slots(1234), "   1,234"}, // grouping turns zero fill off
      {"%,.6d", Slots(12), "12"},         // and sets the precision back to 1
      {"[%10,d]", Slots(123456), "[   123,456]"},
      // Digit counts change at each power of ten; a miscount there writes over the text
      // before the number or leaves a slot unwritten.
      {"a%d|%u|%d|%u|%d|%u|%d|%u|%d|%u|%d|",
       Slots(9, 10u, 99, 100u, 999, 1000u, 9999, 10000u, 99990000, 99999999u, 100000000),
       "a9|10|99|100|999|1000|9999|10000|99990000|99999999|100000000|"},
      {"a%lu|%lu|%lu|%lu|", Slots(4294967295ULL, 4294967296ULL, 9999999999ULL, 10000000000ULL),
       "a4294967295|4294967296|9999999999|10000000000|"},
      {"%-4d|", Slots(7), "7   |"},
      {"%*d|", Slots(5ULL, 42), "   42|"},
      {"%-*d|", Slots(4ULL, 1), "1   |"},
      {"%.*d", Slots(4ULL, 3), "0003"},
      {"%0*d", Slots(5ULL, -7), "-0007"},
      {"%lld", Slots(-3LL), "-3"},
      {"%5d|%1d|%d", Slots(-42, -42, 0), "  -42|-42|0"},
      {"%1x|%2X|%0x|%9u", Slots(0x123, 0, 0, 7u), "123|00|0|        7"},
      {"%ld|%8lX|%3lu", Slots(-5LL, 0xABCULL, ~0ULL), "-5|00000ABC|18446744073709551615"},
      // Narrow signed arguments are sign-extended into their slots, unsigned ones zero-extended.
      {"%d|%x|%u|%x", Slots(INT16{-2}, INT8{-1}, UINT16{0xFFFF}, UINT8{0x80}),
       "-2|FFFFFFFF|65535|80"},
      // Text.
      {"%.2s", Slots(u"abcd"), "ab"},
      {"%.5a", Slots("ab"), "   ab"},
      {"%5a|%-5a|", Slots("ab", "cd"), "   ab|cd   |"},
      {"%a", Slots(""), ""},
      {"%3a|", Slots(""), "   |"},
      {"%s", Slots(u"Wide"), "Wide"},
      {"%S", Slots(u"Wide"), "Wide"},
      {"%s", Slots(NullWide), "<null string>"},
      {"%a", Slots(NullNarrow), "<null string>"},
      {"%.4s", Slots(NullWide), "<nul"},
      {"%05a", Slots("ab"), "   ab"}, // zero fill has no effect on text
      {"%+a", Slots("ab"), "ab"},
      {"%c", Slots(u'A'), "A"},
      {"%c", Slots(static_cast<CHAR16>(0)), " "},
      {"%3c|%-3c|", Slots('x', 'y'), "  x|y  |"},
      {"%.0c", Slots('x'), ""},
      // Directives that print themselves.
      {"%%", Slots(), "%"},
      {"100%%", Slots(), "100%"},
      {"%i", Slots(), "i"},
      {"%5%", Slots(), "    %"},
      {"%-3i|", Slots(), "i  |"},
      {"%.0i|", Slots(), "|"},
      {"ab%", Slots(), "ab"},
      {"ab%5", Slots(), "ab     "},
      {"ab%-3", Slots(), "ab   "},
      // Line breaks.
      {"a\nb", Slots(), "a\r\nb"},
      {"a\r\nb", Slots(), "a\r\nb"},
      {"a\n\rb", Slots(), "a\r\nb"},
      {"a\rb", Slots(), "a\rb"},
      {"ab\nx|", Slots(), "ab\r\nx|"}, // the letter after a break is text, not a conversion
      {"a\n\nb", Slots(), "a\r\n\r\nb"},
      {"a\r\rb", Slots(), "a\r\rb"},
      {"\r", Slots(), "\r"},
      {"%\n|", Slots(), "\r\n|"},
      {"%\r\n|", Slots(), "\r\n|"},
      {"%\r|", Slots(), "\r|"},
      {"%4\n|", Slots(), "  \r\n|"},
      // GUID, time and status.
      {"%g", Slots(&SampleGuid), "E0C14753-F9BE-11D2-9A0C-0090273FC14D"},
      {"%g", Slots(NullGuid), "<null guid>"},
      {"%.8g|%40g", Slots(&SampleGuid, &SampleGuid),
       "E0C14753|    E0C14753-F9BE-11D2-9A0C-0090273FC14D"},
      {"%t", Slots(&SampleTime), "03/05/2024  07:09"},
      {"%t", Slots(&WideTime), "255/255/65535  255:255"},
      {"%t", Slots(NullTime), "<null time>"},
      {"%r", Slots(EFI_SUCCESS), "Success"},
      {"%r", Slots(EFI_STATUS{1}), "Warning Unknown Glyph"},
      {"%r", Slots(EFI_STATUS{5}), "Warning Stale Data"},
      {"%r", Slots(EFI_STATUS{6}), "00000006"},
      {"%r", Slots(EFI_ERROR_BIT | 1), "Load Error"},
      {"%r", Slots(EFI_INVALID_PARAMETER), "Invalid Parameter"},
      {"%r", Slots(EFI_ERROR_BIT | 13), "Media changed"},
      {"%r", Slots(EFI_ERROR_BIT | 17), "No mapping"},
      {"%r", Slots(EFI_ERROR_BIT | 29), "Reserved (29)"},
      {"%r", Slots(EFI_ERROR_BIT | 33), "Compromised Data"},
      {"%r", Slots(EFI_ERROR_BIT | 34), "00000022"},
      {"%r", Slots(EFI_ERROR_BIT), "00000000"},
      {"%r", Slots(EFI_ERROR_BIT | 0x123456789ULL), "23456789"},
      {"%20r|", Slots(EFI_SUCCESS), "             Success|"},
      // Missing arguments read 0.
      {"%d %x %s %a %g %t %r|%c|", Slots(),
       "0 0 <null string> <null string> <null guid> "
       "<null time> Success| |"},
      {"%*d|", Slots(), "0|"},
      {"%d,%d", Slots(9), "9,0"},
      // A node printer's whole text.
      {"Pci(0x%x,0x%x)", Slots(2u, 0x1Fu), "Pci(0x2,0x1F)"},
      {"HD(%d,%s,0x%08x,", Slots(1, u"GPT", 0xABCDu), "HD(1,GPT,0x0000ABCD,"},
  };
  return Table;
}

TEST(FormatEngine, EveryRowPrintsItsTextInEveryWidthAndCountsTheSame) {
  for (const Row& Case : Rows()) {
    // Bit 0 of Mode selects a UCS-2 format and bit 1 a UCS-2 output, so the four modes are all
    // pairs of widths; mode 1, for example, reads UCS-2 and writes 8-bit.
    for (int Mode = 0; Mode < 4; ++Mode) {
      const bool FormatUcs2 = Mode & 1, OutputUcs2 = Mode & 2;
      SCOPED_TRACE("format \"" + Case.Format + "\" mode " + std::to_string(Mode));
      // The room of 200 is longer than the longest expected text, so nothing here is cut and the
      // result must be the full length.
      const Output Out = Format(Case.Format, Case.Values, FormatUcs2, OutputUcs2, 200);
      EXPECT_EQ(Out.Text, Widened(Case.Expected));
      EXPECT_EQ(Out.Result, Case.Expected.size());
      EXPECT_TRUE(Out.Terminated);
      EXPECT_TRUE(Out.GuardIntact);
      // Counting and writing must agree, because a caller may size its buffer from the count
      // before it prints.
      EXPECT_EQ(CountOf(Case.Format, Case.Values, FormatUcs2), Case.Expected.size());
    }
  }
}

// MaxChars includes the terminator, so a room of 4 holds three characters. A cut may fall inside
// padding, digits, a GUID or the CR LF pair; the engine does not back up to the start of the
// directive.
TEST(FormatEngine, OutputIsCutAtMaxCharsMinusOneEvenInsideADirective) {
  const EFI_GUID* Guid = &SampleGuid;
  // Two traces: 0x12 under "x%08X" would print "x00000012", and a room of 5 leaves "x000". "a\nb"
  // would print four characters, and a room of 3 keeps the CR but not the LF.
  struct Cut {
    std::string Format;
    std::vector<UINT64> Values;
    UINTN MaxChars;
    std::string Expected;
  } Cuts[] = {
      {"abcdef", {}, 4, "abc"},
      {"abcdef", {}, 1, ""},
      {"abcdef", {}, 7, "abcdef"},
      {"x%08X", Slots(0x12u), 5, "x000"},
      {"%,d", Slots(1234567), 4, "1,2"},
      {"%10a", Slots("ab"), 6, "     "},
      {"%-6a|", Slots("ab"), 4, "ab "},
      {"a\nb", Slots(), 3, "a\r"},
      {"%g", Slots(Guid), 10, "E0C14753-"},
      {"%r", Slots(EFI_INVALID_PARAMETER), 8, "Invalid"},
  };
  for (const Cut& Case : Cuts) {
    for (int Mode = 0; Mode < 4; ++Mode) {
      SCOPED_TRACE(Case.Format + " MaxChars " + std::to_string(Case.MaxChars));
      const Output Out = Format(Case.Format, Case.Values, Mode & 1, Mode & 2, Case.MaxChars);
      EXPECT_EQ(Out.Text, Widened(Case.Expected));
      // A plain call returns the number of characters it wrote, without the terminator, and not
      // the length the uncut text would have had.
      EXPECT_EQ(Out.Result, Case.Expected.size());
      EXPECT_TRUE(Out.Terminated);
      EXPECT_TRUE(Out.GuardIntact);
    }
  }
}

TEST(FormatEngine, CountOnlyNeverWritesAndNeverStopsAtMaxChars) {
  char Buffer[8];
  std::memset(Buffer, 'Q', sizeof Buffer);
  // 123456 has six digits and overflows its width of 5, while 12 is padded to 5. With the bar that
  // makes 6 + 1 + 5 = 12 characters, and 6 for the single directive further down.
  const auto Values = Slots(123456, 12);
  const FormatArgs Arguments = {Values.data(), Values.size()};
  // A real buffer is passed although nothing may be written to it: neither the text nor a
  // terminator may appear, and the room of 3 must not limit the count.
  EXPECT_EQ(FormatCore(Buffer, 3, FlagCountOnly, "%5d|%5d", &Arguments), 12u);
  EXPECT_EQ(std::string(Buffer, sizeof Buffer), "QQQQQQQQ");
  EXPECT_EQ(FormatCore(nullptr, 3, FlagCountOnly, "%5d|%5d", &Arguments), 12u);
  EXPECT_EQ(FormatCore(nullptr, 0, FlagCountOnly, "%5d", &Arguments), 6u);
  // Widths that add up past all ones stop at the largest signed count instead of wrapping.
  const auto Huge = Slots(UINTN{1} << 63, 1, UINTN{1} << 63, 2);
  // Each "*" takes its width from the slot before its value. The two widths of 2^63 add up to
  // 2^64, which would wrap to 0, so the count must stay at 2^63 - 1.
  const FormatArgs HugeArguments = {Huge.data(), Huge.size()};
  EXPECT_EQ(FormatCore(nullptr, 0, FlagCountOnly, "%*d%*d|", &HugeArguments), ~UINTN{0} >> 1);
}

// A refused call returns 0 and leaves even the first character alone, so a caller cannot count on
// finding an empty string in its buffer after a refusal.
TEST(FormatEngine, RefusalsReturnZeroAndWriteNothing) {
  std::vector<UINT8> Buffer(16, Guard);
  const std::vector<UINT8> Untouched = Buffer;
  std::string Long(MaxStringLength + 1, 'a');
  std::u16string LongWide(MaxStringLength + 1, u'a');
  EXPECT_EQ(FormatCore(Buffer.data(), 8, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(FormatCore(nullptr, 0, FlagCountOnly, nullptr, nullptr), 0u);
  EXPECT_EQ(FormatCore(nullptr, 8, 0, "abc", nullptr), 0u);
  // A room of 0 has no place for the terminator and is refused when writing, whereas the
  // count-only calls accept it.
  EXPECT_EQ(FormatCore(Buffer.data(), 0, 0, "abc", nullptr), 0u);
  EXPECT_EQ(FormatCore(Buffer.data(), MaxStringLength + 1, 0, "abc", nullptr), 0u);
  // The limit on MaxChars holds for count-only calls too, although a smaller MaxChars does not
  // influence their result.
  EXPECT_EQ(FormatCore(nullptr, MaxStringLength + 1, FlagCountOnly, "abc", nullptr), 0u);
  EXPECT_EQ(FormatCore(Buffer.data(), 8, 0, Long.c_str(), nullptr), 0u);
  EXPECT_EQ(FormatCore(Buffer.data(), 8, FlagFormatUcs2, LongWide.c_str(), nullptr), 0u);
  EXPECT_EQ(FormatCore(nullptr, 0, FlagCountOnly, Long.c_str(), nullptr), 0u);
  // A format in a heap block of exactly MaxStringLength + 1 characters and no terminator:
  // refused having read nothing past the block, which the sanitizer build reports.
  std::unique_ptr<CHAR8[]> Unended(new CHAR8[MaxStringLength + 1]);
  // new[] leaves the block uninitialised, so it is filled to its last character; a stray zero
  // inside would end the format early and make it acceptable.
  std::memset(Unended.get(), 'a', MaxStringLength + 1);
  std::unique_ptr<CHAR16[]> UnendedWide(new CHAR16[MaxStringLength + 1]);
  std::fill_n(UnendedWide.get(), MaxStringLength + 1, u'a');
  for (UINTN Flags : {UINTN{0}, UINTN{FlagOutputUcs2}}) {
    EXPECT_EQ(FormatCore(Buffer.data(), 4, Flags, Unended.get(), nullptr), 0u);
    EXPECT_EQ(FormatCore(Buffer.data(), 4, Flags | FlagFormatUcs2, UnendedWide.get(), nullptr), 0u);
    EXPECT_EQ(FormatCore(nullptr, 0, Flags | FlagCountOnly, Unended.get(), nullptr), 0u);
    EXPECT_EQ(
        FormatCore(nullptr, 0, Flags | FlagCountOnly | FlagFormatUcs2, UnendedWide.get(), nullptr),
        0u);
  }
  // One comparison covers the refused writing calls above, since all of them were given the same
  // buffer.
  EXPECT_EQ(Buffer, Untouched);
  // The longest accepted format and room still work.
  Long.pop_back();
  // Long now has exactly MaxStringLength characters. Counting gives that number; writing into a
  // room of the same size loses one character to the terminator.
  EXPECT_EQ(FormatCore(nullptr, 0, FlagCountOnly, Long.c_str(), nullptr), MaxStringLength);
  std::vector<char> Room(MaxStringLength);
  EXPECT_EQ(FormatCore(Room.data(), MaxStringLength, 0, Long.c_str(), nullptr),
            MaxStringLength - 1);
  EXPECT_EQ(Room.back(), 0);
}

// A printer's call writes what fits and counts the whole text in one pass: the same
// characters as a plain call with that room, and the count of a count-only call, wherever
// the room ends (in a run of plain characters, in a directive, or before one).
TEST(FormatEngine, CountPastLimitWritesWhatFitsAndCountsTheWhole) {
  for (const Row& Case : Rows()) {
    for (int Mode = 0; Mode < 4; ++Mode) {
      const bool FormatUcs2 = Mode & 1, OutputUcs2 = Mode & 2;
      std::u16string WideFormat(Case.Format.begin(), Case.Format.end());
      for (char16_t& C : WideFormat)
        C = static_cast<UINT8>(C);
      const void* FormatText =
          FormatUcs2 ? static_cast<const void*>(WideFormat.c_str()) : Case.Format.c_str();
      const UINTN Flags = (FormatUcs2 ? FlagFormatUcs2 : 0) | (OutputUcs2 ? FlagOutputUcs2 : 0);
      const UINTN Size = OutputUcs2 ? 2 : 1;
      const FormatArgs Arguments = {Case.Values.data(), Case.Values.size()};
      // The rooms run from the terminator alone to the whole text with its terminator, so each
      // position in the text serves as the cut once. For an empty text that is the single room of
      // 1.
      for (UINTN MaxChars = 1; MaxChars <= Case.Expected.size() + 1; ++MaxChars) {
        SCOPED_TRACE("format \"" + Case.Format + "\" mode " + std::to_string(Mode) + " MaxChars " +
                     std::to_string(MaxChars));
        // The plain call supplies the reference for what fits. Its result is also the number of
        // characters to read back below.
        const Output Plain = Format(Case.Format, Case.Values, FormatUcs2, OutputUcs2, MaxChars);
        for (const bool Checked : {false, true}) {
          std::vector<UINT8> Buffer((MaxChars + 4) * Size, Guard);
          // The return value is the full length even when the text is cut: "0x%x" of 255 in a room
          // of 3 writes "0x" and returns 4. Both values of Checked must give the same outcome.
          EXPECT_EQ(FormatCoreWithMode(Buffer.data(), MaxChars, Flags, FormatText, &Arguments,
                                       FormatMode{Checked, true}),
                    Case.Expected.size());
          std::u16string Written;
          // Bounded by the plain result, because the value returned by the counting call can be
          // larger than the buffer.
          for (UINTN I = 0; I < Plain.Result; ++I)
            Written.push_back(OutputUcs2
                                  ? static_cast<char16_t>(Buffer[2 * I] | Buffer[2 * I + 1] << 8)
                                  : Buffer[I]);
          EXPECT_EQ(Written, Plain.Text);
          EXPECT_EQ(Buffer[Plain.Result * Size], 0);
          EXPECT_TRUE(std::all_of(Buffer.begin() + static_cast<std::ptrdiff_t>(MaxChars * Size),
                                  Buffer.end(), [](UINT8 Byte) { return Byte == Guard; }));
        }
      }
    }
  }
}

// The format is measured before anything is written, at any address: the longest accepted
// format and one character more, 8-bit and UCS-2, starting at each byte offset of a word.
TEST(FormatEngine, FormatLengthLimitHoldsAtEveryOffset) {
  // Sized for the worst case: offset 8, then MaxStringLength + 1 UCS-2 characters and a two-byte
  // terminator, with 8 bytes to spare.
  std::vector<UINT8> Area((MaxStringLength + 2) * 2 + 16);
  char Out[4];
  for (UINTN Offset = 0; Offset < 9; ++Offset) {
    for (const UINTN Length : {MaxStringLength, MaxStringLength + 1}) {
      for (const UINTN Size : {UINTN{1}, UINTN{2}}) {
        SCOPED_TRACE("offset " + std::to_string(Offset) + " length " + std::to_string(Length) +
                     " character size " + std::to_string(Size));
        // Clearing the whole area removes the letters of the previous round, which would otherwise
        // lengthen this format. The zeros also serve as the terminator and as the high bytes of
        // UCS-2 characters.
        std::fill(Area.begin(), Area.end(), 0);
        for (UINTN I = 0; I < Length; ++I)
          Area[Offset + Size * I] = 'a';
        const UINTN Flags = Size == 2 ? FlagFormatUcs2 : 0;
        const bool Accepted = Length <= MaxStringLength;
        std::memset(Out, 'Q', sizeof Out);
        // The room of 4 cuts an accepted format to three letters and a zero, so the written result
        // stays small while the format itself is at the limit.
        EXPECT_EQ(FormatCore(Out, sizeof Out, Flags, Area.data() + Offset, nullptr),
                  Accepted ? 3u : 0u);
        // The explicit length keeps the terminator in the comparison. A refused call must leave
        // all four Q characters.
        EXPECT_EQ(std::string(Out, 4), Accepted ? std::string("aaa\0", 4) : "QQQQ");
        EXPECT_EQ(FormatCore(nullptr, 0, Flags | FlagCountOnly, Area.data() + Offset, nullptr),
                  Accepted ? Length : 0u);
      }
    }
  }
}

// A short format that ends where its page ends, with no readable page after it, at every
// length and offset: measuring it reads nothing past that page.
TEST(FormatEngine, FormatsEndingAtAPageEndAreMeasuredWithoutFaulting) {
  const long PageSize = sysconf(_SC_PAGESIZE);
  UINT8* Pages = static_cast<UINT8*>(
      mmap(nullptr, 2 * PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(Pages, MAP_FAILED);
  // With the second page inaccessible, a read even one byte beyond the first page faults and ends
  // the test run.
  ASSERT_EQ(mprotect(Pages + PageSize, PageSize, PROT_NONE), 0);
  UINT8* const End = Pages + PageSize;
  char Out[80];
  for (const UINTN Size : {UINTN{1}, UINTN{2}}) {
    for (UINTN Length = 0; Length < 40; ++Length) {
      for (UINTN Skew = 0; Skew < Size; ++Skew) { // UCS-2 ending one byte short of the page end
        SCOPED_TRACE("length " + std::to_string(Length) + " character size " +
                     std::to_string(Size) + " skew " + std::to_string(Skew));
        // The terminator is the last thing before the page end. For three UCS-2 characters and a
        // skew of 1 the format takes 8 bytes from End - 9 to End - 2, which also puts it at an odd
        // address.
        UINT8* const Start = End - Skew - Size * (Length + 1);
        std::memset(Start, 0, Size * (Length + 1));
        for (UINTN I = 0; I < Length; ++I)
          Start[Size * I] = 'b';
        const UINTN Flags = Size == 2 ? FlagFormatUcs2 : 0;
        // The longest format has 39 characters and fits in Out with its terminator, so the result
        // equals the length and no cut hides a wrong measurement.
        EXPECT_EQ(FormatCore(Out, sizeof Out, Flags, Start, nullptr), Length);
        EXPECT_EQ(std::string(Out), std::string(Length, 'b'));
        EXPECT_EQ(FormatCore(nullptr, 0, Flags | FlagCountOnly, Start, nullptr), Length);
      }
    }
  }
  munmap(Pages, 2 * PageSize);
}

TEST(FormatEngine, DirectiveBitsInTheCallerFlagsAreIgnored) {
  // These are the bits the engine uses for a directive's own state. If they leaked in from the
  // caller, 1234 could come out left-justified, signed, grouped or in hexadecimal instead of as "
  // 1234".
  const UINTN Noise = FlagLeftJustify | FlagPlusSign | FlagCommaGroups | FlagValue64 | FlagZeroPad |
                      FlagHex | FlagWidthSet | FlagPrecisionSet | FlagUnsigned | 0x10000;
  const Output Out = Format("%5d|%d", Slots(1234, -1), false, false, 40, Noise);
  EXPECT_EQ(Out.Text, u" 1234|-1");
}

TEST(FormatEngine, WideTextToNarrowOutputKeepsTheLowByte) {
  // Two of the characters have a high byte that is not zero: 0x4141 must shrink to 0x41 and 0x0142
  // to 0x42, while UCS-2 output keeps them whole.
  const CHAR16 Text[] = {0x4141, 0x00E9, 0x0142, 0};
  const Output Narrow = Format("%s", Slots(Text), false, false, 10);
  EXPECT_EQ(Narrow.Text, std::u16string({0x41, 0xE9, 0x42}));
  const Output Wide = Format("%s", Slots(Text), true, true, 10);
  EXPECT_EQ(Wide.Text, std::u16string(Text));
  // 8-bit text and characters widen with a zero high byte, never sign-extended.
  const Output Widened8 =
      Format("%a%c", Slots("\xE9", static_cast<CHAR8>('\xE9')), false, true, 10);
  EXPECT_EQ(Widened8.Text, std::u16string({0xE9, 0xE9}));
}

TEST(FormatEngine, GuidIsReadBytewiseAtAnyOffset) {
  UINT8 Node[1 + sizeof(EFI_GUID)];
  // Copied as bytes because Node + 1 need not have the alignment of a GUID. The typed pointer is
  // only passed on and is not dereferenced here.
  std::memcpy(Node + 1, &SampleGuid, sizeof(EFI_GUID));
  const EFI_GUID* Unaligned = reinterpret_cast<const EFI_GUID*>(Node + 1);
  const Output Out = Format("%g", Slots(Unaligned), false, false, 64);
  EXPECT_EQ(Out.Text, u"E0C14753-F9BE-11D2-9A0C-0090273FC14D");
}

// UCS-2 text inside a node stands at any address: the engine reads it through bytes when it
// measures, bounds by precision and copies it, and so it reads a UCS-2 format. Under the
// sanitizers a typed read at the odd address fails the test.
TEST(FormatEngine, WideTextAndFormatAreReadBytewiseAtOddAddresses) {
  alignas(2) UINT8 Area[64] = {};
  // Puts a text and its terminator at an odd address; alignas(2) on Area guarantees that Area + 1
  // is odd. Each call overwrites the area, so the pointer from an earlier call no longer leads to
  // its text. At most 31 characters fit with the terminator.
  const auto PlaceAtOdd = [&Area](const std::u16string& Text) {
    std::memset(Area, 0xA5, sizeof Area);
    std::memcpy(Area + 1, Text.c_str(), (Text.size() + 1) * sizeof(CHAR16));
    return reinterpret_cast<const CHAR16*>(Area + 1);
  };
  const CHAR16* Odd = PlaceAtOdd(u"Wide\u0142");
  const struct {
    std::string Format;
    std::u16string Expected;
  } Texts[] = {{"%s|", u"Wide\u0142|"},
               {"%.2s|", u"Wi|"},
               {"%-7S|", u"Wide\u0142  |"},
               {"%.7s|", u"  Wide\u0142|"}};
  for (const auto& Case : Texts) {
    SCOPED_TRACE(Case.Format);
    EXPECT_EQ(Format(Case.Format, Slots(Odd), true, true, 40).Text, Case.Expected);
    EXPECT_EQ(CountOf(Case.Format, Slots(Odd), true), Case.Expected.size());
    // 8-bit output keeps the low byte of each character, so 0x0142 is expected as 0x42.
    std::u16string LowBytes = Case.Expected;
    for (char16_t& C : LowBytes)
      C = static_cast<UINT8>(C);
    EXPECT_EQ(Format(Case.Format, Slots(Odd), false, false, 40).Text, LowBytes);
  }
  // The bound of 40 characters reaches beyond the area, so it is the terminator that must stop the
  // count at 5.
  EXPECT_EQ(WideLengthBounded(Odd, 40), 5u);

  // This reuses the area, so Odd must not be read from here on. The result has 15 characters:
  // "a-7", a blank, "   AB", a blank, "n", a dot, the letter and CR LF.
  const CHAR16* OddFormat = PlaceAtOdd(u"a%d %5x %a.%c\n");
  const auto Values = Slots(-7, 0xABu, "n", u'\u0142');
  const FormatArgs Arguments = {Values.data(), Values.size()};
  CHAR16 Out[32];
  EXPECT_EQ(FormatCore(Out, 32, FlagFormatUcs2 | FlagOutputUcs2, OddFormat, &Arguments), 15u);
  EXPECT_EQ(std::u16string(Out), u"a-7    AB n.\u0142\r\n");
  EXPECT_EQ(FormatCore(nullptr, 0, FlagCountOnly | FlagFormatUcs2, OddFormat, &Arguments), 15u);
}

TEST(FormatEngine, TypedEntriesPackTheirArguments) {
  CHAR16 Wide[32];
  EXPECT_EQ(PrintToUcs2(Wide, sizeof Wide, u"%d-%a-%lx", -3, "n", 0x10ULL), 7u);
  EXPECT_EQ(std::u16string(Wide), u"-3-n-10");
  EXPECT_EQ(PrintToUcs2(Wide, 9, u"abcdef"), 3u); // bytes, rounded down to 4 characters
  EXPECT_EQ(std::u16string(Wide), u"abc");
  char Narrow[16];
  // %c takes both an 8-bit and a UCS-2 character, and with flags of 0 the format and the output
  // are both 8-bit.
  EXPECT_EQ(PrintWithFlags(Narrow, sizeof Narrow, 0, "%c%c%u", 'o', u'k', 7u), 3u);
  EXPECT_STREQ(Narrow, "ok7");
}

TEST(FormatEngine, FillCharsStopsAtEndAndWritesLittleEndian) {
  UINT8 Area[8];
  std::memset(Area, Guard, sizeof Area);
  // Ten characters are asked for but six bytes hold only three of two bytes. The return value is
  // the position after the last one written, from which a caller can go on.
  EXPECT_EQ(FillChars(Area, Area + 6, 10, 0x1234, 2), Area + 6);
  EXPECT_EQ(std::vector<UINT8>(Area, Area + 8),
            std::vector<UINT8>({0x34, 0x12, 0x34, 0x12, 0x34, 0x12, Guard, Guard}));
  std::memset(Area, Guard, sizeof Area);
  // With a character size of 1 only the low byte, 0x34, is stored. The third of these bytes is
  // still there in the final comparison.
  EXPECT_EQ(FillChars(Area, Area + 8, 3, 0x1234, 1), Area + 3);
  EXPECT_EQ(FillChars(Area, Area + 8, 0, 'x', 1), Area);
  // The count is signed, so a caller may pass a padding width minus a text length without checking
  // it first; a negative count writes nothing.
  EXPECT_EQ(FillChars(Area, Area + 8, -5, 'x', 1), Area);
  EXPECT_EQ(FillChars(Area, Area + 3, 5, 'x', 2), Area + 2); // no half character at the end
  // The "x" and its zero high byte come from the last call, 0x34 is left from the one-byte fill,
  // and the fourth byte was not touched after the second memset.
  EXPECT_EQ(std::vector<UINT8>(Area, Area + 4), std::vector<UINT8>({'x', 0, 0x34, Guard}));
}

// The C library defines a subset of the directive language the same way; generated
// directives from that subset must print exactly what snprintf prints (its hexadecimal
// digits upper-cased). Left out because the two differ by design:
// - "+" and blank on %x/%X: this engine prints the sign, C ignores it for unsigned conversions;
// - blank on %u: this engine keeps the blank, C ignores it;
// - %X with a width but no "0", no precision and no "-": this engine always zero-fills %X;
// - a text precision above the text's length: this engine pads the text up to it, C does not;
// - "0", "+" and blank on text: undefined in C;
// - "," grouping: not in C.
TEST(FormatEngine, AgreesWithTheCLibraryOnTheSharedSubset) {
  // The seed is fixed and the generator's sequence is defined by the standard, so a failing case
  // comes back on the next run.
  std::mt19937_64 Random(20240305);
  // Values at the edges of digit counts and of the signed and unsigned 32-bit and 64-bit ranges,
  // which purely random numbers would seldom hit.
  const UINT64 Interesting[] = {0,
                                1,
                                7,
                                9,
                                10,
                                99,
                                255,
                                4660,
                                0x7FFFFFFF,
                                0x80000000,
                                0xFFFFFFFF,
                                0x100000000ULL,
                                0x7FFFFFFFFFFFFFFFULL,
                                0x8000000000000000ULL,
                                ~0ULL,
                                ~0ULL - 41};
  const char* const Texts[] = {"", "a", "PciRoot", "HD(1,GPT,", "0123456789ABCDEF"};
  const char Conversions[] = {'d', 'u', 'x', 'X', 'a'};
  for (int Case = 0; Case < 20000; ++Case) {
    const char Conversion = Conversions[Random() % 5];
    const bool Text = Conversion == 'a';
    const bool Wide64 = !Text && Random() % 2;
    bool Left = Random() % 4 == 0, Plus = Random() % 4 == 0, Blank = Random() % 4 == 0,
         Zero = Random() % 3 == 0;
    const bool HasWidth = Random() % 2, HasPrecision = Random() % 3 == 0;
    const unsigned Width = Random() % 24;
    unsigned Precision = Random() % 22;
    const char* TextValue = Texts[Random() % 5];
    if (Text) {
      Plus = Blank = Zero = false;
      // Brings the precision into the range 0 to the text's length: for "PciRoot", with 7
      // characters, the remainder by 8 gives 0 to 7.
      Precision %= std::strlen(TextValue) + 1;
    }
    if (Conversion == 'x' || Conversion == 'X') Plus = Blank = false;
    if (Conversion == 'u') Blank = false;
    // Asks for the zero fill explicitly, so that snprintf does what this engine does for %X on its
    // own.
    if (Conversion == 'X' && HasWidth && !Zero && !HasPrecision && !Left) Zero = true;

    std::string Flags;
    if (Left) Flags += '-';
    if (Plus) Flags += '+';
    if (Blank) Flags += ' ';
    if (Zero) Flags += '0';
    if (HasWidth) Flags += std::to_string(Width);
    if (HasPrecision) Flags += "." + std::to_string(Precision);
    // The angle brackets make blanks at either end visible in a failure. The two spellings differ
    // where the languages do: "l" against "ll" for 64 bits, and %a against %s for 8-bit text,
    // since %a prints a floating-point number in C.
    const std::string Ours = "<%" + Flags + (Wide64 ? "l" : "") + Conversion + ">";
    const std::string Theirs =
        "<%" + Flags + (Wide64 ? "ll" : "") + (Text ? 's' : Conversion) + ">";

    UINT64 Value = Random() % 3 == 0 ? Random() : Interesting[Random() % 16];
    // A third of the values is reduced to at most five digits, so that width and precision often
    // have something to fill.
    if (Random() % 3 == 0) Value %= 100000;
    char Expected[128];
    std::vector<UINT64> Values;
    if (Text) {
      std::snprintf(Expected, sizeof Expected, Theirs.c_str(), TextValue);
      Values = Slots(TextValue);
    } else if (Wide64) {
      std::snprintf(Expected, sizeof Expected, Theirs.c_str(), static_cast<long long>(Value));
      Values = Slots(Value);
    } else {
      std::snprintf(Expected, sizeof Expected, Theirs.c_str(), static_cast<int>(Value));
      // The slot gets the 32-bit value zero-extended, so %d has to take the sign from bit 31:
      // 0xFFFFFFFF must print as -1.
      Values = Slots(static_cast<UINT32>(Value));
    }
    std::string Upper = Expected;
    if (!Text)
      for (char& C : Upper)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));

    for (int Mode : {0, 3}) {
      const Output Out = Format(Ours, Values, Mode & 1, Mode & 2, 128);
      // Stops at the first disagreement, which names the directive and value, instead of reporting
      // thousands of similar ones.
      ASSERT_EQ(Out.Text, Widened(Upper)) << Ours << " value " << Value << " mode " << Mode;
    }
  }
}

TEST(FormatEngine, StatusNamesFollowTheirCodes) {
  // Every warning and error code with a name prints the entry of its index.
  for (UINTN Index = 0; Index < StatusNameCount; ++Index) {
    // The table holds success at index 0, warnings 1 to 5, and then the errors from code 1. Index
    // 6 is therefore error 1, "Load Error", and index 38 would be error 33.
    const EFI_STATUS Status = Index <= 5 ? Index : (EFI_ERROR_BIT | (Index - 5));
    // This has to stop the test, because building a string from a null name below would be
    // undefined.
    ASSERT_NE(StatusNameTable[Index], nullptr);
    const Output Out = Format("%r", Slots(Status), false, false, 64);
    EXPECT_EQ(Out.Text, Widened(StatusNameTable[Index])) << Index;
  }
}

} // namespace
