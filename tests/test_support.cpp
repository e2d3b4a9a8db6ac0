// SPDX-License-Identifier: MIT
#include "tests/test_support.h"
#include <stdexcept>

// Turns readable test text into the forms the code under test takes, and its results back into
// text a failed expectation can show. Ucs2 and HexBytes throw std::invalid_argument on an
// unsupported lead byte, a sequence cut short or an odd digit count, so a mistyped test constant
// stops the test.
std::u16string Ucs2(const std::string& Utf8Text) {
  std::u16string Out;
  for (size_t I = 0; I < Utf8Text.size();) {
    unsigned char C = static_cast<unsigned char>(Utf8Text[I]);
    char32_t Code;
    size_t Extra;
    if (C < 0x80) { Code = C; Extra = 0; }
    else if ((C & 0xE0) == 0xC0) { Code = C & 0x1F; Extra = 1; }
    else if ((C & 0xF0) == 0xE0) { Code = C & 0x0F; Extra = 2; }
    else throw std::invalid_argument("UTF-8 beyond U+FFFF in a test text");
    // The sequence's last byte is at I + Extra, so that index must lie inside the text before the
    // loop reads it.
    if (I + Extra >= Utf8Text.size() && Extra > 0) throw std::invalid_argument("truncated UTF-8");
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) | 0x29 =
    // 0xE9.
    for (size_t K = 1; K <= Extra; ++K) Code = (Code << 6) | (static_cast<unsigned char>(Utf8Text[I + K]) & 0x3F);
    Out.push_back(static_cast<char16_t>(Code));
    I += 1 + Extra;
  }
  return Out;
}

std::string Utf8(const std::u16string& Text) {
  std::string Out;
  for (char16_t C : Text) {
    if (C < 0x80) Out.push_back(static_cast<char>(C));
    else if (C < 0x800) {
      Out.push_back(static_cast<char>(0xC0 | (C >> 6)));
      Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    } else {
      Out.push_back(static_cast<char>(0xE0 | (C >> 12)));
      Out.push_back(static_cast<char>(0x80 | ((C >> 6) & 0x3F)));
      Out.push_back(static_cast<char>(0x80 | (C & 0x3F)));
    }
  }
  return Out;
}

// A std::u16string must not be built from a null pointer, so null gets a visible text of its own.
std::string Utf8(const CHAR16* Text) {
  return Text == nullptr ? std::string("<null>") : Utf8(std::u16string(Text));
}

std::vector<UINT8> HexBytes(const std::string& Hex) {
  // Blanks go before the digits are counted and paired, so they may stand anywhere.
  std::string Digits;
  for (char C : Hex)
    if (C != ' ') Digits.push_back(C);
  if (Digits.size() % 2 != 0) throw std::invalid_argument("odd hexadecimal digit count: " + Hex);
  std::vector<UINT8> Out;
  for (size_t I = 0; I < Digits.size(); I += 2)
    Out.push_back(static_cast<UINT8>(std::stoul(Digits.substr(I, 2), nullptr, 16)));
  return Out;
}

std::string HexText(const void* Bytes, size_t Count) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Out;
  const UINT8* P = static_cast<const UINT8*>(Bytes);
  for (size_t I = 0; I < Count; ++I) {
    Out.push_back(Digits[P[I] >> 4]);
    Out.push_back(Digits[P[I] & 15]);
  }
  return Out;
}
