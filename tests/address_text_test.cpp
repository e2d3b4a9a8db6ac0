// SPDX-License-Identifier: MIT
#include "base/address_text.h"
#include "base/number.h"
#include "tests/test_support.h"
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace {

// The text in a heap block of exactly its size, so that the sanitizer build reports any read
// past the terminator.
std::unique_ptr<CHAR16[]> ExactText(const std::string& Text) {
  const std::u16string Wide = Ucs2(Text);
  std::unique_ptr<CHAR16[]> Block(new CHAR16[Wide.size() + 1]);
  // One unit more than size() is copied so that the terminator c_str() supplies lands in the
  // block's last element; new[] leaves the block uninitialized, so without it a parser would run
  // off the end.
  std::memcpy(Block.get(), Wide.c_str(), (Wide.size() + 1) * sizeof(CHAR16));
  return Block;
}

using AddressParser = EFI_STATUS (*)(const CHAR16*, UINT8*);

// Hex spells the bytes the parser should leave in memory, in memory order, which for a GUID
// differs from the order of the digits in Text.
struct AddressCase {
  const char* Text;
  const char* Hex; // null: rejected with EFI_UNSUPPORTED
};

// Parses each case into a field at an odd offset between guard bytes; a rejected text must
// leave the whole field as it was.
template <size_t Size>
void ExpectAddresses(EFI_STATUS (*Parse)(const CHAR16*, UINT8*),
                     std::initializer_list<AddressCase> Cases) {
  for (const AddressCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    auto Text = ExactText(Case.Text);
    // The parser is handed Field + 1, so one guard byte lies on each side of the Size bytes it may
    // write.
    UINT8 Field[Size + 2];
    std::memset(Field, 0xAA, sizeof Field);
    const EFI_STATUS Status = Parse(Text.get(), Field + 1);
    EXPECT_EQ(Status, Case.Hex ? EFI_SUCCESS : EFI_UNSUPPORTED);
    // A 0xAA byte prints as two 'A' digits, so an untouched field of 4 bytes reads "AAAAAAAA". For
    // an accepted text, Size bytes are read from the converted Hex, so a case must spell at least
    // that many.
    const std::string Expected =
        Case.Hex ? HexText(HexBytes(Case.Hex).data(), Size) : std::string(2 * Size, 'A');
    EXPECT_EQ(HexText(Field + 1, Size), Expected);
    EXPECT_EQ(Field[0], 0xAA);
    EXPECT_EQ(Field[Size + 1], 0xAA);
  }
}

// Gives the GUID parser the byte-pointer signature that ExpectAddresses takes. The cast adds no
// alignment, so the parser is also exercised on a field that may not be aligned for an EFI_GUID.
EFI_STATUS ParseGuidBytes(const CHAR16* Text, UINT8* Bytes) {
  return ParseGuidText(Text, reinterpret_cast<EFI_GUID*>(Bytes));
}

// The first three groups are stored low byte first, so 992C52C8 becomes C8 52 2C 99 and BC01
// becomes 01 BC; the last eight bytes keep the order of the text.
const char* const PayloadGuidBytes = "C8522C99 01BC CD4E 20BF F957160E9EF7";

// Digits of either case are accepted, and what follows the 36th character is ignored. The refused
// texts each break one thing: braces, a wrong separator at each of the four positions, a
// non-digit, or a hyphen moved by one. The text with a leading space drops its last digit to stay
// 36 characters long, so its length alone cannot be why it is refused.
TEST(ParseGuidTextTest, ReadsTheRegistryFormOnly) {
  ExpectAddresses<16>(
      ParseGuidBytes,
      {
          {"992C52C8-BC01-4ECD-20BF-F957160E9EF7", PayloadGuidBytes},
          {"992c52c8-bc01-4ecd-20bf-f957160e9ef7", PayloadGuidBytes},
          {"992C52C8-BC01-4ECD-20BF-F957160E9EF7)junk", PayloadGuidBytes},
          {"00112233-4455-6677-8899-AABBCCDDEEFF", "33221100 5544 7766 8899 AABBCCDDEEFF"},
          {"{992C52C8-BC01-4ECD-20BF-F957160E9EF7}", nullptr},
          {"992C52C8_BC01-4ECD-20BF-F957160E9EF7", nullptr},
          {"992C52C8-BC01_4ECD-20BF-F957160E9EF7", nullptr},
          {"992C52C8-BC01-4ECD_20BF-F957160E9EF7", nullptr},
          {"992C52C8-BC01-4ECD-20BF_F957160E9EF7", nullptr},
          {"992C52C8-BC01-4ECD-20BF-F957160E9EFG", nullptr},
          {"992C52C-8BC01-4ECD-20BF-F957160E9EF7", nullptr},
          {" 992C52C8-BC01-4ECD-20BF-F957160E9EF", nullptr},
          {"0x2C52C8-BC01-4ECD-20BF-F957160E9EF7", nullptr},
      });
}

// Every shorter prefix ends inside a run or at a hyphen; none may read past its terminator.
TEST(ParseGuidTextTest, RefusesEveryTruncatedText) {
  const std::string Full = "992C52C8-BC01-4ECD-20BF-F957160E9EF7";
  // Lengths run from 0 to 35; the full 36 characters are left out because that text parses.
  for (size_t Length = 0; Length < Full.size(); ++Length) {
    auto Text = ExactText(Full.substr(0, Length));
    UINT8 Field[16];
    std::memset(Field, 0xAA, sizeof Field);
    EXPECT_EQ(ParseGuidText(Text.get(), reinterpret_cast<EFI_GUID*>(Field)), EFI_UNSUPPORTED)
        << Length;
    EXPECT_EQ(HexText(Field, 16), std::string(32, 'A')) << Length;
  }
}

TEST(AddressTextTest, NullArgumentsAreInvalid) {
  auto Text = ExactText("1.2.3.4");
  UINT8 Field[16] = {};
  EXPECT_EQ(ParseGuidText(nullptr, reinterpret_cast<EFI_GUID*>(Field)), EFI_INVALID_PARAMETER);
  // The text is no GUID, so this status rather than EFI_UNSUPPORTED shows that a null output is
  // reported ahead of a malformed text.
  EXPECT_EQ(ParseGuidText(Text.get(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv4Text(nullptr, Field), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv4Text(Text.get(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv6Text(nullptr, Field), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv6Text(Text.get(), nullptr), EFI_INVALID_PARAMETER);
}

// Numbers are decimal even with leading zeros, so 010 gives 0A, and the address ends after the
// fourth number whatever follows. A prefix length is checked against 32 but not stored, and each
// one in a chain counts: /8/16 passes and /8/40 does not. A slash with no number after it is
// accepted. 18446744073709551617 is 2^64 + 1, which would pass as 1 if the number scan wrapped
// around.
TEST(ParseIpv4TextTest, ReadsFourDecimalNumbersAndChecksPrefixLengths) {
  ExpectAddresses<4>(ParseIpv4Text, {
                                        {"192.168.0.1", "C0A80001"},
                                        {"010.1.1.1", "0A010101"},
                                        {"0000000255.0.0.0", "FF000000"},
                                        {"255.255.255.255", "FFFFFFFF"},
                                        {"1.2.3.4.5", "01020304"},
                                        {"1.2.3.4 junk", "01020304"},
                                        {"1.2.3.4,5", "01020304"},
                                        {"10.0.0.1/24", "0A000001"},
                                        {"10.0.0.1/0", "0A000001"},
                                        {"10.0.0.1/32", "0A000001"},
                                        {"10.0.0.1/", "0A000001"},
                                        {"10.0.0.1/x", "0A000001"},
                                        {"10.0.0.1/8/16", "0A000001"},
                                        {"10.0.0.1/8/", "0A000001"},
                                        {"10.0.0.1/33", nullptr},
                                        {"10.0.0.1/8/40", nullptr},
                                        {"10.0.0.1/99999999999999999999", nullptr},
                                        {"1.2.3", nullptr},
                                        {"1..2.3", nullptr},
                                        {"1.2.3.", nullptr},
                                        {"256.1.1.1", nullptr},
                                        {"1.2.3.256", nullptr},
                                        {"18446744073709551617.1.1.1", nullptr},
                                        {" 1.2.3.4", nullptr},
                                        {"1. 2.3.4", nullptr},
                                        {"1.2.3.-4", nullptr},
                                        {"0x1.2.3.4", nullptr},
                                        {"", nullptr},
                                    });
}

// Twenty-four digits are 12 bytes, the six zero groups that "::" stands for in "1::2": 2 + 12 + 2
// bytes make the full 16.
const char* const Zeros12 = "000000000000000000000000";

TEST(ParseIpv6TextTest, ReadsGroupsCompressionAndPrefixLengths) {
  // A named string rather than a temporary, because the cases below hold its c_str() pointer until
  // the call returns.
  const std::string OneTwo = std::string("0001") + Zeros12 + "0002";
  ExpectAddresses<16>(ParseIpv6Text,
                      {
                          {"::", "00000000000000000000000000000000"},
                          {"::1", "00000000000000000000000000000001"},
                          {"1::", "00010000000000000000000000000000"},
                          {"1::2", OneTwo.c_str()},
                          {"1:2:3:4:5:6:7:8", "00010002000300040005000600070008"},
                          {"fe80:0:0:0:ABCD:ef01:2:3", "FE80000000000000ABCDEF0100020003"},
                          {"1:2:3:4:5:6:7::", "00010002000300040005000600070000"},
                          {"::2:3:4:5:6:7:8", "00000002000300040005000600070008"},
                          {"1:2::7:8", "00010002000000000000000000070008"},
                          {"1:2:3:4:5:6:7:8:9", "00010002000300040005000600070008"},
                          {"1:2:3:4:5:6:7:8/64", "00010002000300040005000600070008"},
                          {"1:2:3:4:5:6:7:8 x", "00010002000300040005000600070008"},
                          {"0x1::", "00010000000000000000000000000000"},
                          {"0001::ffff", "0001000000000000000000000000FFFF"},
                          {"1::/64", "00010000000000000000000000000000"},
                          {"::/0", "00000000000000000000000000000000"},
                          {"::1/128", "00000000000000000000000000000001"},
                          {"::1/64/200", "00000000000000000000000000000001"},
                          {"::ffff:1.2.3.4", "000000000000000000000000FFFF0001"},
                          {"1::2,3", OneTwo.c_str()},
                          // A third colon is a character after "::" that ends the address.
                          {":::", "00000000000000000000000000000000"},
                          {"1:::2", "00010000000000000000000000000000"},
                          {"1:2:3:4::5:6:7:8", nullptr},
                          {"1::2:3:4:5:6:7:8", nullptr},
                          {"1:2:3:4:5:6:7", nullptr},
                          {"1:2:3:4:5:6:7/64", nullptr},
                          {":1::", nullptr},
                          {":", nullptr},
                          {"1::2::3", nullptr},
                          {"1:2::3:", nullptr},
                          {"00001::", nullptr},
                          {"0x001::", nullptr},
                          {"12345::", nullptr},
                          {"::1/129", nullptr},
                          {"1::/", nullptr},
                          {"1::/x", nullptr},
                          {"1::/a", nullptr},
                          {"1::/1:2", "00010000000000000000000000000000"},
                          {"1::/99999999999999999999", nullptr},
                          {" ::1", nullptr},
                          {" 1::", nullptr},
                          {"", nullptr},
                          {"g::", nullptr},
                      });
}

// Random addresses printed by the C library parse back to the same bytes.
TEST(AddressOracleTest, InetNtopTextParsesBack) {
  // The fixed seed makes each run of the test draw the same addresses, so a failure can be
  // repeated.
  std::mt19937 Random(715517);
  for (int Run = 0; Run < 3000; ++Run) {
    UINT8 Bytes[16];
    for (UINT8& Byte : Bytes)
      Byte = static_cast<UINT8>(Random());
    // Runs of zero groups make the printer compress them.
    if (Run % 2 == 1) {
      // Count depends on From so that the zeroed run stays inside the eight groups: From 5 allows
      // 1 to 3 groups, and 3 groups clear bytes 10 to 15.
      const unsigned From = Random() % 8, Count = 1 + Random() % (8 - From);
      std::memset(Bytes + 2 * From, 0, 2 * Count);
    }
    // Sized for the longer IPv6 form, so the same buffer serves both families.
    char Text[INET6_ADDRSTRLEN];
    UINT8 Parsed[16];
    // The IPv4 half takes the first four of the same sixteen bytes.
    ASSERT_NE(inet_ntop(AF_INET, Bytes, Text, sizeof Text), nullptr);
    auto Ipv4 = ExactText(Text);
    ASSERT_EQ(ParseIpv4Text(Ipv4.get(), Parsed), EFI_SUCCESS) << Text;
    EXPECT_EQ(HexText(Parsed, 4), HexText(Bytes, 4)) << Text;

    ASSERT_NE(inet_ntop(AF_INET6, Bytes, Text, sizeof Text), nullptr);
    if (std::strchr(Text, '.') != nullptr) continue; // dotted tails are not read
    auto Ipv6 = ExactText(Text);
    ASSERT_EQ(ParseIpv6Text(Ipv6.get(), Parsed), EFI_SUCCESS) << Text;
    EXPECT_EQ(HexText(Parsed, 16), HexText(Bytes, 16)) << Text;
  }
}

TEST(AddressOracleTest, PrintedGuidsParseBack) {
  std::mt19937 Random(4242);
  for (int Run = 0; Run < 2000; ++Run) {
    UINT8 Bytes[16];
    for (UINT8& Byte : Bytes)
      Byte = static_cast<UINT8>(Random());
    // Assembles the first group low byte first: C8 52 2C 99 gives 0x992C52C8. The top byte is made
    // unsigned before the shift because a UINT8 promotes to int, where 0x80 << 24 does not fit.
    const unsigned Data1 = Bytes[0] | Bytes[1] << 8 | Bytes[2] << 16 | unsigned(Bytes[3]) << 24;
    char Text[40];
    // Odd runs print upper-case digits and even runs lower-case ones. The text takes 36 characters
    // and a terminator, which fit the 40 of the buffer.
    std::snprintf(Text, sizeof Text,
                  Run % 2 ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                          : "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  Data1, Bytes[4] | Bytes[5] << 8, Bytes[6] | Bytes[7] << 8, Bytes[8], Bytes[9],
                  Bytes[10], Bytes[11], Bytes[12], Bytes[13], Bytes[14], Bytes[15]);
    auto Wide = ExactText(Text);
    // The extra byte lets the GUID be written at Parsed + 1, away from the start of the array.
    UINT8 Parsed[17];
    ASSERT_EQ(ParseGuidText(Wide.get(), reinterpret_cast<EFI_GUID*>(Parsed + 1)), EFI_SUCCESS)
        << Text;
    EXPECT_EQ(HexText(Parsed + 1, 16), HexText(Bytes, 16)) << Text;
  }
}

// The number scans inside refuse text longer than MaxStringLength from where they start.
TEST(AddressTextTest, LengthLimitAppliesFromTheFirstNumberRead) {
  struct Case {
    AddressParser Parse;
    const char* Start;
    size_t Length; // whole text, padded with ','
    EFI_STATUS Status;
  };
  const Case Cases[] = {
      {ParseIpv4Text, "1.2.3.4", MaxStringLength, EFI_SUCCESS},
      {ParseIpv4Text, "1.2.3.4", MaxStringLength + 1, EFI_UNSUPPORTED},
      {ParseIpv6Text, "1::2", MaxStringLength, EFI_SUCCESS},
      {ParseIpv6Text, "1::2", MaxStringLength + 1, EFI_UNSUPPORTED},
      // The first group is read two characters in, past the "::".
      {ParseIpv6Text, "::2", MaxStringLength + 2, EFI_SUCCESS},
      {ParseIpv6Text, "::2", MaxStringLength + 3, EFI_UNSUPPORTED},
  };
  // The comma padding ends an address without making it malformed, so the two lengths tried for a
  // given start differ in nothing but the length limit.
  for (const Case& C : Cases) {
    std::unique_ptr<CHAR16[]> Text(new CHAR16[C.Length + 1]);
    for (size_t I = 0; I < C.Length; ++I)
      Text[I] = u',';
    // Copies Start without its terminator, so the commas behind it still count toward the length;
    // the terminator goes in at C.Length.
    for (size_t I = 0; C.Start[I] != 0; ++I)
      Text[I] = static_cast<CHAR16>(C.Start[I]);
    Text[C.Length] = 0;
    UINT8 Field[16];
    std::memset(Field, 0xAA, sizeof Field);
    EXPECT_EQ(C.Parse(Text.get(), Field), C.Status) << C.Start << " in " << C.Length;
    // An accepted text changes the field, so its contents are compared just for refusals. All 16
    // bytes are checked even for IPv4, whose address fills four.
    if (C.Status != EFI_SUCCESS) EXPECT_EQ(HexText(Field, 16), std::string(32, 'A'));
  }
}

} // namespace
