// SPDX-License-Identifier: MIT
// The format engine: a format (8-bit or UCS-2) and a slot list of arguments,
// pointers limited to valid terminated texts, GUIDs and times. The count-only
// pass and the writing pass must agree, the writing pass must stop at
// MaxChars - 1 with a terminator and write nothing past MaxChars, and a cut
// text must be the start of the whole text.
#include "base/number.h"
#include "fuzz/fuzz_support.h"
#include "print/format.h"
#include <cstring>
#include <memory>
#include <vector>

namespace {

const CHAR8* const NarrowTexts[] = {"", "a", "PciRoot", "text with\nline\r\nbreaks", nullptr};
const CHAR16* const WideTexts[] = {u"", u"b", u"\u00e9\u4e2d", u"HD(1,GPT,", nullptr};
const EFI_GUID Guids[] = {
    {0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0, 0x90, 0x27, 0x3F, 0xC1, 0x4D}}, {0, 0, 0, {0}}};
const EFI_TIME Times[] = {{2024, 3, 5, 7, 9, 0, 0, 0, 0, 0, 0},
                          {65535, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0}};

enum class Slot { Integer, Width, Narrow, Wide, Guid, Time };

// The kinds of slot the format's directives take, in order, read the way the engine reads them.
template <typename Char> std::vector<Slot> SlotKinds(const Char* Format) {
  std::vector<Slot> Kinds;
  for (size_t I = 0; Format[I] != 0; ++I) {
    if (Format[I] != '%') continue;
    for (++I; Format[I] != 0; ++I) {
      Char C = Format[I];
      if (C == '*')
        Kinds.push_back(Slot::Width);
      else if (!(C == '-' || C == '+' || C == ' ' || C == ',' || C == '.' || C == 'l' || C == 'L' ||
                 (C >= '0' && C <= '9')))
        break;
    }
    switch (Format[I]) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'p':
    case 'c':
    case 'r':
      Kinds.push_back(Slot::Integer);
      break;
    case 'a':
      Kinds.push_back(Slot::Narrow);
      break;
    case 's':
    case 'S':
      Kinds.push_back(Slot::Wide);
      break;
    case 'g':
      Kinds.push_back(Slot::Guid);
      break;
    case 't':
      Kinds.push_back(Slot::Time);
      break;
    case 0:
      return Kinds;
    default:
      break;
    }
  }
  return Kinds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 4) return 0;
  FuzzFirmware();
  const bool FormatUcs2 = (Data[0] & 1) != 0, OutputUcs2 = (Data[0] & 2) != 0;
  const UINTN MaxChars = Data[1] | ((Data[2] & 0x0F) << 8); // 0 to 4095
  Data += 3;
  Size -= 3;
  // The format runs to the first zero byte; the bytes after it feed the integer slots.
  size_t FormatBytes = 0;
  while (FormatBytes < Size && Data[FormatBytes] != 0)
    ++FormatBytes;
  const uint8_t* Values = Data + FormatBytes;
  size_t ValueBytes = Size - FormatBytes;

  std::vector<CHAR8> Narrow(Data, Data + FormatBytes);
  Narrow.push_back(0);
  std::u16string WideText = TextFromBytes(Data, FormatBytes);
  ExactText Wide(WideText);
  std::vector<Slot> Kinds = FormatUcs2 ? SlotKinds(Wide.Chars) : SlotKinds(Narrow.data());

  std::vector<UINT64> Slots;
  for (size_t K = 0; K < Kinds.size(); ++K) {
    UINT64 Raw = 0;
    for (size_t B = 0; B < 8 && ValueBytes != 0; ++B)
      Raw |= static_cast<UINT64>(Values[(K * 8 + B) % ValueBytes]) << (8 * B);
    switch (Kinds[K]) {
    case Slot::Integer:
      Slots.push_back(Raw);
      break;
    case Slot::Width:
      Slots.push_back(Raw % 5000);
      break;
    case Slot::Narrow:
      Slots.push_back(reinterpret_cast<UINTN>(NarrowTexts[Raw % 5]));
      break;
    case Slot::Wide:
      Slots.push_back(reinterpret_cast<UINTN>(WideTexts[Raw % 5]));
      break;
    case Slot::Guid:
      Slots.push_back(Raw % 3 == 2 ? 0 : reinterpret_cast<UINTN>(&Guids[Raw % 3]));
      break;
    case Slot::Time:
      Slots.push_back(Raw % 3 == 2 ? 0 : reinterpret_cast<UINTN>(&Times[Raw % 3]));
      break;
    }
  }
  // Sometimes fewer arguments than the directives take: the missing ones read 0.
  if (!Slots.empty() && (Data[0] & 4) && Kinds.back() == Slot::Integer) Slots.pop_back();
  FormatArgs Arguments = {Slots.data(), Slots.size()};

  const UINTN Flags = (FormatUcs2 ? FlagFormatUcs2 : 0) | (OutputUcs2 ? FlagOutputUcs2 : 0);
  const void* Format = FormatUcs2 ? static_cast<const void*>(Wide.Chars) : Narrow.data();
  const size_t CharSize = OutputUcs2 ? 2 : 1;

  UINTN Counted = FormatCore(nullptr, 0, Flags | FlagCountOnly, Format, &Arguments);
  FUZZ_CHECK(Counted == FormatCore(nullptr, MaxChars, Flags | FlagCountOnly, Format, &Arguments));

  // One guard byte past the MaxChars slots: the engine must leave it alone.
  const size_t Room = MaxChars * CharSize;
  std::unique_ptr<UINT8[]> Cut(new UINT8[Room + 1]);
  Cut[Room] = 0xA5;
  UINTN Written = FormatCore(Cut.get(), MaxChars, Flags, Format, &Arguments);
  FUZZ_CHECK(Cut[Room] == 0xA5);
  if (MaxChars == 0) {
    FUZZ_CHECK(Written == 0);
    return 0;
  }
  FUZZ_CHECK(Written == (Counted < MaxChars - 1 ? Counted : MaxChars - 1));
  for (size_t B = 0; B < CharSize; ++B)
    FUZZ_CHECK(Cut[Written * CharSize + B] == 0);

  if (Counted + 1 <= 1000000 && Counted > Written) {
    std::unique_ptr<UINT8[]> Whole(new UINT8[(Counted + 1) * CharSize]);
    FUZZ_CHECK(FormatCore(Whole.get(), Counted + 1, Flags, Format, &Arguments) == Counted);
    FUZZ_CHECK(std::memcmp(Whole.get(), Cut.get(), Written * CharSize) == 0);
  }
  RequireEmptyPool();
  return 0;
}
