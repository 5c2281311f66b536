// Font files: reading, the checks every record passes, glyph textures from the bitmaps, the
// font-file command, and the fuzz seed corpus.
//
// The seeds in tests/fuzz/corpus/fontfile/ are made by SeedFiles below. To write them again:
//   test_render --gtest_also_run_disabled_tests --gtest_filter='*WriteFontFileSeeds*'
// Seeds named ok_* must read and bad_* must be refused.
#include "engine/render/kr_fontfile.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds small font files in memory with EncodeFontFile and checks what krFontFile makes of them.
// SampleFile holds three glyphs whose pixel values follow a formula, so a test computes the pixels
// it expects instead of storing them. Drawing goes to a RecordingDevice, which notes calls and
// keeps texture bytes; Cell reads a glyph's cell back from it and Wide gives the value to compare.
// After Read a bitmap waits in the font until its character is asked for, so a test calls GetGlyph
// before it looks at the texture. SeedFiles feeds both the corpus check and the disabled test that
// writes the corpus, which keeps the two in step.
defFontFileGlyph Glyph(uint16_t unit, uint8_t w, uint8_t h, uint8_t base) {
  defFontFileGlyph g;
  g.unit = unit;
  g.width = w;
  g.height = h;
  // Steps of 16 move the upper four bits by one, so neighbouring pixels still differ once reduced
  // to 4 bits. The cast wraps: with base 1, pixel 16 is 257 and becomes 1 again.
  for (int32_t i = 0; i < w * h; ++i) g.coverage.push_back((uint8_t)(base + i * 16));
  return g;
}

// Advances run from 3 to 7 and differ between neighbouring characters, so a table read one entry
// off shows up: 'A' is 65 and gets 3, 'q' is 113 and gets 6.
std::vector<int32_t> Advances() {
  std::vector<int32_t> a(256);
  for (int32_t c = 0; c < 256; ++c) a[(size_t)c] = 3 + c % 5;
  return a;
}

// A 6 x 7 glyph for 'A', a 2 x 3 one for 中 (A4 A4), and a 4 x 5 space last.
Bytes SampleFile() {
  std::vector<int32_t> advances = Advances();
  return EncodeFontFile({Glyph('A', 6, 7, 1), Glyph(0xA4A4, 2, 3, 100), Glyph(' ', 4, 5, 0)}, 8, 10,
                        advances.data());
}

// Overwrites four bytes in place in the machine's byte order. The offset need not be aligned, but
// at + 4 must lie within the vector.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

// The 4-byte pixels of a glyph's whole cell in its page texture (rows top-down), as 32-bit words.
std::vector<uint32_t> Cell(const RecordingDevice& dev, const krFontBase& font, uint16_t unit) {
  float part[4], uv[4];
  // The font is const here, so callers have GetGlyph place the character first. Without a quad the
  // result is empty, which a size check catches.
  if (!font.GetGlyphQuad(unit, part, uv)) return {};
  const float side = (float)font.PageSide();
  // The quad covers just the part of the cell that shows, and part[0] and part[1] say how many
  // pixels into the cell it starts. Stepping back by them gives the cell's own corner, which the
  // two right-hand values below are then built on.
  uv[0] -= part[0] / side;
  uv[1] -= part[1] / side;
  uv[2] = uv[0] + font.cellWidth / side;
  uv[3] = uv[1] + font.cellHeight / side;
  std::vector<uint8_t> bytes = dev.Region(font.GlyphTexture(unit), uv);
  std::vector<uint32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// A glyph pixel as the page holds it: each 4-bit channel widened to 8 bits, blue first.
uint32_t Wide(uint8_t coverage, krColorOrder order) {
  // Alpha is the top four bits in ARGB order and the lowest four in RGBA. The shift binds tighter
  // than the mask, so the mask applies to the shifted value.
  const uint32_t alpha =
      (uint32_t)(GlyphPixel(coverage, order) >> (order == krColorOrder::ARGB ? 12 : 0) & 0xF);
  // Multiplying by 17 repeats the four bits: 0x6 becomes 0x66 and 0xF becomes 0xFF. Colour stays
  // white whatever the coverage, so only alpha carries the glyph.
  return alpha * 17 << 24 | 0xFFFFFF;
}

using Seeds = std::vector<std::pair<std::string, Bytes>>;

Seeds SeedFiles() {
  Seeds seeds;
  Bytes sample = SampleFile();
  seeds.push_back({"ok_sample.krf", sample});
  std::vector<int32_t> advances = Advances();
  // The last record here is 0 x 0, so a font whose final glyph has no pixels must still read, as
  // must one that names 'x' twice.
  seeds.push_back({"ok_duplicate_and_empty.krf",
                   EncodeFontFile({Glyph('x', 3, 3, 5), Glyph('x', 4, 2, 9), Glyph('.', 0, 0, 0)},
                                  4, 4, advances.data())});
  // The glyph is as large as its cell, which shows that the size limit includes the cell size
  // itself.
  seeds.push_back(
      {"ok_full_cell.krf", EncodeFontFile({Glyph(0x40A4, 16, 16, 7)}, 16, 16, advances.data())});
  Bytes cut(sample.begin(), sample.begin() + (ptrdiff_t)(sample.size() - 5));
  seeds.push_back({"bad_cut.krf", cut});
  Bytes wide = sample;
  // A record header is one word: character in the low 16 bits, then width, then height. This makes
  // 0x07090041, where only the width differs from the good file.
  PutU32(wide, 4, 'A' | 9u << 16 | 7u << 24); // 9 columns in an 8-wide cell
  seeds.push_back({"bad_wider_than_cell.krf", wide});
  Bytes count = sample;
  // The largest positive count passes a sign check, so it must fail against the bytes that are
  // really there.
  PutU32(count, 0, 0x7FFFFFFF);
  seeds.push_back({"bad_count.krf", count});
  return seeds;
}

} // namespace

TEST(FontFile, ReadsRecordsCellAndAdvances) {
  Bytes file = SampleFile();
  // No device is given: reading only needs the bytes, as textures are made later.
  krFontFile font;
  ASSERT_TRUE(font.Read(file.data(), (int32_t)file.size(), "sample"));
  EXPECT_EQ(font.glyphCount, 3);
  EXPECT_EQ(font.cellWidth, 8.0f);
  EXPECT_EQ(font.cellHeight, 10.0f);
  // The last record's size is the em width and the line height.
  EXPECT_EQ(font.defaultAdvance, 4.0f);
  EXPECT_EQ(font.lineHeight, 5.0f);
  EXPECT_EQ(font.GetBitmapWidth(), 4);
  EXPECT_EQ(font.GetBitmapHeight(), 5);
  EXPECT_EQ(font.widths[(uint8_t)'A'], (float)(3 + 'A' % 5));
  // The table in the file says 7, 3 and 6 for these characters, so 4 shows that the reader puts
  // the em width in their place.
  for (int c : {9, 10, 13}) EXPECT_EQ(font.widths[c], 4.0f) << c;
  EXPECT_EQ(font.WaitingCount(), 3);
}

TEST(FontFile, GlyphsAreEachRecordsOwnBitmapInTheCell) {
  Bytes file = SampleFile();
  for (krColorOrder order : {krColorOrder::RGBA, krColorOrder::ARGB}) {
    RecordingDevice dev(order);
    krFontFile font(&dev);
    ASSERT_TRUE(font.Read(file.data(), (int32_t)file.size()));
    int32_t advance = 0, height = 0;
    int32_t a = font.GetGlyph('A', &advance, &height);
    // The handle must be above 0, since 0 is what untextured drawing passes to SetTexture. It also
    // serves as the index into the recorded textures below.
    ASSERT_GT(a, 0);
    EXPECT_EQ(advance, 3 + 'A' % 5);
    // The height reported is the font's line height, 5, although this glyph has 7 rows.
    EXPECT_EQ(height, 5);
    const defRecordedTexture& t = dev.textures[(size_t)a];
    // With a clear texel between them, cells take 9 x 11. A 256-pixel page would hold 28 x 23 =
    // 644 of them, short of the 1024 a page aims for; 512 pixels hold 56 x 46 = 2576.
    EXPECT_EQ(t.width, 512) << "a page of 8 x 10 cells";
    EXPECT_EQ(t.height, 512);
    EXPECT_EQ(t.format, kFormatA8R8G8B8);
    EXPECT_EQ(t.flags, kTex2D);
    EXPECT_EQ(t.pool, 1);
    EXPECT_EQ(t.filter, 1);
    // 'A' is 6 x 7 although the last record is 4 x 5: every pixel of it arrives, row by row.
    std::vector<uint32_t> px = Cell(dev, font, 'A');
    ASSERT_EQ(px.size(), 80u);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        // The row step is the glyph's own width, 6. At x = 2, y = 3 the value is 1 + 20 * 16 =
        // 321, which wraps to 65. Cell pixels outside the bitmap must be clear.
        uint8_t coverage = x < 6 && y < 7 ? (uint8_t)(1 + (y * 6 + x) * 16) : 0;
        EXPECT_EQ(px[(size_t)y * 8 + x], Wide(coverage, order)) << x << "," << y;
      }
    int32_t zhong = font.GetGlyph(0xA4A4, &advance, nullptr);
    EXPECT_EQ(advance, 4); // two-byte characters advance by the em width
    EXPECT_EQ(zhong, a) << "on the same page";
    px = Cell(dev, font, 0xA4A4);
    // Row 0 of this 2-wide glyph holds 100 and 116. Its second row starts one cell width later, at
    // index 8, with 100 + 2 * 16 = 132, and index 2 is already outside the bitmap.
    EXPECT_EQ(px[0], Wide(100, order));
    EXPECT_EQ(px[1], Wide(116, order));
    EXPECT_EQ(px[8], Wide(132, order));
    EXPECT_EQ(px[2], Wide(0, order));
    // Two of the three bitmaps have gone to the page; the space was not asked for and still waits.
    EXPECT_EQ(font.WaitingCount(), 1);
  }
}

TEST(FontFile, CharactersWithoutBitmapDrawUntexturedOnce) {
  Bytes file = SampleFile();
  RecordingDevice dev;
  krFontFile font(&dev);
  ASSERT_TRUE(font.Read(file.data(), (int32_t)file.size()));
  font.DrawString(1, 2, "qq", 2);
  EXPECT_EQ(dev.Count("CreateTexture"), 0);
  // The character counts as created although no texture was made for it.
  EXPECT_TRUE(font.IsCreated('q'));
  // Each rectangle is a whole 8 x 10 cell. The advance of 'q' is 6, so the second one runs from x
  // = 7 to x = 15.
  EXPECT_EQ(
      dev.Texts({"SetTexture", "DrawRect"}),
      (std::vector<std::string>{"SetTexture(0,0)", "DrawRect(1,2,9,12)", "SetTexture(0,0)",
                                FormatArgs("DrawRect(%g,2,%g,12)", 1.0 + font.widths[(uint8_t)'q'],
                                           9.0 + font.widths[(uint8_t)'q'])}));
}

TEST(FontFile, ALaterRecordReplacesAnEarlierOne) {
  std::vector<int32_t> advances = Advances();
  Bytes file = EncodeFontFile({Glyph('x', 3, 3, 5), Glyph('x', 2, 2, 200)}, 4, 4, advances.data());
  RecordingDevice dev;
  krFontFile font(&dev);
  ASSERT_TRUE(font.Read(file.data(), (int32_t)file.size()));
  EXPECT_EQ(font.WaitingCount(), 1);
  font.GetGlyph('x', nullptr, nullptr);
  std::vector<uint32_t> px = Cell(dev, font, 'x');
  EXPECT_EQ(px[0], Wide(200, krColorOrder::RGBA));
  // The third column was inked by the earlier 3-wide glyph and lies outside the later 2-wide one,
  // so a clear pixel here proves nothing of the first remains.
  EXPECT_EQ(px[2], Wide(0, krColorOrder::RGBA));
  EXPECT_EQ(font.WaitingCount(), 0);
}

TEST(FontFile, RefusesEveryMalformedFileWhole) {
  Bytes good = SampleFile();
  // Record offsets: count at 0, 'A' header at 4 (42 bytes), 中 at 50 (6), space at 60 (20).
  const size_t cellAt = 84;
  // Each patch replaces one word of a fresh copy, so a case has one fault. The oversized space,
  // for example, claims 255 * 255 = 65025 pixel bytes, far more than follow it.
  struct {
    const char* what;
    size_t at;
    uint32_t value;
  } patches[] = {
      {"negative count", 0, 0xFFFFFFFF},
      {"no records", 0, 0},
      {"count beyond the bytes", 0, 1000},
      {"record wider than the cell", 4, 'A' | 9u << 16 | 7u << 24},
      {"record taller than the cell", 4, 'A' | 6u << 16 | 11u << 24},
      {"record running past the data", 60, ' ' | 255u << 16 | 255u << 24},
      {"cell width 0", cellAt, 0},
      {"negative cell height", cellAt + 4, 0xFFFFFFF0},
      {"cell too large", cellAt, krFontFile::kMaxCell + 1},
  };
  RecordingDevice dev;
  for (const auto& p : patches) {
    Bytes bad = good;
    PutU32(bad, p.at, p.value);
    krFontFile font(&dev);
    EXPECT_FALSE(font.Read(bad.data(), (int32_t)bad.size())) << p.what;
    // Refusal must be complete: records read before the fault was met may not stay behind.
    EXPECT_EQ(font.glyphCount, 0) << p.what;
    EXPECT_EQ(font.WaitingCount(), 0) << p.what;
  }
  // Every cut of a good file is refused too.
  for (size_t n = 0; n < good.size(); ++n) {
    krFontFile font(&dev);
    EXPECT_FALSE(font.Read(good.data(), (int32_t)n)) << n;
  }
  krFontFile font(&dev);
  EXPECT_FALSE(font.Read(nullptr, 100));
  // A refused read leaves an earlier good font empty as well.
  ASSERT_TRUE(font.Read(good.data(), (int32_t)good.size()));
  // Twelve bytes hold the count, the first header and only 4 of the 42 pixels of 'A'.
  EXPECT_FALSE(font.Read(good.data(), 12));
  EXPECT_EQ(font.glyphCount, 0);
  font.DrawString(0, 0, "A", 1);
  EXPECT_EQ(dev.Count("DrawRect"), 0);
}

TEST(FontFile, ReleaseDeletesTexturesAndWaitingBitmaps) {
  Bytes file = SampleFile();
  RecordingDevice dev;
  krFontFile font(&dev);
  ASSERT_TRUE(font.Read(file.data(), (int32_t)file.size()));
  // Two glyphs move to the page while the third bitmap keeps waiting, so Release has both kinds to
  // clear away.
  font.DrawString(0, 0, "A ", 2);
  EXPECT_EQ(dev.liveTextures, 1) << "the page of both glyphs";
  font.Release();
  EXPECT_EQ(dev.liveTextures, 0);
  EXPECT_EQ(font.glyphCount, 0);
  EXPECT_EQ(font.WaitingCount(), 0);
  EXPECT_FALSE(font.IsCreated('A'));
}

TEST(FontFile, FontFileCommandListsTheFontOrFails) {
  TempDir tmp;
  fs::path path = tmp / "test.krf";
  Bytes file = SampleFile();
  {
    // The inner block closes the stream, so the bytes are in the file before AddFontFile opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());
  }
  RecordingDevice dev;
  int32_t index = AddFontFile(&dev, path.c_str());
  ASSERT_GE(index, 0);
  ASSERT_NE(dev.GetFont(index), nullptr);
  EXPECT_EQ(dev.GetFont(index)->glyphCount, 3);
  EXPECT_EQ(dev.GetFont(index)->device, &dev);
  EXPECT_EQ(AddFontFile(&dev, "no/such/font.krf"), -1);
  {
    // The same path now holds bytes that are no font. The second add must fail without touching
    // the entry the first one made.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "not a font";
  }
  EXPECT_EQ(AddFontFile(&dev, path.c_str()), -1);
  // Neither the missing file nor the bad one may leave an entry in the list.
  EXPECT_EQ(dev.GetFontCount(), 1);
}

TEST(FontFile, SeedCorpusReadsAsNamed) {
  fs::path dir = fs::path(ORBIN_SOURCE_DIR) / "tests/fuzz/corpus/fontfile";
  for (const auto& [name, expected] : SeedFiles()) {
    std::ifstream in(dir / name, std::ios::binary);
    ASSERT_TRUE(in) << name << " is missing: write the seeds again";
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing the bytes first tells an outdated seed apart from a change in what the reader
    // accepts.
    EXPECT_EQ(bytes, expected) << name << " is stale: write the seeds again";
    krFontFile font;
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // name begins with ok_.
    EXPECT_EQ(font.Read(bytes.data(), (int32_t)bytes.size()), name.rfind("ok_", 0) == 0) << name;
  }
}

// The DISABLED_ prefix keeps this out of normal runs, because it overwrites files in the source
// tree.
TEST(FontFile, DISABLED_WriteFontFileSeeds) {
  fs::path dir = fs::path(ORBIN_SOURCE_DIR) / "tests/fuzz/corpus/fontfile";
  fs::create_directories(dir);
  for (const auto& [name, bytes] : SeedFiles()) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  }
}
