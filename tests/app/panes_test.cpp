// The main frame's panes moved by real pointer input: the "Html" caption dragged onto the 3D
// view's left edge docks it at the left, a drag of the splitter bar changes the panes' shares,
// and --dump-panes writes the tree as it is when the window closes.
#include "tests/app/window_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace wintest;

using PanesTest = WindowFixture;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string At(int x, int y) {
  return std::to_string(x) + " " + std::to_string(y);
}

// A press at `from`, moves in steps, and the release at `to`.
std::string Drag(int fromX, int fromY, int toX, int toY) {
  std::string command = "xdotool mousemove " + At(fromX, fromY) + " sleep 0.2 mousedown 1";
  for (int step = 1; step <= 8; ++step)
    command += " sleep 0.05 mousemove " +
               At(fromX + (toX - fromX) * step / 8, fromY + (toY - fromY) * step / 8);
  return command + " sleep 0.3 mouseup 1";
}

} // namespace

TEST_F(PanesTest, DraggingTheHtmlCaptionToTheViewsLeftEdgeDocksItThereAndTheSplitterSharesAgain) {
  const std::string dump = tmp / "panes.txt";
  // A start page that fails at once: no name to resolve.
  Orbin orbin(x.display, {"--dump-panes", dump, "--start-page", "http://127.0.0.1:1/"}, Env());
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report&) { return orbin.panes.count("Html") && orbin.panes.count("3DView"); },
      nullptr))
      << orbin.all;
  const PaneRect html = orbin.panes["Html"], view = orbin.panes["3DView"];
  ASSERT_LT(view.right, html.left) << "Html starts at the right of the view";
  const double startShare = (double)(view.right - view.left) / (html.right - view.left);
  EXPECT_NEAR(startShare, 0.8, 0.02);

  // The caption's middle onto the view, a few pixels in from its left edge, half way down.
  const int viewMiddle = view.bottom + 300;
  ASSERT_EQ(RunTool(x.display, Drag((html.left + html.right) / 2, (html.top + html.bottom) / 2,
                                    view.left + 6, viewMiddle)),
            0);
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report&) { return orbin.panes["Html"].right < orbin.panes["3DView"].left; },
      nullptr))
      << "Html is left of the view now: " << orbin.all;
  const PaneRect leftHtml = orbin.panes["Html"], rightView = orbin.panes["3DView"];
  // It took a part of the width (the left third of the view's area as its first size), not all.
  const double leftShare =
      (double)(leftHtml.right - leftHtml.left) / (rightView.right - leftHtml.left);
  EXPECT_GT(leftShare, 0.15);
  EXPECT_LT(leftShare, 0.4);

  // The bar between them, dragged 120 pixels to the right.
  const PaneRect bar = orbin.splitter;
  ASSERT_GT(bar.right, bar.left);
  const int barX = (bar.left + bar.right) / 2, barY = (bar.top + bar.bottom) / 2;
  ASSERT_EQ(RunTool(x.display, Drag(barX, barY, barX + 120, barY)), 0);
  ASSERT_TRUE(
      orbin.WaitFor([&](const Report&) { return orbin.splitter.left >= bar.left + 110; }, nullptr))
      << "the bar moved: " << orbin.all;
  EXPECT_LE(orbin.splitter.left, bar.left + 130);
  const PaneRect wider = orbin.panes["Html"];
  EXPECT_NEAR(wider.right - wider.left, leftHtml.right - leftHtml.left + 120, 10);
  // The 3D view goes on drawing at its new place and size.
  const long long at = orbin.lastFrame;
  Report drawn;
  EXPECT_TRUE(orbin.WaitFor(
      [&](const Report& n) {
        const PaneRect& now = orbin.panes["3DView"];
        return n.frame > at + 20 && std::abs(n.width - (now.right - now.left)) <= 4;
      },
      &drawn))
      << orbin.all;
  EXPECT_GT(orbin.window.viewX, wider.right) << "the view is right of Html";

  // The tree as it is when the window closes: Html first, then the view, side by side.
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
  const std::string tree = ReadText(dump);
  ASSERT_EQ(tree.rfind("Container:<Splitter Horizon>\r\n{\r\n\tPane:<Html> (0,0,", 0), 0u) << tree;
  const size_t viewLine = tree.find("\tPane:<3DView> (");
  ASSERT_NE(viewLine, std::string::npos) << tree;
  int l = 0, t = 0, r = 0, b = 0;
  ASSERT_EQ(std::sscanf(tree.c_str() + tree.find('(', tree.find("Html")), "(%d,%d,%d,%d)", &l, &t,
                        &r, &b),
            4);
  EXPECT_NEAR(r - l, wider.right - wider.left, 4) << tree;
  EXPECT_EQ(tree.substr(tree.size() - 3), "}\r\n");
}
