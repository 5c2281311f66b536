// The UI manager: the file grammar, input dispatch (hover, focus, pop-ups, re-entry), deleting
// windows while others point at them, the global list of managers, write-back.
#include "engine/core/kr_msg.h"
#include "engine/image/kr_image.h"
#include "engine/ui/kr_uimgr.h"
#include "tests/engine/ui/ui_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Notes every hook call as "hook:window name".
struct Recorder {
  std::vector<std::string> calls;
  // Filled by Create alone, so an index here matches the same index in calls only while no other
  // hook is recorded.
  std::vector<int32_t> lines;
  // A null window and one without a name both give "-", so a window reported before its Name line
  // is read shows as "create:-".
  void Note(const char* what, krUIWin* w) {
    calls.push_back(std::string(what) + ":" + (w && w->name.text ? w->name.text : "-"));
  }
  void Create(krUIWin* w, int32_t line) {
    Note("create", w);
    lines.push_back(line);
  }
  void Enter(krUIWin* w) { Note("enter", w); }
  void Leave(krUIWin* w) { Note("leave", w); }
  void Hover(krUIWin* w) { Note("hover", w); }
  void Lost(krUIWin* w) { Note("lost", w); }
  void Popup(krUIWin* w) { Note("popup", w); }
};

// The manager is a member, so it is constructed before UITest::SetUp runs. The 800 x 600 screen,
// the recording device and the TestWin class are in place when a test loads text, not when the
// manager is built.
class ManagerTest : public UITest {
protected:
  krUIWin* Named(const char* name) { return mgr.FindByName(name); }
  krUIMgr mgr;
};

TEST_F(ManagerTest, ObjectsAreMadeByTheirExactClassName) {
  LogCapture log;
  Recorder rec;
  // Bound before the load, since the hook fires while the text is being read. The single recorded
  // call also shows that the refused "testwin" object and the child in its block never reached the
  // hook.
  mgr.onCreate.Bind<&Recorder::Create>(&rec);
  LoadText(mgr, "// a comment\n"
                "Object testwin\n"
                "{\n"
                "\tName Lost\n"
                "\tObject TestWin\n"
                "\t{\n"
                "\t\tName LostChild\n"
                "\t}\n"
                "}\n"
                "Object TestWin\n"
                "{\n"
                "\tName Found\n"
                "\tRectWH 1 2 3 4\n"
                "}\n");
  EXPECT_EQ(Named("Lost"), nullptr);
  EXPECT_EQ(Named("LostChild"), nullptr);
  ASSERT_NE(Named("Found"), nullptr);
  EXPECT_FLOAT_EQ(Named("Found")->height, 4);
  EXPECT_EQ(Named("Found")->parent, mgr.root);
  // onCreate sees the object before it is loaded, with the 0-based line of its Object line.
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], "create:-");
  EXPECT_EQ(rec.lines[0], 9);
  // Log lines are compared only when the capture is really listening; the checks on the tree above
  // hold either way.
  if (log.listening) {
    EXPECT_EQ(log.Count("UI.Create(testwin) failed!"), 1);
    EXPECT_EQ(log.Count("UI Create Object:testwin Failed"), 1);
    // The failed object's block is passed over whole, not read as top-level statements.
    EXPECT_EQ(log.Count("UI Command unknown:Name"), 0);
  }
}

TEST_F(ManagerTest, ObjectsInARowAreNamedAndSpacedByTheirStep) {
  LogCapture log;
  LoadText(mgr, "Object[3] TestWin\n"
                "{\n"
                "\tName Row\n"
                "\tRectWH 5 10 30 15\n"
                "\t+X 0\n"
                "\t+Y 20\n"
                "}\n"
                "Object[0] TestWin\n"
                "{\n"
                "\tName Never\n"
                "}\n");
  for (int i = 0; i < 3; ++i) {
    krUIWin* w = Named(("Row[" + std::to_string(i) + "]").c_str());
    ASSERT_NE(w, nullptr) << i;
    EXPECT_FLOAT_EQ(w->x, 5);
    // The step is multiplied by the index: the rows land at y = 10, 30 and 50, while a +X of 0
    // leaves each x at 5.
    EXPECT_FLOAT_EQ(w->y, 10 + 20 * i);
    EXPECT_FLOAT_EQ(w->width, 30);
  }
  // Copies carry their index in the name, as in "Row[0]", so the bare name finds nothing.
  EXPECT_EQ(Named("Row"), nullptr);
  EXPECT_EQ(Named("Never"), nullptr);
  if (log.listening) {
    EXPECT_EQ(log.Count("UI Create Object[0]:Object[0] Failed"), 1);
  }
}

// Box clones its own child, then tries to clone itself from inside its own block, which is
// refused. The RectWH after that refused block shows that reading goes on in Box. The top-level
// statements then cover a Param that finds its window, a Param and a Clone that do not, and an
// unknown word.
TEST_F(ManagerTest, ParamAndCloneStatements) {
  LogCapture log;
  LoadText(mgr, "Object TestWin\n"
                "{\n"
                "\tName Box\n"
                "\tRectWH 0 0 100 100\n"
                "\tObject TestWin\n"
                "\t{\n"
                "\t\tName Item\n"
                "\t\tRectWH 1 1 10 10\n"
                "\t}\n"
                "\tClone Item\n"
                "\t{\n"
                "\t\tName Item2\n"
                "\t\tTop 30\n"
                "\t}\n"
                "\tClone Box\n"
                "\t{\n"
                "\t\tName Inside\n"
                "\t}\n"
                "\tRectWH 0 0 90 90\n"
                "}\n"
                "Param item\n"
                "{\n"
                "\tLeft 7\n"
                "}\n"
                "Param Nobody\n"
                "{\n"
                "\tLeft 9\n"
                "}\n"
                "Clone Missing\n"
                "{\n"
                "\tName Ghost\n"
                "}\n"
                "Bogus statement\n");
  krUIWin* box = Named("Box");
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->width, 90); // the refused Clone's block did not end Box's block
  // Item and its copy Item2; a third child would mean that the Clone of Box had gone through.
  ASSERT_EQ(box->children.count, 2);
  krUIWin* item2 = Named("Item2");
  ASSERT_NE(item2, nullptr);
  EXPECT_EQ(item2->parent, box);
  // The copy's block overrides only what it names: Top moves it to 30, while the width of 10 still
  // comes from Item.
  EXPECT_FLOAT_EQ(item2->y, 30);
  EXPECT_FLOAT_EQ(item2->width, 10);
  // "Param item" reaches Item although the case differs, and it runs after the clone was made, so
  // it changes the original.
  EXPECT_FLOAT_EQ(Named("Item")->x, 7);
  EXPECT_EQ(Named("Inside"), nullptr);
  EXPECT_EQ(Named("Ghost"), nullptr);
  if (log.listening) {
    EXPECT_EQ(log.Count("UI Clone Object:Missing not found"), 1);
    EXPECT_EQ(log.Count("UI Command unknown:Bogus"), 1);
    // Left stands in the block of a Param whose window was not found. Had that block not been
    // skipped, Left would have been read as a top-level statement and logged as unknown.
    EXPECT_EQ(log.Count("UI Command unknown:Left"), 0);
  }
}

TEST_F(ManagerTest, MovingBetweenWindowsGivesLeaveEnterHoverAndTooltips) {
  LoadText(mgr, "Object TestWin\n{\n\tName A\n\tRectWH 0 0 50 50\n\tHint tip of A\n}\n"
                "Object TestWin\n{\n\tName B\n\tRectWH 100 0 50 50\n}\n");
  Recorder rec;
  mgr.onMouseEnter.Bind<&Recorder::Enter>(&rec);
  mgr.onMouseLeave.Bind<&Recorder::Leave>(&rec);
  mgr.onHover.Bind<&Recorder::Hover>(&rec);
  Send(mgr, win::kMouseMove, 10, 10);
  Send(mgr, win::kMouseMove, 12, 12); // no change: nothing new
  Send(mgr, win::kMouseMove, 110, 10);
  // The old window's leave comes before the new window's enter, and hover follows enter. The move
  // to (12, 12) stays inside A and adds nothing.
  EXPECT_EQ(rec.calls,
            (std::vector<std::string>{"enter:A", "hover:A", "leave:A", "enter:B", "hover:B"}));
  EXPECT_EQ(mgr.hover, Named("B"));
  EXPECT_TRUE(Named("B")->IsHover());
  EXPECT_FALSE(Named("A")->IsHover());
  Send(mgr, win::kMouseMove, 400, 400); // over no widget: the root is the hovered window
  EXPECT_EQ(mgr.hover, mgr.root);
  if (mgr.hint) {
    Send(mgr, win::kMouseMove, 20, 30);
    EXPECT_TRUE(mgr.hint->IsShown());
    // The tooltip is placed 10 to the right of the mouse and 10 above it: (20, 30) gives (30, 20).
    // Moving on to B, which has no Hint, hides it.
    EXPECT_FLOAT_EQ(mgr.hint->x, 30);
    EXPECT_FLOAT_EQ(mgr.hint->y, 20);
    Send(mgr, win::kMouseMove, 110, 30);
    EXPECT_FALSE(mgr.hint->IsShown());
  }
}

TEST_F(ManagerTest, ClickFocusesAndEmptySpaceKeepsTheFocus) {
  LoadText(mgr, "Object TestWin\n{\n\tName A\n\tRectWH 0 0 50 50\n\tFocus true\n}\n"
                "Object TestWin\n{\n\tName B\n\tRectWH 100 0 50 50\n\tFocus true\n}\n");
  Recorder rec;
  // Only A's hook is bound, so the single "lost:A" at the end also proves that the click on empty
  // space took no focus away.
  Named("A")->onFocusLost.Bind<&Recorder::Lost>(&rec);
  Send(mgr, win::kLButtonDown, 10, 10);
  EXPECT_EQ(mgr.focus, Named("A"));
  Send(mgr, win::kLButtonDown, 500, 500);
  EXPECT_EQ(mgr.focus, Named("A"));
  EXPECT_TRUE(Named("A")->IsFocused());
  Send(mgr, win::kLButtonDown, 110, 10);
  EXPECT_EQ(mgr.focus, Named("B"));
  EXPECT_FALSE(Named("A")->IsFocused());
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"lost:A"}));
  // A focus asked for during a message is given when the message is done.
  mgr.focusRequest = Named("A");
  // The point lies over neither window and a move does not focus by itself, so the new focus can
  // come only from the pending request, which is cleared once served.
  Send(mgr, win::kMouseMove, 300, 300);
  EXPECT_EQ(mgr.focus, Named("A"));
  EXPECT_EQ(mgr.focusRequest, nullptr);
}

TEST_F(ManagerTest, RightReleaseOpensThePopupAndTheNextReleaseClosesIt) {
  LoadText(mgr, "Object TestWin\n{\n\tName Menu\n\tRectWH 0 0 40 60\n}\n"
                "Object TestWin\n{\n\tName Owner\n\tRectWH 100 100 50 50\n\tPopup menu\n}\n");
  krUIWin* menu = Named("Menu");
  krUIWin* owner = Named("Owner");
  // The Popup line says "menu" while the window is named "Menu": the name is matched without
  // regard to case.
  ASSERT_EQ(owner->popup, menu);
  EXPECT_FALSE(menu->IsShown()); // hidden at load
  Recorder rec;
  menu->onPopup.Bind<&Recorder::Popup>(&rec);
  Send(mgr, win::kMouseMove, 120, 120);
  Send(mgr, win::kRButtonDown, 120, 120);
  Send(mgr, win::kRButtonUp, 120, 120);
  EXPECT_EQ(mgr.popup, menu);
  EXPECT_TRUE(menu->IsShown());
  // The pop-up opens 10 right of and 10 above the release point: (120, 120) gives (130, 110).
  EXPECT_FLOAT_EQ(menu->x, 130);
  EXPECT_FLOAT_EQ(menu->y, 110);
  EXPECT_EQ(menu->popupOwner, owner);
  // Opening moves the menu behind Owner in the root's list, although it was declared first.
  EXPECT_EQ(mgr.root->children[mgr.root->children.count - 1], menu);
  // The hook is bound on the menu, yet the window it receives is the owner that was clicked.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"popup:Owner"}));
  Send(mgr, win::kLButtonDown, 600, 500);
  Send(mgr, win::kLButtonUp, 600, 500);
  EXPECT_EQ(mgr.popup, nullptr);
  EXPECT_FALSE(menu->IsShown());
}

TEST_F(ManagerTest, ADeletedWindowIsForgottenEverywhere) {
  LoadText(mgr, "Object TestWin\n{\n\tName Menu\n\tRectWH 0 0 40 60\n}\n"
                "Object TestWin\n{\n\tName Owner\n\tRectWH 100 100 50 50\n\tPopup Menu\n"
                "\tFocus true\n}\n");
  krUIWin* menu = Named("Menu");
  krUIWin* owner = Named("Owner");
  // Each message sets one of the links to be tested: the move sets hover, the left press sets
  // focus, and the right release opens the menu and sets its popupOwner.
  Send(mgr, win::kMouseMove, 120, 120);
  Send(mgr, win::kLButtonDown, 120, 120);
  Send(mgr, win::kRButtonUp, 120, 120);
  mgr.SetCapture(owner);
  // Set after the last message, because the end of a message serves and clears the request.
  mgr.focusRequest = owner;
  // Without these checks the null tests after the delete could pass on links that were never set.
  ASSERT_EQ(mgr.hover, owner);
  ASSERT_EQ(mgr.focus, owner);
  ASSERT_EQ(menu->popupOwner, owner);
  delete owner;
  EXPECT_EQ(mgr.hover, nullptr);
  EXPECT_EQ(mgr.focus, nullptr);
  EXPECT_EQ(mgr.capture, nullptr);
  EXPECT_EQ(mgr.focusRequest, nullptr);
  EXPECT_EQ(menu->popupOwner, nullptr);
  // The pop-up itself goes: the manager forgets it as the shown pop-up.
  ASSERT_EQ(mgr.popup, menu);
  delete menu;
  EXPECT_EQ(mgr.popup, nullptr);
  Send(mgr, win::kRButtonUp, 120, 120); // closing a pop-up that is gone does nothing
  Send(mgr, win::kMouseMove, 10, 10);
  // Owner and Menu have both left the root's list, so the tooltip is the only child that may
  // remain.
  EXPECT_EQ(mgr.root->children.count, mgr.hint ? 1 : 0);
  // The tooltip too; a manager without one shows no tooltips and goes on working.
  if (mgr.hint) {
    delete mgr.hint;
    EXPECT_EQ(mgr.hint, nullptr);
  }
  Send(mgr, win::kMouseMove, 12, 12);
  EXPECT_EQ(mgr.hover, mgr.root);
}

// The name of 5000 characters is longer than the 4096 the copies may have. The windows are reached
// through the root's list rather than by name, and the tooltip, which is also a child of the root,
// is left out. The first ten characters show that the start of the name is kept.
TEST_F(ManagerTest, NamesOfCopiesAreCutToTheFormattingBuffer) {
  const std::string longName(5000, 'N');
  LoadText(mgr, "Object[2] TestWin\n{\n\tName " + longName + "\n}\n");
  ASSERT_EQ(mgr.root->children.count, mgr.hint ? 3 : 2);
  for (krUIWin* w : mgr.root->children) {
    if (w == mgr.hint) continue;
    EXPECT_LT(w->name.length, 4096);
    EXPECT_EQ(std::string(w->name.text, 10), std::string(10, 'N'));
  }
}

TEST_F(ManagerTest, WindowsDeletedDuringAMessageGoWhenItIsDone) {
  LoadText(mgr, "Object TestWin\n{\n\tName A\n\tRectWH 0 0 50 50\n"
                "\tObject TestWin\n\t{\n\t\tName Inner\n\t\tRectWH 5 5 10 10\n\t}\n}\n");
  struct Deleter {
    krUIMgr* mgr;
    int seen = 0;
    // Queues the inner window first and its parent second, so the queue holds a window together
    // with an ancestor whose deletion also covers it. Each must still be deleted just once.
    void Enter(krUIWin* w) {
      ++seen;
      // The window and its parent both, while the tree is being walked.
      mgr->DeleteLater(w);
      mgr->DeleteLater(w->parent);
    }
  } deleter{&mgr};
  mgr.onMouseEnter.Bind<&Deleter::Enter>(&deleter);
  // Inner covers 5 to 15 on both axes, since A starts at the origin, so (8, 8) hits the child and
  // not just A.
  Send(mgr, win::kMouseMove, 8, 8);
  EXPECT_EQ(deleter.seen, 1);
  EXPECT_EQ(Named("A"), nullptr);
  EXPECT_EQ(Named("Inner"), nullptr);
  EXPECT_EQ(mgr.hover, nullptr);
  // The queue is emptied before OnMessage returns, so the caller can look at the tree straight
  // away.
  EXPECT_EQ(mgr.deferred.count, 0);
}

TEST_F(ManagerTest, AMessageSentFromAHandlerIsIgnored) {
  LoadText(mgr, "Object TestWin\n{\n\tName A\n\tRectWH 0 0 50 50\n}\n"
                "Object TestWin\n{\n\tName B\n\tRectWH 100 0 50 50\n}\n");
  struct Echo {
    krUIMgr* mgr;
    std::vector<std::string> entered;
    void Enter(krUIWin* w) {
      entered.push_back(w->name.text);
      // This point lies over B. If the nested message were handled, B would be entered as well and
      // hover would end on B.
      mgr->OnMessage(nullptr, win::kMouseMove, 0, At(110, 10));
    }
  } echo{&mgr, {}};
  mgr.onMouseEnter.Bind<&Echo::Enter>(&echo);
  Send(mgr, win::kMouseMove, 10, 10);
  EXPECT_EQ(echo.entered, (std::vector<std::string>{"A"}));
  EXPECT_EQ(mgr.hover, Named("A"));
  // The mark that makes nested messages ignored must be cleared at the end, or the manager would
  // ignore every later message too.
  EXPECT_FALSE(mgr.IsDispatching());
}

TEST_F(ManagerTest, CaptureSendsHitTestsToItsSubtreeOnly) {
  LoadText(mgr, "Object TestWin\n{\n\tName A\n\tRectWH 0 0 50 50\n}\n"
                "Object TestWin\n{\n\tName B\n\tRectWH 100 0 50 50\n}\n");
  mgr.SetCapture(Named("A"));
  Send(mgr, win::kMouseMove, 110, 10);
  // With A holding the capture, a point outside it hits nothing at all: hover becomes null,
  // neither B nor the root.
  EXPECT_EQ(mgr.hover, nullptr);
  Send(mgr, win::kMouseMove, 10, 10);
  EXPECT_EQ(mgr.hover, Named("A"));
  mgr.SetCapture(nullptr);
  Send(mgr, win::kMouseMove, 110, 10);
  EXPECT_EQ(mgr.hover, Named("B"));
}

TEST_F(ManagerTest, SaveWritesShadersAndTheTreeButNotTheTooltip) {
  LoadText(mgr, "Shader ui.shader rest ignored\n"
                "Object TestWin\n{\n\tName A\n\tRectWH 1 2 3 4\n"
                "\tObject TestWin\n\t{\n\t\tName B\n\t\tAlign Client\n\t}\n}\n");
  // TestWin is a plain window: it answers the class name "Win".
  EXPECT_EQ(SaveText(mgr), "Shader ui.shader\r\n"
                           "Object Win\r\n{\r\n\tRectWH 1 2 3 4\r\n\tName A\r\n"
                           "Object Win\r\n{\r\n\tRectWH 0 0 1 2\r\n\tAlign Client\r\n"
                           "\tName B\r\n}\r\n}\r\n");
}

// The fixture's screen is 800 x 600, so (400, 300) is its centre and falls on the camera axis.
// Half of the 45 degree angle is pi / 8, so at distance 20 the visible half height is 20 * tan(pi
// / 8), about 8.28, and the half width is 4/3 of that, about 11.05. Screen y grows downwards but
// world y upwards, hence a positive y at the top.
TEST_F(ManagerTest, ScreenPointsLandTwentyUnitsInFrontOfTheParticleCamera) {
  KRVEC3 p;
  mgr.ScreenToWorld(400, 300, p);
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
  EXPECT_NEAR(p.z, -20, 1e-5);
  mgr.ScreenToWorld(0, 0, p);
  // The top-left corner of the screen, on the 45 degree frustum at distance 20.
  EXPECT_NEAR(p.x, -20 * (800.0f / 600.0f) * std::tan(3.14159265f / 8), 1e-4);
  EXPECT_NEAR(p.y, 20 * std::tan(3.14159265f / 8), 1e-4);
}

// Uses no fixture, because ManagerTest holds a manager of its own and the count has to start at
// zero. Both managers are on the heap so that the test decides when each one goes.
TEST(ManagerList, TwoManagersShareOneTimerAndOneHandler) {
  const int32_t before = krUIMgr::LiveManagers();
  ASSERT_EQ(before, 0);
  EXPECT_FALSE(krUIMgr::TimerRequested());
  auto* a = new krUIMgr;
  auto* b = new krUIMgr;
  EXPECT_EQ(krUIMgr::LiveManagers(), 2);
  EXPECT_TRUE(krUIMgr::TimerRequested());
  // The router has one entry for the two managers together, not one each.
  EXPECT_EQ(krMessageRouter.allMessages.count, 1);
  a->Init();
  b->Init();
  // The router hands one message to both managers.
  krUIWin* wa = new krUIWin(a);
  a->AddWindow(wa);
  wa->SetRectWH(0, 0, 50, 50);
  krUIWin* wb = new krUIWin(b);
  b->AddWindow(wb);
  wb->SetRectWH(0, 0, 50, 50);
  krMessageRouter.Dispatch(nullptr, win::kMouseMove, 0, At(10, 10));
  EXPECT_EQ(a->hover, wa);
  EXPECT_EQ(b->hover, wb);
  // The first delete must leave the shared timer running for the other manager; only the last one
  // gives up the timer and the router entry.
  delete a;
  EXPECT_TRUE(krUIMgr::TimerRequested());
  delete b;
  EXPECT_FALSE(krUIMgr::TimerRequested());
  EXPECT_EQ(krMessageRouter.allMessages.count, 0);
}

TEST(LoadUIFile, AMissingFileFailsWithItsLogLine) {
  LogCapture log;
  krUIMgr mgr;
  EXPECT_FALSE(LoadUI("no-such-screen.ui", &mgr));
  if (log.listening) {
    EXPECT_EQ(log.Count("LoadUI(no-such-screen.ui)"), 1);
    // The second text contains the first, so both counts can be 1 only if Count compares whole
    // lines rather than parts of them.
    EXPECT_EQ(log.Count("LoadUI(no-such-screen.ui) file not found!"), 1);
  }
}

} // namespace

namespace {

// Runs the cropping tool in a private folder on a picture made here: a 4 x 4 picture whose
// opaque pixels are the box (1, 1) .. (2, 3).
class CropTool : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Stored before chdir, so TearDown can go back even if a later step of SetUp fails; it stays
    // empty when the current folder could not be read. The working folder belongs to the whole
    // process, so leaving it changed would affect the tests that follow.
    saved = here;
    ASSERT_EQ(chdir(folder.c_str()), 0);
    uint8_t pixels[4 * 4 * 4] = {};
    // Only the alpha byte is set, the fourth of each pixel: for (1, 1) that is index (1 * 4 + 1) *
    // 4 + 3 = 23. All other pixels stay fully transparent.
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 2; ++x) pixels[(y * 4 + x) * 4 + 3] = 255;
    ASSERT_TRUE(krImage::SavePNG("walk01.png", 4, 4, 4, pixels));
  }
  void TearDown() override {
    if (!saved.empty()) {
      EXPECT_EQ(chdir(saved.c_str()), 0);
    }
    UITest::TearDown();
  }
  // Binary mode keeps the CR LF line ends for the comparison. A file that cannot be opened reads
  // as an empty string.
  static std::string Read(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempDir tmp;
  // Initialised from tmp, so tmp has to be declared before it.
  const std::string folder = tmp.Path();
  std::string saved;
};

TEST_F(CropTool, WritesAnAniFragmentAndTheCroppedPictures) {
  krUIMgr mgr;
  // The switch must be set before the load, because the tool runs while the CropImage block is
  // being read.
  mgr.cropTool = true;
  LoadText(mgr, "CropImage\n{\n\tOutput anim.ui\n\tAnchor 2 4\n\tSpeed 12\n\tName walk\n"
                "\tImage walk01.png\n\tOutput ../outside.ui\n}\n");
  // The opaque box is 2 wide and 3 high and starts at (1, 1). The anchor (2, 4) is written as a
  // fraction of that box: (2 - 1) / 2 = 0.5 and (4 - 1) / 3 = 1.0. The result lands in anim.ui, so
  // the second Output, which points outside the folder, did not replace the first.
  EXPECT_EQ(Read("anim.ui"), "Object Ani\r\n{\r\n\tName walk\r\n\tSpeed 12.000000\r\n"
                             "\tImageList walk.walk01.png 2 3 0.500000 1.000000\r\n}\r\n");
  krImage cropped;
  ASSERT_TRUE(cropped.LoadFile("walk.walk01.png"));
  EXPECT_EQ(cropped.width, 2);
  EXPECT_EQ(cropped.height, 3);
  EXPECT_FALSE(std::filesystem::exists("../outside.ui"));
}

TEST_F(CropTool, IsOffUnlessSwitchedOn) {
  LogCapture log;
  krUIMgr mgr;
  LoadText(mgr, "CropImage\n{\n\tOutput anim.ui\n\tName walk\n\tImage walk01.png\n}\n");
  EXPECT_FALSE(std::filesystem::exists("anim.ui"));
  if (log.listening) {
    EXPECT_EQ(log.Count("CropImage: the tool is off"), 1);
    // The block is skipped whole when the tool is off; otherwise its lines would be read as
    // unknown statements.
    EXPECT_EQ(log.Count("UI Command unknown:Output"), 0);
  }
}

} // namespace

namespace {

TEST_F(CropTool, ImagesAreLoadedThroughTheInterfaceTextureTable) {
  krUIMgr mgr;
  int progress = 0;
  static int* counter;
  // The lambda captures nothing and so reaches the local progress through a static pointer, which
  // is set again on each run because progress is a new variable each time.
  counter = &progress;
  mgr.loadProgress = [](const char*, float) { ++*counter; };
  // The nines lie outside the 0 to 1 range of texture coordinates, so the checks below fail unless
  // LoadImage really writes all four.
  float uv[4] = {9, 9, 9, 9};
  const int32_t texture = mgr.LoadImage("walk01.png", uv, nullptr);
  EXPECT_GT(texture, 0);
  EXPECT_EQ(progress, 1);
  // A small picture lands in an atlas: a rectangle inside the texture.
  EXPECT_GE(uv[0], 0);
  EXPECT_LT(uv[0], uv[2]);
  EXPECT_LE(uv[2], 1);
  EXPECT_LT(uv[1], uv[3]);
  EXPECT_EQ(mgr.LoadImage("WALK01.PNG", uv, nullptr), texture); // cached by name
  EXPECT_EQ(mgr.LoadImage("missing.png", uv, nullptr), 0);
  // A failed load still writes the coordinates: the right edge goes back to 1 instead of keeping
  // the atlas rectangle of the previous call.
  EXPECT_EQ(uv[2], 1);
  // Without atlases the picture is a texture of its own.
  mgr.flags |= krUIMgr::kImagesDirect;
  const int32_t whole = mgr.LoadImage("walk01.png", uv, nullptr);
  EXPECT_GT(whole, 0);
  // The same name gives another texture once the flag is set, so the atlas entry cached above is
  // not reused for direct images.
  EXPECT_NE(whole, texture);
  // A mask picture is registered under its name.
  const uint8_t mask[8] = {0, 1, 1, 0, 1, 0, 0, 1};
  // Atlases are switched on again before the mask is made. The mask has 4 x 2 entries of one byte
  // each, and a width of zero is refused with 0, the same result as a missing picture.
  mgr.flags &= (uint8_t)~krUIMgr::kImagesDirect;
  EXPECT_GT(mgr.CreateMaskImage("IMG_TEST", uv, mask, 4, 2), 0);
  EXPECT_EQ(mgr.CreateMaskImage("IMG_BAD", uv, mask, 0, 2), 0);
}

} // namespace
