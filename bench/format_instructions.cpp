// SPDX-License-Identifier: MIT
// The format engine and the C library's snprintf on the formats of format_bench, a fixed
// number of calls each, for instruction counts under callgrind, which no clock can blur:
// bench/format-ratios.sh --instructions runs it with collection on only inside RunCalls.
#include "print/format.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs one chosen format on one chosen side a given number of times and prints the sum of the
// returned lengths. main looks up both names, fills in the addresses that the constant table
// cannot hold, and passes a private copy of the case to RunCalls. Setup and output stay outside
// that function, so they do not enter the counts collected inside it.
const EFI_GUID SampleGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
const CHAR16 GptText[] = u"GPT";

// main turns an index into SideNames directly into a Side, so both lists must keep the same order,
// and its search loop has the same length of five.
enum class Side { Engine, EngineUcs2, EngineUcs2Format, EnginePrinter, Snprintf };
constexpr const char* SideNames[] = {"Engine", "EngineUcs2", "EngineUcs2Format", "EnginePrinter",
                                     "Snprintf"};

struct FormatCase {
  const char* Name;
  const CHAR8* Narrow;
  const CHAR16* Wide;
  // Three slots are enough for the longest case; Count tells the engine how many are in use, and
  // the rest are zero.
  UINT64 Slots[3];
  UINTN Count;
};
// CLibrary tells the cases apart by the first letter of Name, so these letters must differ. The
// zero in the second HardDrive slot is replaced in main by the address of the text.
const FormatCase Cases[] = {
    {"Pci", "Pci(0x%x,0x%x)", u"Pci(0x%x,0x%x)", {0x1F, 0x2, 0}, 2},
    {"Guid", "%g", u"%g", {0, 0, 0}, 1}, // the GUID's address is set in main
    {"HardDrive", "HD(%d,%s,0x%08x,", u"HD(%d,%s,0x%08x,", {1, 0, 0xABCD}, 3},
    {"TwoWide", "0x%lx,0x%lx)", u"0x%lx,0x%lx)", {0xFED00000ULL, 0xFED003FFULL, 0}, 2},
    {"Uart", "Uart(%ld,", u"Uart(%ld,", {115200, 0, 0}, 1},
};

// snprintf with the same values, as format_bench gives them.
int CLibrary(char* Buffer, const FormatCase& Case) {
  const auto* B = reinterpret_cast<const UINT8*>(&SampleGuid);
  switch (Case.Name[0]) {
  case 'P':
    return std::snprintf(Buffer, 64, "Pci(0x%x,0x%x)", static_cast<unsigned>(Case.Slots[0]),
                         static_cast<unsigned>(Case.Slots[1]));
  case 'G':
    return std::snprintf(Buffer, 64, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                         B[0] | B[1] << 8 | B[2] << 16 | static_cast<unsigned>(B[3]) << 24,
                         B[4] | B[5] << 8, B[6] | B[7] << 8, B[8], B[9], B[10], B[11], B[12], B[13],
                         B[14], B[15]);
  case 'H':
    return std::snprintf(Buffer, 64, "HD(%d,%s,0x%08x,", static_cast<int>(Case.Slots[0]), "GPT",
                         static_cast<unsigned>(Case.Slots[2]));
  case 'T':
    return std::snprintf(Buffer, 64, "0x%llx,0x%llx)",
                         static_cast<unsigned long long>(Case.Slots[0]),
                         static_cast<unsigned long long>(Case.Slots[1]));
  // Uart lands here, and so would any new case without a label of its own, which would then be
  // measured with the wrong format.
  default:
    return std::snprintf(Buffer, 64, "Uart(%lld,", static_cast<long long>(Case.Slots[0]));
  }
}

// Staying out of line keeps this a separate function in the binary, so that collection can be
// switched on at its entry and off at its return.
[[gnu::noinline]] UINTN RunCalls(Side What, const FormatCase& Case, int Calls) {
  char Narrow[64];
  CHAR16 Wide[64];
  const FormatArgs Arguments = {Case.Slots, Case.Count};
  // Summing the results and printing them in main keeps the calls from being dropped as unused.
  UINTN Total = 0;
  for (int I = 0; I < Calls; ++I) {
    switch (What) {
    case Side::Engine:
      Total += FormatCore(Narrow, 64, 0, Case.Narrow, &Arguments);
      break;
    case Side::EngineUcs2:
      Total += FormatCore(Wide, 64, FlagOutputUcs2, Case.Narrow, &Arguments);
      break;
    case Side::EngineUcs2Format:
      Total += FormatCore(Wide, 64, FlagOutputUcs2 | FlagFormatUcs2, Case.Wide, &Arguments);
      break;
    case Side::EnginePrinter:
      Total += FormatCoreWithMode(Wide, 64, FlagOutputUcs2 | FlagFormatUcs2, Case.Wide, &Arguments,
                                  FormatMode{true, true});
      break;
    case Side::Snprintf:
      Total += static_cast<UINTN>(CLibrary(Narrow, Case));
      break;
    }
    // This empty statement emits no instruction but makes the compiler assume that memory has
    // changed, so it cannot carry results over from one round to the next.
    asm volatile("" ::: "memory");
  }
  return Total;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FORMAT SIDE CALLS\n", argv[0]);
    return 2;
  }
  // A copy is needed because the table is constant and the slots are patched below. Name stays
  // null when no case matches, which the check after the searches relies on.
  FormatCase Chosen = {};
  for (const FormatCase& Case : Cases)
    if (std::strcmp(Case.Name, argv[1]) == 0) Chosen = Case;
  int Which = -1;
  for (int I = 0; I < 5; ++I)
    if (std::strcmp(SideNames[I], argv[2]) == 0) Which = I;
  if (Chosen.Name == nullptr || Which < 0) return 2;
  if (Chosen.Name[0] == 'G') Chosen.Slots[0] = reinterpret_cast<UINTN>(&SampleGuid);
  // The UCS-2 format sides get the text at an odd address in a node, as printers do.
  alignas(2) static UINT8 Node[2 + sizeof GptText];
  // The even start of Node makes Node + 1 odd; the copy includes the terminator.
  std::memcpy(Node + 1, GptText, sizeof GptText);
  const bool InNode = Which == static_cast<int>(Side::EngineUcs2Format) ||
                      Which == static_cast<int>(Side::EnginePrinter);
  // The snprintf side ignores this slot, as CLibrary passes its own 8-bit literal.
  if (Chosen.Name[0] == 'H')
    Chosen.Slots[1] = InNode ? reinterpret_cast<UINTN>(Node + 1) : reinterpret_cast<UINTN>(GptText);
  // For Pci under snprintf, 1000 calls print 13000, as the text has 13 characters. A count that
  // atoi cannot read becomes 0, so no call is made and 0 is printed.
  std::printf("%zu\n",
              static_cast<size_t>(RunCalls(static_cast<Side>(Which), Chosen, std::atoi(argv[3]))));
  return 0;
}
