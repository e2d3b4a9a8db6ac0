// SPDX-License-Identifier: MIT
// Runs node cases against a pair of tables: the host library's or the loaded image's.
#pragma once
#include "devpath/device_path.h"
#include "tests/node_cases.h"
#include <optional>
#include <string>
#include <vector>

struct NodeTables {
  const TextToNodeRow* Parsers;
  const NodeToTextRow* Printers;
};
NodeTables HostTables();

// Parses one node text "Keyword(parameters)"; the keyword is matched as a whole word.
// Returns the node's bytes, or nothing with Error set.
std::optional<std::vector<UINT8>> ParseNodeText(const NodeTables& Tables, const std::string& Text,
                                                std::string* Error);
// Finds the printer row of the node's kind and prints it from an exact-size copy.
std::optional<std::string> PrintNodeBytes(const NodeTables& Tables, const std::vector<UINT8>& Node,
                                          bool DisplayOnly, bool AllowShortcuts,
                                          std::string* Error);
NodePrinter FindPrinter(const NodeTables& Tables, UINT8 Type, UINT8 SubType);
NodeParser FindParser(const NodeTables& Tables, const std::u16string& Keyword);

// Every mismatch of one case, as readable lines; empty when the case holds.
std::vector<std::string> CheckNodeCase(const NodeTables& Tables, const NodeCase& Case);
std::string DescribeCase(const NodeCase& Case);
