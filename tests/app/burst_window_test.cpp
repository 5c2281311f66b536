// The burst in the window: a real Alt-click (xdotool) on a node's label blows the other nodes away
// and the effect's additive glow shows on the screen until it ends.
#include "tests/app/window_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace wintest;

using BurstWindowTest = WindowFixture;

// The glow's colours: light blue sparks turning cream and brown over the dark view, tinted where
// label texts are white and the ribbons and the selection ring grey. The hover frame's yellow is
// left out.
bool Glow(int r, int g, int b) {
  const bool tinted = std::max({r, g, b}) > 90 && std::abs(r - b) > 25;
  const bool hoverYellow = r > 150 && g > 150 && b < 90;
  return tinted && !hoverYellow;
}

} // namespace

TEST_F(BurstWindowTest, AltClickOnANodeBlowsTheOthersAwayAndShowsTheGlow) {
  auto env = Env();
  env.push_back({"ORBIN_TEST_TRACK", "profile.php?id="});
  Orbin orbin(x.display, {Sample()}, env);
  Report r;
  // The camera glides onto the loaded graph first: wait until the tracked label stands still.
  ButtonRect last;
  int still = 0;
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report& r) {
        const ButtonRect& t = orbin.track;
        still = t.w > 0 && t.x == last.x && t.y == last.y ? still + 1 : 0;
        last = t;
        return r.frame >= 60 && still >= 3;
      },
      &r))
      << orbin.all;
  EXPECT_EQ(orbin.effects, 0);
  const int vx = orbin.window.viewX, vy = orbin.window.viewY;
  krImage before;
  ASSERT_TRUE(Screenshot(x.display, tmp / "before.png", &before));
  const int glowBefore = CountPixels(before, vx, vy + 20, vx + r.width, vy + r.height, Glow);
  const double spreadBefore = orbin.spread;

  const ButtonRect box = orbin.track;
  const std::string at =
      std::to_string(box.x + box.w / 2) + " " + std::to_string(box.y + box.h / 2);
  ASSERT_EQ(
      RunTool(x.display, "xdotool mousemove " + at + " sleep 0.3 keydown alt click 1 keyup alt"),
      0);
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.effects >= 1; }, &r))
      << "the effect runs: " << orbin.all;
  krImage during;
  int glowDuring = 0;
  EXPECT_TRUE(WaitForScreen(
      x.display, tmp / "during.png",
      [&](const krImage& s) {
        glowDuring = CountPixels(s, vx, vy + 20, vx + r.width, vy + r.height, Glow);
        return glowDuring > glowBefore + 500;
      },
      &during))
      << glowBefore << " glowing pixels before, " << glowDuring << " during";
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.effects == 0; }, &r))
      << "the effect ends: " << orbin.all;
  EXPECT_GT(orbin.spread, spreadBefore * 1.2) << "the other nodes flew away";
  EXPECT_EQ(orbin.selected.name, "") << "an Alt-click does not select";
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}
