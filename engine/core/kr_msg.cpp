/*
 * Routes each window message to the callbacks registered for its kind and records mouse and
 * keyboard state in a defInputState. For the messages that change the state, the specific
 * callbacks run first and still see the previous values, while the allMessages callbacks run last
 * and see the new ones. The idle list is not called from here.
 */
#include "engine/core/kr_msg.h"

krMsgMgr krMessageRouter;
defInputState krInputState;

namespace {

// Calls every callback of a list in registration order. The count and the array are re-read on
// every step, so a callback that registers or removes callbacks cannot make the walk read freed
// memory.
template <typename Fn, typename... Args>
void CallAll(const kr::List<Fn>& list, int32_t& result, Args... args) {
  // Each callback overwrites result, and an empty list leaves the earlier value in place.
  for (int32_t i = 0; i < list.count; ++i) result = list.data[i](args...);
}

// Gives the index into defInputState::buttons. Anything not listed counts as the middle button, so
// call it with button messages only.
int32_t ButtonOf(uint32_t message) {
  switch (message) {
  case win::kLButtonDown:
  case win::kLButtonUp:
  case win::kLButtonDblClk:
    return 0;
  case win::kRButtonDown:
  case win::kRButtonUp:
  case win::kRButtonDblClk:
    return 1;
  default:
    return 2;
  }
}

} // namespace

int32_t krMsgMgr::Dispatch(krWindowHandle window, uint32_t message, win::WParam wParam,
                           win::LParam lParam, defInputState& input) {
  int32_t result = 0;
  // Mouse messages: client position in signed 16-bit halves.
  int32_t x = win::SignedLow((uintptr_t)lParam), y = win::SignedHigh((uintptr_t)lParam);

  switch (message) {
  case win::kSize:
    CallAll(size, result, (int32_t)win::Low((uintptr_t)lParam),
            (int32_t)win::High((uintptr_t)lParam));
    break;
  case win::kWindowPosChanged:
    CallAll(windowPosChanged, result, lParam);
    break;
  case win::kCopyData:
    CallAll(copyData, result, lParam, wParam);
    break;
  case win::kKeyDown:
  case win::kSysKeyDown:
    CallAll(keyDown, result, wParam, lParam);
    // keys has 256 entries, so a larger code would write past its end.
    if (wParam < 256) {
      input.keys[wParam] = 1;
      input.lastKey = (uint8_t)wParam;
      input.keyPressed = 1;
    }
    break;
  case win::kKeyUp:
  case win::kSysKeyUp:
    CallAll(keyUp, result, wParam, lParam);
    if (wParam < 256) {
      input.keys[wParam] = 0;
      input.lastKey = (uint8_t)wParam;
      input.keyReleased = 1;
    }
    break;
  case win::kTimer:
    CallAll(timer, result, wParam, lParam);
    break;
  case win::kMouseMove: {
    // Takes the results of the mouse-move callbacks, so they do not become the return value of
    // Dispatch.
    int32_t ignored = 0;
    CallAll(mouseMove, ignored, x, y);
    // The deltas must be taken before the stored position is replaced: from 100 to 103 gives 3.
    input.mouseDeltaX = x - input.mouseX;
    input.mouseDeltaY = y - input.mouseY;
    input.mouseX = x;
    input.mouseY = y;
    input.mouseEvents &= (uint8_t) ~(defInputState::kPressed | defInputState::kReleased);
    input.mouseEvents |= defInputState::kMoved;
    break;
  }
  case win::kLButtonDown:
  case win::kRButtonDown:
  case win::kMButtonDown: {
    int32_t button = ButtonOf(message);
    CallAll(buttonDown, result, button, x, y);
    input.buttons[button] = 1;
    input.mouseEvents |= defInputState::kPressed;
    input.lastButton = (uint8_t)button;
    break;
  }
  case win::kLButtonUp:
  case win::kRButtonUp:
  case win::kMButtonUp: {
    int32_t button = ButtonOf(message);
    CallAll(buttonUp, result, button, x, y);
    input.buttons[button] = 0;
    input.mouseEvents |= defInputState::kReleased;
    input.lastButton = (uint8_t)button;
    break;
  }
  case win::kLButtonDblClk:
  case win::kRButtonDblClk:
  case win::kMButtonDblClk: {
    int32_t button = ButtonOf(message);
    CallAll(doubleClick, result, button, wParam, x, y);
    // Win32 sends the double-click message in place of the second button-down, so the button is
    // marked as held here until its button-up arrives.
    input.buttons[button] = 1;
    break;
  }
  case win::kMouseWheel:
    CallAll(wheel, result, wParam);
    // The signed cast keeps the direction of the wheel: 0xFF88 becomes -120.
    input.wheelDelta = (int16_t)win::High(wParam);
    break;
  default:
    break;
  }

  // Runs for unlisted messages too. If a callback is registered here, its return value replaces
  // the one from the specific list.
  CallAll(allMessages, result, window, message, wParam, lParam);
  return result;
}

int32_t krMsgMgr::Dispatch(krWindowHandle window, uint32_t message, win::WParam wParam,
                           win::LParam lParam) {
  return Dispatch(window, message, wParam, lParam, krInputState);
}

// Drops the registrations only; the recorded input state stays as it is.
void krMsgMgr::Clear() {
  allMessages.SetCount(0);
  doubleClick.SetCount(0);
  buttonDown.SetCount(0);
  buttonUp.SetCount(0);
  keyDown.SetCount(0);
  keyUp.SetCount(0);
  mouseMove.SetCount(0);
  wheel.SetCount(0);
  windowPosChanged.SetCount(0);
  size.SetCount(0);
  copyData.SetCount(0);
  timer.SetCount(0);
  idle.SetCount(0);
}
