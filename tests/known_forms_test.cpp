// SPDX-License-Identifier: MIT
// What the path printer takes as known of some rows' text, without reading it again, checked
// against the text itself: every such row prints one node that has a parser under every
// flag, and every node taken to read back does. The nodes are the rows' node cases and
// parsed keywords, changed byte by byte, every value of the small kinds, and random bytes.
// Also the numeric printer's own writer against the format engine.
#include "base/memory.h"
#include "devpath/known_forms.h"
#include "devpath/nodes/numeric_kind.h"
#include "devpath/path.h"
#include "devpath/text_buffer.h"
#include "tests/node_cases.h"
#include "tests/test_support.h"
#include <cstring>
#include <random>
#include <string>
#include <vector>

// The size preset builds the host as the images are built; its flags must really put the
// compiler in its size mode (a later -O2 on the command line would undo an -Os silently).
#if defined(HOST_BUILT_FOR_SIZE) && !defined(__OPTIMIZE_SIZE__)
#error "the size preset's host build is not optimised for size: no __OPTIMIZE_SIZE__"
#endif

namespace {

class KnownFormsTest : public FirmwareTest {};

using Node = std::vector<UINT8>;

// What is known ahead of the rows' text exists in fast builds only; built for size, as the
// images are, every node's text is checked as it stands and these tests have nothing to test.
#if !defined(__OPTIMIZE_SIZE__)

struct KnownRow {
  UINT8 Type;
  UINT8 SubType;
  const KnownForm* Form;
  NodePrinter Printer;
  UINTN FixedLength;
};

std::vector<KnownRow> KnownRows() {
  std::vector<KnownRow> Rows;
  for (UINT8 Type = 0; Type < 8; ++Type)
    for (UINT8 SubType = 0; SubType < 40; ++SubType)
      if (const KnownForm* Form = FindKnownForm(Type, SubType)) {
        const NodeToTextRow* Row = FindNodeToTextRow(Type, SubType);
        EXPECT_NE(Row, nullptr) << int(Type) << "," << int(SubType);
        if (Row == nullptr) continue;
        Rows.push_back(
            {Type, SubType, Form, Row->Printer, NodeFixedLengthTable[Row - NodeToTextTable]});
      }
  return Rows;
}

// The first node of a text's path, when the text parses.
bool FirstNodeOf(const std::u16string& Text, Node* Out) {
  ParsedPath Parsed = TextToDevicePath(Text.c_str());
  if (Parsed.Path == nullptr) return false;
  const UINT8* Bytes = reinterpret_cast<const UINT8*>(Parsed.Path);
  Out->assign(Bytes, Bytes + NodeLength(Parsed.Path));
  PoolFree(Parsed.Path);
  return true;
}

// Nodes of the row from the node cases and from every keyword with empty parameters, which
// give the rows' special values (the vendor GUIDs, the PNP ids, the partition kinds).
std::vector<Node> SeedsOf(const KnownRow& Row) {
  std::vector<Node> Seeds;
  auto Keep = [&](const Node& N) {
    if (N.size() >= Row.FixedLength && N[0] == Row.Type && N[1] == Row.SubType) Seeds.push_back(N);
  };
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    if (NodeCases[I].Hex != nullptr) Keep(HexBytes(NodeCases[I].Hex));
  }
  for (const TextToNodeRow* Keyword = TextToNodeTable; Keyword->Keyword != nullptr; ++Keyword) {
    Node N;
    if (FirstNodeOf(std::u16string(reinterpret_cast<const char16_t*>(Keyword->Keyword)) + u"()",
                    &N))
      Keep(N);
  }
  return Seeds;
}

UINT8 SomeByte(std::mt19937& Random) {
  switch (Random() % 8) {
  case 0:
  case 1:
    return 0;
  case 2:
    return 0xFF;
  case 3:
    return static_cast<UINT8>(1 + Random() % 3);
  case 4:
    return static_cast<UINT8>(0x7F + Random() % 2);
  default:
    return static_cast<UINT8>(Random());
  }
}

// A node of the row at Length: a seed with a few bytes changed, or random bytes.
Node MakeNodeOf(const KnownRow& Row, const std::vector<Node>& Seeds, UINTN Length,
                std::mt19937& Random) {
  Node N(Length);
  const bool FromSeed = !Seeds.empty() && Random() % 3 != 0;
  for (UINTN I = 4; I < Length; ++I)
    N[I] = SomeByte(Random);
  if (FromSeed) {
    const Node& Seed = Seeds[Random() % Seeds.size()];
    std::memcpy(N.data(), Seed.data(), std::min<size_t>(Seed.size(), Length));
    for (unsigned Changes = Random() % 4; Changes-- > 0 && Length > 4;)
      N[4 + Random() % (Length - 4)] = SomeByte(Random);
  }
  N[0] = Row.Type;
  N[1] = Row.SubType;
  WriteU16(N.data() + 2, static_cast<UINT16>(Length));
  return N;
}

// Every node of a kind whose fixed part has at most two data bytes.
std::vector<Node> EveryNodeOf(const KnownRow& Row) {
  std::vector<Node> Nodes;
  const UINTN DataBytes = Row.FixedLength - 4;
  if (DataBytes > 2) return Nodes;
  for (UINT32 Value = 0; Value < (1u << (8 * DataBytes)); ++Value) {
    Node N = {Row.Type, Row.SubType, static_cast<UINT8>(Row.FixedLength), 0};
    for (UINTN I = 0; I < DataBytes; ++I)
      N.push_back(static_cast<UINT8>(Value >> (8 * I)));
    Nodes.push_back(N);
  }
  return Nodes;
}

std::u16string PrintWith(const KnownRow& Row, const Node& N, bool DisplayOnly,
                         bool AllowShortcuts) {
  TextBuffer Buffer = {};
  Row.Printer(&Buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(N.data()), DisplayOnly,
              AllowShortcuts);
  std::u16string Text;
  if (Buffer.Text != nullptr) {
    Text.assign(reinterpret_cast<const char16_t*>(Buffer.Text), Buffer.Length);
    PoolFree(Buffer.Text);
  }
  return Text;
}

// Keyword "(" parameters ")", the keyword free of separators and parentheses, the
// parameters free of parentheses and zero characters, and the keyword's parser found.
bool IsOneNodeWithParser(const std::u16string& Text) {
  const size_t Open = Text.find(u'(');
  if (Open == 0 || Open == std::u16string::npos || Text.back() != u')') return false;
  for (size_t I = 0; I < Open; ++I)
    if (Text[I] == u'/' || Text[I] == u',' || Text[I] == u')' || Text[I] == 0) return false;
  for (size_t I = Open + 1; I + 1 < Text.size(); ++I)
    if (Text[I] == u'(' || Text[I] == u')' || Text[I] == 0) return false;
  return FindNodeParser(reinterpret_cast<const CHAR16*>(Text.data()), Open) != nullptr;
}

TEST_F(KnownFormsTest, KnownRowsPrintOneNodeWithAParserUnderEveryFlag) {
  std::mt19937 Random(20);
  const std::vector<KnownRow> Rows = KnownRows();
  ASSERT_GE(Rows.size(), 30u);
  for (const KnownRow& Row : Rows) {
    SCOPED_TRACE(testing::Message() << "row " << int(Row.Type) << "," << int(Row.SubType));
    const std::vector<Node> Seeds = SeedsOf(Row);
    std::vector<Node> Nodes = EveryNodeOf(Row);
    for (int I = 0; I < 4000; ++I) {
      const UINTN Length = Row.FixedLength + (Random() % 2 == 0 ? 0 : Random() % 48);
      Nodes.push_back(MakeNodeOf(Row, Seeds, Length, Random));
    }
    for (const Node& N : Nodes)
      for (int Flags = 0; Flags < 4; ++Flags) {
        const std::u16string Text = PrintWith(Row, N, Flags & 1, Flags & 2);
        ASSERT_TRUE(IsOneNodeWithParser(Text))
            << HexText(N.data(), N.size()) << " flags " << Flags << ": " << Utf8(Text);
      }
  }
}

TEST_F(KnownFormsTest, NodesKnownToReadBackDo) {
  std::mt19937 Random(21);
  for (const KnownRow& Row : KnownRows()) {
    if (Row.Form->ReadsBackAtLength == 0) continue;
    SCOPED_TRACE(testing::Message() << "row " << int(Row.Type) << "," << int(Row.SubType));
    const UINTN Length = Row.Form->ReadsBackAtLength;
    EXPECT_GE(Length, Row.FixedLength);
    const std::vector<Node> Seeds = SeedsOf(Row);
    std::vector<Node> Nodes = EveryNodeOf(Row);
    for (int I = 0; I < 20000; ++I) {
      const UINTN Extra = Row.Form->OrLonger && Random() % 2 == 0 ? Random() % 300 : 0;
      Nodes.push_back(MakeNodeOf(Row, Seeds, Length + Extra, Random));
    }
    size_t Known = 0;
    for (const Node& N : Nodes) {
      if (!KnownToReadBack(Row.Form, N.data(), N.size())) continue;
      ++Known;
      const std::u16string Text = PrintWith(Row, N, false, false);
      Node Back;
      ASSERT_TRUE(FirstNodeOf(Text, &Back)) << Utf8(Text);
      ASSERT_EQ(HexText(Back.data(), Back.size()), HexText(N.data(), N.size())) << Utf8(Text);
    }
    // Thousands of the nodes made are of the kind the row knows.
    EXPECT_GE(Known, 2000u) << "of " << Nodes.size();
  }
}

// Where the knowledge stops: nodes next to the known ones that do not read back are left to
// the check of their text.
TEST_F(KnownFormsTest, NodesThatDoNotReadBackAreNotKnownTo) {
  struct Case {
    std::string Hex;
    bool ReadsBack;
  };
  const std::string Gpt = "9C2E6E0E4A7D5D4A9A1B3C2D1E0F4A5B 02 02";
  const std::string Disk = "0008000000000000 0000100000000000";
  const std::string Mac = "0102030405060000000000000000000000000000000000000000000000000000";
  const Case Cases[] = {
      {"01010600 02 1F", true},              // Pci
      {"01010700 02 1F 00", false},          // a byte more
      {"02010C00 D041030A 00000000", true},  // PciRoot(0x0)
      {"02010C00 E041030A 00000000", false}, // a HID of another vendor
      {"04012A00 01000000" + Disk + Gpt, true},
      {"04012A00 01000000" + Disk + "78563412000000000000000000000000 01 01", true},
      {"04012A00 01000000" + Disk + "78563412000000000000000000000001 01 01", false},
      {"04012A00 01000000" + Disk + "9C2E6E0E4A7D5D4A9A1B3C2D1E0F4A5B 01 02", false},
      {"03 0B 2500" + Mac + "01", true},
      {"03 0B 2500" + Mac.substr(0, 62) + "01 01", false}, // a byte past the six shown
      {"03 0C 1B00 C0A80001 0A000001 0000 0000 0600 00 00000000 00000000", true},
      {"03 0C 1B00 C0A80001 0A000001 1000 0000 0600 00 00000000 00000000", false}, // a port
      {"03 0C 1B00 C0A80001 0A000001 0000 0000 0600 02 00000000 00000000", false}, // static 2
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Hex);
    const Node N = HexBytes(C.Hex);
    const KnownForm* Form = FindKnownForm(N[0], N[1]);
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(KnownToReadBack(Form, N.data(), N.size()), C.ReadsBack);
    const KnownRow Row = {N[0], N[1], Form, FindNodePrinter(N[0], N[1]), 0};
    Node Back;
    ASSERT_TRUE(FirstNodeOf(PrintWith(Row, N, false, false), &Back));
    EXPECT_EQ(Back == N, C.ReadsBack);
  }
  // Rows whose text carries the node's own strings are not known at all.
  EXPECT_EQ(FindKnownForm(0x04, 0x04), nullptr); // file path
  EXPECT_EQ(FindKnownForm(0x02, 0x02), nullptr); // AcpiEx
  EXPECT_EQ(FindKnownForm(0x03, 0x18), nullptr); // Uri
  EXPECT_EQ(FindKnownForm(0x05, 0x01), nullptr); // BBS
}

#endif

// The numeric printer writes the rows' directives itself; the engine must agree, at every
// field width and at the values where digits are added, with room and without.
TEST_F(KnownFormsTest, NumericPrinterWritesAsTheEngine) {
  static constexpr NumericKind Kinds[] = {
      {1, 1, 24, 3, {{4, 1}, {5, 2}, {7, 4}}, u"K(0x%x,0x%x,0x%x)"},
      {1, 1, 24, 3, {{4, 8}, {12, 8, true}, {20, 4}}, u"Kind(0x%lx,%016lx,%d)"},
      {1, 1, 24, 2, {{4, 8}, {12, 2}}, u"L(%05lx,%d)"},
      {1, 1, 5, 1, {{4, 1}}, u"%x"},
  };
  const UINT64 Values[] = {0,
                           1,
                           9,
                           10,
                           0xF,
                           0x10,
                           0x7F,
                           0x80,
                           0xFF,
                           0x100,
                           0xFFFF,
                           0x10000,
                           0x7FFFFFFF,
                           0x80000000,
                           0xFFFFFFFF,
                           0x100000000,
                           0xFFFFFFFFFFFFFFFF,
                           1000000000,
                           99999,
                           123456789};
  std::mt19937_64 Random(22);
  for (const NumericKind& Kind : Kinds) {
    for (int Round = 0; Round < 3000; ++Round) {
      UINT8 Bytes[24] = {};
      for (UINT8& Byte : Bytes)
        Byte = static_cast<UINT8>(Random());
      UINT64 Slots[3] = {};
      for (UINTN F = 0; F < Kind.FieldCount; ++F) {
        UINT64 Value = Round < 60 ? Values[(Round + F) % 20] : Random();
        const UINTN Width = Kind.Fields[F].Width;
        if (Width < 8) Value &= (UINT64(1) << (8 * Width)) - 1;
        std::memcpy(Bytes + Kind.Fields[F].Offset, &Value, Width);
        Slots[F] = Value;
      }
      Bytes[0] = Kind.Type;
      Bytes[1] = Kind.SubType;
      Bytes[2] = Kind.Length;
      Bytes[3] = 0;
      const auto* N = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Bytes);
      TextBuffer Engine = {};
      ASSERT_NE(AppendCheckedFormat(&Engine, Kind.Format, Slots, Kind.FieldCount), nullptr);
      // An empty buffer, one with room held, one whose room in bytes but not in characters
      // would hold the longest text, and one with a text and too little room.
      TextBuffer Empty = {}, Roomy = {}, Small = {}, Tight = {};
      Roomy.Text = static_cast<CHAR16*>(PoolAlloc(512));
      Roomy.Text[0] = 0;
      Roomy.Capacity = 512;
      Small.Text = static_cast<CHAR16*>(PoolAlloc(100));
      Small.Text[0] = 0;
      Small.Capacity = 100;
      ASSERT_NE(AppendFormatted(&Tight, u"ab"), nullptr);
      PrintNumericKind(&Empty, N, Kind);
      PrintNumericKind(&Roomy, N, Kind);
      PrintNumericKind(&Small, N, Kind);
      PrintNumericKind(&Tight, N, Kind);
      const std::string Expected = Utf8(Engine.Text);
      EXPECT_EQ(Utf8(Empty.Text), Expected);
      EXPECT_EQ(Empty.Length, Engine.Length);
      EXPECT_EQ(Utf8(Roomy.Text), Expected);
      EXPECT_EQ(Roomy.Length, Engine.Length);
      EXPECT_EQ(Roomy.Capacity, 512u);
      EXPECT_EQ(Utf8(Small.Text), Expected);
      EXPECT_LE((Small.Length + 1) * sizeof(CHAR16), Small.Capacity);
      EXPECT_EQ(Utf8(Tight.Text), "ab" + Expected);
      for (CHAR16* Text : {Engine.Text, Empty.Text, Roomy.Text, Small.Text, Tight.Text})
        PoolFree(Text);
    }
  }
}

} // namespace
