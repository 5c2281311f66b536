// The node and link pools: blocks handed out one at a time or many at once never overlap, are
// aligned for any object, and come back into use once freed.
#include "graph/orbin_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {
// A size no graph object has, so that the test has this pool to itself.
constexpr size_t kSize = 72;
using TestPool = OrbinBlockPool<kSize>;
} // namespace

TEST(BlockPool, BlocksDoNotOverlapAndAreReused) {
  TestPool& pool = TestPool::Instance();
  std::vector<void*> blocks;
  // More than two chunks, taken both ways.
  for (int i = 0; i < 40; ++i) blocks.push_back(pool.Allocate());
  std::vector<void*> many(100);
  pool.AllocateMany(many.data(), many.size());
  blocks.insert(blocks.end(), many.begin(), many.end());
  for (size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ((uintptr_t)blocks[i] % alignof(std::max_align_t), 0u) << i;
    std::memset(blocks[i], (int)i, kSize);
  }
  std::vector<void*> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    ASSERT_GE((char*)sorted[i] - (char*)sorted[i - 1], (ptrdiff_t)kSize) << "overlap";
  for (size_t i = 0; i < blocks.size(); ++i)
    ASSERT_EQ(((unsigned char*)blocks[i])[kSize - 1], (unsigned char)i) << "a block was changed";

  // Freed blocks are handed out again before fresh ones.
  std::set<void*> freed;
  for (size_t i = 0; i < blocks.size(); i += 2) {
    freed.insert(blocks[i]);
    pool.Free(blocks[i]);
  }
  std::vector<void*> again(freed.size());
  pool.AllocateMany(again.data(), again.size());
#ifndef KR_PLAIN_HEAP
  for (void* p : again) EXPECT_TRUE(freed.count(p)) << "a freed block is reused";
#endif
  for (void* p : again) pool.Free(p);
  for (size_t i = 1; i < blocks.size(); i += 2) pool.Free(blocks[i]);
}
