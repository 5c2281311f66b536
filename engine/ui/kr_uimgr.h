// krUIMgr: one tree of interface windows drawn over the 3D view.
//
// It creates windows by class name from .ui script files (LoadUI, kr_uiload.cpp), routes the host
// window's mouse and keyboard messages into the tree (hover, focus, capture, pop-up menus,
// tooltips), updates and draws the tree once per frame, plays the track scripts that animate
// windows and the events bound to windows by name, and writes the tree back as a .ui file.
//
// Use (the host view):
//   krUIMgr* ui = new krUIMgr;
//   ui->Init();
//   LoadUI("orbin.ui", ui);
//   ui->onClick.Bind<&OrbinMgr::OnCommand>(&graph);
//   every frame: ui->Update(dt); ... ui->Draw();
// Messages reach every live manager through the handler it registers with the engine's message
// router (krMessageRouter.allMessages); tests may call OnMessage directly.
//
// Deleting windows: never delete a window while a message is dispatched (IsDispatching); use
// DeleteLater, which deletes it when the message is done. A window that is deleted is forgotten
// everywhere it can be pointed at: the manager's capture, focus, hover, hint, pop-up and focus
// request, every window's pop-up and pop-up owner, the deferred list and every track command.
//
// The track scripts (krTrackScriptMgr) and the file's event bindings (krUIEventMgr) are owned by
// the manager as `tracks` and `events`; the manager reaches them only through the operations
// below. Everything runs on the thread that owns the host window.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"
#include "engine/ui/kr_uicall.h"
#include "engine/ui/kr_uiwin.h"
#include "platform/win_msg.h"

#include <cstdint>
#include <cstdio>

class krReader;
class krShader;
class krShaderMgr;
class krTrackScriptGroup;
class krTrackScriptMgr;
class krUIEventMgr;

// Reads a .ui file (packs first, then disk) into the manager. False, with a log line, when the
// file cannot be opened; every bad line is logged and loading goes on.
bool LoadUI(const char* fileName, krUIMgr* mgr);

class krUIMgr {
public:
  // flags
  static constexpr uint8_t kDispatching = 0x01;   // a message is being dispatched
  static constexpr uint8_t kPaintOnLayout = 0x02; // request a paint after every layout change
  static constexpr uint8_t kPopupOpened = 0x04;   // the current click opened a pop-up
  static constexpr uint8_t kImagesDirect = 0x08;  // images one by one, not into atlases
  static constexpr uint8_t kFonts = 0x10;         // honour "LoadFont" and "CreateFont"
  static constexpr uint8_t kNoTracks = 0x20;      // ignore "LoadTrack", "PlayTrack", "TrackGroup"
  static constexpr uint8_t kNoMusic = 0x40;       // ignore "PlayMusic"
  static constexpr uint8_t kNoTooltips = 0x80;

  // Timer the first manager asks for and the last one stops.
  static constexpr uint32_t kTimerId = 0xFBAB0001u;
  static constexpr uint32_t kTimerPeriodMs = 100;

  using LoadProgressFn = void (*)(const char* imageName, float progress);

  krUIWin* hint = nullptr;         // the tooltip: a Panel child of the root named "<HINT>"
  krUIWin* popup = nullptr;        // the pop-up shown now
  krUIWin* focus = nullptr;        // keyboard focus
  krUIWin* focusRequest = nullptr; // focused when the current message is done
  krUIWin* hover = nullptr;        // the window under the mouse that takes hover events
  krUIWin* capture = nullptr;      // when set, messages and hit tests go to its subtree only
  krUIWin* root = nullptr;         // named "Root"; none before Init
  krShaderMgr* shaders = nullptr;  // owned, made with the manager: shaders, textures, atlases
  kr::List<KRSTR> shaderNames;     // the "Shader" lines, written back by Save
  uint8_t flags = 0;
  kr::List<krUIWin*> deferred; // deleted when the current message is done
  int16_t defaultBorderWidth = 1;
  float defaultCharSpacing = 0, defaultLineSpacing = 0;
  float originX = 0, originY = 0;     // top-left of the root's area on screen
  krTrackScriptMgr* tracks = nullptr; // owned: track groups and the playing list
  krUIEventMgr* events = nullptr;     // owned: event bindings and rectangles
  LoadProgressFn loadProgress = nullptr;
  // Program hooks (nothing in .ui files binds them).
  krUICall onCreate;     // new object, line of its "Object" line; before it is added and loaded
  krUICall onHover;      // the hovered window changed to this one
  krUICall onClick;      // every window's OnClick
  krUICall onDBClick;    // every window's OnDBClick
  krUICall onMouseEnter; // every window's OnMouseEnter
  krUICall onMouseLeave; // every window's OnMouseLeave
  krUICall onPlayMusic;  // with the root, in place of the engine's music player
  const char* musicFile = nullptr; // the request handed to onPlayMusic
  uint8_t musicLoop = 0;
  KRMATRIX projection; // camera of window particles
  KRMATRIX view, viewInverse;
  float fieldOfView = 0, tanHalfFov = 0, aspect = 1;
  // Host services, none by default: a paint request to the host window (with kPaintOnLayout),
  // and the engine's music player.
  void (*paintRequest)() = nullptr;
  void (*musicPlayer)(const char* file, bool loop) = nullptr;
  void (*musicVolume)(int32_t volume) = nullptr;
  // Loads a font file for "LoadFont" lines (with kFonts); none ignores them.
  bool (*fontLoader)(const char* file) = nullptr;
  // The image-cropping tool ("CropImage" blocks) writes files into the current folder, so it
  // runs only where a developer switches it on; otherwise its blocks are passed over.
  bool cropTool = false;
  // Windows of this manager alive now. Files cannot take the tree past kMaxWindows.
  int32_t windowCount = 0;
  static constexpr int32_t kMaxWindows = 65536;

  krUIMgr();
  krUIMgr(const krUIMgr&) = delete;
  krUIMgr& operator=(const krUIMgr&) = delete;
  // Free, then the hooks, events, tracks, lists and shaders; leaves the global list.
  virtual ~krUIMgr();

  // Creates the root and the tooltip when missing.
  virtual void Init();
  // Root Update, shader animation, then UpdateTracks when a group plays.
  virtual void Update(float dt);
  // Reads a .ui file into the tree (runs Init first).
  virtual void Load(krReader& reader);
  // Writes the tree as a .ui file: the Shader lines, then every child of the root but the
  // tooltip. Track groups, events, images, fonts and defaults are not written.
  virtual void Save(std::FILE* file);
  // Releases and deletes the tree, forgets every window, empties shaderNames, the shader manager
  // and the track manager.
  virtual void Free();
  // Input dispatch of one host-window message. Re-entry while dispatching is ignored.
  virtual void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                         win::LParam lParam);
  // Clears every pointer that may point at the window (see the top of this file).
  virtual void Forget(krUIWin* window);
  // Forget, then delete it when the current message is done (at once when none is).
  virtual void DeleteLater(krUIWin* window);
  // Root Draw, then clip planes off.
  virtual void Draw();
  virtual void SetFocusWin(krUIWin* window);
  virtual krUIWin* FindByName(const char* name);
  virtual void ShowPopup(krUIWin* window, float x, float y);
  virtual void SetCapture(krUIWin* window) { capture = window; }
  // Screen point to a world point 20 units in front of the particle camera.
  virtual void ScreenToWorld(float x, float y, KRVEC3& out);
  virtual void AddWindow(krUIWin* window);
  // The image as a texture of the interface; uv gets its rectangle (u0, v0, u1, v1). With
  // `shader` given and the name naming a loaded shader, *shader is it, uv is (0, 0, 1, 1) and
  // the result 0. 0 when the picture cannot be had (the texture store logs why).
  virtual int32_t LoadImage(const char* name, float uv[4], krShader** shader);
  // The same, each picture its own texture (no atlases).
  virtual int32_t LoadImageDirect(const char* name, krShader** shader);
  // A 32-bit picture, opaque white where a byte is not 0 and transparent where it is 0,
  // registered as a texture under the name.
  virtual int32_t CreateMaskImage(const char* name, float uv[4], const uint8_t* bytes,
                                  int32_t width, int32_t height);
  // A texture index under a name for shader scripts ("TextureID").
  virtual void RegisterImage(const char* name, int32_t value);
  virtual void ScalePos(float sx, float sy);
  virtual void ScaleSize(float sx, float sy);
  virtual void ScaleRect(float sx, float sy);

  // ---- Track scripts ----
  // Resolves each command's target by name, then lists the group (the manager owns it).
  virtual void AddTrackGroup(krTrackScriptGroup* group);
  virtual void LoadTrack(const char* fileName);
  // Captures each target's current state into its track.
  virtual void BindTrackGroup(krTrackScriptGroup* group);
  virtual void BindAllTrackGroups();
  // Advances the playing groups and applies their changes to the windows.
  virtual void UpdateTracks(float dt);
  // Restarts a playing group's repetitions, or binds and starts it.
  virtual void PlayGroup(krTrackScriptGroup* group, int32_t repeat);
  // PlayGroup on the named group; nothing when unknown.
  virtual void PlayTrack(const char* groupName, int32_t repeat);
  // Takes the named group out of the manager; the caller owns it then.
  virtual krTrackScriptGroup* RemoveTrackGroup(const char* groupName);
  virtual void StopTrack(const char* groupName);
  virtual void DeleteTrackGroup(const char* groupName);
  virtual void StopTrackGroup(krTrackScriptGroup* group);
  // With onPlayMusic bound: musicFile, musicLoop and onPlayMusic(root); else the engine's player.
  virtual void PlayMusic(const char* file, bool loop, int32_t volume);
  // The image-cropping tool block (writes a .ui fragment of Ani windows).
  virtual void CropImage(krReader& reader);

  // ---- Helpers ----
  // The register's window for the class name, or none (logged).
  krUIWin* Create(const char* className);
  bool IsDispatching() const { return flags & kDispatching; }
  // Whether the named group is in the playing list.
  bool IsPlaying(const char* groupName);
  // Asks the host window for a paint (with kPaintOnLayout); windows call it after a layout.
  void RequestPaint();
  // Reads one "Object"/"Object[N]"/"Clone"/"Shader" statement at the top level or inside a
  // block owned by `owner` (the root at the top level). True when the word was one of them.
  bool ReadObjectStatement(char* word, krReader& reader, krUIWin* owner, bool topLevel);
  // After a statement whose block belongs to nothing (a failed creation, an unknown Param or
  // Clone name, an ignored TrackGroup): the next block read is passed over whole.
  void SkipNextBlock() { skipBlock = true; }
  // With a pending skip and the word "{": reads past the block's "}" and returns true. Any other
  // word cancels the skip (the statement had no block) and returns false.
  bool SkipPendingBlock(const char* word, krReader& reader);
  // While on, new pictures wait in their atlases; switching it off uploads them (LoadUI).
  void SetCollectImages(bool on);
  // Runs the file's event bindings of that kind for the window's name.
  void FireEvent(krUIWin* window, int32_t kind);
  // The engine's sound player, when one is installed.
  void PlaySoundNamed(const char* soundName, int32_t volume);

  // ---- Process-wide state ----
  // Live managers, in creation order (guarded by one lock taken by the message handler).
  static int32_t LiveManagers();
  // Whether the 100 ms timer is requested (from the first manager to the last).
  static bool TimerRequested();
  // The registered message handler: every message to every live manager, in list order.
  static int32_t HandleMessage(void* window, uint32_t message, win::WParam wParam,
                               win::LParam lParam);

private:
  bool tearingDown = false; // Free is deleting the tree: no tree walks per window
  bool skipBlock = false;   // see SkipNextBlock
  bool inUpdate = false;    // Update is walking the tree
  void ProcessDeferred();
  void HoverAt(float x, float y);
  // One top-level statement that is not an object statement.
  void TopCommand(char* word, krReader& reader);

  // The owned parts (kr_uimgr_parts.cpp).
  void CreateParts();
  void DeleteParts();
  void ClearParts();
  void ForgetTrackTarget(krUIWin* window);
  bool AnyTrackPlaying();
  void UpdateShaders(float dt);
  void EventsOnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                       win::LParam lParam);
  bool EventsCommand(const char* word, krReader& reader);
  void LoadShaderFile(const char* fileName);
  void SetPackImageSize(int32_t size);
  void LoadPackImage(const char* fileName);
  krTrackScriptGroup* NewTrackGroup(krReader& reader);
  // The tooltip panel's look and text.
  void SetTooltipLook(krUIWin* tip);
  void SetTooltipText(krUIWin* tip, const char* text);
};
