// CKR3DView: the window the engine draws the graph in. It creates the render device on its own
// X11 window, mounts the engine pack built into the program, loads the interface screen
// "orbin.ui", runs one frame per timer message of its 1 ms timer, keeps the camera's viewport in
// step with its size, hands every window message to the engine's message router first, loads
// graph files dropped on it and shows the frame rate. It also sends the UI managers their 100 ms
// timer (caret blinking, held scroll arrows) and gives edit fields the desktop's clipboard and
// input method.
//
// Use: construct, Create (parent window) or CreateIn (a pane window's widget); the window lives
// until DestroyWindow or until GTK takes its parent down. It may be moved to another container
// (a floating pane's window and back): the device follows it to its new X11 window and keeps
// its textures. The graph is the program's one graph manager (TheOrbinMgr()).
#pragma once

#include "engine/core/kr_str.h"
#include "engine/render/kr_shadermgr.h"
#include "platform/native_window.h"

#include <cstdint>
#include <functional>
#include <memory>

class krRDevBase;
class krUIMgr;
class krUITextHost;

class CKR3DView : public NativeChildWindow {
public:
  // The window's size before its parent lays it out.
  static constexpr int32_t kInitialWidth = 640, kInitialHeight = 480;
  // The frame timer's period.
  static constexpr uint32_t kTimerPeriodMs = 1;
  // Face of font 0 (code page 950): "新細明體", size 12.
  static constexpr const char* kFontFace = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";
  static constexpr int32_t kFontSize = 12;
  static constexpr int32_t kFontWeight = 400; // regular

  int32_t deviceKind = 0;                // 0 asks for Direct3D 9, which resolves to OpenGL here
  int32_t viewWidth = 0, viewHeight = 0; // client size in pixels
  std::unique_ptr<krRDevBase> device;    // none until InitDevice succeeds
  krShaderMgr shaderMgr;
  std::unique_ptr<krUIMgr> uiMgr; // made by LoadScreen
  // The clipboard and input method of this window for edit fields; installed while it lives.
  std::unique_ptr<krUITextHost> textHost;
  int32_t shown = 0;       // the last shown state the window system reported
  bool windowLost = false; // a move took the window; no frames until the new one is there

  // Counters for the program's self-tests and status (not used by the frame itself).
  int64_t framesDrawn = 0; // frames that reached the screen
  int32_t screenLoads = 0; // LoadScreen runs
  KRSTR statusText;        // the frame-rate line of the last frame drawn
  // Called after every drawn frame.
  std::function<void()> onFrame;
  // The screen LoadScreen reads (packs first, then disk), and what runs after each load.
  KRSTR screenFile = "orbin.ui";
  std::function<void()> onScreenLoaded;

  CKR3DView();
  ~CKR3DView() override;

  // Creates the window in `parent`, the device, mounts the packs and loads the screen. False
  // when the window cannot be made; a device that cannot start leaves `device` none (logged),
  // and the window then only keeps time.
  virtual bool Create(gtkapp::TopWindow& parent);
  // The same in the platform container `parentWidget` (inside a top-level window already).
  virtual bool CreateIn(void* parentWidget);
  // A new UI manager with screenFile, attached to the graph; then onScreenLoaded.
  virtual void LoadScreen();
  // One frame: dt from the frame timer (frames over 0.1 s are skipped), the graph's update,
  // the device's frame.
  virtual void Frame();
  // Creates and starts the device of that kind on the window, font 0, and the frame timer.
  virtual bool InitDevice(int32_t kind);
  // Stops the timer and destroys everything the view made.
  virtual void Teardown();
  // The graph, the UI manager, the shader manager and the packs.
  virtual void ReleaseScene();

  // The id of the frame timer: this view's identity.
  uint32_t TimerId() const { return (uint32_t)(reinterpret_cast<uintptr_t>(this) >> 4); }

protected:
  win::LParam WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) override;

private:
  void OnSize();
  void OnWindowLost();
  void OnWindowChanged(uint64_t window);
  void LoadDroppedFiles(const DroppedFiles& files);
};
