// Track scripts: named groups of timed commands that animate interface windows without program
// code (set, move, scale, rotate, fade, recolour, show, hide, swap image, flip).
//
//   krTrackScriptMgr    the loaded groups and the list of those playing (owned by krUIMgr)
//   krTrackScriptGroup  a named group: one track per animated window
//   krTrackScript       one window's track: its commands in file order and the state they build
//
// Script times are frames at 30 per second; playback runs on elapsed seconds. A track builds its
// state (position, size, alpha, ...) and marks what changed; the UI manager hands the changes to
// the target window after every update (Apply) and clears them.
//
// Commands of one track run in file order every frame, so a later command of the same instant
// sees what an earlier one set: 'SetRotate 0 0' followed by 'Rotate 0 360 360' starts every pass
// of an endless spin from 0. One-time commands run once per pass.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"

#include <cstdint>

class krReader;
class krUIWin;

constexpr float kTrackFramesPerSecond = 30;
constexpr int32_t kTrackImageSize = 260; // image names, with the terminating zero

// krTrackScript::changes
constexpr uint8_t kTrackChangePos = 0x01;
constexpr uint8_t kTrackChangeRotate = 0x02;
constexpr uint8_t kTrackChangeScale = 0x04;
constexpr uint8_t kTrackChangeSize = 0x08;
constexpr uint8_t kTrackChangeImage = 0x10;
constexpr uint8_t kTrackChangeAlpha = 0x20;
constexpr uint8_t kTrackChangeShow = 0x40;
constexpr uint8_t kTrackChangeHide = 0x80;
// krTrackScript::changes2
constexpr uint8_t kTrackChangeFlipW = 0x01;
constexpr uint8_t kTrackChangeFlipH = 0x02;
constexpr uint8_t kTrackChangeColor = 0x04;

// Command types, by keyword.
enum krTrackCommandType : int32_t {
  kTrackSetPos = 1,
  kTrackSetRect = 2,
  kTrackSetWidth = 3,
  kTrackSetHeight = 4,
  kTrackMove = 5,
  kTrackMoveLerp = 6,
  kTrackSetScale = 8,
  kTrackScale = 9,
  kTrackScaleLerp = 10,
  kTrackImage = 11,
  kTrackSetAlpha = 12,
  kTrackAlpha = 13,
  kTrackAlphaLerp = 14,
  kTrackHide = 15,
  kTrackShow = 16,
  kTrackFlipW = 17,
  kTrackFlipH = 18,
  kTrackSetRotate = 19,
  kTrackRotate = 20,
  kTrackRotateLerp = 21,
  kTrackSetColor = 22,
  kTrackColor = 23,
  kTrackColorLerp = 24,
};

// The command type of a keyword (letter case ignored), or 0.
int32_t krTrackCommandOf(const char* keyword);

class krTrackScript {
public:
  struct defCommand {
    int32_t type = 0;
    bool captured = false;                  // a linear command took its starting value (from)
    float start = 0, end = 0, duration = 0; // seconds
    float alpha = 0;
    float pos[3] = {};
    float rot[3] = {};
    float scale[3] = {};
    float width = 0, height = 0;
    float color[4] = {}; // colour word bytes / 255, lowest byte first
    float factor = 0;    // approach rate of the Lerp commands, per second
    float from[4] = {};  // value captured when a linear command first runs
    char image[kTrackImageSize] = {};
  };

  uint8_t changes = 0;  // kTrackChange* of the first byte
  uint8_t changes2 = 0; // kTrackChangeFlipW, FlipH, Color
  float pos[3] = {};
  float rot[3] = {}; // x is the window's rotation in degrees
  float scale[3] = {};
  float width = 0, height = 0;
  char image[kTrackImageSize] = {};
  float alpha = 0;
  float color[4] = {1, 1, 1, 1};
  KRSTR name;       // the window name given after "Track"
  KRSTR targetName; // window to animate; "Object" changes it
  krUIWin* target = nullptr;
  int32_t repeat = 0;            // passes left after this one; 0 last pass, < 0 forever
  float time = 0;                // seconds into the current pass
  float length = 0;              // latest end time of the commands
  kr::List<defCommand> commands; // file order
  kr::List<int32_t> active;      // indices into commands not yet finished this pass, file order

  krTrackScript() = default;
  krTrackScript(const krTrackScript&) = delete;
  krTrackScript& operator=(const krTrackScript&) = delete;
  virtual ~krTrackScript() = default;

  // Reads the block after a "Track" line up to its "}": "Name", "Object" and command lines.
  virtual void Load(krReader& reader);
  // Durations and length from the commands; the pass is reset.
  virtual void Prepare();
  virtual void Start(int32_t repeatCount);
  // Runs the commands due at the current time, then advances it. False once the last pass is
  // over and its changes have been applied.
  virtual bool Update(float dt);
  virtual void ClearChanges() { changes = changes2 = 0; }
  virtual bool IsIdle() const { return changes == 0 && changes2 == 0; }

  // Parses one command line whose keyword is given; the further words come from the reader's
  // word tokeniser. False for a keyword that is no command (nothing is added).
  bool AddCommand(const char* keyword);
  // Takes the target's current state (position, size, alpha, rotation, scale, colour) as the
  // state the commands start from, and drops pending changes. Nothing without a target.
  void Capture();
  // Hands the pending changes to the target window, then clears them (also without a target,
  // so that a track aimed at no window still finishes).
  void Apply();

private:
  void Run(defCommand& c, float dt);
  void Linear(defCommand& c, float* value, const float* goal, int32_t n);
};

class krTrackScriptGroup {
public:
  KRSTR name;
  uint8_t playing = 0;                   // bit 0
  kr::List<krTrackScript*> tracks;       // owned
  kr::List<krTrackScript*> activeTracks; // still running

  krTrackScriptGroup() = default;
  krTrackScriptGroup(const krTrackScriptGroup&) = delete;
  krTrackScriptGroup& operator=(const krTrackScriptGroup&) = delete;
  virtual ~krTrackScriptGroup() { ClearGroups(); }

  // Reads the block after a "TrackGroup" line: "Name" and "Track" lines up to its "}".
  virtual void Load(krReader& reader);
  // Deletes the tracks.
  virtual void ClearGroups();
  // Every track starts; a count n > 0 plays n passes (tracks get n - 1), 0 one, < 0 forever.
  virtual void Start(int32_t repeatCount);
  virtual bool Update(float dt);
  virtual void SetRepeat(int32_t n);

  bool IsPlaying() const { return (playing & 1) != 0; }
  // Each track's target := the window of its target name below `root` (none when absent).
  void Resolve(krUIWin* root);
  // Each track takes its target's current state.
  void Capture();
  // Hands the pending changes of the running tracks to their windows.
  void Apply();
  // Clears every track's target that is the window.
  void Forget(const krUIWin* window);
};

class krTrackScriptMgr {
public:
  kr::List<krTrackScriptGroup*> groups;  // owned
  kr::List<krTrackScriptGroup*> playing; // being played, in the order they were started

  krTrackScriptMgr() = default;
  krTrackScriptMgr(const krTrackScriptMgr&) = delete;
  krTrackScriptMgr& operator=(const krTrackScriptMgr&) = delete;
  virtual ~krTrackScriptMgr() { ClearGroups(); }

  virtual void ClearGroups();
  // By name, ignoring case; logs "TrackScriptGroup:%s not found!" when absent.
  virtual krTrackScriptGroup* FindGroup(const char* groupName);
  // Advances every playing group; those that finished leave the playing list. True while any
  // group still plays.
  virtual bool Update(float dt);
  // Starts the group and lists it as playing (once).
  virtual void Play(krTrackScriptGroup* group, int32_t repeatCount);
  // Takes the named group out of groups without deleting it (the caller owns it then).
  virtual krTrackScriptGroup* RemoveGroup(const char* groupName);
  virtual void DeleteGroup(const char* groupName);
  virtual void StopGroup(krTrackScriptGroup* group);
  // Stops the last playing group of that name.
  virtual void StopGroupByName(const char* groupName);

  // Appends a group (owned from now on).
  void AddGroup(krTrackScriptGroup* group);
  // Reads a track file: every "TrackGroup" statement with its block becomes a group; other
  // statements are ignored. Returns the number of groups added.
  int32_t LoadFile(krReader& reader);
  // Hands the pending changes of every playing group to its windows.
  void Apply();
  // Clears the window as a target everywhere (it is being deleted).
  void Forget(const krUIWin* window);
  bool IsPlaying() const { return playing.count > 0; }
};
