// krUIMgr: life, the global list of managers, input dispatch, focus, pop-ups, frame and drawing.
// Reading and writing .ui files is in kr_uiload.cpp; the track scripts, events, shaders and
// images the manager owns are reached in kr_uimgr_parts.cpp.
#include "engine/ui/kr_uimgr.h"

#include "engine/core/kr_iface.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_msg.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"
#include "engine/ui/kr_uiregister.h"

#include <cmath>
#include <mutex>

namespace {

// The live managers and the handler registration, guarded by one lock. Recursive: a handler
// may make or delete a manager while the message is being handed round.
std::recursive_mutex& ListLock() {
  // A static inside a function is built on first use, so a manager created during another file's
  // static initialisation still finds the lock ready. The manager list below relies on the same
  // rule.
  static std::recursive_mutex lock;
  return lock;
}
kr::List<krUIMgr*>& Managers() {
  static kr::List<krUIMgr*> list;
  return list;
}
bool timerRequested = false;

// A plain function gives the router one fixed address, which the constructor adds and the
// destructor removes.
int32_t RouterHandler(krWindowHandle window, uint32_t message, win::WParam wParam,
                      win::LParam lParam) {
  return krUIMgr::HandleMessage(window, message, wParam, lParam);
}

constexpr float kPi = 3.14159265358979f;

} // namespace

// ---- Life ------------------------------------------------------------------------------------

krUIMgr::krUIMgr() {
  float w, h;
  krUIWin::ScreenSize(w, h);
  aspect = h > 0 ? w / h : 1;
  fieldOfView = kPi / 4;
  // Half of the 45 degree field of view, about 0.414; ScreenToWorld uses it to size the visible
  // plane, so it must change together with the projection below.
  tanHalfFov = std::tan(kPi / 8);
  projection = krRDevBase::PerspectiveMatrix(45, aspect, 1, 1000);
  // The particle camera sits at the origin looking down -Z; ScreenToWorld places points on the
  // plane z = -20 in front of it.
  view = MatrixLookAt(KRVEC3(0, 0, 0), KRVEC3(0, 0, -1), KRVEC3(0, 1, 0));
  viewInverse = MatrixInverse(view);
  CreateParts();

  // Listing comes last, so HandleMessage cannot reach a manager whose camera and parts are not
  // ready. Only the first manager registers the handler; later ones find the count above 1.
  std::lock_guard<std::recursive_mutex> hold(ListLock());
  Managers().Add(this);
  if (Managers().count == 1) {
    krMessageRouter.allMessages.AddUnique(&RouterHandler);
    timerRequested = true;
  }
}

krUIMgr::~krUIMgr() {
  Free();
  onCreate.Clear();
  onHover.Clear();
  onClick.Clear();
  onDBClick.Clear();
  onMouseEnter.Clear();
  onMouseLeave.Clear();
  onPlayMusic.Clear();
  // The parts go after Free because deleting windows runs Forget, which calls ForgetTrackTarget.
  DeleteParts();
  shaderNames.SetCount(0);
  deferred.SetCount(0);

  std::lock_guard<std::recursive_mutex> hold(ListLock());
  Managers().Remove(this);
  if (Managers().count == 0) {
    krMessageRouter.allMessages.Remove(&RouterHandler);
    timerRequested = false;
  }
}

int32_t krUIMgr::LiveManagers() {
  std::lock_guard<std::recursive_mutex> hold(ListLock());
  return Managers().count;
}

bool krUIMgr::TimerRequested() {
  std::lock_guard<std::recursive_mutex> hold(ListLock());
  return timerRequested;
}

int32_t krUIMgr::HandleMessage(void* window, uint32_t message, win::WParam wParam,
                               win::LParam lParam) {
  std::lock_guard<std::recursive_mutex> hold(ListLock());
  kr::List<krUIMgr*>& list = Managers();
  // By index: a manager deleted by a handler leaves the list without leaving a stale entry.
  for (int32_t i = 0; i < list.count; ++i) list[i]->OnMessage(window, message, wParam, lParam);
  return 0;
}

void krUIMgr::Init() {
  // Each half is built only when missing, so repeated calls are harmless. The root comes first
  // because the tooltip is added to it.
  if (!root) {
    root = new krUIWin(this);
    root->SetAlign(kAlignClient);
    root->name.Set("Root");
    root->borderWidth = 0;
    root->Refresh();
  }
  if (!hint) {
    krUIWin* tip = Create("Panel");
    if (tip) {
      root->AddChild(tip);
      tip->name.Set("<HINT>");
      tip->SetKeepInside(true);
      tip->SetShown(false);
      tip->SetAutosize(true);
      tip->SetNotify(false);
      SetTooltipLook(tip);
      tip->borderWidth = 4;
      tip->Refresh();
      hint = tip;
    }
  }
}

// The new window is not in the tree yet; the caller has to add it or delete it.
krUIWin* krUIMgr::Create(const char* className) {
  krUIWin* w = GetUIRegister().Create(className, this);
  if (!w) LogMessage(kLogError, "UI.Create(%s) failed!", className ? className : "");
  return w;
}

void krUIMgr::Free() {
  if (root) {
    root->Release();
    tearingDown = true;
    delete root; // its destructor clears root through Forget
    tearingDown = false;
  }
  // Windows queued for deletion that were outside the tree.
  while (deferred.count > 0) {
    // The entry is taken off before the delete, and the count is read again each round, because a
    // window's destructor can remove further entries through Forget.
    krUIWin* w = deferred[deferred.count - 1];
    deferred.RemoveAt(deferred.count - 1);
    w->Release();
    delete w;
  }
  root = hint = popup = focus = focusRequest = hover = capture = nullptr;
  shaderNames.SetCount(0);
  ClearParts();
}

// ---- Forgetting windows ------------------------------------------------------------------------

namespace {
void ForgetPopupLinks(krUIWin* w, const krUIWin* gone) {
  if (w->popup == gone) w->popup = nullptr;
  if (w->popupOwner == gone) w->popupOwner = nullptr;
  for (int32_t i = 0; i < w->children.count; ++i) ForgetPopupLinks(w->children[i], gone);
}
} // namespace

void krUIMgr::Forget(krUIWin* window) {
  if (!window) return;
  if (capture == window) capture = nullptr;
  if (root == window) root = nullptr;
  if (focus == window) focus = nullptr;
  if (focusRequest == window) focusRequest = nullptr;
  if (hover == window) hover = nullptr;
  if (hint == window) hint = nullptr;
  if (popup == window) popup = nullptr;
  deferred.Remove(window);
  // While the whole tree goes, nobody is left to point at the window.
  if (!tearingDown && root) ForgetPopupLinks(root, window);
  ForgetTrackTarget(window);
}

void krUIMgr::DeleteLater(krUIWin* window) {
  if (!window) return;
  // Forget must run before the window is queued, because it also takes the window out of deferred;
  // in the other order the entry would be lost and the window never deleted. A second call
  // therefore still leaves one entry.
  Forget(window);
  deferred.AddUnique(window);
  // Outside a message and a frame step nothing walks the tree: delete at once.
  if (!(flags & kDispatching) && !inUpdate) ProcessDeferred();
}

void krUIMgr::ProcessDeferred() {
  while (deferred.count > 0) {
    krUIWin* w = deferred[deferred.count - 1];
    deferred.RemoveAt(deferred.count - 1);
    w->Release();
    delete w; // a queued descendant leaves the queue through Forget
  }
}

// ---- Input -----------------------------------------------------------------------------------

void krUIMgr::OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                        win::LParam lParam) {
  // A message sent from inside a handler is dropped, not queued, so code below can rely on there
  // being one dispatch at a time for this manager.
  if (!root || (flags & kDispatching)) return;
  flags |= kDispatching;
  krUIWin* target = capture ? capture : root;
  target->OnMessage(window, message, wParam, lParam);
  // The halves are signed because a mouse position can lie left of or above the window: a low word
  // of 0xFFFB is -5, not 65531. Messages without a position also pass here, but the mouse cases
  // alone use x and y.
  const float x = (float)win::SignedLow(lParam);
  const float y = (float)win::SignedHigh(lParam);
  switch (message) {
  case win::kMouseMove:
    HoverAt(x, y);
    break;
  case win::kLButtonDown: {
    if (root) root->ClearFocus();
    // Capture and root are read again because the window's own handling of the message may have
    // changed them.
    target = capture ? capture : root;
    krUIWin* w = target ? target->HitTestClick(x, y) : nullptr;
    if (w) {
      if (focus && focus != w) focus->onFocusLost(focus);
      focus = w;
    } else if (focus) {
      focus->SetFocused(true); // a click on empty space keeps the focus
    }
    if (hint && hint->IsShown()) hint->BringToFront();
    break;
  }
  case win::kLButtonUp:
  case win::kRButtonUp:
    // A menu opened while this release was being handled has set the flag, so the release only
    // clears it and the menu stays. The next release finds the flag clear and closes the menu
    // through ShowPopup(nullptr).
    if (flags & kPopupOpened)
      flags &= (uint8_t)~kPopupOpened;
    else
      ShowPopup(nullptr, 0, 0);
    HoverAt(x, y);
    break;
  case win::kSizing:
    if (root) root->Refresh();
    break;
  default:
    break;
  }
  if (focusRequest) {
    krUIWin* w = focusRequest;
    // Cleared before the call, so a new request made by an onFocusLost handler survives and is
    // served after the next message.
    focusRequest = nullptr;
    SetFocusWin(w);
  }
  EventsOnMessage(window, message, wParam, lParam);
  // Runs while kDispatching is still set: a DeleteLater made during these deletions only queues
  // its window, and the loop already running picks it up.
  ProcessDeferred();
  flags &= (uint8_t)~kDispatching;
}

void krUIMgr::HoverAt(float x, float y) {
  if (!root) return;
  root->ClearHover();
  krUIWin* target = capture ? capture : root;
  krUIWin* w = target->HitTestHover(x, y);
  // Enter and leave fire only when the window changes. During both calls hover still names the old
  // window; OnHover is the first to see the new one.
  if (w != hover) {
    krUIWin* old = hover;
    if (old) old->OnMouseLeave();
    if (w) w->OnMouseEnter();
    hover = w;
    if (w) w->OnHover();
  }
  if (!hint) return;
  const char* text = hover ? hover->GetHint() : nullptr;
  if (text && *text && !(flags & kNoTooltips)) {
    hint->SetPos(x + 10, y - 10);
    SetTooltipText(hint, text);
    hint->SetShown(true);
    hint->BringToFront();
  } else if (hint->IsShown()) {
    hint->SetShown(false);
  }
}

void krUIMgr::SetFocusWin(krUIWin* window) {
  if (root) root->ClearFocus();
  // Focusing the window that already has the focus raises no onFocusLost.
  if (focus && focus != window) focus->onFocusLost(focus);
  focus = window;
  if (window) window->SetFocused(true);
}

krUIWin* krUIMgr::FindByName(const char* name) {
  return root ? root->FindByName(name) : nullptr;
}

void krUIMgr::ShowPopup(krUIWin* window, float x, float y) {
  flags &= (uint8_t)~kPopupOpened;
  // The old pop-up is hidden first, even when the same window is shown again at a new place. A
  // null window therefore just closes the current one.
  if (popup) popup->SetShown(false);
  popup = window;
  if (!window) return;
  window->SetPos(x, y);
  window->SetShown(true);
  window->BringToFront();
  flags |= kPopupOpened;
  window->onPopup(window->popupOwner);
}

void krUIMgr::ScreenToWorld(float x, float y, KRVEC3& out) {
  float w, h;
  krUIWin::ScreenSize(w, h);
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  // Maps the screen onto the plane z = -20 with y pointing up. On an 800 by 600 screen the centre
  // gives (0, 0, -20), and the top right corner gives about (11.05, 8.28, -20) before the
  // transform.
  KRVEC3 p(-20 * (1 - 2 * x / w) * aspect * tanHalfFov, -20 * tanHalfFov * (2 * y / h - 1), -20);
  out = TransformCoord(p, viewInverse);
}

void krUIMgr::AddWindow(krUIWin* window) {
  if (root && window) root->AddChild(window);
}

void krUIMgr::ScalePos(float sx, float sy) {
  if (root) root->ScalePos(sx, sy);
}
void krUIMgr::ScaleSize(float sx, float sy) {
  if (root) root->ScaleSize(sx, sy);
}
void krUIMgr::ScaleRect(float sx, float sy) {
  if (root) root->ScaleRect(sx, sy);
}

void krUIMgr::RequestPaint() {
  if ((flags & kPaintOnLayout) && paintRequest) paintRequest();
}

// ---- Frame -----------------------------------------------------------------------------------

void krUIMgr::Update(float dt) {
  inUpdate = true;
  krRDevBase* device = CurrentDevice();
  KRMATRIX saved;
  if (device) {
    // The window update runs under the particle camera's view, and the device's own view is put
    // back afterwards so that the 3D scene keeps its camera.
    device->GetView(&saved);
    device->SetView(view);
  }
  if (root) root->Update(dt);
  if (device) device->SetView(saved);
  UpdateShaders(dt);
  if (AnyTrackPlaying()) UpdateTracks(dt);
  inUpdate = false;
  // When Update runs inside a message dispatch, the queue is left for the end of OnMessage, since
  // handlers further up may still be using those windows.
  if (!(flags & kDispatching)) ProcessDeferred();
}

void krUIMgr::Draw() {
  if (root) root->Draw();
  if (krRDevBase* device = CurrentDevice()) device->EnableClipPlanes(false);
}

void krUIMgr::PlayMusic(const char* file, bool loop, int32_t volume) {
  if (onPlayMusic.IsBound()) {
    // This keeps the caller's pointer, not a copy, so it is good only as long as that string
    // lives.
    musicFile = file;
    musicLoop = loop ? 1 : 0;
    onPlayMusic(root);
  } else if (musicPlayer) {
    musicPlayer(file, loop);
  }
  // Zero or a negative volume leaves the current volume as it is, whichever branch ran above.
  if (volume > 0 && musicVolume) musicVolume(volume);
}
