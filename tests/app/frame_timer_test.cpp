// The frame clock: dt per tick, the frame rate of each completed second, reset.
#include "app/frame_timer.h"

#include <gtest/gtest.h>

namespace {

int64_t fakeNow = 0;
int64_t FakeCounter() {
  return fakeNow;
}

defFrameTimer MakeTimer() {
  defFrameTimer timer;
  timer.counter = FakeCounter;
  timer.frequency = 1024; // a power of two: every dt below is exact
  fakeNow = 5000000;      // far from 0: the first tick must not measure from 0
  return timer;
}

} // namespace

TEST(FrameTimerTest, FirstTickStartsTheClockAndLaterTicksMeasure) {
  defFrameTimer timer = MakeTimer();
  EXPECT_EQ(timer.Tick(), 0.0) << "nothing to measure from";
  EXPECT_EQ(timer.fps, 0);
  fakeNow += 20;
  EXPECT_DOUBLE_EQ(timer.Tick(), 20 / 1024.0);
  EXPECT_DOUBLE_EQ(timer.lastFrameTime, 20 / 1024.0);
}

TEST(FrameTimerTest, FrameRateIsTheTickCountOfEachCompletedSecond) {
  defFrameTimer timer = MakeTimer();
  timer.Tick();
  for (int i = 0; i < 31; ++i) {
    fakeNow += 32;
    timer.Tick();
  }
  EXPECT_EQ(timer.fps, 0) << "shown as 0 during the first second";
  fakeNow += 32;
  timer.Tick(); // 32 ticks of 1/32 s: one second
  EXPECT_EQ(timer.fps, 32);
  for (int i = 0; i < 16; ++i) {
    fakeNow += 64;
    timer.Tick();
  }
  EXPECT_EQ(timer.fps, 16);
}

TEST(FrameTimerTest, StallEndsItsSecondAndResetStartsAgain) {
  defFrameTimer timer = MakeTimer();
  timer.Tick();
  fakeNow += 5 * 1024; // five seconds without a tick
  EXPECT_DOUBLE_EQ(timer.Tick(), 5.0);
  EXPECT_EQ(timer.fps, 1);
  // The following ticks count a fresh second instead of reporting 1 for five more ticks.
  for (int i = 0; i < 8; ++i) {
    fakeNow += 16;
    timer.Tick();
  }
  EXPECT_EQ(timer.fps, 1) << "the new second is not complete yet";
  for (int i = 0; i < 56; ++i) {
    fakeNow += 16;
    timer.Tick();
  }
  EXPECT_EQ(timer.fps, 64);

  fakeNow += 3 * 1024; // a long scrape, then the browser's reset
  timer.Reset();
  EXPECT_EQ(timer.fps, 0);
  EXPECT_EQ(timer.frames, 0);
  fakeNow += 15;
  EXPECT_DOUBLE_EQ(timer.Tick(), 15 / 1024.0) << "measured from the reset";
  // A clock that steps back gives no negative dt.
  fakeNow -= 100;
  EXPECT_EQ(timer.Tick(), 0.0);
}

TEST(FrameTimerTest, DefaultClockIsMonotonicSeconds) {
  defFrameTimer timer;
  timer.Tick();
  double dt = timer.Tick();
  EXPECT_GE(dt, 0.0);
  EXPECT_LT(dt, 1.0);
  EXPECT_EQ(timer.frequency, 1000000000);
}
