// Our path printer and parser side by side with libefivar's printer
// (efidp_format_device_path), on the same binary paths, in one process:
// repetitions interleaved, medians reported, each of ours as a ratio to
// efivar's print per node. Built only by bench/compare-efivar.sh.
extern "C" {
#include <efivar/efivar.h>
}
#include "base/firmware.h"
#include "bench/bench_corpus.h"
#include "platform/hosted_firmware.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Work { EfivarPrint, OurPrint, OurShortcuts, OurRoundTrip, OurParse };
constexpr const char* WorkNames[] = {"efivar print", "ours, no flags", "ours, --shortcuts",
                                     "ours, RoundTrip", "ours, parse"};

char EfivarText[1 << 16];

// One pass over every path of the set; returns false when a side refuses a path.
bool RunOnce(Work What, const std::vector<CorpusPath>& Paths) {
  switch (What) {
  case Work::EfivarPrint:
    for (const CorpusPath& Path : Paths)
      if (efidp_format_device_path(EfivarText, sizeof EfivarText,
                                   reinterpret_cast<const_efidp>(Path.Bytes.data()),
                                   static_cast<ssize_t>(Path.Bytes.size())) < 0)
        return false;
    return true;
  case Work::OurPrint:
    return RunOurs(OurWork::Print, Paths);
  case Work::OurShortcuts:
    return RunOurs(OurWork::Shortcuts, Paths);
  case Work::OurRoundTrip:
    return RunOurs(OurWork::RoundTrip, Paths);
  case Work::OurParse:
    return RunOurs(OurWork::Parse, Paths);
  }
  return false;
}

double SecondsOf(Work What, const std::vector<CorpusPath>& Paths, size_t Passes) {
  const auto Start = std::chrono::steady_clock::now();
  for (size_t I = 0; I < Passes; ++I)
    if (!RunOnce(What, Paths)) std::abort(); // checked before timing starts
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

struct Series {
  Work What;
  const std::vector<CorpusPath>* Paths;
  const char* SetName;
  size_t Passes;
  std::vector<double> NsPerNode;
  double Median() const {
    std::vector<double> Sorted = NsPerNode;
    std::sort(Sorted.begin(), Sorted.end());
    const size_t N = Sorted.size();
    return N % 2 ? Sorted[N / 2] : (Sorted[N / 2 - 1] + Sorted[N / 2]) / 2;
  }
};

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TYPICAL-CORPUS LONG-PATH-CORPUS [REPETITIONS]\n", argv[0]);
    return 2;
  }
  const int Repetitions = argc > 3 ? std::atoi(argv[3]) : 11;
  StartHostedFirmware(LibraryEntry);
  std::vector<CorpusPath> Typical, Long;
  if (!LoadCorpus(argv[1], &Typical) || !LoadCorpus(argv[2], &Long)) return 1;

  // Both sides must accept every path before anything is timed.
  const Work Every[] = {Work::EfivarPrint, Work::OurPrint, Work::OurShortcuts, Work::OurRoundTrip,
                        Work::OurParse};
  for (const std::vector<CorpusPath>* Set : {&Typical, &Long})
    for (const CorpusPath& Path : *Set)
      for (Work What : Every)
        if (!RunOnce(What, std::vector<CorpusPath>{Path})) {
          std::fprintf(stderr, "%s refuses the path %s\n", WorkNames[static_cast<int>(What)],
                       std::string(Path.Text.begin(), Path.Text.end()).c_str());
          return 1;
        }
  std::printf("corpus: %zu typical paths (%zu nodes), one path of %zu nodes; %d repetitions\n",
              Typical.size(), NodesIn(Typical), NodesIn(Long), Repetitions);

  std::vector<Series> All;
  for (Work What : Every) {
    All.push_back({What, &Typical, "typical", 0, {}});
    All.push_back({What, &Long, "100-node", 0, {}});
  }
  // Enough passes for about 20 ms a measurement.
  for (Series& S : All) {
    size_t Passes = 1;
    while (SecondsOf(S.What, *S.Paths, Passes) < 0.005)
      Passes *= 2;
    S.Passes = Passes * 4;
  }
  for (int Rep = 0; Rep < Repetitions; ++Rep)
    for (size_t K = 0; K < All.size(); ++K) {
      Series& S = All[(K + Rep) % All.size()]; // a different order each repetition
      const double Seconds = SecondsOf(S.What, *S.Paths, S.Passes);
      S.NsPerNode.push_back(Seconds * 1e9 / (double(S.Passes) * double(NodesIn(*S.Paths))));
    }

  auto MedianOf = [&](Work What, const std::vector<CorpusPath>* Set) {
    for (const Series& S : All)
      if (S.What == What && S.Paths == Set) return S.Median();
    return 0.0;
  };
  std::printf("%-20s %-9s %12s %14s\n", "side", "paths", "ns/node", "vs efivar");
  for (const Series& S : All)
    std::printf("%-20s %-9s %12.1f %14.2f\n", WorkNames[static_cast<int>(S.What)], S.SetName,
                S.Median(), S.Median() / MedianOf(Work::EfivarPrint, S.Paths));
  auto Ratio = [&](Work What, const std::vector<CorpusPath>* Set) {
    return MedianOf(What, Set) / MedianOf(Work::EfivarPrint, Set);
  };
  std::printf("ratio vs efivar: print-typical %.2f print-100 %.2f shortcuts-typical %.2f "
              "shortcuts-100 %.2f parse-typical %.2f parse-100 %.2f\n",
              Ratio(Work::OurPrint, &Typical), Ratio(Work::OurPrint, &Long),
              Ratio(Work::OurShortcuts, &Typical), Ratio(Work::OurShortcuts, &Long),
              Ratio(Work::OurParse, &Typical), Ratio(Work::OurParse, &Long));
  return 0;
}
