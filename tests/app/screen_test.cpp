// `orbin screen` on a virtual X server: the sample screen's widgets take real keyboard and mouse
// input (xdotool), the console echoes into the memo, and a password field's text never shows.
#include "tests/app/window_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

namespace {

using namespace wintest;

std::string SampleScreen() {
  return std::string(ORBIN_SOURCE_DIR) + "/data/samples/widgets.ui";
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

class ScreenWindowTest : public WindowFixture {
protected:
  // The rest of the last line read that begins with `prefix`; none when there is no such line.
  static bool Last(const Orbin& orbin, const std::string& prefix, std::string* rest) {
    std::istringstream lines(orbin.all);
    bool found = false;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind(prefix, 0) == 0) {
        *rest = line.substr(prefix.size());
        found = true;
      }
    return found;
  }
  static bool Widget(const Orbin& orbin, const std::string& name, Box* box) {
    std::string rest;
    if (!Last(orbin, "widget " + name + " ", &rest)) return false;
    char className[64];
    return std::sscanf(rest.c_str(), "%63s %d %d %d %d", className, &box->x, &box->y, &box->w,
                       &box->h) == 5;
  }
  // An xdotool command, then a wait until a line with the prefix says `want`.
  bool After(Orbin& orbin, const std::string& command, const std::string& prefix,
             const std::string& want) {
    if (RunTool(x.display, "xdotool " + command) != 0) return false;
    return orbin.WaitFor(
        [&](const Report&) {
          std::string rest;
          return Last(orbin, prefix, &rest) && rest == want;
        },
        nullptr);
  }
  static std::string ClickAt(int px, int py) {
    return "mousemove " + std::to_string(px) + " " + std::to_string(py) + " click 1";
  }
};

TEST_F(ScreenWindowTest, TheSampleScreensFieldsTakeTypingAndTheConsoleEchoesIntoTheMemo) {
  Orbin orbin(x.display, {"screen", SampleScreen()}, Env());
  ASSERT_TRUE(
      orbin.WaitFor([](const Report& r) { return r.frame >= 10 && r.nodes == 39; }, nullptr))
      << orbin.all;
  Box name, password, console;
  ASSERT_TRUE(Widget(orbin, "NameEdit", &name)) << orbin.all;
  ASSERT_TRUE(Widget(orbin, "Password", &password)) << orbin.all;
  ASSERT_TRUE(Widget(orbin, "Console", &console)) << orbin.all;
  std::string memo;
  ASSERT_TRUE(Last(orbin, "memo Echo ", &memo));
  EXPECT_EQ(memo, "5 here.");

  // ASCII typed into the edit field, a U among it (which would otherwise reload the screen).
  EXPECT_TRUE(
      After(orbin, ClickAt(name.x + name.w / 2, name.y + name.h / 2), "text NameEdit ", ""));
  EXPECT_TRUE(After(orbin, "type --delay 40 'Hello U 42'", "text NameEdit ", "Hello U 42"))
      << orbin.all;
  EXPECT_TRUE(After(orbin, "key BackSpace BackSpace", "text NameEdit ", "Hello U ")) << orbin.all;

  // The console's command field runs along its bottom; Enter echoes the command.
  const std::string field = ClickAt(console.x + console.w / 2, console.y + console.h - 10);
  EXPECT_TRUE(After(orbin, field + " type --delay 40 'say hi'", "memo Echo ", "5 here."));
  EXPECT_TRUE(After(orbin, "key Return", "memo Echo ", "6 say hi")) << orbin.all;
  EXPECT_TRUE(After(orbin, "type --delay 40 'ls -l'", "memo Echo ", "6 say hi"));
  EXPECT_TRUE(After(orbin, "key Return", "memo Echo ", "7 ls -l")) << orbin.all;

  // A click on the list's fourth row selects that node.
  Box nodes;
  ASSERT_TRUE(Widget(orbin, "Nodes", &nodes));
  EXPECT_TRUE(After(orbin, ClickAt(nodes.x + 40, nodes.y + 1 + 3 * 18 + 9), "list Nodes ",
                    "39 3 Dana Kowalski"))
      << orbin.all;

  // A password is typed like any text but never reported.
  RunTool(x.display, "xdotool " + ClickAt(password.x + 20, password.y + password.h / 2));
  EXPECT_TRUE(After(orbin, "type --delay 40 secret9", "text Password ", "(hidden)"));
  orbin.WaitFor([](const Report&) { return false; }, nullptr, 500);
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
  EXPECT_EQ(orbin.all.find("secret9"), std::string::npos);
  std::string screens;
  ASSERT_TRUE(Last(orbin, "frame ", &screens));
  EXPECT_NE(screens.find(" screens 1 "), std::string::npos) << "the U was typed, not a reload";
}

TEST_F(ScreenWindowTest, CopyAndPasteGoBetweenTwoFieldsThroughTheDesktopsClipboard) {
  Orbin orbin(x.display, {"screen", SampleScreen()}, Env());
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10; }, nullptr)) << orbin.all;
  Box name, copy, password;
  ASSERT_TRUE(Widget(orbin, "NameEdit", &name)) << orbin.all;
  ASSERT_TRUE(Widget(orbin, "CopyEdit", &copy));
  ASSERT_TRUE(Widget(orbin, "Password", &password));
  const std::string intoName = ClickAt(name.x + name.w / 2, name.y + name.h / 2);
  const std::string intoCopy = ClickAt(copy.x + copy.w / 2, copy.y + copy.h / 2);

  EXPECT_TRUE(After(orbin, intoName + " type --delay 40 'copy me'", "text NameEdit ", "copy me"));
  // Ctrl+A selects all, Ctrl+C copies; in the other field Ctrl+V pastes, twice.
  RunTool(x.display, "xdotool key ctrl+a ctrl+c");
  EXPECT_TRUE(After(orbin, intoCopy + " key ctrl+v", "text CopyEdit ", "copy me")) << orbin.all;
  EXPECT_TRUE(After(orbin, "key ctrl+v", "text CopyEdit ", "copy mecopy me")) << orbin.all;
  // Ctrl+X cuts: the field empties and a paste brings the text back.
  EXPECT_TRUE(After(orbin, "key ctrl+a ctrl+x", "text CopyEdit ", "")) << orbin.all;
  EXPECT_TRUE(After(orbin, "key ctrl+v", "text CopyEdit ", "copy mecopy me")) << orbin.all;

  // A password field copies nothing: the clipboard keeps what it held.
  RunTool(x.display, "xdotool " + ClickAt(password.x + 20, password.y + password.h / 2) +
                         " type --delay 40 hunter2");
  RunTool(x.display, "xdotool key ctrl+a ctrl+c ctrl+x");
  EXPECT_TRUE(After(orbin, intoName + " key End ctrl+v", "text NameEdit ", "copy mecopy mecopy me"))
      << orbin.all;
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
  EXPECT_EQ(orbin.all.find("hunter2"), std::string::npos);
}

} // namespace
