// OwnerDrawnWindow: a small child window of a dialog that draws itself and speaks the engine's
// window-message vocabulary (win_msg.h), for controls of our own such as the link button. A class
// derives from it and overrides WindowProc and Paint. WindowProc receives:
//   - kMouseMove, kLButtonDown, kLButtonUp and kLButtonDblClk (lParam the point);
//   - kMouseHover and kMouseLeave once TrackMouseEvent asked for them: hover after the pointer has
//     been inside for the hover time, leave when it goes out (both end the request);
//   - kClicked after the left button went down and came up inside the window (a click).
// Without a window (before Create, or in tests) every operation is a no-op, so the message logic
// of a derived class can be driven by SendMessage alone. User-interface thread only.
#pragma once

#include "platform/win_msg.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gtkui {

class Dialog;

// Mouse tracking replies and the click notification.
constexpr uint32_t kMouseHover = 0x02A1;
constexpr uint32_t kMouseLeave = 0x02A3;
constexpr uint32_t kClicked = 0x8001; // in the application's own message range

// Drawing during a paint. Colours are platform colour words: 0x00BBGGRR.
class Painter {
public:
  virtual ~Painter() = default;
  // One line of text with its top-left corner at (x, y), in the window's font.
  virtual void Text(int32_t x, int32_t y, const std::string& utf8, uint32_t colour) = 0;
  // A one-pixel line from (x0, y0) to (x1, y1), both ends included.
  virtual void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) = 0;
};

struct TextExtent {
  int32_t width = 0, height = 0;
};

enum class Cursor { Arrow, Hand };

class OwnerDrawnWindow {
public:
  OwnerDrawnWindow();
  OwnerDrawnWindow(const OwnerDrawnWindow&) = delete;
  OwnerDrawnWindow& operator=(const OwnerDrawnWindow&) = delete;
  virtual ~OwnerDrawnWindow();

  // Makes the window on the dialog's layout at (x, y) pixels, `width` x `height`. False when the
  // dialog has no window.
  bool Create(Dialog& parent, int32_t x, int32_t y, int32_t width, int32_t height);
  void Destroy();
  bool IsCreated() const;
  void Resize(int32_t width, int32_t height);
  void Show();

  // The size of one line of text in the window's font (the desktop's interface font). A fixed
  // estimate without a window.
  TextExtent MeasureText(const std::string& utf8) const;
  // Asks for a repaint.
  void Invalidate();
  // Asks for one kMouseHover and one kMouseLeave (see above).
  void TrackMouseEvent(uint32_t hoverMs);
  // The pointer's shape over the window.
  void SetCursor(Cursor cursor);
  // The tooltip text; empty turns it off.
  void SetTooltip(const std::string& utf8);

  win::LParam SendMessage(uint32_t message, win::WParam wParam, win::LParam lParam);

  // Where the window is on the screen, in pixels. False when it is not shown.
  bool ScreenRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;

protected:
  virtual win::LParam WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) = 0;
  virtual void Paint(Painter& painter, int32_t width, int32_t height) = 0;

private:
  struct Impl;
  friend struct Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace gtkui
