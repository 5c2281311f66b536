// ImgScale: separable resampling with the filter table.
#include "engine/image/kr_scale.h"
#include "tests/engine/image/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

krImage Make(int32_t width, int32_t height, int32_t bpp, const Bytes& pixels) {
  krImage image;
  image.Create(width, height, bpp);
  std::memcpy(image.pixels, pixels.data(), (size_t)image.size);
  return image;
}

Bytes Pixels(const krImage& image) {
  return image.pixels ? Bytes(image.pixels, image.pixels + image.size) : Bytes();
}

} // namespace

TEST(ImgScale, FilterTableSetsKernelsAndSupports) {
  struct {
    int32_t type;
    float support;
  } cases[] = {{0, 0.5f}, {1, 1.0f}, {2, 3.0f}, {3, 0.5f}, {4, 0.5f},
               {5, 1.0f}, {6, 3.0f}, {7, 0.5f}, {-3, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ImgScale scale(c.type);
    EXPECT_EQ(scale.support, c.support);
    ASSERT_NE(scale.kernel, nullptr);
    EXPECT_GT(scale.kernel(0.0f, scale.support, scale.param), 0.0f);
    EXPECT_EQ(scale.kernel(scale.support + 0.01f, scale.support, scale.param), 0.0f);
    EXPECT_EQ(scale.kernel(-scale.support - 0.01f, scale.support, scale.param), 0.0f);
  }
  ImgScale gauss(ImgScale::kFilterGaussianVariance);
  EXPECT_EQ(gauss.param, 1.5f);
  gauss.SetFilter(ImgScale::kFilterGaussianVariance, 2.0f, 0.5f);
  EXPECT_EQ(gauss.support, 2.0f);
  EXPECT_EQ(gauss.param, 0.5f);
  // A smaller variance gives a taller peak.
  EXPECT_GT(gauss.kernel(0, 2.0f, 0.5f), gauss.kernel(0, 2.0f, 1.5f));
  gauss.SetFilter(ImgScale::kFilterGaussianVariance, -1.0f, 0.0f); // nonsense keeps the defaults
  EXPECT_EQ(gauss.support, 3.0f);
  EXPECT_EQ(gauss.param, 1.5f);
  gauss.SetFilter(ImgScale::kFilterBox, 1e9f, 1.0f);
  EXPECT_EQ(gauss.support, ImgScale::kMaxSupport);
}

TEST(ImgScale, SameSizeChangesAndAllocatesNothing) {
  krImage image = Make(3, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  const uint8_t* block = image.pixels;
  ImgScale scale(ImgScale::kFilterBlackman);
  ASSERT_TRUE(scale.Scale(image, 3, 2));
  EXPECT_EQ(image.pixels, block);
  EXPECT_EQ(Pixels(image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST(ImgScale, BoxEnlargingCopiesTheNearestPixelOrBlendsATie) {
  // Output centres 0, 0.5, 1, 1.5 over inputs 10 and 200; the last lies past the final input.
  krImage row = Make(2, 1, 1, {10, 200});
  ImgScale box(ImgScale::kFilterBox);
  ASSERT_TRUE(box.Scale(row, 4, 1));
  EXPECT_EQ(Pixels(row), (Bytes{10, 105, 200, 200}));
  krImage column = Make(1, 2, 2, {10, 20, 200, 100});
  ASSERT_TRUE(box.Scale(column, 1, 4));
  EXPECT_EQ(Pixels(column), (Bytes{10, 20, 105, 60, 200, 100, 200, 100}));
}

TEST(ImgScale, BlackmanBetweenTwoPixelsBlendsThemInsteadOfGoingBlack) {
  // Blackman with its default half width of 0.5 is zero at both neighbours of a half-way point.
  krImage row = Make(2, 1, 1, {10, 200});
  ImgScale blackman(ImgScale::kFilterBlackman);
  ASSERT_TRUE(blackman.Scale(row, 4, 1));
  EXPECT_EQ(Pixels(row), (Bytes{10, 105, 200, 200}));
}

TEST(ImgScale, BlackmanThreeToFourKeepsDepthAndAUniformPicture) {
  krImage image = Make(3, 3, 4, Fill(3, 3, {200, 100, 50, 255}));
  ImgScale blackman(ImgScale::kFilterBlackman);
  ASSERT_TRUE(blackman.Scale(image, 4, 4));
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(image.bpp, 4);
  EXPECT_EQ(image.size, 64);
  // Each truncated product may lose one step; at most two taps per axis contribute.
  for (int i = 0; i < image.size; i += 4) {
    EXPECT_GE(image.pixels[i], 196);
    EXPECT_LE(image.pixels[i], 200);
    EXPECT_GE(image.pixels[i + 3], 251);
  }
}

TEST(ImgScale, TriangleShrinkByHalfWidensToTwoPixelsEachSide) {
  ImgScale triangle(ImgScale::kFilterTriangle);
  ASSERT_TRUE(triangle.BuildLines(4, 8));
  ASSERT_EQ(triangle.lines.count, 4);
  const ImgScale::SampleLine& line = triangle.lines[1]; // centred on input 2
  EXPECT_EQ(line.weights.count, 5);
  EXPECT_EQ(line.first, 0);
  EXPECT_EQ(line.last, 4);
  const float expected[5] = {0.0f, 0.25f, 0.5f, 0.25f, 0.0f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(line.weights[i], expected[i], 1e-6f) << i;
  EXPECT_EQ(triangle.lines[0].first, 0); // clamped at the left edge
  EXPECT_EQ(triangle.lines[3].last, 7);  // centre 6: clamped at the right edge
}

TEST(ImgScale, UniformGreyStaysGreyWhenShrunk) {
  krImage image = Make(9, 7, 3, Fill(9, 7, {128, 128, 128}));
  ImgScale triangle(ImgScale::kFilterTriangle);
  ASSERT_TRUE(triangle.Scale(image, 4, 3));
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 3);
  const auto [low, high] = std::minmax_element(image.pixels, image.pixels + image.size);
  // Up to 7 taps per axis, each losing less than one step.
  EXPECT_GE(*low, 128 - 14);
  EXPECT_LE(*high, 128);
}

TEST(ImgScale, FiltersWithNegativeLobesClampInsteadOfWrapping) {
  krImage row = Make(6, 1, 1, {0, 0, 0, 255, 255, 255});
  ImgScale sinc;
  sinc.SetFilter(ImgScale::kFilterHammingSinc, 3.0f, 0.0f);
  ASSERT_TRUE(sinc.Scale(row, 12, 1));
  for (int i = 0; i < 5; ++i) EXPECT_LT(row.pixels[i], 60) << i;
  for (int i = 7; i < 12; ++i) EXPECT_GT(row.pixels[i], 190) << i;
}

TEST(ImgScale, ScalesRowsThenColumnsStartingOnTheFirstPixel) {
  Bytes pixels;
  for (int i = 0; i < 5 * 3 * 4; ++i) pixels.push_back((uint8_t)(i * 4));
  krImage image = Make(5, 3, 4, pixels);
  ImgScale triangle(ImgScale::kFilterTriangle);
  ASSERT_TRUE(triangle.Scale(image, 8, 4));
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(image.size, 8 * 4 * 4);
  EXPECT_EQ(Bytes(image.pixels, image.pixels + 4), Bytes(pixels.begin(), pixels.begin() + 4));
}

TEST(ImgScale, RefusesEmptyPicturesAndSizesOutsideTheLimits) {
  ImgScale scale(ImgScale::kFilterBlackman);
  krImage empty;
  EXPECT_FALSE(scale.Scale(empty, 4, 4));
  const Bytes pixels = {1, 2, 3, 4};
  struct {
    int32_t width, height;
  } cases[] = {{0, 1}, {2, 0}, {-4, 1}, {2, -1}, {kImageMaxSide + 1, 1}, {kImageMaxSide, 8193}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    krImage image = Make(2, 1, 2, pixels); // two bytes per pixel: 16384 x 8193 is beyond the limit
    EXPECT_FALSE(scale.Scale(image, c.width, c.height));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(Pixels(image), pixels);
  }
}

TEST(ImgScale, HeightPassEqualsResamplingEveryColumn) {
  Bytes pixels;
  for (int i = 0; i < 7 * 5 * 3; ++i) pixels.push_back((uint8_t)(i * 37 % 256));
  for (int32_t type : {ImgScale::kFilterBox, ImgScale::kFilterTriangle, ImgScale::kFilterGaussian,
                       ImgScale::kFilterBlackman}) {
    for (int32_t newHeight : {3, 5 * 3}) {
      SCOPED_TRACE(testing::Message() << "filter " << type << " height " << newHeight);
      krImage image = Make(7, 5, 3, pixels);
      ImgScale scale(type);
      ASSERT_TRUE(scale.ScaleHeight(image, newHeight));
      // The same lines applied column by column.
      const krImage source = Make(7, 5, 3, pixels);
      ImgScale columns(type);
      columns.image = const_cast<krImage*>(&source);
      ASSERT_TRUE(columns.BuildLines(newHeight, 5));
      columns.stride = 7 * 3;
      Bytes expected((size_t)7 * newHeight * 3);
      for (int x = 0; x < 7; ++x)
        columns.ResampleColumn(source.pixels + x * 3, expected.data() + x * 3, newHeight);
      EXPECT_EQ(Pixels(image), expected);
    }
  }
}

TEST(ResampleAsMipmapped, PicksTheLevelOfTheLargerShrinkAndFiltersWithinIt) {
  // Columns alternate black and white: level 0 shows the stripes, level 1 is their grey mean.
  krImage stripes;
  stripes.Create(8, 8, 4);
  for (int32_t i = 0; i < 64; ++i) {
    uint8_t* p = stripes.pixels + i * 4;
    p[0] = p[1] = p[2] = (i % 2) ? 255 : 0;
    p[3] = 255;
  }
  krImage out;
  // At its own size every pixel is its texel.
  ASSERT_TRUE(ResampleAsMipmapped(stripes, 8, 8, &out));
  EXPECT_EQ(Pixels(out), Pixels(stripes));
  // Half as high: level 1 whatever the width, so the stripes are gone.
  ASSERT_TRUE(ResampleAsMipmapped(stripes, 16, 4, &out));
  EXPECT_EQ(out.width, 16);
  for (int32_t i = 0; i < out.size; i += 4) ASSERT_NEAR(out.pixels[i], 128, 1) << i / 4;
  // A quarter of the way from level 0 to level 1 (shrink 2^0.25) blends the two.
  ASSERT_TRUE(ResampleAsMipmapped(stripes, 8, (int32_t)std::lround(8 / std::pow(2.0, 0.25)), &out));
  EXPECT_GT(out.pixels[0], 0);
  EXPECT_LT(out.pixels[0], 128);
  // Only four bytes per pixel.
  krImage three;
  three.Create(2, 2, 3);
  EXPECT_FALSE(ResampleAsMipmapped(three, 2, 2, &out));
  EXPECT_FALSE(ResampleAsMipmapped(stripes, 0, 2, &out));
}

TEST(ShrinkToFit, KeepsTheShapeAndTheBrightnessOfAHugePicture) {
  struct Case {
    int32_t width, height, maxW, maxH, wantW, wantH;
  };
  const Case cases[] = {
      {8192, 2048, 128, 128, 128, 32}, // far too wide: the width sets the scale
      {300, 900, 128, 128, 43, 128},    // too high
      {100, 60, 128, 128, 100, 60},     // fits: left alone
      {5000, 3, 128, 128, 128, 1},      // never below one pixel
      {130, 130, 128, 128, 128, 128},   // a step below two: the filter alone
  };
  for (const Case& c : cases) {
    krImage image;
    ASSERT_TRUE(image.Create(c.width, c.height, 4));
    for (int32_t i = 0; i < image.size; i += 4) {
      image.pixels[i] = 200, image.pixels[i + 1] = 100, image.pixels[i + 2] = 50;
      image.pixels[i + 3] = 255;
    }
    ASSERT_TRUE(ShrinkToFit(image, c.maxW, c.maxH)) << c.width << "x" << c.height;
    EXPECT_EQ(image.width, c.wantW) << c.width << "x" << c.height;
    EXPECT_EQ(image.height, c.wantH) << c.width << "x" << c.height;
    // A uniform picture stays that colour: box averages round, and the last step has few taps.
    for (int32_t i = 0; i < image.size; i += 4) {
      ASSERT_NEAR(image.pixels[i], 200, 2) << c.width << "x" << c.height;
      ASSERT_NEAR(image.pixels[i + 3], 255, 2);
    }
  }
  // Boxes average: a picture of black and white halves keeps both, with grey only between them.
  krImage halves;
  ASSERT_TRUE(halves.Create(1000, 10, 1));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 1000; ++x) halves.pixels[y * 1000 + x] = x < 500 ? 0 : 255;
  ASSERT_TRUE(ShrinkToFit(halves, 100, 100));
  EXPECT_EQ(halves.width, 100);
  EXPECT_EQ(halves.height, 1);
  EXPECT_LE(halves.pixels[10], 2);
  EXPECT_GE(halves.pixels[90], 253);
  krImage empty;
  EXPECT_FALSE(ShrinkToFit(empty, 10, 10));
  EXPECT_FALSE(ShrinkToFit(halves, 0, 10));
}
