// The link index: a pair is found in either order, and adding a pair that has a link already
// stops the program (in the builds that check invariants).
#include "engine/core/kr_assert.h"
#include "graph/orbin_link_index.h"

#include <gtest/gtest.h>

namespace {

// The index keys by address and reads neither nodes nor links: any distinct addresses do.
OrbinNode* FakeNode(int i) {
  static char bytes[16];
  return reinterpret_cast<OrbinNode*>(bytes + i);
}
OrbinLink* FakeLink(int i) {
  static char bytes[16];
  return reinterpret_cast<OrbinLink*>(bytes + i);
}

} // namespace

TEST(LinkIndex, FindsAPairInEitherOrder) {
  OrbinLinkIndex index;
  index.Add(FakeNode(1), FakeNode(2), FakeLink(0));
  EXPECT_EQ(index.Find(FakeNode(2), FakeNode(1)), FakeLink(0));
  EXPECT_EQ(index.Find(FakeNode(1), FakeNode(3)), nullptr);
}

#if KR_ASSERTS_ON
TEST(LinkIndexDeathTest, APairAddedTwiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        OrbinLinkIndex index;
        index.Add(FakeNode(1), FakeNode(2), FakeLink(0));
        index.Add(FakeNode(2), FakeNode(1), FakeLink(1));
      },
      "invariant does not hold: !Find");
  EXPECT_DEATH(
      {
        OrbinLinkIndex index;
        index.Add(FakeNode(1), FakeNode(2), nullptr);
      },
      "invariant does not hold: link != nullptr");
}
#endif
