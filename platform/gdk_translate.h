// Translation of window-system input events into window messages. The engine's router and the
// widget system read mouse, keyboard, size and timer input as Win32-style messages (win_msg.h);
// GTK delivers GDK events. GdkTranslator turns a plain description of each GDK event into the
// messages Win32 would have sent for the same input, in the same order:
//  - mouse buttons and moves with the mouse-key flags in wParam and the client position in lParam
//    (a captured mouse outside the window gives negative coordinates, packed so that the
//    receiver's signed 16-bit extraction gives them back);
//  - double clicks decided by the translator itself and delivered as down, up, double-click, up
//    (GDK's own follow-up events for the second and third press are dropped);
//  - key down and up (system key messages while Alt is held without Ctrl, and for F10) with
//    virtual-key codes from our own table, the Win32 lParam bits, then the character messages,
//    one per byte of the character in the host's code page (an encoder the host supplies);
//  - size messages when the client size changes, the wheel in 120ths of a notch;
//  - on focus loss a key-up for every key still down, so that no key stays stuck in the engine's
//    key table after Alt-Tab or a focus change.
// Pure code: no GTK include. A thin adapter fills GdkInputEvent from a real GdkEvent.
#pragma once

#include "platform/win_msg.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdkx {

// GDK's modifier and button mask bits (GdkModifierType).
constexpr uint32_t kShiftMask = 1u << 0;
constexpr uint32_t kLockMask = 1u << 1;
constexpr uint32_t kControlMask = 1u << 2;
constexpr uint32_t kMod1Mask = 1u << 3; // Alt
constexpr uint32_t kButton1Mask = 1u << 8;
constexpr uint32_t kButton2Mask = 1u << 9;
constexpr uint32_t kButton3Mask = 1u << 10;

// GDK button numbers.
constexpr uint32_t kButtonLeft = 1;
constexpr uint32_t kButtonMiddle = 2;
constexpr uint32_t kButtonRight = 3;

enum class EventType : uint8_t {
  ButtonPress,
  ButtonRelease,
  Motion,
  Enter,
  Leave,
  Scroll,
  KeyPress,
  KeyRelease,
  Configure,
  FocusIn,
  FocusOut,
  GrabBroken,
};

enum class ScrollDirection : uint8_t { Up, Down, Left, Right, Smooth };

// What the translator needs of one GDK event. Fields that do not apply to the type are ignored.
struct GdkInputEvent {
  EventType type = EventType::Motion;
  uint32_t time = 0;           // milliseconds, wrapping (GDK's event time)
  double x = 0, y = 0;         // position in the window; negative or beyond the size while captured
  double rootX = 0, rootY = 0; // position on the screen (the wheel message carries it)
  uint32_t state = 0;          // modifier and button mask as GDK reports it: before this event
  uint32_t button = 0;         // 1 left, 2 middle, 3 right
  uint32_t clickCount = 1;     // 2 and 3 for GDK's double- and triple-press events
  uint32_t keyval = 0;
  uint16_t hardwareKeycode = 0; // X key code (evdev code + 8)
  uint32_t unicode = 0; // the key's character (gdk_keyval_to_unicode); 0: derived from keyval
  ScrollDirection direction = ScrollDirection::Up;
  double deltaX = 0, deltaY = 0; // smooth scrolling, in notches (positive y: towards the user)
  int32_t width = 0, height = 0; // configure: the client size
};

struct WinMessage {
  uint32_t message = 0;
  win::WParam wParam = 0;
  win::LParam lParam = 0;
  bool operator==(const WinMessage&) const = default;
};

// Writes the bytes of one character in the host's code page into out (at most 4) and returns how
// many; 0 when the character has no encoding.
using CharEncoder = int (*)(uint32_t codePoint, uint8_t out[4], void* context);

// The default encoder: ASCII only.
int EncodeAscii(uint32_t codePoint, uint8_t out[4], void* context);

// The virtual-key code of a GDK key value; 0 for a key without one. Always below 256.
uint8_t VirtualKeyFromKeyval(uint32_t keyval);
// The character of Latin-1, Unicode and keypad key values; 0 for the others.
uint32_t KeyvalToUnicode(uint32_t keyval);

class GdkTranslator {
public:
  struct Settings {
    uint32_t doubleClickTime = 400;  // ms between the presses of a double click (GTK's default)
    int32_t doubleClickDistance = 5; // pixels, in each axis
  };

  GdkTranslator() = default;
  explicit GdkTranslator(const Settings& settings) : settings_(settings) {}

  void SetSettings(const Settings& settings) { settings_ = settings; }
  void SetEncoder(CharEncoder encoder, void* context) {
    encoder_ = encoder ? encoder : EncodeAscii;
    encoderContext_ = context;
  }

  // Appends the messages for one event to out.
  void Translate(const GdkInputEvent& event, std::vector<WinMessage>& out);
  // Text committed by an input method (UTF-8): one character message per code-page byte.
  // Malformed sequences are skipped.
  void TranslateText(const char* utf8, size_t length, std::vector<WinMessage>& out);

  static WinMessage TimerMessage(uint32_t timerId) { return {win::kTimer, timerId, 0}; }

  // The window was made anew (its widget moved to another container): its next size is a size
  // message even when it is the size it had.
  void ForgetSize() { haveSize_ = false; }

  bool IsKeyDown(uint8_t vk) const { return keyDown_[vk] != 0; }

private:
  void MouseButton(const GdkInputEvent& event, std::vector<WinMessage>& out);
  void MouseMove(const GdkInputEvent& event, std::vector<WinMessage>& out);
  void Scroll(const GdkInputEvent& event, std::vector<WinMessage>& out);
  void Key(const GdkInputEvent& event, std::vector<WinMessage>& out);
  void Char(uint32_t code, uint32_t message, win::LParam lParam, std::vector<WinMessage>& out);
  void ReleaseAllKeys(std::vector<WinMessage>& out);
  void ReleaseAllButtons(std::vector<WinMessage>& out);

  Settings settings_;
  CharEncoder encoder_ = EncodeAscii;
  void* encoderContext_ = nullptr;

  // The last press that may begin a double click.
  bool clickPending_ = false;
  uint32_t clickButton_ = 0;
  uint32_t clickTime_ = 0;
  int32_t clickX_ = 0, clickY_ = 0;

  // The last position delivered, so that a move to the same point sends nothing.
  bool havePosition_ = false;
  win::LParam lastPosition_ = 0;

  bool buttonDown_[3] = {};
  uint8_t keyDown_[256] = {};
  double wheelRest_ = 0, hwheelRest_ = 0;
  bool haveSize_ = false;
  int32_t width_ = 0, height_ = 0;
};

} // namespace gdkx
