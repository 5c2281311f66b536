// Forms: the caption bar and close cross made at construction, dragging by the caption,
// closing through the deferred deletion, icons, copies and write-back.
#include "engine/ui/kr_uibutton.h"
#include "engine/ui/kr_uiform.h"
#include "engine/ui/kr_uiimage.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Googletest builds a new fixture object per test, so a form dragged or closed in one test cannot
// affect the next. Forms are made from file text, which runs the key parsing along with the form's
// own code.
class FormTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    mgr.Init();
  }
  // The extra text lands before the closing brace, so it must be whole lines ending in a newline.
  // On failure this returns null after a non-fatal check, which is why callers assert on the
  // result.
  krUIForm* MakeForm(const std::string& extra = "") {
    LoadText(mgr, "Object Form\n{\nName F\nRectWH 100 100 200 150\n" + extra + "}\n");
    auto* form = dynamic_cast<krUIForm*>(mgr.FindByName("F"));
    EXPECT_NE(form, nullptr);
    return form;
  }
  krUIMgr mgr;
};

TEST_F(FormTest, AFormFromAFileGetsItsCaptionAndCloseCross) {
  krUIForm* form = MakeForm("Caption \"My form\" rest\n");
  ASSERT_NE(form, nullptr);
  EXPECT_STREQ(form->caption->GetText(), "My form");
  EXPECT_FLOAT_EQ(form->caption->rect.bottom - form->caption->rect.top, 16);
  EXPECT_FLOAT_EQ(form->caption->rect.left, 101);
  const uint32_t top = device.MakeColor(0, 0, 150, 255), low = device.MakeColor(0, 100, 250, 255);
  EXPECT_EQ(form->caption->colors[0], top);
  EXPECT_EQ(form->caption->colors[1], top);
  EXPECT_EQ(form->caption->colors[2], low);
  EXPECT_EQ(form->caption->colors[3], low);
  EXPECT_EQ(form->caption->flags & krUIWin::kNotify, 0);
  ASSERT_NE(form->closeButton, nullptr);
  EXPECT_EQ(form->closeButton->parent, form->caption);
  EXPECT_FLOAT_EQ(form->closeButton->rect.right, form->caption->client.right);
  EXPECT_GT(form->closeButton->texture, 0); // IMG_CLOSE
  EXPECT_TRUE(form->IsResize());
  // Plain text runs to the end of the line.
  LoadWindowText(*form, "Caption Plain words here\n}\n");
  EXPECT_STREQ(form->caption->GetText(), "Plain words here");
}

TEST_F(FormTest, PressingTheCaptionDragsTheFormAndTheCrossClosesIt) {
  krUIForm* form = MakeForm();
  ASSERT_NE(form, nullptr);
  Send(mgr, win::kMouseMove, 150, 108);
  Send(mgr, win::kLButtonDown, 150, 108, win::kMkLButton);
  Send(mgr, win::kMouseMove, 170, 128, win::kMkLButton);
  Send(mgr, win::kLButtonUp, 170, 128);
  EXPECT_FLOAT_EQ(form->x, 120);
  EXPECT_FLOAT_EQ(form->y, 120);

  // The rectangle is read after the drag, which moved the cross by 20 in both directions; the
  // earlier centre would miss it. It is a copy, so it outlives the button.
  const KRRECTF cross = form->closeButton->rect;
  const int cx = int((cross.left + cross.right) / 2), cy = int((cross.top + cross.bottom) / 2);
  const int32_t windows = mgr.windowCount;
  Send(mgr, win::kMouseMove, cx, cy);
  Send(mgr, win::kLButtonDown, cx, cy, win::kMkLButton);
  // The press alone must leave the form in place; the release closes it.
  ASSERT_NE(mgr.FindByName("F"), nullptr);
  Send(mgr, win::kLButtonUp, cx, cy);
  EXPECT_EQ(mgr.FindByName("F"), nullptr);
  // Three windows go: the form, its caption and the cross. This form has no icon.
  EXPECT_EQ(mgr.windowCount, windows - 3);
}

TEST_F(FormTest, IconsComeOnceAndParamBlocksReachTheParts) {
  krUIForm* form = MakeForm("Param Icon\n{\nWidth 40\n}\nIcon pic.png\nIcon other.png\n"
                            "Param Icon\n{\nName TheIcon\n}\nParam Close\n{\nName X\n}\n"
                            "Param Caption\n{\nHeight 24\n}\n");
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->icon, nullptr);
  EXPECT_EQ(form->icon->parent, form->caption);
  EXPECT_STREQ(form->icon->imageName.GetText(), "pic.png");
  // The icon took its size while the caption was 16 high: 16 - 2 = 14. Width 40 came before there
  // was an icon to receive it, and the later caption height of 24 does not resize the icon.
  EXPECT_FLOAT_EQ(form->icon->GetWidth(), 14); // caption height less its border
  EXPECT_EQ(mgr.FindByName("TheIcon"), form->icon);
  EXPECT_EQ(mgr.FindByName("X"), form->closeButton);
  EXPECT_FLOAT_EQ(form->caption->GetHeight(), 24);
}

TEST_F(FormTest, SavedFormsWriteTheCaptionAsAParamBlockAndLoadBack) {
  krUIForm* form = MakeForm("Caption Hello\nObject Panel\n{\nName Inside\n}\n");
  ASSERT_NE(form, nullptr);
  const std::string saved = SaveText(mgr);
  EXPECT_NE(saved.find("Object Form\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Param Caption\r\n{\r\n"), std::string::npos);
  // A cross written as an ordinary child would be added on loading beside the one made at
  // construction.
  EXPECT_EQ(saved.find("Object Button"), std::string::npos);
  krUIMgr other;
  other.Init();
  LoadText(other, saved);
  auto* back = dynamic_cast<krUIForm*>(other.FindByName("F"));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->caption->GetText(), "Hello");
  EXPECT_NE(back->FindByName("Inside"), nullptr);
  // The caption and Inside: the saved block went into the existing caption instead of adding a
  // second one.
  EXPECT_EQ(back->children.count, 2);

  krUIWin* cloneWin = form->Clone();
  auto* clone = dynamic_cast<krUIForm*>(cloneWin);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->caption, form->caption);
  EXPECT_STREQ(clone->caption->GetText(), "Hello");
  EXPECT_EQ(clone->children.count, 2);
  EXPECT_EQ(clone->children[0], clone->caption);
  // The test owns the clone and must delete it.
  delete cloneWin;
}

} // namespace
