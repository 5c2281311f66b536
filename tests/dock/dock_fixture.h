// A manager on the recording window system, with helpers that speak in the manager's client
// pixels: lay it out, press on a pane's window and drag through points of the manager's window.
#pragma once

#include "app/dock/dock_pane_mgr.h"
#include "tests/dock/fake_pane_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DockTest : public ::testing::Test {
protected:
  FakePaneWindows windows;
  CKRDockPaneMgr mgr{windows};
  // Stand-ins for the hosted widgets: only their addresses are used.
  int view3D = 0, html = 0, extra = 0;

  void SetUp() override { ASSERT_TRUE(mgr.Init(nullptr)); }

  PaneEvents& Events() { return mgr; }
  void Size(int32_t width, int32_t height) { Events().OnHostSize(mgr.Host(), width, height); }
  CKRDockPane* Pane(const char* name) { return mgr.FindPane(name); }

  // The frame's two panes, hosting the two stand-ins.
  void FramePanes() {
    CKRDockPane* view = mgr.AddPane("3DView", {0, 0, 400, 100});
    mgr.AddPane("Html", {0, 0, 100, 100}, kDockRight, view);
    mgr.SetPaneWindow("3DView", &view3D);
    mgr.SetPaneWindow("Html", &html);
  }

  CPoint Screen(uint32_t host, CPoint client) {
    const CPoint origin = windows.HostOrigin(host);
    return {origin.x + client.x, origin.y + client.y};
  }

  // A left press at `at` in `host` (its client pixels), the mouse moving through `through` (the
  // manager's client pixels) and released there, or cancelled there.
  void DragIn(uint32_t host, CPoint at, std::vector<CPoint> through, bool release = true) {
    windows.press = Screen(host, at);
    windows.moves.clear();
    for (CPoint p : through) windows.moves.push_back(Screen(mgr.Host(), p));
    windows.release = release;
    Events().OnHostButtonDown(host, at);
  }
  void Drag(CPoint at, std::vector<CPoint> through, bool release = true) {
    DragIn(mgr.Host(), at, through, release);
  }

  std::string Dump() const { return mgr.DumpText(); }
};

// The dump's lines joined with "|" and the tabs shown as ">", for readable expectations.
inline std::string Lines(const std::string& dump) {
  std::string out;
  for (size_t i = 0; i < dump.size(); ++i) {
    if (dump[i] == '\r' && i + 1 < dump.size() && dump[i + 1] == '\n') {
      out += '|';
      ++i;
    } else {
      out += dump[i] == '\t' ? '>' : dump[i];
    }
  }
  return out;
}
