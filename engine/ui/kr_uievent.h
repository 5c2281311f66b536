// Events of .ui files: scripted actions bound to named windows and to named screen rectangles.
//
//   OnMouseEnter PanelRect        a binding: when the window or rectangle "PanelRect" is entered,
//   {                             its actions run in order
//     PlayTrack PanelIn 1
//   }
//   EventRect PanelRect           a rectangle of the host window, in client pixels
//   {
//     RectWH 0 0 20 400
//   }
//
// Windows raise the events of their own name (krUIWin's OnClick, OnDBClick, OnMouseEnter,
// OnMouseLeave call Fire); rectangles raise theirs from the mouse messages the UI manager passes
// on (OnMessage), after the window tree had the message. Names are compared ignoring case.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"
#include "platform/win_msg.h"

#include <cstdint>

class krReader;
class krUIMgr;
class krUIWin;

// krUIEvent::kind
constexpr int32_t kUIEventClick = 1;
constexpr int32_t kUIEventDBClick = 2;
constexpr int32_t kUIEventMouseEnter = 3;
constexpr int32_t kUIEventMouseLeave = 4;

constexpr int32_t kUIEventNameSize = 260; // action names, with the terminating zero

// Plays a named sound with the player's default settings. The engine has no sound player of its
// own here; a host that has one installs it. None (the default) plays nothing.
using krUISoundPlayer = void (*)(const char* soundName, int32_t volume);
void SetUISoundPlayer(krUISoundPlayer player);
void PlayUISound(const char* soundName, int32_t volume);

class krUIEvent {
public:
  // defAction::type
  static constexpr int32_t kPlayTrack = 0;
  static constexpr int32_t kStopTrack = 1;
  static constexpr int32_t kPlaySound = 2;
  static constexpr int32_t kPlayMusic = 3;
  static constexpr int32_t kStopMusic = 4;

  struct defAction {
    int32_t type = 0;
    char name[kUIEventNameSize] = {}; // longer names are cut
    int32_t count = 0;                // PlayTrack: repeat count
    int32_t volume = 0;               // PlayMusic: 0 leaves the volume as it is
  };

  int32_t kind = 0; // kUIEvent*
  KRSTR windowName;
  kr::List<defAction> actions;

  krUIEvent() = default;
  krUIEvent(const krUIEvent&) = delete;
  krUIEvent& operator=(const krUIEvent&) = delete;
  virtual ~krUIEvent() = default;

  // Reads the action block up to its "}". Unknown lines are skipped.
  virtual void Load(krReader& reader);
  // The actions in order, on the manager's tracks, sounds and music.
  virtual void Run(krUIMgr* mgr);
  virtual void RunFor(krUIWin* window);
};

class krUIEventRect {
public:
  KRSTR name;
  float x = 0, y = 0, w = 0, h = 0; // as written
  float rect[4] = {};               // x, y, x + w, y + h
  uint8_t inside = 0;               // bit 0 while the mouse is inside

  krUIEventRect() = default;
  krUIEventRect(const krUIEventRect&) = delete;
  krUIEventRect& operator=(const krUIEventRect&) = delete;
  virtual ~krUIEventRect() = default;

  // Reads the block up to its "}": "Name" and "RectWH" lines.
  virtual void Load(krReader& reader);
  // Edges included.
  bool Contains(float px, float py) const {
    return px >= rect[0] && px <= rect[2] && py >= rect[1] && py <= rect[3];
  }
};

class krUIEventMgr {
public:
  krUIMgr* mgr = nullptr;         // the owning manager
  kr::List<krUIEvent*> events;    // owned, in file order
  kr::List<krUIEventRect*> rects; // owned, in file order

  explicit krUIEventMgr(krUIMgr* owner = nullptr) : mgr(owner) {}
  krUIEventMgr(const krUIEventMgr&) = delete;
  krUIEventMgr& operator=(const krUIEventMgr&) = delete;
  virtual ~krUIEventMgr() { ClearEvents(); }

  virtual void ClearEvents();
  // One top-level statement of a .ui file: "OnClick", "OnDBClick", "OnMouseEnter",
  // "OnMouseLeave" name (a binding and its action block) or "EventRect" name (a rectangle and
  // its block). False when the word is none of the five.
  virtual bool Command(const char* word, krReader& reader);
  // Runs every binding of that kind for the name, in binding order.
  virtual void FireByName(const char* name, int32_t kind);
  // FireByName with the window's name, when it has one.
  virtual void Fire(krUIWin* window, int32_t kind);
  // Rectangles: enter and leave on mouse moves, click and double click on left-button presses.
  virtual void OnMessage(void* window, uint32_t message, win::WParam wParam, win::LParam lParam);

  // The rectangle of that name (ignoring case), or none.
  krUIEventRect* FindRect(const char* name) const;
};
