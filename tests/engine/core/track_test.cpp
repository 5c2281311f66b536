#include "engine/core/kr_track.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

void SetTimes(krTrackTime& t, std::vector<float> times) {
  t.times.SetCount((int32_t)times.size());
  for (size_t i = 0; i < times.size(); ++i) t.times[(int32_t)i] = times[i];
}

std::vector<float> Times(const krTrackTime& t) {
  return std::vector<float>(t.times.begin(), t.times.end());
}

constexpr float kInf = INFINITY;

} // namespace

TEST(Track, FindKeyTable) {
  struct Case {
    std::vector<float> times;
    float time;
    int32_t key;
    float fraction;
  };
  const Case cases[] = {
      {{}, 1.0f, 0, 0},
      {{5}, 7.0f, 0, 0},
      {{0, 1, 2, 3}, 1.5f, 1, 0.5f},
      {{0, 1, 2, 3}, 2.0f, 2, 0}, // on a key
      {{0, 1, 2, 3}, 0.0f, 0, 0},
      {{0, 1, 2, 3}, 3.0f, 3, 0},
      {{0, 1, 2, 3}, -1.0f, 0, 0}, // before the first key
      {{0, 1, 2, 3}, 9.0f, 3, 0},  // past the last key
      {{0, 1, 2, 3, 4}, 3.25f, 3, 0.25f},
      {{0, 1, 1, 2}, 0.5f, 0, 0.5f}, // equal key times
      {{0, 1, 1, 2}, 1.5f, 2, 0.5f},
      {{1, 1, 1}, 0.5f, 0, 0},
      {{1, 1, 1}, 2.0f, 2, 0},
      {{-3e38f, 3e38f}, 0.0f, 0, 0.5f}, // the difference overflows a float
      {{0, kInf}, 1.0f, 0, 0},
      {{-kInf, 0}, -1.0f, 0, 0},
      {{0, 1, 2}, NAN, 0, 0},
      {{0, 1, 2}, kInf, 2, 0},
      {{0, 1, 2}, -kInf, 0, 0},
  };
  for (const Case& c : cases) {
    krTrackTime t;
    SetTimes(t, c.times);
    float fraction = -99;
    int32_t key = t.FindKey(c.time, fraction);
    EXPECT_EQ(key, c.key) << "time " << c.time << " over " << c.times.size() << " keys";
    EXPECT_FLOAT_EQ(fraction, c.fraction) << "time " << c.time;
  }
  // On one of several equal keys: that time, fraction 0.
  krTrackTime t;
  SetTimes(t, {0, 1, 1, 2});
  float fraction = -1;
  int32_t key = t.FindKey(1.0f, fraction);
  EXPECT_EQ(t.times[key], 1.0f);
  EXPECT_EQ(fraction, 0);
}

TEST(Track, FindKeyUniformTable) {
  struct Case {
    std::vector<float> times;
    float keyRate;
    float time;
    int32_t key;
    float fraction;
  };
  const Case cases[] = {
      {{}, 30, 1.0f, 0, 0},
      {{0, 1 / 30.0f, 2 / 30.0f}, 30, 0.05f, 1, 0.5f},
      {{0, 1 / 30.0f, 2 / 30.0f}, 30, 10.0f, 2, 0},      // past the last key
      {{0, 1 / 30.0f, 2 / 30.0f}, 30, -0.05f, 0, -1.5f}, // before: negative fraction
      {{1, 2, 3}, 1, 1.25f, 0, 0.25f},                   // measured from the first key
      {{0, 1, 2}, 30, 1e30f, 2, 0},                      // no integer overflow
      {{-3e38f, 0, 1}, 1, 3e38f, 2, 0},                  // the difference is infinite
      {{0, 1, 2}, 30, -kInf, 0, 0},
      {{0, 1, 2}, 30, NAN, 0, 0},
      {{0, 1, 2}, NAN, 1.0f, 0, 0},
      {{kInf, 1, 2}, 30, kInf, 0, 0}, // inf - inf
  };
  for (const Case& c : cases) {
    krTrackTime t;
    t.keyRate = c.keyRate;
    SetTimes(t, c.times);
    float fraction = -99;
    int32_t key = t.FindKeyUniform(c.time, fraction);
    EXPECT_EQ(key, c.key) << "time " << c.time;
    EXPECT_NEAR(fraction, c.fraction, 1e-4f) << "time " << c.time;
    EXPECT_TRUE(std::isfinite(fraction));
  }
}

TEST(Track, SetTimeUsesTheUniformLookup) {
  krTrackTime t;
  SetTimes(t, {0, 1 / 30.0f, 2 / 30.0f});
  t.SetTime(0.05f);
  EXPECT_EQ(t.key, 1);
  EXPECT_EQ(t.nextKey, 2);
  EXPECT_NEAR(t.blend, 0.5f, 1e-5f);
  t.SetTime(5.0f); // past the last key: the last key twice
  EXPECT_EQ(t.key, 2);
  EXPECT_EQ(t.nextKey, 2);
  EXPECT_EQ(t.blend, 0);

  krTrackTime empty;
  empty.SetTime(1.0f);
  EXPECT_EQ(empty.key, 0);
  EXPECT_EQ(empty.nextKey, 0);
}

TEST(Track, ExtractTimes) {
  krTrackTime source, dest;
  SetTimes(source, {0, 0.5f, 1.0f, 1.5f});
  ASSERT_TRUE(source.ExtractTimes(dest, 0.5f, 1.0f));
  EXPECT_EQ(Times(dest), (std::vector<float>{0, 0.5f}));

  ASSERT_TRUE(source.ExtractTimes(dest, 0.7f, 99)); // no key at or after `to`: up to the last
  EXPECT_EQ(Times(dest), (std::vector<float>{0, 0.5f}));

  EXPECT_FALSE(source.ExtractTimes(dest, 2.0f, 3.0f));   // nothing at or after `from`
  EXPECT_EQ(Times(dest), (std::vector<float>{0, 0.5f})); // unchanged
  EXPECT_FALSE(source.ExtractTimes(dest, 1.5f, 0.2f));   // `to` before `from`

  ASSERT_TRUE(source.ExtractTimes(source, 1.0f, 1.5f)); // into itself
  EXPECT_EQ(Times(source), (std::vector<float>{0, 0.5f}));
}

TEST(Track, PlayEndlessly) {
  krTrackControl t;
  SetTimes(t, {0, 1, 2, 3});
  EXPECT_FALSE(t.Play(0, 2, 0, 1));
  EXPECT_EQ(t.loopMode, krTrackControl::kLoopEndless);
  EXPECT_TRUE(t.playFlags & krTrackControl::kPlaying);
  EXPECT_EQ(t.current, 0);
  t.Advance(1.5f);
  EXPECT_EQ(t.current, 1.5f);
  t.Advance(1.0f); // past the end: back to the start, overshoot dropped
  EXPECT_EQ(t.current, 0);
  EXPECT_TRUE(t.playFlags & krTrackControl::kPlaying);
  for (int i = 0; i < 10; ++i) t.Advance(0.75f);
  EXPECT_GE(t.current, 0);
  EXPECT_LE(t.current, 2);
}

TEST(Track, PlayCounted) {
  krTrackControl once;
  SetTimes(once, {0, 1, 2, 3});
  once.keyRate = 1;
  EXPECT_TRUE(once.PlayAll(1));
  once.Advance(2.0f);
  EXPECT_EQ(once.current, 2.0f);
  EXPECT_EQ(once.key, 2);
  once.Advance(2.0f); // past the end: stops there
  EXPECT_EQ(once.current, 3.0f);
  EXPECT_FALSE(once.playFlags & krTrackControl::kPlaying);
  EXPECT_EQ(once.key, 3);
  once.Advance(0.5f);
  once.Advance(0);
  EXPECT_EQ(once.current, 3.0f);

  krTrackControl twice;
  SetTimes(twice, {0, 1});
  EXPECT_TRUE(twice.Play(0, 1, 2, 2));
  twice.Advance(0.75f); // 1.5 > end: first loop done
  EXPECT_EQ(twice.current, 0);
  EXPECT_TRUE(twice.playFlags & krTrackControl::kPlaying);
  twice.Advance(0.75f);
  EXPECT_EQ(twice.current, 1);
  EXPECT_FALSE(twice.playFlags & krTrackControl::kPlaying);

  krTrackControl other;
  SetTimes(other, {0, 1});
  other.Play(0, 1, 1, 1);
  other.loopMode = 7; // plays once: the flag is cleared at the first step
  other.Advance(0.1f);
  EXPECT_FALSE(other.playFlags & krTrackControl::kPlaying);
  EXPECT_NEAR(other.current, 0.1f, 1e-6f);
}

TEST(Track, AFinishedCountedPlayStaysAtItsFinishingTime) {
  // Finishing at the start, and running backwards after the end: the head does not drift.
  krTrackControl atStart;
  SetTimes(atStart, {0, 1, 2});
  atStart.Play(0, 2, 1, 1);
  atStart.playFlags |= krTrackControl::kFinishAtStart;
  atStart.Advance(3);
  EXPECT_EQ(atStart.current, 0);
  for (int i = 0; i < 5; ++i) atStart.Advance(0.5f);
  EXPECT_EQ(atStart.current, 0);

  krTrackControl backwards;
  SetTimes(backwards, {0, 1, 2});
  backwards.Play(0, 2, 1, 1);
  backwards.Advance(3);
  backwards.speed = -1;
  backwards.Advance(1);
  EXPECT_EQ(backwards.current, 2);

  // The count goes below zero without ever overflowing.
  krTrackControl worn;
  SetTimes(worn, {0, 1});
  worn.Play(0, 1, 1, 1);
  worn.loopsLeft = INT32_MIN;
  worn.playFlags &= (uint8_t)~krTrackControl::kPlaying;
  worn.Advance(5);
  EXPECT_EQ(worn.loopsLeft, INT32_MIN);
  EXPECT_EQ(worn.current, 1);
}

TEST(Track, HugeAndNonFiniteSteps) {
  krTrackControl t;
  SetTimes(t, {0, 1, 2});
  t.Play(0, 2, 0, 1);
  t.current = 3e38f;
  t.Advance(3e38f); // the head overflows to infinity: past the end, back to the start
  EXPECT_EQ(t.current, 0);
  t.speed = 1e30f;
  t.Advance(1e30f); // the step itself is infinite: ignored
  EXPECT_EQ(t.current, 0);
  t.speed = 1;
  t.Advance(NAN); // ignored
  t.Advance(kInf);
  EXPECT_EQ(t.current, 0);
  EXPECT_TRUE(std::isfinite(t.blend));
}

TEST(Track, CopyAndCameraKeys) {
  krTrackControl a, b;
  SetTimes(a, {0, 2, 4});
  a.keyRate = 10;
  a.Play(1, 3, 2, 0.5f);
  a.Advance(1);
  b.CopyControl(a);
  EXPECT_EQ(Times(b), Times(a));
  EXPECT_EQ(b.key, a.key);
  EXPECT_EQ(b.nextKey, a.nextKey);
  EXPECT_EQ(b.blend, a.blend);
  EXPECT_EQ(b.keyRate, 10);
  EXPECT_EQ(b.current, a.current);
  EXPECT_EQ(b.start, 1);
  EXPECT_EQ(b.end, 3);
  EXPECT_EQ(b.speed, 0.5f);
  EXPECT_EQ(b.loopsLeft, 2);
  EXPECT_EQ(b.loopMode, a.loopMode);
  EXPECT_EQ(b.playFlags, a.playFlags);

  krCameraTrack c;
  c.SetKeyCount(4);
  ASSERT_EQ(c.times.count, 4);
  ASSERT_EQ(c.cameraKeys.count, 4);
  for (int i = 0; i < 4; ++i) {
    c.times[i] = 9;
    c.cameraKeys[i].eye = {9, 9, 9};
    c.cameraKeys[i].header[2] = 9;
  }
  c.SetKeyCount(2);
  c.SetKeyCount(4); // regrown records are new again, not the old contents
  EXPECT_EQ(c.times[1], 9);
  EXPECT_EQ(c.times[3], 0);
  EXPECT_EQ(c.cameraKeys[3].eye, KRVEC3(0, 0, 0));
  EXPECT_EQ(c.cameraKeys[3].header[2], 0);
  c.SetKeyCount(0);
  EXPECT_EQ(c.times.count, 0);
  EXPECT_EQ(c.times.data, nullptr);
  EXPECT_EQ(c.cameraKeys.data, nullptr);
  c.SetKeyCount(-3);
  EXPECT_EQ(c.cameraKeys.count, 0);
}
