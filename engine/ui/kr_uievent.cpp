/*
 * Reads event blocks into action lists and runs them when a window or rectangle raises an event.
 * Command creates a binding or rectangle and lets its Load consume the block. Later, Fire (for
 * windows) and OnMessage (for rectangles) both end in FireByName, which hands matching bindings to
 * Run. Bindings and their sources are tied by name alone, compared at the time of firing, so their
 * order in the .ui file does not matter. Tracks and music go to the manager, sounds to one player
 * shared by the whole program.
 */
#include "engine/ui/kr_uievent.h"

#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiwin.h"

#include <cstring>

namespace {

krUISoundPlayer soundPlayer = nullptr;

// Volume of sounds played "with the player's default settings".
constexpr int32_t kDefaultSoundVolume = 100;

void CopyName(char (&to)[kUIEventNameSize], const char* from) {
  // strncpy writes no terminator when the name fills the space, so one byte is held back and
  // zeroed below: a name of 300 characters keeps its first 259. A missing name (null) is stored as
  // empty.
  std::strncpy(to, from ? from : "", kUIEventNameSize - 1);
  to[kUIEventNameSize - 1] = 0;
}

int32_t EventKindOf(const char* word) {
  if (krSameWord(word, "OnClick")) return kUIEventClick;
  if (krSameWord(word, "OnDBClick")) return kUIEventDBClick;
  if (krSameWord(word, "OnMouseEnter")) return kUIEventMouseEnter;
  if (krSameWord(word, "OnMouseLeave")) return kUIEventMouseLeave;
  // 0 means "not an event word". The real kinds start at 1, so Command can test the result
  // directly.
  return 0;
}

} // namespace

void SetUISoundPlayer(krUISoundPlayer player) {
  soundPlayer = player;
}

void PlayUISound(const char* soundName, int32_t volume) {
  if (soundPlayer && soundName && *soundName) soundPlayer(soundName, volume);
}

// ---- krUIEvent -------------------------------------------------------------------------------

void krUIEvent::Load(krReader& reader) {
  while (char* word = reader.NextInBlock()) {
    // A fresh action for each line, so a count or volume never carries over from the line before.
    defAction a;
    if (krSameWord(word, "PlayTrack")) {
      a.type = kPlayTrack;
      CopyName(a.name, reader.NextWord());
      a.count = ParseInt(reader.NextWord()); // a missing count raises the error flag
    } else if (krSameWord(word, "StopTrack")) {
      a.type = kStopTrack;
      CopyName(a.name, reader.NextWord());
    } else if (krSameWord(word, "PlaySound")) {
      a.type = kPlaySound;
      CopyName(a.name, reader.NextWord());
    } else if (krSameWord(word, "PlayMusic")) {
      a.type = kPlayMusic;
      CopyName(a.name, reader.NextWord());
      // The volume is optional: without it the 0 set by defAction stays, unlike the count of
      // PlayTrack, which is parsed even when missing.
      if (char* volume = reader.NextWord()) a.volume = ParseInt(volume);
    } else if (krSameWord(word, "StopMusic")) {
      a.type = kStopMusic;
    } else {
      continue; // skipped without a message
    }
    actions.Add(a);
  }
}

void krUIEvent::Run(krUIMgr* mgr) {
  for (int32_t i = 0; i < actions.count; ++i) {
    const defAction& a = actions[i]; // names handed on stay valid as long as the binding
    switch (a.type) {
    case kPlayTrack:
      // Without a manager, tracks and music are skipped, but sounds still play because they do not
      // go through it.
      if (mgr) mgr->PlayTrack(a.name, a.count);
      break;
    case kStopTrack:
      if (mgr) mgr->StopTrack(a.name);
      break;
    case kPlaySound:
      PlayUISound(a.name, kDefaultSoundVolume);
      break;
    case kPlayMusic:
      if (mgr && !(mgr->flags & krUIMgr::kNoMusic)) mgr->PlayMusic(a.name, true, a.volume);
      break;
    default: // StopMusic: the engine has no music to stop
      break;
    }
  }
}

void krUIEvent::RunFor(krUIWin* window) {
  Run(window ? window->mgr : nullptr);
}

// ---- krUIEventRect ---------------------------------------------------------------------------

void krUIEventRect::Load(krReader& reader) {
  while (char* word = reader.NextInBlock()) {
    if (krSameWord(word, "Name")) {
      // Replaces the name Command took from the header line; a "Name" without a value keeps that
      // one.
      if (char* n = reader.NextWord()) name = n;
    } else if (krSameWord(word, "RectWH")) {
      x = krToFloat(ParseFloat(reader.NextWord()));
      y = krToFloat(ParseFloat(reader.NextWord()));
      w = krToFloat(ParseFloat(reader.NextWord()));
      h = krToFloat(ParseFloat(reader.NextWord()));
      rect[0] = x;
      rect[1] = y;
      // Contains compares against corners, so the size is turned into right and bottom edges:
      // RectWH 10 5 20 400 gives 10, 5, 30, 405.
      rect[2] = x + w;
      rect[3] = y + h;
    }
  }
}

// ---- krUIEventMgr ----------------------------------------------------------------------------

void krUIEventMgr::ClearEvents() {
  events.DeleteAll();
  rects.DeleteAll();
}

bool krUIEventMgr::Command(const char* word, krReader& reader) {
  if (int32_t kind = EventKindOf(word)) {
    char* n = reader.NextWord();
    auto* event = new krUIEvent;
    event->kind = kind;
    event->windowName = n ? n : "";
    // Added before its block is read, so the list already owns the binding while Load runs.
    events.Add(event);
    event->Load(reader);
    return true;
  }
  if (krSameWord(word, "EventRect")) {
    char* n = reader.NextWord();
    auto* r = new krUIEventRect;
    r->name = n ? n : "";
    rects.Add(r);
    r->Load(reader);
    return true;
  }
  return false;
}

void krUIEventMgr::FireByName(const char* name, int32_t kind) {
  if (!name) return;
  // No stop at the first match: several bindings may share a name and kind. A window and a
  // rectangle of the same name also set off the same bindings.
  for (int32_t i = 0; i < events.count; ++i) {
    krUIEvent* e = events[i];
    if (e->kind == kind && krSameWord(e->windowName.GetText(), name)) e->Run(mgr);
  }
}

void krUIEventMgr::Fire(krUIWin* window, int32_t kind) {
  if (window && window->HasName()) FireByName(window->name.GetText(), kind);
}

void krUIEventMgr::OnMessage(void* /*window*/, uint32_t message, win::WParam /*wParam*/,
                             win::LParam lParam) {
  if (message != win::kMouseMove && message != win::kLButtonDown && message != win::kLButtonDblClk)
    return;
  // The position is packed as x in the low 16 bits and y in the next 16: 0x00640014 is x 20, y
  // 100. The halves are read unsigned, so a coordinate of -1 becomes 65535.
  float px = float(uint32_t(lParam) & 0xFFFF);
  float py = float((uint32_t(lParam) >> 16) & 0xFFFF);
  // By index: the actions run may not add rectangles, but must not find a stale list either.
  for (int32_t i = 0; i < rects.count; ++i) {
    krUIEventRect* r = rects[i];
    if (!r->name.length) continue;
    bool in = r->Contains(px, py);
    if (message == win::kMouseMove) {
      // Bit 0 remembers the last state, so actions run only when it changes. For a rectangle from
      // x 0 to 20, moves at x 10, 15 and 25 give enter, nothing, leave. The bit is updated before
      // the actions run.
      if (in && !(r->inside & 1)) {
        r->inside |= 1;
        FireByName(r->name.GetText(), kUIEventMouseEnter);
      } else if (!in && (r->inside & 1)) {
        r->inside &= uint8_t(~1);
        FireByName(r->name.GetText(), kUIEventMouseLeave);
      }
    } else if (in) {
      // Windows sends the second press of a double click as its own message in place of a
      // button-down, so a double click runs the OnClick bindings once and then the OnDBClick ones.
      FireByName(r->name.GetText(), message == win::kLButtonDown ? kUIEventClick : kUIEventDBClick);
    }
  }
}

krUIEventRect* krUIEventMgr::FindRect(const char* name) const {
  // With duplicate names the first in file order is returned.
  for (krUIEventRect* r : rects)
    if (krSameWord(r->name.GetText(), name)) return r;
  return nullptr;
}
