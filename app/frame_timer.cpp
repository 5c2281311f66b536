#include "app/frame_timer.h"

#include <ctime>

defFrameTimer FrameTimer;

namespace {

int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

} // namespace

// The monotonic clock is the same on every processor, so there is no need to hold the thread to
// one processor while reading it.
int64_t defFrameTimer::Read() {
  if (!counter) {
    frequency = 1000000000;
    return MonotonicNanoseconds();
  }
  if (frequency <= 0) frequency = 1000000000;
  return counter();
}

double defFrameTimer::Tick() {
  int64_t now = Read();
  if (!started) {
    // Without a previous reading there is nothing to measure from.
    started = true;
    lastCounter = now;
    lastFrameTime = 0;
    return 0;
  }
  double dt = (double)(now - lastCounter) / (double)frequency;
  if (dt < 0) dt = 0;
  lastFrameTime = dt;
  frames += 1;
  seconds += dt;
  if (seconds >= 1) {
    fps = frames;
    frames = 0;
    seconds -= 1;
    // A stall of more than a second ends this second too; it does not stretch over the next
    // seconds' counts.
    if (seconds >= 1) seconds = 0;
  }
  lastCounter = now;
  return dt;
}

void defFrameTimer::Reset() {
  lastCounter = Read();
  started = true;
  seconds = 0;
  lastFrameTime = 0;
  frames = 0;
  fps = 0;
}
