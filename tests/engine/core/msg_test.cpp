/*
 * Tests the message router with the input state it fills, and then the processor and application
 * data. The router tests pass window messages to Dispatch, which updates a defInputState and calls
 * the callbacks registered for that message, and they check what changed. Callbacks are plain
 * functions with no captured data, so they report through the global gLog, which a test clears
 * before it dispatches and reads. One test takes its messages from the GDK translator, and another
 * uses the global router and state, which it clears before and after.
 */
#include "engine/core/kr_app.h"
#include "engine/core/kr_msg.h"
#include "platform/gdk_translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace win;

namespace {

// The arguments of one Dispatch call. The window handle is left out because these tests pass
// nullptr for it.
struct Sent {
  uint32_t message;
  WParam wParam;
  LParam lParam;
};

// Dispatches messages into a fresh router and input state.
struct Router {
  krMsgMgr router;
  defInputState input;
  // Drops the results of Dispatch, so a test that checks a return value calls the router directly.
  // State carries over from one Send to the next on the same Router.
  void Send(std::initializer_list<Sent> messages) {
    for (const Sent& m : messages) router.Dispatch(nullptr, m.message, m.wParam, m.lParam, input);
  }
};

// Callbacks are plain functions: they record into one log.
std::vector<std::string> gLog;
void Note(const std::string& s) {
  gLog.push_back(s);
}

// Each callback returns a different number, so a result from Dispatch tells which callback
// supplied it.
int32_t AllA(krWindowHandle, uint32_t m, WParam, LParam) {
  Note("allA " + std::to_string(m));
  return 11;
}
int32_t AllB(krWindowHandle, uint32_t m, WParam, LParam) {
  Note("allB " + std::to_string(m));
  return 22;
}
int32_t OnDown(int32_t b, int32_t x, int32_t y) {
  Note("down " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
  return 5;
}
int32_t OnUp(int32_t b, int32_t x, int32_t y) {
  Note("up " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
  return 6;
}
int32_t OnDouble(int32_t b, WParam w, int32_t x, int32_t y) {
  Note("dbl " + std::to_string(b) + " " + std::to_string(w) + " " + std::to_string(x) + " " +
       std::to_string(y));
  return 7;
}
// The router ignores this result, so 99 is a marker that the test expects not to see.
int32_t OnMove(int32_t x, int32_t y) {
  Note("move " + std::to_string(x) + " " + std::to_string(y));
  return 99;
}
int32_t OnKeyDown(WParam vk, LParam) {
  Note("keydown " + std::to_string(vk));
  return 8;
}
int32_t OnKeyUp(WParam vk, LParam) {
  Note("keyup " + std::to_string(vk));
  return 9;
}
int32_t OnSize(int32_t w, int32_t h) {
  Note("size " + std::to_string(w) + " " + std::to_string(h));
  return 10;
}
int32_t OnTimer(WParam id, LParam proc) {
  Note("timer " + std::to_string(id) + " " + std::to_string(proc));
  return 12;
}
int32_t OnWheel(WParam w) {
  Note("wheel " + std::to_string(w));
  return 13;
}
// The parameters come in the reverse of message order, lParam before wParam: wParam 0x1234 with
// lParam 0x5678 is logged as "copy 22136 4660".
int32_t OnCopyData(LParam data, WParam sender) {
  Note("copy " + std::to_string(data) + " " + std::to_string(sender));
  return 14;
}
int32_t OnPos(LParam pos) {
  Note("pos " + std::to_string(pos));
  return 15;
}

// RemovesItself gets no parameter that leads to its router, so the test sets this pointer before
// dispatching.
krMsgMgr* gSelfRemoving = nullptr;
int32_t RemovesItself(krWindowHandle, uint32_t, WParam, LParam);
// Changes the list while the router is walking it: first its own entry goes, then the list grows.
// Add keeps duplicates, unlike AddUnique, so AllB goes in 40 times.
int32_t RemovesItself(krWindowHandle, uint32_t, WParam, LParam) {
  Note("self");
  gSelfRemoving->allMessages.Remove(RemovesItself);
  for (int i = 0; i < 40; ++i) gSelfRemoving->allMessages.Add(AllB); // forces a reallocation
  return 1;
}

} // namespace

TEST(MsgMgr, InputStateFollowsTheMessages) {
  struct Case {
    const char* name;
    std::vector<Sent> messages;
    // Checked fields.
    int32_t mouseX, mouseY, deltaX, deltaY;
    // Index 0 is the left button, 1 the right and 2 the middle; lastButton uses the same numbers.
    uint8_t buttons[3];
    uint8_t events, lastButton;
  };
  // A move replaces the event flags, while a press or a release adds to them. Deltas cover the
  // last move only: from (5, 5) to (-3, -7) gives (-8, -12), not the distance from the start.
  const Case cases[] = {
      {"a press followed by a move before the frame leaves only moved set",
       {{kMouseMove, 0, MakeLParam(10, 20)},
        {kLButtonDown, kMkLButton, MakeLParam(10, 20)},
        {kMouseMove, kMkLButton, MakeLParam(13, 18)}},
       13,
       18,
       3,
       -2,
       {1, 0, 0},
       defInputState::kMoved,
       0},
      {"press and release between two frames keep both flags",
       {{kRButtonDown, kMkRButton, MakeLParam(1, 1)}, {kRButtonUp, 0, MakeLParam(1, 1)}},
       0,
       0,
       0,
       0,
       {0, 0, 0},
       defInputState::kPressed | defInputState::kReleased,
       1},
      {"a double click marks the button down without a pressed flag or a new last button",
       {{kRButtonDown, 0, 0},
        {kRButtonUp, 0, 0},
        {kMouseMove, 0, MakeLParam(2, 2)},
        {kMButtonDblClk, kMkMButton, MakeLParam(2, 2)}},
       2,
       2,
       2,
       2,
       {0, 0, 1},
       defInputState::kMoved,
       1},
      {"a captured mouse left of and above the window reads as negative",
       {{kMouseMove, kMkLButton, MakeLParam(5, 5)}, {kMouseMove, kMkLButton, MakeLParam(-3, -7)}},
       -3,
       -7,
       -8,
       -12,
       {0, 0, 0},
       defInputState::kMoved,
       0},
  };
  for (const Case& c : cases) {
    // Each case needs a new state, because the first delta is measured from the stored position,
    // which starts at (0, 0).
    Router r;
    for (const Sent& m : c.messages)
      r.router.Dispatch(nullptr, m.message, m.wParam, m.lParam, r.input);
    const defInputState& s = r.input;
    EXPECT_EQ(s.mouseX, c.mouseX) << c.name;
    EXPECT_EQ(s.mouseY, c.mouseY) << c.name;
    EXPECT_EQ(s.mouseDeltaX, c.deltaX) << c.name;
    EXPECT_EQ(s.mouseDeltaY, c.deltaY) << c.name;
    for (int b = 0; b < 3; ++b) EXPECT_EQ(s.buttons[b], c.buttons[b]) << c.name << " button " << b;
    EXPECT_EQ(s.mouseEvents, c.events) << c.name;
    EXPECT_EQ(s.lastButton, c.lastButton) << c.name;
  }
}

TEST(MsgMgr, KeysAndWheel) {
  Router r;
  // Alt arrives as a system key and still marks key 18.
  r.Send({{kSysKeyDown, kVkMenu, 0x20380001}});
  EXPECT_EQ(r.input.keys[kVkMenu], 1);
  EXPECT_EQ(r.input.lastKey, kVkMenu);
  EXPECT_EQ(r.input.keyPressed, 1);
  EXPECT_EQ(r.input.keyReleased, 0);
  // 'U' goes down between the press and the release of Alt and stays down. Expecting Alt as
  // lastKey afterwards shows that a release updates it too.
  r.Send({{kKeyDown, 'U', 1}, {kSysKeyUp, kVkMenu, (LParam)0xE0380001u}});
  EXPECT_EQ(r.input.keys[kVkMenu], 0);
  EXPECT_EQ(r.input.keys[(uint8_t)'U'], 1);
  EXPECT_EQ(r.input.lastKey, kVkMenu);
  EXPECT_EQ(r.input.keyReleased, 1);

  // The wheel step is the signed high half of wParam. The key flags in the low half must not leak
  // into wheelDelta.
  r.Send({{kMouseWheel, MakeWParam(kMkShift, -120), 0}});
  EXPECT_EQ(r.input.wheelDelta, -120);
}

TEST(MsgMgr, KeyCodesOutsideTheTableLeaveTheStateAlone) {
  Router r;
  gLog.clear();
  r.router.keyDown.AddUnique(OnKeyDown);
  r.router.keyUp.AddUnique(OnKeyUp);
  r.Send({{kKeyDown, 'A', 1}});
  // Copied after 'A' went down, so the state is not blank, and a stray write to lastKey or a flag
  // would show as well as one to the key table.
  defInputState before = r.input;
  // Cut to eight bits, these codes would land on real entries: 256 and 0x10000 on 0, 366 on 110
  // and the all-ones value on 255. The full value has to be compared before it is used as an
  // index.
  r.Send({{kKeyDown, 256, 1},
          {kKeyDown, 300 + 'B', 1},
          {kSysKeyUp, 0x10000, 1},
          {kKeyUp, ~(WParam)0, 1}});
  EXPECT_EQ(std::memcmp(&before, &r.input, sizeof before), 0);
  // The callbacks still hear about them.
  EXPECT_EQ(gLog, (std::vector<std::string>{"keydown 65", "keydown 256", "keydown 366",
                                            "keyup 65536", "keyup " + std::to_string(~(WParam)0)}));
}

TEST(MsgMgr, CallbacksRunInOrderAndTheLastResultIsReturned) {
  Router r;
  gLog.clear();
  r.router.allMessages.AddUnique(AllA);
  r.router.allMessages.AddUnique(AllB);
  r.router.allMessages.AddUnique(AllA); // already there
  r.router.buttonDown.AddUnique(OnDown);
  r.router.buttonUp.AddUnique(OnUp);
  r.router.doubleClick.AddUnique(OnDouble);
  r.router.mouseMove.AddUnique(OnMove);
  r.router.size.AddUnique(OnSize);
  r.router.timer.AddUnique(OnTimer);
  r.router.wheel.AddUnique(OnWheel);
  r.router.copyData.AddUnique(OnCopyData);
  r.router.windowPosChanged.AddUnique(OnPos);

  // The button list runs before allMessages and the last result wins: 5, then 11, then 22. The
  // repeated AddUnique of AllA added nothing, or the log would hold a second "allA 516". The x
  // half of lParam is signed, hence -2.
  EXPECT_EQ(r.router.Dispatch(nullptr, kRButtonDown, kMkRButton, MakeLParam(-2, 40), r.input), 22);
  EXPECT_EQ(gLog, (std::vector<std::string>{"down 1 -2 40", "allA 516", "allB 516"}));

  r.router.allMessages.Remove(AllB);
  gLog.clear();
  // Sizes are read as unsigned halves, so a width of 40000 stays 40000; as a signed mouse
  // coordinate the same bits would be -25536.
  r.Send({{kMButtonUp, 0, MakeLParam(3, 4)},
          {kLButtonDblClk, kMkLButton, MakeLParam(3, 4)},
          {kMouseMove, 0, MakeLParam(7, 8)},
          {kSize, kSizeRestored, MakeLParam(40000, 300)},
          {kTimer, 77, 5},
          {kMouseWheel, MakeWParam(0, 120), 0},
          {kCopyData, 0x1234, 0x5678},
          {kWindowPosChanged, 0, 0x42}});
  EXPECT_EQ(gLog, (std::vector<std::string>{
                      "up 2 3 4", "allA 520", "dbl 0 1 3 4", "allA 515", "move 7 8", "allA 512",
                      "size 40000 300", "allA 5", "timer 77 5", "allA 275",
                      "wheel " + std::to_string(MakeWParam(0, 120)), "allA 522", "copy 22136 4660",
                      "allA 74", "pos 66", "allA 71"}));

  // Mouse-move results are ignored; with nothing else registered the result is 0.
  r.router.allMessages.Remove(AllA);
  EXPECT_EQ(r.router.Dispatch(nullptr, kMouseMove, 0, 0, r.input), 0);
  // A timer result counts, unlike the 99 of a move, and with allMessages empty nothing replaces
  // it.
  EXPECT_EQ(r.router.Dispatch(nullptr, kTimer, 77, 0, r.input), 12);

  // The timer and button lists still hold callbacks here, so an empty log afterwards shows that
  // Clear emptied them.
  r.router.Clear();
  gLog.clear();
  r.Send({{kTimer, 1, 0}, {kLButtonDown, 0, 0}});
  EXPECT_TRUE(gLog.empty());
}

TEST(MsgMgr, ACallbackMayChangeItsListWhileItRuns) {
  Router r;
  gSelfRemoving = &r.router;
  gLog.clear();
  // RemovesItself goes in first, so that AllA is still to come when the list changes.
  r.router.allMessages.Add(RemovesItself);
  r.router.allMessages.Add(AllA);
  r.Send({{kTimer, 1, 0}});
  // The walk goes on over the changed list without reading freed memory.
  EXPECT_EQ(gLog.front(), "self");
  EXPECT_EQ(r.router.allMessages.IndexOf(RemovesItself), -1);
  // Two entries, less the one removed, plus 40 copies of AllB make 41.
  EXPECT_EQ(r.router.allMessages.count, 41);
  // The router is a local variable, so the global pointer must not outlive this test.
  gSelfRemoving = nullptr;
}

TEST(MsgMgr, TranslatedGdkEventsReachTheInputState) {
  // The platform's translation and the router together: a double click and a drag of the
  // captured mouse outside the window.
  gdkx::GdkTranslator translator;
  std::vector<gdkx::WinMessage> messages;
  // Translate appends to messages, so several calls build one sequence. The state argument is the
  // button mask from just before the event: the press passes 0 and its release passes
  // kButton1Mask.
  auto event = [&](gdkx::EventType type, uint32_t button, double x, double y, uint32_t time,
                   uint32_t state, uint32_t clicks = 1) {
    gdkx::GdkInputEvent e;
    e.type = type, e.button = button, e.x = x, e.y = y, e.time = time, e.state = state;
    e.clickCount = clicks;
    translator.Translate(e, messages);
  };
  using gdkx::EventType;
  event(EventType::Motion, 0, 50, 60, 0, 0);
  event(EventType::ButtonPress, 1, 50, 60, 10, 0);
  event(EventType::ButtonRelease, 1, 50, 60, 20, gdkx::kButton1Mask);
  event(EventType::ButtonPress, 1, 50, 60, 150, 0);
  // The second click comes as an ordinary press and then once more with clickCount 2, both at time
  // 150.
  event(EventType::ButtonPress, 1, 50, 60, 150, 0, 2);

  Router r;
  for (const gdkx::WinMessage& m : messages)
    r.router.Dispatch(nullptr, m.message, m.wParam, m.lParam, r.input);
  // No release follows the second click, so the left button is still held and the motion below is
  // a drag.
  EXPECT_EQ(r.input.buttons[0], 1);
  // The motion came first, so the press and release flags were added to kMoved. A motion at the
  // end would have left kMoved alone.
  EXPECT_EQ(r.input.mouseEvents,
            defInputState::kPressed | defInputState::kReleased | defInputState::kMoved);

  // Without this the loop below would dispatch the first sequence a second time.
  messages.clear();
  event(EventType::Motion, 0, -20.25, -1, 200, gdkx::kButton1Mask);
  for (const gdkx::WinMessage& m : messages)
    r.router.Dispatch(nullptr, m.message, m.wParam, m.lParam, r.input);
  // -20.25 rounds down to -21, where dropping the fraction would give -20. The last position was
  // (50, 60), so the deltas are -21 - 50 = -71 and -1 - 60 = -61.
  EXPECT_EQ(r.input.mouseX, -21);
  EXPECT_EQ(r.input.mouseY, -1);
  EXPECT_EQ(r.input.mouseDeltaX, -71);
  EXPECT_EQ(r.input.mouseDeltaY, -61);
}

TEST(MsgMgr, GlobalRouterUsesTheGlobalInputState) {
  krInputState.Clear();
  // With no input state passed, Dispatch writes to krInputState.
  krMessageRouter.Dispatch(nullptr, kKeyDown, 'Q', 1);
  EXPECT_EQ(krInputState.keys[(uint8_t)'Q'], 1);
  krMessageRouter.Dispatch(nullptr, kKeyUp, 'Q', 1);
  EXPECT_EQ(krInputState.keys[(uint8_t)'Q'], 0);
  krInputState.Clear();
}

TEST(App, ProcessorInformation) {
  const krCPU& cpu = GetCPU();
  // The values differ between machines, so most checks here are lower bounds.
  EXPECT_GE(cpu.processors, 1);
  EXPECT_GT(cpu.pageSize, 0);
#if defined(__x86_64__)
  // Every x86-64 processor has the identification query, MMX, SSE, SSE2 and a time-stamp counter.
  EXPECT_EQ(std::strlen(cpu.vendor), 12u);
  uint8_t required =
      krCPU::kIdentify | krCPU::kMMX | krCPU::kSSE | krCPU::kSSE2 | krCPU::kTimeStamp;
  // Masking with required lets a processor report further flags without failing the test.
  EXPECT_EQ(cpu.cpuFlags & required, required);
  EXPECT_GE(cpu.simdLevel, 1);
  EXPECT_GT(cpu.clockMHz, 0);
#endif
  EXPECT_EQ(&GetCPU(), &cpu); // detected once
}

TEST(App, ScreenSizeAndFlags) {
  krApp app;
  EXPECT_EQ(app.width, 800);
  EXPECT_EQ(app.height, 600);
  EXPECT_EQ(app.bpp, 32);
  EXPECT_EQ(app.window, nullptr);
  app.SetParams("Orbin", 1024, 700, 24, true);
  EXPECT_EQ(app.width, 1024);
  EXPECT_EQ(app.height, 700);
  EXPECT_EQ(app.bpp, 24);
  EXPECT_TRUE(app.appFlags & krApp::kFullScreen);
  // The style value decides the flag: a non-zero style sets kCustomStyle and zero clears it, so
  // zero means no custom style.
  app.SetCustomStyle(0x80000000u);
  EXPECT_TRUE(app.appFlags & krApp::kCustomStyle);
  app.SetCustomStyle(0);
  EXPECT_FALSE(app.appFlags & krApp::kCustomStyle);
  EXPECT_EQ(app.customStyle, 0u);
  // Shutdown also drops the full-screen flag that the last argument of SetParams had set.
  app.Shutdown();
  EXPECT_FALSE(app.appFlags & krApp::kFullScreen);
}
