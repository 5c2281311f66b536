// The toolbar's colour-keyed pictures and the link button's behaviour, without a display: the
// masking is pure code, and the button's message logic runs without a window.
#include "app/kr_button.h"
#include "app/kr_toolbar.h"
#include "engine/core/kr_file.h"
#include "platform/resources.h"
#include "tools/pictures/shell_pictures.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 3-byte image filled with one colour (blue, green, red).
krImage Filled(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r) {
  krImage image;
  EXPECT_TRUE(image.Create(width, height, 3));
  for (int32_t i = 0; i < width * height; ++i) {
    image.pixels[i * 3] = b, image.pixels[i * 3 + 1] = g, image.pixels[i * 3 + 2] = r;
  }
  return image;
}

void Put(krImage& image, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t* p = image.pixels + ((size_t)y * image.width + x) * image.bpp;
  p[0] = b, p[1] = g, p[2] = r;
}

const uint8_t* At(const gtkui::ToolImageList& list, int32_t x, int32_t y) {
  return &list.rgba[((size_t)y * list.cellWidth * list.count + x) * 4];
}

TEST(ToolbarImagesTest, EveryPixelOfTheFirstPixelsColourIsTransparent) {
  // Magenta at the top left and scattered over the other cells; a near-magenta pixel stays.
  krImage bitmap = Filled(50, 16, 40, 120, 200); // two pixels past the last whole cell
  Put(bitmap, 0, 0, 255, 0, 255);
  Put(bitmap, 20, 7, 255, 0, 255);
  Put(bitmap, 47, 15, 255, 0, 255);
  Put(bitmap, 33, 3, 254, 0, 255);
  gtkui::ToolImageList list;
  ASSERT_TRUE(MakeMaskedImageList(bitmap, 16, &list));
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.cellWidth, 16);
  EXPECT_EQ(list.cellHeight, 16);
  ASSERT_EQ(list.rgba.size(), 48u * 16 * 4);
  int transparent = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 48; ++x) transparent += At(list, x, y)[3] == 0;
  EXPECT_EQ(transparent, 3);
  EXPECT_EQ(At(list, 20, 7)[3], 0);
  EXPECT_EQ(At(list, 47, 15)[3], 0);
  // Opaque pixels keep their colour, now in red, green, blue order.
  const uint8_t* kept = At(list, 33, 3);
  EXPECT_EQ(kept[0], 255);
  EXPECT_EQ(kept[2], 254);
  EXPECT_EQ(kept[3], 255);
  const uint8_t* plain = At(list, 5, 5);
  EXPECT_EQ(plain[0], 200);
  EXPECT_EQ(plain[1], 120);
  EXPECT_EQ(plain[2], 40);

  // The key is whatever the first pixel is: with grey there, magenta is opaque.
  Put(bitmap, 0, 0, 128, 128, 128);
  Put(bitmap, 9, 9, 128, 128, 128);
  ASSERT_TRUE(MakeMaskedImageList(bitmap, 16, &list));
  EXPECT_EQ(At(list, 20, 7)[3], 255);
  EXPECT_EQ(At(list, 9, 9)[3], 0);

  // Too narrow for one cell, or no pixels: refused.
  EXPECT_FALSE(MakeMaskedImageList(Filled(15, 16, 0, 0, 0), 16, &list));
  EXPECT_FALSE(MakeMaskedImageList(krImage(), 16, &list));
}

TEST(ToolbarImagesTest, TheBuiltInBitmapHasOneKeyedCellPerCommand) {
  // The drawn bitmap, through the BMP file the build embeds.
  krImage drawn;
  ASSERT_TRUE(DrawToolbarBitmap(&drawn));
  TempDir tmp;
  std::string error;
  ASSERT_TRUE(SaveBMP24((tmp / "t.bmp").c_str(), drawn, &error)) << error;
  krFile file;
  ASSERT_TRUE(file.Open((tmp / "t.bmp").c_str()));
  krImage read;
  ASSERT_TRUE(read.Load(file.start, "t.bmp", file.size));
  ASSERT_EQ(read.bpp, 3);
  EXPECT_EQ(0, std::memcmp(read.pixels, drawn.pixels, (size_t)drawn.size));
  EXPECT_EQ(0, std::memcmp(read.pixels, kToolbarKey, 3)) << "magenta first pixel";

  // Resource 130 as the toolbar loads it: every cell has a picture and a transparent border.
  CKRToolBar bar;
  ASSERT_TRUE(bar.LoadImageList(gtkui::ToolImageKind::Normal, 130, 16));
  const gtkui::ToolImageList* list = bar.ImageList(gtkui::ToolImageKind::Normal);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, (int32_t)ToolbarCell::Count);
  for (int32_t cell = 0; cell < list->count; ++cell) {
    int opaque = 0;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) opaque += At(*list, cell * 16 + x, y)[3] == 255;
    EXPECT_GT(opaque, 40) << "cell " << cell;
    EXPECT_LT(opaque, 256) << "cell " << cell << " has transparent pixels";
  }

  // A missing bitmap leaves the toolbar as it was.
  EXPECT_FALSE(bar.LoadImageList(gtkui::ToolImageKind::Normal, 999, 16));
  EXPECT_FALSE(bar.LoadImageList(gtkui::ToolImageKind::Hot, 130, 200)) << "wider than the bitmap";
  EXPECT_EQ(bar.ImageList(gtkui::ToolImageKind::Normal)->count, (int32_t)ToolbarCell::Count);
  EXPECT_EQ(bar.ImageList(gtkui::ToolImageKind::Hot), nullptr);
}

// Records what the button draws.
struct RecordingPainter : gtkui::Painter {
  std::vector<uint32_t> textColours, lineColours;
  std::string text;
  void Text(int32_t, int32_t, const std::string& utf8, uint32_t colour) override {
    text = utf8;
    textColours.push_back(colour);
  }
  void Line(int32_t, int32_t y0, int32_t, int32_t y1, uint32_t colour) override {
    EXPECT_EQ(y0, y1) << "the underline is level";
    lineColours.push_back(colour);
  }
};

class TestButton : public CKRButton {
public:
  RecordingPainter Draw() {
    RecordingPainter painter;
    Paint(painter, 100, 16);
    return painter;
  }
};

TEST(LinkButtonTest, ColoursAndUnderlineFollowHoverAndLeave) {
  TestButton button;
  button.text = "https://orbin-graph.org/";
  RecordingPainter idle = button.Draw();
  ASSERT_EQ(idle.textColours.size(), 1u);
  EXPECT_EQ(idle.textColours[0], 0xFF0000u) << "blue";
  EXPECT_TRUE(idle.lineColours.empty());
  EXPECT_EQ(idle.text, button.text);

  // A move asks for hover and leave notices once.
  button.SendMessage(win::kMouseMove, 0, win::MakeLParam(3, 4));
  EXPECT_TRUE(button.flags & CKRButton::kTracking);
  EXPECT_FALSE(button.flags & CKRButton::kHover) << "not before the hover notice";
  button.SendMessage(gtkui::kMouseHover, 0, 0);
  RecordingPainter hovered = button.Draw();
  EXPECT_EQ(hovered.textColours[0], 0x800080u) << "purple";
  ASSERT_EQ(hovered.lineColours.size(), 1u);
  EXPECT_EQ(hovered.lineColours[0], 0x800080u);

  button.SendMessage(gtkui::kMouseLeave, 0, 0);
  EXPECT_FALSE(button.flags & (CKRButton::kHover | CKRButton::kTracking));
  RecordingPainter left = button.Draw();
  EXPECT_EQ(left.textColours[0], 0xFF0000u);
  EXPECT_TRUE(left.lineColours.empty());

  // Disabled: grey, and no underline even while hovered.
  button.SetDisabledLook(true);
  button.SendMessage(gtkui::kMouseHover, 0, 0);
  RecordingPainter disabled = button.Draw();
  EXPECT_EQ(disabled.textColours[0], CKRButton::kGreyTextColour);
  EXPECT_TRUE(disabled.lineColours.empty());

  // Pressed while the button is down.
  button.SendMessage(win::kLButtonDown, win::kMkLButton, 0);
  EXPECT_TRUE(button.flags & CKRButton::kPressed);
  button.SendMessage(win::kLButtonUp, 0, 0);
  EXPECT_FALSE(button.flags & CKRButton::kPressed);
}

TEST(LinkButtonTest, AClickOpensOnlyWebLinksThenCallsTheCallback) {
  struct Case {
    const char* target;
    bool opened;
  };
  const Case cases[] = {
      {"", false},                        // an empty target only calls the callback
      {"https://orbin-graph.org/", true}, //
      {"HTTP://127.0.0.1:8765/home.php", true},
      {"file:///etc/passwd", false}, // never a local file or program
      {"javascript:alert(1)", false},
      {"https://", false},                // no host
      {"https://example.org/a b", false}, // a space would split the address
      {"x-scheme-handler://run", false},
  };
  for (const Case& c : cases) {
    TestButton button;
    std::vector<std::string> events;
    button.openLink = [&events](const std::string& url) {
      events.push_back("open " + url);
      return true;
    };
    button.callback = [&events](CKRButton&) { events.push_back("callback"); };
    button.SetLink(c.target);
    EXPECT_EQ((button.flags & CKRButton::kTooltipActive) != 0, c.target[0] != 0) << c.target;
    button.SendMessage(gtkui::kClicked, 0, 0);
    std::vector<std::string> want;
    if (c.opened) want.push_back(std::string("open ") + c.target);
    want.push_back("callback");
    EXPECT_EQ(events, want) << c.target;
  }
}

} // namespace
