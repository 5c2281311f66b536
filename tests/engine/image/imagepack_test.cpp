// The atlas packer: placement with its gap, border cases, refusals, merging of free rectangles,
// and many insertions that grow the rectangle list while it is being cut.
#include "engine/image/kr_imagepack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

krImage Solid(int32_t w, int32_t h, int32_t bpp, uint8_t value) {
  krImage image;
  EXPECT_TRUE(image.Create(w, h, bpp));
  std::memset(image.pixels, value, (size_t)image.size);
  return image;
}

struct defFreeRect {
  int32_t left, top, width, height;
  bool operator==(const defFreeRect&) const = default;
};

std::vector<defFreeRect> FreeRects(const ImgPack& pack) {
  std::vector<defFreeRect> out;
  for (const auto& n : pack.nodes)
    if (n.IsFree()) out.push_back({n.left, n.top, n.width, n.height});
  return out;
}

} // namespace

TEST(ImgPack, ResetMakesAZeroedAtlasWithOneFreeRectangle) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(64, 32, 4));
  EXPECT_EQ(pack.spacing, 1);
  EXPECT_EQ(pack.packFlags, 0);
  ASSERT_EQ(pack.nodes.count, 1);
  EXPECT_EQ(FreeRects(pack), (std::vector<defFreeRect>{{0, 0, 64, 32}}));
  for (int32_t i = 0; i < pack.size; ++i) ASSERT_EQ(pack.pixels[i], 0);
}

TEST(ImgPack, FirstPictureGoesTopLeftWithAGapAndCutsTheRestInTwo) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(1024, 1024, 4));
  defPackRect r;
  ASSERT_TRUE(pack.Insert(Solid(100, 50, 4, 7), &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
  EXPECT_TRUE(pack.packFlags & kPackChanged);
  EXPECT_EQ(FreeRects(pack), (std::vector<defFreeRect>{{101, 0, 923, 51}, {0, 51, 1024, 973}}));
  // The pixels were copied in, and the gap stays empty.
  EXPECT_EQ(pack.pixels[0], 7);
  EXPECT_EQ(pack.pixels[(49 * 1024 + 99) * 4 + 3], 7);
  EXPECT_EQ(pack.pixels[(49 * 1024 + 100) * 4], 0);
  EXPECT_EQ(pack.pixels[(50 * 1024) * 4], 0);
}

TEST(ImgPack, APictureTouchingTheRightBorderExactlyNeedsNoGapThere) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(1024, 1024, 4));
  defPackRect r;
  ASSERT_TRUE(pack.Insert(Solid(1024, 10, 4, 1), &r));
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(pack.nodes[0].right, 1024);
  EXPECT_EQ(pack.nodes[0].bottom, 11);
  EXPECT_EQ(FreeRects(pack), (std::vector<defFreeRect>{{0, 11, 1024, 1013}}));
}

TEST(ImgPack, AFullSizePictureFillsTheAtlasAndTheNextIsRefused) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(256, 128, 4));
  ASSERT_TRUE(pack.Insert(Solid(256, 128, 4, 3), nullptr));
  EXPECT_EQ(pack.nodes[0].firstChild, -1);
  EXPECT_EQ(pack.nodes[0].secondChild, -1);
  EXPECT_TRUE(FreeRects(pack).empty());
  pack.packFlags = 0;
  EXPECT_FALSE(pack.Insert(Solid(1, 1, 4, 3), nullptr));
  EXPECT_EQ(pack.packFlags, 0);
}

TEST(ImgPack, RefusesPicturesItCannotHold) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(64, 64, 4));
  EXPECT_FALSE(pack.Insert(Solid(8, 8, 3, 1), nullptr)) << "other bytes per pixel";
  EXPECT_FALSE(pack.Insert(Solid(65, 8, 4, 1), nullptr)) << "wider than the atlas";
  EXPECT_FALSE(pack.Insert(Solid(8, 65, 4, 1), nullptr)) << "higher than the atlas";
  EXPECT_FALSE(pack.Insert(krImage(), nullptr)) << "no pixels";
  EXPECT_EQ(pack.nodes.count, 1);
  ImgPack empty; // never Reset
  EXPECT_FALSE(empty.Insert(Solid(1, 1, 4, 1), nullptr));
  EXPECT_FALSE(empty.Reset(0, 64, 4));
  EXPECT_FALSE(empty.Insert(Solid(1, 1, 4, 1), nullptr));
}

TEST(ImgPack, BestFitPrefersTheTightestFreeRectangleAndTheEarlierOnATie) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(100, 100, 1));
  pack.nodes[0].firstChild = pack.nodes[0].secondChild = -1; // the root is used
  auto add = [&](int32_t left, int32_t top, int32_t w, int32_t h) {
    ImgPack::defPackNode n;
    n.left = left, n.top = top, n.width = w, n.height = h;
    n.right = left + w, n.bottom = top + h;
    return pack.nodes.Add(n);
  };
  const int32_t big = add(0, 0, 50, 50);
  const int32_t tight = add(60, 0, 22, 40);
  const int32_t twin = add(60, 50, 22, 40);
  int32_t pw = 0, ph = 0;
  // 18 x 18 takes 19 x 19: leftovers 31 in the big one, 3 in the tight ones.
  EXPECT_EQ(pack.FindFreeRect(18, 18, &pw, &ph), tight);
  EXPECT_EQ(pw, 19);
  EXPECT_EQ(ph, 19);
  EXPECT_NE(tight, twin);
  // 30 x 30 fits only the big one.
  EXPECT_EQ(pack.FindFreeRect(30, 30, &pw, &ph), big);
  EXPECT_EQ(pack.FindFreeRect(60, 10, &pw, &ph), -1);
  defPackRect r;
  ASSERT_TRUE(pack.Insert(krImage(Solid(18, 18, 1, 9)), &r));
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 0);
}

TEST(ImgPack, MergeJoinsFreeNeighboursThatShareAWholeEdge) {
  struct Case {
    const char* what;
    defFreeRect a, b; // a is merged into b
    bool merges;
    defFreeRect result; // b after the merge
  };
  const Case cases[] = {
      {"b right of a", {0, 0, 10, 5}, {10, 0, 6, 5}, true, {0, 0, 16, 5}},
      {"b left of a", {10, 0, 6, 5}, {0, 0, 10, 5}, true, {0, 0, 16, 5}},
      {"b below a", {0, 0, 10, 5}, {0, 5, 10, 7}, true, {0, 0, 10, 12}},
      {"b above a", {0, 5, 10, 7}, {0, 0, 10, 5}, true, {0, 0, 10, 12}},
      {"edges of different length", {0, 0, 10, 5}, {10, 0, 6, 4}, false, {10, 0, 6, 4}},
      {"not touching", {0, 0, 10, 5}, {11, 0, 6, 5}, false, {11, 0, 6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImgPack pack;
    ASSERT_TRUE(pack.Reset(64, 64, 1));
    pack.nodes[0].firstChild = pack.nodes[0].secondChild = -1; // the root is used
    auto add = [&](const defFreeRect& f) {
      ImgPack::defPackNode n;
      n.left = f.left, n.top = f.top, n.width = f.width, n.height = f.height;
      n.right = f.left + f.width, n.bottom = f.top + f.height;
      return pack.nodes.Add(n);
    };
    const int32_t a = add(c.a), b = add(c.b);
    EXPECT_EQ(pack.MergeFree(a), c.merges);
    EXPECT_EQ(pack.nodes[a].IsFree(), !c.merges);
    const auto& nb = pack.nodes[b];
    EXPECT_EQ((defFreeRect{nb.left, nb.top, nb.width, nb.height}), c.result);
    EXPECT_EQ(nb.right - nb.left, nb.width);
    EXPECT_EQ(nb.bottom - nb.top, nb.height);
  }
}

TEST(ImgPack, ARemainderThatLinesUpWithFreeSpaceIsMergedIntoIt) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(100, 100, 1));
  // 29 x 49 (30 x 50 with its gap): free 30 x 50 below it and the 70 x 100 strip beside.
  ASSERT_TRUE(pack.Insert(Solid(29, 49, 1, 1), nullptr));
  EXPECT_EQ(FreeRects(pack), (std::vector<defFreeRect>{{0, 50, 30, 50}, {30, 0, 70, 100}}));
  // 69 x 49 fills the strip's top half exactly on the right; the 70 x 50 below it lines up with
  // the 30 x 50 area and the two become one 100 x 50 area.
  ASSERT_TRUE(pack.Insert(Solid(69, 49, 1, 2), nullptr));
  EXPECT_EQ(FreeRects(pack), (std::vector<defFreeRect>{{0, 50, 100, 50}}));
  // Which now holds a picture neither part could.
  defPackRect r;
  ASSERT_TRUE(pack.Insert(Solid(99, 49, 1, 3), &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 50);
}

// Hundreds of insertions make the node list reallocate many times while nodes are being cut;
// every picture must land whole at its own rectangle, apart from all the others.
TEST(ImgPack, ManyPicturesKeepTheirPixelsAndNeverOverlap) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(512, 512, 1));
  struct Placed {
    defPackRect r;
    uint8_t value;
  };
  std::vector<Placed> placed;
  uint32_t seed = 12345;
  auto next = [&seed](int32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (int32_t)((seed >> 16) % (uint32_t)n);
  };
  for (int i = 0; i < 600; ++i) {
    const uint8_t value = (uint8_t)(1 + i % 250);
    defPackRect r;
    if (!pack.Insert(Solid(1 + next(40), 1 + next(40), 1, value), &r)) continue;
    placed.push_back({r, value});
  }
  EXPECT_GT(placed.size(), 100u);
  EXPECT_GT(pack.nodes.count, 300);
  for (size_t i = 0; i < placed.size(); ++i) {
    const defPackRect& a = placed[i].r;
    ASSERT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= 512 && a.bottom <= 512);
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const defPackRect& b = placed[j].r;
      const bool apart =
          a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      ASSERT_TRUE(apart) << i << " and " << j;
    }
    for (int32_t y = a.top; y < a.bottom; ++y)
      for (int32_t x = a.left; x < a.right; ++x)
        ASSERT_EQ(pack.pixels[y * 512 + x], placed[i].value) << i;
  }
}

TEST(ImgPack, PaddingFramesEachPictureWithCopiesOfItsEdges) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(16, 16, 1));
  pack.padding = 2;
  krImage picture = Solid(3, 2, 1, 0);
  for (int32_t i = 0; i < 6; ++i) picture.pixels[i] = (uint8_t)(10 + i); // rows 10 11 12 / 13 14 15
  defPackRect r;
  ASSERT_TRUE(pack.Insert(picture, &r));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.bottom, 4);
  // Each framed texel holds the picture texel nearest to it (the picture clamped outward).
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const int32_t px = std::clamp(x - 2, 0, 2), py = std::clamp(y - 2, 0, 1);
      EXPECT_EQ(pack.pixels[y * 16 + x], 10 + py * 3 + px) << x << "," << y;
    }
  EXPECT_EQ(pack.pixels[6 * 16], 0) << "the gap below the frame stays empty";
  EXPECT_EQ(pack.pixels[7], 0) << "and so does the gap to its right";

  // The frame counts: a picture that would fit bare but not framed is refused.
  ImgPack tight;
  ASSERT_TRUE(tight.Reset(4, 4, 1));
  tight.padding = 1;
  EXPECT_FALSE(tight.Insert(Solid(3, 3, 1, 5), nullptr));
  EXPECT_TRUE(tight.Insert(Solid(2, 2, 1, 5), &r));
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 3);
}

TEST(ImgPack, FramesOfManyPaddedPicturesNeverOverlap) {
  ImgPack pack;
  ASSERT_TRUE(pack.Reset(256, 256, 1));
  pack.padding = 1;
  std::vector<std::pair<defPackRect, uint8_t>> placed;
  for (int i = 0; i < 300; ++i) {
    const uint8_t value = (uint8_t)(1 + i % 250);
    defPackRect r;
    if (pack.Insert(Solid(1 + (i * 7) % 23, 1 + (i * 11) % 17, 1, value), &r))
      placed.push_back({r, value});
  }
  ASSERT_GT(placed.size(), 50u);
  // Every texel of a framed rectangle holds its own picture's value: no later frame wrote over it.
  for (const auto& [r, value] : placed)
    for (int32_t y = r.top - 1; y < r.bottom + 1; ++y)
      for (int32_t x = r.left - 1; x < r.right + 1; ++x)
        ASSERT_EQ(pack.pixels[y * 256 + x], value) << x << "," << y;
}
