// SPDX-License-Identifier: MIT
// The host's strict reading of device path text: each node's parameters checked against
// the fields its keyword takes (a number of the field's width, a GUID, an IP address, a
// word from the field's list, an EISA id, hexadecimal bytes, the field count), and the
// texts a path reads as something other than they seem to say. The parsers themselves stay
// lenient, as firmware's are; this only says where they would silently read something else.
#pragma once
#include <string>
#include <vector>

struct TextProblem {
  enum Kind {
    Parameter,         // a parameter that does not fit its field
    KeywordAsFilePath, // a keyword without parentheses, read as a file path node
    SplitFilePath,     // file path nodes after a media node, written with "/" where "\" was meant
  } What;
  size_t Position;     // characters of the text from 0: the parameter, the node's ")" for a
                       // missing parameter, or the node
  std::string Message; // Pci: "1F" is not a number with 0x; read as 0x1
};

// What a whole path's text holds that the parsers read as something else, in order: the
// parameters of each node, a node that is exactly a keyword without its parentheses
// (PciRoot), and two or more file path nodes straight after a media node, made at slashes
// with no backslash among them (HD(...)/EFI/debian/shimx64.efi). The tool's parse gives
// them as warnings, or errors under --strict, and so does everything that writes a path.
std::vector<TextProblem> CheckPathText(const std::u16string& Text);
// The parameters of one node's text, Keyword(parameters).
std::vector<TextProblem> CheckNodeParameters(const std::u16string& Text);
