// SPDX-License-Identifier: MIT
// The path layer both ways. The first byte picks the direction and the flags:
// text to binary takes the rest as path text; binary to text takes it as path
// bytes in an exact-size block, printed in the form the flags pick. A path that
// parses prints, and its round-trip text parses back to the same bytes, also after going
// through UTF-8 as the host's interfaces carry it; bytes that
// print parse back to bytes that print the same text. The strict check reads any text, and
// finds every parameter of a round-trip text fitting its field.
#include "base/memory.h"
#include "devpath/path.h"
#include "fuzz/fuzz_support.h"
#include "host/host_text.h"
#include "host/parameter_check.h"
#include <cstring>
#include <memory>

namespace {

void CheckTextComesBack(const void* Path, UINTN Size, bool AllowShortcuts) {
  PrintedPath Printed = DevicePathToText(Path, Size, FALSE, AllowShortcuts, !AllowShortcuts);
  FUZZ_CHECK(Printed.Text != nullptr); // a path that parsed or measured always prints
  FUZZ_CHECK(Printed.Text[Printed.Length] == 0);
  ParsedPath Again = TextToDevicePath(Printed.Text);
  // With shortcuts each node prints its row's text as it stands; the path still splits
  // into nodes of known keywords, but a row's parser may refuse its printer's text (an
  // empty DNS node prints "Dns()").
  if (AllowShortcuts && Again.Status.Error == PathError::ParserFailed) {
    PoolFree(Printed.Text);
    return;
  }
  if (Again.Path == nullptr) {
    std::string Text(Printed.Text, Printed.Text + Printed.Length);
    std::fprintf(stderr, "printed path does not parse back: %s (error %u at %llu)\n", Text.c_str(),
                 static_cast<unsigned>(Again.Status.Error),
                 static_cast<unsigned long long>(Again.Status.Position));
    std::abort();
  }
  if (!AllowShortcuts) {
    // The round-trip text also comes back through the hosts' UTF-8, unchanged.
    Utf8Problem Problem;
    const auto Carried = Utf8ToUcs2(Ucs2ToUtf8(Printed.Text, Printed.Length), &Problem);
    FUZZ_CHECK(Carried && *Carried == std::u16string(Printed.Text, Printed.Length));
    for (const TextProblem& Problem : CheckPathText(*Carried)) {
      if (Problem.What != TextProblem::Parameter) continue; // names as the bytes hold them
      std::fprintf(stderr, "strict check refuses a round-trip text: %s: %s\n",
                   Ucs2ToLine(*Carried).c_str(), Problem.Message.c_str());
      std::abort();
    }
    FUZZ_CHECK(Again.Size == Printed.Size);
    FUZZ_CHECK(std::memcmp(Again.Path, Path, Again.Size) == 0);
  }
  PoolFree(Again.Path);
  PoolFree(Printed.Text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  FakeFirmware& Firmware = FuzzFirmware();
  const bool FromText = (Data[0] & 1) != 0;
  const bool DisplayOnly = (Data[0] & 2) != 0, AllowShortcuts = (Data[0] & 4) != 0;
  const bool RoundTrip = (Data[0] & 8) != 0;
  if (FromText) {
    ExactText Text(TextFromBytes(Data + 1, Size - 1));
    ParsedPath Parsed = TextToDevicePath(Text.Chars);
    {
      // A text given up to the parser, parsed where it stands, gives the same.
      ExactText Own(TextFromBytes(Data + 1, Size - 1));
      ParsedPath InPlace = TextToDevicePathOverwriting(Own.Chars);
      FUZZ_CHECK(InPlace.Status.Error == Parsed.Status.Error);
      FUZZ_CHECK(InPlace.Status.Position == Parsed.Status.Position);
      FUZZ_CHECK(InPlace.Size == Parsed.Size);
      FUZZ_CHECK((InPlace.Path == nullptr) == (Parsed.Path == nullptr));
      if (InPlace.Path != nullptr) {
        FUZZ_CHECK(std::memcmp(InPlace.Path, Parsed.Path, Parsed.Size) == 0);
        PoolFree(InPlace.Path);
      }
    }
    if (Parsed.Path != nullptr) {
      FUZZ_CHECK(Firmware.LiveBlocks.at(Parsed.Path) >= Parsed.Size);
      UINTN Measured = 0;
      FUZZ_CHECK(MeasureDevicePath(Parsed.Path, Parsed.Size, &Measured).Error == PathError::None);
      FUZZ_CHECK(Measured == Parsed.Size);
      CheckTextComesBack(Parsed.Path, Parsed.Size, false);
      PoolFree(Parsed.Path);
    } else {
      FUZZ_CHECK(Parsed.Status.Error != PathError::None);
      FUZZ_CHECK(Parsed.Status.Position <= Text.Length);
    }
    for (const TextProblem& Problem : CheckPathText(std::u16string(Text.Chars, Text.Length)))
      FUZZ_CHECK(Problem.Position <= Text.Length && !Problem.Message.empty());
  } else {
    std::unique_ptr<UINT8[]> Bytes(new UINT8[Size - 1]);
    std::memcpy(Bytes.get(), Data + 1, Size - 1);
    PrintedPath Printed =
        DevicePathToText(Bytes.get(), Size - 1, DisplayOnly, AllowShortcuts, RoundTrip);
    if (Printed.Text != nullptr) {
      FUZZ_CHECK(Printed.Size <= Size - 1);
      if (!DisplayOnly) CheckTextComesBack(Bytes.get(), Printed.Size, AllowShortcuts);
      PoolFree(Printed.Text);
    } else {
      FUZZ_CHECK(Printed.Status.Error != PathError::None);
      FUZZ_CHECK(Printed.Status.Position <= Size - 1);
    }
  }
  RequireEmptyPool();
  return 0;
}
