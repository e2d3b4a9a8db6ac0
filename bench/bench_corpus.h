// SPDX-License-Identifier: MIT
// The path corpora of the side-by-side benchmarks: text files of device paths in
// the text notation, one a line; blank lines and lines starting with "#" are skipped.
#pragma once
#include "base/memory.h"
#include "devpath/path.h"
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

struct CorpusPath {
  std::u16string Text;
  std::vector<UINT8> Bytes; // the path our parser builds, end node included
  size_t Nodes;             // end node not counted
};

// The paths of a corpus file, one a line; false, with a message, when it cannot be read.
inline bool ReadCorpusLines(const char* File, std::vector<std::string>* Lines) {
  std::ifstream In(File);
  if (!In) {
    std::fprintf(stderr, "cannot read %s\n", File);
    return false;
  }
  std::string Line;
  while (std::getline(In, Line))
    if (!Line.empty() && Line[0] != '#') Lines->push_back(Line);
  return true;
}

// Reads the file and parses every path; prints what failed and returns false on any error.
inline bool LoadCorpus(const char* File, std::vector<CorpusPath>* Paths) {
  std::vector<std::string> Lines;
  if (!ReadCorpusLines(File, &Lines)) return false;
  for (const std::string& Line : Lines) {
    CorpusPath Path = {std::u16string(Line.begin(), Line.end()), {}, 0}; // the corpus is ASCII
    ParsedPath Parsed = TextToDevicePath(reinterpret_cast<const CHAR16*>(Path.Text.c_str()));
    if (Parsed.Path == nullptr) {
      std::fprintf(stderr, "%s: our parser refuses: %s\n", File, Line.c_str());
      return false;
    }
    const UINT8* Bytes = reinterpret_cast<const UINT8*>(Parsed.Path);
    Path.Bytes.assign(Bytes, Bytes + Parsed.Size);
    PoolFree(Parsed.Path);
    for (size_t At = 0; At + 4 < Path.Bytes.size();
         At += Path.Bytes[At + 2] | Path.Bytes[At + 3] << 8)
      ++Path.Nodes;
    Paths->push_back(std::move(Path));
  }
  if (Paths->empty()) {
    std::fprintf(stderr, "%s holds no path\n", File);
    return false;
  }
  return true;
}

inline size_t NodesIn(const std::vector<CorpusPath>& Paths) {
  size_t Nodes = 0;
  for (const CorpusPath& Path : Paths)
    Nodes += Path.Nodes;
  return Nodes;
}

// Our side of the work, one pass over every path; false when a path is refused.
enum class OurWork { Print, Shortcuts, RoundTrip, Parse };

inline bool RunOurs(OurWork What, const std::vector<CorpusPath>& Paths) {
  for (const CorpusPath& Path : Paths) {
    if (What == OurWork::Parse) {
      const ParsedPath Parsed =
          TextToDevicePath(reinterpret_cast<const CHAR16*>(Path.Text.c_str()));
      if (Parsed.Path == nullptr || Parsed.Size != Path.Bytes.size()) return false;
      PoolFree(Parsed.Path);
    } else {
      const PrintedPath Printed =
          DevicePathToText(Path.Bytes.data(), Path.Bytes.size(), FALSE, What == OurWork::Shortcuts,
                           What == OurWork::RoundTrip);
      if (Printed.Text == nullptr) return false;
      PoolFree(Printed.Text);
    }
  }
  return true;
}
