// SPDX-License-Identifier: MIT
// A fixed amount of path work for instruction counts under callgrind, which
// no clock can blur: bench/count-instructions.sh runs it with collection on
// only inside RunPasses and divides by the nodes done.
#include "base/firmware.h"
#include "bench/bench_corpus.h"
#include "platform/hosted_firmware.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

[[gnu::noinline]] bool RunPasses(OurWork What, const std::vector<CorpusPath>& Paths, long Passes) {
  for (long I = 0; I < Passes; ++I)
    if (!RunOurs(What, Paths)) return false;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  static const struct {
    const char* Name;
    OurWork What;
  } Modes[] = {{"print", OurWork::Print},
               {"shortcuts", OurWork::Shortcuts},
               {"roundtrip", OurWork::RoundTrip},
               {"parse", OurWork::Parse}};
  const auto* Mode =
      argc == 4 ? std::find_if(std::begin(Modes), std::end(Modes),
                               [&](const auto& M) { return std::strcmp(M.Name, argv[1]) == 0; })
                : std::end(Modes);
  if (Mode == std::end(Modes)) {
    std::fprintf(stderr, "usage: %s print|shortcuts|roundtrip|parse PASSES CORPUS\n", argv[0]);
    return 2;
  }
  StartHostedFirmware(LibraryEntry);
  std::vector<CorpusPath> Paths;
  if (!LoadCorpus(argv[3], &Paths)) return 1;
  const long Passes = std::atol(argv[2]);
  if (!RunOurs(Mode->What, Paths) || !RunPasses(Mode->What, Paths, Passes)) {
    std::fprintf(stderr, "a corpus path was refused\n");
    return 1;
  }
  std::printf("nodes %zu\n", NodesIn(Paths) * static_cast<size_t>(Passes));
  return 0;
}
