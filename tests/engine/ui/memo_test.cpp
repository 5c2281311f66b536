// Memos (and, with the edit field, consoles): lines laid out in the text area, the scroll range
// by text rows, the lines placed from the bar's value, keys, files, copies and write-back.
#include "engine/ui/kr_uiconsole.h"
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uimemo.h"
#include "engine/ui/kr_uiscroll.h"
#include "tests/engine/render/support/grid_font.h"
#include "tests/engine/ui/ui_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixed character size of the grid font lets the tests work out rows and wrapping by hand: a
// text area of 100 holds 100 / 16 = 6 whole rows and 100 / 8 = 12 characters across. The console
// tests derive from this fixture and use the same font and manager.
class MemoTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    device.AddFont(new GridFont); // font 0: lines 16 high, characters 8 wide
    mgr.Init();
  }
  // A memo whose text area is 100 high and 100 wide (the bar takes 16 of the client's 116).
  krUIMemo* MakeMemo(const std::string& extra = "", const std::string& memoName = "M") {
    // A border of 1 on each side turns 118 by 102 into a client of 116 by 100. The extra keys must
    // end in a newline, as the brace follows them directly.
    LoadText(mgr, "Object Memo\n{\nName " + memoName + "\nRectWH 0 0 118 102\n" + extra + "}\n");
    auto* memo = dynamic_cast<krUIMemo*>(mgr.FindByName(memoName.c_str()));
    EXPECT_NE(memo, nullptr);
    return memo;
  }
  // Texts come out in the order of the list, so front() is the top line of the view and back() the
  // bottom one.
  static std::vector<std::string> ShownTexts(const kr::List<krUILine*>& shown) {
    std::vector<std::string> out;
    for (krUILine* line : shown) out.push_back(line->text.GetText());
    return out;
  }
  krUIMgr mgr;
};

TEST_F(MemoTest, TheBarCountsTheRowsThatDoNotFitAndTheViewStartsAtItsValue) {
  krUIMemo* memo = MakeMemo();
  ASSERT_NE(memo, nullptr);
  EXPECT_FLOAT_EQ(memo->textH, 100);
  EXPECT_FLOAT_EQ(memo->textW, 100);
  for (int i = 1; i <= 10; ++i) memo->AddLine(("line" + std::to_string(i)).c_str());
  // Six rows of 16 fit in 100; the seventh from the bottom would stick out.
  EXPECT_EQ(memo->scrollH->max, 4);
  // The range is 10 - 6 = 4 rows, so the last value skips line1 to line4 and puts line5 on top.
  // The six lines left end at 6 * 16 = 96, inside the area.
  memo->scrollH->SetValue(4);
  ASSERT_EQ(memo->shownLines.count, 6);
  EXPECT_EQ(ShownTexts(memo->shownLines).front(), "line5");
  EXPECT_EQ(ShownTexts(memo->shownLines).back(), "line10");
  EXPECT_FLOAT_EQ(memo->shownLines[0]->text.y, memo->textRect.top);
  // FindTopLine returns the line's index and writes the row within that line through its argument.
  // Starting from -1 shows that the row was really written.
  int32_t row = -1;
  EXPECT_EQ(memo->FindTopLine(row), 4);
  EXPECT_EQ(row, 0);
  // At 0 the view stops after the line that reaches the bottom (the seventh, cut by its clip).
  memo->scrollH->SetValue(0);
  // Six lines end at 96, short of 100, so a seventh is taken, from 96 to 112.
  EXPECT_EQ(memo->shownLines.count, 7);
}

TEST_F(MemoTest, TheBarsArrowsAndThumbMoveTheViewByRows) {
  krUIMemo* memo = MakeMemo();
  ASSERT_NE(memo, nullptr);
  for (int i = 1; i <= 10; ++i) memo->AddLine(("line" + std::to_string(i)).c_str());
  const KRRECTF down = memo->scrollH->arrow2->rect;
  const int ax = int((down.left + down.right) / 2), ay = int((down.top + down.bottom) / 2);
  struct Step {
    uint32_t message;
    int x, y;
    win::WParam keys;
    float value;
    const char* top;
  };
  // The steps are one continuous run, each starting from the state the last one left. A press on
  // the arrow keeps the value and the release adds 1. The press at 40 also keeps the value at 2,
  // so the return to 0 comes from the drag.
  const Step script[] = {
      {win::kMouseMove, ax, ay, 0, 0, "line1"},
      {win::kLButtonDown, ax, ay, win::kMkLButton, 0, "line1"},
      {win::kLButtonUp, ax, ay, 0, 1, "line2"}, // a click steps on release
      {win::kLButtonDown, ax, ay, win::kMkLButton, 1, "line2"},
      {win::kLButtonUp, ax, ay, 0, 2, "line3"},
      // A drag on the track to its top end goes back to the first row.
      {win::kMouseMove, ax, 40, 0, 2, "line3"},
      {win::kLButtonDown, ax, 40, win::kMkLButton, 2, "line3"},
      {win::kMouseMove, ax, 0, win::kMkLButton, 0, "line1"},
      {win::kLButtonUp, ax, 0, 0, 0, "line1"},
  };
  for (const Step& s : script) {
    SCOPED_TRACE(std::to_string(s.message) + " at " + std::to_string(s.y));
    Send(mgr, s.message, s.x, s.y, s.keys);
    EXPECT_EQ(memo->scrollH->value, s.value);
    // This stops the test before the first shown line is read from an empty list.
    ASSERT_GT(memo->shownLines.count, 0);
    EXPECT_STREQ(memo->shownLines[0]->text.GetText(), s.top);
  }
}

TEST_F(MemoTest, WrappedLinesScrollByRowsAndEmptyLinesTakeOneRow) {
  krUIMemo* memo = MakeMemo();
  ASSERT_NE(memo, nullptr);
  // 12 characters of 8 in 100: "aaaa bbbb cccc dddd" wraps into rows.
  const int32_t wrapped = memo->AddLine("aaaa bbbb cccc dddd eeee ffff");
  memo->AddLine("");
  memo->AddLine("last");
  // The count is read from the text so that the checks below do not depend on where it breaks.
  // With 29 characters and at most 12 across, it takes at least three rows.
  const int32_t rows = memo->lines[wrapped]->text.GetLineCount();
  ASSERT_GE(rows, 2);
  // The height of a line covers its wrapped rows, which is what lets the bar count rows instead of
  // lines.
  EXPECT_FLOAT_EQ(memo->lines[wrapped]->height, 16.0f * float(rows));
  EXPECT_FLOAT_EQ(memo->lines[1]->height, 16);
  // Everything fits: an empty line that fits is not hidden.
  EXPECT_EQ(memo->scrollH->max, 0);

  for (int i = 0; i < 6; ++i) memo->AddLine("");
  memo->scrollH->SetValue(1); // the wrapped line's second row on top
  int32_t row = -1;
  EXPECT_EQ(memo->FindTopLine(row), 0);
  EXPECT_EQ(row, 1);
  // Scrolling into a wrapped line moves its whole text up: with row 1 on top, the text starts 1 *
  // 16 above the area and row 0 falls outside it.
  EXPECT_FLOAT_EQ(memo->shownLines[0]->text.y, memo->textRect.top - 16);
  memo->scrollH->SetValue(float(rows)); // the first empty line on top
  EXPECT_EQ(memo->FindTopLine(row), 1);
  EXPECT_EQ(row, 0);
  // rows + 8 rows in all, six fit.
  EXPECT_EQ(memo->scrollH->max, float(rows + 8 - 6));
}

TEST_F(MemoTest, KeysAddAndColourLinesAndAutoScrollFollowsTheLast) {
  // Both Line and Text add a line here. LineColor 1 replaces the blue of the second line with
  // green, while LineColor 7 names a line that does not exist and must change nothing.
  krUIMemo* memo = MakeMemo("AutoScroll true\nLine RGBA(255,0,0,255) first words\n"
                            "Text RGBA(0,0,255,255) second\nLineColor 1 RGBA(0,255,0,255)\n"
                            "LineColor 7 RGBA(0,255,0,255)\n");
  ASSERT_NE(memo, nullptr);
  ASSERT_EQ(memo->lines.count, 2);
  EXPECT_STREQ(memo->lines[0]->text.GetText(), "first"); // a line in a file is one word
  EXPECT_EQ(memo->lines[0]->text.nodes[0].colors[0], device.MakeColor(255, 0, 0, 255));
  EXPECT_EQ(memo->lines[1]->text.nodes[0].colors[2], device.MakeColor(0, 255, 0, 255));
  EXPECT_TRUE(memo->IsAutoScroll());
  for (int i = 0; i < 10; ++i) memo->AddLine("more");
  EXPECT_GT(memo->scrollH->max, 0);
  // Twelve rows with six fitting give a range of 6, and the value has to follow each time the
  // range grows.
  EXPECT_EQ(memo->scrollH->value, memo->scrollH->max);
  memo->DeleteLine(0);
  memo->DeleteLine(99);
  // 2 + 10 lines less the one deleted; index 99 is out of range and removes nothing.
  EXPECT_EQ(memo->lines.count, 11);
  memo->ClearLines();
  EXPECT_EQ(memo->lines.count, 0);
  // The shown list points at the memo's lines, so clearing must empty it too, or the next paint
  // would follow pointers to lines that are gone.
  EXPECT_EQ(memo->shownLines.count, 0);
  EXPECT_EQ(memo->scrollH->max, 0);
}

TEST_F(MemoTest, FilesBecomeLinesAndAMissingFileChangesNothing) {
  TempDir tmp;
  const std::string file = tmp.Write("notes.txt", "one\r\n\r\nthree\n");
  // The capture has to exist before the memo is loaded, since the missing file is reported while
  // its key is read.
  LogCapture log;
  krUIMemo* memo = MakeMemo("File " + file + "\nFile " + tmp / "missing.txt" + "\n");
  ASSERT_NE(memo, nullptr);
  // Both kinds of line end are accepted, the blank line in the middle is kept as an empty line,
  // and the newline at the end does not start a fourth.
  ASSERT_EQ(memo->lines.count, 3);
  EXPECT_STREQ(memo->lines[0]->text.GetText(), "one");
  EXPECT_STREQ(memo->lines[1]->text.GetText(), "");
  EXPECT_STREQ(memo->lines[2]->text.GetText(), "three");
  EXPECT_EQ(log.Count("File not Found:" + tmp / "missing.txt"), 1);
}

TEST_F(MemoTest, OnlyTheShownLinesAreDrawnNotTheMemosOwnText) {
  krUIMemo* memo = MakeMemo("Text RGBA(0,0,0,255) x\n");
  ASSERT_NE(memo, nullptr);
  // This text would add glyphs to the count below if the memo painted it as an ordinary window
  // does.
  memo->SetText("caption");
  for (int i = 0; i < 20; ++i) memo->AddLine("ab");
  // Value 3 scrolls past the single-glyph "x" at index 0, leaving lines of two glyphs in view.
  memo->scrollH->SetValue(3);
  device.ClearCalls();
  // Painting the text directly keeps the drawing of the bar out of the recorded calls.
  memo->PaintText();
  // Two glyphs per line, each line drawn once; the last line sticks out and is clipped away.
  int glyphs = 0;
  for (const defDeviceCall& call : device.Calls())
    if (call.name == "DrawRect" && call.texture >= 1000) ++glyphs;
  ASSERT_EQ(memo->shownLines.count, 7);
  EXPECT_EQ(glyphs, 2 * 6);
}

TEST_F(MemoTest, SavedMemosWriteOnlyTheBarAndClonesCopyTheLines) {
  krUIMemo* memo = MakeMemo("Line RGBA(0,0,0,255) kept\n");
  ASSERT_NE(memo, nullptr);
  const std::string saved = SaveText(mgr);
  EXPECT_NE(saved.find("Object Memo\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Param ScrollH\r\n{\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("kept"), std::string::npos);
  krUIMgr other;
  other.Init();
  LoadText(other, saved);
  auto* back = dynamic_cast<krUIMemo*>(other.FindByName("M"));
  ASSERT_NE(back, nullptr);
  // The saved block sets up the bar the new memo already has, so there is still one child.
  EXPECT_EQ(back->children.count, 1);
  EXPECT_EQ(back->lines.count, 0);

  krUIWin* cloneWin = memo->Clone();
  auto* clone = dynamic_cast<krUIMemo*>(cloneWin);
  ASSERT_NE(clone, nullptr);
  // A clone carries the lines over, unlike a saved file, which leaves them out.
  ASSERT_EQ(clone->lines.count, 1);
  EXPECT_STREQ(clone->lines[0]->text.GetText(), "kept");
  EXPECT_EQ(clone->children.count, 1);
  EXPECT_EQ(clone->children[0], clone->scrollH);
  delete cloneWin;
}

// ---- Console ---------------------------------------------------------------------------------

class ConsoleTest : public MemoTest {
protected:
  krUIConsole* MakeConsole(const std::string& extra = "") {
    LoadText(mgr, "Object Console\n{\nName C\nRectWH 0 0 218 142\nTextColor RGBA(0,200,0,255)\n" +
                      extra + "}\n");
    auto* console = dynamic_cast<krUIConsole*>(mgr.FindByName("C"));
    EXPECT_NE(console, nullptr);
    return console;
  }
  // Characters go through the manager to the window with the focus, so a test must set the focus
  // first. The unsigned type keeps a byte such as 0xA4 at 164; a signed char would be extended to
  // a negative value.
  void Type(const std::string& bytes) {
    for (unsigned char c : bytes) mgr.OnMessage(nullptr, win::kChar, c, 0);
  }
  // Texts follow lineOrder, oldest first, which differs from the order of storage once the pool
  // has wrapped round.
  static std::vector<std::string> OrderTexts(krUIConsole* console) {
    std::vector<std::string> out;
    for (krUILine* line : console->lineOrder) out.push_back(line->text.GetText());
    return out;
  }
};

TEST_F(ConsoleTest, EnterInTheFieldAddsTheCommandCallsBackThenEmptiesTheField) {
  krUIConsole* console = MakeConsole();
  ASSERT_NE(console, nullptr);
  // The field along the bottom, the bar on the right above it; lines in what is left.
  EXPECT_FLOAT_EQ(console->commandEdit->rect.bottom - console->commandEdit->rect.top, 20);
  // The border leaves a client of 216 by 140; the field takes 20 from its height and the bar 16
  // from its width.
  EXPECT_FLOAT_EQ(console->textH, 140 - 20);
  EXPECT_FLOAT_EQ(console->textW, 216 - 16);
  std::vector<std::string> seen;
  // The callback reads the command from the field itself, so this also checks that the field is
  // emptied after the call and not before. The lambda captures nothing; the vector reaches it
  // through the bound pointer.
  console->onCommand.Bind(&seen, [](void* out, krUIWin* w, int32_t) {
    auto* c = dynamic_cast<krUIConsole*>(w);
    static_cast<std::vector<std::string>*>(out)->push_back(c ? c->commandEdit->GetText() : "?");
  });
  mgr.SetFocusWin(console->commandEdit);
  // The lines and calls are running totals, because neither the console nor the list of seen
  // commands is cleared between steps.
  struct Step {
    std::string typed;
    std::vector<std::string> lines, calls;
    std::string field;
  };
  // "\xA4\x40" is one double-byte character typed as two character messages.
  const Step script[] = {
      {"help", {}, {}, "help"},
      {"\r", {"help"}, {"help"}, ""},
      {"\r", {"help"}, {"help"}, ""}, // an empty field adds nothing
      {"a\xA4", {"help"}, {"help"}, "a"},
      {"\x40\r", {"help", "a\xA4\x40"}, {"help", "a\xA4\x40"}, ""},
  };
  for (const Step& s : script) {
    SCOPED_TRACE(s.typed);
    Type(s.typed);
    EXPECT_EQ(OrderTexts(console), s.lines);
    EXPECT_EQ(seen, s.calls);
    // After "a\xA4" the field still reads "a": the first byte of a double-byte character is held
    // back until its second byte arrives, so half a character cannot enter the text.
    EXPECT_STREQ(console->commandEdit->GetText(), s.field.c_str());
  }
  krUILine* help = console->lineOrder[0];
  EXPECT_EQ(help->text.font, 0);
  EXPECT_EQ(help->text.nodes[0].colors[0], device.MakeColor(0, 200, 0, 255));
  EXPECT_EQ(console->lineOrder[1]->text.nodes.count, 2); // 'a' and the whole character
  // The field's limit is 80 bytes.
  Type(std::string(100, 'x'));
  EXPECT_EQ(std::string(console->commandEdit->GetText()).size(), 80u);
}

TEST_F(ConsoleTest, AFullPoolReusesTheOldestLineAndTheViewStaysAtTheBottom) {
  krUIConsole* console = MakeConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->GetMaxLines(), 24);
  // One line more than the pool's 24, so the last call has to take over the storage of "l1".
  for (int i = 1; i <= 25; ++i) console->AddLine(("l" + std::to_string(i)).c_str(), nullptr, 0);
  ASSERT_EQ(console->lineOrder.count, 24);
  // Lines stay in their slots and the order is what turns: slot 1 is now the oldest and slot 0,
  // refilled with "l25", the newest.
  EXPECT_EQ(console->lineOrder[0], console->PoolLine(1));  // the former second line
  EXPECT_EQ(console->lineOrder[23], console->PoolLine(0)); // the first line's storage
  EXPECT_STREQ(console->PoolLine(0)->text.GetText(), "l25");
  EXPECT_GT(console->scrollH->max, 0);
  EXPECT_EQ(console->scrollH->value, console->scrollH->max);
  EXPECT_STREQ(console->shownLines[console->shownLines.count - 1]->text.GetText(), "l25");

  console->SetMaxLines(5);
  // Both lists point into the pool, so resizing it has to empty them. Filling then starts again at
  // slot 0.
  EXPECT_EQ(console->lineOrder.count, 0);
  EXPECT_EQ(console->shownLines.count, 0);
  EXPECT_EQ(console->AddLine("first", nullptr, 0), console->PoolLine(0));
  console->ClearLines();
  EXPECT_EQ(console->lineOrder.count, 0);
}

TEST_F(ConsoleTest, PoolSizesFromFilesStaySound) {
  LogCapture log;
  krUIConsole* none = MakeConsole("MaxLine 0\n");
  ASSERT_NE(none, nullptr);
  // With an empty pool there is no oldest line to reuse, so AddLine returns null and callers that
  // use its result must allow for that.
  EXPECT_EQ(none->AddLine("dropped", nullptr, 0), nullptr);
  EXPECT_EQ(none->lineOrder.count, 0);
  // Each console is deleted before the next is made because they share the name "C", by which
  // MakeConsole looks them up.
  delete none;
  krUIConsole* negative = MakeConsole("MaxLine -7\n");
  ASSERT_NE(negative, nullptr);
  // A negative size becomes 0 instead of reaching the allocation.
  EXPECT_EQ(negative->GetMaxLines(), 0);
  delete negative;
  krUIConsole* huge = MakeConsole("MaxLine 2000000000\n");
  ASSERT_NE(huge, nullptr);
  // The size is capped before the pool is made, and the log tells the file's writer which number
  // was kept.
  EXPECT_EQ(huge->GetMaxLines(), krUIConsole::kMostLines);
  EXPECT_TRUE(log.Contains("Console MaxLine 2000000000 is too many, 65536 kept"));
}

TEST_F(ConsoleTest, SavedConsolesWriteTheirTwoPartsAndClonesKeepThemInOrder) {
  krUIConsole* console = MakeConsole("MaxLine 7\nParam Command\n{\nMaxLength 12\n}\n");
  ASSERT_NE(console, nullptr);
  // The Param Command block reaches the field made at construction, and its limit must survive
  // both saving and cloning.
  EXPECT_EQ(console->commandEdit->maxLength, 12);
  console->AddLine("not saved", nullptr, 0);
  const std::string saved = SaveText(mgr);
  EXPECT_NE(saved.find("Param ScrollH\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Param Command\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("MaxLength 12"), std::string::npos);
  EXPECT_EQ(saved.find("not saved"), std::string::npos);
  // A field written as an ordinary child would come back as a second field on loading.
  EXPECT_EQ(saved.find("Object Edit"), std::string::npos);

  krUIWin* cloneWin = console->Clone();
  auto* clone = dynamic_cast<krUIConsole*>(cloneWin);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetMaxLines(), 7);
  // Unlike a memo's clone, a console's clone starts without lines and takes over the pool size
  // alone.
  EXPECT_EQ(clone->lineOrder.count, 0);
  EXPECT_EQ(clone->commandEdit->maxLength, 12);
  ASSERT_EQ(clone->children.count, 2);
  // Exactly the bar and then the field: cloning must not add copies beside the parts the new
  // console makes for itself, and its pointers must refer to its own children.
  EXPECT_EQ(clone->children[0], clone->scrollH);
  EXPECT_EQ(clone->children[1], clone->commandEdit);
  delete cloneWin;
}

} // namespace
