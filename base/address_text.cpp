// SPDX-License-Identifier: MIT
// GUID and IP address text parsers. Each builds its result locally and writes the caller's
// storage only on success; numbers are read with the scans behind ParseDecimal and ParseHex.
#include "base/address_text.h"
#include "base/number.h"

namespace {

inline bool IsDecimalDigit(CHAR16 Char) {
  return Char >= u'0' && Char <= u'9';
}
inline bool IsHexDigit(CHAR16 Char) {
  return IsDecimalDigit(Char) || (Char >= u'A' && Char <= u'F') || (Char >= u'a' && Char <= u'f');
}
constexpr UINTN NotHexDigit = 16;
inline UINTN HexDigitOf(CHAR16 Char) {
#if !defined(__OPTIMIZE_SIZE__)
  static_assert(NotHexDigit == 16);
  return HexDigitOrSixteen(Char);
#else
  if (IsDecimalDigit(Char)) return static_cast<UINTN>(Char - u'0');
  if (Char >= u'A' && Char <= u'F') return static_cast<UINTN>(Char - u'A' + 10);
  if (Char >= u'a' && Char <= u'f') return static_cast<UINTN>(Char - u'a' + 10);
  return NotHexDigit;
#endif
}

constexpr UINTN Ipv6Bytes = 16;
constexpr UINTN Ipv4PrefixMax = 32;
constexpr UINTN Ipv6PrefixMax = 128;

} // namespace

EFI_STATUS ParseGuidText(const CHAR16* Text, EFI_GUID* Guid) {
  if (Text == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Bytes[sizeof(EFI_GUID)];
  // Character by character, so a short text is read no further than its terminator.
  for (const UINT8 Entry : GuidTextOrder) {
    if (Entry == GuidTextHyphen) {
      if (*Text++ != u'-') return EFI_UNSUPPORTED;
      continue;
    }
    const UINTN High = HexDigitOf(Text[0]);
    if (High == NotHexDigit) return EFI_UNSUPPORTED;
    const UINTN Low = HexDigitOf(Text[1]);
    if (Low == NotHexDigit) return EFI_UNSUPPORTED;
    Bytes[Entry] = static_cast<UINT8>(High << 4 | Low);
    Text += 2;
  }
  // Bytewise: the destination is often an unaligned field inside a node.
  UINT8* Destination = reinterpret_cast<UINT8*>(Guid);
  for (UINTN At = 0; At < sizeof(Bytes); ++At)
    Destination[At] = Bytes[At];
  return EFI_SUCCESS;
}

EFI_STATUS ParseIpv4Text(const CHAR16* Text, UINT8* Address) {
  if (Text == nullptr || Address == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Bytes[4];
  const CHAR16* At = Text;
  for (UINTN Index = 0; Index < 4; ++Index) {
    if (Index > 0) {
      if (*At != u'.') return EFI_UNSUPPORTED;
      ++At;
    }
    if (!IsDecimalDigit(*At)) return EFI_UNSUPPORTED;
    // After the first number the terminator is known to lie within bounds.
    const NumberScan Number = ScanDecimal(At, Index > 0);
    if (Number.Status != EFI_SUCCESS || Number.Value > 255) return EFI_UNSUPPORTED;
    Bytes[Index] = static_cast<UINT8>(Number.Value);
    At = Number.End;
  }
  while (*At == u'/') {
    ++At;
    if (!IsDecimalDigit(*At)) break;
    const NumberScan Prefix = ScanDecimal(At, true);
    if (Prefix.Status != EFI_SUCCESS || Prefix.Value > Ipv4PrefixMax) return EFI_UNSUPPORTED;
    At = Prefix.End;
  }
  for (UINTN Index = 0; Index < 4; ++Index)
    Address[Index] = Bytes[Index];
  return EFI_SUCCESS;
}

EFI_STATUS ParseIpv6Text(const CHAR16* Text, UINT8* Address) {
  if (Text == nullptr || Address == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Read[Ipv6Bytes];
  UINTN Filled = 0;
  UINTN CompressAt = Ipv6Bytes;
  bool Compressed = false;
  bool PrefixNext = false;
  bool TerminatorKnown = false;
  const CHAR16* At = Text;
  for (;;) {
    if (!IsHexDigit(*At)) {
      // Only the second colon of "::" can be met here: a single colon follows a group.
      if (*At != u':' || PrefixNext || Compressed || Filled == Ipv6Bytes) return EFI_UNSUPPORTED;
      ++At;
      CompressAt = Filled;
      Compressed = true;
      if (Filled == 0) {
        if (*At != u':') return EFI_UNSUPPORTED;
        ++At;
      }
      if (*At != u'/') {
        if (IsHexDigit(*At)) continue;
        break;
      }
    } else if (PrefixNext) {
      const NumberScan Prefix = ScanDecimal(At, TerminatorKnown);
      if (Prefix.Status != EFI_SUCCESS || Prefix.End == At || Prefix.Value > Ipv6PrefixMax) {
        return EFI_UNSUPPORTED;
      }
      break;
    } else {
      const NumberScan Group = ScanHex(At, TerminatorKnown);
      if (Group.Status != EFI_SUCCESS || Group.End - At > 4 || Filled == Ipv6Bytes) {
        return EFI_UNSUPPORTED;
      }
      TerminatorKnown = true;
      Read[Filled] = static_cast<UINT8>(Group.Value >> 8);
      Read[Filled + 1] = static_cast<UINT8>(Group.Value);
      Filled += 2;
      At = Group.End;
    }
    // At the character after a group, or after a "::" followed by '/'.
    if (*At == u'/') {
      PrefixNext = true;
      ++At;
      continue;
    }
    if (*At != u':' || Filled == Ipv6Bytes) break;
    ++At;
  }
  if (Compressed == (Filled == Ipv6Bytes)) return EFI_UNSUPPORTED;

  // The groups after "::" end at the last byte.
  const UINTN Head = Compressed ? CompressAt : Filled;
  const UINTN Tail = Filled - Head;
  for (UINTN Index = 0; Index < Head; ++Index)
    Address[Index] = Read[Index];
  for (UINTN Index = Head; Index < Ipv6Bytes - Tail; ++Index)
    Address[Index] = 0;
  for (UINTN Index = 0; Index < Tail; ++Index)
    Address[Ipv6Bytes - Tail + Index] = Read[Head + Index];
  return EFI_SUCCESS;
}
