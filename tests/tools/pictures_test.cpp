// The drawn interface pictures: their shapes (what the screen relies on), the files they are
// written to, and their place in the embedded engine pack.
#include "engine/core/kr_file.h"
#include "engine/core/kr_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/pictures/pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Alpha is the fourth byte of a pixel, so this suits only pictures with 4 bytes per pixel; with 3
// it would read into the next pixel. The coordinates are not checked against the size.
uint8_t AlphaAt(const krImage& image, int32_t x, int32_t y) {
  return image.pixels[((size_t)y * image.width + x) * image.bpp + 3];
}

// Reads the first colour byte alone and takes it for the grey level, which holds where the
// channels are equal. It works for 3 and 4 bytes per pixel.
uint8_t GreyAt(const krImage& image, int32_t x, int32_t y) {
  return image.pixels[((size_t)y * image.width + x) * image.bpp];
}

// The pixel at `radius` pixels from the centre in direction `degrees`.
void PolarPixel(const krImage& image, float radius, float degrees, int32_t* x, int32_t* y) {
  // Rows count downwards, so growing angles turn clockwise on the screen. In a 128 by 128 picture,
  // radius 53.5 gives pixel (117, 64) at 0 degrees and (101, 101) at 45.
  float a = degrees * 3.14159265f / 180;
  *x = (int32_t)std::floor(image.width / 2.0f + radius * std::cos(a));
  *y = (int32_t)std::floor(image.height / 2.0f + radius * std::sin(a));
}

// A fatal assertion needs a function returning void, so a failed drawing is only recorded here and
// the caller goes on with whatever the image holds.
krImage Draw(const char* name) {
  krImage image;
  EXPECT_TRUE(DrawPicture(name, &image)) << name;
  return image;
}

} // namespace

TEST(PicturesTest, EveryPictureDrawsAtItsSizeAndUnknownNamesFail) {
  for (int32_t i = 0; i < kPictureCount; ++i) {
    krImage image = Draw(kPictures[i].name);
    EXPECT_EQ(image.width, kPictures[i].width) << kPictures[i].name;
    EXPECT_EQ(image.height, kPictures[i].height) << kPictures[i].name;
    // The name alone decides the expected format: JPEG has no alpha channel, so those pictures
    // have 3 bytes per pixel and the others 4.
    const bool jpeg = std::strstr(kPictures[i].name, ".jpg") != nullptr;
    EXPECT_EQ(image.bpp, jpeg ? 3 : 4) << kPictures[i].name;
  }
  krImage image;
  EXPECT_FALSE(DrawPicture("ui05.png", &image));
  EXPECT_FALSE(DrawPicture(nullptr, &image));
}

TEST(PicturesTest, PanelIsTranslucentWithRoundedCornersAndBorderIsHollow) {
  krImage panel = Draw("ui01.png");
  EXPECT_EQ(AlphaAt(panel, 0, 0), 0) << "rounded corner";
  uint8_t middle = AlphaAt(panel, 64, 64);
  EXPECT_GT(middle, 100);
  EXPECT_LT(middle, 255) << "the 3D view shows through the panel";
  EXPECT_GT(AlphaAt(panel, 64, 10), AlphaAt(panel, 64, 118)) << "lighter towards the top";

  krImage border = Draw("ui01_b.png");
  EXPECT_EQ(AlphaAt(border, 0, 0), 0);
  EXPECT_GT(AlphaAt(border, 64, 1), 200) << "the line along the top edge";
  EXPECT_LT(AlphaAt(border, 64, 64), 10) << "the middle stays clear";
  EXPECT_GT(AlphaAt(border, 64, 5), AlphaAt(border, 64, 20)) << "the glow fades inwards";
}

TEST(PicturesTest, SelectionMarkerIsABrokenRingThatShowsItsTurn) {
  krImage ring = Draw("ui02a.png");
  EXPECT_EQ(AlphaAt(ring, 64, 64), 0) << "hollow middle";
  int32_t x, y;
  PolarPixel(ring, 53.5f, 0, &x, &y);
  EXPECT_EQ(AlphaAt(ring, x, y), 255) << "solid ring, crisp";
  // The same radius as the solid point above, turned by 45 degrees, so only the angle can account
  // for the lower alpha.
  PolarPixel(ring, 53.5f, 45, &x, &y);
  EXPECT_LT(AlphaAt(ring, x, y), 80) << "a gap: the ring does not look the same at every angle";
  PolarPixel(ring, 42, 45, &x, &y);
  EXPECT_EQ(AlphaAt(ring, x, y), 255) << "the inner ring is whole";
  EXPECT_EQ(AlphaAt(ring, 0, 0), 0);
  EXPECT_EQ(GreyAt(ring, 64, 64), 255) << "white, so the widget's colour tints it";
}

TEST(PicturesTest, GlowsFallOffFromTheMiddleAndRibbonIsBrightAlongItsMiddle) {
  for (const char* name : {"ui02.png", "ui03.png", "smallglow.jpg"}) {
    krImage glow = Draw(name);
    const bool jpeg = glow.bpp == 3;
    // The glow's strength lies in alpha for the PNG pictures and in brightness for the JPEG, so
    // one set of checks can serve both.
    auto level = [&](int32_t x, int32_t y) {
      return jpeg ? GreyAt(glow, x, y) : AlphaAt(glow, x, y);
    };
    // Above the largest byte value, so the first pixel passes whatever its level. The walk then
    // runs from (32, 32) to (63, 63), and equal neighbours are allowed.
    int32_t previous = 256;
    // Along the diagonal (clear of the sparkle's rays) the glow never brightens outwards.
    for (int32_t d = 0; d < 32; ++d) {
      int32_t v = level(32 + d, 32 + d);
      EXPECT_LE(v, previous) << name << " at " << d;
      previous = v;
    }
    EXPECT_GT(level(32, 32), 200) << name;
    EXPECT_EQ(level(0, 0), 0) << name;
  }
  krImage ribbon = Draw("ui04.png");
  EXPECT_GT(AlphaAt(ribbon, 32, 32), 230);
  // The ribbon fades across its columns: the edge column 0 is fainter than column 32 in the same
  // row, while rows 20 and 40 of one column match.
  EXPECT_LT(AlphaAt(ribbon, 0, 32), 110);
  EXPECT_GT(AlphaAt(ribbon, 0, 32), 0) << "label boxes keep their edges";
  // Along a ribbon nothing changes away from its ends.
  EXPECT_EQ(AlphaAt(ribbon, 20, 20), AlphaAt(ribbon, 20, 40));
}

TEST(PicturesTest, WrittenFilesReadBackAsTheDrawnPictures) {
  TempDir tmp;
  const fs::path& dir = tmp.dir;
  std::string error;
  ASSERT_TRUE(WritePictures(dir.string(), &error)) << error;
  for (int32_t i = 0; i < kPictureCount; ++i) {
    krFile file;
    ASSERT_TRUE(file.Open((dir / kPictures[i].name).c_str())) << kPictures[i].name;
    krImage read;
    ASSERT_TRUE(read.Load(file.start, kPictures[i].name, file.size)) << kPictures[i].name;
    // Drawn afresh rather than kept from the writing, so the comparison relies on a picture coming
    // out the same each time it is drawn.
    krImage drawn = Draw(kPictures[i].name);
    // The sizes must agree before the pixels are compared, since both checks below take their
    // extent from the drawn picture and index the loaded one with it.
    ASSERT_EQ(read.width, drawn.width);
    ASSERT_EQ(read.height, drawn.height);
    if (read.bpp == 4) {
      ASSERT_EQ(drawn.bpp, 4);
      EXPECT_EQ(std::memcmp(read.pixels, drawn.pixels, (size_t)drawn.size), 0)
          << kPictures[i].name << ": PNG is lossless";
    } else {
      // JPEG: close to the drawing.
      int32_t worst = 0;
      // Compares the first channel of each pixel and keeps the largest difference: 200 read
      // against 180 drawn gives 20, which passes, while a single pixel off by 24 fails the
      // picture.
      for (int32_t p = 0; p < drawn.width * drawn.height; ++p)
        worst = std::max(worst, std::abs((int)read.pixels[p * read.bpp] - drawn.pixels[p * 3]));
      EXPECT_LT(worst, 24) << kPictures[i].name;
    }
  }
  // A folder that cannot be written to fails with a reason.
  error.clear();
  // Neither folder of this path exists. The error text was cleared first, so a reason found
  // afterwards can only come from this call.
  EXPECT_FALSE(WritePictures((dir / "missing" / "deeper").string(), &error));
  EXPECT_FALSE(error.empty());
}

TEST(PicturesTest, EmbeddedPackHoldsEveryPicture) {
  krPack pack;
  ASSERT_TRUE(pack.MountResource(kEnginePackResource));
  for (int32_t i = 0; i < kPictureCount; ++i) {
    krFile entry;
    // Found by the name in kPictures, so that table and the list of packed files have to agree. A
    // missing entry ends the test, as there would be nothing to decode.
    ASSERT_TRUE(pack.OpenEntry(kPictures[i].name, &entry)) << kPictures[i].name;
    krImage image;
    EXPECT_TRUE(image.Load(entry.start, kPictures[i].name, entry.size)) << kPictures[i].name;
    EXPECT_EQ(image.width, kPictures[i].width);
  }
}
