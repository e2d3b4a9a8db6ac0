// SPDX-License-Identifier: MIT
// Our printer and parser side by side with libefivar's printer (efidp_format_device_path),
// in one process, on the same binary paths. The headline rows time what a C program calls:
// the installed C interface, devpath_to_text / devpath_from_text and devpath_free, from the
// libdevpath.a of an install prefix. efivar formats into a malloc'ed buffer of exactly its
// text's size, found once before timing; its two-call pattern (size query, malloc, format,
// free) is a row of its own. The library's internal UCS-2 calls, from the same libdevpath.a,
// are rows of their own too. Rounds are interleaved in a different order each time; every
// figure is the median over rounds with the spread, min..max, beside it.
//
// compare_efivar TEXT-CORPUS LONG-PATH LONG-MIX [ROUNDS]         the table and the ratio line
// compare_efivar TEXT-CORPUS LONG-PATH LONG-MIX --count WORK SET PASSES
//                                       one series PASSES times inside RunPasses, for callgrind
// Built only by bench/compare-efivar.sh.
extern "C" {
#include <efivar/efivar.h>
}
#include <devpath/devpath.h>

#include "base/memory.h"
#include "bench/bench_corpus.h"
#include "devpath/path.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct BenchPath {
  std::vector<uint8_t> Bytes; // end node included
  std::string Text;           // the C interface's text of it, no flags: the parse input
  std::u16string Wide;        // the same text in UCS-2, for the internal parse
  size_t EfivarSize;          // efivar's text with its terminator, in bytes
  char* EfivarBuffer;         // malloc'ed, exactly EfivarSize bytes
  size_t Nodes;               // end node not counted
};

struct PathSet {
  const char* Name;
  std::vector<BenchPath> Paths;
  size_t Nodes() const {
    size_t Count = 0;
    for (const BenchPath& Path : Paths)
      Count += Path.Nodes;
    return Count;
  }
};

size_t NodesOf(const std::vector<uint8_t>& Bytes) {
  size_t Nodes = 0;
  for (size_t At = 0; At + 4 < Bytes.size(); At += Bytes[At + 2] | Bytes[At + 3] << 8)
    ++Nodes;
  return Nodes;
}

// Completes a path from its bytes; false, with a message, when either side refuses it.
bool AddPath(PathSet* Set, std::vector<uint8_t> Bytes) {
  BenchPath Path = {std::move(Bytes), {}, {}, 0, nullptr, 0};
  char* Text = nullptr;
  devpath_error Error;
  if (devpath_to_text(Path.Bytes.data(), Path.Bytes.size(), 0, &Text, &Error) != DEVPATH_OK) {
    std::fprintf(stderr, "%s: our printer refuses a path: %s\n", Set->Name, Error.message);
    return false;
  }
  Path.Text = Text;
  devpath_free(Text);
  Path.Wide.assign(Path.Text.begin(), Path.Text.end()); // the texts here are ASCII
  const ssize_t Needed = efidp_format_device_path(nullptr, 0, (const_efidp)Path.Bytes.data(),
                                                  static_cast<ssize_t>(Path.Bytes.size()));
  if (Needed <= 0) {
    std::fprintf(stderr, "%s: efivar refuses %s\n", Set->Name, Path.Text.c_str());
    return false;
  }
  Path.EfivarSize = static_cast<size_t>(Needed);
  Path.EfivarBuffer = static_cast<char*>(std::malloc(Path.EfivarSize));
  if (Path.EfivarBuffer == nullptr) return false;
  Path.Nodes = NodesOf(Path.Bytes);
  Set->Paths.push_back(std::move(Path));
  return true;
}

// A corpus file, each path parsed through the C interface.
bool LoadTextCorpus(const char* File, PathSet* Set) {
  std::vector<std::string> Lines;
  if (!ReadCorpusLines(File, &Lines)) return false;
  for (const std::string& Line : Lines) {
    uint8_t* Bytes = nullptr;
    size_t Size = 0;
    devpath_error Error;
    if (devpath_from_text(Line.c_str(), &Bytes, &Size, &Error) != DEVPATH_OK) {
      std::fprintf(stderr, "%s: our parser refuses %s: %s\n", File, Line.c_str(), Error.message);
      return false;
    }
    std::vector<uint8_t> Path(Bytes, Bytes + Size);
    devpath_free(Bytes);
    if (!AddPath(Set, std::move(Path))) return false;
  }
  return !Set->Paths.empty();
}

// ---- Paths built with efivar's own node constructors ----

// Appends the node a constructor writes at the end of Path.
template <typename Make> void Append(std::vector<uint8_t>* Path, Make MakeNode) {
  uint8_t Node[512];
  const ssize_t Size = MakeNode(Node, static_cast<ssize_t>(sizeof Node));
  if (Size <= 0) std::abort();
  Path->insert(Path->end(), Node, Node + Size);
}

constexpr uint32_t PciRootHid = 0x0A0341D0; // EISA "PNP0A03"
constexpr uint8_t HdFormatMbr = 1, HdFormatGpt = 2, HdSignatureMbr = 1, HdSignatureGuid = 2;
constexpr uint8_t EthernetType = 1;

efi_guid_t GuidNumber(uint32_t N) {
  efi_guid_t Guid = {0x0E6E2E9C + N, 0x7D4A, 0x4A5D, 0x9A1B, {0x3C, 0x2D, 0x1E, 0x0F, 0x4A, 0x5B}};
  return Guid;
}

void AppendHd(std::vector<uint8_t>* Path, unsigned Variant) {
  uint8_t Signature[16] = {};
  if (Variant % 2 == 0) {
    efi_guid_t Guid = GuidNumber(Variant);
    std::memcpy(Signature, &Guid, sizeof Guid);
    Append(Path, [&](uint8_t* B, ssize_t S) {
      return efidp_make_hd(B, S, 1 + Variant, 0x800, 0x100000 << Variant, Signature, HdFormatGpt,
                           HdSignatureGuid);
    });
  } else {
    const uint32_t Mbr = 0x1EF17E57 + Variant;
    std::memcpy(Signature, &Mbr, sizeof Mbr);
    Append(Path, [&](uint8_t* B, ssize_t S) {
      return efidp_make_hd(B, S, Variant, 0x800, 0x7800, Signature, HdFormatMbr, HdSignatureMbr);
    });
  }
}

void AppendFile(std::vector<uint8_t>* Path, unsigned Variant) {
  static char* const Files[] = {const_cast<char*>("\\EFI\\debian\\shimx64.efi"),
                                const_cast<char*>("\\EFI\\BOOT\\BOOTX64.EFI"),
                                const_cast<char*>("\\EFI\\fedora\\grubx64.efi"),
                                const_cast<char*>("\\EFI\\systemd\\systemd-bootx64.efi")};
  Append(Path, [&](uint8_t* B, ssize_t S) { return efidp_make_file(B, S, Files[Variant % 4]); });
}

// One path of a device kind, on root Root, in variant Variant (0 to 3).
std::vector<uint8_t> MakeEfivarPath(unsigned Kind, unsigned Root, unsigned Variant) {
  std::vector<uint8_t> Path;
  const auto Pci = [&](uint8_t Device, uint8_t Function) {
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_pci(B, S, Device, Function); });
  };
  Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_acpi_hid(B, S, PciRootHid, Root); });
  if (Variant >= 2) Pci(0x1C, static_cast<uint8_t>(Variant)); // behind a bridge
  uint8_t Eui[8] = {0x00, 0x25, 0x38, 0xB5, 0x71, 0xB2, 0x3C, static_cast<uint8_t>(Variant)};
  const uint8_t Mac[6] = {0x00, 0x1B, 0x21, 0xA3, 0xB4, static_cast<uint8_t>(0xC5 + Variant)};
  switch (Kind) {
  case 0: // SATA disk, partition, loader
    Pci(0x1F, 2);
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_sata(B, S, Variant, -1, 0); });
    AppendHd(&Path, Variant);
    AppendFile(&Path, Variant);
    break;
  case 1: // NVMe namespace, partition, loader
    Pci(0, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_nvme(B, S, 1, Eui); });
    AppendHd(&Path, Variant);
    AppendFile(&Path, Variant);
    break;
  case 2: // NVMe namespace alone
    Pci(0, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_nvme(B, S, 1 + Variant, Eui); });
    break;
  case 3: // SCSI disk, partition
    Pci(3, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_scsi(B, S, Variant, 0); });
    AppendHd(&Path, Variant + 1);
    break;
  case 4: // ATAPI drive
    Pci(1, 1);
    Append(&Path, [&](uint8_t* B, ssize_t S) {
      return efidp_make_atapi(B, S, Variant & 1, Variant >> 1, 0);
    });
    break;
  case 5: // network boot over IPv4
    Pci(0x19, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) {
      return efidp_make_mac_addr(B, S, EthernetType, Mac, sizeof Mac);
    });
    Append(&Path, [&](uint8_t* B, ssize_t S) {
      return efidp_make_ipv4(B, S, 0x0A00000A + Variant, 0x0A000001, 0x0A0000FE, 0xFFFFFF00, 0, 69,
                             17, Variant & 1);
    });
    break;
  case 6: // SAS disk, partition
    Pci(2, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) {
      return efidp_make_sas(B, S, 0x5000C500AABBCC00ULL + Variant);
    });
    AppendHd(&Path, Variant);
    break;
  case 7: // eMMC, partition, loader
    Pci(0x1A, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_emmc(B, S, Variant); });
    AppendHd(&Path, Variant + 1);
    AppendFile(&Path, Variant);
    break;
  case 8: { // NVDIMM namespace
    efi_guid_t Uuid = GuidNumber(0x100 + Variant);
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_nvdimm(B, S, &Uuid); });
    break;
  }
  case 9: { // a vendor-defined controller with data
    efi_guid_t Vendor = GuidNumber(0x200 + Variant);
    uint8_t Data[4] = {1, 2, 3, static_cast<uint8_t>(Variant)};
    Pci(4, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) {
      return efidp_make_hw_vendor(B, S, Vendor, Data, sizeof Data);
    });
    break;
  }
  default: // SATA disk behind a port multiplier, partition
    Pci(0x17, 0);
    Append(&Path, [&](uint8_t* B, ssize_t S) { return efidp_make_sata(B, S, 0, Variant, 0); });
    AppendHd(&Path, Variant);
    break;
  }
  Append(&Path, [](uint8_t* B, ssize_t S) { return efidp_make_end_entire(B, S); });
  return Path;
}

constexpr unsigned EfivarKinds = 11, EfivarRoots = 2, EfivarVariants = 4;

bool BuildEfivarCorpus(PathSet* Set) {
  for (unsigned Kind = 0; Kind < EfivarKinds; ++Kind)
    for (unsigned Root = 0; Root < EfivarRoots; ++Root)
      for (unsigned Variant = 0; Variant < EfivarVariants; ++Variant)
        if (!AddPath(Set, MakeEfivarPath(Kind, Root, Variant))) return false;
  return true;
}

bool BuildOneNode(PathSet* Set) {
  std::vector<uint8_t> Path;
  Append(&Path, [](uint8_t* B, ssize_t S) { return efidp_make_pci(B, S, 0x1F, 2); });
  Append(&Path, [](uint8_t* B, ssize_t S) { return efidp_make_end_entire(B, S); });
  return AddPath(Set, std::move(Path));
}

// ---- The work ----

enum class Work {
  EfivarPrint,
  EfivarTwoCalls,
  Print,
  Shortcuts,
  DisplayOnly,
  RoundTrip,
  Parse,
  InternalPrint,
  InternalShortcuts,
  InternalParse,
};
struct WorkRow {
  Work What;
  const char* Name;  // in the table
  const char* Label; // for --count
};
constexpr WorkRow WorkRows[] = {
    {Work::EfivarPrint, "efivar print, buffer of the text's size", "efivar"},
    {Work::EfivarTwoCalls, "efivar print, size query + malloc + free", "efivar-two-calls"},
    {Work::Print, "C interface print, no flags", "print"},
    {Work::Shortcuts, "C interface print, shortcuts", "shortcuts"},
    {Work::DisplayOnly, "C interface print, display-only", "display-only"},
    {Work::RoundTrip, "C interface print, round trip", "round-trip"},
    {Work::Parse, "C interface parse (vs efivar's print)", "parse"},
    {Work::InternalPrint, "internal UCS-2 print, no flags", "internal-print"},
    {Work::InternalShortcuts, "internal UCS-2 print, shortcuts", "internal-shortcuts"},
    {Work::InternalParse, "internal UCS-2 parse (vs efivar's print)", "internal-parse"},
};

bool PrintThroughC(const BenchPath& Path, unsigned Flags) {
  char* Text = nullptr;
  if (devpath_to_text(Path.Bytes.data(), Path.Bytes.size(), Flags, &Text, nullptr) != DEVPATH_OK)
    return false;
  devpath_free(Text);
  return true;
}

// One pass over every path of the set; false when a side refuses a path.
bool RunOnce(Work What, const PathSet& Set) {
  for (const BenchPath& Path : Set.Paths) {
    const auto* Bytes = reinterpret_cast<const_efidp>(Path.Bytes.data());
    const auto Size = static_cast<ssize_t>(Path.Bytes.size());
    switch (What) {
    case Work::EfivarPrint:
      if (efidp_format_device_path(Path.EfivarBuffer, Path.EfivarSize, Bytes, Size) < 0)
        return false;
      break;
    case Work::EfivarTwoCalls: {
      const ssize_t Needed = efidp_format_device_path(nullptr, 0, Bytes, Size);
      if (Needed <= 0) return false;
      char* Text = static_cast<char*>(std::malloc(static_cast<size_t>(Needed)));
      const bool Done = Text != nullptr && efidp_format_device_path(
                                               Text, static_cast<size_t>(Needed), Bytes, Size) >= 0;
      std::free(Text);
      if (!Done) return false;
      break;
    }
    case Work::Print:
      if (!PrintThroughC(Path, 0)) return false;
      break;
    case Work::Shortcuts:
      if (!PrintThroughC(Path, DEVPATH_SHORTCUTS)) return false;
      break;
    case Work::DisplayOnly:
      if (!PrintThroughC(Path, DEVPATH_DISPLAY_ONLY)) return false;
      break;
    case Work::RoundTrip:
      if (!PrintThroughC(Path, DEVPATH_ROUND_TRIP)) return false;
      break;
    case Work::Parse: {
      uint8_t* Parsed = nullptr;
      size_t ParsedSize = 0;
      if (devpath_from_text(Path.Text.c_str(), &Parsed, &ParsedSize, nullptr) != DEVPATH_OK)
        return false;
      devpath_free(Parsed);
      break;
    }
    case Work::InternalPrint:
    case Work::InternalShortcuts: {
      const PrintedPath Printed = DevicePathToText(Path.Bytes.data(), Path.Bytes.size(), FALSE,
                                                   What == Work::InternalShortcuts);
      if (Printed.Text == nullptr) return false;
      PoolFree(Printed.Text);
      break;
    }
    case Work::InternalParse: {
      const ParsedPath Parsed =
          TextToDevicePath(reinterpret_cast<const CHAR16*>(Path.Wide.c_str()));
      if (Parsed.Path == nullptr) return false;
      PoolFree(Parsed.Path);
      break;
    }
    }
  }
  return true;
}

[[gnu::noinline]] bool RunPasses(Work What, const PathSet& Set, size_t Passes) {
  for (size_t I = 0; I < Passes; ++I)
    if (!RunOnce(What, Set)) return false;
  return true;
}

double SecondsOf(Work What, const PathSet& Set, size_t Passes) {
  const auto Start = std::chrono::steady_clock::now();
  if (!RunPasses(What, Set, Passes)) std::abort(); // checked before timing starts
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

struct Spread {
  double Median, Min, Max;
};

Spread SpreadOf(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  const double Median = N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
  return {Median, Values.front(), Values.back()};
}

struct Series {
  Work What;
  const PathSet* Set;
  size_t Passes;
  std::vector<double> NsPerNode; // one a round
};

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s TEXT-CORPUS LONG-PATH LONG-MIX [ROUNDS | --count WORK SET PASSES]\n",
                 argv[0]);
    return 2;
  }
  // The first C interface call starts the library; the internal rows run after it.
  PathSet TextCorpus{"text corpus", {}}, EfivarCorpus{"efivar-built corpus", {}},
      Long{"100-node path", {}}, LongMix{"100-node broad mix", {}}, OneNode{"one node", {}};
  if (!LoadTextCorpus(argv[1], &TextCorpus) || !BuildEfivarCorpus(&EfivarCorpus) ||
      !LoadTextCorpus(argv[2], &Long) || !LoadTextCorpus(argv[3], &LongMix) ||
      !BuildOneNode(&OneNode))
    return 1;
  const PathSet* const Sets[] = {&TextCorpus, &EfivarCorpus, &Long, &LongMix, &OneNode};
  const char* const SetLabels[] = {"text-corpus", "efivar-corpus", "100", "100-mix", "one-node"};

  // Every side must take every path before anything is timed.
  for (const PathSet* Set : Sets)
    for (const BenchPath& Path : Set->Paths)
      for (const WorkRow& Row : WorkRows) {
        PathSet One{Set->Name, {Path}};
        if (!RunOnce(Row.What, One)) {
          std::fprintf(stderr, "%s refuses %s\n", Row.Name, Path.Text.c_str());
          return 1;
        }
      }

  if (argc == 8 && std::strcmp(argv[4], "--count") == 0) {
    const WorkRow* Row =
        std::find_if(std::begin(WorkRows), std::end(WorkRows),
                     [&](const WorkRow& R) { return std::strcmp(R.Label, argv[5]) == 0; });
    const auto* Label = std::find_if(std::begin(SetLabels), std::end(SetLabels),
                                     [&](const char* L) { return std::strcmp(L, argv[6]) == 0; });
    if (Row == std::end(WorkRows) || Label == std::end(SetLabels)) {
      std::fprintf(stderr, "unknown work or set\n");
      return 2;
    }
    const PathSet& Set = *Sets[Label - std::begin(SetLabels)];
    const size_t Passes = std::strtoul(argv[7], nullptr, 10);
    if (!RunPasses(Row->What, Set, Passes)) return 1;
    std::printf("nodes %zu calls %zu\n", Set.Nodes() * Passes, Set.Paths.size() * Passes);
    return 0;
  }
  const int Rounds = argc > 4 ? std::atoi(argv[4]) : 11;
  if (Rounds < 1) return 2;
  std::printf("paths: %s %zu (%zu nodes), %s %zu (%zu nodes), %s, %s, %s; %d rounds\n",
              TextCorpus.Name, TextCorpus.Paths.size(), TextCorpus.Nodes(), EfivarCorpus.Name,
              EfivarCorpus.Paths.size(), EfivarCorpus.Nodes(), Long.Name, LongMix.Name,
              OneNode.Name, Rounds);

  std::vector<Series> All;
  for (const WorkRow& Row : WorkRows)
    for (const PathSet* Set : Sets)
      All.push_back({Row.What, Set, 0, {}});
  // Enough passes for about 20 ms a measurement.
  for (Series& S : All) {
    size_t Passes = 1;
    while (SecondsOf(S.What, *S.Set, Passes) < 0.005)
      Passes *= 2;
    S.Passes = Passes * 4;
  }
  for (int Round = 0; Round < Rounds; ++Round)
    for (size_t K = 0; K < All.size(); ++K) {
      Series& S =
          All[(K * 7 + static_cast<size_t>(Round) * 13) % All.size()]; // a new order each round
      const double Seconds = SecondsOf(S.What, *S.Set, S.Passes);
      S.NsPerNode.push_back(Seconds * 1e9 / (double(S.Passes) * double(S.Set->Nodes())));
    }

  auto Find = [&](Work What, const PathSet* Set) -> const Series& {
    for (const Series& S : All)
      if (S.What == What && S.Set == Set) return S;
    std::abort();
  };
  // Ours over efivar's right-sized print of the same paths, round by round.
  auto Ratio = [&](Work What, const PathSet* Set) {
    const Series& Ours = Find(What, Set);
    const Series& Efivar = Find(Work::EfivarPrint, Set);
    std::vector<double> Ratios;
    for (size_t R = 0; R < Ours.NsPerNode.size(); ++R)
      Ratios.push_back(Ours.NsPerNode[R] / Efivar.NsPerNode[R]);
    return SpreadOf(Ratios);
  };

  // One table: a row a work, a column a path set, each cell a spread as Cell formats it.
  auto PrintTable = [&](const char* Title, auto SpreadIn, const char* Cell, bool WithEfivar) {
    std::printf("\n%s, median [min..max] over rounds\n%-42s", Title, "work");
    for (const PathSet* Set : Sets)
      std::printf(" %22s", Set->Name);
    std::printf("\n");
    for (const WorkRow& Row : WorkRows) {
      if (!WithEfivar && Row.What == Work::EfivarPrint) continue;
      std::printf("%-42s", Row.Name);
      for (const PathSet* Set : Sets) {
        const Spread S = SpreadIn(Row.What, Set);
        char Text[64];
        std::snprintf(Text, sizeof Text, Cell, S.Median, S.Min, S.Max);
        std::printf(" %22s", Text);
      }
      std::printf("\n");
    }
  };
  PrintTable(
      "ns per node (one node: ns per call)",
      [&](Work What, const PathSet* Set) { return SpreadOf(Find(What, Set).NsPerNode); },
      "%.0f [%.0f..%.0f]", true);
  PrintTable("ratio to efivar's print into a buffer of the text's size", Ratio, "%.2f [%.2f..%.2f]",
             false);
  // The summary takes the worse of the two corpora and the worse of the two long paths.
  auto Worse = [&](Work What, const PathSet* A, const PathSet* B) {
    return std::max(Ratio(What, A).Median, Ratio(What, B).Median);
  };
  std::printf(
      "\nratio vs efivar (C interface): print-corpus %.2f print-100 %.2f "
      "shortcuts-corpus %.2f shortcuts-100 %.2f display-corpus %.2f display-100 %.2f "
      "roundtrip-corpus %.2f roundtrip-100 %.2f parse-corpus %.2f parse-100 %.2f "
      "one-node %.2f\n",
      Worse(Work::Print, &TextCorpus, &EfivarCorpus), Worse(Work::Print, &Long, &LongMix),
      Worse(Work::Shortcuts, &TextCorpus, &EfivarCorpus), Worse(Work::Shortcuts, &Long, &LongMix),
      Worse(Work::DisplayOnly, &TextCorpus, &EfivarCorpus),
      Worse(Work::DisplayOnly, &Long, &LongMix), Worse(Work::RoundTrip, &TextCorpus, &EfivarCorpus),
      Worse(Work::RoundTrip, &Long, &LongMix), Worse(Work::Parse, &TextCorpus, &EfivarCorpus),
      Worse(Work::Parse, &Long, &LongMix), Ratio(Work::Print, &OneNode).Median);
  return 0;
}
