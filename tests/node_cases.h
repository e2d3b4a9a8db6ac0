// SPDX-License-Identifier: MIT
// The shared table of node cases: one line per case, run against the host
// library, the loaded driver image and the devpath tool alike.
#pragma once
#include <cstddef>

struct NodeCase {
  const char* Text = nullptr;       // node text to parse, UTF-8; null for a print-only case
  const char* Hex = nullptr;        // node bytes; null when the parser must return null
  const char* Printed = nullptr;    // printed with no flags; null: the same as Text
  const char* Display = nullptr;    // printed with DisplayOnly; null: the same as Printed
  const char* Shortcuts = nullptr;  // printed with AllowShortcuts; null: the same as Printed
  bool NoRoundTrip = false;         // Printed does not parse back to Hex
};

extern const NodeCase NodeCases[];
extern const size_t NodeCaseCount;
