// The burst in the window: real Alt-clicks (xdotool) on a node's label blow the other nodes away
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
  // Three people close together: the view frames them near, so the glow is large on the screen.
  const std::string graph =
      tmp.Write("three.txt", "Node a\n{\n\tHyperLink http://social.example/profile.php?id=1\n"
                             "\tType 0\n\tPos 0 0 0\n\tInfo Anna\n}\n"
                             "Node b\n{\n\tType 0\n\tPos 10 0 0\n\tInfo Bert\n}\n"
                             "Node c\n{\n\tType 0\n\tPos 0 10 0\n\tInfo Cora\n}\n");
  auto env = Env();
  env.push_back({"ORBIN_TEST_TRACK", "profile.php?id=1"});
  Orbin orbin(x.display, {graph}, env);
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
  // Two Alt-clicks on the node, the second when the first effect is well under way: the bursting
  // node itself is not pushed, so its label is still under the pointer. A slow build may take a
  // while over the first burst's frame (the effect file and its picture load), so the glow is
  // looked for from the second click on, in screenshots back to back: it is brightest at first.
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove " + at +
                                   " sleep 0.3 keydown alt click 1 sleep 0.7 click 1 keyup alt"),
            0);
  int glowDuring = 0;
  const auto end = Clock::now() + std::chrono::seconds(8);
  krImage during;
  while (Clock::now() < end && glowDuring <= glowBefore + 500) {
    if (!Screenshot(x.display, tmp / "during.png", &during)) continue;
    glowDuring =
        std::max(glowDuring, CountPixels(during, vx, vy + 20, vx + r.width, vy + r.height, Glow));
  }
  EXPECT_GT(glowDuring, glowBefore + 500)
      << glowBefore << " glowing pixels before, at most " << glowDuring << " during";
  // The reports of those frames are read in order: the effect ran, then ended.
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.effects >= 1; }, &r))
      << "the effect runs: " << orbin.all;
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.effects == 0; }, &r))
      << "the effect ends: " << orbin.all;
  EXPECT_GT(orbin.spread, spreadBefore * 1.2) << "the other nodes flew away";
  EXPECT_EQ(orbin.selected.name, "") << "an Alt-click does not select";
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}
