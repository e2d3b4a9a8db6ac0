// SPDX-License-Identifier: MIT
#include "base/memory.h"
#include "tests/test_support.h"
#include <cstring>
#include <numeric>

namespace {

// Checks the byte copy, the zero fill and the pool helpers on short buffers filled with a counted
// pattern, so a lost or shifted byte shows up in a comparison. The pool tests also read the
// fixture's Firmware, which maps live blocks to their sizes and can make chosen allocations fail.
// A block a test still owns is released with PoolFree before it ends.
class MemoryTest : public FirmwareTest {};

// Values start at 1, so the pattern cannot be mistaken for zeroed memory.
std::vector<UINT8> Counting(size_t N) {
  std::vector<UINT8> V(N);
  std::iota(V.begin(), V.end(), 1);
  return V;
}

TEST_F(MemoryTest, OverlappingCopiesKeepTheSourceBytesBothWays) {
  // The source covers 20 to 39. Shift 9 writes 29 to 48 and shift -9 writes 11 to 30, so both
  // overlap it and stay inside the 64 bytes.
  for (int Shift : {4, -4, 1, -1, 9, -9}) {
    std::vector<UINT8> Area(64, 0);
    const size_t SourceAt = 20;
    std::vector<UINT8> Source = Counting(20);
    std::memcpy(&Area[SourceAt], Source.data(), 20);
    UINT8* Destination = &Area[SourceAt + Shift];
    EXPECT_EQ(CopyBytes(Destination, &Area[SourceAt], 20), Destination);
    EXPECT_EQ(std::vector<UINT8>(Destination, Destination + 20), Source) << "shift " << Shift;
  }
}

TEST_F(MemoryTest, ThirteenBytesCopyAndFillExactly) {
  std::vector<UINT8> Source = Counting(13);
  std::vector<UINT8> Target(15, 0xEE);
  CopyBytes(&Target[1], Source.data(), 13);
  EXPECT_EQ(Target[0], 0xEE);
  EXPECT_EQ(Target[14], 0xEE);
  EXPECT_EQ(std::vector<UINT8>(&Target[1], &Target[14]), Source);
  EXPECT_EQ(ZeroBytes(&Target[1], 13), &Target[1]);
  EXPECT_EQ(Target, std::vector<UINT8>({0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
}

TEST_F(MemoryTest, ZeroCountTouchesNothing) {
  UINT8 Byte = 7;
  EXPECT_EQ(CopyBytes(&Byte, nullptr, 0), &Byte);
  EXPECT_EQ(ZeroBytes(&Byte, 0), &Byte);
  EXPECT_EQ(Byte, 7);
}

TEST_F(MemoryTest, PoolReallocShrinksGrowsAndStartsFromNull) {
  std::vector<UINT8> Ten = Counting(10);
  void* Old = PoolAllocCopy(10, Ten.data());
  ASSERT_NE(Old, nullptr);
  auto* Shrunk = static_cast<UINT8*>(PoolRealloc(10, 4, Old));
  ASSERT_NE(Shrunk, nullptr);
  EXPECT_EQ(Firmware.LiveBlockCount(), 1u);  // the old block is gone
  EXPECT_EQ(Firmware.LiveBlocks.at(Shrunk), 4u);
  EXPECT_EQ(std::vector<UINT8>(Shrunk, Shrunk + 4), std::vector<UINT8>({1, 2, 3, 4}));

  // The arguments are old size, new size, block; bytes past the old 4 must come back zero.
  auto* Grown = static_cast<UINT8*>(PoolRealloc(4, 10, Shrunk));
  ASSERT_NE(Grown, nullptr);
  EXPECT_EQ(std::vector<UINT8>(Grown, Grown + 10), std::vector<UINT8>({1, 2, 3, 4, 0, 0, 0, 0, 0, 0}));
  PoolFree(Grown);

  // With no old block, the old size of 99 must not cause any read.
  auto* Fresh = static_cast<UINT8*>(PoolRealloc(99, 6, nullptr));
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(std::vector<UINT8>(Fresh, Fresh + 6), std::vector<UINT8>(6, 0));
  PoolFree(Fresh);
}

TEST_F(MemoryTest, ExhaustedPoolLeavesTheOldBlockAlone) {
  std::vector<UINT8> Four = Counting(4);
  auto* Old = static_cast<UINT8*>(PoolAllocCopy(4, Four.data()));
  ASSERT_NE(Old, nullptr);
  // Three allocating calls follow, so failing just the first would not do.
  Firmware.FailAllocation(1, /*AndEveryLaterOne=*/true);
  EXPECT_EQ(PoolRealloc(4, 10, Old), nullptr);
  EXPECT_EQ(PoolAlloc(8), nullptr);
  EXPECT_EQ(PoolAllocCopy(4, Four.data()), nullptr);
  Firmware.FailAllocation(0);
  EXPECT_EQ(Firmware.LiveBlockCount(), 1u);
  EXPECT_EQ(std::vector<UINT8>(Old, Old + 4), Four);
  PoolFree(Old);
}

}  // namespace
