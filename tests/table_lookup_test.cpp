// SPDX-License-Identifier: MIT
// The path layer finds rows through indices built from the tables at compile time;
// every lookup must give what a scan of the table in order gives.
#include "devpath/path.h"
#include "tests/test_support.h"
#include <string>

namespace {

NodeParser ScanForParser(const std::u16string& Keyword) {
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row)
    if (Keyword == reinterpret_cast<const char16_t*>(Row->Keyword)) return Row->Parser;
  return nullptr;
}

const NodeToTextRow* ScanForRow(UINT8 Type, UINT8 SubType) {
  for (const NodeToTextRow* Row = NodeToTextTable; Row->Printer != nullptr; ++Row)
    if (Row->Type == Type && Row->SubType == SubType) return Row;
  return nullptr;
}

NodeParser Find(const std::u16string& Text, size_t Length) {
  return FindNodeParser(reinterpret_cast<const CHAR16*>(Text.c_str()), Length);
}

TEST(TableLookup, EveryKeywordAndItsNearMissesFindWhatAScanFinds) {
  size_t Found = 0;
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row) {
    const std::u16string Keyword = reinterpret_cast<const char16_t*>(Row->Keyword);
    const std::string Name = Utf8(Keyword);
    // The keyword alone, and as the start of a node's text: only Length characters count.
    EXPECT_EQ(Find(Keyword, Keyword.size()), ScanForParser(Keyword)) << Name;
    EXPECT_NE(Find(Keyword, Keyword.size()), nullptr) << Name;
    EXPECT_EQ(Find(Keyword + u"(0x1)", Keyword.size()), ScanForParser(Keyword)) << Name;
    Found += Find(Keyword, Keyword.size()) == Row->Parser;
    // Near misses: every shorter start, one character over, a character changed, another case.
    std::vector<std::u16string> Misses = {Keyword + u"x", Keyword + u"1", u"x" + Keyword};
    for (size_t Length = 1; Length < Keyword.size(); ++Length)
      Misses.push_back(Keyword.substr(0, Length));
    for (size_t I = 0; I < Keyword.size(); ++I) {
      std::u16string Changed = Keyword;
      Changed[I] = Changed[I] ^ 0x20; // flips the case of a letter
      Misses.push_back(Changed);
      Changed[I] = u'_';
      Misses.push_back(Changed);
    }
    for (const std::u16string& Miss : Misses)
      EXPECT_EQ(Find(Miss, Miss.size()), ScanForParser(Miss)) << Utf8(Miss);
  }
  EXPECT_EQ(Found, TextToNodeRowCount); // each keyword is its own row's
  EXPECT_EQ(Find(u"", 0), nullptr);
  EXPECT_EQ(Find(u"File", 4), nullptr);
}

TEST(TableLookup, EveryTypeAndSubTypeFindsWhatAScanFinds) {
  for (const NodeToTextRow* Row = NodeToTextTable; Row->Printer != nullptr; ++Row) {
    EXPECT_EQ(FindNodeToTextRow(Row->Type, Row->SubType), ScanForRow(Row->Type, Row->SubType));
    EXPECT_EQ(FindNodePrinter(Row->Type, Row->SubType), Row->Printer);
  }
  for (UINTN Type = 0; Type < 256; ++Type)
    for (UINTN SubType = 0; SubType < 256; ++SubType) {
      const UINT8 T = static_cast<UINT8>(Type), S = static_cast<UINT8>(SubType);
      ASSERT_EQ(FindNodeToTextRow(T, S), ScanForRow(T, S)) << Type << "," << SubType;
      const NodeToTextRow* Row = ScanForRow(T, S);
      ASSERT_EQ(FindNodePrinter(T, S), Row == nullptr ? nullptr : Row->Printer);
    }
}

} // namespace
