/*
 * Feeds hand-made GDK events to a translator and compares the Windows messages that come out.
 * Small builders make the events and the expected messages, and the mouse, wheel, size and key
 * tests put both in tables that RunSequences plays. The translator carries state from one event to
 * the next, such as the last position, click, wheel remainder, size and held keys, so the order of
 * events within a case is part of what is tested. The other tests check the key lookups directly
 * or drive a translator by hand for text, settings and repeated sizes.
 */
#include "platform/gdk_translate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using gdkx::EventType;
using gdkx::GdkInputEvent;
using gdkx::GdkTranslator;
using gdkx::ScrollDirection;
using gdkx::WinMessage;

namespace {

// Event builders. State bits are as GDK reports them: the state before the event.
GdkInputEvent Motion(double x, double y, uint32_t state = 0, uint32_t time = 0) {
  GdkInputEvent e;
  e.type = EventType::Motion;
  e.x = x, e.y = y, e.state = state, e.time = time;
  return e;
}
// A first press passes state 0, because its own button is not yet down in the state before the
// event. A clickCount of 2 or 3 stands for the extra event GDK sends after the plain press of a
// double or triple click.
GdkInputEvent Press(uint32_t button, double x, double y, uint32_t time, uint32_t state = 0,
                    uint32_t clickCount = 1) {
  GdkInputEvent e = Motion(x, y, state, time);
  e.type = EventType::ButtonPress;
  e.button = button;
  e.clickCount = clickCount;
  return e;
}
// The state has no default here: the button being released still counts as down, so a left release
// passes B1. The translator must take that bit off again to reach the expected flags of 0.
GdkInputEvent Release(uint32_t button, double x, double y, uint32_t time, uint32_t state) {
  GdkInputEvent e = Press(button, x, y, time, state);
  e.type = EventType::ButtonRelease;
  return e;
}
// Without a keycode the event has hardware code 0, and the matching expectations use KeyBits()
// with scan code 0.
GdkInputEvent Key(bool press, uint32_t keyval, uint32_t state = 0, uint16_t keycode = 0) {
  GdkInputEvent e;
  e.type = press ? EventType::KeyPress : EventType::KeyRelease;
  e.keyval = keyval, e.state = state, e.hardwareKeycode = keycode;
  return e;
}
// Only the root position is set, and the wheel cases expect 300, 200. A translator that read the
// window position x, y instead would fail them.
GdkInputEvent Scroll(ScrollDirection d, double dy = 0, uint32_t state = 0) {
  GdkInputEvent e;
  e.type = EventType::Scroll;
  e.direction = d, e.deltaY = dy, e.state = state, e.rootX = 300, e.rootY = 200;
  return e;
}
GdkInputEvent Of(EventType type) {
  GdkInputEvent e;
  e.type = type;
  return e;
}
GdkInputEvent Configure(int32_t w, int32_t h) {
  GdkInputEvent e = Of(EventType::Configure);
  e.width = w, e.height = h;
  return e;
}

constexpr uint32_t B1 = gdkx::kButton1Mask;
constexpr uint32_t B3 = gdkx::kButton3Mask;
constexpr uint32_t kAlt = gdkx::kMod1Mask;
constexpr uint32_t kCtrl = gdkx::kControlMask;
constexpr uint32_t kShift = gdkx::kShiftMask;

WinMessage Msg(uint32_t m, win::WParam w, win::LParam l) {
  return {m, w, l};
}
// x goes in the low 16 bits and y in the high 16 bits, so At(10, 20) is 0x0014000A.
win::LParam At(int32_t x, int32_t y) {
  return win::MakeLParam(x, y);
}
// Key-message lParam: repeat 1, scan code, extended, context (Alt), previous state, transition.
win::LParam KeyBits(uint32_t scan = 0, bool ext = false, bool context = false, bool prev = false,
                    bool up = false) {
  // KeyBits(0x1E) gives 0x001E0001 for a fresh press. Up(0x1E) adds bits 30 and 31 and gives
  // 0xC01E0001, since a key going up was down before.
  uint32_t v = 1u | (scan << 16) | (ext ? 1u << 24 : 0) | (context ? 1u << 29 : 0) |
               (prev ? 1u << 30 : 0) | (up ? 1u << 31 : 0);
  // Going through an unsigned value keeps bit 31 from spreading into the upper half where LParam
  // is wider than 32 bits.
  return (win::LParam)v;
}
win::LParam Up(uint32_t scan = 0, bool ext = false, bool context = false) {
  return KeyBits(scan, ext, context, true, true);
}

// Used for failure output, one line per message. With 8, 16 and 16 hex digits a line takes 53
// characters, which fits the buffer.
std::string Describe(const std::vector<WinMessage>& v) {
  std::string s;
  char line[96];
  for (const WinMessage& m : v) {
    std::snprintf(line, sizeof line, "{0x%X, 0x%llX, 0x%llX}\n", m.message,
                  (unsigned long long)m.wParam, (unsigned long long)m.lParam);
    s += line;
  }
  return s;
}

struct Sequence {
  const char* name;
  std::vector<GdkInputEvent> events;
  std::vector<WinMessage> expected;
};

// Each case gets a new translator, so a held button or remembered size cannot leak into the next
// case. Translate appends to the list, and comparing the complete list catches extra, missing and
// reordered messages alike.
void RunSequences(const std::vector<Sequence>& cases) {
  for (const Sequence& c : cases) {
    GdkTranslator t;
    std::vector<WinMessage> got;
    for (const GdkInputEvent& e : c.events) t.Translate(e, got);
    EXPECT_EQ(got, c.expected) << c.name << "\ngot:\n"
                               << Describe(got) << "expected:\n"
                               << Describe(c.expected);
  }
}

} // namespace

// The translator finds double clicks itself from button, time and distance; GDK's own events with
// a clickCount of 2 or 3 add no message. A double click uses up the pair, so the third press is a
// plain down. Times are subtracted as unsigned 32-bit values: from 0xFFFFFFF0 to 0x20 is 0x30, or
// 48 ms, although the clock wrapped.
TEST(GdkTranslate, MouseButtonSequences) {
  using namespace win;
  // Positions are rounded down, not toward zero: -3.5 becomes -4, so the packed point is
  // 0xFFF9FFFC. Rounding toward zero would merge the pixels on both sides of the edge. NAN becomes
  // 0 instead of reaching an undefined integer conversion. When a grab breaks, the buttons go up
  // one by one, and the left button's message still carries the right button's flag.
  RunSequences({
      {"left double click arrives as down, up, double-click, up",
       {Motion(10, 20), Press(1, 10, 20, 1000), Release(1, 10, 20, 1080, B1),
        Press(1, 11, 20, 1200), Press(1, 11, 20, 1200, 0, 2), Release(1, 11, 20, 1260, B1)},
       {Msg(kMouseMove, 0, At(10, 20)), Msg(kLButtonDown, kMkLButton, At(10, 20)),
        Msg(kLButtonUp, 0, At(10, 20)), Msg(kMouseMove, 0, At(11, 20)),
        Msg(kLButtonDblClk, kMkLButton, At(11, 20)), Msg(kLButtonUp, 0, At(11, 20))}},
      {"a third quick press starts over with a plain down",
       {Motion(5, 5), Press(1, 5, 5, 0), Release(1, 5, 5, 10, B1), Press(1, 5, 5, 100),
        Press(1, 5, 5, 100, 0, 2), Release(1, 5, 5, 110, B1), Press(1, 5, 5, 200),
        Press(1, 5, 5, 200, 0, 3), Release(1, 5, 5, 210, B1)},
       {Msg(kMouseMove, 0, At(5, 5)), Msg(kLButtonDown, kMkLButton, At(5, 5)),
        Msg(kLButtonUp, 0, At(5, 5)), Msg(kLButtonDblClk, kMkLButton, At(5, 5)),
        Msg(kLButtonUp, 0, At(5, 5)), Msg(kLButtonDown, kMkLButton, At(5, 5)),
        Msg(kLButtonUp, 0, At(5, 5))}},
      {"a second press after the double-click time is a plain down",
       {Motion(5, 5), Press(1, 5, 5, 0), Release(1, 5, 5, 10, B1), Press(1, 5, 5, 401),
        Release(1, 5, 5, 420, B1)},
       {Msg(kMouseMove, 0, At(5, 5)), Msg(kLButtonDown, kMkLButton, At(5, 5)),
        Msg(kLButtonUp, 0, At(5, 5)), Msg(kLButtonDown, kMkLButton, At(5, 5)),
        Msg(kLButtonUp, 0, At(5, 5))}},
      {"a second press six pixels away is a plain down",
       {Motion(5, 5), Press(1, 5, 5, 0), Release(1, 5, 5, 10, B1), Press(1, 5, 11, 50)},
       {Msg(kMouseMove, 0, At(5, 5)), Msg(kLButtonDown, kMkLButton, At(5, 5)),
        Msg(kLButtonUp, 0, At(5, 5)), Msg(kMouseMove, 0, At(5, 11)),
        Msg(kLButtonDown, kMkLButton, At(5, 11))}},
      {"the event clock wrapping between the presses still makes a double click",
       {Motion(5, 5), Press(3, 5, 5, 0xFFFFFFF0u), Release(3, 5, 5, 0xFFFFFFF8u, B3),
        Press(3, 5, 5, 0x20)},
       {Msg(kMouseMove, 0, At(5, 5)), Msg(kRButtonDown, kMkRButton, At(5, 5)),
        Msg(kRButtonUp, 0, At(5, 5)), Msg(kRButtonDblClk, kMkRButton, At(5, 5))}},
      {"a quick press of another button is no double click",
       {Motion(5, 5), Press(1, 5, 5, 0), Release(1, 5, 5, 10, B1), Press(3, 5, 5, 50),
        Release(3, 5, 5, 60, B3), Press(2, 5, 5, 70, 0)},
       {Msg(kMouseMove, 0, At(5, 5)), Msg(kLButtonDown, kMkLButton, At(5, 5)),
        Msg(kLButtonUp, 0, At(5, 5)), Msg(kRButtonDown, kMkRButton, At(5, 5)),
        Msg(kRButtonUp, 0, At(5, 5)), Msg(kMButtonDown, kMkMButton, At(5, 5))}},
      {"a drag of the captured mouse past the top-left corner gives negative coordinates",
       {Motion(4, 4), Press(1, 4, 4, 0), Motion(-3.5, -7, B1), Release(1, -3.5, -7, 90, B1)},
       {Msg(kMouseMove, 0, At(4, 4)), Msg(kLButtonDown, kMkLButton, At(4, 4)),
        Msg(kMouseMove, kMkLButton, (LParam)0xFFF9FFFCu), Msg(kLButtonUp, 0, At(-4, -7))}},
      {"moves within the same pixel send one message; flags follow the held buttons",
       {Motion(10.2, 10.7), Motion(10.9, 10.1), Motion(12, 10, B3 | kShift | kCtrl)},
       {Msg(kMouseMove, 0, At(10, 10)),
        Msg(kMouseMove, kMkRButton | kMkShift | kMkControl, At(12, 10))}},
      {"a press at a point no move reached is preceded by a move there",
       {Press(1, 30, 40, 0), Motion(30, 40, B1)},
       {Msg(kMouseMove, 0, At(30, 40)), Msg(kLButtonDown, kMkLButton, At(30, 40))}},
      {"positions beyond the 16-bit range are held at its ends",
       {Motion(1e9, -1e9), Motion(NAN, 5)},
       {Msg(kMouseMove, 0, At(32767, -32768)), Msg(kMouseMove, 0, At(0, 5))}},
      {"enter is a move, leave sends nothing",
       {[] {
          // Built from Motion because an Enter event needs a position, which Of() does not set.
          GdkInputEvent e = Motion(7, 8);
          e.type = EventType::Enter;
          return e;
        }(),
        Of(EventType::Leave)},
       {Msg(kMouseMove, 0, At(7, 8))}},
      {"a broken grab releases the buttons still down",
       {Motion(1, 1), Press(1, 1, 1, 0), Press(3, 1, 1, 5, B1), Of(EventType::GrabBroken)},
       {Msg(kMouseMove, 0, At(1, 1)), Msg(kLButtonDown, kMkLButton, At(1, 1)),
        Msg(kRButtonDown, kMkLButton | kMkRButton, At(1, 1)), Msg(kLButtonUp, kMkRButton, At(1, 1)),
        Msg(kRButtonUp, 0, At(1, 1))}},
      {"other buttons send nothing",
       {Motion(1, 1), Press(8, 1, 1, 0)},
       {Msg(kMouseMove, 0, At(1, 1))}},
  });
}

// In 16 bits -3 is 0xFFFD and -7 is 0xFFF9. The low word must be masked before the two are joined,
// or the sign bits of x would overwrite y.
TEST(GdkTranslate, NegativeCoordinatesComeBackThroughSignedExtraction) {
  win::LParam l = win::MakeLParam(-3, -7);
  EXPECT_EQ((uint32_t)l, 0xFFF9FFFDu);
  EXPECT_EQ(win::SignedLow(l), -3);
  EXPECT_EQ(win::SignedHigh(l), -7);
  EXPECT_EQ(win::Low(l), 65533u); // what an unsigned reader sees
}

TEST(GdkTranslate, WheelAndSizeSequences) {
  using namespace win;
  // Smooth deltas are scaled by 120 with the sign turned round. Two steps of 0.005 give -0.6 and
  // then -1.2, so -1 is sent and -0.2 is kept; the step of -1.0 then gives 119.8, so 119 is sent.
  // An infinite step sends nothing. Sizes are unsigned words, so a width of 40000 passes whole
  // where a position would stop at 32767, and a height of -5 becomes 0.
  RunSequences({
      {"one notch up and down, with the mouse-key flags and the screen position",
       {Scroll(ScrollDirection::Up), Scroll(ScrollDirection::Down, 0, kCtrl | B1)},
       {Msg(kMouseWheel, MakeWParam(0, 120), At(300, 200)),
        Msg(kMouseWheel, MakeWParam(kMkControl | kMkLButton, -120), At(300, 200))}},
      {"smooth scrolling sends whole 120ths and keeps the rest",
       {Scroll(ScrollDirection::Smooth, 0.005), Scroll(ScrollDirection::Smooth, 0.005),
        Scroll(ScrollDirection::Smooth, -1.0)},
       {Msg(kMouseWheel, MakeWParam(0, -1), At(300, 200)),
        Msg(kMouseWheel, MakeWParam(0, 119), At(300, 200))}},
      {"a huge smooth step is held at the 16-bit range",
       {Scroll(ScrollDirection::Smooth, -1e9), Scroll(ScrollDirection::Smooth, INFINITY)},
       {Msg(kMouseWheel, MakeWParam(0, 32767), At(300, 200))}},
      {"horizontal scrolling",
       {Scroll(ScrollDirection::Right), Scroll(ScrollDirection::Left)},
       {Msg(kMouseHWheel, MakeWParam(0, 120), At(300, 200)),
        Msg(kMouseHWheel, MakeWParam(0, -120), At(300, 200))}},
      {"size only when it changes; width and height unsigned",
       {Configure(800, 600), Configure(800, 600), Configure(0, 0), Configure(40000, -5)},
       {Msg(kSize, kSizeRestored, At(800, 600)), Msg(kSize, kSizeRestored, At(0, 0)),
        Msg(kSize, kSizeRestored, (LParam)40000)}},
  });
}

TEST(GdkTranslate, AWindowMadeAnewHearsItsSizeAgain) {
  GdkTranslator translator;
  std::vector<WinMessage> out;
  translator.Translate(Configure(634, 496), out);
  translator.Translate(Configure(634, 496), out);
  // The second, equal size added nothing. This is an assertion that stops the test because out[1]
  // is read below.
  ASSERT_EQ(out.size(), 1u);
  // Without this call the third Configure would be dropped as a repeat, and a new window of the
  // same size would get no size message.
  translator.ForgetSize();
  translator.Translate(Configure(634, 496), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].message, win::kSize);
  EXPECT_EQ(out[1].lParam, win::MakeLParam(634, 496));
}

TEST(GdkTranslate, KeySequences) {
  using namespace win;
  // For the plain keys the scan code is the X key code less 8: 38 gives 30, or 0x1E, and 64 gives
  // 56, or 0x38. The arrow does not follow that rule; 113 is expected as 0x4B with the extended
  // bit.
  constexpr uint16_t kKeyA = 38, kKeyF = 41, kKeyLeft = 113, kKeyAltL = 64; // X key codes
  // The Alt press has the context bit although its state is 0, so the translator must add the
  // key's own effect. Repeats are tracked by virtual key, not by key value: Return and keypad
  // Enter share one, so the second press has the previous-state bit. Ctrl+C keeps the low five
  // bits of 'c', 0x63, which is 3. On focus loss Alt goes up first, so 'U' then gets a plain key
  // up, and both releases come before the focus message.
  RunSequences({
      {"a letter: key down with its scan code, the character, key up",
       {Key(true, 'a', 0, kKeyA), Key(false, 'a', 0, kKeyA)},
       {Msg(kKeyDown, 'A', KeyBits(0x1E)), Msg(kChar, 'a', KeyBits(0x1E)),
        Msg(kKeyUp, 'A', Up(0x1E))}},
      {"shifted letter and digit symbol",
       {Key(true, 0xffe1), Key(true, 'A', kShift), Key(true, '%', kShift)},
       {Msg(kKeyDown, kVkShift, KeyBits()), Msg(kKeyDown, 'A', KeyBits()),
        Msg(kChar, 'A', KeyBits()), Msg(kKeyDown, '5', KeyBits()), Msg(kChar, '%', KeyBits())}},
      {"auto-repeat sets the previous-state bit",
       {Key(true, 'a'), Key(true, 'a'), Key(false, 'a')},
       {Msg(kKeyDown, 'A', KeyBits()), Msg(kChar, 'a', KeyBits()),
        Msg(kKeyDown, 'A', KeyBits(0, false, false, true)),
        Msg(kChar, 'a', KeyBits(0, false, false, true)), Msg(kKeyUp, 'A', Up())}},
      {"Alt and Alt+F are system keys with the context bit and a system character",
       {Key(true, 0xffe9, 0, kKeyAltL), Key(true, 'f', kAlt, kKeyF), Key(false, 'f', kAlt, kKeyF),
        Key(false, 0xffe9, kAlt, kKeyAltL)},
       {Msg(kSysKeyDown, kVkMenu, KeyBits(0x38, false, true)),
        Msg(kSysKeyDown, 'F', KeyBits(0x21, false, true)),
        Msg(kSysChar, 'f', KeyBits(0x21, false, true)), Msg(kSysKeyUp, 'F', Up(0x21, false, true)),
        Msg(kSysKeyUp, kVkMenu, Up(0x38, false, true))}},
      {"F10 is a system key without the context bit",
       {Key(true, 0xffc7), Key(false, 0xffc7)},
       {Msg(kSysKeyDown, kVkF10, KeyBits()), Msg(kSysKeyUp, kVkF10, Up())}},
      {"Ctrl+Alt (AltGr) keys are plain keys",
       {Key(true, 'q', kCtrl | kAlt)},
       {Msg(kKeyDown, 'Q', KeyBits()), Msg(kChar, 'q', KeyBits())}},
      {"Ctrl+C gives control code 3, Ctrl+5 no character",
       {Key(true, 0xffe3), Key(true, 'c', kCtrl), Key(true, '5', kCtrl)},
       {Msg(kKeyDown, kVkControl, KeyBits()), Msg(kKeyDown, 'C', KeyBits()),
        Msg(kChar, 3, KeyBits()), Msg(kKeyDown, '5', KeyBits())}},
      {"Enter, Backspace, Tab and Escape make their control characters",
       {Key(true, 0xff0d), Key(true, 0xff8d), Key(true, 0xff08), Key(true, 0xff09),
        Key(true, 0xff1b)},
       {Msg(kKeyDown, kVkReturn, KeyBits()), Msg(kChar, 13, KeyBits()),
        Msg(kKeyDown, kVkReturn, KeyBits(0, false, false, true)),
        Msg(kChar, 13, KeyBits(0, false, false, true)), Msg(kKeyDown, kVkBack, KeyBits()),
        Msg(kChar, 8, KeyBits()), Msg(kKeyDown, kVkTab, KeyBits()), Msg(kChar, 9, KeyBits()),
        Msg(kKeyDown, kVkEscape, KeyBits()), Msg(kChar, 27, KeyBits())}},
      {"an arrow key is extended and makes no character",
       {Key(true, 0xff51, 0, kKeyLeft)},
       {Msg(kKeyDown, kVkLeft, KeyBits(0x4B, true))}},
      {"a key without a virtual-key code sends nothing",
       {Key(true, 0x1008FF13), Key(false, 0x1008FF13)},
       {}},
      {"focus loss releases every key still down",
       {Key(true, 0xffe9), Key(true, 'u', kAlt), Of(EventType::FocusOut), Of(EventType::FocusIn)},
       {Msg(kSysKeyDown, kVkMenu, KeyBits(0, false, true)),
        Msg(kSysKeyDown, 'U', KeyBits(0, false, true)), Msg(kSysChar, 'u', KeyBits(0, false, true)),
        Msg(kSysKeyUp, kVkMenu, Up()), Msg(kKeyUp, 'U', Up()), Msg(kKillFocus, 0, 0),
        Msg(kSetFocus, 0, 0)}},
  });
}

// A shifted symbol maps to the key that carries it on a US layout, so ')' gives '0' and both ';'
// and ':' give 0xBA. Keypad keys with Num Lock off share the codes of the arrow and editing keys.
// A result of 0 means that there is no virtual key, as for the accented letter in both its forms
// and for the out-of-range value.
TEST(GdkTranslate, VirtualKeyTable) {
  struct Case {
    uint32_t keyval;
    uint8_t vk;
  };
  const Case cases[] = {
      {'a', 'A'},        {'z', 'Z'},      {'Q', 'Q'},     {'0', '0'},      {'9', '9'},
      {')', '0'},        {'@', '2'},      {' ', 0x20},    {';', 0xBA},     {':', 0xBA},
      {'+', 0xBB},       {'<', 0xBC},     {'_', 0xBD},    {'>', 0xBE},     {'?', 0xBF},
      {'~', 0xC0},       {'{', 0xDB},     {'|', 0xDC},    {']', 0xDD},     {'"', 0xDE},
      {0xffbe, 0x70},    {0xffc7, 0x79},  {0xffd5, 0x87}, {0xffb0, 0x60},  {0xffb9, 0x69},
      {0xff96, 0x25},    {0xff9f, 0x2E},  {0xff8d, 0x0D}, {0xffaa, 0x6A},  {0xffaf, 0x6F},
      {0xffe1, 0x10},    {0xffe2, 0x10},  {0xffe4, 0x11}, {0xffea, 0x12},  {0xfe03, 0x12},
      {0xffeb, 0x5B},    {0xff67, 0x5D},  {0xfe20, 0x09}, {0xff55, 0x21},  {0xff56, 0x22},
      {0xffe5, 0x14},    {0xff7f, 0x90},  {0xff14, 0x91}, {0xff61, 0x2C},  {0xff13, 0x13},
      {0x01000061, 'A'}, {0x010000E9, 0}, {0x00e9, 0},    {0x1008FF13, 0}, {0xFFFFFFFF, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gdkx::VirtualKeyFromKeyval(c.keyval), c.vk) << std::hex << c.keyval;
}

// A result of 0 means no character. Unicode key values are 0x01000000 plus the code point, so
// 0x01200000 would be 0x200000, above the last code point 0x10FFFF.
TEST(GdkTranslate, KeyvalCharacters) {
  EXPECT_EQ(gdkx::KeyvalToUnicode('a'), (uint32_t)'a');
  EXPECT_EQ(gdkx::KeyvalToUnicode(0xe9), 0xe9u);           // Latin-1 é
  EXPECT_EQ(gdkx::KeyvalToUnicode(0x01004E2D), 0x4E2Du);   // Unicode key value
  EXPECT_EQ(gdkx::KeyvalToUnicode(0xffb7), (uint32_t)'7'); // keypad 7
  EXPECT_EQ(gdkx::KeyvalToUnicode(0xffab), (uint32_t)'+');
  EXPECT_EQ(gdkx::KeyvalToUnicode(0xff51), 0u);     // Left
  EXPECT_EQ(gdkx::KeyvalToUnicode(0x01200000), 0u); // beyond Unicode
}

namespace {
// A stand-in for the host's code page: two code points with double-byte codes.
int TestEncoder(uint32_t cp, uint8_t out[4], void* context) {
  // Counted before any lookup, so characters without a code count too.
  ++*(int*)context;
  if (cp == 0x4E2D) { // 中
    out[0] = 0xA4, out[1] = 0xA4;
    return 2;
  }
  if (cp == 0x6587) { // 文
    out[0] = 0xA4, out[1] = 0xE5;
    return 2;
  }
  return gdkx::EncodeAscii(cp, out, nullptr);
}
} // namespace

TEST(GdkTranslate, CharactersArriveAsCodePageBytesLeadFirst) {
  GdkTranslator t;
  int calls = 0;
  // The address is handed back at each encoder call, so the counter must live as long as this
  // encoder is in use.
  t.SetEncoder(TestEncoder, &calls);
  std::vector<WinMessage> got;

  // A key whose character has a double-byte code, and one without any code.
  GdkInputEvent zhong = Key(true, 0x01004E2D);
  // This key has no virtual-key code, yet its character is still sent: one character message per
  // byte, with no key down before them.
  t.Translate(zhong, got);
  GdkInputEvent eacute = Key(true, 0xe9);
  t.Translate(eacute, got);
  EXPECT_EQ(got, (std::vector<WinMessage>{Msg(win::kChar, 0xA4, KeyBits()),
                                          Msg(win::kChar, 0xA4, KeyBits())}))
      << Describe(got);
  EXPECT_EQ(calls, 2); // the encoder gets its context

  // Input-method text: UTF-8 with a malformed byte and a truncated sequence, both skipped.
  got.clear();
  // The literal is split after \xAD because a hex escape takes every hex digit that follows, and
  // the 'a' would become part of it.
  const char text[] = "\xE4\xB8\xAD"
                      "a\xFF"
                      "\xE6\x96\x87"
                      "\xE6\x96";
  // The length leaves out the closing zero byte, which would otherwise be passed as text.
  t.TranslateText(text, sizeof text - 1, got);
  // Ten bytes yield five messages: two for the first character, one for 'a' and two for the last
  // whole character. The lParam of 1 is a bare repeat count, as no key lies behind this text.
  EXPECT_EQ(got, (std::vector<WinMessage>{Msg(win::kChar, 0xA4, 1), Msg(win::kChar, 0xA4, 1),
                                          Msg(win::kChar, 'a', 1), Msg(win::kChar, 0xA4, 1),
                                          Msg(win::kChar, 0xE5, 1)}))
      << Describe(got);

  // The default encoder drops what ASCII cannot hold.
  got.clear();
  // A null encoder brings back the default one.
  t.SetEncoder(nullptr, nullptr);
  t.TranslateText("\xE4\xB8\xAD"
                  "b",
                  4, got);
  EXPECT_EQ(got, (std::vector<WinMessage>{Msg(win::kChar, 'b', 1)}));
}

// The first press also sends a move, so the messages are move, down, up, down, up, double-click.
// The press at 150 comes too late to end a pair but starts a new one, and the press at 200 is 50
// ms after it.
TEST(GdkTranslate, SettingsAndTimer) {
  GdkTranslator t({/*doubleClickTime=*/100, /*doubleClickDistance=*/0});
  std::vector<WinMessage> got;
  t.Translate(Press(1, 5, 5, 0), got);
  t.Translate(Release(1, 5, 5, 10, B1), got);
  t.Translate(Press(1, 5, 5, 150), got); // too late for a 100 ms double click
  t.Translate(Release(1, 5, 5, 160, B1), got);
  t.Translate(Press(1, 5, 5, 200), got); // in time and on the same pixel
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[3].message, win::kLButtonDown);
  EXPECT_EQ(got[5].message, win::kLButtonDblClk);

  // Needs no translator: the timer id goes into wParam unchanged, and lParam is 0.
  WinMessage timer = GdkTranslator::TimerMessage(0xFBAB0001u);
  EXPECT_EQ(timer, Msg(win::kTimer, 0xFBAB0001u, 0));
}
