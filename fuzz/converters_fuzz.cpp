// SPDX-License-Identifier: MIT
// The text converters: numbers, hexadecimal bytes, GUID, IPv4 and IPv6. Each
// reads only up to the text's terminator (the text sits in an exact-size block),
// reports an end inside the text, and leaves the caller's storage untouched on failure.
#include "base/address_text.h"
#include "base/number.h"
#include "fuzz/fuzz_support.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  FuzzFirmware();
  const uint8_t Selector = Data[0];
  ExactText Text(TextFromBytes(Data + 1, Size - 1));
  const CHAR16* Start = Text.Chars;
  const CHAR16* End = Text.Chars + Text.Length;

  CHAR16* Stop = nullptr;
  UINTN Value = 0x5A5A;
  EFI_STATUS Status = ParseDecimal(Start, &Stop, &Value);
  FUZZ_CHECK(Status == EFI_SUCCESS || Status == EFI_UNSUPPORTED);
  FUZZ_CHECK(Stop >= Start && Stop <= End);
  if (Status == EFI_UNSUPPORTED) FUZZ_CHECK(Value == ~0ULL && *Stop >= u'0' && *Stop <= u'9');

  Stop = nullptr;
  Status = ParseHex(Start, &Stop, &Value);
  FUZZ_CHECK(Status == EFI_SUCCESS || Status == EFI_UNSUPPORTED);
  FUZZ_CHECK(Stop >= Start && Stop <= End);

  UINTN Number = ParseNumber(Start);
  UINT8 Unaligned[9] = {};
  ParseNumber64(Start, Unaligned + 1);
  UINT64 Wide;
  std::memcpy(&Wide, Unaligned + 1, 8);
  FUZZ_CHECK(Wide == Number);
  (void)ParseHexLoose(Start);

  UINT8 Bytes[40];
  std::memset(Bytes, 0xCC, sizeof(Bytes));
  UINTN Digits = Selector % 34;
  Status = HexTextToBytes(Start, Digits, Bytes, 16);
  for (size_t I = (Status == EFI_SUCCESS ? Digits / 2 : 0); I < sizeof(Bytes); ++I) FUZZ_CHECK(Bytes[I] == 0xCC);

  UINT8 Guid[17];
  std::memset(Guid, 0xCC, sizeof(Guid));
  if (ParseGuidText(Start, reinterpret_cast<EFI_GUID*>(Guid + 1)) != EFI_SUCCESS)
    for (UINT8 B : Guid) FUZZ_CHECK(B == 0xCC);
  FUZZ_CHECK(Guid[0] == 0xCC);

  UINT8 V4[5] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
  if (ParseIpv4Text(Start, V4) != EFI_SUCCESS)
    for (UINT8 B : V4) FUZZ_CHECK(B == 0xCC);
  FUZZ_CHECK(V4[4] == 0xCC);

  UINT8 V6[17];
  std::memset(V6, 0xCC, sizeof(V6));
  if (ParseIpv6Text(Start, V6) != EFI_SUCCESS)
    for (UINT8 B : V6) FUZZ_CHECK(B == 0xCC);
  FUZZ_CHECK(V6[16] == 0xCC);
  RequireEmptyPool();
  return 0;
}
