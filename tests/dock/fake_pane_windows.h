// A pane window system that only keeps account: which hosts, bars and floating windows exist,
// where every widget was placed and whether it is shown, what a paint drew, and scripted drags
// (the moves a drag reports and how it ends). Texts are 7 pixels a character and 13 high.
#pragma once

#include "platform/pane_windows.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

class FakePaneWindows : public PaneWindowSystem {
public:
  struct Window {
    bool floating = false;
    bool bar = false;
    uint32_t host = 0; // a bar's host
    CRect rect;        // a bar's rectangle, a floating window's frame
    PaneCursor cursor = PaneCursor::Arrow;
    bool shown = true;
    std::string title;
  };
  struct Placed {
    uint32_t host = 0;
    CRect rect;
    bool shown = true;
    int32_t moves = 0; // times it changed hosts
  };

  std::map<uint32_t, Window> windows; // alive ones
  std::map<void*, Placed> widgets;
  CPoint managerOrigin{100, 50};
  int32_t border = 3;
  int32_t repaints = 0;

  // The next drag: the mouse is pressed at `press`, reports `moves`, then is released at the
  // last of them (or the drag is cancelled after them).
  CPoint press;
  int32_t dragThreshold = 8;
  std::vector<CPoint> moves;
  bool release = true;
  int32_t drags = 0;
  std::vector<CRect> frame; // the drag frame shown, if any
  int32_t frameShows = 0;

  // The hosts and bars alive, by kind.
  int32_t Count(bool floating, bool bar) const {
    int32_t n = 0;
    for (const auto& [id, w] : windows) n += w.floating == floating && w.bar == bar;
    return n;
  }
  uint32_t FloatingHost() const {
    for (const auto& [id, w] : windows)
      if (w.floating) return id;
    return 0;
  }

  CSize MeasureText(const char* text) override { return {7 * (int32_t)std::strlen(text), 13}; }

  uint32_t CreateChildHost(PaneEvents*, void*) override { return Add(Window{}); }
  uint32_t CreateFloatingHost(PaneEvents*, const CRect& frameRect, const char* title) override {
    Window w;
    w.floating = true;
    w.rect = frameRect;
    w.title = title;
    return Add(w);
  }
  void MoveFloatingHost(uint32_t host, const CRect& frameRect) override {
    windows.at(host).rect = frameRect;
  }
  int32_t FloatingBorder() override { return border; }
  void DestroyHost(uint32_t host) override {
    for (auto it = windows.begin(); it != windows.end();)
      it = it->second.host == host ? windows.erase(it) : std::next(it);
    windows.erase(host);
  }
  void* HostWidget(uint32_t host) override { return reinterpret_cast<void*>((uintptr_t)host); }
  CPoint HostOrigin(uint32_t host) override {
    const Window& w = windows.at(host);
    if (!w.floating) return managerOrigin;
    return {w.rect.left + border, w.rect.top + border};
  }
  void Repaint(uint32_t) override { ++repaints; }
  void SetCursor(uint32_t host, PaneCursor cursor) override { windows.at(host).cursor = cursor; }

  uint32_t CreateBar(uint32_t host, PaneCursor cursor) override {
    Window w;
    w.bar = true;
    w.host = host;
    w.cursor = cursor;
    return Add(w);
  }
  void MoveBar(uint32_t bar, const CRect& rect) override { windows.at(bar).rect = rect; }
  void ShowBar(uint32_t bar, bool shown) override { windows.at(bar).shown = shown; }
  void DestroyBar(uint32_t bar) override { windows.erase(bar); }

  void PlaceWidget(void* widget, uint32_t host, const CRect& rect) override {
    Placed& p = widgets[widget];
    if (p.host != host) ++p.moves;
    p.host = host;
    p.rect = rect;
  }
  void ShowWidget(void* widget, bool shown) override { widgets[widget].shown = shown; }

  CPoint CursorPos() override { return press; }
  int32_t DragThreshold() override { return dragThreshold; }
  bool TrackDrag(uint32_t window, PaneCursor, PaneDragTracker& tracker, CPoint* end) override {
    ++drags;
    if (!windows.count(window)) return false;
    for (CPoint p : moves) tracker.OnDragMove(p);
    *end = moves.empty() ? press : moves.back();
    return release;
  }
  void ShowDragFrame(const std::vector<CRect>& pieces) override {
    frame = pieces;
    ++frameShows;
  }
  void HideDragFrame() override { frame.clear(); }

private:
  uint32_t Add(const Window& w) {
    windows[next] = w;
    return next++;
  }
  uint32_t next = 1;
};

// A painter that writes down what it is asked to draw, one line per call.
class RecordingPainter : public PanePainter {
public:
  struct Font : PaneFont {
    std::string face;
  };
  std::vector<std::string> calls;
  PaneFont* selected = nullptr;

  static const char* Name(PaneColour c) {
    switch (c) {
    case PaneColour::Window:
      return "window";
    case PaneColour::ButtonFace:
      return "face";
    case PaneColour::ButtonShadow:
      return "shadow";
    case PaneColour::ButtonHighlight:
      return "highlight";
    case PaneColour::ButtonText:
      return "text";
    case PaneColour::GrayText:
      return "grey";
    }
    return "?";
  }
  static std::string Rect(const CRect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
  }

  void FillRect(const CRect& rect, PaneColour colour) override {
    calls.push_back(std::string("fill ") + Name(colour) + " " + Rect(rect));
  }
  void FrameRect(const CRect& rect, PaneColour colour) override {
    calls.push_back(std::string("frame ") + Name(colour) + " " + Rect(rect));
  }
  void DrawText(const CRect& rect, const char* text, PaneColour colour, bool centred) override {
    const std::string font = selected ? static_cast<Font*>(selected)->face : "gui";
    calls.push_back(std::string("text ") + Name(colour) + " " + Rect(rect) + " " + text +
                    (centred ? " centred " : " left ") + font);
  }
  std::unique_ptr<PaneFont> CreateFont(const PaneFontSpec& spec) override {
    auto font = std::make_unique<Font>();
    font->face = spec.face;
    return font;
  }
  PaneFont* SelectFont(PaneFont* font) override {
    PaneFont* before = selected;
    selected = font;
    return before;
  }
};
