#include "app/kr3d_view.h"

#include "app/frame_timer.h"
#include "engine/core/kr_format.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_msg.h"
#include "engine/core/kr_pack.h"
#include "engine/render/gl/kr_gldevice.h"
#include "engine/render/gl/kr_rdfactory.h"
#include "engine/render/kr_begin2d.h"
#include "engine/render/kr_fontbase.h"
#include "engine/render/kr_frame.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uitexthost.h"
#include "graph/orbin_mgr.h"
#include "platform/gtk_clipboard.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Frames longer than this are dropped rather than simulated with one large step.
constexpr double kLongestFrame = 0.1;

// The desktop's clipboard and the view window's input method, for edit fields.
class ViewTextHost : public krUITextHost {
public:
  explicit ViewTextHost(NativeChildWindow& window) : window(window) {}
  bool SetClipboardText(const char* bytes, int32_t n) override {
    return n >= 0 && gtkclip::SetText(bytes, (size_t)n);
  }
  bool GetClipboardText(std::string& out) override { return gtkclip::GetText(out); }
  bool IsInputMethodOpen() override { return window.IsInputMethodOpen(); }
  void MoveComposition(float x, float y) override {
    window.SetCompositionPoint((int32_t)x, (int32_t)y);
  }

private:
  NativeChildWindow& window;
};

} // namespace

CKR3DView::CKR3DView() = default;

CKR3DView::~CKR3DView() {
  DestroyWindow();
  if (textHost && GetUITextHost() == textHost.get()) SetUITextHost(nullptr);
}

bool CKR3DView::Create(gtkapp::TopWindow& parent) {
  return CreateIn(parent.Widget());
}

bool CKR3DView::CreateIn(void* parentWidget) {
  const bool shallowDepth = krDeviceSettings.depthBits == 16;
  if (!CreateChildIn(parentWidget, shallowDepth ? 16 : 24,
                     shallowDepth ? 0 : krDeviceSettings.stencilBits))
    return false;
  AcceptFiles(true);
  textHost = std::make_unique<ViewTextHost>(*this);
  SetUITextHost(textHost.get());
  InitDevice(deviceKind);
  SetTimer(krUIMgr::kTimerId, krUIMgr::kTimerPeriodMs);

  krIFace& iface = GetIFace();
  iface.MountPack(kEnginePackResource, nullptr);
  // Bare file names are looked for in the current folder too. Only the folder itself: walking
  // everything below it (a home folder, say) would hold up the window for as long as it takes.
  std::error_code failure;
  std::string current = std::filesystem::current_path(failure).string();
  if (!failure && !current.empty()) iface.path.AddDirOf((current + "/").c_str());

  LoadScreen();
  OnSize(); // the first size message came before there was a device
  SetFocus();
  return true;
}

bool CKR3DView::InitDevice(int32_t kind) {
  deviceKind = kind;
  std::unique_ptr<krRDevBase> made = CreateRenderDevice(kind, &krDeviceSettings);
  const uint64_t window = XWindowId();
  if (made && made->Init(reinterpret_cast<krWindowHandle>((uintptr_t)window))) {
    device = std::move(made);
    SetCurrentDevice(device.get());
    krFontBase* font = device->CreateFont(kFontSize, kFontFace, kFontWeight);
    if (device->AddFont(font) < 0) LogMessage(kLogError, "3D view: font 0 cannot be made");
  } else {
    LogMessage(kLogError, "3D view: the render device cannot start on window 0x%llx",
               (unsigned long long)window);
  }
  // The timer runs without a device too: the frame clock keeps time.
  SetTimer(TimerId(), kTimerPeriodMs);
  return device != nullptr;
}

void CKR3DView::LoadScreen() {
  uiMgr = std::make_unique<krUIMgr>();
  uiMgr->Init();
  LoadUI(screenFile.GetText(), uiMgr.get());
  TheOrbinMgr().Attach(uiMgr.get());
  ++screenLoads;
  if (onScreenLoaded) onScreenLoaded();
}

void CKR3DView::Frame() {
  if (!device) {
    FrameTimer.Tick();
    return;
  }
  SetCurrentDevice(device.get());
  const double dt = FrameTimer.Tick();
  if (dt > kLongestFrame) return;
  OrbinMgr& graph = TheOrbinMgr();
  graph.Update((float)dt);
  // A window with no area has nothing to show; its size never reaches the device.
  if (viewWidth <= 0 || viewHeight <= 0) return;

  // Formatted before drawing: the 2D pass formats its own texts in the same shared buffer.
  statusText.Set(FormatText("FPS:%d %s", FrameTimer.fps, device->GetDescription()));
  defFrameSteps steps;
  steps.projection = &graph.camera.projection;
  steps.view = &graph.camera.view;
  steps.width = viewWidth;
  steps.height = viewHeight;
  steps.dt = (float)dt;
  steps.animate = [this](float seconds) {
    shaderMgr.Update(seconds);
    if (uiMgr) uiMgr->Update(seconds);
  };
  steps.draw3D = [&graph] { graph.Draw3D(); };
  steps.begin2D = [this] { Begin2D(*device, viewWidth, viewHeight); };
  steps.draw2D = [this, &graph] {
    graph.Draw2D();
    if (uiMgr) uiMgr->Draw();
  };
  steps.statusText = statusText.GetText();
  if (!DrawDeviceFrame(*device, steps)) return; // lost: resized, tried again next frame
  ++framesDrawn;
  if (onFrame) onFrame();
}

void CKR3DView::Teardown() {
  KillTimer(TimerId());
  KillTimer(krUIMgr::kTimerId);
  if (textHost && GetUITextHost() == textHost.get()) SetUITextHost(nullptr);
  // The scene goes also when the device never started: the screen and the packs were made.
  if (device) SetCurrentDevice(device.get());
  ReleaseScene();
  if (!device) return;
  device.reset();
  SetCurrentDevice(nullptr);
}

void CKR3DView::ReleaseScene() {
  TheOrbinMgr().Shutdown();
  uiMgr.reset();
  shaderMgr.Clear();
  GetIFace().UnmountPacks();
}

void CKR3DView::OnSize() {
  if (!device || windowLost) return;
  SetCurrentDevice(device.get());
  GetClientSize(&viewWidth, &viewHeight);
  krApp& app = GetIFace().app;
  app.width = viewWidth;
  app.height = viewHeight;
  const bool hasArea = viewWidth > 0 && viewHeight > 0;
  if (hasArea) device->Resize(viewWidth, viewHeight);
  krCamera& camera = TheOrbinMgr().camera;
  camera.SetOrtho((float)viewWidth, (float)viewHeight, 0, 1);
  if (hasArea) camera.SetPerspective(45, (float)viewWidth / (float)viewHeight, 1, 2000);
  if (uiMgr && uiMgr->root) uiMgr->root->Refresh();
}

void CKR3DView::OnWindowLost() {
  windowLost = true;
  auto* gl = dynamic_cast<GLRDev*>(device.get());
  if (gl && !gl->SetWindow(nullptr))
    LogMessage(kLogError, "3D view: the render device cannot let go of its window");
}

void CKR3DView::OnWindowChanged(uint64_t window) {
  if (!device) {
    windowLost = false;
    return;
  }
  auto* gl = dynamic_cast<GLRDev*>(device.get());
  if (!gl || !gl->SetWindow(reinterpret_cast<krWindowHandle>((uintptr_t)window))) {
    LogMessage(kLogError, "3D view: the render device cannot follow to window 0x%llx",
               (unsigned long long)window);
    return;
  }
  windowLost = false;
  OnSize(); // the size message of the new window follows once it is allocated
}

void CKR3DView::LoadDroppedFiles(const DroppedFiles& files) {
  OrbinMgr& graph = TheOrbinMgr();
  for (const std::string& path : files.paths) {
    std::string error;
    if (!graph.LoadGraph(path.c_str(), &error))
      LogMessage(kLogError, "dropped file not loaded: %s", error.c_str());
  }
  if (!files.paths.empty()) graph.FrameGraph();
}

win::LParam CKR3DView::WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) {
  krMessageRouter.Dispatch(this, message, wParam, lParam);
  switch (message) {
  case win::kSize:
    OnSize();
    break;
  case win::kKeyDown:
    // Not while an edit field takes the keys: typing a 'u' there is no reload.
    if (wParam == 'U' && !(uiMgr && dynamic_cast<krUIEdit*>(uiMgr->focus))) {
      // The screen file is read again; the graph stays. The old screen goes first.
      uiMgr.reset();
      LoadScreen();
    }
    break;
  case win::kTimer:
    if (wParam != TimerId()) break;
    if (shown && !windowLost)
      Frame();
    else
      FrameTimer.Tick(); // a hidden view gets no large dt when it is shown again
    break;
  case win::kMouseMove:
    if (krInputState.buttons[0] || krInputState.buttons[1] || krInputState.buttons[2]) SetFocus();
    break;
  case win::kDropFiles:
    if (wParam) LoadDroppedFiles(*reinterpret_cast<const DroppedFiles*>(wParam));
    break;
  case win::kDestroy:
    Teardown();
    break;
  case win::kShowWindow:
    shown = wParam != 0 ? 1 : 0;
    break;
  case win::kNativeWindowLost:
    OnWindowLost();
    break;
  case win::kNativeWindowChanged:
    OnWindowChanged((uint64_t)wParam);
    break;
  default:
    break;
  }
  return 0;
}
