// Glyph pages: cells in a grid with a clear texel between them, the part of each cell that shows,
// new pages when one is full, and pictures that every later page carries beside the glyphs.
#include "engine/image/kr_image.h"
#include "engine/render/kr_glyphpages.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr krColorOrder kGL = krColorOrder::RGBA;

// A cell of w x h clear glyph pixels with opaque ink over columns x0..x1 and rows y0..y1.
std::vector<uint16_t> Cell(int32_t w, int32_t h, int32_t x0 = 1, int32_t y0 = 1, int32_t x1 = -1,
                           int32_t y1 = -1) {
  std::vector<uint16_t> cell((size_t)w * h, 0xFFF0);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) cell[(size_t)y * w + x] = 0xFFFF;
  return cell;
}

krImage Picture(int32_t w, int32_t h, uint8_t value) {
  krImage image;
  image.Create(w, h, 4);
  for (int32_t i = 0; i < image.size; ++i) image.pixels[i] = value;
  return image;
}

} // namespace

TEST(GlyphPages, CellsFillAGridAndKeepThePartThatShows) {
  RecordingDevice dev;
  krGlyphPages pages;
  defGlyphPlace a, b, blank;
  const std::vector<uint16_t> ink = Cell(16, 16, 3, 2, 8, 12);
  ASSERT_TRUE(pages.Store(dev, ink.data(), 16, 16, kGL, 0, &a));
  ASSERT_TRUE(pages.Store(dev, ink.data(), 16, 16, kGL, 0, &b));
  ASSERT_TRUE(pages.Store(dev, Cell(16, 16).data(), 16, 16, kGL, 0, &blank));
  EXPECT_EQ(pages.Count(), 1);
  EXPECT_EQ(pages.Side(), 1024) << "room for at least 1024 cells of 17 x 17";
  EXPECT_EQ(dev.Last("CreateTexture")->args, "1024,1024,4,0x8,21,0");
  EXPECT_EQ(a.page, pages.Texture(0));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(b.x, 17) << "one clear texel between cells";
  EXPECT_EQ(blank.x, 34);
  // The ink with one clear texel around it; nothing for a blank cell.
  EXPECT_EQ(a.inkLeft, 2);
  EXPECT_EQ(a.inkTop, 1);
  EXPECT_EQ(a.inkRight, 10);
  EXPECT_EQ(a.inkBottom, 14);
  EXPECT_EQ(blank.inkRight, blank.inkLeft);
  float uv[4];
  pages.InkRect(b, uv);
  EXPECT_FLOAT_EQ(uv[0], 19.0f / 1024);
  EXPECT_FLOAT_EQ(uv[3], 14.0f / 1024);
  // Each 4-bit channel is widened exactly: opaque ink is 255, clear is white with alpha 0.
  const float cellUv[4] = {17.0f / 1024, 0, 33.0f / 1024, 16.0f / 1024};
  const std::vector<uint8_t> bytes = dev.Region(b.page, cellUv);
  ASSERT_EQ(bytes.size(), 16u * 16u * 4u);
  EXPECT_EQ(bytes[(2 * 16 + 3) * 4 + 3], 255);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(bytes[0], 255);
  // Another cell size is refused: the grid is the font's.
  EXPECT_FALSE(pages.Store(dev, ink.data(), 8, 8, kGL, 0, nullptr));
}

TEST(GlyphPages, AFullPageStartsANewOneAndReleaseDeletesThemAll) {
  RecordingDevice dev;
  krGlyphPages pages;
  const std::vector<uint16_t> cell = Cell(200, 200);
  defGlyphPlace place;
  // 200-pixel cells: 2048-pixel pages of 10 x 10 cells.
  for (int32_t i = 0; i < 101; ++i)
    ASSERT_TRUE(pages.Store(dev, cell.data(), 200, 200, kGL, 1, &place));
  EXPECT_EQ(pages.Side(), 2048);
  EXPECT_EQ(pages.Count(), 2);
  EXPECT_EQ(place.page, pages.Texture(1));
  EXPECT_EQ(place.x, 0);
  EXPECT_EQ(dev.liveTextures, 2);
  pages.Release(&dev);
  EXPECT_EQ(dev.liveTextures, 0);
  EXPECT_EQ(pages.Count(), 0);
  EXPECT_EQ(pages.Side(), 0);
}

TEST(GlyphPages, PicturesGoBesideTheGlyphsOfTheLastPageAndOfEveryLaterOne) {
  RecordingDevice dev;
  krGlyphPages pages;
  const std::vector<uint16_t> cell = Cell(200, 200);
  defGlyphPlace place;
  ASSERT_TRUE(pages.Store(dev, cell.data(), 200, 200, kGL, 1, &place));
  // A picture 300 wide and 250 high takes two whole rows of cells after the first glyph's row.
  const int32_t picture = pages.AddPicture(dev, Picture(300, 250, 7));
  ASSERT_EQ(picture, 0);
  float uv[4];
  ASSERT_TRUE(pages.PictureRect(picture, pages.Texture(0), uv));
  EXPECT_FLOAT_EQ(uv[1], 201.0f / 2048);
  EXPECT_FLOAT_EQ(uv[2], 300.0f / 2048);
  EXPECT_FLOAT_EQ(uv[3], 451.0f / 2048);
  EXPECT_EQ(dev.Region(pages.Texture(0), uv), std::vector<uint8_t>(300 * 250 * 4, 7));
  ASSERT_TRUE(pages.Store(dev, cell.data(), 200, 200, kGL, 1, &place));
  EXPECT_EQ(place.y, 3 * 201) << "the next glyph goes below the picture";
  // Filling the first page starts a second one that carries the picture from its top.
  while (pages.Count() < 2) ASSERT_TRUE(pages.Store(dev, cell.data(), 200, 200, kGL, 1, &place));
  ASSERT_TRUE(pages.PictureRect(picture, pages.Texture(1), uv));
  EXPECT_FLOAT_EQ(uv[1], 0);
  EXPECT_EQ(place.y, 2 * 201) << "the new page's first glyph comes after the picture";
  EXPECT_FALSE(pages.PictureRect(picture, 12345, uv)) << "no such page";
  // Pictures higher than half a page, or not of 4 bytes per pixel, are refused.
  EXPECT_EQ(pages.AddPicture(dev, Picture(10, 1025, 1)), -1);
  krImage three;
  three.Create(4, 4, 3);
  EXPECT_EQ(pages.AddPicture(dev, three), -1);
}
