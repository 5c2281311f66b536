// The window base: layout by alignment, keep-inside, hit tests and focus, drag and resize, the
// window keywords and their write-back.
#include "engine/ui/kr_uiwin.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

namespace {

class WindowTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    mgr = new krUIMgr;
    mgr->Init();
  }
  void TearDown() override {
    delete mgr;
    UITest::TearDown();
  }
  krUIWin* Add(krUIWin* parent, float x, float y, float w, float h) {
    krUIWin* win = new krUIWin(mgr);
    parent->AddChild(win);
    win->SetRectWH(x, y, w, h);
    return win;
  }
  krUIMgr* mgr = nullptr;
};

void ExpectRect(const KRRECTF& r, float l, float t, float rr, float b) {
  EXPECT_FLOAT_EQ(r.left, l);
  EXPECT_FLOAT_EQ(r.top, t);
  EXPECT_FLOAT_EQ(r.right, rr);
  EXPECT_FLOAT_EQ(r.bottom, b);
}

TEST_F(WindowTest, AlignedChildrenStackFromTheEdgesSeparatedByTheBorder) {
  krUIWin* parent = Add(mgr->root, 10, 10, 200, 102); // border 1: client height 100
  krUIWin* top = Add(parent, 0, 0, 50, 20);
  top->SetAlign(kAlignTop);
  krUIWin* left = Add(parent, 0, 0, 30, 0);
  left->SetAlign(kAlignLeft);
  krUIWin* fill = Add(parent, 0, 0, 0, 0);
  fill->SetAlign(kAlignClient);

  ExpectRect(parent->client, 11, 11, 209, 111);
  ExpectRect(top->rect, 11, 11, 209, 31);
  // The left child takes the height that is left below the top child and its separator.
  ExpectRect(left->rect, 11, 32, 41, 111);
  // The client child fills what is left at its turn: y = 21 relative to the parent's client.
  EXPECT_FLOAT_EQ(fill->rect.top - parent->client.top, 21);
  EXPECT_FLOAT_EQ(fill->height, 79);
  ExpectRect(fill->rect, 42, 32, 209, 111);
  // Changing the first child's height moves the others at once.
  top->SetHeight(40);
  EXPECT_FLOAT_EQ(fill->rect.top, 52);
  // A window aligned before it is added (a copy) takes what is left at once.
  krUIWin* bottom = new krUIWin(mgr);
  bottom->height = 10;
  bottom->align = kAlignBottom;
  parent->AddChild(bottom);
  ExpectRect(bottom->rect, 42, 101, 209, 111);
  // Moving a window that is not stacked leaves its siblings where they are.
  krUIWin* free = Add(parent, 5, 5, 10, 10);
  free->SetPos(50, 60);
  ExpectRect(free->rect, 61, 71, 71, 81);
  ExpectRect(bottom->rect, 42, 101, 209, 111);
}

TEST_F(WindowTest, CentredChildLargerThanItsParentAndKeepInside) {
  krUIWin* parent = Add(mgr->root, 0, 0, 102, 102);
  krUIWin* big = Add(parent, 0, 0, 150, 40);
  big->SetAlign(kAlignCenter);
  EXPECT_FLOAT_EQ(big->x, -25);
  EXPECT_FLOAT_EQ(big->y, 30);
  big->SetKeepInside(true);
  big->Refresh();
  EXPECT_FLOAT_EQ(big->x, 0); // the left limit wins over the right one
  EXPECT_FLOAT_EQ(big->width, 150);
  EXPECT_FLOAT_EQ(big->rect.left, 1);
  // Laid out again (its parent moves) it keeps its place inside.
  parent->SetPos(5, 0);
  EXPECT_FLOAT_EQ(big->x, 0);
  EXPECT_FLOAT_EQ(big->rect.left, 6);

  krUIWin* off = Add(parent, 90, -5, 20, 20);
  off->SetKeepInside(true);
  off->Refresh();
  EXPECT_FLOAT_EQ(off->x, 80);
  EXPECT_FLOAT_EQ(off->y, 0);
  EXPECT_FLOAT_EQ(off->right, 100);
}

TEST_F(WindowTest, ClipIsTheClientRectGrownByOneInsideTheParentClip) {
  krUIWin* parent = Add(mgr->root, 100, 100, 50, 50);
  krUIWin* child = Add(parent, 40, -10, 30, 30); // sticks out right and above
  ExpectRect(parent->clip, 100, 100, 150, 150);
  ExpectRect(child->client, 142, 92, 170, 120);
  // Inside the parent's clip the clip is the client grown by one; outside it, the parent's edge.
  ExpectRect(child->clip, 141, 100, 150, 121);
}

TEST_F(WindowTest, DraggingStopsAtTheParentEdgesAndAlignedWindowsDoNotMove) {
  krUIWin* parent = Add(mgr->root, 0, 0, 202, 102);
  krUIWin* w = Add(parent, 10, 10, 50, 20);
  w->BeginDrag(w->rect.left + 5, w->rect.top + 5);
  EXPECT_TRUE(w->IsDragging());
  w->DragTo(1000, 50);
  EXPECT_FLOAT_EQ(w->x, 200 - 50);
  w->DragTo(-1000, -1000);
  EXPECT_FLOAT_EQ(w->x, 0);
  EXPECT_FLOAT_EQ(w->y, 0);
  w->EndDrag();
  EXPECT_FALSE(w->IsDragging());

  krUIWin* aligned = Add(parent, 0, 0, 20, 20);
  aligned->SetAlign(kAlignLeft);
  aligned->BeginDrag(5, 5);
  EXPECT_FALSE(aligned->IsDragging());
}

TEST_F(WindowTest, ResizingFromTheTopLeftKeepsTheFarEdgesAndAMinimumSize) {
  krUIWin* w = Add(mgr->root, 100, 100, 50, 40);
  w->borderWidth = 3;
  w->Refresh();
  w->BeginResize(100, 100); // on the top-left corner of the border
  EXPECT_EQ(w->resizeEdges, krUIWin::kEdgeLeft | krUIWin::kEdgeTop);
  w->ResizeTo(90, 95);
  EXPECT_FLOAT_EQ(w->x, 90);
  EXPECT_FLOAT_EQ(w->y, 95);
  EXPECT_FLOAT_EQ(w->x + w->width, 150);
  EXPECT_FLOAT_EQ(w->y + w->height, 140);
  w->ResizeTo(400, 400); // past the far edges: the size stops at twice the border
  EXPECT_FLOAT_EQ(w->width, 6);
  EXPECT_FLOAT_EQ(w->height, 6);
  EXPECT_FLOAT_EQ(w->x + w->width, 150);
  EXPECT_FLOAT_EQ(w->y + w->height, 140);
  w->EndResize();
  EXPECT_EQ(w->resizeEdges, 0);
}

TEST_F(WindowTest, ClickHitTestFocusesTheDeepestFocusableWindow) {
  krUIWin* parent = Add(mgr->root, 0, 0, 100, 100);
  krUIWin* child = Add(parent, 10, 10, 20, 20);
  child->SetFocusable(true);
  EXPECT_EQ(parent->HitTestClick(15, 15), child);
  EXPECT_TRUE(child->IsFocused());
  EXPECT_EQ(parent->HitTestClick(80, 80), nullptr); // the parent is not focusable
  child->SetShown(false);
  EXPECT_EQ(parent->HitTestClick(15, 15), nullptr);
  // Draggable windows come to the front when clicked; hover tests never reorder.
  krUIWin* a = Add(mgr->root, 200, 200, 50, 50);
  krUIWin* b = Add(mgr->root, 200, 200, 50, 50);
  a->SetFocusable(true);
  a->SetDrag(true);
  b->SetNotify(false);
  EXPECT_EQ(mgr->root->HitTestHover(210, 210), a);
  EXPECT_EQ(mgr->root->children[mgr->root->children.count - 1], b);
  EXPECT_EQ(mgr->root->HitTestClick(210, 210), a);
  EXPECT_EQ(mgr->root->children[mgr->root->children.count - 1], a);
}

TEST_F(WindowTest, KeywordsOfABlock) {
  LogCapture log;
  krUIWin* w = Add(mgr->root, 0, 0, 0, 0);
  LoadWindowText(*w, "{\n"
                     "\tRectWH 10.7 20 30 40\n"
                     "\tName  Two  words \n"
                     "\tHint tip text\n"
                     "\tAlign center extra words\n"
                     "\t+X 5\n"
                     "\t+Top 7\n"
                     "\tNotify false\n"
                     "\tFocus 1\n"
                     "\tDrag true\n"
                     "\tAnchor 0 1\n"
                     "\tBogus 1 2\n"
                     "\tWidth\n"
                     "}\n"
                     "Name after the block\n");
  EXPECT_STREQ(w->name.text, " Two  words "); // one separator dropped, the rest kept
  EXPECT_STREQ(w->hint.text, "tip text");
  EXPECT_EQ(w->align, kAlignCenter);
  EXPECT_FLOAT_EQ(w->stepX, 5);
  EXPECT_FLOAT_EQ(w->stepY, 7);
  EXPECT_EQ(w->flags & (krUIWin::kNotify | krUIWin::kFocusable | krUIWin::kDraggable),
            krUIWin::kFocusable | krUIWin::kDraggable);
  EXPECT_FLOAT_EQ(w->anchorY, 1);
  EXPECT_FLOAT_EQ(w->width, 0); // the bare Width line read 0 and reported the line
  EXPECT_EQ(mgr->FindByName(" two  WORDS "), w);
  if (log.listening) {
    EXPECT_EQ(log.Count("UIWin Command Unknown:Bogus"), 1);
    EXPECT_EQ(log.Count("block.ui Line 13 Error!"), 1);
  }
}

TEST_F(WindowTest, SaveParamsWritesTruncatedNumbersAndOnlySetFields) {
  krUIWin* menu = Add(mgr->root, 0, 0, 10, 10);
  menu->name.Set("Menu");
  krUIWin* w = Add(mgr->root, 10.7f, -3.5f, 30.9f, 40);
  EXPECT_EQ(SaveWindowText(*w), "\tRectWH 10 -3 30 40\r\n");
  w->borderWidth = 2;
  w->align = kAlignBottom; // stored only: the rectangle stays as it was
  w->name.Set("Box");
  w->hint.Set("a tip");
  w->popup = menu;
  EXPECT_EQ(SaveWindowText(*w), "\tBorderWidth 2\r\n\tRectWH 10 -3 30 40\r\n\tAlign Bottom\r\n"
                                "\tName Box\r\n\tHint a tip\r\n\tPopup Menu\r\n");
}

TEST_F(WindowTest, FindByNameIgnoresCaseAndSearchesDepthFirst) {
  krUIWin* panel = Add(mgr->root, 0, 0, 10, 10);
  panel->name.Set("RightPanel");
  krUIWin* inner = Add(panel, 0, 0, 5, 5);
  inner->name.Set("Same");
  krUIWin* later = Add(mgr->root, 0, 0, 5, 5);
  later->name.Set("same");
  EXPECT_EQ(mgr->FindByName("rightpanel"), panel);
  EXPECT_EQ(mgr->FindByName("SAME"), inner);
  EXPECT_EQ(mgr->FindByName("none"), nullptr);
  EXPECT_EQ(mgr->FindByName(nullptr), nullptr);
}

TEST_F(WindowTest, CloneCopiesTheWindowAndItsChildren) {
  krUIWin* src = Add(mgr->root, 5, 6, 70, 80);
  src->name.Set("Src");
  src->hint.Set("h");
  src->SetAlpha(0.5f);
  src->stepY = 20;
  krUIWin* kid = Add(src, 1, 2, 3, 4);
  kid->name.Set("Kid");
  krUIWin* copy = src->Clone();
  mgr->root->AddChild(copy);
  EXPECT_STREQ(copy->name.text, "Src");
  EXPECT_STREQ(copy->hint.text, "h");
  EXPECT_FLOAT_EQ(copy->alpha, 0.5f);
  EXPECT_FLOAT_EQ(copy->stepY, 20);
  EXPECT_FLOAT_EQ(copy->width, 70);
  ASSERT_EQ(copy->children.count, 1);
  EXPECT_NE(copy->children[0], kid);
  EXPECT_STREQ(copy->children[0]->name.text, "Kid");
  EXPECT_FLOAT_EQ(copy->children[0]->width, 3);
}

TEST_F(WindowTest, QuadCornersFollowAnchorScaleAndRotation) {
  krUIWin* w = Add(mgr->root, 100, 100, 40, 20);
  KRVEC3 c[4];
  w->scaleX = 2;
  w->GetQuad(c);
  EXPECT_FLOAT_EQ(c[0].x, 80);
  EXPECT_FLOAT_EQ(c[0].y, 100);
  EXPECT_FLOAT_EQ(c[2].x, 160);
  EXPECT_FLOAT_EQ(c[2].y, 120);
  w->scaleX = 1;
  w->rotate = 90;
  w->GetQuad(c);
  // A quarter turn about the centre (120, 110): the top-left corner goes to the bottom-left.
  EXPECT_NEAR(c[0].x, 110, 1e-4);
  EXPECT_NEAR(c[0].y, 130, 1e-4);
  EXPECT_NEAR(c[1].x, 110, 1e-4);
  EXPECT_NEAR(c[1].y, 90, 1e-4);
}

TEST(WindowWithoutManager, LaysOutAgainstTheScreenAndDiesQuietly) {
  krUIWin* w = new krUIWin;
  EXPECT_EQ(w->borderWidth, 1);
  krUIWin* child = new krUIWin;
  w->AddChild(child);
  child->SetAlign(kAlignClient);
  w->SetRectWH(10, 10, 100, 50);
  EXPECT_FLOAT_EQ(child->rect.left, 11);
  EXPECT_FLOAT_EQ(child->rect.bottom, 59);
  delete w;
}

} // namespace
