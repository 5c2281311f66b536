// The picture decoders' fuzz seed corpora (tests/fuzz/corpus/{png,jpeg,bmp,tga,dds}/).
//
// The seeds are made by SeedFiles below. To write them again after a change:
//   test_image --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpora*'
// Seeds named ok_* must decode and bad_* must be refused; the check below keeps them that way,
// so the fuzzers start from files that reach deep into each decoder.
#include "engine/image/kr_dds.h"
#include "engine/image/kr_image.h"
#include "tests/engine/image/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Seeds = std::vector<std::pair<std::string, Bytes>>;

// These strings serve twice: as folder names under the corpus and as the keys that SeedFiles and
// Decodes compare against.
const char* const kFormats[] = {"png", "jpeg", "bmp", "tga", "dds"};

// Gives width * height * channels bytes, row by row with channels interleaved. Values wrap at 256.
// Some callers use it merely as a byte source of the right length.
Bytes Gradient(uint32_t width, uint32_t height, int channels) {
  Bytes out;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) out.push_back((uint8_t)(x * 16 + y * 8 + c * 40));
  return out;
}

// Takes the bytes by value, so the caller's file is untouched. The min matters: resize alone would
// pad a shorter file with zeros instead of leaving it as it is.
Bytes Cut(Bytes bytes, size_t keep) {
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

Seeds PngSeeds() {
  Seeds seeds;
  seeds.push_back({"ok_rgb.png", SimplePng(5, 4, 3, Gradient(5, 4, 3))});
  seeds.push_back({"ok_rgba.png", SimplePng(4, 4, 4, Gradient(4, 4, 4))});
  PngFixture palette;
  palette.width = 4, palette.height = 2, palette.colourType = 3;
  palette.samples = {0, 1, 2, 3, 3, 2, 1, 0};
  palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  // Two alphas for four palette entries; the decoder has to treat the remaining two as opaque.
  palette.transparency = {0, 100};
  seeds.push_back({"ok_palette_trns.png", EncodePng(palette)});
  PngFixture grey;
  grey.width = 8, grey.height = 2, grey.colourType = 0, grey.bitDepth = 2;
  for (int i = 0; i < 16; ++i) grey.samples.push_back((uint16_t)(i % 4));
  seeds.push_back({"ok_grey2.png", EncodePng(grey)});
  PngFixture deep;
  // At 3 x 3 the second and third interlace passes hold no pixels, so this seed also covers
  // skipped passes.
  deep.width = 3, deep.height = 3, deep.colourType = 4, deep.bitDepth = 16, deep.interlaced = true;
  for (int i = 0; i < 18; ++i) deep.samples.push_back((uint16_t)(i * 3000));
  seeds.push_back({"ok_grey_alpha16_interlaced.png", EncodePng(deep)});
  PngFixture composed;
  composed.width = 2, composed.height = 2, composed.colourType = 6, composed.gamma = 100000;
  composed.samples = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 4};
  composed.background = {0, 200, 0, 100, 0, 50};
  seeds.push_back({"ok_gamma_background.png", EncodePng(composed)});
  // The signature and IHDR take 33 bytes and the IDAT length and type 8 more, so 60 leaves at most
  // 19 bytes of compressed data.
  seeds.push_back({"bad_cut.png", Cut(SimplePng(5, 4, 3, Gradient(5, 4, 3)), 60)});
  return seeds;
}

Seeds JpegSeeds() {
  Seeds seeds;
  seeds.push_back({"ok_rgb.jpg", EncodeJpeg(16, 8, 3, Gradient(16, 8, 3), 75)});
  seeds.push_back({"ok_grey.jpg", EncodeJpeg(8, 8, 1, Gradient(8, 8, 1), 75)});
  seeds.push_back({"ok_progressive.jpg", EncodeJpeg(16, 16, 3, Gradient(16, 16, 3), 60, true)});
  seeds.push_back({"ok_cmyk.jpg", EncodeJpeg(8, 8, 4, Gradient(8, 8, 4), 60)});
  // Refused only while the encoder's output is longer than 200 bytes, since Cut returns a shorter
  // file whole.
  seeds.push_back({"bad_cut.jpg", Cut(EncodeJpeg(16, 8, 3, Gradient(16, 8, 3), 75), 200)});
  return seeds;
}

Seeds BmpSeeds() {
  Seeds seeds;
  BmpFixture eight;
  eight.width = 3, eight.height = 2, eight.bits = 8, eight.coloursUsed = 4;
  eight.palette = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  // Index 9 lies past the four palette entries, yet the file must still decode.
  eight.pixels = {0, 1, 2, 3, 9, 1};
  seeds.push_back({"ok_8bit.bmp", EncodeBmp(eight)});
  BmpFixture v5 = eight;
  // Pixel data now starts at 14 + 124 + 16 + 4 = 158, so a decoder has to follow the stored
  // offset.
  v5.headerBytes = 124, v5.gap = 4, v5.topDown = true;
  seeds.push_back({"ok_8bit_v5_topdown.bmp", EncodeBmp(v5)});
  BmpFixture colour;
  colour.width = 5, colour.height = 3, colour.pixels = Gradient(5, 3, 3);
  seeds.push_back({"ok_24bit.bmp", EncodeBmp(colour)});
  // 54 header bytes plus 16 leave exactly one of the three padded rows (15 pixel bytes and 1 of
  // padding).
  seeds.push_back({"bad_cut.bmp", Cut(EncodeBmp(colour), 70)});
  return seeds;
}

Seeds TgaSeeds() {
  Seeds seeds;
  TgaFixture raw;
  raw.width = 4, raw.height = 3, raw.pixels = Gradient(4, 3, 3);
  seeds.push_back({"ok_raw24.tga", EncodeTga(raw)});
  TgaFixture rle;
  rle.width = 4, rle.height = 3, rle.bits = 32, rle.type = 10, rle.descriptor = 0x10;
  rle.pixels = Fill(4, 3, {1, 2, 3, 4});
  // First bytes become 0,0,0,1,1,1,2,2 and the last row keeps 1. Stored from the bottom right,
  // that packs into runs of 4, 2, 3 and 3 pixels, the third crossing a row end.
  for (int i = 0; i < 8; ++i) rle.pixels[(size_t)i * 4] = (uint8_t)(i / 3);
  seeds.push_back({"ok_rle32_bottom_up_mirrored.tga", EncodeTga(rle)});
  TgaFixture id;
  id.width = 2, id.height = 2, id.bits = 16, id.id = "seed", id.pixels = Gradient(2, 2, 2);
  seeds.push_back({"ok_id16.tga", EncodeTga(id)});
  TgaFixture cut = rle;
  // 0x82 repeats one pixel three times; 0x05 then announces six literal pixels (24 bytes) but two
  // bytes follow.
  cut.data = {0x82, 1, 2, 3, 4, 0x05, 1, 2};
  seeds.push_back({"bad_runs_cut.tga", EncodeTga(cut)});
  return seeds;
}

Seeds DdsSeeds() {
  Seeds seeds;
  seeds.push_back({"ok_dxt1_mips.dds", EncodeDds(Dxt1Fixture(8, 4, 4))});
  DdsFixture cube = Dxt1Fixture(4, 4, 3, 6);
  cube.fourCC = FourCC("DXT5");
  Bytes blocks;
  // A DXT5 block has 16 bytes against 8 for DXT1, so the data must double: 6 faces * 3 levels * 8
  // = 144 becomes 288.
  for (size_t i = 0; i < cube.data.size() * 2; ++i) blocks.push_back((uint8_t)(i * 7));
  cube.data = blocks;
  seeds.push_back({"ok_cube_dxt5.dds", EncodeDds(cube)});
  DdsFixture dxt3;
  dxt3.width = 8, dxt3.height = 8, dxt3.fourCC = FourCC("DXT3"), dxt3.data = Gradient(8, 8, 1);
  seeds.push_back({"ok_dxt3.dds", EncodeDds(dxt3)});
  DdsFixture volume;
  volume.width = 2, volume.height = 2, volume.depth = 2, volume.mipCount = 2;
  volume.formatFlags = 0x41, volume.bits = 32, volume.caps2 = 0x200000;
  // 36 bytes: 2 * 2 * 2 pixels of 4 bytes for the first level, then one pixel for the second.
  volume.data = Gradient(9, 4, 1);
  seeds.push_back({"ok_volume_argb.dds", EncodeDds(volume)});
  DdsFixture rgb565;
  rgb565.width = 3, rgb565.height = 2, rgb565.formatFlags = 0x40, rgb565.bits = 16;
  rgb565.masks[0] = 0xF800, rgb565.masks[1] = 0x07E0, rgb565.masks[2] = 0x001F;
  rgb565.data = Gradient(3, 2, 2);
  seeds.push_back({"ok_r5g6b5.dds", EncodeDds(rgb565)});
  DdsFixture dxt2 = Dxt1Fixture(4, 4, 0);
  dxt2.fourCC = FourCC("DXT2");
  seeds.push_back({"bad_dxt2.dds", EncodeDds(dxt2)});
  // 128 header bytes plus 12, short of the 16 that the two blocks of the first level need.
  seeds.push_back({"bad_cut.dds", Cut(EncodeDds(Dxt1Fixture(8, 4, 4)), 140)});
  return seeds;
}

// A name that matches none of the four tests falls through to the DDS seeds, so a new format needs
// its own line here.
Seeds SeedFiles(const std::string& format) {
  if (format == "png") return PngSeeds();
  if (format == "jpeg") return JpegSeeds();
  if (format == "bmp") return BmpSeeds();
  if (format == "tga") return TgaSeeds();
  return DdsSeeds();
}

fs::path CorpusFolder(const std::string& format) {
  return fs::path(ORBIN_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / format;
}

// The name goes along because krImage picks its decoder from the last three letters. That is why
// seeds in the jpeg folder end in .jpg.
bool Decodes(const std::string& format, const std::string& name, const Bytes& bytes) {
  if (format == "dds") {
    KRDDS dds;
    return dds.Load(bytes.data(), name.c_str(), (int32_t)bytes.size());
  }
  krImage image;
  return image.Load(bytes.data(), name.c_str(), (int32_t)bytes.size());
}

} // namespace

// Overwrites seeds of the same name but deletes nothing, so a renamed seed leaves its old file
// behind and the check below still reads it.
TEST(FuzzSeeds, DISABLED_WriteSeedCorpora) {
  for (const char* format : kFormats) {
    const fs::path folder = CorpusFolder(format);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : SeedFiles(format))
      std::ofstream(folder / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  }
}

TEST(FuzzSeeds, GoodSeedsDecodeAndBadSeedsAreRefused) {
  for (const char* format : kFormats) {
    SCOPED_TRACE(format);
    int good = 0, bad = 0;
    for (const auto& entry : fs::directory_iterator(CorpusFolder(format))) {
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(name);
      std::ifstream in(entry.path(), std::ios::binary);
      // The extra parentheses around the first argument keep this from being parsed as a function
      // declaration.
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // With start position 0, rfind matches only at the front of the name. Any other prefix
      // counts as bad.
      const bool ok = name.rfind("ok_", 0) == 0;
      EXPECT_EQ(Decodes(format, name, bytes), ok);
      ++(ok ? good : bad);
    }
    // Guards against a folder that lost its seeds, where the loop would pass without testing much.
    // The BMP and TGA generators make exactly three good seeds and one bad, so dropping one there
    // means changing these limits.
    EXPECT_GE(good, 3);
    EXPECT_GE(bad, 1);
  }
}

// The generator's own files pass the same check, so a rewrite cannot produce a useless corpus.
TEST(FuzzSeeds, GeneratedSeedsDecodeAsNamed) {
  for (const char* format : kFormats) {
    for (const auto& [name, bytes] : SeedFiles(format)) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Decodes(format, name, bytes), name.rfind("ok_", 0) == 0);
    }
  }
}
