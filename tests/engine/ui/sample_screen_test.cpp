// The sample screen data/samples/widgets.ui: it loads without a bad line, holds one of each
// widget class, draws, and comes back the same after Save and a reload.
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Takes one screen through load, draw, save and reload, and judges the round trip by counting
// window classes in both trees. ReadSample supplies the text for the first manager, and Classes
// sums up each tree for the comparison.
std::string ReadSample() {
  std::ifstream in(std::string(ORBIN_SOURCE_DIR) + "/data/samples/widgets.ui", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // A file that cannot be opened gives an empty string, which the test catches before loading.
  return s.str();
}

void Classes(krUIWin* w, std::multiset<std::string>& out) {
  // Counts are kept, order and nesting are not: a lost second button shows, a moved one does not.
  out.insert(w->GetClassName());
  for (krUIWin* child : w->children) Classes(child, out);
}

class SampleScreenTest : public UITest {};

TEST_F(SampleScreenTest, HoldsEveryWidgetClassDrawsAndSavesBackTheSame) {
  const std::string text = ReadSample();
  ASSERT_FALSE(text.empty());
  krUIMgr mgr;
  mgr.Init();
  LogCapture log;
  LoadText(mgr, text, "widgets.ui");
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
  }
  std::multiset<std::string> classes;
  Classes(mgr.root, classes);
  for (const char* name : {"Panel", "Button", "Check", "ScrollW", "ScrollH", "Edit", "Memo",
                           "Console", "List", "Form"})
    EXPECT_GT(classes.count(name), 0u) << name;
  device.ClearCalls();
  mgr.Draw();
  EXPECT_GT(device.Count("DrawRect"), 20);

  krUIMgr back;
  back.Init();
  LoadText(back, SaveText(mgr), "saved.ui");
  std::multiset<std::string> again;
  Classes(back.root, again);
  EXPECT_EQ(again, classes);
}

} // namespace
