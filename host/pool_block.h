// SPDX-License-Identifier: MIT
// A pool block owned for the length of a scope, for host code that holds the library's
// results.
#pragma once
#include "base/memory.h"

struct PoolBlock {
  void* Block;
  explicit PoolBlock(void* B) : Block(B) {}
  ~PoolBlock() {
    if (Block != nullptr) PoolFree(Block);
  }
  // Gives the block to the caller, who then owns it.
  void* Release() {
    void* Taken = Block;
    Block = nullptr;
    return Taken;
  }
  PoolBlock(const PoolBlock&) = delete;
  PoolBlock& operator=(const PoolBlock&) = delete;
};
