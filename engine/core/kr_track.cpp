/*
 * Turns a time into a key index and a fraction, and moves the play head that supplies this time.
 * Advance steps the head, applies the loop mode and ends in SetTime, which stores the result of
 * the uniform lookup. Play only sets up the range, so the indices follow at the next Advance.
 */
#include "engine/core/kr_track.h"

#include <climits>
#include <cmath>

int32_t krTrackTime::FindKey(float time, float& fraction) const {
  fraction = 0;
  int32_t n = times.count;
  if (n < 2 || std::isnan(time)) return 0;
  const float* t = times.data;

  // Times 0, 1, 2, 4 and time 3: mid 2 raises lo to 2, mid 3 lowers hi to 3, and mid falls back to
  // lo. The result is key 2 with fraction 0.5.
  int32_t lo = 0, hi = n, mid = n / 2;
  do {
    if (t[mid] == time) return mid;
    if (time > t[mid]) {
      lo = mid;
      mid = (mid + hi) / 2;
    } else {
      hi = mid;
      mid = (mid + lo) / 2;
    }
  } while (mid != lo);

  // hi still at n means no later key to blend with. Key 0 is never compared in the loop, so a time
  // at or before it is caught here.
  if (hi == n || time <= t[lo]) return lo;
  // t[lo] < time < t[hi] here. In double so that keys far apart cannot overflow the difference.
  double span = (double)t[hi] - (double)t[lo];
  if (!(span > 0)) return lo;
  double f = ((double)time - (double)t[lo]) / span;
  // A key at minus infinity makes this infinity divided by infinity, which is not a number.
  if (!std::isfinite(f)) return lo;
  fraction = (float)(f < 0 ? 0 : (f > 1 ? 1 : f));
  return lo;
}

int32_t krTrackTime::FindKeyUniform(float time, float& fraction) const {
  fraction = 0;
  int32_t n = times.count;
  if (n == 0) return 0;
  // With keyRate 30 and a first key at 1 s, time 1.25 gives 7.5: key 7, fraction 0.5.
  float a = (time - times.data[0]) * keyRate;
  if (std::isnan(a)) return 0;
  // Compared as a float before any conversion: a huge time must not overflow the index.
  if (a >= (float)n) return n - 1;
  if (a < 0) {
    // Before the first key: key 0, and the (negative) distance to it in key steps.
    if (std::isfinite(a)) fraction = a;
    return 0;
  }
  int32_t i = (int32_t)a;
  fraction = a - (float)i;
  return i;
}

void krTrackTime::SetTime(float time) {
  key = FindKeyUniform(time, blend);
  // An empty track gives 0 for both indices.
  nextKey = key < times.count - 1 ? key + 1 : key;
}

bool krTrackTime::ExtractTimes(krTrackTime& destination, float from, float to) const {
  int32_t n = times.count;
  int32_t first = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (times.data[i] >= from) {
      first = i;
      break;
    }
  }
  if (first < 0) return false;
  int32_t last = n - 1;
  for (int32_t i = 0; i < n; ++i) {
    if (times.data[i] >= to) {
      last = i;
      break;
    }
  }
  // Times 0, 1, 2, 3 from 0.5 to 2 select keys 1 and 2, stored as 0 and 1. A `to` well before
  // `from` can put last below first, which also fails.
  int32_t m = last - first + 1;
  if (m < 1) return false;

  // Built aside: the destination may be this track.
  kr::List<float> extracted;
  extracted.SetCount(m);
  float base = times.data[first];
  for (int32_t i = 0; i < m; ++i) extracted.data[i] = times.data[first + i] - base;
  destination.times = std::move(extracted);
  return true;
}

void krTrackTime::CopyTime(const krTrackTime& other) {
  if (this == &other) return;
  key = other.key;
  nextKey = other.nextKey;
  blend = other.blend;
  keyRate = other.keyRate;
  times = other.times;
}

void krTrackControl::Advance(float seconds) {
  float step = speed * seconds;
  if (std::isfinite(step)) current += step;

  switch (loopMode) {
  case kLoopEndless:
    if (current > end) current = start; // the overshoot is dropped
    break;
  case kLoopCounted:
    if (current > end) {
      // Two loops: the first pass leaves 1 and restarts, the second leaves 0 and finishes. The
      // count can go on falling after the finish, so it stops at INT32_MIN instead of overflowing.
      if (loopsLeft > INT32_MIN) --loopsLeft;
      if (loopsLeft > 0) {
        current = start;
      } else {
        playFlags &= (uint8_t)~kPlaying;
        current = (playFlags & kFinishAtStart) ? start : end;
      }
    } else if (!(playFlags & kPlaying) && loopsLeft < 1) {
      // Finished: the head stays at the finishing time, also when it finished at the start or
      // the speed is negative.
      current = (playFlags & kFinishAtStart) ? start : end;
    }
    break;
  default:
    playFlags &= (uint8_t)~kPlaying;
    break;
  }
  // Comes last so that the indices belong to the head after any wrap or stop.
  SetTime(current);
}

bool krTrackControl::Play(float startTime, float endTime, int32_t loops, float playSpeed) {
  start = startTime;
  end = endTime;
  loopsLeft = loops;
  speed = playSpeed;
  // Only this bit is set, so a kFinishAtStart chosen earlier stays in force.
  playFlags |= kPlaying;
  loopMode = loops > 0 ? kLoopCounted : kLoopEndless;
  current = startTime;
  return loops > 0;
}

void krTrackControl::CopyControl(const krTrackControl& other) {
  if (this == &other) return;
  CopyTime(other);
  loopMode = other.loopMode;
  playFlags = other.playFlags;
  current = other.current;
  start = other.start;
  end = other.end;
  speed = other.speed;
  loopsLeft = other.loopsLeft;
}

void krCameraTrack::ClearKeys() {
  times.SetCount(0);
  cameraKeys.SetCount(0);
}

void krCameraTrack::SetKeyCount(int32_t n) {
  if (n <= 0) {
    ClearKeys();
    return;
  }
  // Each list's old count is taken before resizing, so only added elements are initialised; the
  // counts can differ, as ExtractTimes replaces times alone.
  int32_t oldTimes = times.count, oldKeys = cameraKeys.count;
  times.SetCount(n);
  for (int32_t i = oldTimes; i < n; ++i) times.data[i] = 0;
  cameraKeys.SetCount(n);
  for (int32_t i = oldKeys; i < n; ++i) cameraKeys.data[i] = defCameraKey();
}
