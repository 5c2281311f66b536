// Tracks: a list of key times with a play head.
//  krTrackTime    finds, for a time, the key it falls on and the fraction of the way to the next;
//  krTrackControl adds playing: a current time advancing by a speed between a start and an end,
//                 looping endlessly or a counted number of times;
//  krCameraTrack  adds one camera key record per key time (the camera derives from it).
// Every lookup gives a defined result: an empty track, equal key times, a time that is not a
// number or infinite, and times so far apart that their difference overflows a float give a key
// index inside the track and a finite fraction.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"

#include <cstdint>

class krTrackTime {
public:
  int32_t key = 0;       // index of the current key
  int32_t nextKey = 0;   // the key after it; equal to key at the last key
  float blend = 0;       // fraction of the way from key to nextKey
  float keyRate = 30;    // keys per second assumed by the uniform lookup
  kr::List<float> times; // key times in seconds, ascending

  virtual ~krTrackTime() = default;

  // Binary search over `times`. Between two keys: the earlier one and the fraction towards the
  // later; on a key or outside the keys: that key (the first or the last) and 0.
  virtual int32_t FindKey(float time, float& fraction) const;
  // Keys taken as 1 / keyRate seconds apart from the first. Past the last key: the last key and 0.
  // Before the first key: key 0 with a negative fraction (the distance in key steps).
  virtual int32_t FindKeyUniform(float time, float& fraction) const;
  // Need at least one key.
  virtual float FirstTime() const { return times.data[0]; }
  virtual float LastTime() const { return times.data[times.count - 1]; }
  // key, nextKey and blend for a time, by the uniform lookup.
  virtual void SetTime(float time);
  virtual void SetKey(int32_t newKey, int32_t newNextKey, float newBlend) {
    key = newKey;
    nextKey = newNextKey;
    blend = newBlend;
  }
  // Copies the keys from the first at or after `from` to the first at or after `to` (or the last)
  // into the destination, as times relative to the first copied key. False, with nothing
  // changed, when no key lies at or after `from`.
  virtual bool ExtractTimes(krTrackTime& destination, float from, float to) const;
  // key, nextKey, blend, keyRate and times.
  virtual void CopyTime(const krTrackTime& other);
};

class krTrackControl : public krTrackTime {
public:
  // loopMode: 0 loops endlessly, 1 loops loopsLeft times, anything else plays once.
  static constexpr uint8_t kLoopEndless = 0;
  static constexpr uint8_t kLoopCounted = 1;
  // playFlags.
  static constexpr uint8_t kPlaying = 0x01;
  static constexpr uint8_t kFinishAtStart = 0x02; // a counted play ends at start instead of end

  uint8_t loopMode = 0;
  uint8_t playFlags = 0;
  float current = 0; // the play head in seconds
  float start = 0, end = 0;
  float speed = 1;
  int32_t loopsLeft = 0;

  // Moves the play head by speed × seconds, handles the end of the range, then SetTime. Runs
  // whether playing or not; the playing flag only reports that a counted play has finished, and
  // a finished counted play keeps its head at the finishing time.
  virtual void Advance(float seconds);
  // Starts playing the range; loops > 0 plays it that many times, otherwise endlessly. Returns
  // loops > 0. The key indices change at the next Advance.
  virtual bool Play(float startTime, float endTime, int32_t loops, float playSpeed);
  // Play (FirstTime, LastTime, loops, 1); needs at least one key.
  virtual bool PlayAll(int32_t loops) { return Play(FirstTime(), LastTime(), loops, 1); }
  // CopyTime and the play fields.
  virtual void CopyControl(const krTrackControl& other);
};

// One key of a camera track: a 48-byte record that no part of the program fills yet.
struct defCameraKey {
  float header[3] = {}; // reserved
  KRVEC3 eye, target, up;
};
static_assert(sizeof(defCameraKey) == 48, "a camera key is a 48-byte record");

class krCameraTrack : public krTrackControl {
public:
  kr::List<defCameraKey> cameraKeys; // one record per key time

  // Frees times and cameraKeys.
  virtual void ClearKeys();
  // times and cameraKeys both get n elements; new times are 0 and new records zeroed. n <= 0
  // frees both.
  virtual void SetKeyCount(int32_t n);
};
