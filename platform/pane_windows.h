// The windows of the docking panes, as the pane tree (app/dock/) sees them. The tree decides where
// everything goes; a PaneWindowSystem makes and moves the windows:
//   - host windows panes draw into: the manager's child window, which the frame packs into its
//     client area, and floating top-level windows with a sizing border;
//   - 4-pixel splitter bars inside a host, each with its resize cursor;
//   - hosted widgets (the 3D view's native child, the browser): any platform widget, placed at a
//     rectangle of a host and moved between hosts;
//   - mouse capture for drags, with a drag frame drawn over the screen, and the desktop's drag
//     threshold, which tells a drag from a click whose hand shook.
// The host windows report their size, paint requests and mouse input to a PaneEvents receiver.
// DesktopPaneWindows() is the GTK implementation; tests give the tree a recording fake.
//
// Host and bar windows are small ids (0 is none). Points and rectangles are in the client pixels
// of their window unless they say screen. Texts are in the program's code page (CP950).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct CPoint {
  int32_t x = 0, y = 0;
  bool operator==(const CPoint&) const = default;
};

struct CSize {
  int32_t cx = 0, cy = 0;
};

// Left and top inside, right and bottom outside.
struct CRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  CRect Offset(int32_t dx, int32_t dy) const {
    return {left + dx, top + dy, right + dx, bottom + dy};
  }
  CRect Inflate(int32_t d) const { return {left - d, top - d, right + d, bottom + d}; }
  bool operator==(const CRect&) const = default;
};

// The desktop theme's colours that pane painting uses.
enum class PaneColour : uint8_t {
  Window,          // the background of a pane without a window (white in most themes)
  ButtonFace,      // captions, tab strips, splitter bars
  ButtonShadow,    // frames and the dark half of edges
  ButtonHighlight, // the light half of edges
  ButtonText,      // titles
  GrayText,        // titles of inactive tabs
};

enum class PaneCursor : uint8_t { Arrow, Move, SizeWestEast, SizeNorthSouth };

// A font made by a painter, in the values of a logical font description.
struct PaneFontSpec {
  int32_t height = 0;    // pixels; negative: of the characters, positive: of the cell; 0 default
  const char* face = ""; // empty: the default GUI font's family
  int32_t weight = 0;    // 100 to 900, 0 normal
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool fixedPitch = false; // wanted when no face is named
};

class PaneFont {
public:
  virtual ~PaneFont() = default;
};

// Drawing into a host window during a paint.
class PanePainter {
public:
  virtual ~PanePainter() = default;
  virtual void FillRect(const CRect& rect, PaneColour colour) = 0;
  // The one-pixel outline just inside `rect`.
  virtual void FrameRect(const CRect& rect, PaneColour colour) = 0;
  // One line of text inside `rect`, vertically centred, left-aligned or centred, cut with an
  // ellipsis where it does not fit; in the selected font.
  virtual void DrawText(const CRect& rect, const char* text, PaneColour colour, bool centred) = 0;
  // None when the font cannot be made.
  virtual std::unique_ptr<PaneFont> CreateFont(const PaneFontSpec& spec) = 0;
  // Selects `font` (null: the default GUI font) for the texts that follow; returns the one that
  // was selected. The font must outlive its selection.
  virtual PaneFont* SelectFont(PaneFont* font) = 0;
};

// What a host window reports.
class PaneEvents {
public:
  virtual ~PaneEvents() = default;
  // The host's client area got this size (also on its first allocation).
  virtual void OnHostSize(uint32_t host, int32_t width, int32_t height) = 0;
  virtual void OnHostPaint(uint32_t host, PanePainter& painter) = 0;
  virtual void OnHostButtonDown(uint32_t host, CPoint point) = 0; // the left button
  virtual void OnHostMouseMove(uint32_t host, CPoint point) = 0;
  // The user asked the window manager to close a floating host.
  virtual void OnHostClose(uint32_t host) = 0;
  virtual void OnBarButtonDown(uint32_t bar, CPoint point) = 0;
  // A hosted widget was destroyed by its owner: it must not be placed again.
  virtual void OnWidgetGone(void* widget) = 0;
};

// What a drag hears while the mouse is captured.
class PaneDragTracker {
public:
  virtual ~PaneDragTracker() = default;
  virtual void OnDragMove(CPoint screen) = 0;
};

class PaneWindowSystem {
public:
  virtual ~PaneWindowSystem() = default;

  // Width and line height of a text in the default GUI font.
  virtual CSize MeasureText(const char* text) = 0;

  // ---- Host windows ----
  // The manager's window, a child of the platform container `parent` (its widget) and shown; with
  // no parent it waits for its owner to pack HostWidget. It takes all the space it is given.
  virtual uint32_t CreateChildHost(PaneEvents* events, void* parent) = 0;
  // A floating top-level window covering `frame` (screen), shown, titled, with a sizing border
  // of FloatingBorder() pixels around its client area.
  virtual uint32_t CreateFloatingHost(PaneEvents* events, const CRect& frame,
                                      const char* title) = 0;
  virtual void MoveFloatingHost(uint32_t host, const CRect& frame) = 0;
  virtual int32_t FloatingBorder() = 0;
  // Destroys the host with the bars in it. Widgets still placed in it go with it.
  virtual void DestroyHost(uint32_t host) = 0;
  // The platform widget of the host, for its owner to pack.
  virtual void* HostWidget(uint32_t host) = 0;
  // The screen position of the host's client top-left.
  virtual CPoint HostOrigin(uint32_t host) = 0;
  virtual void Repaint(uint32_t host) = 0;
  virtual void SetCursor(uint32_t host, PaneCursor cursor) = 0;

  // ---- Splitter bars ----
  virtual uint32_t CreateBar(uint32_t host, PaneCursor cursor) = 0;
  virtual void MoveBar(uint32_t bar, const CRect& rect) = 0;
  virtual void ShowBar(uint32_t bar, bool shown) = 0;
  virtual void DestroyBar(uint32_t bar) = 0;

  // ---- Hosted widgets ----
  // Puts the widget into the host at `rect`, taking it out of wherever it was; it keeps its
  // shown state. The widget stays its owner's.
  virtual void PlaceWidget(void* widget, uint32_t host, const CRect& rect) = 0;
  virtual void ShowWidget(void* widget, bool shown) = 0;

  // ---- Drags ----
  // The screen position of the mouse when the input being handled happened.
  virtual CPoint CursorPos() = 0;
  // How far the mouse must move from a press, in pixels along either axis, before the press
  // becomes a drag: the desktop's setting. A move of exactly this much is still a click.
  virtual int32_t DragThreshold() = 0;
  // Captures the mouse and keyboard for `window` (a host or bar) and reports every move until
  // the left button is released (true, its screen position in *end) or the drag is cancelled by
  // Escape, the right button or a lost capture (false). The last move reported is the release's
  // position. `cursor` is shown meanwhile.
  virtual bool TrackDrag(uint32_t window, PaneCursor cursor, PaneDragTracker& tracker,
                         CPoint* end) = 0;
  // Shows the drag frame as these filled screen rectangles, above every window; a new call
  // replaces the last one.
  virtual void ShowDragFrame(const std::vector<CRect>& pieces) = 0;
  virtual void HideDragFrame() = 0;
};

// The desktop's window system (GTK); gtkapp::Init must have succeeded.
PaneWindowSystem& DesktopPaneWindows();
