// SPDX-License-Identifier: MIT
// The devpath tool's edge: UTF-8 to and from UCS-2, one-line escaping, hexadecimal.
#pragma once
#include "platform/efi.h"
#include <optional>
#include <string>
#include <vector>

// Why a UTF-8 text has no UCS-2 form, and where the bad character starts: its character
// (the well-formed characters before it), counted from 0.
struct Utf8Problem {
  enum Kind { Malformed, BeyondUcs2, ZeroCharacter } What;
  size_t Character;
};

// UTF-8 to UCS-2; nothing, with Problem set, for malformed UTF-8, a character beyond
// U+FFFF or a zero character (the library's texts end at their first zero). With Pairs a
// character beyond U+FFFF is a surrogate pair, as UTF-16 writes it (a load option's
// description, which firmware shows as such, decodes so).
std::optional<std::u16string> Utf8ToUcs2(const std::string& Text, Utf8Problem* Problem,
                                         bool Pairs = false);
// The same, with the problem as one line of English and its character position.
std::optional<std::u16string> Utf8ToUcs2(const std::string& Text, std::string* Error,
                                         bool Pairs = false);

// UCS-2 to UTF-8 on one line: a control character (below U+0020, and U+007F) as \xHH,
// an unpaired surrogate as \uHHHH; a surrogate pair as its character.
std::string Ucs2ToLine(const CHAR16* Text, size_t Count);
inline std::string Ucs2ToLine(const std::u16string& Text) {
  return Ucs2ToLine(Text.data(), Text.size());
}
// An all-ASCII text of Count characters rewritten as 8-bit characters at the start of its
// own storage, zero-terminated, and returned as UTF-8 (the same text Ucs2ToUtf8 gives);
// null, with the text untouched, when any character is not ASCII.
char* NarrowAsciiInPlace(CHAR16* Text, size_t Count);
// UTF-8 of Count bytes widened into Out (room for Count + 1 characters, zero-terminated)
// when every byte is ASCII, as Utf8ToUcs2 would convert it; false otherwise, with Out
// holding nothing of use.
bool WidenAscii(const char* Text, size_t Count, CHAR16* Out);

// UCS-2 to UTF-8 as it stands: control characters unchanged, a surrogate pair as its
// character, an unpaired surrogate (which UTF-8 cannot carry) as U+FFFD.
std::string Ucs2ToUtf8(const CHAR16* Text, size_t Count);

// A JSON string literal: quote, backslash and control characters escaped, an unpaired
// surrogate as its \uHHHH escape, every other character as UTF-8.
std::string JsonString(const CHAR16* Text, size_t Count);
inline std::string JsonString(const std::u16string& Text) {
  return JsonString(Text.data(), Text.size());
}
// The same for UTF-8 text; a malformed sequence's bytes are each U+FFFD.
std::string JsonString(const std::string& Utf8);
// A UTF-8 input text made safe to quote in an error line.
std::string QuoteInput(const std::string& Text);

std::string BytesToHex(const void* Bytes, size_t Count);
