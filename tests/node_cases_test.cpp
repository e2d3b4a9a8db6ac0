// SPDX-License-Identifier: MIT
// Runs the shared node case table against the host library, then sweeps every
// case through allocation failures, truncated lengths and missing terminators.
#include "base/memory.h"
#include "tests/node_case_runner.h"
#include "tests/test_support.h"
#include <cstring>
#include <memory>

namespace {

class NodeCaseTest : public FirmwareTest {};

TEST_F(NodeCaseTest, EveryCaseHoldsOnTheHostLibrary) {
  NodeTables Tables = HostTables();
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    for (const std::string& Failure : CheckNodeCase(Tables, NodeCases[I]))
      ADD_FAILURE() << DescribeCase(NodeCases[I]) << ": " << Failure;
  }
}

// Every allocation a parser makes fails in turn: the parser returns null or the
// whole node, and nothing leaks.
TEST_F(NodeCaseTest, ParsersSurviveEachAllocationFailing) {
  NodeTables Tables = HostTables();
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    const NodeCase& Case = NodeCases[I];
    if (Case.Text == nullptr || Case.Hex == nullptr) continue;
    std::vector<UINT8> Expected = HexBytes(Case.Hex);
    for (size_t K = 1;; ++K) {
      size_t CallsBefore = Firmware.AllocationCalls;
      Firmware.FailAllocation(K);
      std::string Error;
      auto Parsed = ParseNodeText(Tables, Case.Text, &Error);
      Firmware.FailAllocation(0);
      if (Parsed) EXPECT_EQ(*Parsed, Expected) << DescribeCase(Case) << " failing allocation " << K;
      EXPECT_EQ(Firmware.LiveBlockCount(), 0u) << DescribeCase(Case) << " failing allocation " << K;
      if (Firmware.AllocationCalls - CallsBefore < K) break; // the k-th call never came
    }
  }
}

const UINT8 FlagSets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
const CHAR16 SeedText[] = u"Seed/";

std::unique_ptr<UINT8[]> ExactCopy(const std::vector<UINT8>& Bytes) {
  std::unique_ptr<UINT8[]> Block(new UINT8[Bytes.size()]);
  std::memcpy(Block.get(), Bytes.data(), Bytes.size());
  return Block;
}

// The text a printer leaves in Buffer, checked for the buffer's invariants; Buffer.Text is freed.
std::u16string TakeText(FakeFirmware& Firmware, TextBuffer& Buffer) {
  if (Buffer.Text == nullptr) return u"";
  EXPECT_EQ(Buffer.Text[Buffer.Length], 0) << "text not terminated at its length";
  EXPECT_LE((Buffer.Length + 1) * 2, Buffer.Capacity);
  auto Block = Firmware.LiveBlocks.find(Buffer.Text);
  EXPECT_TRUE(Block != Firmware.LiveBlocks.end() && Block->second == Buffer.Capacity)
      << "Text is not a live block of Capacity bytes";
  std::u16string Text(Buffer.Text, Buffer.Length);
  PoolFree(Buffer.Text);
  return Text;
}

// Prints a node from an exact-size block with its length field cut to each value
// from 4 up, and with every zero data byte replaced so no string is terminated.
// Then, into a buffer already holding text, with every allocation failing in turn:
// the old text stays. Sanitizers catch any read past the node.
void PrintHostile(FakeFirmware& Firmware, const std::vector<UINT8>& Node) {
  NodePrinter Printer = FindPrinter(HostTables(), Node[0], Node[1]);
  if (Printer == nullptr) return;
  auto PrintExact = [&](const std::vector<UINT8>& Bytes) {
    for (const auto& Flags : FlagSets) {
      std::unique_ptr<UINT8[]> Block = ExactCopy(Bytes);
      TextBuffer Buffer = {};
      Printer(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Block.get()), Flags[0],
              Flags[1]);
      EXPECT_LE(TakeText(Firmware, Buffer).size(), MostNodeTextChars(Bytes.size()))
          << "the path printer's room for this node is too small";
    }
  };
  for (size_t Length = 4; Length <= Node.size(); ++Length) {
    std::vector<UINT8> Cut(Node.begin(), Node.begin() + Length);
    WriteU16(&Cut[2], static_cast<UINT16>(Length));
    PrintExact(Cut);
  }
  std::vector<UINT8> Unterminated = Node;
  for (size_t I = 4; I < Unterminated.size(); ++I)
    if (Unterminated[I] == 0) Unterminated[I] = 'A';
  PrintExact(Unterminated);

  std::unique_ptr<UINT8[]> Block = ExactCopy(Node);
  const auto* Exact = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Block.get());
  for (const auto& Flags : FlagSets) {
    TextBuffer Alone = {};
    Printer(&Alone, Exact, Flags[0], Flags[1]);
    const std::u16string Whole = SeedText + TakeText(Firmware, Alone);
    for (size_t K = 1;; ++K) {
      TextBuffer Buffer = {};
      ASSERT_NE(AppendFormatted(&Buffer, u"%s", SeedText), nullptr);
      const size_t CallsBefore = Firmware.AllocationCalls;
      Firmware.FailAllocation(K);
      Printer(&Buffer, Exact, Flags[0], Flags[1]);
      Firmware.FailAllocation(0);
      const bool Failed = Firmware.AllocationCalls - CallsBefore >= K;
      ASSERT_NE(Buffer.Text, nullptr) << "the buffer lost its block, allocation " << K;
      const std::u16string Text = TakeText(Firmware, Buffer);
      EXPECT_EQ(Utf8(Text.substr(0, 5)), "Seed/") << "old text lost, failing allocation " << K;
      if (!Failed) {
        EXPECT_EQ(Utf8(Text), Utf8(Whole)) << "printed into a buffer holding text";
        break; // the k-th call never came
      }
    }
  }
}

TEST_F(NodeCaseTest, PrintersReadOnlyInsideTheNode) {
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    const NodeCase& Case = NodeCases[I];
    if (Case.Hex == nullptr) continue;
    SCOPED_TRACE(DescribeCase(Case));
    PrintHostile(Firmware, HexBytes(Case.Hex));
    EXPECT_EQ(Firmware.LiveBlockCount(), 0u);
  }
}

// Every keyword and every node kind of the tables, in order, reaches a working
// handler: some case parses through the keyword, and some case's node prints
// non-empty text through the kind's row.
TEST_F(NodeCaseTest, EveryRowOfBothTablesIsServed) {
  NodeTables Tables = HostTables();
  size_t Rows = 0;
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row, ++Rows) {
    std::string Keyword = Utf8(Row->Keyword);
    bool Served = false;
    for (size_t I = 0; I < NodeCaseCount && !Served; ++I) {
      const NodeCase& Case = NodeCases[I];
      if (Case.Text == nullptr || Case.Hex == nullptr) continue;
      if (std::string(Case.Text).rfind(Keyword + "(", 0) != 0) continue;
      std::string Error;
      Served = ParseNodeText(Tables, Case.Text, &Error).has_value();
    }
    EXPECT_TRUE(Served) << "keyword " << Keyword << " (row " << Rows + 1 << ") parses no case";
  }
  EXPECT_EQ(Rows, TextToNodeRowCount);

  Rows = 0;
  for (const NodeToTextRow* Row = NodeToTextTable; Row->Printer != nullptr; ++Row, ++Rows) {
    bool Served = false;
    for (size_t I = 0; I < NodeCaseCount && !Served; ++I) {
      if (NodeCases[I].Hex == nullptr) continue;
      std::vector<UINT8> Node = HexBytes(NodeCases[I].Hex);
      if (Node.size() < 4 || Node[0] != Row->Type || Node[1] != Row->SubType) continue;
      std::string Error;
      auto Text = PrintNodeBytes(Tables, Node, false, false, &Error);
      Served = Text.has_value() && !Text->empty();
    }
    EXPECT_TRUE(Served) << "node kind (" << int(Row->Type) << ", " << int(Row->SubType) << ") (row "
                        << Rows + 1 << ") prints no case";
  }
  EXPECT_EQ(Rows, NodeToTextRowCount);
}

} // namespace
