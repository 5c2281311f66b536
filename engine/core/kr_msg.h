// krMsgMgr: the one message router of the process. Every window message that reaches the engine's
// window is passed to Dispatch first; it keeps the global input state (defInputState) up to date
// and calls the callbacks registered in its lists, one list per kind of message.
// Register with list.AddUnique(fn) and remove with list.Remove(fn). User-interface thread only.
//
// The message numbers are the Win32 ones (platform/win_msg.h, namespace win), which the platform
// layer produces from the window system's events.
#pragma once

#include "engine/core/kr_list.h"
#include "platform/win_msg.h"

#include <cstdint>

using krWindowHandle = void*;

using krMsgAllFn = int32_t (*)(krWindowHandle window, uint32_t message, win::WParam wParam,
                               win::LParam lParam);
using krMsgDoubleClickFn = int32_t (*)(int32_t button, win::WParam wParam, int32_t x, int32_t y);
using krMsgButtonFn = int32_t (*)(int32_t button, int32_t x, int32_t y);
using krMsgKeyFn = int32_t (*)(win::WParam virtualKey, win::LParam lParam);
using krMsgMouseMoveFn = int32_t (*)(int32_t x, int32_t y);
using krMsgWheelFn = int32_t (*)(win::WParam wParam);
using krMsgPosChangedFn = int32_t (*)(win::LParam windowPos);
using krMsgSizeFn = int32_t (*)(int32_t width, int32_t height);
using krMsgCopyDataFn = int32_t (*)(win::LParam copyData, win::WParam sender);
using krMsgTimerFn = int32_t (*)(win::WParam timerId, win::LParam procedure);
using krMsgIdleFn = int32_t (*)();

// The global mouse and keyboard state. Plain memory: the frame code reads it directly.
struct defInputState {
  // Flags of mouseEvents. Set by the router, cleared by their reader.
  static constexpr uint8_t kPressed = 0x01;
  static constexpr uint8_t kReleased = 0x02;
  static constexpr uint8_t kMoved = 0x04;

  int32_t mouseX = 0, mouseY = 0;           // last mouse position in window pixels
  int32_t mouseDeltaX = 0, mouseDeltaY = 0; // movement of the last mouse-move message
  uint8_t buttons[3] = {};                  // 1 while down: 0 left, 1 right, 2 middle
  uint8_t mouseEvents = 0;
  uint8_t keyPressed = 0, keyReleased = 0; // set by a key-down and a key-up message
  uint8_t keys[256] = {};                  // 1 while down, by virtual-key code
  int16_t wheelDelta = 0;                  // high word of the last wheel message's wParam
  uint8_t lastButton = 0;                  // button of the last press or release
  uint8_t lastKey = 0;                     // virtual key of the last key message

  void Clear() { *this = defInputState(); }
};

class krMsgMgr {
public:
  kr::List<krMsgAllFn> allMessages; // every message, after the specific list
  kr::List<krMsgDoubleClickFn> doubleClick;
  kr::List<krMsgButtonFn> buttonDown;
  kr::List<krMsgButtonFn> buttonUp;
  kr::List<krMsgKeyFn> keyDown;         // key down and system key down
  kr::List<krMsgKeyFn> keyUp;           // key up and system key up
  kr::List<krMsgMouseMoveFn> mouseMove; // results ignored
  kr::List<krMsgWheelFn> wheel;
  kr::List<krMsgPosChangedFn> windowPosChanged;
  kr::List<krMsgSizeFn> size;
  kr::List<krMsgCopyDataFn> copyData;
  kr::List<krMsgTimerFn> timer;
  kr::List<krMsgIdleFn> idle; // called by the engine's own message loop when no message waits

  krMsgMgr() = default;
  krMsgMgr(const krMsgMgr&) = delete;
  krMsgMgr& operator=(const krMsgMgr&) = delete;
  virtual ~krMsgMgr() = default;

  // Updates `input` and calls the callbacks for one message. Returns the result of the last
  // callback called, 0 when none ran. Mouse positions are read from lParam as signed 16-bit
  // halves, so a captured mouse left of or above the window gives negative coordinates; the size
  // message's width and height are unsigned. A key code of 256 or more reaches the callbacks but
  // leaves the input state alone.
  int32_t Dispatch(krWindowHandle window, uint32_t message, win::WParam wParam, win::LParam lParam,
                   defInputState& input);
  // The same on the global input state.
  int32_t Dispatch(krWindowHandle window, uint32_t message, win::WParam wParam, win::LParam lParam);

  // Empties every list (engine shutdown).
  void Clear();
};

// The process-wide router and input state.
extern krMsgMgr krMessageRouter;
extern defInputState krInputState;
