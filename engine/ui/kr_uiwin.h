// krUIObject and krUIWin: the window base of the widget system.
//
// krUIObject is the node of the interface tree: manager, parent, owned children (their order is
// the drawing order, the last on top), name and the two drawing hooks. krUIWin is the concrete
// window every widget derives from: a rectangle relative to its parent's client area, an
// alignment by which the parent lays it out, a border that insets its client area, behaviour
// flags set from .ui keywords, per-window callbacks, attached particle systems, and the reader and
// writer of the .ui window keywords. The manager (kr_uimgr.h) drives it: messages, updates and
// drawing go down the tree.
//
// Coordinates are float screen pixels. x, y, right, bottom are relative to the parent's client
// rectangle; client, rect, layoutRect and clip are absolute.
//
// Widgets extend it by overriding the virtual operations and appending their own. A widget's
// Command tries its own keywords first and falls back to krUIWin::Command; its Clone makes a new
// object of its class, copies itself into it and calls CloneChildren.
//
// The graph manager derives from krUIWin without a manager and without being placed in a tree:
// a window made with no manager lays itself out against the screen and tells nobody when it dies.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"
#include "engine/ui/kr_uicall.h"
#include "platform/win_msg.h"

#include <cstdint>
#include <cstdio>

class krParticle;
class krReader;
class krUIMgr;
class krUIWin;

using krUIWindowHandle = void*;

// Alignment values ("Align" keyword).
enum krUIAlign : uint8_t {
  kAlignNone = 0,
  kAlignTop = 1,
  kAlignLeft = 2,
  kAlignRight = 3,
  kAlignBottom = 4,
  kAlignClient = 5,
  kAlignCenter = 6,
};
// The align value of a name ("None", "Top", "Left", "Right", "Bottom", "Down", "Client",
// "Center", any letter case); 0 for anything else, also for none.
uint8_t krUIAlignFromName(const char* name);
// The first name of an align value ("None" .. "Center"); "None" for values outside the table.
const char* krUIAlignName(uint8_t align);

// Codes of the window keywords, returned by Command.
enum krUICommandCode : int32_t {
  kCmdUnknown = 0,
  kCmdEndBlock = -1,
  kCmdParam = -2,
  kCmdOpenBlock = -3,
  kCmdRect = 1,
  kCmdRectWH = 2,
  kCmdBorderWidth = 3,
  kCmdTop = 4,
  kCmdLeft = 5,
  kCmdWidth = 6,
  kCmdHeight = 7,
  kCmdAlign = 8,
  kCmdName = 9,
  kCmdNotify = 10,
  kCmdFocus = 11,
  kCmdDrag = 12,
  kCmdAutosize = 14,
  kCmdResize = 15,
  kCmdHint = 16,
  kCmdVisible = 17,
  kCmdPopup = 18,
  kCmdStepX = 19,
  kCmdStepY = 20,
  kCmdFlipW = 21,
  kCmdFlipH = 22,
  kCmdAlpha = 23,
  kCmdRotate = 24,
  kCmdAnchor = 25,
  kCmdScale = 26,
  kCmdParticle = 27,
  kCmdSoundEnter = 28,
  kCmdSoundLeave = 29,
};

// Kinds of the events a window raises by its name (the file's OnClick, OnDBClick, OnMouseEnter
// and OnMouseLeave bindings).
constexpr int32_t kUIWinEventClick = 1;
constexpr int32_t kUIWinEventDBClick = 2;
constexpr int32_t kUIWinEventMouseEnter = 3;
constexpr int32_t kUIWinEventMouseLeave = 4;

class krUIObject {
public:
  krUIMgr* mgr = nullptr;  // owning manager; none for a window outside any manager
  krUICall onDrawChildren; // with this window, at the start of drawing its children
  krUICall onPreDraw;      // with this window, by its parent right before drawing it
  krUIWin* parent = nullptr;
  kr::List<krUIWin*> children; // owned; drawing order (last on top)
  KRSTR name;                  // searched ignoring ASCII letter case

  explicit krUIObject(krUIMgr* manager) : mgr(manager) {}
  krUIObject(const krUIObject&) = delete;
  krUIObject& operator=(const krUIObject&) = delete;
  virtual ~krUIObject() = default;

  // The class name of .ui files; "Win" for the plain window.
  virtual const char* GetClassName() = 0;
};

class krUIWin : public krUIObject {
public:
  // flags
  static constexpr uint8_t kNotify = 0x01; // takes hover, enter and leave
  static constexpr uint8_t kHovered = 0x02;
  static constexpr uint8_t kFocusable = 0x04;
  static constexpr uint8_t kFocused = 0x08;
  static constexpr uint8_t kShown = 0x10;
  static constexpr uint8_t kEnabled = 0x20;
  static constexpr uint8_t kDraggable = 0x40;
  static constexpr uint8_t kDragging = 0x80;
  // flags2
  static constexpr uint8_t kAutosize = 0x01;
  static constexpr uint8_t kResizable = 0x02;
  static constexpr uint8_t kResizing = 0x04;
  static constexpr uint8_t kKeepInside = 0x10;
  // resizeEdges
  static constexpr uint8_t kEdgeLeft = 0x1;
  static constexpr uint8_t kEdgeTop = 0x2;
  static constexpr uint8_t kEdgeRight = 0x4;
  static constexpr uint8_t kEdgeBottom = 0x8;

  // One attached particle system's place: offset from the layout area's top-left (before
  // scaling) and the world position last computed for it.
  struct defPrtConnect {
    float offsetX = 0, offsetY = 0;
    KRVEC3 pos;
    KRSTR file; // effect file, for copies
  };

  uint8_t flags = kNotify | kShown | kEnabled;
  uint8_t flags2 = 0;
  float grabX = 0, grabY = 0; // mouse to grabbed edge or corner during a drag or resize
  uint8_t resizeEdges = 0;
  krUICall onClick, onDBClick, onRelease, onHover, onMouseEnter, onMouseLeave;
  krUICall onPopup;     // called with popupOwner when the manager shows this window as pop-up
  krUICall onMouseDown; // left button pressed inside the rect of this hovered window
  krUICall onFocusLost; // another window took the focus
  uint16_t borderWidth = 1;
  uint8_t align = kAlignNone;
  float width = 0, height = 0;
  float x = 0, y = 0, right = 0, bottom = 0; // relative to the parent's client rectangle
  KRRECTF client;                            // rect inset by borderWidth
  KRRECTF rect;                              // the window on screen
  KRRECTF layoutRect;                        // client area not yet taken by aligned children
  KRRECTF clip;                              // clip rectangle of the children
  KRRECTF layoutArea;            // the area the parent last handed to this window (aligned windows)
  float stepX = 0, stepY = 0;    // offset between copies of the "Object[" form
  KRSTR hint;                    // tooltip text
  krUIWin* popup = nullptr;      // shown by a right click
  krUIWin* popupOwner = nullptr; // the window that opened this one as pop-up
  float alpha = 1;
  float rotate = 0; // degrees
  float anchorX = 0.5f, anchorY = 0.5f;
  float scaleX = 1, scaleY = 1;
  KRSTR soundEnter, soundLeave;
  kr::List<krParticle*> particles; // owned
  kr::List<defPrtConnect> connections;

  // The border width starts at the manager's defaultBorderWidth (1 without a manager).
  explicit krUIWin(krUIMgr* manager = nullptr);
  // Deletes the children last-first and the particle systems, tells the manager to forget this
  // window and leaves the parent's child list (the root clears the manager's root instead).
  ~krUIWin() override;

  const char* GetClassName() override { return "Win"; }

  // ---- Reading, writing and copying ----
  // Reads statement lines: "Object" class, "Object[N]" class, "Clone" name and "Shader" name are
  // handled here; returns the first word of the first other line, or none at the end.
  virtual char* ParseObjects(krReader& reader);
  // One keyword line whose first word is given (the further words come from reader.NextWord and
  // krWordRest). Returns the code: 0 unknown, -1 "}", -2 "Param", -3 "{", else the keyword's.
  virtual int32_t Command(char* word, krReader& reader);
  // The named window (this one or a descendant) reads the block that follows.
  virtual void ParamChild(const char* childName, krReader& reader);
  // A new window of the same class, a copy of this one with copies of its children.
  virtual krUIWin* Clone();
  // Deletes this window's children, then adds a Clone of each child of the source.
  virtual void CloneChildren(krUIWin* source);
  // Appends the child (taking it from another parent) and lays it out.
  virtual void AddChild(krUIWin* child);
  // The same unless it is a child already (the children are then laid out again).
  virtual void AddChildOnce(krUIWin* child);
  virtual void OnMessage(krUIWindowHandle window, uint32_t message, win::WParam wParam,
                         win::LParam lParam);
  // Reads this window's block up to its "}".
  virtual void Load(krReader& reader);
  virtual void SaveParams(std::FILE* file);
  // "Object <class>", "{", SaveParams, the children, "}".
  virtual void Save(std::FILE* file);

  // ---- Frame ----
  // Advances the particle systems, then each shown child's Update.
  virtual void Update(float dt);
  virtual void Draw();

  // ---- Tree ----
  virtual krUIWin* FindByName(const char* windowName);
  virtual void BringToFront();
  virtual void MoveToEnd(krUIWin* child);

  // ---- Layout ----
  // UpdateLayout, LayoutChildren, PlaceParticles; with the manager's paint flag a paint request.
  virtual void Refresh();
  virtual void LayoutChildren();
  virtual void ConsumeSpace(float w, float h, uint8_t childAlign);
  virtual void GetParentRect(KRRECTF& out);
  virtual void GetLayoutRect(KRRECTF& out) { out = layoutRect; }
  virtual void GetClientRect(KRRECTF& out) { out = client; }
  virtual void GetChildArea(KRRECTF& out) { out = layoutRect; }
  // The parent's clip; the screen for a window without a parent.
  virtual void GetParentClip(KRRECTF& out);
  virtual void GetClipRect(KRRECTF& out) { out = clip; }
  // x, y, right, bottom (relative).
  virtual void GetRect(KRRECTF& out);
  virtual void ScalePos(float sx, float sy);
  virtual void ScaleSize(float sx, float sy);
  virtual void ScaleRect(float sx, float sy);

  // ---- State ----
  virtual bool IsFocused() { return flags & kFocused; }
  virtual bool IsHover() { return flags & kHovered; }
  virtual bool IsShown() { return flags & kShown; }
  virtual bool IsEnabled() { return flags & kEnabled; }
  virtual krUIWin* HitTestClick(float px, float py);
  virtual krUIWin* HitTestHover(float px, float py);
  virtual void GetCloneStep(float& outX, float& outY) {
    outX = stepX;
    outY = stepY;
  }
  virtual void GetPos(float& outX, float& outY) {
    outX = x;
    outY = y;
  }
  virtual uint8_t GetAlign() { return align; }
  virtual float GetWidth() { return width; }
  virtual float GetHeight() { return height; }
  virtual const char* GetHint() { return hint.text; }
  // Native colour word; white for a plain window. Track scripts read it.
  virtual uint32_t GetColor() { return 0xFFFFFFFFu; }
  virtual void SetPos(float newX, float newY);
  virtual void SetAlign(uint8_t value);
  // The area the parent gives an aligned child. Kept apart from rect, which the layout then
  // overwrites, so that laying the window out again gives the same place.
  virtual void SetLayoutRect(const KRRECTF& area) {
    rect = area;
    layoutArea = area;
  }
  virtual void SetShown(bool on) { SetFlag(flags, kShown, on); }
  virtual void SetEnabled(bool on) { SetFlag(flags, kEnabled, on); }
  virtual void SetFocused(bool on) { SetFlag(flags, kFocused, on); }
  virtual void SetImage(const char* /*imageName*/) {}
  virtual void SetAlpha(float value);
  virtual void SetColor(uint32_t /*color*/) {}
  virtual void ClearHover();
  virtual void ClearFocus();
  // Every child's Release, then onRelease. Runs before the manager deletes a tree.
  virtual void Release();

  // ---- Notifications: the manager's hook, the file's event bindings, then the own callback ----
  virtual void OnHover();
  virtual void OnClick();
  virtual void OnDBClick();
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();

  // ---- Operations added by the window ----
  // borderWidth, rectangle, align, alpha, name, both flag bytes, hint, clone step, sounds and
  // one particle system per particle system of the other.
  virtual void CopyFrom(krUIWin* other);
  // A particle system loaded from the file and attached at the offset; none when it cannot be
  // loaded (nothing is attached then).
  virtual krParticle* AddParticle(float offsetX, float offsetY, const char* file);
  // The four corners (z = 0) of the window's drawn quad with rotation, anchor and scale.
  virtual void GetQuad(KRVEC3 corners[4]);
  virtual void PlaceParticlesOnQuad(const KRVEC3 corners[4], const KRVEC3& axisX,
                                    const KRVEC3& axisY);
  virtual void PlaceParticles();
  virtual void UpdateParticles();
  virtual void BeginDrag(float px, float py);
  virtual void EndDrag() { flags &= (uint8_t)~kDragging; }
  virtual void DragTo(float px, float py);
  virtual void BeginResize(float px, float py);
  virtual void ResizeTo(float px, float py);
  virtual void EndResize() {
    flags2 &= (uint8_t)~kResizing;
    resizeEdges = 0;
  }
  virtual void SetRectWH(float newX, float newY, float w, float h);
  // From corners: (x0, y0, x1, y1) relative to the parent's client rectangle.
  virtual void SetRect(const KRRECTF& r);
  virtual void SetWidth(float w);
  virtual void SetHeight(float h);
  virtual void SetTop(float newY);
  virtual void SetLeft(float newX);
  virtual void SetDrag(bool on) { SetFlag(flags, kDraggable, on); }
  virtual void SetFocusable(bool on) { SetFlag(flags, kFocusable, on); }
  virtual void SetHover(bool on) { SetFlag(flags, kHovered, on); }
  virtual void SetNotify(bool on) { SetFlag(flags, kNotify, on); }
  virtual void SetAutosize(bool on) { SetFlag(flags2, kAutosize, on); }
  virtual void SetResize(bool on) { SetFlag(flags2, kResizable, on); }
  virtual void SetKeepInside(bool on) { SetFlag(flags2, kKeepInside, on); }
  virtual void FlipW() {}
  virtual void FlipH() {}
  virtual bool IsDragging() { return flags & kDragging; }
  virtual bool IsAutosize() { return flags2 & kAutosize; }
  virtual bool IsResize() { return flags2 & kResizable; }
  virtual bool ContainsPoint(float px, float py) { return ContainsPointDefault(px, py); }
  // Places the window in its parent area by its alignment and computes rect, client and clip.
  virtual void UpdateLayout();
  // Shown and inside the client rectangle (edges included).
  virtual bool ContainsPointDefault(float px, float py);

  // ---- Helpers (not virtual) ----
  bool HasName() const { return name.length > 0; }
  // The screen size the interface lays out against (the engine's application record).
  static void ScreenSize(float& w, float& h);
  // Window keyword tables for widgets: the code of a window keyword (0 when it is none).
  static int32_t WindowKeywordCode(const char* word);

protected:
  static void SetFlag(uint8_t& bits, uint8_t bit, bool on) {
    bits = on ? (uint8_t)(bits | bit) : (uint8_t)(bits & ~bit);
  }
  // Deletes the particle systems and their connections.
  void ClearParticles();
  // Lays the window out again after a change of its own position or size.
  void Relayout();
  // Lays out a child just appended.
  void PlaceLastChild();
};
