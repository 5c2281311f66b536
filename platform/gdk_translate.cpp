/*
 * Turns plain GDK event records into Win32-style messages appended to the caller's vector.
 * Translate picks a handler by event type; the free functions map key values, scan codes, pixels
 * and UTF-8, while GdkTranslator's members carry what one event must leave for the next: held keys
 * and buttons, last position and size, a click that may become a double, and wheel fractions.
 * Events therefore have to arrive in the order they happened. Characters from key presses and from
 * committed text both end in Char, which asks the encoder for the bytes to send.
 */
#include "platform/gdk_translate.h"

#include <cmath>

namespace gdkx {

namespace {

// GDK key values (X keysyms) that the table below needs by name.
enum : uint32_t {
  kKeyBackSpace = 0xff08,
  kKeyTab = 0xff09,
  kKeyClear = 0xff0b,
  kKeyReturn = 0xff0d,
  kKeyPause = 0xff13,
  kKeyScrollLock = 0xff14,
  kKeySysReq = 0xff15,
  kKeyEscape = 0xff1b,
  kKeyHome = 0xff50,
  kKeyLeft = 0xff51,
  kKeyUp = 0xff52,
  kKeyRight = 0xff53,
  kKeyDown = 0xff54,
  kKeyPageUp = 0xff55,
  kKeyPageDown = 0xff56,
  kKeyEnd = 0xff57,
  kKeyBegin = 0xff58,
  kKeyPrint = 0xff61,
  kKeyInsert = 0xff63,
  kKeyMenu = 0xff67,
  kKeyNumLock = 0xff7f,
  kKeyKpSpace = 0xff80,
  kKeyKpTab = 0xff89,
  kKeyKpEnter = 0xff8d,
  kKeyKpHome = 0xff95,
  kKeyKpLeft = 0xff96,
  kKeyKpUp = 0xff97,
  kKeyKpRight = 0xff98,
  kKeyKpDown = 0xff99,
  kKeyKpPageUp = 0xff9a,
  kKeyKpPageDown = 0xff9b,
  kKeyKpEnd = 0xff9c,
  kKeyKpBegin = 0xff9d,
  kKeyKpInsert = 0xff9e,
  kKeyKpDelete = 0xff9f,
  kKeyKpEqual = 0xffbd,
  kKeyKpMultiply = 0xffaa,
  kKeyKpAdd = 0xffab,
  kKeyKpSeparator = 0xffac,
  kKeyKpSubtract = 0xffad,
  kKeyKpDecimal = 0xffae,
  kKeyKpDivide = 0xffaf,
  kKeyKp0 = 0xffb0,
  kKeyKp9 = 0xffb9,
  kKeyF1 = 0xffbe,
  kKeyF24 = 0xffd5,
  kKeyShiftL = 0xffe1,
  kKeyShiftR = 0xffe2,
  kKeyControlL = 0xffe3,
  kKeyControlR = 0xffe4,
  kKeyCapsLock = 0xffe5,
  kKeyMetaL = 0xffe7,
  kKeyMetaR = 0xffe8,
  kKeyAltL = 0xffe9,
  kKeyAltR = 0xffea,
  kKeySuperL = 0xffeb,
  kKeySuperR = 0xffec,
  kKeyDelete = 0xffff,
  kKeyIsoLevel3Shift = 0xfe03,
  kKeyIsoLeftTab = 0xfe20,
  kKeyUnicodeBase = 0x01000000,
};

struct KeyEntry {
  uint32_t keyval;
  uint8_t vk;
};

// Named keys. Keypad keys without Num Lock give the navigation codes, as on Win32.
constexpr KeyEntry kNamedKeys[] = {
    {kKeyBackSpace, win::kVkBack},
    {kKeyTab, win::kVkTab},
    {kKeyIsoLeftTab, win::kVkTab},
    {kKeyKpTab, win::kVkTab},
    {kKeyClear, win::kVkClear},
    {kKeyKpBegin, win::kVkClear},
    {kKeyBegin, win::kVkClear},
    {kKeyReturn, win::kVkReturn},
    {kKeyKpEnter, win::kVkReturn},
    {kKeyPause, win::kVkPause},
    {kKeyScrollLock, win::kVkScroll},
    {kKeySysReq, win::kVkSnapshot},
    {kKeyPrint, win::kVkSnapshot},
    {kKeyEscape, win::kVkEscape},
    {kKeyHome, win::kVkHome},
    {kKeyKpHome, win::kVkHome},
    {kKeyLeft, win::kVkLeft},
    {kKeyKpLeft, win::kVkLeft},
    {kKeyUp, win::kVkUp},
    {kKeyKpUp, win::kVkUp},
    {kKeyRight, win::kVkRight},
    {kKeyKpRight, win::kVkRight},
    {kKeyDown, win::kVkDown},
    {kKeyKpDown, win::kVkDown},
    {kKeyPageUp, win::kVkPrior},
    {kKeyKpPageUp, win::kVkPrior},
    {kKeyPageDown, win::kVkNext},
    {kKeyKpPageDown, win::kVkNext},
    {kKeyEnd, win::kVkEnd},
    {kKeyKpEnd, win::kVkEnd},
    {kKeyInsert, win::kVkInsert},
    {kKeyKpInsert, win::kVkInsert},
    {kKeyDelete, win::kVkDelete},
    {kKeyKpDelete, win::kVkDelete},
    {kKeyMenu, win::kVkApps},
    {kKeyNumLock, win::kVkNumLock},
    {kKeyKpSpace, win::kVkSpace},
    {kKeyKpMultiply, win::kVkMultiply},
    {kKeyKpAdd, win::kVkAdd},
    {kKeyKpSeparator, win::kVkSeparator},
    {kKeyKpSubtract, win::kVkSubtract},
    {kKeyKpDecimal, win::kVkDecimal},
    {kKeyKpDivide, win::kVkDivide},
    {kKeyKpEqual, win::kVkOemPlus},
    {kKeyShiftL, win::kVkShift},
    {kKeyShiftR, win::kVkShift},
    {kKeyControlL, win::kVkControl},
    {kKeyControlR, win::kVkControl},
    {kKeyCapsLock, win::kVkCapital},
    {kKeyAltL, win::kVkMenu},
    {kKeyAltR, win::kVkMenu},
    {kKeyMetaL, win::kVkMenu},
    {kKeyMetaR, win::kVkMenu},
    {kKeyIsoLevel3Shift, win::kVkMenu},
    {kKeySuperL, win::kVkLWin},
    {kKeySuperR, win::kVkRWin},
};

// Printable ASCII key values, shifted or not, on the US layout's keys.
uint8_t VirtualKeyFromAscii(uint32_t c) {
  // Letter codes are the upper-case ASCII values, so 'a' (0x61) becomes 0x41; passed through
  // unchanged it would land among Win32's numeric keypad codes.
  if (c >= 'a' && c <= 'z') return (uint8_t)(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return (uint8_t)c;
  if (c >= '0' && c <= '9') return (uint8_t)c;
  // Both symbols of a key return one code. A key pressed as '!' and released as '1', because Shift
  // went up first, therefore clears the same entry in keyDown_.
  switch (c) {
  case ' ':
    return win::kVkSpace;
  case ')':
    return '0';
  case '!':
    return '1';
  case '@':
    return '2';
  case '#':
    return '3';
  case '$':
    return '4';
  case '%':
    return '5';
  case '^':
    return '6';
  case '&':
    return '7';
  case '*':
    return '8';
  case '(':
    return '9';
  case ';':
  case ':':
    return win::kVkOem1;
  case '=':
  case '+':
    return win::kVkOemPlus;
  case ',':
  case '<':
    return win::kVkOemComma;
  case '-':
  case '_':
    return win::kVkOemMinus;
  case '.':
  case '>':
    return win::kVkOemPeriod;
  case '/':
  case '?':
    return win::kVkOem2;
  case '`':
  case '~':
    return win::kVkOem3;
  case '[':
  case '{':
    return win::kVkOem4;
  case '\\':
  case '|':
    return win::kVkOem5;
  case ']':
  case '}':
    return win::kVkOem6;
  case '\'':
  case '"':
    return win::kVkOem7;
  default:
    return 0;
  }
}

// Win32 scan code and extended-key bit for an X key code (evdev code + 8). The main block's
// evdev codes are the PC scan codes; the navigation cluster and right-hand modifiers are the
// extended keys.
void ScanCode(uint16_t keycode, uint32_t& scan, bool& extended) {
  scan = 0;
  extended = false;
  if (keycode < 8) return;
  uint32_t evdev = keycode - 8u;
  // Key code 38 gives evdev 30, sent unchanged as scan code 0x1E. Codes up to 0x58 need no table.
  if (evdev <= 0x58) {
    scan = evdev;
    return;
  }
  struct Extended {
    uint16_t evdev;
    uint8_t scan;
    bool extended;
  };
  // Key code 111 gives evdev 103, which the table turns into scan code 0x48 with the extended bit;
  // without that bit the same scan code means the keypad key. Entry 119 has a scan code of its own
  // but no extended bit.
  static constexpr Extended kTable[] = {
      {96, 0x1C, true},  {97, 0x1D, true},  {98, 0x35, true},  {99, 0x37, true},
      {100, 0x38, true}, {102, 0x47, true}, {103, 0x48, true}, {104, 0x49, true},
      {105, 0x4B, true}, {106, 0x4D, true}, {107, 0x4F, true}, {108, 0x50, true},
      {109, 0x51, true}, {110, 0x52, true}, {111, 0x53, true}, {119, 0x45, false},
      {125, 0x5B, true}, {126, 0x5C, true}, {127, 0x5D, true},
  };
  for (const Extended& e : kTable) {
    if (e.evdev != evdev) continue;
    scan = e.scan;
    extended = e.extended;
    return;
  }
}

// Window position in whole pixels, cut to the 16-bit range of a message parameter.
int32_t Pixel(double v) {
  // Only NaN differs from itself. It has to be caught here, because it passes both range tests and
  // converting it to an integer is undefined.
  if (!(v == v)) return 0;
  // Floor, not truncation: -0.5 becomes -1, so a point just outside the left or top edge is not
  // reported as pixel 0.
  double f = std::floor(v);
  if (f < -32768.0) return -32768;
  if (f > 32767.0) return 32767;
  return (int32_t)f;
}

uint32_t MouseKeyFlags(uint32_t state) {
  uint32_t flags = 0;
  if (state & kButton1Mask) flags |= win::kMkLButton;
  if (state & kButton3Mask) flags |= win::kMkRButton;
  if (state & kButton2Mask) flags |= win::kMkMButton;
  if (state & kShiftMask) flags |= win::kMkShift;
  if (state & kControlMask) flags |= win::kMkControl;
  return flags;
}

// Engine button index (0 left, 1 right, 2 middle) of a GDK button, or -1.
int ButtonIndex(uint32_t button) {
  // The index selects the entry in kButtonFlag, kButtonDownMessage and buttonDown_, so the three
  // arrays must keep this order. Other buttons give -1 and MouseButton drops them.
  switch (button) {
  case kButtonLeft:
    return 0;
  case kButtonRight:
    return 1;
  case kButtonMiddle:
    return 2;
  default:
    return -1;
  }
}

constexpr uint32_t kButtonFlag[3] = {win::kMkLButton, win::kMkRButton, win::kMkMButton};
// Only the down messages are listed: Win32 numbers the up message one higher and the double-click
// message two higher, and the callers add 1 or 2.
constexpr uint32_t kButtonDownMessage[3] = {win::kLButtonDown, win::kRButtonDown,
                                            win::kMButtonDown};

// Whole 120ths of a notch out of an accumulated amount; the fraction stays for the next event.
int32_t TakeWheel(double& rest, double add) {
  // With rest at 0 and two events of -1.5 each, the first returns -1 and leaves -0.5; the second
  // totals -2.0, returns -2 and leaves 0. Truncation toward zero keeps the remainder on the same
  // side as the total.
  double total = rest + add;
  // An infinite or NaN amount would stay in the remainder and spoil later events, so it clears the
  // remainder and scrolls nothing.
  if (!std::isfinite(total)) {
    rest = 0;
    return 0;
  }
  double whole = std::trunc(total);
  rest = total - whole;
  if (whole > 32767.0) return 32767;
  if (whole < -32768.0) return -32768;
  return (int32_t)whole;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns -1 for a malformed sequence (i then
// skips one byte).
int32_t DecodeUtf8(const unsigned char* text, size_t length, size_t& i) {
  unsigned char b = text[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  int more;
  uint32_t cp, min;
  // The lead byte gives the number of continuation bytes, the top payload bits and the smallest
  // code point that needs this length. For E2 82 AC that is 2 bytes and cp 2; the loop then makes
  // 0x82 and 0x20AC.
  if ((b & 0xE0) == 0xC0)
    more = 1, cp = b & 0x1F, min = 0x80;
  else if ((b & 0xF0) == 0xE0)
    more = 2, cp = b & 0x0F, min = 0x800;
  else if ((b & 0xF8) == 0xF0)
    more = 3, cp = b & 0x07, min = 0x10000;
  else {
    ++i;
    return -1;
  }
  // The sequence needs more + 1 bytes. Written as a subtraction from length, the test cannot
  // overflow, and it keeps text[i + k] inside the buffer.
  if (length - i <= (size_t)more) {
    ++i;
    return -1;
  }
  for (int k = 1; k <= more; ++k) {
    unsigned char c = text[i + k];
    if ((c & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below its minimum 0x80), values past the Unicode
  // range and UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += more + 1;
  return (int32_t)cp;
}

} // namespace

int EncodeAscii(uint32_t codePoint, uint8_t out[4], void*) {
  if (codePoint >= 0x80) return 0;
  out[0] = (uint8_t)codePoint;
  return 1;
}

// The ranges are tried before the table, which holds no digits, function keys or plain ASCII
// values. A key value found nowhere, such as an accented letter's (0xE9), gives 0, and Key then
// sends only its character.
uint8_t VirtualKeyFromKeyval(uint32_t keyval) {
  if (keyval < 0x80) return VirtualKeyFromAscii(keyval);
  if (keyval >= kKeyKp0 && keyval <= kKeyKp9) return (uint8_t)(win::kVkNumpad0 + keyval - kKeyKp0);
  if (keyval >= kKeyF1 && keyval <= kKeyF24) return (uint8_t)(win::kVkF1 + keyval - kKeyF1);
  // Unicode key values of ASCII characters behave like the plain ones.
  if (keyval >= kKeyUnicodeBase && keyval - kKeyUnicodeBase < 0x80)
    return VirtualKeyFromAscii(keyval - kKeyUnicodeBase);
  for (const KeyEntry& e : kNamedKeys)
    if (e.keyval == keyval) return e.vk;
  return 0;
}

uint32_t KeyvalToUnicode(uint32_t keyval) {
  if ((keyval >= 0x20 && keyval <= 0x7E) || (keyval >= 0xA0 && keyval <= 0xFF)) return keyval;
  if (keyval >= kKeyUnicodeBase && keyval <= kKeyUnicodeBase + 0x10FFFF)
    return keyval - kKeyUnicodeBase;
  if (keyval >= kKeyKp0 && keyval <= kKeyKp9) return '0' + (keyval - kKeyKp0);
  switch (keyval) {
  case kKeyKpSpace:
    return ' ';
  case kKeyKpMultiply:
    return '*';
  case kKeyKpAdd:
    return '+';
  case kKeyKpSeparator:
    return ',';
  case kKeyKpSubtract:
    return '-';
  case kKeyKpDecimal:
    return '.';
  case kKeyKpDivide:
    return '/';
  case kKeyKpEqual:
    return '=';
  default:
    return 0;
  }
}

void GdkTranslator::Translate(const GdkInputEvent& event, std::vector<WinMessage>& out) {
  switch (event.type) {
  case EventType::ButtonPress:
  case EventType::ButtonRelease:
    MouseButton(event, out);
    return;
  case EventType::Motion:
  case EventType::Enter:
    MouseMove(event, out);
    return;
  case EventType::Leave:
    return;
  case EventType::Scroll:
    Scroll(event, out);
    return;
  case EventType::KeyPress:
  case EventType::KeyRelease:
    Key(event, out);
    return;
  case EventType::Configure: {
    // Width and height each travel in 16 bits of lParam, so they are clamped to 0..0xFFFF first.
    // The comparison below uses the clamped values.
    int32_t w = event.width < 0 ? 0 : (event.width > 0xFFFF ? 0xFFFF : event.width);
    int32_t h = event.height < 0 ? 0 : (event.height > 0xFFFF ? 0xFFFF : event.height);
    // Configure also reports moves: only a new size is a size message.
    if (haveSize_ && w == width_ && h == height_) return;
    haveSize_ = true;
    width_ = w;
    height_ = h;
    out.push_back({win::kSize, win::kSizeRestored, win::MakeLParam(w, h)});
    return;
  }
  case EventType::FocusIn:
    out.push_back({win::kSetFocus, 0, 0});
    return;
  case EventType::FocusOut:
    ReleaseAllKeys(out);
    out.push_back({win::kKillFocus, 0, 0});
    return;
  case EventType::GrabBroken:
    ReleaseAllButtons(out);
    return;
  }
}

void GdkTranslator::MouseMove(const GdkInputEvent& event, std::vector<WinMessage>& out) {
  // Positions are compared after rounding and packing, so movement within one pixel sends nothing.
  // A change of buttons or modifiers alone sends nothing either, as flags are not compared.
  win::LParam position = win::MakeLParam(Pixel(event.x), Pixel(event.y));
  if (havePosition_ && position == lastPosition_) return;
  havePosition_ = true;
  lastPosition_ = position;
  out.push_back({win::kMouseMove, MouseKeyFlags(event.state), position});
}

void GdkTranslator::MouseButton(const GdkInputEvent& event, std::vector<WinMessage>& out) {
  int index = ButtonIndex(event.button);
  if (index < 0) return;
  bool press = event.type == EventType::ButtonPress;
  // GDK follows the second press of a double click with a press event of its own; the
  // double-click message has already been sent for the plain press.
  if (press && event.clickCount > 1) return;

  // The engine learns the pointer position from moves only: a click at a point no move reached
  // is preceded by a move there, as Win32 does.
  MouseMove(event, out);

  int32_t x = Pixel(event.x), y = Pixel(event.y);
  // GDK's state is from before the event, so the changed button's own flag is corrected by hand:
  // cleared for a release, set for a press.
  uint32_t flags = MouseKeyFlags(event.state);
  if (!press) {
    flags &= ~kButtonFlag[index];
    buttonDown_[index] = false;
    out.push_back({kButtonDownMessage[index] + 1, flags, win::MakeLParam(x, y)});
    return;
  }

  flags |= kButtonFlag[index];
  buttonDown_[index] = true;
  // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x50 is 0x60, or 96 ms.
  uint32_t elapsed = event.time - clickTime_; // wraps with the clock
  int32_t dx = x - clickX_, dy = y - clickY_;
  int32_t reach = settings_.doubleClickDistance;
  // A double click needs the same button, in time and within reach on both axes. With the default
  // reach of 5, a shift of 5 right and 5 down still counts; 6 on either axis makes a new first
  // click.
  bool isDouble = clickPending_ && clickButton_ == event.button &&
                  elapsed <= settings_.doubleClickTime && dx <= reach && -dx <= reach &&
                  dy <= reach && -dy <= reach;
  if (isDouble) {
    // A third press starts over with a plain down.
    clickPending_ = false;
    out.push_back({kButtonDownMessage[index] + 2, flags, win::MakeLParam(x, y)});
    return;
  }
  clickPending_ = true;
  clickButton_ = event.button;
  clickTime_ = event.time;
  clickX_ = x;
  clickY_ = y;
  out.push_back({kButtonDownMessage[index], flags, win::MakeLParam(x, y)});
}

void GdkTranslator::Scroll(const GdkInputEvent& event, std::vector<WinMessage>& out) {
  uint32_t flags = MouseKeyFlags(event.state);
  // The wheel message carries the pointer's screen position.
  win::LParam position = win::MakeLParam(Pixel(event.rootX), Pixel(event.rootY));
  int32_t vertical = 0, horizontal = 0;
  switch (event.direction) {
  case ScrollDirection::Up:
    vertical = win::kWheelDelta;
    break;
  case ScrollDirection::Down:
    vertical = -win::kWheelDelta;
    break;
  case ScrollDirection::Left:
    horizontal = -win::kWheelDelta;
    break;
  case ScrollDirection::Right:
    horizontal = win::kWheelDelta;
    break;
  case ScrollDirection::Smooth:
    // GDK's positive y scrolls towards the user, Win32's positive delta away from the user.
    vertical = TakeWheel(wheelRest_, -event.deltaY * win::kWheelDelta);
    horizontal = TakeWheel(hwheelRest_, event.deltaX * win::kWheelDelta);
    break;
  }
  // Fractions that have not yet made a whole unit send no message.
  if (vertical != 0)
    out.push_back({win::kMouseWheel, win::MakeWParam((int32_t)flags, vertical), position});
  if (horizontal != 0)
    out.push_back({win::kMouseHWheel, win::MakeWParam((int32_t)flags, horizontal), position});
}

void GdkTranslator::Key(const GdkInputEvent& event, std::vector<WinMessage>& out) {
  bool press = event.type == EventType::KeyPress;
  uint8_t vk = VirtualKeyFromKeyval(event.keyval);
  bool ctrl = (event.state & kControlMask) || vk == win::kVkControl;
  bool alt = (event.state & kMod1Mask) || vk == win::kVkMenu;
  // Win32 sends system key messages for Alt combinations (not with Ctrl: AltGr and Ctrl+Alt
  // are plain keys) and for F10.
  bool sys = !ctrl && (alt || vk == win::kVkF10);

  uint32_t scan;
  bool extended;
  ScanCode(event.hardwareKeycode, scan, extended);
  // Win32 layout: repeat count 1, scan code from bit 16, extended key bit 24, Alt bit 29. Key code
  // 111 pressed without Alt gives 0x01480001; a repeat sets bit 30 for 0x41480001, and a release
  // sets bits 30 and 31 for 0xC1480001.
  uint32_t bits = 1u | (scan << 16) | (extended ? 1u << 24 : 0u) | (sys && alt ? 1u << 29 : 0u);

  if (!press) {
    if (vk == 0) return;
    keyDown_[vk] = 0;
    bits |= (1u << 30) | (1u << 31);
    out.push_back({sys ? win::kSysKeyUp : win::kKeyUp, vk, (win::LParam)bits});
    return;
  }

  if (vk != 0) {
    if (keyDown_[vk]) bits |= 1u << 30; // auto-repeat: the key was already down
    keyDown_[vk] = 1;
    out.push_back({sys ? win::kSysKeyDown : win::kKeyDown, vk, (win::LParam)bits});
  }

  // The character the key makes, as Win32's translation of the key message gives it.
  uint32_t code = 0;
  // The first four keys have fixed characters that depend on Ctrl and Alt; other keys use the
  // event's own character. With Ctrl and no Alt, letters give 1 to 26 (Ctrl+C is 3) and the three
  // OEM keys below give 27 to 29; the rest give none.
  switch (vk) {
  case win::kVkBack:
    code = ctrl && !alt ? 0x7F : 8;
    break;
  case win::kVkTab:
    code = ctrl ? 0 : 9;
    break;
  case win::kVkReturn:
    code = ctrl && !alt ? 10 : 13;
    break;
  case win::kVkEscape:
    code = 27;
    break;
  default:
    if (ctrl && !alt) {
      if (vk >= 'A' && vk <= 'Z')
        code = vk - 'A' + 1;
      else if (vk == win::kVkOem4)
        code = 27;
      else if (vk == win::kVkOem5)
        code = 28;
      else if (vk == win::kVkOem6)
        code = 29;
    } else {
      code = event.unicode ? event.unicode : KeyvalToUnicode(event.keyval);
      if (code < 0x20 || code == 0x7F) code = 0;
    }
    break;
  }
  if (code == 0) return;
  Char(code, alt && !ctrl ? win::kSysChar : win::kChar, (win::LParam)bits, out);
}

void GdkTranslator::Char(uint32_t code, uint32_t message, win::LParam lParam,
                         std::vector<WinMessage>& out) {
  uint8_t bytes[4] = {};
  // The encoder is never null, because SetEncoder puts EncodeAscii in place of a null one. The
  // count is clamped to 0..4 so that a wrong return value cannot lead the loop past the end of
  // bytes.
  int n = encoder_(code, bytes, encoderContext_);
  if (n < 0) n = 0;
  if (n > 4) n = 4;
  // A double-byte character arrives as two messages, lead byte first.
  for (int i = 0; i < n; ++i) out.push_back({message, bytes[i], lParam});
}

void GdkTranslator::TranslateText(const char* utf8, size_t length, std::vector<WinMessage>& out) {
  if (!utf8) return;
  const unsigned char* text = (const unsigned char*)utf8;
  size_t i = 0;
  while (i < length) {
    // DecodeUtf8 moves i forward even for a malformed byte, so the loop ends. Length alone bounds
    // the text; a zero byte inside it is decoded like the others.
    int32_t cp = DecodeUtf8(text, length, i);
    if (cp < 0) continue;
    Char((uint32_t)cp, win::kChar, 1, out);
  }
}

void GdkTranslator::ReleaseAllKeys(std::vector<WinMessage>& out) {
  // Repeat count 1 with the "was down" and "going up" bits set. The scan code is left 0, because
  // keyDown_ records only that the key is down.
  constexpr uint32_t kUpBits = 1u | (1u << 30) | (1u << 31);
  for (int vk = 0; vk < 256; ++vk) {
    if (!keyDown_[vk]) continue;
    keyDown_[vk] = 0;
    bool sys = vk == win::kVkMenu || vk == win::kVkF10;
    out.push_back({sys ? win::kSysKeyUp : win::kKeyUp, (win::WParam)vk, (win::LParam)kUpBits});
  }
}

void GdkTranslator::ReleaseAllButtons(std::vector<WinMessage>& out) {
  // Flags are rebuilt from buttonDown_. With left and right held, the left up carries only the
  // right flag and the right up carries 0: each message shows the buttons still down after it.
  uint32_t flags = 0;
  for (int i = 0; i < 3; ++i)
    if (buttonDown_[i]) flags |= kButtonFlag[i];
  for (int i = 0; i < 3; ++i) {
    if (!buttonDown_[i]) continue;
    buttonDown_[i] = false;
    flags &= ~kButtonFlag[i];
    out.push_back({kButtonDownMessage[i] + 1, flags, havePosition_ ? lastPosition_ : 0});
  }
  clickPending_ = false;
}

} // namespace gdkx
