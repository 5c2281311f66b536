// krImage's pixel operations: Create, flips, channel swap, crop to alpha, blit, copies.
#include "engine/image/kr_image.h"
#include "tests/engine/image/image_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

// An image whose byte i is `first + i`.
krImage Counting(int32_t width, int32_t height, int32_t bpp, uint8_t first = 0) {
  // A refused size leaves size at 0, so the loop below is skipped and the result has no pixels.
  krImage image;
  image.Create(width, height, bpp);
  // The cast wraps past 255, so pictures larger than 256 bytes repeat their values.
  for (int32_t i = 0; i < image.size; ++i) image.pixels[i] = (uint8_t)(first + i);
  return image;
}

// An image without pixels compares as an empty list, which keeps the null pointer out of the range
// constructor.
Bytes Pixels(const krImage& image) {
  return image.pixels ? Bytes(image.pixels, image.pixels + image.size) : Bytes();
}

// left, top, right, bottom
Bytes Box(const defImageBox& box) {
  // Narrowing to bytes is exact only for coordinates from 0 to 255; -1 would read as 255.
  return {(uint8_t)box.left, (uint8_t)box.top, (uint8_t)box.right, (uint8_t)box.bottom};
}

} // namespace

TEST(ImageCreate, SizesWithinTheLimitsOnly) {
  struct {
    int32_t width, height, bpp;
    bool made;
  } cases[] = {
      {1, 1, 1, true},
      {3, 5, 4, true},
      {kImageMaxSide, 2, 4, true},
      {0, 5, 3, false},
      {5, -1, 3, false},
      {5, 5, 0, false},
      {kImageMaxSide + 1, 1, 1, false},
      {kImageMaxSide, 4097, 4, false}, // one row beyond the byte limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
    // Starting with 12 bytes shows that a refused Create drops the old pixels and size instead of
    // keeping them.
    krImage image = Counting(2, 2, 3); // had pixels before
    EXPECT_EQ(image.Create(c.width, c.height, c.bpp), c.made);
    EXPECT_EQ(image.pixels != nullptr, c.made);
    EXPECT_EQ(image.size, c.made ? c.width * c.height * c.bpp : 0);
    EXPECT_EQ(image.width, c.made ? c.width : 0);
  }
}

TEST(ImageCopy, CopiesOwnTheirPixelsAndMovesHandThemOver) {
  krImage a = Counting(3, 2, 4);
  krImage b = a;
  // Stops here if both images share one block, since equal contents would then prove nothing about
  // copying.
  ASSERT_NE(b.pixels, a.pixels);
  EXPECT_EQ(Pixels(b), Pixels(a));
  // The address has to be taken before the move, which leaves a.pixels null.
  uint8_t* block = a.pixels;
  krImage c = std::move(a);
  EXPECT_EQ(c.pixels, block);
  EXPECT_EQ(a.pixels, nullptr);
  EXPECT_EQ(a.size, 0);
  krImage& same = c;
  c = same; // self-assignment keeps the pixels
  EXPECT_EQ(Pixels(c), Pixels(b));
}

TEST(ImageFlip, VerticalAndHorizontalReverseRowsAndPixels) {
  krImage image = Counting(3, 2, 2);
  // A row is 3 * 2 = 6 bytes, so the two halves of the buffer trade places.
  krImage::FlipVertical(image.pixels, 3, 2, 2);
  EXPECT_EQ(Pixels(image), (Bytes{6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}));
  // Works on the flipped rows: pixels reverse, but the bytes inside each keep their order, so 6 7,
  // 8 9, 10 11 becomes 10 11, 8 9, 6 7.
  krImage::FlipHorizontal(image.pixels, 3, 2, 2);
  EXPECT_EQ(Pixels(image), (Bytes{10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1}));
  // With an odd number of rows the middle one stays where it is.
  krImage odd = Counting(1, 3, 1);
  krImage::FlipVertical(odd.pixels, 1, 3, 1);
  EXPECT_EQ(Pixels(odd), (Bytes{2, 1, 0}));
  krImage::FlipVertical(nullptr, 3, 3, 3); // nothing to do, no crash
  krImage::FlipHorizontal(odd.pixels, -1, 3, 1);
  EXPECT_EQ(Pixels(odd), (Bytes{2, 1, 0}));
}

TEST(ImageSwapRedBlue, ExchangesBytesZeroAndTwoFromThreeBytesUp) {
  krImage three = Counting(2, 1, 3), four = Counting(2, 1, 4), two = Counting(2, 1, 2);
  krImage::SwapRedBlue(three.pixels, 2, 1, 3);
  krImage::SwapRedBlue(four.pixels, 2, 1, 4);
  // Two-byte pixels have no byte two, so they must come out unchanged.
  krImage::SwapRedBlue(two.pixels, 2, 1, 2);
  EXPECT_EQ(Pixels(three), (Bytes{2, 1, 0, 5, 4, 3}));
  EXPECT_EQ(Pixels(four), (Bytes{2, 1, 0, 3, 6, 5, 4, 7}));
  EXPECT_EQ(Pixels(two), (Bytes{0, 1, 2, 3}));
}

TEST(ImageCropToAlpha, KeepsTheSmallestBoxOfVisiblePixels) {
  krImage source;
  source.Create(4, 4, 4);
  std::memset(source.pixels, 0, (size_t)source.size);
  source.pixels[3] = 255; // only (0, 0) is visible
  krImage crop;
  // The nines lie outside a 4 x 4 picture, so a box that was never written would show.
  defImageBox box{9, 9, 9, 9};
  ASSERT_TRUE(crop.CropToAlpha(source, &box));
  EXPECT_EQ(crop.width, 1);
  EXPECT_EQ(crop.height, 1);
  EXPECT_EQ(crop.bpp, 4);
  // Right and bottom are inclusive: a single pixel gives 0 for both, and the width is right - left
  // + 1.
  EXPECT_EQ(Box(box), (Bytes{0, 0, 0, 0}));

  // Visible pixels at (1, 1) and (2, 3): a 2 x 3 box with the pixels between.
  std::memset(source.pixels, 0, (size_t)source.size);
  // Each colour byte holds its own offset, so the cropped bytes tell where they came from, while
  // alpha stays 0.
  for (int i = 0; i < source.size; ++i)
    if (i % 4 != 3) source.pixels[i] = (uint8_t)i;
  source.pixels[(1 * 4 + 1) * 4 + 3] = 7;
  source.pixels[(3 * 4 + 2) * 4 + 3] = 1;
  // Source and destination are the same object, so the old pixels must stay readable until the
  // crop has been copied out.
  ASSERT_TRUE(source.CropToAlpha(source, &box)); // into itself
  EXPECT_EQ(Box(box), (Bytes{1, 1, 2, 3}));
  EXPECT_EQ(source.width, 2);
  EXPECT_EQ(source.height, 3);
  // Rows start at offsets 20, 36 and 52, one 16-byte source row apart; invisible pixels inside the
  // box keep their colour.
  EXPECT_EQ(Pixels(source), (Bytes{20, 21, 22, 7, 24, 25, 26, 0, 36, 37, 38, 0,
                                   40, 41, 42, 0, 52, 53, 54, 0, 56, 57, 58, 1}));
}

TEST(ImageCropToAlpha, RefusesOtherDepthsAndInvisiblePictures) {
  krImage clear;
  clear.Create(3, 3, 4);
  std::memset(clear.pixels, 0, (size_t)clear.size);
  krImage three = Counting(3, 3, 3);
  krImage target = Counting(1, 1, 4, 42);
  defImageBox box;
  EXPECT_FALSE(target.CropToAlpha(clear, &box));
  EXPECT_FALSE(target.CropToAlpha(three, &box));
  EXPECT_FALSE(target.CropToAlpha(krImage(), &box));
  // Checked after all three refusals, so a change made by any of them would show.
  EXPECT_EQ(Pixels(target), (Bytes{42, 43, 44, 45})); // left as it was
}

TEST(ImageBlit, CopiesClippedAtTheRightAndBottomEdges) {
  krImage target;
  target.Create(3, 3, 1);
  std::memset(target.pixels, 0, 9);
  const krImage source = Counting(2, 2, 1, 1);
  // Source rows are 1 2 and 3 4; 1 lands at index 1 * 3 + 2 = 5 and 3 at index 8.
  target.Blit(2, 1, source); // only the left column fits
  EXPECT_EQ(Pixels(target), (Bytes{0, 0, 0, 0, 0, 1, 0, 0, 3}));
  target.Blit(3, 0, source); // wholly outside
  // A negative position is refused outright, not clipped: clipping would put 2 and 4 in the left
  // column.
  target.Blit(-1, 0, source);
  target.Blit(0, -1, source);
  EXPECT_EQ(Pixels(target), (Bytes{0, 0, 0, 0, 0, 1, 0, 0, 3}));
  target.Blit(0, 0, target); // onto itself at the origin: unchanged
  EXPECT_EQ(Pixels(target), (Bytes{0, 0, 0, 0, 0, 1, 0, 0, 3}));
  // The upper left 2 x 2 block is all zero, so moving it down and right wipes out the 1 and the 3.
  target.Blit(1, 1, target);
  EXPECT_EQ(Pixels(target), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ImageBlit, DifferentDepthsCopyTheSmallerPixelSize) {
  krImage wide;
  wide.Create(2, 1, 4);
  // The 0xEE filler marks the bytes that the copy must not touch.
  std::memset(wide.pixels, 0xEE, 8);
  wide.Blit(0, 0, Counting(2, 1, 3, 1)); // three bytes each, the fourth kept
  EXPECT_EQ(Pixels(wide), (Bytes{1, 2, 3, 0xEE, 4, 5, 6, 0xEE}));
  krImage narrow;
  narrow.Create(2, 1, 2);
  // Each side steps by its own pixel size, so source pixels 1 2 3 4 and 5 6 7 8 give their first
  // two bytes each.
  narrow.Blit(0, 0, Counting(2, 1, 4, 1));
  EXPECT_EQ(Pixels(narrow), (Bytes{1, 2, 5, 6}));
}

TEST(ImageConvertToBGRA, EveryDepthBecomesFourBytes) {
  struct Case {
    int32_t bpp;
    Bytes expected; // the two pixels of Counting(2, 1, bpp, 10)
  };
  const Case cases[] = {
      {1, {10, 10, 10, 255, 11, 11, 11, 255}}, // grey, opaque
      {2, {10, 10, 10, 11, 12, 12, 12, 13}},   // grey and alpha
      {3, {10, 11, 12, 255, 13, 14, 15, 255}}, // colour, opaque
      {4, {10, 11, 12, 13, 14, 15, 16, 17}},   // copied
  };
  for (const Case& c : cases) {
    krImage image = Counting(2, 1, c.bpp, 10);
    // Source and target are one image that may grow, from 2 to 8 bytes at one byte per pixel, so
    // its pixels must be read before they are replaced.
    ASSERT_TRUE(image.ConvertToBGRA(image)) << c.bpp; // in place
    EXPECT_EQ(image.bpp, 4);
    EXPECT_EQ(Pixels(image), c.expected) << c.bpp;
  }
  krImage empty, out;
  EXPECT_FALSE(out.ConvertToBGRA(empty));
}
