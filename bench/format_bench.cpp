// SPDX-License-Identifier: MIT
// The format engine against the C library's snprintf on the texts node printers
// produce. Both write 8-bit text into a local buffer; the engine's UCS-2 output, and the
// engine as every printer runs it (EnginePrinter), are timed alongside.
#include "print/format.h"
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Times five kinds of node text through the format engine and through snprintf. Each engine
// benchmark packs its values into 64-bit slots and hands them to one of three shared loops, for
// 8-bit output, UCS-2 output or the printer's mode; the snprintf ones, and one engine variant,
// carry their own loop. Inputs pass through an optimisation barrier before the loop, so neither
// side can be computed at compile time. The longest text, the GUID, has 36 characters, so all of
// them fit the 64-character buffers and no side gains by cutting its output short.
const EFI_GUID SampleGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
const CHAR16 GptText[] = u"GPT";

// The barrier makes the compiler treat the value as unknown, so a constant argument cannot be
// folded into ready-made text.
UINT32 Opaque32(UINT32 Value) {
  benchmark::DoNotOptimize(Value);
  return Value;
}
UINT64 Opaque64(UINT64 Value) {
  benchmark::DoNotOptimize(Value);
  return Value;
}

// Each piece of work as the engine's slots; the snprintf side gets the same values.
void EngineNarrow(benchmark::State& State, const CHAR8* Format, const UINT64* Slots, UINTN Count) {
  char Buffer[64];
  // Count must match the conversions in Format. The slots are built once and reused, so filling
  // them is not part of the measured time.
  const FormatArgs Arguments = {Slots, Count};
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatCore(Buffer, sizeof Buffer, 0, Format, &Arguments));
    // DoNotOptimize keeps only the returned value alive; this makes the compiler assume that the
    // buffer is read as well, so the character stores stay.
    benchmark::ClobberMemory();
  }
}

void EngineWide(benchmark::State& State, const CHAR8* Format, const UINT64* Slots, UINTN Count) {
  CHAR16 Buffer[64];
  const FormatArgs Arguments = {Slots, Count};
  for (auto _ : State) {
    // The capacity is counted in characters, so it is 64 here, where sizeof Buffer would give 128.
    // The format string is still 8-bit; only the output flag is set.
    benchmark::DoNotOptimize(FormatCore(Buffer, 64, FlagOutputUcs2, Format, &Arguments));
    benchmark::ClobberMemory();
  }
}

// As a printer's AppendFormatted runs it: a UCS-2 literal format checked at compile time,
// UCS-2 output, the whole text counted while the room is written.
void EnginePrinter(benchmark::State& State, const CHAR16* Format, const UINT64* Slots,
                   UINTN Count) {
  CHAR16 Buffer[64];
  const FormatArgs Arguments = {Slots, Count};
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatCoreWithMode(Buffer, 64, FlagOutputUcs2 | FlagFormatUcs2, Format,
                                                &Arguments, FormatMode{true, true}));
    benchmark::ClobberMemory();
  }
}

void BM_Pci_Engine(benchmark::State& State) {
  // Each slot is 64 bits wide whatever the conversion reads, so the 32-bit values are widened
  // without sign.
  const UINT64 Slots[] = {Opaque32(0x1F), Opaque32(0x2)};
  EngineNarrow(State, "Pci(0x%x,0x%x)", Slots, 2);
}
void BM_Pci_EngineUcs2(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque32(0x1F), Opaque32(0x2)};
  EngineWide(State, "Pci(0x%x,0x%x)", Slots, 2);
}
void BM_Pci_EnginePrinter(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque32(0x1F), Opaque32(0x2)};
  EnginePrinter(State, u"Pci(0x%x,0x%x)", Slots, 2);
}
void BM_Pci_Snprintf(benchmark::State& State) {
  char Buffer[64];
  // These are plain unsigned variables because %x in the C library reads an unsigned int from the
  // argument list, not a 64-bit slot.
  const unsigned A = Opaque32(0x1F), B = Opaque32(0x2);
  for (auto _ : State) {
    benchmark::DoNotOptimize(std::snprintf(Buffer, sizeof Buffer, "Pci(0x%x,0x%x)", A, B));
    benchmark::ClobberMemory();
  }
}

void BM_Guid_Engine(benchmark::State& State) {
  const EFI_GUID* Guid = &SampleGuid;
  // Hiding the pointer, rather than the bytes, is enough: the compiler can no longer tell which
  // GUID is read.
  benchmark::DoNotOptimize(Guid);
  // For %g the slot carries the GUID's address, so the GUID has to outlive the loop.
  const UINT64 Slots[] = {reinterpret_cast<UINTN>(Guid)};
  EngineNarrow(State, "%g", Slots, 1);
}
void BM_Guid_EngineUcs2(benchmark::State& State) {
  const EFI_GUID* Guid = &SampleGuid;
  benchmark::DoNotOptimize(Guid);
  const UINT64 Slots[] = {reinterpret_cast<UINTN>(Guid)};
  EngineWide(State, "%g", Slots, 1);
}
void BM_Guid_EnginePrinter(benchmark::State& State) {
  const EFI_GUID* Guid = &SampleGuid;
  benchmark::DoNotOptimize(Guid);
  const UINT64 Slots[] = {reinterpret_cast<UINTN>(Guid)};
  EnginePrinter(State, u"%g", Slots, 1);
}
void BM_Guid_Snprintf(benchmark::State& State) {
  char Buffer[64];
  const EFI_GUID* Guid = &SampleGuid;
  benchmark::DoNotOptimize(Guid);
  for (auto _ : State) {
    // Reading by bytes gives the little-endian fields on any host: 53 47 C1 E0 becomes E0C14753.
    // The cast on B[3] matters, since 0xE0 shifted left by 24 does not fit a signed int. This
    // assembly is timed, as the engine also has to read the fields in each call.
    const UINT8* B = reinterpret_cast<const UINT8*>(Guid);
    benchmark::DoNotOptimize(std::snprintf(
        Buffer, sizeof Buffer, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
        B[0] | B[1] << 8 | B[2] << 16 | static_cast<unsigned>(B[3]) << 24, B[4] | B[5] << 8,
        B[6] | B[7] << 8, B[8], B[9], B[10], B[11], B[12], B[13], B[14], B[15]));
    benchmark::ClobberMemory();
  }
}

void BM_HardDrive_Engine(benchmark::State& State) {
  // The engine's %s takes a pointer to UCS-2 text even when the output is 8-bit, so this variant
  // also narrows the characters.
  const UINT64 Slots[] = {Opaque32(1), reinterpret_cast<UINTN>(GptText), Opaque32(0xABCD)};
  EngineNarrow(State, "HD(%d,%s,0x%08x,", Slots, 3);
}
void BM_HardDrive_EngineUcs2(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque32(1), reinterpret_cast<UINTN>(GptText), Opaque32(0xABCD)};
  EngineWide(State, "HD(%d,%s,0x%08x,", Slots, 3);
}
// What a printer runs: a UCS-2 format, UCS-2 output, and the text at an odd address in a node.
void BM_HardDrive_EngineUcs2Format(benchmark::State& State) {
  // The alignment makes Node itself even, which guarantees that Node + 1 is odd. GptText takes 8
  // bytes with its terminator, so the array has 10 and the copy ends one byte before its end.
  alignas(2) UINT8 Node[2 + sizeof GptText];
  __builtin_memcpy(Node + 1, GptText, sizeof GptText);
  const UINT64 Slots[] = {Opaque32(1), reinterpret_cast<UINTN>(Node + 1), Opaque32(0xABCD)};
  const FormatArgs Arguments = {Slots, 3};
  CHAR16 Buffer[64];
  for (auto _ : State) {
    // This goes through plain FormatCore; BM_HardDrive_EnginePrinter has the same flags and the
    // same odd text address but passes a FormatMode, so the two differ only in the mode.
    benchmark::DoNotOptimize(
        FormatCore(Buffer, 64, FlagOutputUcs2 | FlagFormatUcs2, u"HD(%d,%s,0x%08x,", &Arguments));
    benchmark::ClobberMemory();
  }
}
void BM_HardDrive_EnginePrinter(benchmark::State& State) {
  alignas(2) UINT8 Node[2 + sizeof GptText];
  __builtin_memcpy(Node + 1, GptText, sizeof GptText);
  const UINT64 Slots[] = {Opaque32(1), reinterpret_cast<UINTN>(Node + 1), Opaque32(0xABCD)};
  EnginePrinter(State, u"HD(%d,%s,0x%08x,", Slots, 3);
}
void BM_HardDrive_Snprintf(benchmark::State& State) {
  char Buffer[64];
  // The value is hidden first and then cast, because %d expects an int.
  const int Partition = static_cast<int>(Opaque32(1));
  const unsigned Signature = Opaque32(0xABCD);
  // The C library's %ls reads wchar_t; the 8-bit text of the same characters is the fair peer.
  const char* Kind = "GPT";
  benchmark::DoNotOptimize(Kind);
  for (auto _ : State) {
    benchmark::DoNotOptimize(
        std::snprintf(Buffer, sizeof Buffer, "HD(%d,%s,0x%08x,", Partition, Kind, Signature));
    benchmark::ClobberMemory();
  }
}

void BM_TwoWide_Engine(benchmark::State& State) {
  // Both values go through the 64-bit barrier to match %lx, although these two would fit in 32
  // bits.
  const UINT64 Slots[] = {Opaque64(0xFED00000ULL), Opaque64(0xFED003FFULL)};
  EngineNarrow(State, "0x%lx,0x%lx)", Slots, 2);
}
void BM_TwoWide_EngineUcs2(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque64(0xFED00000ULL), Opaque64(0xFED003FFULL)};
  EngineWide(State, "0x%lx,0x%lx)", Slots, 2);
}
void BM_TwoWide_EnginePrinter(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque64(0xFED00000ULL), Opaque64(0xFED003FFULL)};
  EnginePrinter(State, u"0x%lx,0x%lx)", Slots, 2);
}
void BM_TwoWide_Snprintf(benchmark::State& State) {
  char Buffer[64];
  // The C side needs %llx with unsigned long long to be sure of 64 bits, since the width of long
  // depends on the platform.
  const unsigned long long A = Opaque64(0xFED00000ULL), B = Opaque64(0xFED003FFULL);
  for (auto _ : State) {
    benchmark::DoNotOptimize(std::snprintf(Buffer, sizeof Buffer, "0x%llx,0x%llx)", A, B));
    benchmark::ClobberMemory();
  }
}

void BM_Uart_Engine(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque64(115200)};
  EngineNarrow(State, "Uart(%ld,", Slots, 1);
}
void BM_Uart_EngineUcs2(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque64(115200)};
  EngineWide(State, "Uart(%ld,", Slots, 1);
}
void BM_Uart_EnginePrinter(benchmark::State& State) {
  const UINT64 Slots[] = {Opaque64(115200)};
  EnginePrinter(State, u"Uart(%ld,", Slots, 1);
}
void BM_Uart_Snprintf(benchmark::State& State) {
  char Buffer[64];
  // The signed type matches %lld, the C library's counterpart of the engine's %ld here.
  const long long Rate = static_cast<long long>(Opaque64(115200));
  for (auto _ : State) {
    benchmark::DoNotOptimize(std::snprintf(Buffer, sizeof Buffer, "Uart(%lld,", Rate));
    benchmark::ClobberMemory();
  }
}

// Benchmarks run in the order of registration by default, so the variants of one text stand
// together in the report. A new function is not run until it has a line here.
BENCHMARK(BM_Pci_Engine);
BENCHMARK(BM_Pci_EngineUcs2);
BENCHMARK(BM_Pci_EnginePrinter);
BENCHMARK(BM_Pci_Snprintf);
BENCHMARK(BM_Guid_Engine);
BENCHMARK(BM_Guid_EngineUcs2);
BENCHMARK(BM_Guid_EnginePrinter);
BENCHMARK(BM_Guid_Snprintf);
BENCHMARK(BM_HardDrive_Engine);
BENCHMARK(BM_HardDrive_EngineUcs2);
BENCHMARK(BM_HardDrive_EngineUcs2Format);
BENCHMARK(BM_HardDrive_EnginePrinter);
BENCHMARK(BM_HardDrive_Snprintf);
BENCHMARK(BM_TwoWide_Engine);
BENCHMARK(BM_TwoWide_EngineUcs2);
BENCHMARK(BM_TwoWide_EnginePrinter);
BENCHMARK(BM_TwoWide_Snprintf);
BENCHMARK(BM_Uart_Engine);
BENCHMARK(BM_Uart_EngineUcs2);
BENCHMARK(BM_Uart_EnginePrinter);
BENCHMARK(BM_Uart_Snprintf);

} // namespace

BENCHMARK_MAIN();
