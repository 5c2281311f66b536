// Panels, images, animations, buttons and check boxes: their keywords, placement, drawing on the
// recording device, input and write-back.
#include "engine/ui/kr_uianim.h"
#include "engine/ui/kr_uibutton.h"
#include "engine/ui/kr_uicheck.h"
#include "engine/ui/kr_uiimage.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uipanel.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Eight digits with leading zeros is also the form in which the recording device prints colours,
// so the result can be pasted into an expected call such as "SetColor(0x...)" and a failed
// comparison shows readable bytes.
std::string Hex(uint32_t c) {
  return FormatArgs("0x%08X", c);
}

// Counts a window's notifications.
struct Clicks {
  // The counters tell how often each callback ran; order keeps both kinds in one sequence, which
  // the double-click test needs to tell "click, dbclick" from the reverse.
  int click = 0, dbclick = 0;
  std::vector<std::string> order;
  void Click() {
    ++click;
    order.push_back("click");
  }
  void DBClick() {
    ++dbclick;
    order.push_back("dbclick");
  }
};

// The test framework builds a new fixture for each test, so mgr starts without the windows of
// earlier tests. Within one test, though, repeated loads add to the same manager.
class WidgetTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    mgr.Init();
  }
  // Loads the statements and returns the window of that name as T.
  template <typename T> T* Load(const std::string& text, const char* name) {
    // The cast gives null both when no window has the name and when it is of another class. An
    // ASSERT macro cannot be used in a function that returns a value, so the failure is only
    // recorded here and callers must check the pointer before using it.
    LoadText(mgr, text);
    T* w = dynamic_cast<T*>(mgr.FindByName(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The calls of one Draw of the window.
  std::vector<std::string> Drawn(krUIWin* w, std::initializer_list<const char*> names) {
    // Calls recorded while loading or by an earlier Draw are dropped first. The result holds just
    // the calls whose names are asked for, in order, so a listed name that is missing from the
    // expected result also proves that the call was not made.
    device.ClearCalls();
    w->Draw();
    return device.Texts(names);
  }
  // Colours are packed by the device itself, so the expected values follow its channel order
  // instead of repeating it here.
  uint32_t Rgba(int r, int g, int b, int a) { return device.MakeColor(r, g, b, a); }
  krUIMgr mgr;
};

// ---- Panel -------------------------------------------------------------------------------------

TEST_F(WidgetTest, PanelTextTakesTheRestOfTheLineOrItsQuotedPart) {
  // One separator after the keyword is dropped, so the second of two spaces stays in the text.
  // With quotes, what follows the closing quote is ignored, and a bare keyword gives an empty
  // text.
  const std::pair<const char*, const char*> cases[] = {
      {"Text Hello world", "Hello world"},
      {"Text \"a b\" c", "a b"},
      {"Text  two spaces", " two spaces"},
      {"Text", ""},
  };
  for (const auto& [line, shown] : cases) {
    SCOPED_TRACE(line);
    auto* p = Load<krUIPanel>(std::string("Object Panel\n{\nName P\n") + line + "\n}\n", "P");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetText(), shown);
    // Each round loads another panel called P into the same manager. Without the delete the next
    // lookup could return this one with its old text.
    delete p;
  }
}

TEST_F(WidgetTest, FourTextColoursWaitForTheNextTextButOneRecoloursAtOnce) {
  // The colours come after Text on purpose: by then the three character nodes already exist with
  // the default colour.
  auto* p = Load<krUIPanel>("Object Panel\n{\nName P\nText abc\n"
                            "TextColor[4] RGBA(1,2,3,4) RGBA(5,6,7,8) RGBA(9,10,11,12) 0\n}\n",
                            "P");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->text.nodes.count, 3);
  // Still opaque black, because the four-colour form only stores its values; they reach the nodes
  // when SetText builds new ones below.
  EXPECT_EQ(Hex(p->text.nodes[0].colors[0]), Hex(Rgba(0, 0, 0, 255)));
  p->SetText("xy");
  EXPECT_EQ(Hex(p->text.nodes[1].colors[0]), Hex(Rgba(1, 2, 3, 4)));
  EXPECT_EQ(Hex(p->text.nodes[1].colors[2]), Hex(Rgba(9, 10, 11, 12)));
  // The single-colour form does touch existing nodes: the text "xy" is not set again, yet its
  // first node changes, up to its last corner.
  LoadWindowText(*p, "TextColor RGBA(50,60,70,80)\n}\n");
  EXPECT_EQ(Hex(p->text.nodes[0].colors[3]), Hex(Rgba(50, 60, 70, 80)));
}

TEST_F(WidgetTest, ColouredTextSplitsIntoRunsAndDropsItsCodes) {
  auto* p = Load<krUIPanel>("Object Panel\n{\nName P\nTextColor RGBA(1,1,1,255)\n}\n", "P");
  ASSERT_NE(p, nullptr);
  // A colour code is the byte 3 followed by the four bytes of the packed colour, lowest byte
  // first.
  auto code = [](uint32_t c) {
    std::string s(1, '\3');
    for (int k = 0; k < 4; ++k) s += char((c >> (8 * k)) & 0xFF);
    return s;
  };
  const uint32_t red = Rgba(255, 0, 0, 255), blue = Rgba(0, 0, 255, 0);
  const std::string bytes = "ab" + code(red) + "cd" + code(blue) + "e";
  // The length is passed separately because colour bytes may be zero, as they are in red and blue
  // here, and a zero-terminated string would end at the first of them.
  p->SetColoredText(bytes.data(), int32_t(bytes.size()));
  EXPECT_STREQ(p->GetText(), "abcde");
  ASSERT_EQ(p->text.nodes.count, 5);
  // Characters before the first code take the panel's own TextColor. The codes use up no nodes: 12
  // bytes of codes and letters up to "d" still make only four nodes.
  const uint32_t expect[] = {Rgba(1, 1, 1, 255), Rgba(1, 1, 1, 255), red, red, blue};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Hex(p->text.nodes[i].colors[0]), Hex(expect[i])) << i;
  // A code cut short ends the text; a copy keeps the colours.
  const std::string cut = "ab" + code(red) + "c\3\1\2";
  p->SetColoredText(cut.data(), int32_t(cut.size()));
  EXPECT_STREQ(p->GetText(), "abc");
  p->SetColoredText(bytes.data(), int32_t(bytes.size()));
  // The copy is not added to a parent, so the test owns it and must delete it.
  krUIWin* copy = p->Clone();
  auto* panelCopy = dynamic_cast<krUIPanel*>(copy);
  ASSERT_NE(panelCopy, nullptr);
  EXPECT_STREQ(panelCopy->GetText(), "abcde");
  // Node 2 is "c", the first character after the red code, so this shows that the copy took the
  // coloured runs and not just the plain text.
  EXPECT_EQ(Hex(panelCopy->text.nodes[2].colors[0]), Hex(red));
  delete copy;
}

TEST_F(WidgetTest, PanelPaintsItsBackgroundThenItsPicture) {
  auto* p = Load<krUIPanel>("Object Panel\n{\nName P\nRectWH 10 20 30 40\n}\n", "P");
  ASSERT_NE(p, nullptr);
  const std::string grey = Hex(Rgba(200, 200, 200, 255));
  // The background covers the whole window rectangle, border included: 10 + 30 = 40 and 20 + 40 =
  // 60.
  EXPECT_EQ(
      Drawn(p, {"SetTexture", "SetQuadColors", "DrawRect"}),
      (std::vector<std::string>{
          "SetTexture(0,0)", "SetQuadColors(" + grey + "," + grey + "," + grey + "," + grey + ")",
          "DrawRect(10,20,40,60)"}));
  // With a picture and no background the picture fills the client area.
  LoadWindowText(*p, "DrawClient false\nImage pic.png\n}\n");
  // The picture lies inside the default border of 1, so 10,20,40,60 shrinks to 11,21,39,59. The
  // texture rectangle is set before the draw and reset after it, so that it does not carry over to
  // the next quad.
  EXPECT_EQ(Drawn(p, {"SetQuadTexRect", "SetTexture", "DrawRect", "ResetQuadTexCoords"}),
            (std::vector<std::string>{"SetQuadTexRect(0,0,1,1,0)", "SetTexture(0,0)",
                                      "DrawRect(11,21,39,59)", "ResetQuadTexCoords(0)"}));
  // An empty name switches the picture off again.
  p->SetImage("");
  EXPECT_EQ(Drawn(p, {"DrawRect"}), std::vector<std::string>{});
}

TEST_F(WidgetTest, BevelsShiftTheBorderColourBytesWithWrapAround) {
  auto* p = Load<krUIPanel>("Object Panel\n{\nName P\nRectWH 0 0 10 10\nDrawClient false\n"
                            "BorderColor RGBA(250,10,10,255)\nBevel Raise\n}\n",
                            "P");
  ASSERT_NE(p, nullptr);
  // Each colour byte is shifted by 50 on its own, modulo 256, and alpha is left alone: 250 + 50 =
  // 300 wraps to 44, and 10 - 50 = -40 wraps to 216. Clamping, or a carry into the neighbouring
  // byte, would give other values.
  const std::string light = Hex(Rgba(44, 60, 60, 255)), dark = Hex(Rgba(200, 216, 216, 255));
  // A raised bevel is two open lines of three points each, the light one first and the dark one
  // over the bottom and right edges.
  EXPECT_EQ(Drawn(p, {"SetColor", "DrawPolyline"}),
            (std::vector<std::string>{"SetColor(" + light + ")", "DrawPolyline(3,12,1)",
                                      "SetColor(" + dark + ")", "DrawPolyline(3,12,1)"}));
  const defDeviceCall* last = device.Last("DrawPolyline");
  ASSERT_EQ(last->points.size(), 3u); // the bottom and right edges
  EXPECT_FLOAT_EQ(last->points[0].y, 10);
  EXPECT_FLOAT_EQ(last->points[2].x, 10);
  EXPECT_FLOAT_EQ(last->points[2].y, 0);
  // Lowering swaps the two colours and keeps the order in which the edges are drawn.
  LoadWindowText(*p, "Bevel lower\n}\n");
  EXPECT_EQ(Drawn(p, {"SetColor"}),
            (std::vector<std::string>{"SetColor(" + dark + ")", "SetColor(" + light + ")"}));
  // A plain line uses the border colour unshifted and needs a single outline of five points, the
  // last one closing the rectangle.
  LoadWindowText(*p, "Bevel Line\n}\n");
  EXPECT_EQ(Drawn(p, {"SetColor", "DrawPolyline"}),
            (std::vector<std::string>{"SetColor(" + Hex(Rgba(250, 10, 10, 255)) + ")",
                                      "DrawPolyline(5,12,1)"}));
  // The flag wins over the bevel: the Line setting is still in force, yet nothing is drawn.
  LoadWindowText(*p, "DrawBorder false\n}\n");
  EXPECT_EQ(Drawn(p, {"DrawPolyline"}), std::vector<std::string>{});
}

TEST_F(WidgetTest, PicturesAndTextsArePlacedByTheirAlignment) {
  // With BorderWidth 0 the client area equals the window, 100 by 60, so the expected numbers below
  // need no correction for the border.
  auto* p = Load<krUIPanel>("Object Panel\n{\nName P\nBorderWidth 0\nRectWH 0 0 100 60\n"
                            "ImageWH 20 10\n}\n",
                            "P");
  ASSERT_NE(p, nullptr);
  struct Case {
    const char* w;
    const char* h;
    KRRECTF image;
    float textX, textY; // with no font the text is 0 wide and one 16-pixel line high
  };
  // Left and Top centre the picture on the quarter point, not on the edge: 100 / 4 - 20 / 2 = 15
  // and 60 / 4 - 10 / 2 = 10. Right and Bottom use three quarters: 75 - 10 = 65 and 45 - 5 = 40.
  // Client stretches the picture over the whole area. Text does go to the edges, so Bottom gives
  // 60 - 16 = 44, and for text Client means the same as Center: (60 - 16) / 2 = 22.
  const Case cases[] = {
      {"Left", "Top", {15, 10, 35, 20}, 0, 0},
      {"Right", "Bottom", {65, 40, 85, 50}, 100, 44},
      {"Center", "Center", {40, 25, 60, 35}, 50, 22},
      {"Client", "Client", {0, 0, 100, 60}, 50, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.w) + " " + c.h);
    LoadWindowText(*p, std::string("ImageAlignWH ") + c.w + " " + c.h + "\nTextAlignW " + c.w +
                           "\nTextAlignH " + c.h + "\n}\n");
    EXPECT_FLOAT_EQ(p->imageRect.left, c.image.left);
    EXPECT_FLOAT_EQ(p->imageRect.top, c.image.top);
    EXPECT_FLOAT_EQ(p->imageRect.right, c.image.right);
    EXPECT_FLOAT_EQ(p->imageRect.bottom, c.image.bottom);
    EXPECT_FLOAT_EQ(p->textX, c.textX);
    EXPECT_FLOAT_EQ(p->textY, c.textY);
  }
  // Alignments of the other axis leave a coordinate as it was.
  LoadWindowText(*p, "ImageAlignWH Top Left\nTextAlignW Top\nTextAlignH Left\n}\n");
  // These are the values left by the last row of the table, so a new last row would change what is
  // expected here.
  EXPECT_FLOAT_EQ(p->imageRect.left, 0);
  EXPECT_FLOAT_EQ(p->textX, 50);
  EXPECT_FLOAT_EQ(p->textY, 22);
}

TEST_F(WidgetTest, AlphaReachesTheColourBytesAndTheChildren) {
  auto* p = Load<krUIPanel>("Object Panel\n{\nName P\nColor RGBA(10,20,30,40)\n"
                            "Object Image\n{\nName I\nColor RGBA(1,2,3,4)\n}\n}\n",
                            "P");
  ASSERT_NE(p, nullptr);
  auto* image = dynamic_cast<krUIImage*>(mgr.FindByName("I"));
  ASSERT_NE(image, nullptr);
  p->SetAlpha(0.5f);
  // The alpha byte is replaced, not scaled by its old value: 0.5 * 255 = 127.5 is cut to 127
  // whether the colour came with alpha 40, 255 or, in the child image, 4.
  EXPECT_EQ(Hex(p->colors[3]), Hex(Rgba(10, 20, 30, 127)));
  EXPECT_EQ(Hex(p->textColors[0]), Hex(Rgba(0, 0, 0, 127)));
  EXPECT_EQ(Hex(image->color), Hex(Rgba(1, 2, 3, 127)));
  EXPECT_FLOAT_EQ(image->alpha, 0.5f);
  // The colour tracks start from: the panel's first colour, the image's colour.
  EXPECT_EQ(p->GetColor(), p->colors[0]);
  EXPECT_EQ(image->GetColor(), image->color);
}

TEST_F(WidgetTest, SavedPanelsLoadBackWithTheirFontAndTextColours) {
  LoadText(mgr, "Object Panel\n{\nName P\nRectWH 1 2 30 40\nText hi there\nFont 2\n"
                "TextColor[4] RGBA(1,2,3,4) RGBA(5,6,7,8) RGBA(1,2,3,4) RGBA(5,6,7,8)\n"
                "Bevel Lower\nBorderColor RGBA(9,9,9,9)\nImage p.png\nImageWH 4 5\n"
                "TextAlignW Left\nDrawBorder false\n}\n");
  auto* p = dynamic_cast<krUIPanel*>(mgr.FindByName("P"));
  ASSERT_NE(p, nullptr);
  p->SetText("hi there"); // the font and colours given after the text reach it now
  const std::string saved = SaveText(mgr);
  // All four colours are written even though they repeat in pairs, in the form the loader reads,
  // with a tab in front and a carriage return and line feed at the end.
  EXPECT_NE(saved.find("\tTextColor[4] RGBA(1,2,3,4) RGBA(5,6,7,8) RGBA(1,2,3,4) "
                       "RGBA(5,6,7,8)\r\n"),
            std::string::npos);
  // The order in the saved text matters: four text colours only reach a text that is set after
  // them, so a Text line written first would load back in the default colour.
  EXPECT_LT(saved.find("\tFont 2"), saved.find("\tText hi there"));
  EXPECT_LT(saved.find("\tTextColor[4]"), saved.find("\tText hi there"));
  // A second manager keeps the loaded windows apart from the originals; in the same one, looking
  // up P could find the old panel.
  krUIMgr again;
  again.Init();
  LoadText(again, saved);
  auto* q = dynamic_cast<krUIPanel*>(again.FindByName("P"));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q->GetText(), "hi there");
  EXPECT_EQ(q->text.font, 2);
  ASSERT_GT(q->text.nodes.count, 1);
  // The second character and second corner are checked, which shows that the colours are kept per
  // corner and applied beyond the first node.
  EXPECT_EQ(Hex(q->text.nodes[1].colors[1]), Hex(Rgba(5, 6, 7, 8)));
  EXPECT_EQ(q->bevel, kBevelLower);
  EXPECT_EQ(q->borderColor, p->borderColor);
  EXPECT_STREQ(q->imageName.GetText(), "p.png");
  EXPECT_EQ(q->imageH, 5);
  EXPECT_EQ(q->textAlignW, kAlignLeft);
  EXPECT_EQ(q->drawFlags, p->drawFlags);
  // Saving the loaded window must give the same text again. This also catches a written field that
  // is lost or changed on loading but has no check of its own above.
  EXPECT_EQ(SaveText(again), saved);
}

// ---- Image and animation
// -------------------------------------------------------------------------

TEST_F(WidgetTest, ImagesDrawAPlainRectangleOrATurnedQuad) {
  auto* image = Load<krUIImage>("Object Image\n{\nName I\nRectWH 10 10 20 20\n"
                                "Color RGBA(1,2,3,4)\nBlend One InvSrcAlpha\n}\n",
                                "I");
  ASSERT_NE(image, nullptr);
  const std::string tint = Hex(Rgba(1, 2, 3, 4));
  // Without rotation the tint goes through SetColor and the image is one axis-aligned rectangle.
  // DrawQuad and SetTextureFilter are listed only to show that they are not called.
  EXPECT_EQ(Drawn(image, {"SetBlendFunc", "SetColor", "SetTexture", "DrawRect", "DrawQuad",
                          "SetTextureFilter"}),
            (std::vector<std::string>{"SetBlendFunc(2,6)", "SetColor(" + tint + ")",
                                      "SetTexture(0,0)", "DrawRect(10,10,30,30)"}));
  LoadWindowText(*image, "Rotate 90\n}\n");
  // A turned image sets the texture filter for its own draw and puts it back afterwards, so that
  // windows drawn later are not affected. The tint now travels with the quad, not through
  // SetColor.
  EXPECT_EQ(Drawn(image, {"SetBlendFunc", "DrawRect", "DrawQuad", "SetTextureFilter"}),
            (std::vector<std::string>{"SetTextureFilter(2,0)", "SetBlendFunc(2,6)",
                                      "DrawQuad(" + tint + ")", "SetTextureFilter(0,0)"}));
  // The quad is the window's, turned about its centre.
  KRVEC3 corners[4];
  image->GetQuad(corners);
  const defDeviceCall* quad = device.Last("DrawQuad");
  ASSERT_TRUE(quad && quad->hasQuad);
  EXPECT_NEAR(quad->quad[0].x, corners[0].x, 1e-4);
  EXPECT_NEAR(quad->quad[0].y, corners[0].y, 1e-4);
}

TEST_F(WidgetTest, BlendFactorsByNameOrNumber) {
  auto* image = Load<krUIImage>("Object Image\n{\nName I\n}\n", "I");
  ASSERT_NE(image, nullptr);
  struct Case {
    const char* line;
    int32_t src, dst;
  };
  // Names are matched without regard to case, and both the "OneMinus" and "Inv" spellings are
  // understood. A number is taken as it stands, and the two arguments may mix both forms.
  for (Case c : {Case{"Blend Zero oneminusdstcolor", 1, 10}, Case{"Blend 9 BothInvSrcAlpha", 9, 13},
                 Case{"Blend SrcAlphaSaturate InvBlendFactor", 11, 15}}) {
    SCOPED_TRACE(c.line);
    LoadWindowText(*image, std::string(c.line) + "\n}\n");
    EXPECT_EQ(image->blendSrc, c.src);
    EXPECT_EQ(image->blendDst, c.dst);
  }
}

TEST_F(WidgetTest, FlipsSwapTheTextureRectangle) {
  auto* image = Load<krUIImage>("Object Image\n{\nName I\nFlipW\n}\n", "I");
  ASSERT_NE(image, nullptr);
  // Entries 0 and 2 are the horizontal ends of the texture rectangle, 1 and 3 the vertical ones. A
  // flip swaps a pair, so the window keeps its place and only the picture is mirrored.
  EXPECT_FLOAT_EQ(image->uv[0], 1);
  EXPECT_FLOAT_EQ(image->uv[2], 0);
  image->FlipH();
  EXPECT_FLOAT_EQ(image->uv[1], 1);
  auto* p = Load<krUIPanel>("Object Panel\n{\nName P\nFlipH\n}\n", "P");
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->imageUV[1], 1);
  EXPECT_FLOAT_EQ(p->imageUV[3], 0);
}

TEST_F(WidgetTest, AnimationsStepThroughFramesAroundTheirAnchor) {
  // The frames are 10, 20, 30, 40 and 50 wide, so the width alone tells which frame is showing.
  // The last two numbers of each ImageList line place the anchor as fractions of the frame's size.
  std::string block = "Object Ani\n{\nName A\nSpeed 10\n";
  for (int i = 0; i < 5; ++i)
    block +=
        "ImageList f" + std::to_string(i) + ".png " + std::to_string(10 * (i + 1)) + " 20 0.5 1\n";
  block += "Pos 100 50\n}\n";
  auto* ani = Load<krUIAni>(block, "A");
  ASSERT_NE(ani, nullptr);
  ASSERT_EQ(ani->frames.count, 5);
  // Speed counts frames per second: 7 * 0.05 = 0.35 s times 10 is 3.5, which is cut down to frame
  // 3.
  for (int i = 0; i < 7; ++i) ani->Update(0.05f);
  EXPECT_EQ(ani->frame, 3); // 0.35 s
  EXPECT_FLOAT_EQ(ani->width, 40);
  // Frame 3 is 40 wide and 20 high, so x = 100 - 0.5 * 40 = 80 and y = 50 - 1 * 20 = 30. The
  // position is worked out anew for each frame because the sizes differ.
  EXPECT_FLOAT_EQ(ani->x, 80); // the anchor (the bottom middle) stays at (100, 50)
  EXPECT_FLOAT_EQ(ani->y, 30);
  for (int i = 0; i < 3; ++i) ani->Update(0.05f);
  // Ten steps make 0.5 s, or frame 5 of 5, which wraps to 0. That frame is 10 wide, so x = 100 - 5
  // = 95.
  EXPECT_EQ(ani->frame, 0); // 0.5 s: round again
  EXPECT_FLOAT_EQ(ani->x, 95);
  // Played backwards it wraps to the end; no frames shows nothing.
  ani->speed = -10;
  ani->Update(0.05f);
  // One step back from frame 0 must land on the last frame; a plain remainder of a negative number
  // could give a negative index.
  EXPECT_EQ(ani->frame, 4);
  // With no frames there is nothing to index and no count to wrap by, so Update has to cope with
  // the empty list and leave the texture at 0.
  krUIAni empty(&mgr);
  empty.Update(1);
  EXPECT_EQ(empty.texture, 0);
}

TEST_F(WidgetTest, SavedAnimationsLoadBackWithTheirFrames) {
  LoadText(mgr, "Object Ani\n{\nName A\nSpeed 12\nImageList a.png 8 6 0.25 0.5\n"
                "ImageList b.png 4 4 0 0\nPos 30 40\n}\n");
  const std::string saved = SaveText(mgr);
  EXPECT_NE(saved.find("Object Ani\r\n"), std::string::npos);
  krUIMgr again;
  again.Init();
  LoadText(again, saved);
  auto* ani = dynamic_cast<krUIAni*>(again.FindByName("A"));
  ASSERT_NE(ani, nullptr);
  ASSERT_EQ(ani->frames.count, 2);
  EXPECT_STREQ(ani->frames[1].name, "b.png");
  // The file gives the anchor as a fraction but the frame stores it in pixels: 0.25 * 8 = 2.
  // Saving has to turn it back into a fraction, which the final comparison of the two texts
  // checks.
  EXPECT_FLOAT_EQ(ani->frames[0].offsetX, 2);
  EXPECT_FLOAT_EQ(ani->speed, 12);
  EXPECT_FLOAT_EQ(ani->posY, 40);
  EXPECT_EQ(SaveText(again), saved);
}

// ---- Button and check box ----------------------------------------------------------------------

class ButtonTest : public WidgetTest {
protected:
  template <typename T> T* Make(const char* cls) {
    T* b = Load<T>(std::string("Object ") + cls + "\n{\nName B\nRectWH 10 10 50 20\n}\n", "B");
    if (b) {
      // The counter belongs to the fixture, so the binding stays valid for the whole test. If the
      // load failed, null is passed on for the caller to check.
      b->onClick.template Bind<&Clicks::Click>(&clicks);
    }
    return b;
  }
  // As in Windows mouse messages, a press carries the left-button flag in its key state, while a
  // release does not, since the button is already up.
  void Press(int x, int y) { Send(mgr, win::kLButtonDown, x, y, win::kMkLButton); }
  void Release(int x, int y) { Send(mgr, win::kLButtonUp, x, y); }
  void Move(int x, int y) { Send(mgr, win::kMouseMove, x, y); }
  Clicks clicks;
};

TEST_F(ButtonTest, AReleaseOnThePressedButtonClicksAndOneAwayDoesNot) {
  auto* b = Make<krUIButton>("Button");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->flags & krUIWin::kFocusable);
  Move(20, 20);
  Press(20, 20);
  EXPECT_EQ(b->down, 1);
  // That is 10 for the window, 1 for the border and 1 for the shift; after the release it is back
  // at 11.
  EXPECT_FLOAT_EQ(b->client.left, 12); // the caption shifts while pressed
  Release(20, 20);
  EXPECT_EQ(clicks.click, 1);
  EXPECT_EQ(b->down, 0);
  EXPECT_FLOAT_EQ(b->client.left, 11);
  Press(20, 20);
  Move(100, 100); // off the button: let go without a click
  Release(100, 100);
  // Leaving the button ends the press, so the later release has nothing to click and the count
  // stays at 1.
  EXPECT_EQ(b->down, 0);
  EXPECT_EQ(clicks.click, 1);
}

TEST_F(ButtonTest, DoubleClicksWithAndWithoutTheirOwnCallback) {
  auto* b = Make<krUIButton>("Button");
  ASSERT_NE(b, nullptr);
  // Windows sends a double-click message in place of the second button-down, so the gesture is
  // down, up, double click, up, with no second plain press.
  auto doubleClick = [&] {
    Move(20, 20);
    Press(20, 20);
    Release(20, 20);
    Send(mgr, win::kLButtonDblClk, 20, 20, win::kMkLButton);
    Release(20, 20);
  };
  doubleClick();
  // With no double-click callback the second press works as an ordinary one, so fast clicking
  // loses no clicks.
  EXPECT_EQ(clicks.order, (std::vector<std::string>{"click", "click"}));
  // The manager's hook sees the double click either way.
  Clicks viaManager;
  mgr.onDBClick.Bind<&Clicks::DBClick>(&viaManager);
  // Only the sequence is cleared; the counters in clicks still hold the first gesture and are not
  // checked afterwards.
  clicks.order.clear();
  b->onDBClick.Bind<&Clicks::DBClick>(&clicks);
  doubleClick();
  // With its own callback the second press reports only the double click, and the release that
  // follows adds no click.
  EXPECT_EQ(clicks.order, (std::vector<std::string>{"click", "dbclick"}));
  EXPECT_EQ(viaManager.dbclick, 1);
}

TEST_F(ButtonTest, AClickHandlerThatLetsTheButtonGoDoesNotClickAgain) {
  auto* b = Make<krUIButton>("Button");
  ASSERT_NE(b, nullptr);
  struct Again {
    int calls = 0;
    // This handler takes the window while Clicks::Click takes nothing; the callback accepts both
    // forms.
    void Click(krUIWin* w) {
      ++calls;
      // This runs while the button is still reporting its click. If letting go raised another
      // click here, the handler would call itself again without end.
      static_cast<krUIButton*>(w)->SetDown(false);
    }
  } again;
  b->onClick.Bind<&Again::Click>(&again);
  Move(20, 20);
  Press(20, 20);
  Release(20, 20);
  EXPECT_EQ(again.calls, 1);
}

TEST_F(ButtonTest, CheckBoxesToggleAndClickOnThePress) {
  auto* c = Make<krUICheck>("Check");
  ASSERT_NE(c, nullptr);
  Move(20, 20);
  Press(20, 20);
  EXPECT_EQ(clicks.click, 1);
  EXPECT_EQ(c->down, 1);
  Release(20, 20);
  EXPECT_EQ(clicks.click, 1);
  EXPECT_EQ(c->down, 1);
  // The box has to treat the double-click message as a press, or every second one of a series of
  // fast clicks would not toggle it.
  Send(mgr, win::kLButtonDblClk, 20, 20, win::kMkLButton); // a second press: back off
  EXPECT_EQ(clicks.click, 2);
  EXPECT_EQ(c->down, 0);
  // Moving away does not clear it.
  Press(20, 20);
  // Unlike a plain button, whose press ends when the mouse leaves, a check box uses down as its
  // lasting state.
  Move(200, 200);
  EXPECT_EQ(c->down, 1);
  EXPECT_STREQ(c->GetClassName(), "Check");
}

TEST_F(ButtonTest, APictureTakesOverAllStatesUntilTheOthersAreGiven) {
  auto* b =
      Load<krUIButton>("Object Button\n{\nName B\nColor RGBA(1,2,3,4)\nImage btn.png\n}\n", "B");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->drawFlags & kPanelDrawClient);
  EXPECT_TRUE(b->drawFlags & kPanelDrawImage);
  EXPECT_EQ(b->style, kButtonStyleNone);
  // Image resets the colours of all states to white, so the Color line before it is lost. A tint
  // must therefore be given after the picture.
  EXPECT_EQ(b->colors[0], 0xFFFFFFFFu);
  EXPECT_EQ(b->hoverColors[2], 0xFFFFFFFFu);
  EXPECT_STREQ(b->imageName.GetText(), "btn.png");
  EXPECT_EQ(b->hoverImageName.length, 0);
  // The hover state has no picture name of its own, and the pressed state shares the plain texture
  // until it gets one.
  EXPECT_EQ(b->downTexture, b->texture);
  LoadWindowText(*b, "ImageUp up.png\nImageAll x.png\n}\n");
  // ImageAll comes later in the block, yet it neither replaces the hover picture already given nor
  // stores a name for the pressed one.
  EXPECT_STREQ(b->hoverImageName.GetText(), "up.png");
  EXPECT_EQ(b->downImageName.length, 0);
  // Pressed, hovered and plain each draw with their own colours.
  b->SetHoverColor(Rgba(0, 255, 0, 255));
  b->SetDownColor(Rgba(255, 0, 0, 255));
  const std::string green = Hex(Rgba(0, 255, 0, 255)), red = Hex(Rgba(255, 0, 0, 255));
  b->SetHover(true);
  EXPECT_EQ(Drawn(b, {"SetQuadColors"}),
            std::vector<std::string>{"SetQuadColors(" + green + "," + green + "," + green + "," +
                                     green + ")"});
  // Hover is still on, so this shows that the pressed colours win over the hover ones. Setting the
  // field directly skips SetDown and whatever it would notify.
  b->down = 1;
  EXPECT_EQ(
      Drawn(b, {"SetQuadColors"}),
      std::vector<std::string>{"SetQuadColors(" + red + "," + red + "," + red + "," + red + ")"});
}

TEST_F(ButtonTest, StylesDrawTheirBorders) {
  auto* b = Load<krUIButton>("Object Button\n{\nName B\nRectWH 0 0 10 10\n"
                             "BorderColor RGBA(100,100,100,255)\n}\n",
                             "B");
  ASSERT_NE(b, nullptr);
  // The border colour is shifted by 50 each way: 100 becomes 150 and 50, with alpha unchanged.
  const std::string light = "SetColor(" + Hex(Rgba(150, 150, 150, 255)) + ")";
  const std::string dark = "SetColor(" + Hex(Rgba(50, 50, 50, 255)) + ")";
  const std::string line = "SetColor(" + Hex(Rgba(100, 100, 100, 255)) + ")";
  struct Case {
    const char* style;
    bool hovered, pressed;
    std::vector<std::string> colours;
  };
  // Normal shows a bevel in each state and swaps its colours when pressed. Flat has one only under
  // the mouse, Border changes its plain line into one there, and None draws nothing in any state.
  const Case cases[] = {
      {"Normal", false, false, {light, dark}},
      {"Normal", false, true, {dark, light}},
      {"Flat", false, false, {}},
      {"Flat", true, false, {light, dark}},
      {"Flat", true, true, {dark, light}},
      {"Border", false, false, {line}},
      {"Border", true, false, {light, dark}},
      {"None", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + (c.hovered ? " hovered" : "") +
                 (c.pressed ? " pressed" : ""));
    LoadWindowText(*b, std::string("Style ") + c.style + "\n}\n");
    b->SetHover(c.hovered);
    b->down = c.pressed;
    // Only SetColor is compared, because the background sends its colours through SetQuadColors
    // and would not show up here.
    EXPECT_EQ(Drawn(b, {"SetColor"}), c.colours);
  }
}

TEST_F(ButtonTest, SavedButtonsWithPicturesKeepTheirStyleAndColours) {
  // Color, Style and DrawClient follow Image because setting the picture overwrites all three. The
  // clone is then made from the finished button, and only its name and top differ.
  LoadText(mgr, "Object Panel\n{\nName Holder\nRectWH 0 0 200 200\n"
                "Object Button\n{\nName B\nRectWH 1 2 50 20\nImage n.png\nImageDown d.png\n"
                "Color RGBA(50,50,50,50)\nStyle Flat\nDrawClient true\nText Go\n}\n"
                "Clone B\n{\nName C\nTop 40\n}\n}\n");
  auto* c = dynamic_cast<krUIButton*>(mgr.FindByName("C"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->style, kButtonStyleFlat);
  EXPECT_STREQ(c->downImageName.GetText(), "d.png");
  EXPECT_FLOAT_EQ(c->y, 40);
  const std::string saved = SaveText(mgr);
  krUIMgr again;
  again.Init();
  LoadText(again, saved);
  for (const char* name : {"B", "C"}) {
    SCOPED_TRACE(name);
    auto* b = dynamic_cast<krUIButton*>(again.FindByName(name));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->style, kButtonStyleFlat);
    // This holds only if saving writes the colours after the picture; the other way round they
    // would load back as white.
    EXPECT_EQ(Hex(b->colors[1]), Hex(Rgba(50, 50, 50, 50)));
    EXPECT_TRUE(b->drawFlags & kPanelDrawClient);
    EXPECT_STREQ(b->imageName.GetText(), "n.png");
    EXPECT_STREQ(b->downImageName.GetText(), "d.png");
    EXPECT_STREQ(b->GetText(), "Go");
  }
  EXPECT_EQ(SaveText(again), saved);
}

} // namespace
