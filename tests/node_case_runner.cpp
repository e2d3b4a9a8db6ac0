// SPDX-License-Identifier: MIT
#include "tests/node_case_runner.h"
#include "base/memory.h"
#include "tests/test_support.h"
#include <memory>

// Runs one table-driven node case and reports mismatches as text instead of asserting, so the
// caller decides how to show them. CheckNodeCase drives the rest: it parses the case's text to
// bytes, prints the bytes under different flags, and parses the expected print again. The parser
// and printer come from the NodeTables passed in, so the same checks serve any pair of tables.
// Results are copied into standard containers and the pool blocks freed before a helper returns.
NodeTables HostTables() { return NodeTables{TextToNodeTable, NodeToTextTable}; }

NodeParser FindParser(const NodeTables& Tables, const std::u16string& Keyword) {
  // The table carries no count; a row with a null keyword ends it, and the first match wins.
  for (const TextToNodeRow* Row = Tables.Parsers; Row->Keyword != nullptr; ++Row)
    if (Keyword == Row->Keyword) return Row->Parser;
  return nullptr;
}

NodePrinter FindPrinter(const NodeTables& Tables, UINT8 Type, UINT8 SubType) {
  // Here the null printer marks the end, since type and subtype are plain numbers.
  for (const NodeToTextRow* Row = Tables.Printers; Row->Printer != nullptr; ++Row)
    if (Row->Type == Type && Row->SubType == SubType) return Row->Printer;
  return nullptr;
}

std::optional<std::vector<UINT8>> ParseNodeText(const NodeTables& Tables, const std::string& Text,
                                                std::string* Error) {
  std::u16string Wide = Ucs2(Text);
  size_t Open = Wide.find(u'(');
  if (Open == std::u16string::npos || Wide.empty() || Wide.back() != u')') {
    *Error = "no parentheses in " + Text;
    return std::nullopt;
  }
  // The first opening parenthesis splits the text and the last character must close it, so
  // parameters may hold parentheses themselves. For "Abc(1,2)", Open is 3 and the parameters are 8
  // - 3 - 2 = 3 characters long.
  NodeParser Parser = FindParser(Tables, Wide.substr(0, Open));
  if (Parser == nullptr) {
    *Error = "unknown keyword in " + Text;
    return std::nullopt;
  }
  // The parameter text in an exact-size block, so a read past its terminator is caught.
  std::u16string Params = Wide.substr(Open + 1, Wide.size() - Open - 2);
  std::unique_ptr<CHAR16[]> Block(new CHAR16[Params.size() + 1]);
  std::copy(Params.begin(), Params.end(), Block.get());
  Block[Params.size()] = 0;
  EFI_DEVICE_PATH_PROTOCOL* Node = Parser(Block.get());
  if (Node == nullptr) {
    *Error = "parser returned null for " + Text;
    return std::nullopt;
  }
  // The length is read from the node itself, so the bytes must be copied out before the node is
  // freed.
  std::vector<UINT8> Bytes(NodeBytes(Node), NodeBytes(Node) + NodeLength(Node));
  PoolFree(Node);
  return Bytes;
}

std::optional<std::string> PrintNodeBytes(const NodeTables& Tables, const std::vector<UINT8>& Node,
                                          bool DisplayOnly, bool AllowShortcuts,
                                          std::string* Error) {
  // The type and subtype are read from bytes 0 and 1, and the printer is handed a block with a
  // full four-byte header.
  if (Node.size() < 4) {
    *Error = "node shorter than its header";
    return std::nullopt;
  }
  NodePrinter Printer = FindPrinter(Tables, Node[0], Node[1]);
  if (Printer == nullptr) {
    *Error = "no printer row for the node's kind";
    return std::nullopt;
  }
  std::unique_ptr<UINT8[]> Block(new UINT8[Node.size()]);
  std::copy(Node.begin(), Node.end(), Block.get());
  TextBuffer Buffer = {};
  Printer(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Block.get()), DisplayOnly,
          AllowShortcuts);
  // A printer that appends nothing yields an empty string, which is a result to compare and not an
  // error.
  std::string Out = Buffer.Text == nullptr ? std::string() : Utf8(Buffer.Text);
  if (Buffer.Text != nullptr) PoolFree(Buffer.Text);
  return Out;
}

std::string DescribeCase(const NodeCase& Case) {
  return std::string(Case.Text != nullptr ? Case.Text : "(print only)") + " / " +
         (Case.Hex != nullptr ? Case.Hex : "(null)");
}

std::vector<std::string> CheckNodeCase(const NodeTables& Tables, const NodeCase& Case) {
  std::vector<std::string> Failures;
  std::string Error;
  std::vector<UINT8> Bytes;
  if (Case.Hex != nullptr) Bytes = HexBytes(Case.Hex);

  if (Case.Text != nullptr) {
    auto Parsed = ParseNodeText(Tables, Case.Text, &Error);
    // A case without Hex expects no node, so there is nothing to print and the check ends here.
    if (Case.Hex == nullptr) {
      if (Parsed) Failures.push_back("expected null, parsed " + HexText(Parsed->data(), Parsed->size()));
      return Failures;
    }
    if (!Parsed) Failures.push_back(Error);
    else if (*Parsed != Bytes)
      Failures.push_back("parsed " + HexText(Parsed->data(), Parsed->size()) + ", expected " +
                         HexText(Bytes.data(), Bytes.size()));
  }
  // A kind without a printer row is checked for parsing alone. The size test comes first because
  // the lookup reads the first two bytes.
  if (Case.Hex == nullptr || Bytes.size() < 4 || FindPrinter(Tables, Bytes[0], Bytes[1]) == nullptr)
    return Failures;

  const char* Printed = Case.Printed != nullptr ? Case.Printed : Case.Text;
  if (Printed == nullptr) {
    Failures.push_back("print-only case without .Printed");
    return Failures;
  }
  // Unset expectations fall back step by step: Display and Shortcuts to Printed, and Printed to
  // Text.
  struct Expectation {
    bool DisplayOnly, AllowShortcuts;
    const char* Text;
    const char* Name;
  } Expectations[] = {
      {false, false, Printed, "printed"},
      {true, false, Case.Display != nullptr ? Case.Display : Printed, "printed with DisplayOnly"},
      {false, true, Case.Shortcuts != nullptr ? Case.Shortcuts : Printed,
       "printed with AllowShortcuts"},
  };
  for (const Expectation& E : Expectations) {
    auto Text = PrintNodeBytes(Tables, Bytes, E.DisplayOnly, E.AllowShortcuts, &Error);
    if (!Text) Failures.push_back(Error);
    else if (*Text != E.Text)
      Failures.push_back(std::string(E.Name) + " \"" + *Text + "\", expected \"" + E.Text + "\"");
  }
  // This parses the expected text, not the printer's output, so a printing mismatch above does not
  // add a second failure here.
  if (Case.Text != nullptr && !Case.NoRoundTrip) {
    auto Again = ParseNodeText(Tables, Printed, &Error);
    if (!Again) Failures.push_back("round trip: " + Error);
    else if (*Again != Bytes)
      Failures.push_back("round trip of \"" + std::string(Printed) + "\" parsed " +
                         HexText(Again->data(), Again->size()));
  }
  return Failures;
}
