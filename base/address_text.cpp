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

// The registry form 8-4-4-4-12: where each run of digits lies in the text and in the GUID,
// and whether its bytes are a little-endian number (stored in reverse of the text).
struct GuidRun {
  UINT8 TextAt;
  UINT8 Digits;
  UINT8 ByteAt;
  bool LittleEndian;
};
constexpr GuidRun GuidRuns[] = {
    {0, 8, 0, true}, {9, 4, 4, true}, {14, 4, 6, true}, {19, 4, 8, false}, {24, 12, 10, false},
};
constexpr UINTN GuidRunCount = sizeof(GuidRuns) / sizeof(GuidRuns[0]);

constexpr UINTN Ipv6Bytes = 16;
constexpr UINTN Ipv4PrefixMax = 32;
constexpr UINTN Ipv6PrefixMax = 128;

} // namespace

EFI_STATUS ParseGuidText(const CHAR16* Text, EFI_GUID* Guid) {
  if (Text == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 Bytes[sizeof(EFI_GUID)];
  for (UINTN Run = 0; Run < GuidRunCount; ++Run) {
    const GuidRun& Layout = GuidRuns[Run];
    UINT8* Out = Bytes + Layout.ByteAt;
    const UINTN Count = Layout.Digits / 2;
    // A short text ends inside a run, so the hyphen is read only after a full run.
    if (HexTextToBytes(Text + Layout.TextAt, Layout.Digits, Out, Count) != EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    if (Run + 1 < GuidRunCount && Text[Layout.TextAt + Layout.Digits] != u'-') {
      return EFI_UNSUPPORTED;
    }
    if (Layout.LittleEndian) {
      for (UINTN Low = 0, High = Count - 1; Low < High; ++Low, --High) {
        const UINT8 Swap = Out[Low];
        Out[Low] = Out[High];
        Out[High] = Swap;
      }
    }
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
