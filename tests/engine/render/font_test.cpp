// Platform fonts: matching, glyph rasterising checked by pixels, the glyph cache in device
// textures, and string drawing.
#include "engine/core/kr_file.h"
#include "engine/render/kr_font.h"
#include "engine/render/kr_fontbase.h"
#include "platform/codepage.h"
#include "platform/font_raster.h"
#include "tests/engine/render/support/recording_device.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The program's font 0, "新細明體", and two characters in code page 950.
const char* const kFont0 = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";
constexpr uint16_t kZhong = 0xA4A4; // 中 (bytes A4 A4)
constexpr uint16_t kXin = 0x73B7;   // 新 (bytes B7 73)

// A glyph's cell of its recorded page texture, as 16-bit pixels.
struct defGlyphImage {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
  int32_t Alpha(int32_t x, int32_t y, krColorOrder order) const {
    uint16_t p = pixels[(size_t)y * width + x];
    return order == krColorOrder::ARGB ? p >> 12 : p & 0xF;
  }
  int32_t Covered(krColorOrder order) const {
    int32_t n = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) n += Alpha(x, y, order) > 0;
    return n;
  }
};

// The texture coordinates of a glyph's whole cell: the part that shows, widened to the cell.
bool CellRect(const krFontBase& font, uint16_t unit, float uv[4]) {
  float part[4];
  if (!font.GetGlyphQuad(unit, part, uv) || font.PageSide() <= 0) return false;
  const float side = (float)font.PageSide();
  uv[0] -= part[0] / side;
  uv[1] -= part[1] / side;
  uv[2] = uv[0] + font.cellWidth / side;
  uv[3] = uv[1] + font.cellHeight / side;
  return true;
}

// A page's 4-byte pixel as the 16-bit glyph pixel it was widened from.
uint16_t Narrow(const uint8_t* bgra, krColorOrder order) {
  const uint16_t b = bgra[0] / 17, g = bgra[1] / 17, r = bgra[2] / 17, a = bgra[3] / 17;
  return order == krColorOrder::ARGB ? (uint16_t)(a << 12 | r << 8 | g << 4 | b)
                                     : (uint16_t)(r << 12 | g << 8 | b << 4 | a);
}

defGlyphImage CellImage(const RecordingDevice& dev, const krFontBase& font, uint16_t unit,
                        krColorOrder order = krColorOrder::RGBA) {
  defGlyphImage image;
  float uv[4];
  if (!CellRect(font, unit, uv)) return image;
  std::vector<uint8_t> bytes = dev.Region(font.GlyphTexture(unit), uv);
  image.width = (int32_t)font.cellWidth;
  image.height = (int32_t)font.cellHeight;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    EXPECT_EQ(bytes[i] % 17, 0) << "every channel is a widened 4-bit value";
    image.pixels.push_back(Narrow(&bytes[i], order));
  }
  return image;
}

// Coverage of a raster glyph's column, top to bottom.
int32_t ColumnRun(const defRasterGlyph& g, int32_t x) {
  int32_t rows = 0;
  for (int32_t y = 0; y < g.height; ++y) rows += g.coverage[(size_t)y * g.width + x] > 96;
  return rows;
}

std::vector<std::string> DrawRects(const RecordingDevice& dev) {
  return dev.Texts({"DrawRect"});
}

std::string Utf8Of(const char* text, size_t n) {
  std::string out(2 * n, '\0');
  out.resize(Cp950ToUtf8(text, n, out.data(), out.size()));
  return out;
}

} // namespace

TEST(FontRaster, Font0MatchesAChineseFaceWhoseGlyphsAreNotBoxes) {
  std::string name = Utf8Of(kFont0, std::strlen(kFont0));
  EXPECT_EQ(name, "新細明體");
  FontRaster raster;
  ASSERT_TRUE(raster.Open(name.c_str(), 12, 1, 16)) << "no font installed";
  EXPECT_TRUE(raster.HasGlyph(0x4E2D)) << raster.Family() << " has no Chinese glyphs";

  defRasterGlyph zhong, notdef, latin;
  ASSERT_TRUE(raster.Rasterise(0x4E2D, &zhong));
  ASSERT_TRUE(raster.RasteriseNotdef(&notdef));
  ASSERT_TRUE(raster.Rasterise('A', &latin));
  EXPECT_TRUE(zhong.found);
  EXPECT_TRUE(latin.found);
  ASSERT_GT(zhong.width, 4);
  ASSERT_GT(zhong.height, 6);
  EXPECT_GT(latin.width * latin.height, 0);
  EXPECT_NE(zhong.coverage, notdef.coverage);
  // 中 is a long vertical stroke through a box: its strongest column runs (almost) the full
  // height near the middle, which no notdef box has.
  int32_t best = 0, bestRows = -1;
  for (int32_t x = 0; x < zhong.width; ++x)
    if (ColumnRun(zhong, x) > bestRows) bestRows = ColumnRun(zhong, x), best = x;
  EXPECT_GE(bestRows, zhong.height - 1);
  EXPECT_GT(best, zhong.width / 4);
  EXPECT_LT(best, zhong.width - zhong.width / 4);
  int32_t notdefMiddle = notdef.width > 0 ? ColumnRun(notdef, notdef.width / 2) : 0;
  EXPECT_LT(notdefMiddle, notdef.height - 1);
}

TEST(FontRaster, FallsBackForCodePointsTheFaceLacks) {
  FontRaster raster;
  ASSERT_TRUE(raster.Open("DejaVu Sans", 12, 400));
  EXPECT_NE(raster.Family().find("DejaVu"), std::string::npos) << raster.Family();
  EXPECT_FALSE(raster.HasGlyph(0x4E2D));
  defRasterGlyph zhong, notdef;
  ASSERT_TRUE(raster.Rasterise(0x4E2D, &zhong));
  ASSERT_TRUE(raster.RasteriseNotdef(&notdef));
  EXPECT_TRUE(zhong.found);
  EXPECT_NE(zhong.coverage, notdef.coverage);
  // A private-use code point no installed face has comes back as the notdef glyph.
  defRasterGlyph missing;
  ASSERT_TRUE(raster.Rasterise(0xF8FF0, &missing));
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.coverage, notdef.coverage);
}

TEST(FontRaster, RefusesBadHeightsAndClosedUse) {
  FontRaster raster;
  EXPECT_FALSE(raster.Open("DejaVu Sans", 0, 400));
  EXPECT_FALSE(raster.Open("DejaVu Sans", FontRaster::kMaxPixelHeight + 1, 400));
  defRasterGlyph g;
  EXPECT_FALSE(raster.Rasterise('A', &g));
  EXPECT_EQ(raster.Advance('A'), 0);
}

TEST(FontCodepage, FaceNamesAndCharacters) {
  EXPECT_EQ(Utf8Of("Ab\xA4\xA4", 4), "Ab中");
  // A lead byte at the end, or before a byte that is no trail byte, starts no character.
  EXPECT_EQ(Utf8Of("a\xA4", 2), "a?");
  EXPECT_EQ(Utf8Of("\xA4\x0A"
                   "b",
                   3),
            "?\nb");
  EXPECT_EQ(Cp950ToCodePoint("\xA4\xA4", 2), 0x4E2Du);
  EXPECT_EQ(Cp950ToCodePoint("\xA4\xA4", 3), 0u);
  EXPECT_EQ(Cp950ToCodePoint("ab", 2), 0u); // two characters
}

TEST(Font, UnitsToCodePoints) {
  struct {
    uint16_t unit;
    uint32_t codePoint;
  } cases[] = {
      {'A', 0x41}, {kZhong, 0x4E2D}, {kXin, 0x65B0}, {0x40A4, 0x4E00}, // 一 is A4 40
      {0x00A4, 0},                                                     // a lead byte alone
      {0x0AA4, 0},                                                     // not a trail byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(krFont::UnitToCodePoint(c.unit), c.codePoint) << std::hex << c.unit;
}

TEST(Font, CellSizesFollowTheDevice) {
  struct {
    krColorOrder order;
    int32_t height, cell;
  } cases[] = {{krColorOrder::RGBA, 12, 16}, {krColorOrder::ARGB, 12, 18},
               {krColorOrder::RGBA, 16, 16}, {krColorOrder::ARGB, 16, 18},
               {krColorOrder::RGBA, 1, 2},   {krColorOrder::RGBA, 17, 32}};
  for (const auto& c : cases) {
    RecordingDevice dev(c.order);
    krFont font(&dev);
    ASSERT_TRUE(font.Create(kFont0, c.height, 400));
    EXPECT_EQ(font.cellWidth, (float)c.cell) << c.height;
    EXPECT_EQ(font.cellHeight, (float)c.cell);
    EXPECT_EQ(font.defaultAdvance, (float)c.height);
    EXPECT_EQ(font.lineHeight, (float)c.height);
    EXPECT_EQ(font.glyphCount, krFontBase::kGlyphSlots);
  }
}

TEST(Font, GlyphCellsCarryTheCoverageInTheDevicesLayout) {
  for (krColorOrder order : {krColorOrder::RGBA, krColorOrder::ARGB}) {
    RecordingDevice dev(order);
    krFont font(&dev);
    ASSERT_TRUE(font.Create(kFont0, 12, 400));
    int32_t zhong = font.GetGlyph(kZhong, nullptr, nullptr);
    int32_t latin = font.GetGlyph('A', nullptr, nullptr);
    int32_t space = font.GetGlyph(' ', nullptr, nullptr);
    int32_t box = font.GetGlyph(0x00A4, nullptr, nullptr); // no character: the notdef glyph
    ASSERT_GT(zhong, 0);
    EXPECT_EQ(latin, zhong) << "the glyphs share one page";
    EXPECT_EQ(space, zhong);
    EXPECT_EQ(box, zhong);
    // The page: 1024 x 1024 4-byte pixels holding the cells in a grid, a clear texel between them.
    const defRecordedTexture& t = dev.textures[(size_t)zhong];
    int32_t cell = order == krColorOrder::ARGB ? 18 : 16;
    EXPECT_EQ(t.width, 1024);
    EXPECT_EQ(t.height, 1024);
    EXPECT_EQ(t.bytesPerPixel, 4);
    EXPECT_EQ(t.format, kFormatA8R8G8B8);
    EXPECT_EQ(t.flags, kTex2D);
    EXPECT_EQ(t.filter, order == krColorOrder::ARGB ? 2 : 0);
    float uv[4];
    ASSERT_TRUE(CellRect(font, kZhong, uv));
    EXPECT_FLOAT_EQ(uv[0], 0) << "the first cell";
    ASSERT_TRUE(CellRect(font, 'A', uv));
    EXPECT_FLOAT_EQ(uv[0], (float)(cell + 1) / 1024) << "the next one";

    defGlyphImage zi = CellImage(dev, font, kZhong, order), li = CellImage(dev, font, 'A', order);
    defGlyphImage si = CellImage(dev, font, ' ', order), bi = CellImage(dev, font, 0x00A4, order);
    ASSERT_EQ(zi.pixels.size(), (size_t)(cell * cell));
    // White everywhere; only alpha varies.
    for (uint16_t p : zi.pixels)
      EXPECT_EQ(order == krColorOrder::ARGB ? (p & 0x0FFF) : (p & 0xFFF0),
                order == krColorOrder::ARGB ? 0x0FFF : 0xFFF0);
    EXPECT_GT(zi.Covered(order), 20);
    EXPECT_GT(li.Covered(order), 8);
    EXPECT_EQ(si.Covered(order), 0);
    EXPECT_NE(zi.pixels, bi.pixels);
    // Glyphs hang from the top-left of the cell: the Direct3D layout keeps a clear border.
    if (order == krColorOrder::ARGB) {
      for (int32_t x = 0; x < cell; ++x) EXPECT_EQ(zi.Alpha(x, 0, order), 0);
    }
    // 'A' stands on the baseline, well inside the cell.
    int32_t lowest = -1;
    for (int32_t y = 0; y < li.height; ++y)
      for (int32_t x = 0; x < li.width; ++x)
        if (li.Alpha(x, y, order) > 0) lowest = y;
    EXPECT_GT(lowest, 4);
    EXPECT_LT(lowest, cell - 2);
  }
}

TEST(Font, BoldWeightDrawsHeavierGlyphs) {
  RecordingDevice dev;
  krFont regular(&dev), bold(&dev);
  ASSERT_TRUE(regular.Create("DejaVu Sans", 16, 400));
  ASSERT_TRUE(bold.Create("DejaVu Sans", 16, 700));
  auto ink = [&](krFont& f) {
    f.GetGlyph('H', nullptr, nullptr);
    defGlyphImage image = CellImage(dev, f, 'H');
    int32_t sum = 0;
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x) sum += image.Alpha(x, y, krColorOrder::RGBA);
    return sum;
  };
  EXPECT_GT(ink(bold), ink(regular) * 11 / 10);
}

TEST(Font, DrawStringMovesThePenByAdvancesAndLineBreaks) {
  RecordingDevice dev;
  krFont font(&dev);
  ASSERT_TRUE(font.Create(kFont0, 12, 400));
  float a = font.widths[(uint8_t)'a'], c = font.widths[(uint8_t)'c'];
  ASSERT_GT(a, 0);
  for (uint16_t unit : std::vector<uint16_t>{'a', 'b', 'c', 'd', kZhong, kXin})
    font.GetGlyph(unit, nullptr, nullptr);
  // The part of a glyph's cell that shows, with the cell's top-left at (x, y).
  auto rect = [&](float x, float y, uint16_t unit) {
    float part[4], uv[4];
    EXPECT_TRUE(font.GetGlyphQuad(unit, part, uv));
    return FormatArgs("DrawRect(%g,%g,%g,%g)", x + part[0], y + part[1], x + part[2], y + part[3]);
  };

  // a, b, carriage return, line feed, c, d at (10, 20): c lands at (10, 32).
  font.DrawString(10, 20, "ab\r\ncd", 6);
  EXPECT_EQ(DrawRects(dev), (std::vector<std::string>{rect(10, 20, 'a'), rect(10 + a, 20, 'b'),
                                                      rect(10, 32, 'c'), rect(10 + c, 32, 'd')}));
  // A lone line feed keeps the column.
  dev.ClearCalls();
  font.DrawString(0, 0, "a\nc", 3);
  EXPECT_EQ(DrawRects(dev), (std::vector<std::string>{rect(0, 0, 'a'), rect(a, 12, 'c')}));
  // A two-byte character advances by the em width, whatever its picture's width.
  dev.ClearCalls();
  font.DrawString(0, 0,
                  "\xA4\xA4"
                  "a\xB7\x73",
                  5);
  EXPECT_EQ(DrawRects(dev), (std::vector<std::string>{rect(0, 0, kZhong), rect(12, 0, 'a'),
                                                      rect(12 + a, 0, kXin)}));
  // A lead byte with nothing behind it ends the text.
  dev.ClearCalls();
  font.DrawString(0, 0, "a\xA4", 2);
  EXPECT_EQ(DrawRects(dev).size(), 1u);
  // Each draw binds the glyph's page first and draws the part of the glyph's cell that shows; the
  // quad's coordinates are the caller's again afterwards. A glyph that shows nothing (a space) is
  // not drawn.
  const defDeviceCall* last = dev.Last("DrawRect");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->texture, font.GlyphTexture('a'));
  float part[4], uv[4];
  ASSERT_TRUE(font.GetGlyphQuad('a', part, uv));
  EXPECT_GT(part[1], 0) << "the rows above the letter are left out";
  EXPECT_EQ(last->quad[0].uv[0][0], uv[0]);
  EXPECT_EQ(last->quad[2].uv[0][1], uv[3]);
  EXPECT_EQ(krSharedQuad[2].uv[0][0], 1.0f);
  dev.ClearCalls();
  font.DrawString(0, 0, "a a", 3);
  EXPECT_EQ(dev.Count("DrawRect"), 2);
  // Nothing for a null text or a zero length.
  dev.ClearCalls();
  font.DrawString(0, 0, nullptr, 4);
  font.DrawString(0, 0, "abc", 0);
  EXPECT_EQ(dev.Count("DrawRect"), 0);
}

TEST(Font, EachGlyphIsCreatedOnceAndReleasedThroughTheDevice) {
  RecordingDevice dev;
  auto* font = new krFont(&dev);
  ASSERT_TRUE(font->Create(kFont0, 12, 400));
  font->DrawString(0, 0, "\xA4\xA4\xA4\xA4xx", 6);
  EXPECT_EQ(dev.Count("CreateTexture"), 1) << "one page";
  EXPECT_EQ(dev.Count("UpdateTexture"), 2) << "two glyph cells";
  EXPECT_EQ(font->TextureCount(), 1);
  EXPECT_EQ(dev.liveTextures, 1);
  int32_t listed = dev.AddFont(font);
  dev.DrawText(listed, 0, 0, "x\xA4\xA4");
  EXPECT_EQ(dev.Count("UpdateTexture"), 2);
  dev.ClearFonts(); // deletes the font, which deletes its glyphs
  EXPECT_EQ(dev.liveTextures, 0);
}

TEST(Font, FailedTexturesDrawUntexturedAndAreNotRetried) {
  RecordingDevice dev;
  dev.failTextures = true;
  krFont font(&dev);
  ASSERT_TRUE(font.Create(kFont0, 12, 400));
  font.DrawString(0, 0, "zz", 2);
  EXPECT_EQ(dev.Count("CreateTexture"), 1);
  EXPECT_EQ(dev.Count("DrawRect"), 2);
  EXPECT_EQ(dev.Last("DrawRect")->texture, 0);
}

TEST(Font, ARefusedFontIsEmptyAndDrawsNothing) {
  RecordingDevice dev;
  krFont font(&dev);
  ASSERT_TRUE(font.Create(kFont0, 12, 400));
  EXPECT_FALSE(font.Create(kFont0, krFont::kMaxHeight + 1, 400));
  EXPECT_EQ(font.glyphCount, 0);
  font.DrawString(0, 0, "abc", 3);
  EXPECT_EQ(dev.Count("DrawRect"), 0);
  EXPECT_EQ(font.GetGlyph('a', nullptr, nullptr), 0);
  // Height 0 means the default 12; a null face is the default face.
  EXPECT_TRUE(font.Create(nullptr, 0, 0));
  EXPECT_EQ(font.lineHeight, 12.0f);
}

TEST(Font, PreloadCreatesTheGlyphsOfATextFile) {
  TempDir tmp;
  const std::string path = tmp / "preload.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "ab\xA4\xA4"
           "a";
  }
  RecordingDevice dev;
  krFont font(&dev);
  ASSERT_TRUE(font.Create(kFont0, 12, 400));
  EXPECT_EQ(font.Preload(path.c_str()), 4);
  EXPECT_EQ(dev.Count("UpdateTexture"), 3) << "a cell for each of a, b and 中";
  EXPECT_TRUE(font.IsCreated(kZhong));
  EXPECT_EQ(font.Preload("no/such/file.txt"), -1);
}
