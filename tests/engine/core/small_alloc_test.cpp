// Small blocks: every size class hands out distinct, aligned, writable blocks; blocks freed on
// another thread and blocks of ended threads are reused without overlap.
#include "engine/core/kr_list.h"
#include "engine/core/kr_small_alloc.h"
#include "engine/core/kr_str.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Block {
  unsigned char* p;
  size_t size;
  unsigned char fill;
};

// Checks that no two live blocks overlap and that each still holds its own fill.
void ExpectIntact(const std::vector<Block>& blocks) {
  std::set<std::pair<uintptr_t, uintptr_t>> ranges;
  for (const Block& b : blocks) {
    for (size_t i = 0; i < b.size; ++i) ASSERT_EQ(b.p[i], b.fill) << "block overwritten";
    ranges.insert({(uintptr_t)b.p, (uintptr_t)b.p + b.size});
  }
  uintptr_t end = 0;
  for (const auto& r : ranges) {
    EXPECT_GE(r.first, end) << "blocks overlap";
    end = r.second;
  }
}

} // namespace

TEST(SmallAlloc, EverySizeGivesAlignedDistinctBlocks) {
  std::vector<Block> blocks;
  for (int round = 0; round < 3; ++round) {
    for (size_t size = 1; size <= kr::kSmallBlockMax; size += 7) {
      auto* p = static_cast<unsigned char*>(kr::SmallAllocate(size));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ((uintptr_t)p % alignof(std::max_align_t), 0u);
      unsigned char fill = (unsigned char)(blocks.size() * 31 + 1);
      std::memset(p, fill, size);
      blocks.push_back({p, size, fill});
    }
    // Free every other block and allocate again: reuse must not hand out a live block.
    std::vector<Block> kept;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (i % 2)
        kr::SmallFree(blocks[i].p, blocks[i].size);
      else
        kept.push_back(blocks[i]);
    }
    blocks = kept;
    ExpectIntact(blocks);
  }
  for (const Block& b : blocks) kr::SmallFree(b.p, b.size);
}

TEST(SmallAlloc, BlocksCrossThreadsAndOutliveTheirThread) {
  // A thread allocates and ends holding its cache; another frees blocks made here. Both must
  // leave every live block intact while this thread keeps allocating.
  std::vector<Block> mine;
  std::vector<Block> theirs;
  std::thread maker([&] {
    for (int i = 0; i < 3000; ++i) {
      auto* p = static_cast<unsigned char*>(kr::SmallAllocate(48));
      std::memset(p, 0x5A, 48);
      theirs.push_back({p, 48, 0x5A});
    }
    // Free half on this thread: they sit in this thread's cache when it ends.
    for (int i = 0; i < 1500; ++i) kr::SmallFree(theirs[i].p, 48);
    theirs.erase(theirs.begin(), theirs.begin() + 1500);
  });
  maker.join();
  for (int i = 0; i < 3000; ++i) {
    auto* p = static_cast<unsigned char*>(kr::SmallAllocate(48));
    std::memset(p, 0xA5, 48);
    mine.push_back({p, 48, 0xA5});
  }
  std::vector<Block> all = mine;
  all.insert(all.end(), theirs.begin(), theirs.end());
  ExpectIntact(all);
  std::thread freer([&] {
    for (const Block& b : mine) kr::SmallFree(b.p, b.size);
  });
  freer.join();
  for (const Block& b : theirs) kr::SmallFree(b.p, b.size);
}

TEST(SmallAlloc, ListsAndStringsAcrossTheSmallLimit) {
  // Growth from small blocks to the heap and back keeps the contents.
  kr::List<char> list;
  for (int i = 0; i < 1000; ++i) list.Add((char)('a' + i % 26));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(list[i], (char)('a' + i % 26));
  KRSTR text;
  std::string expected;
  for (int i = 0; i < 400; ++i) {
    expected += (char)('A' + i % 26);
    text.Append(expected.substr(expected.size() - 1).c_str());
  }
  EXPECT_EQ(std::string(text.GetText()), expected);
  text.Set("short");
  EXPECT_STREQ(text.GetText(), "short");
}
