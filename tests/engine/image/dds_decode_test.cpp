// DDS to pixels: DXT1/3/5 blocks decoded by hand-made blocks with known colours, every
// uncompressed format, pictures whose size is no multiple of 4, and the first face or slice of
// cube maps and volumes.
#include "engine/image/kr_dds.h"
#include "engine/image/kr_dxt.h"
#include "tests/engine/image/image_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;

void Put16(Bytes* out, uint32_t v) {
  out->push_back((uint8_t)v);
  out->push_back((uint8_t)(v >> 8));
}

// A DXT1 block (also the colour half of DXT3/5) whose pixel p takes colour index[p].
Bytes ColourBlock(uint16_t c0, uint16_t c1, const int (&index)[16]) {
  Bytes block;
  Put16(&block, c0);
  Put16(&block, c1);
  for (int row = 0; row < 4; ++row) {
    uint8_t bits = 0;
    for (int x = 0; x < 4; ++x) bits |= (uint8_t)(index[row * 4 + x] << (2 * x));
    block.push_back(bits);
  }
  return block;
}
Bytes SolidBlock(uint16_t c) {
  const int zero[16] = {};
  return ColourBlock(c, c, zero);
}

// Pixel p of the 4 x 4 block cycling through the indices 0, 1, 2, 3.
constexpr int kCycle[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

Bytes Pixel(const defDXTPixels& pixels, int p) {
  return Bytes(pixels.bgra[p], pixels.bgra[p] + 4);
}

Bytes PixelAt(const krImage& image, int x, int y) {
  const uint8_t* p = image.pixels + ((size_t)y * image.width + x) * image.bpp;
  return Bytes(p, p + image.bpp);
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

DdsFixture DxtFixture(const char* code, uint32_t width, uint32_t height, Bytes data) {
  DdsFixture dds;
  dds.width = width, dds.height = height;
  dds.fourCC = FourCC(code);
  dds.data = std::move(data);
  return dds;
}

bool Decode(const Bytes& file, krImage* out) {
  return DecodeDDSFile(file.data(), "t.dds", (int32_t)file.size(), out);
}

} // namespace

TEST(DxtDecode, Dxt1ColoursAndTransparency) {
  defDXTPixels px;
  // First colour above the second: four colours, thirds between them.
  DecodeDXT1Block(ColourBlock(kRed565, kBlue565, kCycle).data(), &px);
  EXPECT_EQ(Pixel(px, 0), (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(px, 1), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(px, 2), (Bytes{85, 0, 170, 255}));
  EXPECT_EQ(Pixel(px, 3), (Bytes{170, 0, 85, 255}));
  EXPECT_EQ(Pixel(px, 15), Pixel(px, 3));
  // Not above (and equal too): halfway, and transparent black.
  const uint16_t threeColour[][2] = {{kBlue565, kRed565}, {kRed565, kRed565}};
  for (const auto& c : threeColour) {
    DecodeDXT1Block(ColourBlock(c[0], c[1], kCycle).data(), &px);
    EXPECT_EQ(Pixel(px, 3), (Bytes{0, 0, 0, 0})) << c[0] << " " << c[1];
  }
  DecodeDXT1Block(ColourBlock(kBlue565, kRed565, kCycle).data(), &px);
  EXPECT_EQ(Pixel(px, 2), (Bytes{127, 0, 127, 255}));
  // 5:6:5 channels widen with their top bits: 16/32, 32/64 and 8/32.
  DecodeDXT1Block(SolidBlock(16 << 11 | 32 << 5 | 8).data(), &px);
  EXPECT_EQ(Pixel(px, 7), (Bytes{66, 130, 132, 255}));
}

TEST(DxtDecode, Dxt3ExplicitAlphaOverFourColours) {
  // Alpha nibbles 0, 1, ... 15 in pixel order; the colour half has its first colour below the
  // second, which in DXT3 still means four opaque colours.
  Bytes block;
  for (int i = 0; i < 8; ++i) block.push_back((uint8_t)((2 * i) | (2 * i + 1) << 4));
  block = Joined({block, ColourBlock(kBlue565, kRed565, kCycle)});
  defDXTPixels px;
  DecodeDXT3Block(block.data(), &px);
  for (int p = 0; p < 16; ++p) EXPECT_EQ(px.bgra[p][3], p * 17) << p;
  EXPECT_EQ(Pixel(px, 3), (Bytes{85, 0, 170, 51}));
}

TEST(DxtDecode, Dxt5InterpolatedAlphaBothModes) {
  struct Case {
    uint8_t a0, a1;
    uint8_t alphas[8];
  } cases[] = {
      {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}}, // eight alphas
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},  // six, then 0 and 255
      {90, 90, {90, 90, 90, 90, 90, 90, 0, 255}},
  };
  for (const Case& c : cases) {
    // Pixel p uses alpha index p % 8.
    uint64_t bits = 0;
    for (int p = 0; p < 16; ++p) bits |= (uint64_t)(p % 8) << (3 * p);
    Bytes block = {c.a0, c.a1};
    for (int i = 0; i < 6; ++i) block.push_back((uint8_t)(bits >> (8 * i)));
    block = Joined({block, ColourBlock(kBlue565, kRed565, kCycle)});
    defDXTPixels px;
    DecodeDXT5Block(block.data(), &px);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(px.bgra[p][3], c.alphas[p % 8]) << (int)c.a0 << " " << p;
    EXPECT_EQ(px.bgra[3][0], 85) << "four colours";
  }
}

TEST(DdsDecode, BlocksAtTheEdgesAreCut) {
  // 5 x 3: two blocks across, one down; the second block shows only its first column.
  for (const char* code : {"DXT1", "DXT3", "DXT5"}) {
    SCOPED_TRACE(code);
    const bool dxt1 = code[3] == '1';
    Bytes opaque(dxt1 ? 0 : 8, 0xFF);
    if (code[3] == '5') opaque = {255, 255, 0, 0, 0, 0, 0, 0};
    Bytes data = Joined({opaque, SolidBlock(kRed565), opaque, SolidBlock(kBlue565)});
    krImage image;
    ASSERT_TRUE(Decode(EncodeDds(DxtFixture(code, 5, 3, data)), &image));
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    ASSERT_EQ(image.bpp, 4);
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(PixelAt(image, 3, y), (Bytes{0, 0, 255, 255})) << y;
      EXPECT_EQ(PixelAt(image, 4, y), (Bytes{255, 0, 0, 255})) << y;
    }
  }
}

TEST(DdsDecode, UncompressedFormats) {
  struct Case {
    const char* label;
    uint32_t flags, bits, masks[4];
    Bytes stored; // one pixel as stored
    Bytes want;   // blue, green, red (, alpha)
  } cases[] = {
      {"A8R8G8B8",
       0x41,
       32,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {10, 20, 30, 40},
       {10, 20, 30, 40}},
      {"X8R8G8B8", 0x40, 32, {0xFF0000, 0xFF00, 0xFF, 0}, {10, 20, 30, 99}, {10, 20, 30}},
      {"R8G8B8", 0x40, 24, {0xFF0000, 0xFF00, 0xFF, 0}, {10, 20, 30}, {10, 20, 30}},
      // red 16 of 31, green 32 of 63, blue 8 of 31
      {"R5G6B5", 0x40, 16, {0xF800, 0x07E0, 0x001F, 0}, {0x08, 0x84}, {66, 130, 132}},
      // alpha set, red 31, green 0, blue 1
      {"A1R5G5B5", 0x41, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x01, 0xFC}, {8, 0, 255, 255}},
      {"A4R4G4B4", 0x41, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x34, 0x12}, {68, 51, 34, 17}},
      {"8-bit", 0x20000, 8, {0xFF, 0, 0, 0}, {77}, {77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DdsFixture dds;
    dds.width = 3, dds.height = 2;
    dds.formatFlags = c.flags, dds.bits = c.bits;
    std::memcpy(dds.masks, c.masks, sizeof c.masks);
    dds.data = Fill(3, 2, c.stored);
    krImage image;
    ASSERT_TRUE(Decode(EncodeDds(dds), &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bpp, (int32_t)c.want.size());
    EXPECT_EQ(PixelAt(image, 2, 1), c.want);
    EXPECT_EQ(PixelAt(image, 0, 0), c.want);
  }
}

TEST(DdsDecode, FirstFaceFirstSliceLargestLevel) {
  // A cube map: face 0 red, the other five blue, each with a 2 x 2 mip.
  DdsFixture cube = DxtFixture("DXT1", 4, 4, {});
  cube.caps2 = 0x200 | 0xFC00;
  cube.mipCount = 2;
  for (int face = 0; face < 6; ++face)
    for (int level = 0; level < 2; ++level)
      cube.data = Joined({cube.data, SolidBlock(face == 0 ? kRed565 : kBlue565)});
  krImage image;
  ASSERT_TRUE(Decode(EncodeDds(cube), &image));
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(PixelAt(image, 3, 3), (Bytes{0, 0, 255, 255}));

  // A volume of two 2 x 1 slices: the first one.
  DdsFixture volume;
  volume.width = 2, volume.height = 1, volume.depth = 2;
  volume.caps2 = 0x200000;
  volume.formatFlags = 0x41, volume.bits = 32;
  volume.masks[0] = 0xFF0000, volume.masks[1] = 0xFF00, volume.masks[2] = 0xFF;
  volume.masks[3] = 0xFF000000;
  volume.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(Decode(EncodeDds(volume), &image));
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(Bytes(image.pixels, image.pixels + image.size), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(DdsDecode, BadFilesGiveNoPixels) {
  LogCapture log;
  const Bytes good = EncodeDds(Dxt1Fixture(8, 8, 0));
  krImage image;
  ASSERT_TRUE(Decode(good, &image));
  struct Case {
    const char* label;
    Bytes file;
  } cases[] = {
      {"data cut short", Bytes(good.begin(), good.end() - 1)},
      {"header cut short", Bytes(good.begin(), good.begin() + 60)},
      {"no magic", Bytes(good.begin() + 4, good.end())},
      {"empty", Bytes()},
      {"DXT2", EncodeDds(DxtFixture("DXT2", 4, 4, Bytes(16, 0)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(Decode(c.file, &image));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
  }
  // A level that claims more pixels than it holds (DecodeLevel is public).
  KRDDS dds;
  ASSERT_TRUE(dds.Load(good.data(), "t.dds", (int32_t)good.size()));
  dds.faces[0]->size = 8 * 3; // three of four blocks
  EXPECT_FALSE(dds.DecodeLevel(*dds.faces[0], &image));
  EXPECT_FALSE(DecodeDXT(good.data() + 128, 16, FourCC("DXT1"), 8, 8, &image));
  EXPECT_FALSE(DecodeDXT(good.data() + 128, 64, FourCC("DXT2"), 4, 4, &image));
}
