// SPDX-License-Identifier: MIT
#include "base/memory.h"
#include "base/number.h"
#include "devpath/text_buffer.h"
#include "tests/test_support.h"
#include <string>

namespace {

class TextBufferTest : public FirmwareTest {
protected:
  TextBuffer Buffer{};
  void TearDown() override {
    if (Buffer.Text != nullptr) PoolFree(Buffer.Text);
    FirmwareTest::TearDown();
  }
  std::u16string Held() const { return Buffer.Text ? std::u16string(Buffer.Text) : u""; }
};

TEST_F(TextBufferTest, FourCommasGrowOnlyOnTheFirstAndFourthAppend) {
  const struct {
    UINTN Capacity;
    bool NewBlock;
  } After[] = {{8, true}, {8, false}, {8, false}, {14, true}};
  CHAR16* Previous = nullptr;
  for (UINTN I = 0; I < 4; ++I) {
    const size_t AllocationsBefore = Firmware.Allocations;
    EXPECT_EQ(AppendFormatted(&Buffer, u","), Buffer.Text);
    EXPECT_EQ(Buffer.Length, I + 1);
    EXPECT_EQ(Buffer.Capacity, After[I].Capacity) << "append " << I + 1;
    EXPECT_EQ(Firmware.Allocations - AllocationsBefore, After[I].NewBlock ? 1u : 0u);
    EXPECT_EQ(Buffer.Text != Previous, After[I].NewBlock);
    EXPECT_EQ(Held(), std::u16string(I + 1, u','));
    Previous = Buffer.Text;
  }
  EXPECT_EQ(Firmware.LiveBlockCount(), 1u); // the replaced block was freed
}

TEST_F(TextBufferTest, AnEmptyAppendToANewBufferGivesATerminatorOnly) {
  ASSERT_NE(AppendFormatted(&Buffer, u""), nullptr);
  EXPECT_EQ(Buffer.Capacity, 4u);
  EXPECT_EQ(Buffer.Length, 0u);
  EXPECT_EQ(Buffer.Text[0], 0);
}

TEST_F(TextBufferTest, PrinterTextIsSizedAndWrittenAfterTheTextHeld) {
  AppendFormatted(&Buffer, u"Pci(0x%x,0x%x)", 0x2u, 0x1Fu);
  EXPECT_EQ(Buffer.Length, 13u);
  EXPECT_EQ(Buffer.Capacity, 56u);
  AppendFormatted(&Buffer, u"/HD(%d,%s,0x%08x)", 1, u"GPT", 0xABCDu);
  EXPECT_EQ(Held(), u"Pci(0x2,0x1F)/HD(1,GPT,0x0000ABCD)");
  EXPECT_EQ(Buffer.Length, 34u);
}

TEST_F(TextBufferTest, AnAppendThatExactlyFillsTheBlockDoesNotGrowIt) {
  AppendFormatted(&Buffer, u"ab"); // capacity (0 + 4 + 2) * 2 = 12
  AppendFormatted(&Buffer, u"cd"); // needs 10
  CHAR16* Block = Buffer.Text;
  const size_t AllocationsBefore = Firmware.Allocations;
  AppendFormatted(&Buffer, u"e"); // needs exactly 12
  EXPECT_EQ(Buffer.Text, Block);
  EXPECT_EQ(Buffer.Capacity, 12u);
  EXPECT_EQ(Firmware.Allocations, AllocationsBefore);
  EXPECT_EQ(Held(), u"abcde");
  AppendFormatted(&Buffer, u"f"); // needs 14: grows to (5 + 2 + 2) * 2
  EXPECT_EQ(Buffer.Capacity, 18u);
  EXPECT_EQ(Held(), u"abcdef");
}

TEST_F(TextBufferTest, AnExhaustedPoolLeavesTheBufferAsItWas) {
  // A new buffer stays new.
  Firmware.FailAllocation(1);
  EXPECT_EQ(AppendFormatted(&Buffer, u"abc"), nullptr);
  EXPECT_EQ(Buffer.Text, nullptr);
  EXPECT_EQ(Buffer.Length, 0u);
  EXPECT_EQ(Buffer.Capacity, 0u);
  // A buffer with text keeps its block, text, Length and Capacity.
  AppendFormatted(&Buffer, u"ab");
  CHAR16* Block = Buffer.Text;
  Firmware.FailAllocation(1);
  EXPECT_EQ(AppendFormatted(&Buffer, u"%a", "a longer text than the room"), nullptr);
  EXPECT_EQ(Buffer.Text, Block);
  EXPECT_EQ(Buffer.Length, 2u);
  EXPECT_EQ(Buffer.Capacity, 12u);
  EXPECT_EQ(Held(), u"ab");
  // An append that fits needs no block and still works; so does the next growth.
  EXPECT_EQ(AppendFormatted(&Buffer, u"c"), Block);
  EXPECT_NE(AppendFormatted(&Buffer, u"%a", "defghij"), nullptr);
  EXPECT_EQ(Held(), u"abcdefghij");
  EXPECT_EQ(Buffer.Length, 10u);
}

TEST_F(TextBufferTest, LongTextsAreWrittenWholeOrRefusedWhole) {
  // 600,000 characters: the room of the new block (1,200,002 characters) is above what the
  // engine accepts, yet the text must be written, not just counted.
  std::u16string Long(600000, u'x');
  Long.back() = u'!';
  ASSERT_NE(AppendFormatted(&Buffer, u"%s", Long.c_str()), nullptr);
  EXPECT_EQ(Buffer.Length, Long.size());
  EXPECT_EQ(Held(), Long);
  // A text of MaxStringLength characters cannot be written by the engine: refused, unchanged.
  PoolFree(Buffer.Text);
  Buffer = TextBuffer{};
  AppendFormatted(&Buffer, u"ab");
  std::u16string TooLong(1000000, u'y');
  EXPECT_EQ(AppendFormatted(&Buffer, u"%s", TooLong.c_str()), nullptr);
  EXPECT_EQ(Buffer.Length, 2u);
  EXPECT_EQ(Buffer.Capacity, 12u);
  EXPECT_EQ(Held(), u"ab");
  // One character less is the largest append there is: written whole, after the text held.
  std::u16string Largest(999999, u'z');
  Largest.back() = u'!';
  ASSERT_NE(AppendFormatted(&Buffer, u"%s", Largest.c_str()), nullptr);
  EXPECT_EQ(Buffer.Length, 2 + Largest.size());
  EXPECT_EQ(Held(), u"ab" + Largest);
}

TEST_F(TextBufferTest, RunTimeFormatsTakeTheirArgumentList) {
  const UINT64 Slots[] = {7, 0xBEEF};
  const FormatArgs Arguments = {Slots, 2};
  AppendFormattedList(&Buffer, u"%d:%X:%d", &Arguments); // the third value is missing: 0
  EXPECT_EQ(Held(), u"7:BEEF:0");
  AppendFormattedList(&Buffer, u"|%d", nullptr);
  EXPECT_EQ(Held(), u"7:BEEF:0|0");
  // A run-time format longer than the engine takes appends nothing: the text comes back
  // unchanged.
  const std::u16string TooLong(MaxStringLength + 1, u'f');
  EXPECT_EQ(AppendFormattedList(&Buffer, TooLong.c_str(), nullptr), Buffer.Text);
  EXPECT_EQ(Held(), u"7:BEEF:0|0");
  EXPECT_EQ(Buffer.Length, 10u);
}

} // namespace
