/*
 * Turns script lines into timed command records and plays them against a working state that is
 * copied to windows in batches. AddCommand parses a line and Start lists every command as active;
 * Update then runs the due ones through Run, which writes the track's state and sets change bits
 * without touching the window. Apply pushes the marked values to the target and clears the bits.
 * Targets have to be resolved before Capture, which does nothing without one, and Apply has to
 * follow each Update, because a finished track stays in its group's running list until its bits
 * are cleared.
 */
#include "engine/ui/kr_uitrack.h"

#include "engine/core/kr_log.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uiwin.h"

#include <cmath>
#include <cstring>

namespace {

struct defCommandName {
  const char* keyword;
  int32_t type;
};

// Maps keywords to command types. A new command also needs a case in AddCommand and in Run, and
// one in IsOneTime if it acts at a single instant.
constexpr defCommandName kCommandNames[] = {
    {"SetPos", kTrackSetPos},       {"SetRect", kTrackSetRect},
    {"SetWidth", kTrackSetWidth},   {"SetHeight", kTrackSetHeight},
    {"Move", kTrackMove},           {"MoveLerp", kTrackMoveLerp},
    {"SetScale", kTrackSetScale},   {"Scale", kTrackScale},
    {"ScaleLerp", kTrackScaleLerp}, {"Image", kTrackImage},
    {"SetAlpha", kTrackSetAlpha},   {"Alpha", kTrackAlpha},
    {"AlphaLerp", kTrackAlphaLerp}, {"Hide", kTrackHide},
    {"Show", kTrackShow},           {"FlipW", kTrackFlipW},
    {"FlipH", kTrackFlipH},         {"SetRotate", kTrackSetRotate},
    {"Rotate", kTrackRotate},       {"RotateLerp", kTrackRotateLerp},
    {"SetColor", kTrackSetColor},   {"Color", kTrackColor},
    {"ColorLerp", kTrackColorLerp},
};

// The next word as a number. A missing word raises the parse error flag and reads as 0; a value
// that is not finite (an overflowing chain) reads as 0 too, so that no window gets a NaN.
float NextNumber() {
  float v = krToFloat(ParseFloat(krNextWord(nullptr, kWordSeparators)));
  return std::isfinite(v) ? v : 0.0f;
}

// Script times are frames and become seconds here: 45 gives 1.5.
float NextTime() {
  return NextNumber() / kTrackFramesPerSecond;
}

// Splits a colour word into four channels from 0 to 1, lowest byte first; a byte of 128 becomes
// about 0.502. PackChannels is the inverse.
void NextColour(float out[4]) {
  uint32_t c = ParseColour(krNextWord(nullptr, kWordSeparators));
  for (int32_t k = 0; k < 4; ++k) out[k] = float((c >> (8 * k)) & 0xFF) / 255.0f;
}

// Cuts the name at 259 characters. strncpy writes no terminator when the source fills the space,
// so the last byte is set by hand; a null name becomes an empty one.
void CopyName(char (&to)[kTrackImageSize], const char* from) {
  std::strncpy(to, from ? from : "", kTrackImageSize - 1);
  to[kTrackImageSize - 1] = 0;
}

// Commands that do their work at one instant: they run once per pass.
bool IsOneTime(int32_t type) {
  // Update drops these types right after their first run, without looking at their end time. A
  // type not listed here stays active and runs every frame until its end has passed.
  switch (type) {
  case kTrackSetPos:
  case kTrackSetRect:
  case kTrackSetWidth:
  case kTrackSetHeight:
  case kTrackSetScale:
  case kTrackImage:
  case kTrackSetAlpha:
  case kTrackHide:
  case kTrackShow:
  case kTrackFlipW:
  case kTrackFlipH:
  case kTrackSetRotate:
  case kTrackSetColor:
    return true;
  default:
    return false;
  }
}

// One approach step of the Lerp commands. The step never passes the goal, whatever the frame
// time and the factor.
float Approach(float value, float goal, float dt, float factor) {
  // With dt 0.1 and factor 2, k is 0.2: a value of 0 heading for 100 goes to 20, then 36. The
  // limit of 1 lands a long frame exactly on the goal.
  float k = dt * factor;
  if (k > 1) k = 1;
  return value + (goal - value) * k;
}

uint32_t PackChannels(const float c[4]) {
  uint32_t word = 0;
  for (int32_t k = 0; k < 4; ++k) {
    float v = c[k];
    // The negated test is needed because each comparison with NaN is false; a plain v < 0 would
    // let NaN through to the integer conversion.
    if (!(v > 0)) v = 0; // also NaN
    if (v > 1) v = 1;
    // Adding 0.5 rounds to the nearest byte, so a byte split by NextColour comes back unchanged; a
    // channel of 0.5 gives 128.
    word |= uint32_t(v * 255.0f + 0.5f) << (8 * k);
  }
  return word;
}

} // namespace

int32_t krTrackCommandOf(const char* keyword) {
  for (const defCommandName& c : kCommandNames)
    if (krSameWord(keyword, c.keyword)) return c.type;
  // Zero is free to mean "no command" because the types start at 1.
  return 0;
}

// ---- krTrackScript ---------------------------------------------------------------------------

bool krTrackScript::AddCommand(const char* keyword) {
  // The keyword is checked before any further word is taken, so a line with an unknown keyword
  // leaves its other words unread.
  int32_t type = krTrackCommandOf(keyword);
  if (type == 0) return false;
  defCommand c;
  c.type = type;
  switch (type) {
  case kTrackSetPos:
  case kTrackSetScale:
  case kTrackSetRotate: {
    c.start = c.end = NextTime();
    float* v = type == kTrackSetPos ? c.pos : type == kTrackSetScale ? c.scale : c.rot;
    for (int32_t k = 0; k < 3; ++k) v[k] = NextNumber();
    break;
  }
  case kTrackSetRect:
    c.start = c.end = NextTime();
    c.pos[0] = NextNumber();
    c.pos[1] = NextNumber();
    c.width = NextNumber();
    c.height = NextNumber();
    break;
  // Only the start is read here and end stays 0, so the command does not lengthen the pass. Its
  // entry in the active list keeps the pass open until it has run; the same holds for SetHeight
  // and Image.
  case kTrackSetWidth:
    c.start = NextTime();
    c.width = NextNumber();
    break;
  case kTrackSetHeight:
    c.start = NextTime();
    c.height = NextNumber();
    break;
  case kTrackMove:
  case kTrackScale:
  case kTrackRotate: {
    c.start = NextTime();
    c.end = NextTime();
    float* v = type == kTrackMove ? c.pos : type == kTrackScale ? c.scale : c.rot;
    for (int32_t k = 0; k < 3; ++k) v[k] = NextNumber();
    break;
  }
  case kTrackMoveLerp:
  case kTrackScaleLerp: {
    c.start = NextTime();
    c.end = NextTime();
    // The approach forms of move and scale take x and y only; the third component is neither read
    // nor changed by them.
    float* v = type == kTrackMoveLerp ? c.pos : c.scale;
    v[0] = NextNumber();
    v[1] = NextNumber();
    c.factor = NextNumber();
    break;
  }
  case kTrackImage: {
    c.start = NextTime();
    const char* word = krNextWord(nullptr, kWordSeparators);
    // A missing name raises the error flag, but the command is still added, with an empty image
    // name.
    if (!word) krRaiseParseError();
    CopyName(c.image, word);
    break;
  }
  case kTrackSetAlpha:
    c.start = c.end = NextTime();
    c.alpha = NextNumber();
    break;
  case kTrackAlpha:
    c.start = NextTime();
    c.end = NextTime();
    c.alpha = NextNumber();
    break;
  case kTrackAlphaLerp:
    c.start = NextTime();
    c.end = NextTime();
    c.alpha = NextNumber();
    c.factor = NextNumber();
    break;
  case kTrackHide:
  case kTrackShow:
  case kTrackFlipW:
  case kTrackFlipH:
    c.start = c.end = NextTime();
    break;
  case kTrackRotateLerp:
    c.start = NextTime();
    c.end = NextTime();
    c.rot[0] = NextNumber();
    c.factor = NextNumber();
    break;
  case kTrackSetColor:
    c.start = c.end = NextTime();
    NextColour(c.color);
    break;
  case kTrackColor:
    c.start = NextTime();
    c.end = NextTime();
    NextColour(c.color);
    break;
  case kTrackColorLerp:
    c.start = NextTime();
    c.end = NextTime();
    NextColour(c.color);
    c.factor = NextNumber();
    break;
  default:
    break;
  }
  commands.Add(c);
  return true;
}

void krTrackScript::Load(krReader& reader) {
  while (char* word = reader.NextInBlock()) {
    if (krSameWord(word, "Name")) {
      if (char* n = reader.NextWord()) name = n;
    } else if (krSameWord(word, "Object")) {
      if (char* n = reader.NextWord()) targetName = n;
    } else {
      AddCommand(word); // unknown lines are skipped
    }
  }
  Prepare();
}

// Recomputes what depends on the finished command list, so it has to run after the last
// AddCommand. The active list is left empty: nothing plays until Start fills it.
void krTrackScript::Prepare() {
  time = 0;
  length = 0;
  ClearChanges();
  for (defCommand& c : commands) {
    c.duration = c.end - c.start;
    if (c.end > length) length = c.end;
  }
  active.count = 0;
}

void krTrackScript::Start(int32_t repeatCount) {
  time = 0;
  repeat = repeatCount;
  active.count = 0; // the storage is kept for the next pass
  for (int32_t i = 0; i < commands.count; ++i) {
    // Each pass captures its starting values afresh, so a repeated Move without a preceding SetPos
    // begins where the last pass left the value.
    commands[i].captured = false;
    active.Add(i);
  }
}

// Moves n values in a straight line from what they were at the command's first run to the goal.
// For a move from 10 to 50 between 1 s and 3 s, time 1.5 gives f = 0.25 and a value of 20. From
// the end time on the goal itself is written, so no rounding error remains.
void krTrackScript::Linear(defCommand& c, float* value, const float* goal, int32_t n) {
  if (!c.captured) {
    for (int32_t k = 0; k < n; ++k) c.from[k] = value[k];
    c.captured = true;
  }
  // The duration test covers a command whose end equals or precedes its start: it jumps to the
  // goal and nothing is divided by zero.
  if (time < c.end && c.duration > 0) {
    float f = (time - c.start) / c.duration;
    for (int32_t k = 0; k < n; ++k) value[k] = c.from[k] + (goal[k] - c.from[k]) * f;
  } else {
    for (int32_t k = 0; k < n; ++k) value[k] = goal[k];
  }
}

// Carries out one command on the track's own state and marks what changed. Several commands may
// write the same value in a frame; the last in file order is what Apply hands over.
void krTrackScript::Run(defCommand& c, float dt) {
  switch (c.type) {
  case kTrackSetPos:
    for (int32_t k = 0; k < 3; ++k) pos[k] = c.pos[k];
    changes |= kTrackChangePos;
    break;
  case kTrackSetRect:
    pos[0] = c.pos[0];
    pos[1] = c.pos[1];
    width = c.width;
    height = c.height;
    changes |= kTrackChangePos | kTrackChangeSize;
    break;
  case kTrackSetWidth:
    width = c.width;
    changes |= kTrackChangeSize;
    break;
  case kTrackSetHeight:
    height = c.height;
    changes |= kTrackChangeSize;
    break;
  case kTrackMove:
    Linear(c, pos, c.pos, 3);
    changes |= kTrackChangePos;
    break;
  // An approach is not snapped to its goal when its time runs out: the value stays wherever the
  // steps have brought it.
  case kTrackMoveLerp:
    for (int32_t k = 0; k < 2; ++k) pos[k] = Approach(pos[k], c.pos[k], dt, c.factor);
    changes |= kTrackChangePos;
    break;
  case kTrackSetScale:
    for (int32_t k = 0; k < 3; ++k) scale[k] = c.scale[k];
    changes |= kTrackChangeScale;
    break;
  case kTrackScale:
    Linear(c, scale, c.scale, 3);
    changes |= kTrackChangeScale;
    break;
  case kTrackScaleLerp:
    for (int32_t k = 0; k < 2; ++k) scale[k] = Approach(scale[k], c.scale[k], dt, c.factor);
    changes |= kTrackChangeScale;
    break;
  case kTrackImage:
    std::memcpy(image, c.image, sizeof image);
    changes |= kTrackChangeImage;
    break;
  case kTrackSetAlpha:
    alpha = c.alpha;
    changes |= kTrackChangeAlpha;
    break;
  case kTrackAlpha:
    Linear(c, &alpha, &c.alpha, 1);
    changes |= kTrackChangeAlpha;
    break;
  case kTrackAlphaLerp:
    alpha = Approach(alpha, c.alpha, dt, c.factor);
    changes |= kTrackChangeAlpha;
    break;
  case kTrackHide:
    changes |= kTrackChangeHide;
    break;
  case kTrackShow:
    changes |= kTrackChangeShow;
    break;
  case kTrackFlipW:
    // Each run mirrors once more: two pending flips cancel out.
    changes2 ^= kTrackChangeFlipW;
    break;
  case kTrackFlipH:
    changes2 ^= kTrackChangeFlipH;
    break;
  case kTrackSetRotate:
    for (int32_t k = 0; k < 3; ++k) rot[k] = c.rot[k];
    changes |= kTrackChangeRotate;
    break;
  case kTrackRotate:
    Linear(c, rot, c.rot, 3);
    changes |= kTrackChangeRotate;
    break;
  case kTrackRotateLerp:
    // The script gives one angle for this command; the other two components are drawn back to 0 at
    // the same rate.
    rot[0] = Approach(rot[0], c.rot[0], dt, c.factor);
    rot[1] = Approach(rot[1], 0, dt, c.factor);
    rot[2] = Approach(rot[2], 0, dt, c.factor);
    changes |= kTrackChangeRotate;
    break;
  case kTrackSetColor:
    for (int32_t k = 0; k < 4; ++k) color[k] = c.color[k];
    changes2 |= kTrackChangeColor;
    break;
  case kTrackColor:
    // The colour channels move; the fourth keeps its starting value until the end.
    Linear(c, color, c.color, 4);
    if (time < c.end && c.duration > 0) color[3] = c.from[3];
    changes2 |= kTrackChangeColor;
    break;
  // The fourth channel is left alone, although the script's colour word carries one.
  case kTrackColorLerp:
    for (int32_t k = 0; k < 3; ++k) color[k] = Approach(color[k], c.color[k], dt, c.factor);
    changes2 |= kTrackChangeColor;
    break;
  default:
    break;
  }
}

// Runs the due commands first and advances the clock afterwards, so a pass begins with a frame at
// time 0. The index moves on only when the entry stays, because a removal brings the next one to
// the same place.
bool krTrackScript::Update(float dt) {
  for (int32_t i = 0; i < active.count;) {
    int32_t index = active[i];
    // Indices were stored by Start; one that no longer fits the command list is dropped instead of
    // read.
    if (index < 0 || index >= commands.count) {
      active.RemoveAt(i);
      continue;
    }
    defCommand& c = commands[index];
    if (c.start > time) {
      ++i;
      continue;
    }
    Run(c, dt);
    // A timed command leaves only after a run past its end, which is the run that writes the goal.
    // With an end of 1 s and frames of 0.4 s it runs at 0, 0.4, 0.8 and 1.2, and goes after the
    // last.
    if (IsOneTime(c.type) || c.end < time)
      active.RemoveAt(i);
    else
      ++i;
  }
  time += dt;
  // Both tests are needed: a late one-time command may still wait after the recorded length, and
  // an empty active list alone does not mean that the pass has lasted its full time.
  if (time > length && active.count == 0) {
    if (repeat > 0) {
      Start(repeat - 1);
      return true;
    }
    if (repeat < 0) {
      Start(repeat);
      return true;
    }
    // On the last pass the result stays true while changes are pending, so the group keeps the
    // track listed for the coming Apply. The next Update finds the bits cleared and returns false.
    return !IsIdle();
  }
  return true;
}

// The state has to match the window before playing, since relative motion starts from it and
// values no command sets may be handed back with the others.
void krTrackScript::Capture() {
  ClearChanges();
  if (!target) return;
  pos[0] = target->x;
  pos[1] = target->y;
  width = target->width;
  height = target->height;
  alpha = target->alpha;
  rot[0] = target->rotate;
  scale[0] = target->scaleX;
  scale[1] = target->scaleY;
  uint32_t c = target->GetColor();
  for (int32_t k = 0; k < 4; ++k) color[k] = float((c >> (8 * k)) & 0xFF) / 255.0f;
}

// The bits are copied and cleared before the target is tested, so changes without a window are
// dropped and the track can end.
void krTrackScript::Apply() {
  krUIWin* w = target;
  uint8_t c1 = changes, c2 = changes2;
  ClearChanges();
  if (!w || (c1 == 0 && c2 == 0)) return;
  // Position and size go over in one call when both changed, which lays the window out once for
  // the pair.
  if ((c1 & kTrackChangePos) && (c1 & kTrackChangeSize)) {
    w->SetRectWH(pos[0], pos[1], width, height);
  } else if (c1 & kTrackChangePos) {
    w->SetPos(pos[0], pos[1]);
  } else if (c1 & kTrackChangeSize) {
    // One bit covers both dimensions, so a lone SetWidth also hands back the height held in the
    // state, normally the captured one.
    w->SetWidth(width);
    w->SetHeight(height);
  }
  // If both bits are pending, hiding wins, whatever the order of the commands.
  if (c1 & kTrackChangeHide)
    w->SetShown(false);
  else if (c1 & kTrackChangeShow)
    w->SetShown(true);
  if (c1 & kTrackChangeImage) w->SetImage(image);
  if (c1 & kTrackChangeAlpha) w->SetAlpha(alpha);
  if (c2 & kTrackChangeFlipW) w->FlipW();
  if (c2 & kTrackChangeFlipH) w->FlipH();
  if (c1 & kTrackChangeRotate) w->rotate = rot[0];
  if (c1 & kTrackChangeScale) {
    w->scaleX = scale[0];
    w->scaleY = scale[1];
  }
  if (c2 & kTrackChangeColor) w->SetColor(PackChannels(color));
}

// ---- krTrackScriptGroup ----------------------------------------------------------------------

void krTrackScriptGroup::Load(krReader& reader) {
  while (char* word = reader.NextInBlock()) {
    if (krSameWord(word, "Name")) {
      if (char* n = reader.NextWord()) name = n;
    } else if (krSameWord(word, "Track")) {
      char* n = reader.NextWord();
      auto* track = new krTrackScript;
      track->name = n ? n : "";
      // The word after "Track" serves as the target until an "Object" line in the block replaces
      // it. Both are set before Load so that the block can override them.
      track->targetName = track->name;
      tracks.Add(track);
      track->Load(reader);
    }
  }
}

void krTrackScriptGroup::ClearGroups() {
  // The running list holds the same pointers as tracks, so it is emptied before the tracks are
  // deleted.
  activeTracks.SetCount(0);
  tracks.DeleteAll();
  playing = 0;
}

void krTrackScriptGroup::Start(int32_t repeatCount) {
  playing |= 1;
  // Copies the pointers only: tracks keeps the ownership, and finished tracks drop out of the
  // copy.
  activeTracks = tracks;
  for (krTrackScript* t : tracks) t->Start(repeatCount > 0 ? repeatCount - 1 : repeatCount);
}

bool krTrackScriptGroup::Update(float dt) {
  // Goes from the last to the first so that a removal does not shift an entry still to be visited.
  for (int32_t i = activeTracks.count - 1; i >= 0; --i)
    if (!activeTracks[i]->Update(dt)) activeTracks.RemoveAt(i);
  if (activeTracks.count > 0)
    playing |= 1;
  else
    playing &= uint8_t(~1);
  return activeTracks.count > 0;
}

// Reaches the running tracks only; Start sets the count of every track again.
void krTrackScriptGroup::SetRepeat(int32_t n) {
  for (krTrackScript* t : activeTracks) t->repeat = n;
}

// A name that is not found, or a null root, clears the target. Call it again once the windows have
// been rebuilt.
void krTrackScriptGroup::Resolve(krUIWin* root) {
  for (krTrackScript* t : tracks)
    t->target = root ? root->FindByName(t->targetName.GetText()) : nullptr;
}

void krTrackScriptGroup::Capture() {
  for (krTrackScript* t : tracks) t->Capture();
}

void krTrackScriptGroup::Apply() {
  for (krTrackScript* t : activeTracks) t->Apply();
}

void krTrackScriptGroup::Forget(const krUIWin* window) {
  for (krTrackScript* t : tracks)
    if (t->target == window) t->target = nullptr;
}

// ---- krTrackScriptMgr ------------------------------------------------------------------------

void krTrackScriptMgr::ClearGroups() {
  // The playing list only borrows the groups, so it is emptied before they are deleted.
  playing.SetCount(0);
  groups.DeleteAll();
}

krTrackScriptGroup* krTrackScriptMgr::FindGroup(const char* groupName) {
  for (krTrackScriptGroup* g : groups)
    if (krSameWord(g->name.GetText(), groupName ? groupName : "")) return g;
  LogMessage(kLogError, "TrackScriptGroup:%s not found!", groupName ? groupName : "");
  return nullptr;
}

bool krTrackScriptMgr::Update(float dt) {
  for (int32_t i = playing.count - 1; i >= 0; --i)
    if (!playing[i]->Update(dt)) playing.RemoveAt(i);
  return playing.count > 0;
}

// A group already playing restarts from the beginning and keeps its place in the list.
void krTrackScriptMgr::Play(krTrackScriptGroup* group, int32_t repeatCount) {
  if (!group) return;
  group->Start(repeatCount);
  playing.AddUnique(group);
}

// The group is taken out of groups but not out of playing; a caller that means to delete it has to
// stop it first, as DeleteGroup does.
krTrackScriptGroup* krTrackScriptMgr::RemoveGroup(const char* groupName) {
  for (int32_t i = 0; i < groups.count; ++i) {
    krTrackScriptGroup* g = groups[i];
    if (!krSameWord(g->name.GetText(), groupName ? groupName : "")) continue;
    groups.RemoveAt(i);
    return g;
  }
  return nullptr;
}

void krTrackScriptMgr::DeleteGroup(const char* groupName) {
  krTrackScriptGroup* g = RemoveGroup(groupName);
  if (!g) return;
  playing.Remove(g);
  delete g;
}

// Changes still pending are not handed over, since Apply visits playing groups only. The windows
// stay as the last Apply left them.
void krTrackScriptMgr::StopGroup(krTrackScriptGroup* group) {
  if (!group) return;
  group->playing &= uint8_t(~1);
  playing.Remove(group);
}

void krTrackScriptMgr::StopGroupByName(const char* groupName) {
  for (int32_t i = playing.count - 1; i >= 0; --i) {
    if (!krSameWord(playing[i]->name.GetText(), groupName ? groupName : "")) continue;
    StopGroup(playing[i]);
    return;
  }
}

void krTrackScriptMgr::AddGroup(krTrackScriptGroup* group) {
  if (group) groups.AddUnique(group);
}

int32_t krTrackScriptMgr::LoadFile(krReader& reader) {
  int32_t added = 0;
  while (char* word = reader.NextStatement()) {
    if (!krSameWord(word, "TrackGroup")) continue;
    auto* group = new krTrackScriptGroup;
    group->Load(reader);
    AddGroup(group);
    ++added;
  }
  reader.ReportError();
  return added;
}

void krTrackScriptMgr::Apply() {
  for (krTrackScriptGroup* g : playing) g->Apply();
}

// Goes through the loaded groups rather than the playing ones, because an idle group may still
// hold the window as a target.
void krTrackScriptMgr::Forget(const krUIWin* window) {
  for (krTrackScriptGroup* g : groups) g->Forget(window);
}
