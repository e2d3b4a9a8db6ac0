// SPDX-License-Identifier: MIT
#include "base/number.h"
#include "tests/test_support.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

// Checks the number parsers and bounded length functions against tables of texts, against strtoull
// and at the longest accepted text. Most texts are first copied into heap blocks of their exact
// size, so a read past the end can be caught by a sanitizer. ExpectCases runs the two parsers that
// return a status, ParseDecimal and ParseHex, through one shared signature; the value-only forms
// are compared with expected numbers or with ParseHex. Output variables start with marker values,
// which shows whether a call wrote to them.
constexpr UINTN AllOnes = ~UINTN{0};
constexpr UINTN NoEnd = ~UINTN{0}; // table marker: the end pointer is not checked

// The text in a heap block of exactly its size, terminator included, so that the sanitizer
// build reports any read past the terminator.
struct ExactText {
  std::unique_ptr<CHAR16[]> Block;
  explicit ExactText(const std::u16string& Text) : Block(new CHAR16[Text.size() + 1]) {
    // The extra character copies the terminator that c_str provides.
    std::memcpy(Block.get(), Text.c_str(), (Text.size() + 1) * sizeof(CHAR16));
  }
  explicit ExactText(const char* Text) : ExactText(Ucs2(Text)) {}
  CHAR16* get() const { return Block.get(); }
};

// Count characters of Fill, with a terminator only when Terminated is set.
std::unique_ptr<CHAR16[]> FilledBlock(size_t Count, CHAR16 Fill, bool Terminated) {
  // Without the terminator, the block ends right after the last Fill, so reading one character
  // more leaves the allocation.
  std::unique_ptr<CHAR16[]> Block(new CHAR16[Count + (Terminated ? 1 : 0)]);
  for (size_t I = 0; I < Count; ++I)
    Block[I] = Fill;
  if (Terminated) Block[Count] = 0;
  return Block;
}

// EndAt counts characters from the start of the text, skipped blanks included.
struct StatusCase {
  const char* Text;
  UINTN Value;
  EFI_STATUS Status;
  UINTN EndAt;
};

using StatusParser = EFI_STATUS (*)(const CHAR16*, CHAR16**, UINTN*);

// Each case is parsed twice, with and without an end pointer, because passing null for it must
// change neither the status nor the value.
void ExpectCases(StatusParser Parse, const char* Name, std::initializer_list<StatusCase> Cases) {
  for (const StatusCase& Case : Cases) {
    SCOPED_TRACE(std::string(Name) + " on \"" + Case.Text + "\"");
    ExactText Text(Case.Text);
    CHAR16* End = nullptr;
    // No table expects 12345, so a parser that forgets to store its value fails the comparison,
    // even where the expected value is 0.
    UINTN Value = 12345;
    EXPECT_EQ(Parse(Text.get(), &End, &Value), Case.Status);
    EXPECT_EQ(Value, Case.Value);
    if (Case.EndAt != NoEnd) EXPECT_EQ(End - Text.get(), static_cast<ptrdiff_t>(Case.EndAt));
    UINTN WithoutEnd = 12345;
    EXPECT_EQ(Parse(Text.get(), nullptr, &WithoutEnd), Case.Status);
    EXPECT_EQ(WithoutEnd, Case.Value);
  }
}

// Lowering a decimal digit leaves it as it is, so the second check matters for A to F.
TEST(HexDigitValueTest, GivesTheValueOfEveryHexadecimalDigit) {
  const char* Digits = "0123456789ABCDEF";
  for (UINTN Value = 0; Value < 16; ++Value) {
    EXPECT_EQ(HexDigitValue(static_cast<CHAR16>(Digits[Value])), Value);
    EXPECT_EQ(HexDigitValue(static_cast<CHAR16>(std::tolower(Digits[Value]))), Value);
  }
}

TEST(LengthBoundedTest, CountsUpToTheTerminatorOrTheBound) {
  ExactText Abc("abc");
  EXPECT_EQ(WideLengthBounded(Abc.get(), 2), 2u);
  EXPECT_EQ(WideLengthBounded(Abc.get(), 3), 3u);
  // A bound beyond the text must not carry the scan past the terminator, which is the last
  // character of the block.
  EXPECT_EQ(WideLengthBounded(Abc.get(), 10), 3u);
  EXPECT_EQ(WideLengthBounded(Abc.get(), 1), 1u);
  EXPECT_EQ(WideLengthBounded(nullptr, 10), 0u);
  ExactText Empty("");
  EXPECT_EQ(WideLengthBounded(Empty.get(), 10), 0u);

  const char Narrow[] = "abcd";
  EXPECT_EQ(NarrowLengthBounded(Narrow), 4u);
  EXPECT_EQ(NarrowLengthBounded(""), 0u);
  EXPECT_EQ(NarrowLengthBounded(nullptr), 0u);
}

TEST(ParseDecimalTest, SkipsBlanksAndZerosAndStopsAtTheFirstNonDigit) {
  // In "  007abc" the end is 5: two blanks, two zeros and the 7. 18446744073709551616 is one more
  // than 64 bits hold, so the value becomes all ones and the end stays at 19, on the digit that
  // did not fit. Signs are not accepted, and text without digits is a success with value 0.
  ExpectCases(ParseDecimal, "ParseDecimal",
              {
                  {"  007abc", 7, EFI_SUCCESS, 5},
                  {"\t 42,", 42, EFI_SUCCESS, 4},
                  {"18446744073709551615", AllOnes, EFI_SUCCESS, 20},
                  {"018446744073709551615x", AllOnes, EFI_SUCCESS, 21},
                  {"18446744073709551616", AllOnes, EFI_UNSUPPORTED, 19},
                  {"99999999999999999999999", AllOnes, EFI_UNSUPPORTED, 19},
                  {"-5", 0, EFI_SUCCESS, 0},
                  {"+5", 0, EFI_SUCCESS, 0},
                  {"", 0, EFI_SUCCESS, 0},
                  {" \t 000", 0, EFI_SUCCESS, 6},
                  {"  x", 0, EFI_SUCCESS, 2},
                  {"0x10", 0, EFI_SUCCESS, 1},
                  {"12 3", 12, EFI_SUCCESS, 2},
                  {"1F", 1, EFI_SUCCESS, 1},
                  {"1\u0080", 1, EFI_SUCCESS, 1},
              });
}

TEST(ParseHexTest, FollowsThePrefixRuleAndStopsAtTheFirstNonDigit) {
  // The x counts as a prefix when a zero stands before it, so "00x10" gives 16 while "x10" gives
  // 0. For " x10" the end goes back to 0, the start of the text, although a blank was skipped. In
  // "0x0x5" the second x stops the scan at 3. Sixteen digits after leading zeros still fit; a
  // seventeenth gives EFI_UNSUPPORTED with the end on that digit.
  ExpectCases(ParseHex, "ParseHex",
              {
                  {"0x1F", 31, EFI_SUCCESS, 4},
                  {"0X1f", 31, EFI_SUCCESS, 4},
                  {"1F", 31, EFI_SUCCESS, 2},
                  {"00x10", 16, EFI_SUCCESS, 5},
                  {"0x", 0, EFI_SUCCESS, 2},
                  {"x10", 0, EFI_SUCCESS, 0},
                  {" x10", 0, EFI_SUCCESS, 0},
                  {"\t 0xaBcD:", 0xABCD, EFI_SUCCESS, 8},
                  {"0x0x5", 0, EFI_SUCCESS, 3},
                  {"0 x5", 0, EFI_SUCCESS, 1},
                  {"FFFFFFFFFFFFFFFF", AllOnes, EFI_SUCCESS, 16},
                  {"0x0000FFFFFFFFFFFFFFFFg", AllOnes, EFI_SUCCESS, 22},
                  {"FFFFFFFFFFFFFFFFF", AllOnes, EFI_UNSUPPORTED, 16},
                  {"10000000000000000", AllOnes, EFI_UNSUPPORTED, 16},
                  {"-1", 0, EFI_SUCCESS, 0},
                  {"", 0, EFI_SUCCESS, 0},
                  {"G", 0, EFI_SUCCESS, 0},
                  // The first character past the digit table's 128 rows, and one whose low
                  // seven bits are a digit.
                  {"1\u0080", 1, EFI_SUCCESS, 1},
                  {"\u00B1", 0, EFI_SUCCESS, 0},
              });
}

TEST(ParseStatusTest, NullArgumentsWriteNothing) {
  for (StatusParser Parse : {ParseDecimal, ParseHex}) {
    ExactText Text("12");
    // End gets its own address as a recognizable non-null marker. It is compared but not
    // dereferenced.
    CHAR16* End = reinterpret_cast<CHAR16*>(&End);
    CHAR16* const EndBefore = End;
    UINTN Value = 99;
    EXPECT_EQ(Parse(nullptr, &End, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Parse(Text.get(), &End, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Value, 99u);
    EXPECT_EQ(End, EndBefore);
  }
}

// The loose parser follows the hexadecimal grammar but only gives the value.
TEST(ParseHexLooseTest, GivesTheValueParseHexStores) {
  for (const char* Text : {"0x1F", "00x10", "0x", "x10", " x10", "\t0xAb", "FFFFFFFFFFFFFFFFF",
                           "0x0000FFFFFFFFFFFFFFFF", "", "-1", "12g"}) {
    ExactText Wide(Text);
    UINTN Stored = 0;
    // The status is ignored on purpose: on overflow ParseHex still stores all ones, and the loose
    // parser must return that same value.
    ParseHex(Wide.get(), nullptr, &Stored);
    EXPECT_EQ(ParseHexLoose(Wide.get()), Stored) << Text;
  }
  // The temporary ExactText lives until the end of the full expression, so the pointer stays valid
  // during the call.
  EXPECT_EQ(ParseHexLoose(ExactText("0x1F").get()), 31u);
  EXPECT_EQ(ParseHexLoose(ExactText("FFFFFFFFFFFFFFFFF").get()), AllOnes);
  EXPECT_EQ(ParseHexLoose(nullptr), 0u);
}

TEST(ParseNumberTest, ChoosesTheRadixSkippingSpacesButNotTabs) {
  struct Case {
    const char* Text;
    UINTN Value;
  };
  // Spaces are skipped before the radix is chosen, but a tab is not. "\t0x1F" is therefore read as
  // decimal, which skips the tab, takes the 0 and stops at the x, giving 0. " 0x1F" is seen as
  // hexadecimal and gives 31. Without a prefix, "1F" is decimal and gives 1.
  const Case Cases[] = {
      {"12", 12},
      {"0x12", 18},
      {"0X12", 18},
      {"012", 12},
      {"", 0},
      {"1F", 1},
      {" 0x1F", 31},
      {"\t0x1F", 0},
      {"\t12", 12},
      {"  00x10", 16},
      {"x10", 0},
      {"0x", 0},
      {"-7", 0},
      {"4294967296", 0x100000000},
      {"18446744073709551616", AllOnes},
      {"0x10000000000000000", AllOnes},
      {"0xFFFFFFFFFFFFFFFF", AllOnes},
      {"0x123456789ABCDEF0", 0x123456789ABCDEF0},
      // Nineteen decimal digits, twenty up to all ones, and leading zeros past nineteen.
      {"9999999999999999999", 9999999999999999999u},
      {"18446744073709551615", AllOnes},
      {"00000000000000000000012", 12},
      {"0x00000000000000000001F", 31},
  };
  for (const Case& C : Cases) {
    ExactText Text(C.Text);
    EXPECT_EQ(ParseNumber(Text.get()), C.Value) << C.Text;

    // The 64-bit form stores the same value at an unaligned offset and nothing around it.
    UINT8 Field[10];
    // The value takes bytes 1 to 8, leaving bytes 0 and 9 as guards.
    std::memset(Field, 0xA5, sizeof Field);
    ParseNumber64(Text.get(), Field + 1);
    UINT64 Stored;
    // Copying the bytes out avoids a misaligned UINT64 read.
    std::memcpy(&Stored, Field + 1, 8);
    EXPECT_EQ(Stored, C.Value) << C.Text;
    EXPECT_EQ(Field[0], 0xA5);
    EXPECT_EQ(Field[9], 0xA5);
  }
}

TEST(HexTextToBytesTest, ConvertsExactlyLengthDigitsOrWritesNothing) {
  // Length counts digits and BufferSize counts bytes, so a conversion needs Length / 2 bytes of
  // room.
  struct Case {
    const char* Text;
    UINTN Length;
    UINTN BufferSize;
    EFI_STATUS Status;
    std::vector<UINT8> Bytes; // the whole buffer afterwards
  };
  // Length 2 of "0aFF" fills one byte and leaves the others at 0xEE, while an odd length is
  // refused. Blanks and a 0x prefix are not digits here, unlike in the number parsers. The last
  // row would also be too large for its buffer, so its status shows that the length limit is
  // judged before the room.
  const Case Cases[] = {
      {"0aFF", 4, 4, EFI_SUCCESS, {0x0A, 0xFF, 0xEE, 0xEE}},
      {"0aFF", 2, 4, EFI_SUCCESS, {0x0A, 0xEE, 0xEE, 0xEE}},
      {"0aFFzz", 4, 2, EFI_SUCCESS, {0x0A, 0xFF}},
      {"0aFF", 0, 0, EFI_SUCCESS, {}},
      {"0aFF", 3, 4, EFI_INVALID_PARAMETER, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"0aFF", 4, 1, EFI_BUFFER_TOO_SMALL, {0xEE}},
      {"0aFZ", 4, 4, EFI_UNSUPPORTED, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"0a", 4, 4, EFI_UNSUPPORTED, {0xEE, 0xEE, 0xEE, 0xEE}},
      {" 0aF", 4, 4, EFI_UNSUPPORTED, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"0x0a", 4, 4, EFI_UNSUPPORTED, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"", MaxStringLength + 2, 4, EFI_INVALID_PARAMETER, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& C : Cases) {
    ExactText Text(C.Text);
    // The extra byte keeps the block non-empty for the row with no bytes; it takes no part in the
    // comparison.
    std::unique_ptr<UINT8[]> Buffer(new UINT8[C.Bytes.size() + 1]);
    std::memset(Buffer.get(), 0xEE, C.Bytes.size() + 1);
    EXPECT_EQ(HexTextToBytes(Text.get(), C.Length, Buffer.get(), C.BufferSize), C.Status)
        << C.Text << " length " << C.Length;
    EXPECT_EQ(std::vector<UINT8>(Buffer.get(), Buffer.get() + C.Bytes.size()), C.Bytes) << C.Text;
  }
  // Around 64 bytes, where the fast builds change how they convert: a digit that does not
  // convert, last of all, still leaves the whole buffer as it was.
  for (const UINTN Bytes : {63u, 64u, 65u}) {
    std::string Digits;
    for (UINTN I = 0; I < Bytes; ++I)
      Digits += "5A";
    std::vector<UINT8> Buffer(Bytes, 0xEE);
    EXPECT_EQ(HexTextToBytes(ExactText(Digits.c_str()).get(), 2 * Bytes, Buffer.data(), Bytes),
              EFI_SUCCESS);
    EXPECT_EQ(Buffer, std::vector<UINT8>(Bytes, 0x5A)) << Bytes;
    // Just the very last digit is bad, so a conversion that stored bytes before checking the whole
    // text would leave 0x5A behind.
    Digits.back() = 'g';
    std::fill(Buffer.begin(), Buffer.end(), 0xEE);
    EXPECT_EQ(HexTextToBytes(ExactText(Digits.c_str()).get(), 2 * Bytes, Buffer.data(), Bytes),
              EFI_UNSUPPORTED);
    EXPECT_EQ(Buffer, std::vector<UINT8>(Bytes, 0xEE)) << Bytes;
  }
  UINT8 Byte = 0xEE;
  EXPECT_EQ(HexTextToBytes(nullptr, 2, &Byte, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToBytes(ExactText("12").get(), 2, nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Byte, 0xEE);
}

// Random digit runs checked against the C library, overflow included.
TEST(NumberOracleTest, DecimalAndHexAgreeWithStrtoull) {
  // The fixed seed makes the same texts come up on each run, so a failure can be repeated.
  std::mt19937_64 Random(20240611);
  // None of these suffixes can extend the number in either radix, so the parser and the oracle
  // should stop at the same place.
  const char* Suffixes[] = {"", ",", " 1", "g", ")"};
  for (int Run = 0; Run < 4000; ++Run) {
    const bool Hex = Run % 2 == 1;
    std::string Text(Random() % 3, ' ');
    const bool Prefixed = Hex && Random() % 2;
    if (Prefixed) Text += Random() % 2 ? "0x" : "0X";
    // Up to 18 hexadecimal or 22 decimal digits go past the 16 and 20 that 64 bits can need, so
    // some runs overflow.
    const size_t Digits = 1 + Random() % (Hex ? 18 : 22);
    for (size_t I = 0; I < Digits; ++I) {
      Text += Hex ? "0123456789abcdefABCDEF"[Random() % 22] : "0123456789"[Random() % 10];
    }
    Text += Suffixes[Random() % 5];
    SCOPED_TRACE(Text);

    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // spoil the next run.
    errno = 0;
    char* OracleEnd = nullptr;
    const unsigned long long Expected = std::strtoull(Text.c_str(), &OracleEnd, Hex ? 16 : 10);
    const bool Overflows = errno == ERANGE;

    ExactText Wide(Text.c_str());
    CHAR16* End = nullptr;
    UINTN Value = 0;
    const EFI_STATUS Status = (Hex ? ParseHex : ParseDecimal)(Wide.get(), &End, &Value);
    // This holds on overflow too, as strtoull then returns its largest value, the same all ones
    // the parsers store.
    EXPECT_EQ(Value, Expected);
    EXPECT_EQ(Status, Overflows ? EFI_UNSUPPORTED : EFI_SUCCESS);
    // On overflow the ends differ: strtoull consumes the remaining digits, while the parsers stop
    // at the one that did not fit.
    if (!Overflows) EXPECT_EQ(End - Wide.get(), OracleEnd - Text.c_str());
    // Without the prefix, hexadecimal text reads as decimal there.
    if (Prefixed || !Hex) EXPECT_EQ(ParseNumber(Wide.get()), Expected);
  }
}

// The longest accepted text is parsed; one character more is refused having read at most
// MaxStringLength + 1 characters, even from a block that holds no terminator at all.
TEST(LongTextTest, AcceptsMaxStringLengthAndRefusesOneMore) {
  auto Longest = FilledBlock(MaxStringLength, u'0', true);
  // The zeros keep the value small, and the 7 in last place proves that the scan reached the final
  // character.
  Longest[MaxStringLength - 1] = u'7';
  CHAR16* End = nullptr;
  UINTN Value = 0;
  EXPECT_EQ(ParseDecimal(Longest.get(), &End, &Value), EFI_SUCCESS);
  EXPECT_EQ(Value, 7u);
  EXPECT_EQ(End, Longest.get() + MaxStringLength);
  EXPECT_EQ(ParseHex(Longest.get(), &End, &Value), EFI_SUCCESS);
  EXPECT_EQ(Value, 7u);
  EXPECT_EQ(ParseHexLoose(Longest.get()), 7u);
  EXPECT_EQ(ParseNumber(Longest.get()), 7u);
  EXPECT_EQ(WideLengthBounded(Longest.get(), MaxStringLength + 1), MaxStringLength);
  // Exactly MaxStringLength digits convert, from a block that holds only them.
  auto Digits = FilledBlock(MaxStringLength, u'a', false);
  // Two digits make one byte, so a run of 'a' must turn into 0xAA throughout.
  std::vector<UINT8> Bytes(MaxStringLength / 2);
  EXPECT_EQ(HexTextToBytes(Digits.get(), MaxStringLength, Bytes.data(), Bytes.size()), EFI_SUCCESS);
  EXPECT_EQ(std::count(Bytes.begin(), Bytes.end(), 0xAA), static_cast<ptrdiff_t>(Bytes.size()));

  std::unique_ptr<CHAR8[]> Narrow(new CHAR8[MaxStringLength + 1]);
  std::memset(Narrow.get(), 'a', MaxStringLength);
  Narrow[MaxStringLength] = 0;
  EXPECT_EQ(NarrowLengthBounded(Narrow.get()), MaxStringLength);
  std::unique_ptr<CHAR8[]> NarrowUnended(new CHAR8[MaxStringLength + 1]);
  std::memset(NarrowUnended.get(), 'a', MaxStringLength + 1);
  // A result above MaxStringLength is how an overlong text shows itself to the caller.
  EXPECT_EQ(NarrowLengthBounded(NarrowUnended.get()), MaxStringLength + 1);

  // Each fill reaches a different stage of the scan when the bound is hit.
  for (CHAR16 Fill : {u'0', u'9', u'F', u' ', u'\t', u'x', u'z'}) {
    SCOPED_TRACE(static_cast<char>(Fill));
    auto TooLong = FilledBlock(MaxStringLength + 1, Fill, false);
    // The prefix leads ParseHex into its digits by way of the x, with the F run after it.
    if (Fill == u'F') TooLong[0] = u'0', TooLong[1] = u'x';
    for (StatusParser Parse : {ParseDecimal, ParseHex}) {
      CHAR16* Untouched = nullptr;
      UINTN Data = 99;
      // The length outranks what the characters mean. A run of nines would overflow and a run of z
      // would stop at once, yet both give EFI_INVALID_PARAMETER and leave the value and end alone.
      EXPECT_EQ(Parse(TooLong.get(), &Untouched, &Data), EFI_INVALID_PARAMETER);
      EXPECT_EQ(Data, 99u);
      EXPECT_EQ(Untouched, nullptr);
    }
    EXPECT_EQ(ParseHexLoose(TooLong.get()), 0u);
    EXPECT_EQ(ParseNumber(TooLong.get()), 0u);
    // Unlike the parsers with a status, the 64-bit form does write when it refuses a text: the 99
    // must be replaced by 0.
    UINT64 Field = 99;
    ParseNumber64(TooLong.get(), &Field);
    EXPECT_EQ(Field, 0u);
    EXPECT_EQ(WideLengthBounded(TooLong.get(), MaxStringLength + 1), MaxStringLength + 1);
  }
}

} // namespace
