// FrameTimer: the one frame clock of the program. Every timer message of the 3D view ticks it;
// the tick's result is the frame's dt and the ticks of each whole second give the frame rate the
// view shows. The browser view resets it after a scrape, so that the long scrape is not taken as
// a frame.
#pragma once

#include <cstdint>

struct defFrameTimer {
  // Reads a monotonic counter; `frequency` counts per second. Tests put their own clock here.
  using Counter = int64_t (*)();

  int32_t frames = 0;        // ticks counted in the current second
  double seconds = 0;        // time accumulated in the current second
  int64_t lastCounter = 0;   // counter at the last tick or reset
  int64_t frequency = 0;     // counts per second; 0 until the first reading
  double lastFrameTime = 0;  // dt of the last tick
  int32_t fps = 0;           // ticks in the last completed second
  Counter counter = nullptr; // none: CLOCK_MONOTONIC in nanoseconds

  // Seconds since the previous tick (or reset). The very first tick has no previous one: it
  // starts the clock and returns 0.
  double Tick();
  // Starts again from now: counts, time and frame rate become 0.
  void Reset();

private:
  int64_t Read();
  bool started = false;
};

extern defFrameTimer FrameTimer;
