// The host's strict reading of device path text: each node's parameters checked against
// the fields its keyword takes (a number of the field's width, a GUID, an IP address, a
// word from the field's list, the field count). The parsers themselves stay lenient, as
// firmware's are; this only says where they would silently read something else.
#pragma once
#include <string>
#include <vector>

struct ParameterProblem {
  size_t Position;     // of the parameter (or of the node's ")" for a missing one), in characters
  std::string Message; // Pci: "1F" is not a number with 0x; read as 0x1
};

// The problems of a whole path's text, in order.
std::vector<ParameterProblem> CheckPathParameters(const std::u16string& Text);
// The problems of one node's text, Keyword(parameters).
std::vector<ParameterProblem> CheckNodeParameters(const std::u16string& Text);
