// krImage::Load and its decoders, on pictures the fixtures make.
#include "engine/image/kr_image.h"
#include "tests/engine/image/image_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Copies the pixels out for whole-picture comparison. An image without pixels gives an empty
// vector, so a null pointer is not used as a range.
Bytes Pixels(const krImage& image) {
  return image.pixels ? Bytes(image.pixels, image.pixels + image.size) : Bytes();
}

bool LoadBytes(krImage& image, const Bytes& file, const char* name) {
  return image.Load(file.data(), name, (int32_t)file.size());
}

// The state a failed load must leave behind. bpp is not part of this check.
void ExpectEmpty(const krImage& image) {
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.size, 0);
}

// Six pixels, 3 x 2: red, green, blue / white, black, grey. As red, green, blue bytes and as
// the blue-first bytes every load must give.
const Bytes kPatternRgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
// Green, white, black and grey read the same in both orders, so the red and blue pixels are what
// reveals a missing swap.
const Bytes kPatternBgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 128, 128, 128};

// The number of alphas sets the number of pixels; the first argument must hold three bytes for
// each of them.
Bytes WithAlpha(const Bytes& three, const Bytes& alphas) {
  Bytes out;
  for (size_t i = 0; i < alphas.size(); ++i) {
    out.insert(out.end(), three.begin() + (long)i * 3, three.begin() + (long)i * 3 + 3);
    out.push_back(alphas[i]);
  }
  return out;
}

// Six different values, so an alpha attached to the wrong pixel shows up.
const Bytes kAlphas = {255, 200, 150, 100, 50, 0};

// One picture file with the depth and bytes it must decode to. The name matters only for its
// ending, which selects the decoder.
struct PatternCase {
  const char* label;
  const char* name;
  Bytes file;
  int bpp;
  Bytes expected;
};

// The same 3 x 2 pattern through four encoders, with stored orders that differ on purpose: the
// PNGs are red first, the BMPs bottom row first, and the run-length TGA bottom row first with
// alpha.
std::vector<PatternCase> PatternCases() {
  std::vector<PatternCase> cases;
  cases.push_back({"png rgb", "a.png", SimplePng(3, 2, 3, kPatternRgb), 3, kPatternBgr});
  cases.push_back({"png rgba", "a.png", SimplePng(3, 2, 4, WithAlpha(kPatternRgb, kAlphas)), 4,
                   WithAlpha(kPatternBgr, kAlphas)});
  BmpFixture bmp24;
  bmp24.width = 3, bmp24.height = 2, bmp24.pixels = kPatternBgr;
  cases.push_back({"bmp 24", "a.bmp", EncodeBmp(bmp24), 3, kPatternBgr});
  BmpFixture bmp8;
  bmp8.width = 3, bmp8.height = 2, bmp8.bits = 8, bmp8.coloursUsed = 6;
  // Palette entry i is the colour of pixel i and pixel i stores index i, so looking the indices up
  // rebuilds the pattern. Entries are four bytes, hence the extra zero.
  for (int i = 0; i < 6; ++i) {
    bmp8.palette.insert(bmp8.palette.end(), kPatternBgr.begin() + i * 3,
                        kPatternBgr.begin() + i * 3 + 3);
    bmp8.palette.push_back(0);
    bmp8.pixels.push_back((uint8_t)i);
  }
  cases.push_back({"bmp 8", "a.bmp", EncodeBmp(bmp8), 3, kPatternBgr});
  TgaFixture tga;
  tga.width = 3, tga.height = 2, tga.pixels = kPatternBgr;
  cases.push_back({"tga raw", "a.tga", EncodeTga(tga), 3, kPatternBgr});
  TgaFixture rle;
  // Descriptor 0 stores the bottom row first. No two neighbouring pixels are equal, so EncodeTga
  // writes single-pixel literal packets here; repeat packets are tested further down.
  rle.width = 3, rle.height = 2, rle.bits = 32, rle.type = 10, rle.descriptor = 0;
  rle.pixels = WithAlpha(kPatternBgr, kAlphas);
  cases.push_back({"tga rle", "a.tga", EncodeTga(rle), 4, WithAlpha(kPatternBgr, kAlphas)});
  return cases;
}

} // namespace

TEST(ImageLoad, EveryLosslessFormatGivesBlueFirstTopDownPixels) {
  for (const PatternCase& c : PatternCases()) {
    SCOPED_TRACE(c.label);
    krImage image;
    ASSERT_TRUE(LoadBytes(image, c.file, c.name));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bpp, c.bpp);
    // Decoded rows carry no padding: 18 bytes for three-byte pixels and 24 for four. The BMP rows
    // in the file are padded to 12 bytes, which must not reach the result.
    EXPECT_EQ(image.size, 3 * 2 * c.bpp);
    EXPECT_EQ(Pixels(image), c.expected);
  }
}

TEST(ImageLoad, ChoosesTheDecoderByTheLastThreeLettersInAnyCase) {
  const Bytes png = SimplePng(3, 2, 3, kPatternRgb);
  const Bytes jpeg = EncodeJpeg(8, 8, 3, Fill(8, 8, {255, 0, 0}));
  // Three letters are compared and no dot is needed, so a bare "png" loads while "photo.jpeg" ends
  // in "peg" and is refused. The contents do not override the ending: PNG data named .bmp fails.
  struct {
    const char* name;
    const Bytes* file;
    bool loads;
  } cases[] = {
      {"picture.Png", &png, true},  {"PICTURE.PNG", &png, true},
      {"dir.d/x.png", &png, true},  {"photo.jpg", &jpeg, true},
      {"photo.JPG", &jpeg, true},   {"photo.jpeg", &jpeg, false},
      {"picture.gif", &png, false}, {"png", &png, true},
      {"ng", &png, false},          {"", &png, false},
      {"picture.bmp", &png, false}, {"photo.png", &jpeg, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    krImage image;
    EXPECT_EQ(LoadBytes(image, *c.file, c.name), c.loads);
    EXPECT_EQ(image.pixels != nullptr, c.loads);
  }
  krImage image;
  // A null name, null data and a negative size must be refused without a crash.
  EXPECT_FALSE(image.Load(png.data(), nullptr, (int32_t)png.size()));
  EXPECT_FALSE(image.Load(nullptr, "a.png", 100));
  EXPECT_FALSE(image.Load(png.data(), "a.png", -5));
}

TEST(ImageLoad, UnsupportedEndingAndBadPictureLogTheirLines) {
  LogCapture log;
  // Without a working capture the text checks below would fail for the wrong reason, so the test
  // stops here.
  ASSERT_TRUE(log.listening);
  const Bytes jpeg = EncodeJpeg(8, 8, 3, Fill(8, 8, {255, 0, 0}));
  krImage image;
  // An unknown ending logs two lines, the specific reason and then the general one.
  EXPECT_FALSE(LoadBytes(image, jpeg, "picture.jpeg"));
  EXPECT_TRUE(log.Contains("picture.jpeg:Image Format not support"));
  EXPECT_TRUE(log.Contains("picture.jpeg:can't read image!"));
  // The right magic but five bytes in all, less than the 14-byte file header.
  const Bytes bad = {'B', 'M', 1, 2, 3};
  EXPECT_FALSE(LoadBytes(image, bad, "bad.bmp"));
  EXPECT_TRUE(log.Contains("bad.bmp:can't read image!"));
}

// The first load must succeed, or the test would only show that a fresh image is empty. The second
// load fails halfway through the file, and neither old nor partly decoded pixels may remain.
TEST(ImageLoad, AFailedLoadEmptiesAnImageThatHadPixels) {
  krImage image;
  ASSERT_TRUE(LoadBytes(image, SimplePng(3, 2, 3, kPatternRgb), "a.png"));
  Bytes broken = SimplePng(3, 2, 3, kPatternRgb);
  broken.resize(broken.size() / 2);
  EXPECT_FALSE(LoadBytes(image, broken, "a.png"));
  ExpectEmpty(image);
}

// ---- PNG ----

TEST(PngLoad, TransformsGiveEightBitRgbOrRgba) {
  // Each case names the stored form and the expected depth and bytes. Expected colours are blue
  // first, while the fixture's samples and palettes are red first.
  struct Case {
    const char* label;
    PngFixture png;
    int bpp;
    Bytes expected;
  };
  std::vector<Case> cases;
  {
    PngFixture p; // palette with transparency: alpha from tRNS, 255 beyond it
    p.width = 3, p.colourType = 3, p.samples = {0, 1, 2};
    p.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    p.transparency = {0, 128};
    cases.push_back({"palette+tRNS", p, 4, {0, 0, 255, 0, 0, 255, 0, 128, 255, 0, 0, 255}});
  }
  {
    PngFixture p;
    // Indices in reverse order, so a decoder that returned the palette itself would fail. Entry 1
    // is 40, 50, 60 and comes out as 60, 50, 40.
    p.width = 2, p.colourType = 3, p.samples = {1, 0};
    p.palette = {10, 20, 30, 40, 50, 60};
    cases.push_back({"palette", p, 3, {60, 50, 40, 30, 20, 10}});
  }
  {
    PngFixture p;
    p.width = 2, p.colourType = 0, p.samples = {7, 200};
    cases.push_back({"grey", p, 3, {7, 7, 7, 200, 200, 200}});
  }
  {
    PngFixture p;
    // Two-bit greys are stretched to the full range by multiplying with 85, so 3 becomes 255.
    p.width = 4, p.colourType = 0, p.bitDepth = 2, p.samples = {0, 1, 2, 3};
    cases.push_back({"grey 2-bit", p, 3, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}});
  }
  {
    PngFixture p;
    p.width = 2, p.colourType = 4, p.samples = {50, 255, 90, 0};
    cases.push_back({"grey+alpha", p, 4, {50, 50, 50, 255, 90, 90, 90, 0}});
  }
  {
    PngFixture p;
    p.width = 2, p.colourType = 2, p.bitDepth = 16;
    // The high byte of each sample is kept. 0x00FF must give 0x00; rounding to the nearest value
    // would give 1.
    p.samples = {0xFF00, 0x1234, 0x00FF, 0x8080, 0x0101, 0xFFFF};
    cases.push_back({"16-bit", p, 3, {0x00, 0x12, 0xFF, 0xFF, 0x01, 0x80}});
  }
  {
    PngFixture p; // the transparent pixel is composed over the background
    p.width = 2, p.colourType = 6, p.samples = {10, 20, 30, 255, 200, 100, 50, 0};
    // Three 16-bit values, high byte first: red 40, green 80, blue 120. The second pixel has alpha
    // 0 and so becomes the background, and the result has three bytes a pixel because the alpha is
    // used up.
    p.background = {0, 40, 0, 80, 0, 120};
    cases.push_back({"bKGD", p, 3, {30, 20, 10, 120, 80, 40}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    krImage image;
    ASSERT_TRUE(LoadBytes(image, EncodePng(c.png), "t.png"));
    EXPECT_EQ(image.bpp, c.bpp);
    EXPECT_EQ(image.width, (int32_t)c.png.width);
    EXPECT_EQ(Pixels(image), c.expected);
  }
}

TEST(PngLoad, InterlacedPictureEqualsTheSameOneStoredPlain) {
  PngFixture p;
  // 11 x 9 is large enough for all seven interlace passes to hold pixels, and not a multiple of 8
  // in either direction, so passes end unevenly at the edges.
  p.width = 11, p.height = 9, p.colourType = 6;
  for (uint32_t i = 0; i < p.width * p.height * 4; ++i)
    p.samples.push_back((uint16_t)(i * 7 % 256));
  krImage plain, interlaced;
  ASSERT_TRUE(LoadBytes(plain, EncodePng(p), "p.png"));
  // The one setting that differs between the two files, so a mismatch can only come from the pass
  // order.
  p.interlaced = true;
  ASSERT_TRUE(LoadBytes(interlaced, EncodePng(p), "i.png"));
  EXPECT_EQ(Pixels(interlaced), Pixels(plain));
}

TEST(PngLoad, FileGammaIsCorrectedForAScreenGammaOf2_2) {
  PngFixture p;
  p.width = 1, p.colourType = 2, p.samples = {128, 128, 128};
  p.gamma = 100000; // linear data: brightened by the 1/2.2 exponent
  krImage linear;
  ASSERT_TRUE(LoadBytes(linear, EncodePng(p), "g.png"));
  // 255 * (128 / 255) ^ (1 / 2.2) is about 186. The tolerance allows for rounding in the decoder's
  // gamma tables.
  EXPECT_NEAR(linear.pixels[0], 186, 2);
  p.gamma = 45455; // already for a 2.2 screen: unchanged
  krImage matched;
  ASSERT_TRUE(LoadBytes(matched, EncodePng(p), "g.png"));
  // 0.45455 * 2.2 is almost exactly 1, so the correction has no visible effect.
  EXPECT_NEAR(matched.pixels[0], 128, 1);
}

TEST(PngLoad, BrokenFilesGiveNoPicture) {
  const Bytes good = SimplePng(3, 2, 3, kPatternRgb);
  // Makes a valid one-pixel PNG claim another size. The width sits at byte 16 and the height at
  // 20, after the 8-byte signature and the chunk's length and type.
  auto withIhdr = [](uint32_t width, uint32_t height) {
    PngFixture p;
    p.width = 1, p.height = 1, p.samples = {1, 2, 3};
    Bytes file = EncodePng(p);
    // Rewrite the IHDR sizes and its checksum, leaving the tiny pixel data.
    for (int i = 0; i < 4; ++i) file[16 + i] = (uint8_t)(width >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) file[20 + i] = (uint8_t)(height >> (24 - 8 * i));
    // The checksum covers 17 bytes from offset 12, the type and the 13-byte body, and is stored at
    // 12 + 17 = 29. It has to be renewed, or the file would be refused for its checksum and the
    // size limits would go untested.
    const uint32_t crc = (uint32_t)crc32(0, file.data() + 12, 17);
    for (int i = 0; i < 4; ++i) file[29 + i] = (uint8_t)(crc >> (24 - 8 * i));
    return file;
  };
  // Cutting 20 bytes removes the 12-byte end chunk, the 4-byte IDAT checksum and the last 4 bytes
  // of the compressed stream. The 16000 x 16000 case carries compressed data for one pixel.
  struct {
    const char* label;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"cut in the pixel data", Bytes(good.begin(), good.end() - 20)},
      {"bad signature",
       [&] {
         Bytes b = good;
         b[1] = 'Q';
         return b;
       }()},
      {"header checksum broken",
       [&] {
         Bytes b = good;
         // Changes the height without renewing the checksum, the opposite of withIhdr.
         b[20] ^= 1;
         return b;
       }()},
      {"wider than the limit", withIhdr(16385, 1)},
      {"huge, from tiny data", withIhdr(16000, 16000)},
      {"zero width", withIhdr(0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    krImage image;
    EXPECT_FALSE(LoadBytes(image, c.file, "b.png"));
    ExpectEmpty(image);
  }
}

// ---- JPEG ----

TEST(JpegLoad, ColourGreyAndInkPicturesDecode) {
  // Grey JPEGs stay at one byte a pixel, unlike grey PNGs, which are widened to three. Ink
  // pictures are converted to three colour bytes.
  struct {
    const char* label;
    int components;
    Bytes samples;
    bool progressive;
    int bpp;
    Bytes pixel; // expected first pixel, blue first
  } cases[] = {
      {"red", 3, Fill(16, 16, {255, 0, 0}), false, 3, {0, 0, 255}},
      {"red progressive", 3, Fill(16, 16, {255, 0, 0}), true, 3, {0, 0, 255}},
      {"grey", 1, Fill(16, 16, {90}), false, 1, {90}},
      // Inks stored inverted (Adobe): cyan 255, magenta 0, yellow 0, black 255 is pure red.
      {"cmyk red", 4, Fill(16, 16, {255, 0, 0, 255}), false, 3, {0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    krImage image;
    ASSERT_TRUE(
        LoadBytes(image, EncodeJpeg(16, 16, c.components, c.samples, 95, c.progressive), "c.jpg"));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 16);
    ASSERT_EQ(image.bpp, c.bpp);
    // JPEG is lossy, so values may be off by 6 even at quality 95. Checking the first and the last
    // pixel of a flat picture also catches a decode that stopped early.
    for (int i = 0; i < c.bpp; ++i) {
      EXPECT_NEAR(image.pixels[i], c.pixel[i], 6) << "channel " << i;
      EXPECT_NEAR(image.pixels[image.size - c.bpp + i], c.pixel[i], 6) << "last pixel " << i;
    }
  }
}

TEST(JpegLoad, RowsArriveTopDownAndInOrder) {
  // Top half white, bottom half black.
  Bytes samples = Fill(16, 8, {255, 255, 255});
  // The halves meet at row 8, a boundary between 8 x 8 blocks, so no block mixes black and white
  // and the limits below can be strict.
  const Bytes black = Fill(16, 8, {0, 0, 0});
  samples.insert(samples.end(), black.begin(), black.end());
  krImage image;
  ASSERT_TRUE(LoadBytes(image, EncodeJpeg(16, 16, 3, samples), "r.jpg"));
  EXPECT_GT(image.pixels[0], 240);
  EXPECT_LT(image.pixels[image.size - 1], 15);
}

TEST(JpegLoad, BrokenFilesGiveNoPicture) {
  const Bytes good = EncodeJpeg(32, 32, 3, Fill(32, 32, {10, 200, 30}));
  // The frame header's sizes: height and width follow the 0xFFC0 marker's length and precision.
  auto withSize = [&](uint16_t width, uint16_t height) {
    Bytes b = good;
    // Searches for the first baseline frame marker. From there the length takes bytes 2 and 3, the
    // precision byte 4, the height 5 and 6, the width 7 and 8, high byte first. The loop bound
    // keeps byte 8 inside the file.
    for (size_t i = 0; i + 9 < b.size(); ++i) {
      if (b[i] != 0xFF || b[i + 1] != 0xC0) continue;
      b[i + 5] = (uint8_t)(height >> 8), b[i + 6] = (uint8_t)height;
      b[i + 7] = (uint8_t)(width >> 8), b[i + 8] = (uint8_t)width;
      break;
    }
    return b;
  };
  // The broken files range from no bytes at all to a complete file whose header alone is wrong.
  // Each must leave the image as empty as a fresh one.
  struct {
    const char* label;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"start marker only", {0xFF, 0xD8}},
      {"cut in half", Bytes(good.begin(), good.begin() + (long)good.size() / 2)},
      {"not a jpeg", Bytes(300, 0x5A)},
      {"wider than the limit", withSize(20000, 32)},
      {"zero height", withSize(32, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    krImage image;
    EXPECT_FALSE(LoadBytes(image, c.file, "b.jpg"));
    ExpectEmpty(image);
  }
}

// ---- BMP ----

TEST(BmpLoad, PaddedRowsPalettesAndHeaderKinds) {
  // The expected bytes are given top row first without padding, whatever the file stores.
  struct Case {
    const char* label;
    BmpFixture bmp;
    Bytes expected;
  };
  std::vector<Case> cases;
  BmpFixture base8; // width 3: each row padded by one byte
  base8.width = 3, base8.height = 3, base8.bits = 8, base8.coloursUsed = 3;
  base8.palette = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  base8.pixels = {0, 1, 2, 2, 1, 0, 1, 1, 1};
  // The indices 0 1 2 / 2 1 0 / 1 1 1 written out as palette colours. The rows differ, so a
  // picture turned upside down fails.
  const Bytes expected8 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 4, 5,
                           6, 1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6};
  cases.push_back({"8-bit, width 3", base8, expected8});
  BmpFixture topDown = base8;
  // The encoder stores the rows in the other order and a negative height; the decoded picture must
  // stay the same.
  topDown.topDown = true;
  cases.push_back({"8-bit, top-down", topDown, expected8});
  BmpFixture v5 = base8; // a larger header, and pixel data placed further on
  // The pixels start at 14 + 124 + 12 + 10 = 160. The ten gap bytes would show up as wrong indices
  // if the stored offset were ignored.
  v5.headerBytes = 124, v5.gap = 10;
  cases.push_back({"8-bit, v5 header", v5, expected8});
  BmpFixture outside = base8; // index 7 lies beyond the 3-entry palette
  outside.pixels[4] = 7;
  Bytes expectedOutside = expected8;
  // Pixel 4 starts at byte 4 * 3 = 12. An index without an entry gives black and does not fail the
  // load.
  std::memset(&expectedOutside[12], 0, 3);
  cases.push_back({"index beyond palette", outside, expectedOutside});
  BmpFixture full = base8; // colours-used 0 means 256 entries
  full.coloursUsed = 0;
  // 256 entries of four bytes must really be present, because the pixel data follows the full
  // palette.
  full.palette.resize(256 * 4, 0);
  cases.push_back({"256-entry palette", full, expected8});
  BmpFixture wide; // width 5 at 3 bytes: rows padded by one byte
  wide.width = 5, wide.height = 2;
  for (int i = 0; i < 30; ++i) wide.pixels.push_back((uint8_t)(i * 8));
  // 24-bit pixels are already blue first, so the expected picture is the input itself, with the
  // padding byte of each 16-byte row gone.
  cases.push_back({"24-bit, width 5", wide, wide.pixels});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    krImage image;
    ASSERT_TRUE(LoadBytes(image, EncodeBmp(c.bmp), "t.bmp"));
    EXPECT_EQ(image.width, c.bmp.width);
    EXPECT_EQ(image.height, c.bmp.height);
    EXPECT_EQ(image.bpp, 3);
    EXPECT_EQ(Pixels(image), c.expected);
  }
}

TEST(BmpLoad, UnsupportedOrBrokenFilesGiveNoPicture) {
  BmpFixture base;
  base.width = 4, base.height = 2, base.pixels = Fill(4, 2, {1, 2, 3});
  const Bytes good = EncodeBmp(base);
  // Changes the description and encodes again, so the header and the data agree with each other.
  auto variant = [&](auto change) {
    BmpFixture b = base;
    change(b);
    return EncodeBmp(b);
  };
  // Overwrites one 32-bit field of the finished file, low byte first, so the header contradicts
  // the data. Offset 14 is the header size, 18 the width and 22 the height.
  auto patched = [&](size_t offset, uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[offset + i] = (uint8_t)(value >> (8 * i));
    return b;
  };
  // 54 bytes are the two headers with no pixels. Rows of 4 pixels need no padding, so cutting one
  // byte removes real pixel data. The lowest height is the one 32-bit value whose negation does
  // not fit, which matters because a negative height means top-down rows.
  struct {
    const char* label;
    Bytes file;
  } cases[] = {
      {"bad magic",
       [&] {
         Bytes b = good;
         b[0] = 'X';
         return b;
       }()},
      {"header only", Bytes(good.begin(), good.begin() + 54)},
      {"pixel data cut", Bytes(good.begin(), good.end() - 1)},
      {"16 bits", variant([](BmpFixture& b) {
         // The pixels shrink to two bytes each to match the new depth, as the encoder copies width
         // * bits / 8 bytes a row.
         b.bits = 16;
         b.pixels = Fill(4, 2, {0, 0});
       })},
      {"run-length coded", variant([](BmpFixture& b) { b.compression = 1; })},
      {"old small header", patched(14, 12)},
      {"huge header size", patched(14, 0xFFFFFFF0u)},
      {"zero height", patched(22, 0)},
      {"huge width", patched(18, 0x7FFFFFFF)},
      {"lowest height", patched(22, 0x80000000u)},
      {"palette of 300", variant([](BmpFixture& b) {
         // All 300 entries (1200 bytes) are in the file, so the refusal is for the count and not
         // for missing data.
         b.bits = 8, b.coloursUsed = 300, b.palette.resize(1200), b.pixels = Bytes(8, 0);
       })},
      {"palette cut", variant([](BmpFixture& b) {
         // 200 entries are announced but 16 bytes, four entries, are stored.
         b.bits = 8, b.coloursUsed = 200, b.palette.resize(16), b.pixels = Bytes(8, 0);
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    krImage image;
    EXPECT_FALSE(LoadBytes(image, c.file, "b.bmp"));
    ExpectEmpty(image);
  }
}

// ---- TGA ----

TEST(TgaLoad, EveryStoredOrientationGivesTheSamePicture) {
  Bytes picture;
  // 36 different values, the largest 175, so any swapped row, column or channel changes the
  // result. As no neighbours are equal, type 10 is stored as single-pixel literals.
  for (int i = 0; i < 4 * 3 * 3; ++i) picture.push_back((uint8_t)(i * 5));
  for (uint8_t type : {2, 10}) {
    // Bottom up, top down, and both again with rows stored right to left. EncodeTga rearranges the
    // same picture for each, and the decoder has to undo it.
    for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
      // The casts to int make the values print as numbers; a uint8_t would print as a character.
      SCOPED_TRACE(testing::Message() << "type " << (int)type << " descriptor " << (int)descriptor);
      TgaFixture tga;
      tga.width = 4, tga.height = 3, tga.type = type, tga.descriptor = descriptor;
      tga.pixels = picture;
      krImage image;
      ASSERT_TRUE(LoadBytes(image, EncodeTga(tga), "o.tga"));
      EXPECT_EQ(Pixels(image), picture);
    }
  }
}

TEST(TgaLoad, IdFieldIsSkippedAnd16BitPixelsAreKept) {
  TgaFixture tga;
  // The id has 14 characters, so the pixels start at 18 + 14 = 32.
  tga.width = 2, tga.height = 1, tga.bits = 16, tga.id = "made by a test";
  tga.pixels = {0x1F, 0x80, 0xE0, 0x7F};
  krImage image;
  ASSERT_TRUE(LoadBytes(image, EncodeTga(tga), "id.tga"));
  // Two-byte pixels are passed through and not widened to three or four bytes.
  EXPECT_EQ(image.bpp, 2);
  EXPECT_EQ(Pixels(image), tga.pixels);
}

TEST(TgaLoad, RunLengthPacketsCrossRowsAndAreCutAtTheImageEnd) {
  TgaFixture tga;
  tga.width = 3, tga.height = 2, tga.type = 10;
  // A run of 4 (across the row end), then a literal packet of 4 of which only 2 fit.
  tga.data = {0x83, 9, 9, 9, 0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  krImage image;
  ASSERT_TRUE(LoadBytes(image, EncodeTga(tga), "r.tga"));
  // The fourth repeated pixel opens the second row. The literal pixels 3 and 4 have no place left
  // and are dropped without failing the load.
  EXPECT_EQ(Pixels(image), (Bytes{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 1, 1, 2, 2, 2}));
  tga.data = {0xFF, 7, 7, 7}; // a run of 128 into a 6-pixel image
  ASSERT_TRUE(LoadBytes(image, EncodeTga(tga), "r.tga"));
  EXPECT_EQ(Pixels(image), Fill(3, 2, {7, 7, 7}));
}

TEST(TgaLoad, UnsupportedOrBrokenFilesGiveNoPicture) {
  TgaFixture base;
  base.width = 3, base.height = 2, base.pixels = Fill(3, 2, {1, 2, 3});
  // EncodeTga stores anything but type 10 as raw pixels, so changing the type to 1 or 3 alters
  // that one header byte and leaves the rest loadable.
  auto variant = [&](auto change) {
    TgaFixture t = base;
    change(t);
    return EncodeTga(t);
  };
  // Data that runs out is refused, whereas data that runs past the picture is accepted in the test
  // above.
  struct {
    const char* label;
    Bytes file;
  } cases[] = {
      {"header cut", Bytes(10, 0)},
      {"colour-mapped", variant([](TgaFixture& t) { t.type = 1; })},
      {"grey", variant([](TgaFixture& t) { t.type = 3; })},
      {"8 bits", variant([](TgaFixture& t) {
         t.bits = 8;
         t.pixels = Bytes(6, 0);
       })},
      {"zero width", variant([](TgaFixture& t) { t.width = 0; })},
      {"raw data cut", variant([](TgaFixture& t) {
         t.pixels.resize(3 * 2 * 3);
         // One byte short of the 18 that 3 x 2 pixels of three bytes need.
         t.data = Bytes(17, 1);
       })},
      {"run data cut", variant([](TgaFixture& t) {
         t.type = 10;
         // A run of two pixels, then a literal packet of three that needs 9 bytes and finds one.
         t.data = {0x81, 1, 2, 3, 0x02, 1};
       })},
      {"runs end early", variant([](TgaFixture& t) {
         t.type = 10;
         // The one packet is whole but covers three of the six pixels; the missing rest must not
         // be left as filler.
         t.data = {0x82, 1, 2, 3};
       })},
      {"id longer than file",
       [&] {
         Bytes b = EncodeTga(base);
         // An id of 200 bytes would end far past this 36-byte file.
         b[0] = 200;
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    krImage image;
    EXPECT_FALSE(LoadBytes(image, c.file, "b.tga"));
    ExpectEmpty(image);
  }
}

// ---- Saving and loading by name ----

TEST(SavePng, WrittenPicturesLoadBackUnchanged) {
  TempDir folder;
  for (int bpp : {3, 4}) {
    SCOPED_TRACE(bpp);
    Bytes pixels;
    for (int i = 0; i < 5 * 3 * bpp; ++i) pixels.push_back((uint8_t)(i * 11));
    // Both depths save to the same path, so the second round also tests replacing an existing
    // picture.
    const std::string path = folder.Path() + "/out.png";
    ASSERT_TRUE(krImage::SavePNG(path.c_str(), 5, 3, bpp, pixels.data()));
    krImage image;
    ASSERT_TRUE(image.LoadFile(path.c_str()));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.bpp, bpp);
    // Compares what was saved with what was loaded, so it proves that the two byte orders match,
    // not which order the file uses.
    EXPECT_EQ(Pixels(image), pixels);
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.png"}); // replaced, no temporaries

  // Saved through a link, the picture it points at is replaced and the link stays.
  std::filesystem::create_symlink("out.png", folder.Path() + "/link.png");
  // The link's target is relative and is resolved from the link's own folder. The new picture is 2
  // x 2 so that it can be told from the 5 x 3 one already there.
  const Bytes grey(2 * 2 * 3, 128);
  ASSERT_TRUE(krImage::SavePNG((folder.Path() + "/link.png").c_str(), 2, 2, 3, grey.data()));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() + "/link.png"));
  krImage image;
  ASSERT_TRUE(image.LoadFile((folder.Path() + "/out.png").c_str()));
  // Width 2 read through the real name shows that the target was replaced and not just the link.
  EXPECT_EQ(image.width, 2);
}

TEST(SavePng, FailuresReturnFalseAndLeaveNoFile) {
  TempDir folder;
  // 64 bytes cover the largest 4 x 4 request below, so the calls fail for their arguments and not
  // for a short buffer.
  const Bytes pixels(4 * 4 * 4, 100);
  const std::string path = folder.Path() + "/x.png";
  EXPECT_FALSE(
      krImage::SavePNG((folder.Path() + "/missing/x.png").c_str(), 4, 4, 4, pixels.data()));
  EXPECT_FALSE(krImage::SavePNG(path.c_str(), 4, 4, 1, pixels.data())); // one-byte pixels
  EXPECT_FALSE(krImage::SavePNG(path.c_str(), 4, 4, 2, pixels.data()));
  EXPECT_FALSE(krImage::SavePNG(path.c_str(), 0, 4, 3, pixels.data()));
  EXPECT_FALSE(krImage::SavePNG(path.c_str(), 4, 4, 3, nullptr));
  EXPECT_FALSE(krImage::SavePNG(nullptr, 4, 4, 3, pixels.data()));
  // Checked after all the failures so far: no partly written or temporary file may remain, and the
  // missing folder must not have been created.
  EXPECT_TRUE(folder.Names().empty());
  // A folder standing where the file should go is left alone.
  std::filesystem::create_directory(path);
  EXPECT_FALSE(krImage::SavePNG(path.c_str(), 4, 4, 3, pixels.data()));
  // The entry must still be there, and no temporary file may lie beside it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"x.png"});
}

TEST(ImageLoadFile, OpensThroughTheFileOpener) {
  TempDir folder;
  const std::string path = folder.Path() + "/p.PNG";
  const Bytes file = SimplePng(3, 2, 3, kPatternRgb);
  // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before LoadFile reads them.
  std::ofstream(path, std::ios::binary).write((const char*)file.data(), (long)file.size());
  krImage image;
  ASSERT_TRUE(image.LoadFile(path.c_str()));
  EXPECT_EQ(Pixels(image), kPatternBgr);
  // The image still holds the first picture here. A file that cannot be opened must empty it, just
  // as a failed decode does.
  EXPECT_FALSE(image.LoadFile((folder.Path() + "/none.png").c_str()));
  ExpectEmpty(image);
  EXPECT_FALSE(image.LoadFile(nullptr));
}

// The decoders refuse sizes the data cannot fill before allocating; pictures that compress as
// well as their format allows must still get through.
TEST(ImageLoad, MaximallyCompressedPicturesStillLoad) {
  PngFixture png;
  png.width = png.height = 2048, png.colourType = 0;
  // 4 MiB of equal samples, which deflate shrinks about a thousandfold, close to the best it can
  // do. A size check that assumed a lower ratio would refuse this file.
  png.samples.assign((size_t)2048 * 2048, 0);
  TgaFixture tga; // every packet a full run of 128 pixels
  tga.width = tga.height = 1024, tga.bits = 32, tga.type = 10;
  // 1024 * 1024 / 128 = 8192 packets of five bytes, so about 40 KB of file stand for 4 MiB of
  // pixels.
  tga.pixels = Fill(1024, 1024, {9, 8, 7, 6});
  struct {
    const char* name;
    Bytes file;
    int32_t width;
  } cases[] = {
      {"flat.png", EncodePng(png), 2048},
      {"flat.jpg", EncodeJpeg(2048, 2048, 1, Bytes((size_t)2048 * 2048, 77), 10), 2048},
      {"flat.tga", EncodeTga(tga), 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    krImage image;
    ASSERT_TRUE(LoadBytes(image, c.file, c.name));
    EXPECT_EQ(image.width, c.width);
    // The pictures are square, so the one stored size serves for the height as well.
    EXPECT_EQ(image.height, c.width);
  }
}
