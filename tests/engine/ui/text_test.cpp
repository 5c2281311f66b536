// krText: decoding, layout on one line and word-wrapped, icons, colours, clipping, hit tests,
// editing and drawing through the device.
#include "engine/render/kr_fontbase.h"
#include "engine/ui/kr_text.h"
#include "tests/engine/render/support/grid_font.h"
#include "tests/engine/render/support/recording_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TextTest : public ::testing::Test {
protected:
  void SetUp() override {
    dev.recording = false;
    dev.AddFont(new GridFont);
    SetCurrentDevice(&dev);
  }
  void TearDown() override { SetCurrentDevice(nullptr); }

  // Positions of the laid-out nodes that take room, as "x,y" per character.
  static std::vector<std::string> Places(const krText& t) {
    std::vector<std::string> out;
    for (const krText::defTextNode& n : t.nodes)
      if (n.w != 0) out.push_back(FormatArgs("%g,%g", n.relX, n.relY));
    return out;
  }
  static std::vector<int32_t> LineStarts(const krText& t) {
    std::vector<int32_t> out;
    for (const krText::defTextLine& l : t.lines) out.push_back(l.firstChar);
    return out;
  }

  RecordingDevice dev;
  krText text;
};

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0xFFFF0000;

KRRECTF Box(float x, float y, float w, float h) {
  return KRRECTF{x, y, x + w, y + h};
}

} // namespace

TEST_F(TextTest, DecodesOneNodePerCharacterWithAByteMap) {
  text.SetText("a\xA4\xA4"
               "b\xA4",
               0, nullptr, false);
  // a, 中, b and a lead byte at the very end, which stands alone.
  ASSERT_EQ(text.nodes.count, 4);
  EXPECT_EQ(text.map.count, 5);
  EXPECT_EQ(text.nodes[1].code, 0xA4A4);
  EXPECT_EQ(text.nodes[3].code, 0x00A4);
  std::vector<int32_t> bytes, trail;
  for (int32_t i = -1; i <= 5; ++i) bytes.push_back(text.GetCharBytes(i));
  for (int32_t i = 0; i < 5; ++i) trail.push_back(text.IsTrailByte(i));
  EXPECT_EQ(bytes, (std::vector<int32_t>{0, 1, 2, 2, 1, 1, 0}));
  EXPECT_EQ(trail, (std::vector<int32_t>{0, 0, 1, 0, 0}));
  for (int32_t i = 0; i < text.nodes.count; ++i) EXPECT_EQ(text.map[text.nodes[i].charIndex], i);
  EXPECT_EQ(text.GetLastCharBytes(), 1);
  EXPECT_EQ(text.GetLastCharCode(), 0x00A4);
  // Glyphs and sizes come from the font: 16 for the two-byte character, the cell for drawing.
  EXPECT_EQ(text.nodes[1].glyph, 1000 + 0xA4A4);
  EXPECT_EQ(text.nodes[1].w, 16);
  EXPECT_EQ(text.nodes[0].h, 16);
  EXPECT_EQ(text.nodes[0].drawW, 16);
}

TEST_F(TextTest, EmptyTextClearsEverythingIncludingIcons) {
  text.SetText("a:)", 0, nullptr, false);
  text.AddIcon(":)", 7, 10, 10);
  ASSERT_EQ(text.icons.count, 1);
  text.SetText("", 0, nullptr, false);
  float w = -1, h = -1;
  text.GetExtent(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(text.icons.count, 0);
  EXPECT_EQ(text.GetLength(), 0);
  EXPECT_EQ(text.GetLineCount(), 0);
  EXPECT_EQ(text.GetLastCharBytes(), 0);
}

TEST_F(TextTest, WithoutABoxTheTextIsOneLine) {
  text.SetText("ab\ncd\xA4\xA4", 0, nullptr, true);
  EXPECT_EQ(text.GetLineCount(), 1);
  EXPECT_EQ(Places(text), (std::vector<std::string>{"0,0", "8,0", "16,0", "24,0", "32,0", "40,0"}));
  float w, h;
  text.GetExtent(w, h);
  EXPECT_EQ(w, 56);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(text.lines[0].charCount, 7);
  // Nothing is shown until a clip is given.
  EXPECT_EQ(text.shown.count, 0);
  KRRECTF clip{0, 0, w, h};
  text.SetClip(&clip);
  EXPECT_EQ(text.shown.count, 6);
}

TEST_F(TextTest, WrapBreaksBetweenWordsAfterTheFirstSpace) {
  struct {
    const char* value;
    float boxWidth;
    std::vector<int32_t> lineStarts;
  } cases[] = {
      {"aaaa bbbb", 56, {0, 5}},                // the whole word moves down
      {"aaaaaaaaaa", 56, {0, 7}},               // no space yet: between characters
      {"aa bbbbbbbbbb", 56, {0, 3, 10}},        // a word longer than the line still breaks
      {"WW", 16, {0, 1}},                       // a character wider than the box keeps its line
      {"ab", 15, {0}},                          // box narrower than the em: no wrapping
      {"\xA4\xA4\xA4\xA4\xA4\xA4", 40, {0, 4}}, // two-byte characters break anywhere
  };
  for (const auto& c : cases) {
    KRRECTF box = Box(0, 0, c.boxWidth, 100);
    text.SetText(c.value, 0, &box, true);
    EXPECT_EQ(LineStarts(text), c.lineStarts) << c.value;
    // Line byte counts run from one line's start to the next, the last to the end.
    int32_t total = 0;
    for (const krText::defTextLine& l : text.lines) total += l.charCount;
    EXPECT_EQ(total, text.GetLength()) << c.value;
  }
  KRRECTF box = Box(0, 0, 56, 100);
  text.SetText("aaaa bbbb", 0, &box, true);
  EXPECT_EQ(text.lines[1].y, 16);
  EXPECT_EQ(text.nodes[5].relX, 0);
  EXPECT_EQ(text.nodes[5].relY, 16);
}

TEST_F(TextTest, LineFeedsKeepTheColumnUnlessACarriageReturnCameFirst) {
  KRRECTF box = Box(0, 0, 200, 100);
  text.SetText("ab\ncd", 0, &box, true);
  EXPECT_EQ(LineStarts(text), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(text.nodes[3].relX, 16); // the column where "ab" ended
  EXPECT_EQ(text.nodes[3].relY, 16);
  text.SetText("ab\r\ncd", 0, &box, true);
  EXPECT_EQ(LineStarts(text), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(text.nodes[4].relX, 0);
  EXPECT_EQ(text.nodes[4].relY, 16);
}

TEST_F(TextTest, TabsAdvanceToTheNextStop) {
  KRRECTF box = Box(0, 0, 200, 100);
  text.SetText("i\tx", 0, &box, true);
  EXPECT_EQ(text.tabWidth, 32); // twice the em width
  EXPECT_EQ(text.nodes[2].relX, 32);
  text.SetText("i\tx", 0, nullptr, false);
  EXPECT_EQ(text.nodes[2].relX, 32);
  text.SetText("aaaa\tx", 0, nullptr, false);
  EXPECT_EQ(text.nodes[5].relX, 64);
}

// Measuring without nodes must give what a laid-out line gives, whatever the text and spacing.
TEST_F(TextTest, MeasureLineMatchesTheExtentOfALaidOutLine) {
  const char* texts[] = {
      "",       "abc",          "W i W", "a\tb", "\t\t", "ab\tWWW\tc", "\xA4\x48\xA4\x68",
      "ab\xA4", "x\xA4\x48\tW", " "};
  for (krRDevBase* device : {(krRDevBase*)&dev, (krRDevBase*)nullptr}) {
    SetCurrentDevice(device);
    for (float spacing : {0.0f, 3.0f}) {
      for (const char* value : texts) {
        krText laidOut, measured;
        laidOut.charSpacing = measured.charSpacing = spacing;
        laidOut.SetText(value, 0, nullptr, true);
        float w = -1, h = -1, mw = -1, mh = -1;
        laidOut.GetExtent(w, h);
        measured.MeasureLine(value, 0, mw, mh);
        SCOPED_TRACE(
            FormatArgs("text \"%s\", spacing %g, device %d", value, spacing, device != nullptr));
        EXPECT_EQ(mw, w);
        EXPECT_EQ(mh, h);
        EXPECT_EQ(measured.tabWidth, laidOut.tabWidth);
        EXPECT_TRUE(measured.nodes.count == 0) << "measuring builds no nodes";
      }
    }
  }
  SetCurrentDevice(&dev);
}

TEST_F(TextTest, SpacingsAndWrapChangesLayOutAgain) {
  KRRECTF box = Box(10, 20, 56, 100);
  text.SetText("aaaa bbbb", 0, &box, false);
  EXPECT_EQ(text.GetLineCount(), 1);
  text.SetWrap(true);
  EXPECT_EQ(text.GetLineCount(), 2);
  text.SetSpacing(2, 4);
  EXPECT_EQ(text.nodes[1].relX, 10);
  EXPECT_EQ(text.nodes[0].relY, 4);
  EXPECT_EQ(text.lines[1].y, 20); // line height 16 + line spacing 4
  EXPECT_EQ(text.nodes[0].rect.left, 10);
  EXPECT_EQ(text.nodes[0].rect.top, 24);
}

TEST_F(TextTest, IconsReplaceTheirKeys) {
  text.SetText("a:)b", 0, nullptr, false);
  float uv[4] = {0.25f, 0.5f, 0.75f, 1};
  ASSERT_NE(text.AddIconRect(":)", 77, 20, 18, uv), nullptr);
  EXPECT_EQ(Places(text), (std::vector<std::string>{"0,0", "8,0", "28,0"}));
  const krText::defTextNode& icon = text.nodes[1];
  EXPECT_EQ(icon.glyph, 77);
  EXPECT_EQ(icon.w, 20);
  EXPECT_EQ(icon.drawH, 18);
  EXPECT_EQ(text.GetCharBytes(1), 2);
  EXPECT_EQ(text.GetCharBytes(2), 2);
  EXPECT_TRUE(text.IsTrailByte(2));
  text.SetColor(kRed);
  EXPECT_EQ(text.nodes[0].colors[0], kRed);
  EXPECT_EQ(icon.colors[0], 0xFFFFFFFFu);
  // Icons survive a new text and are put over it again; ClearIcons takes them off.
  text.SetText(":):)", 0, nullptr, false);
  EXPECT_EQ(Places(text), (std::vector<std::string>{"0,0", "20,0"}));
  text.ClearIcons();
  EXPECT_EQ(Places(text).size(), 4u);
  EXPECT_EQ(text.AddIcon("", 1, 1, 1), nullptr);
  EXPECT_EQ(text.AddIcon(nullptr, 1, 1, 1), nullptr);
}

TEST_F(TextTest, IconKeysMatchWholeCharactersOnly) {
  // 一 is A4 40: its second byte is '@'. Only the '@' of its own stands for the icon.
  text.SetText("\xA4@@", 0, nullptr, false);
  text.AddIcon("@", 5, 30, 16);
  ASSERT_EQ(text.nodes.count, 2);
  EXPECT_EQ(text.nodes[0].glyph, 1000 + 0x40A4);
  EXPECT_EQ(text.nodes[1].glyph, 5);
  // Overlapping matches of one key: the first wins, the rest of it stays.
  text.ClearIcons();
  text.SetText("aaa", 0, nullptr, false);
  text.AddIcon("aa", 6, 30, 16);
  EXPECT_EQ(Places(text), (std::vector<std::string>{"0,0", "30,0"}));
  EXPECT_EQ(text.nodes[2].glyph, 1000 + 'a');
  EXPECT_EQ(text.GetCharBytes(2), 1);
}

TEST_F(TextTest, ColourRangesStayInsideTheText) {
  text.SetText("abcde", 0, nullptr, false);
  text.SetColorRange(kRed, 3, 100);
  text.SetColorRange(kBlue, -2, 3);
  std::vector<uint32_t> colors;
  for (const krText::defTextNode& n : text.nodes) colors.push_back(n.colors[2]);
  EXPECT_EQ(colors, (std::vector<uint32_t>{kBlue, 0xFFFFFFFF, 0xFFFFFFFF, kRed, kRed}));
  text.SetColorOf(kBlue, "cd");
  EXPECT_EQ(text.nodes[2].colors[0], kBlue);
  EXPECT_EQ(text.nodes[3].colors[0], kBlue);
  text.SetColorOf(kRed, "");
  text.SetColorOf(kRed, nullptr);
  EXPECT_EQ(text.nodes[2].colors[0], kBlue);
  const uint32_t four[4] = {1, 2, 3, 4};
  text.SetColors(four);
  EXPECT_EQ(text.nodes[4].colors[3], 4u);
}

TEST_F(TextTest, HitTestsFindShownCharactersAndWords) {
  text.SetText("ab cd", 0, nullptr, false);
  text.SetPos(100, 50);
  KRRECTF clip{100, 50, 140, 66};
  text.SetClip(&clip);
  EXPECT_EQ(text.HitTest(100, 50), 0);
  EXPECT_EQ(text.HitTest(108.5f, 60), 1);
  EXPECT_EQ(text.HitTest(99, 60), -1);
  EXPECT_EQ(text.HitTest(120, 67), -1);
  int32_t start = -1;
  EXPECT_EQ(text.HitWord(133, 55, start), 2); // on 'd'
  EXPECT_EQ(start, 3);
  EXPECT_EQ(text.HitWord(118, 55, start), 3); // on the space: it and the word after it
  EXPECT_EQ(start, 2);
  EXPECT_EQ(text.HitWord(0, 0, start), 0);
  KRRECTF r;
  ASSERT_TRUE(text.GetCharRect(4, r));
  EXPECT_EQ(r.left, 132);
  EXPECT_EQ(r.bottom, 66);
  EXPECT_FALSE(text.GetCharRect(5, r));
}

TEST_F(TextTest, ClippingShowsOnlyWholeCharactersInside) {
  KRRECTF box = Box(0, 0, 32, 100);
  text.SetText("aaaabbbbcccc", 0, &box, true);
  ASSERT_EQ(text.GetLineCount(), 3);
  EXPECT_EQ(text.shown.count, 12);
  KRRECTF clip{8, 0, 32, 32}; // drops column 0 and the third line
  text.SetClip(&clip);
  EXPECT_EQ(text.shown.count, 6);
  float w, h;
  text.GetClippedExtent(w, h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  text.SetClip(nullptr);
  EXPECT_EQ(text.shown.count, 12);
  // Moving keeps the clip relative to the text.
  text.SetPos(50, 50);
  EXPECT_EQ(text.shown.count, 12);
  EXPECT_EQ(text.nodes[0].drawRect.right, 66);
}

TEST_F(TextTest, DrawsShownNodesWithTheirColoursAndTextures) {
  text.SetText("a:)", 0, nullptr, false);
  float uv[4] = {0, 0, 0.5f, 0.5f};
  text.AddIconRect(":)", 9, 12, 12, uv);
  text.SetColor(kRed);
  text.SetPos(5, 6);
  KRRECTF clip{0, 0, 100, 100};
  text.SetClip(&clip);
  dev.recording = true;
  text.Draw();
  EXPECT_EQ(dev.Texts(), (std::vector<std::string>{
                             "SetQuadColors(0xFF0000FF,0xFF0000FF,0xFF0000FF,0xFF0000FF)",
                             FormatArgs("SetTexture(%d,0)", 1000 + 'a'),
                             "DrawRect(5,6,21,22)",
                             "SetQuadTexRect(0,0,0.5,0.5,0)",
                             "SetQuadColors(0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF)",
                             "SetTexture(9,0)",
                             "DrawRect(13,6,25,18)",
                             "ResetQuadTexCoords(0)",
                         }));
}

// GridFont's metrics with its glyphs in page textures, as the program's fonts keep them: 'a' has
// ink in columns 3 to 8 and rows 2 to 12 of its cell, every other character none.
class PagedGridFont : public GridFont {
public:
  int32_t CreateGlyph(uint16_t unit) override {
    MarkCreated(unit);
    std::vector<uint16_t> cell(16 * 16, 0xFFF0);
    for (int32_t y = 2; y <= 12 && unit == 'a'; ++y)
      for (int32_t x = 3; x <= 8; ++x) cell[y * 16 + x] = 0xFFFF;
    return StoreGlyphCell(unit, cell.data(), 0);
  }
};

TEST_F(TextTest, GlyphsDrawTheirInkFromTheFontsPageAndIconsTheirWholePicture) {
  auto* paged = new PagedGridFont;
  const int32_t font = dev.AddFont(paged);
  text.SetText("ab:)", font, nullptr, false);
  text.AddIcon(":)", 9, 12, 12); // no rectangle: the whole picture
  KRRECTF clip{0, 0, 100, 100};
  text.SetClip(&clip);
  float part[4], uv[4];
  ASSERT_TRUE(paged->GetGlyphQuad('a', part, uv));
  // The ink with one clear texel around it.
  EXPECT_EQ(std::vector<float>(part, part + 4), (std::vector<float>{2, 1, 10, 14}));
  const int32_t page = paged->GlyphTexture('a');
  ASSERT_GT(page, 0);
  EXPECT_EQ(paged->GlyphTexture('b'), page);
  dev.recording = true;
  text.Draw();
  // 'b' shows nothing and is not drawn; the icon covers ':' and ')'.
  EXPECT_EQ(dev.Texts({"SetQuadTexRect", "SetTexture", "DrawRect", "ResetQuadTexCoords"}),
            (std::vector<std::string>{
                FormatArgs("SetQuadTexRect(%g,%g,%g,%g,0)", uv[0], uv[1], uv[2], uv[3]),
                FormatArgs("SetTexture(%d,0)", page), "DrawRect(2,1,10,14)",
                "ResetQuadTexCoords(0)", "SetTexture(9,0)", "DrawRect(16,0,28,12)"}));
}

TEST_F(TextTest, EditingMovesColoursWithTheirCharacters) {
  text.SetText("abc", 0, nullptr, false);
  text.SetColor(kRed);
  text.InsertChars(0, "x", 1);
  EXPECT_STREQ(text.GetText(), "xabc");
  EXPECT_EQ(text.nodes[0].colors[0], 0xFFFFFFFFu);
  EXPECT_EQ(text.nodes[1].colors[0], kRed);
  EXPECT_EQ(text.nodes[3].colors[0], kRed);
  text.SetColorRange(kBlue, 3, 1); // c
  text.DeleteChars(1, 2);          // a, b
  EXPECT_STREQ(text.GetText(), "xc");
  EXPECT_EQ(text.nodes[1].colors[0], kBlue);
  // Out of range edits do nothing; a count past the end deletes to the end.
  text.InsertChars(3, "y", 1);
  text.InsertChars(-1, "y", 1);
  text.DeleteChars(2, 1);
  EXPECT_STREQ(text.GetText(), "xc");
  text.InsertChars(2, "\xA4\xA4", 2);
  EXPECT_EQ(text.nodes.count, 3);
  text.DeleteChars(1, 50);
  EXPECT_STREQ(text.GetText(), "x");
  text.FillChars('*', 0, 9);
  EXPECT_STREQ(text.GetText(), "*");
}

TEST_F(TextTest, CopyFromTakesTextSpacingsAndColours) {
  KRRECTF box = Box(3, 4, 56, 40);
  text.SetText("aaaa bbbb", 0, &box, true);
  text.SetSpacing(1, 2);
  text.SetColorRange(kRed, 5, 4);
  krText copy;
  copy.CopyFrom(text);
  EXPECT_STREQ(copy.GetText(), "aaaa bbbb");
  EXPECT_EQ(copy.charSpacing, 1);
  EXPECT_EQ(copy.GetLineCount(), 2);
  EXPECT_EQ(copy.x, 3);
  EXPECT_EQ(copy.nodes[6].colors[0], kRed);
  EXPECT_EQ(copy.nodes[0].colors[0], 0xFFFFFFFFu);
}

TEST(TextWithoutDevice, MeasuresWithDefaultsAndDrawsNothing) {
  SetCurrentDevice(nullptr);
  krText text;
  text.SetText("abc", 0, nullptr, false);
  EXPECT_EQ(text.tabWidth, 32);
  EXPECT_EQ(text.GetEmWidth(), 16);
  EXPECT_EQ(text.GetLineHeight(), 16);
  float w, h;
  text.GetExtent(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  text.Draw();
  // A font index the device does not have gives the same defaults.
  RecordingDevice dev;
  SetCurrentDevice(&dev);
  text.SetText("abc", 3, nullptr, false);
  EXPECT_EQ(text.GetEmWidth(), 16);
  EXPECT_EQ(text.nodes[0].w, 0);
  SetCurrentDevice(nullptr);
}
