// Edit fields: scripted keys and characters (double-byte input included), the length limit, the
// clipboard through a fake host, password safety, mouse selection, caret drawing, the composition
// window's place, copies and write-back.
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uitexthost.h"
#include "tests/engine/render/support/grid_font.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The clipboard and input method of a host, in memory.
struct FakeTextHost : krUITextHost {
  std::string clipboard;
  bool hasText = false;
  int sets = 0;
  bool inputMethodOpen = false;
  std::vector<std::pair<float, float>> compositionMoves;

  bool SetClipboardText(const char* bytes, int32_t n) override {
    clipboard.assign(bytes, size_t(n));
    hasText = true;
    ++sets;
    return true;
  }
  bool GetClipboardText(std::string& out) override {
    if (!hasText) return false;
    out = clipboard;
    return true;
  }
  bool IsInputMethodOpen() override { return inputMethodOpen; }
  void MoveComposition(float x, float y) override { compositionMoves.push_back({x, y}); }
};

// One scripted input: a character byte, a key, or a run of character bytes.
struct Input {
  uint32_t message;
  std::string bytes; // kChar: one message per byte
  uint32_t key = 0;  // kKeyDown
};
Input Chars(const std::string& bytes) {
  return {win::kChar, bytes};
}
Input Key(uint32_t vk) {
  return {win::kKeyDown, "", vk};
}
Input Ctrl(char letter) {
  return Chars(std::string(1, char(letter - 'A' + 1)));
}

// "中" (0xA4 0xA4) and "文" (0xA4 0xE5) in code page 950.
const std::string kZhong = "\xA4\xA4", kWen = "\xA4\xE5";

class EditTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    device.AddFont(new GridFont); // font 0: one-byte characters 8 wide, two-byte 16, lines 16
    SetUITextHost(&host);
    mgr.Init();
  }
  void TearDown() override {
    SetUITextHost(nullptr);
    UITest::TearDown();
  }
  // A field at (10, 10) of 300 x 24 with its text at the left: character byte i of one-byte
  // characters starts at x = 11 + 8 i, and the line spans y 14 .. 30.
  krUIEdit* Make(const std::string& lines = "", const char* name = "E") {
    LoadText(mgr, std::string("Object Edit\n{\nName ") + name +
                      "\nRectWH 10 10 300 24\nTextAlignW Left\n" + lines + "}\n");
    auto* e = dynamic_cast<krUIEdit*>(mgr.FindByName(name));
    EXPECT_NE(e, nullptr);
    if (e) Focus(e);
    return e;
  }
  void Focus(krUIEdit* e) { mgr.SetFocusWin(e); }
  void Play(const std::vector<Input>& script) {
    for (const Input& in : script) {
      if (in.message == win::kKeyDown) {
        mgr.OnMessage(nullptr, win::kKeyDown, in.key, 0);
        continue;
      }
      for (char c : in.bytes) mgr.OnMessage(nullptr, win::kChar, uint8_t(c), 0);
    }
  }
  void Mouse(uint32_t message, int x, int y, win::WParam keys = 0) {
    Send(mgr, message, x, y, keys);
  }

  FakeTextHost host;
  krUIMgr mgr;
};

TEST_F(EditTest, ScriptedTypingKeepsCharactersWhole) {
  struct Case {
    const char* what;
    std::string setup; // keyword lines
    std::vector<Input> script;
    std::string text;
    int32_t caret;
  };
  const Case cases[] = {
      {"plain typing", "", {Chars("abc")}, "abc", 3},
      {"full field ignores typing, Backspace still works",
       "MaxLength 3\nText abc\n",
       {Key(win::kVkEnd), Chars("d"), Chars("\b")},
       "ab",
       2},
      {"a double-byte character from two messages",
       "",
       {Chars("a" + kZhong + "b")},
       "a" + kZhong + "b",
       4},
      {"Left and Right step over whole characters",
       "",
       {Chars("a" + kZhong + "b"), Key(win::kVkLeft), Key(win::kVkLeft), Chars("x")},
       "ax" + kZhong + "b",
       2},
      {"Delete removes the whole character at the caret",
       "",
       {Chars("a" + kZhong + "b"), Key(win::kVkHome), Key(win::kVkRight), Key(win::kVkDelete)},
       "ab",
       1},
      {"Backspace removes the whole character before the caret",
       "",
       {Chars("a" + kZhong + kWen), Chars("\b"), Key(win::kVkLeft), Chars("\b")},
       kZhong,
       0},
      {"a double-byte character that does not fit drops its lead",
       "MaxLength 3\n",
       {Chars("ab" + kZhong), Chars("c")},
       "abc",
       3},
      {"a control code between lead and trail drops the lead",
       "",
       {Chars("a\xA4"), Chars("\b"), Chars("b")},
       "b",
       1},
      {"Enter is never typed, Tab is", "", {Chars("a\rb\tc")}, "ab\tc", 4},
      {"IsTab keeps Tab out", "IsTab true\n", {Chars("a\tb")}, "ab", 2},
      {"Ctrl+A then a character replaces everything",
       "",
       {Chars("hello"), Ctrl('A'), Chars(kWen)},
       kWen,
       2},
      {"Home and End keep the selection, Left drops it",
       "",
       {Chars("abcd"), Ctrl('A'), Key(win::kVkHome), Key(win::kVkEnd), Key(win::kVkLeft),
        Chars("x")},
       "abcxd",
       4},
      {"Ctrl+X with nothing selected changes nothing", "", {Chars("ab"), Ctrl('X')}, "ab", 2},
      {"a limit of 0 is no limit",
       "MaxLength 0\n",
       {Chars(std::string(50, 'z'))},
       std::string(50, 'z'),
       50},
      {"a zero byte is not typed", "", {Chars(std::string("a\0b", 3))}, "ab", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    krUIEdit* e = Make(c.setup);
    ASSERT_NE(e, nullptr);
    Play(c.script);
    EXPECT_EQ(std::string(e->GetText()), c.text);
    EXPECT_EQ(e->caret, c.caret);
    EXPECT_EQ(e->pendingLead, 0);
    // Every character node of the text holds the bytes the decoding rule gives it.
    int32_t bytes = 0;
    for (const krText::defTextNode& n : e->text.nodes) bytes += n.byteCount;
    EXPECT_EQ(bytes, e->text.GetLength());
    delete e;
  }
}

TEST_F(EditTest, KeysAndCharactersNeedTheFocusAndCallbacksFire) {
  krUIEdit* e = Make();
  ASSERT_NE(e, nullptr);
  int enter = 0, escape = 0, chars = 0, tabs = 0;
  auto count = [](void* n, krUIWin*, int32_t) { ++*static_cast<int*>(n); };
  e->onEnter.Bind(&enter, count);
  e->onEscape.Bind(&escape, count);
  e->onChar.Bind(&chars, count);
  e->onTab.Bind(&tabs, count);
  Play({Chars("ab" + kZhong + "\r\x1b")});
  EXPECT_EQ(chars, 3);
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(escape, 1);
  e->editFlags |= krUIEdit::kIsTab;
  Play({Chars("\t")});
  EXPECT_EQ(tabs, 1);
  mgr.SetFocusWin(nullptr);
  e->ClearFocus();
  Play({Chars("zz"), Key(win::kVkHome)});
  EXPECT_EQ(std::string(e->GetText()), "ab" + kZhong);
  EXPECT_EQ(e->caret, 4);
}

TEST_F(EditTest, SetTextCutsAtTheLimitOnACharacterBoundary) {
  krUIEdit* e = Make("MaxLength 5\n");
  ASSERT_NE(e, nullptr);
  const std::pair<std::string, std::string> cases[] = {
      {"abcd" + kZhong, "abcd"}, // 6 bytes: the cut at 5 would split the character
      {"abc" + kZhong + "x", "abc" + kZhong},
      {"ab\xA4", "ab"}, // a lead byte alone at the end is no character
      {"abcdefgh", "abcde"},
  };
  for (const auto& [given, kept] : cases) {
    e->SetCaret(e->text.GetLength());
    e->SetText(given.c_str());
    EXPECT_EQ(std::string(e->GetText()), kept) << given;
    EXPECT_LE(e->caret, e->text.GetLength());
  }
  // The caret never stays on the second byte of a character.
  e->SetText(("a" + kZhong).c_str());
  e->SetCaret(2);
  EXPECT_EQ(e->caret, 3);
}

TEST_F(EditTest, ClipboardRoundTripBetweenTwoFields) {
  krUIEdit* a = Make("MaxLength 0\n", "A");
  ASSERT_NE(a, nullptr);
  Play({Chars("one " + kZhong + kWen + " two"), Key(win::kVkHome)});
  // Select "中文" with the mouse: bytes 4 .. 8 start at x = 11 + 32 and end at 11 + 64.
  Mouse(win::kLButtonDown, 11 + 33, 20, win::kMkLButton);
  Mouse(win::kMouseMove, 11 + 65, 20, win::kMkLButton);
  Mouse(win::kLButtonUp, 11 + 65, 20);
  EXPECT_EQ(a->selStart, 4);
  EXPECT_EQ(a->selLength, 4);
  Play({Ctrl('C')});
  EXPECT_EQ(host.clipboard, kZhong + kWen);
  Play({Ctrl('X')});
  EXPECT_EQ(std::string(a->GetText()), "one  two");
  EXPECT_EQ(a->caret, 4);

  krUIEdit* b = Make("", "B");
  ASSERT_NE(b, nullptr);
  Play({Chars("<>"), Key(win::kVkLeft), Ctrl('V')});
  EXPECT_EQ(std::string(b->GetText()), "<" + kZhong + kWen + ">");
  EXPECT_EQ(b->caret, 5);
  // Pasting over a selection replaces it.
  host.clipboard = "xy";
  Play({Ctrl('A'), Ctrl('V')});
  EXPECT_EQ(std::string(b->GetText()), "xy");
}

TEST_F(EditTest, HostilePastesAreBoundedAndKeepCharactersWhole) {
  struct Case {
    const char* what;
    int32_t maxLength;
    std::string before, clip, after;
  };
  const Case cases[] = {
      {"only whole characters that fit", 6, "abc", kZhong + kWen, "abc" + kZhong},
      {"nothing when none fits", 4, "abc", kZhong, "abc"},
      {"a lone lead byte at the end is dropped", 0, "ab", "cd\xA4", "abcd"},
      {"plain text ends at a zero byte", 0, "", std::string("ok\0secret", 9), "ok"},
      {"a megabyte into a 20-byte field", 20, "", std::string(1 << 20, 'm'), std::string(20, 'm')},
      {"a megabyte of double-byte text into 21 bytes", 21, "x",
       [] {
         std::string s;
         while (s.size() < (1u << 20)) s += kZhong;
         return s;
       }(),
       "x" + kZhong + kZhong + kZhong + kZhong + kZhong + kZhong + kZhong + kZhong + kZhong +
           kZhong},
      {"64 KB without a limit", 0, "", std::string(1 << 16, 'q'), std::string(1 << 16, 'q')},
      {"a megabyte without a limit stops at 64 KB", 0, "", std::string(1 << 20, 'w'),
       std::string(krUIEdit::kMaxPasteBytes, 'w')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    krUIEdit* e = Make("MaxLength " + std::to_string(c.maxLength) + "\n");
    ASSERT_NE(e, nullptr);
    e->SetText(c.before.c_str());
    e->SetCaret(e->text.GetLength());
    host.clipboard = c.clip;
    host.hasText = true;
    Play({Ctrl('V')});
    EXPECT_EQ(std::string(e->GetText()), c.after);
    EXPECT_EQ(e->caret, e->text.GetLength());
    delete e;
  }
  // No clipboard text, or no host: nothing happens.
  krUIEdit* e = Make("Text keep\n");
  ASSERT_NE(e, nullptr);
  host.hasText = false;
  Play({Ctrl('V')});
  SetUITextHost(nullptr);
  Play({Ctrl('A'), Ctrl('C'), Key(win::kVkEnd), Ctrl('V')});
  EXPECT_STREQ(e->GetText(), "keep");
}

TEST_F(EditTest, PasswordTextNeverLeavesTheField) {
  LogCapture log;
  krUIEdit* e = Make("PWChar *\nText ab\n");
  ASSERT_NE(e, nullptr);
  Play({Key(win::kVkEnd), Chars(kZhong)});
  EXPECT_EQ(std::string(e->GetText()), "ab" + kZhong);
  // One mask character per byte, placed like the text.
  EXPECT_STREQ(e->ShownText().GetText(), "****");
  EXPECT_EQ(e->maskText.nodes.count, 4);
  EXPECT_FLOAT_EQ(e->maskText.x, e->text.x);
  // Copy and cut do nothing; the text stays.
  host.clipboard = "before";
  host.hasText = true;
  Play({Ctrl('A'), Ctrl('C'), Ctrl('X')});
  EXPECT_EQ(host.sets, 0);
  EXPECT_EQ(host.clipboard, "before");
  EXPECT_EQ(std::string(e->GetText()), "ab" + kZhong);
  e->CopySelection();
  EXPECT_EQ(host.sets, 0);
  // Drawing shows the mask's glyphs, never the text's.
  e->editFlags |= krUIEdit::kCaretShown;
  device.ClearCalls();
  e->Draw();
  for (const std::string& call : device.Texts({"SetTexture"})) {
    EXPECT_NE(call, FormatArgs("SetTexture(%d,0)", 1000 + 'a'));
    EXPECT_NE(call, FormatArgs("SetTexture(%d,0)", 1000 + 'b'));
  }
  EXPECT_GT(device.Count("SetTexture"), 0);
  // Save writes the mask character but not the text, and a reload has an empty field.
  const std::string saved = SaveText(mgr);
  EXPECT_NE(saved.find("\tPWChar *\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("\tText "), std::string::npos);
  EXPECT_EQ(saved.find("ab"), std::string::npos);
  krUIMgr again;
  again.Init();
  LoadText(again, saved);
  auto* reloaded = dynamic_cast<krUIEdit*>(again.FindByName("E"));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->pwChar, '*');
  EXPECT_STREQ(reloaded->GetText(), "");
  // Switching the mask off shows the text again; nothing was logged with it.
  e->SetPasswordChar(0);
  EXPECT_EQ(std::string(e->ShownText().GetText()), "ab" + kZhong);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("ab"), std::string::npos) << line;
}

TEST_F(EditTest, MouseClicksPlaceTheCaretAndDoubleClicksSelectWords) {
  krUIEdit* e = Make("MaxLength 0\nText hello world\n");
  ASSERT_NE(e, nullptr);
  struct Case {
    int x, y;
    int32_t caret;
  };
  // On a character: before it; right of the text: after the last.
  for (Case c : {Case{11 + 8 * 3 + 5, 20, 3}, Case{11, 20, 0}, Case{250, 20, 11}}) {
    Mouse(win::kLButtonDown, c.x, c.y, win::kMkLButton);
    Mouse(win::kLButtonUp, c.x, c.y);
    EXPECT_EQ(e->caret, c.caret) << c.x;
    EXPECT_EQ(e->selLength, 0);
  }
  // A drag to the left selects back to the anchor.
  Mouse(win::kLButtonDown, 11 + 8 * 8 + 1, 20, win::kMkLButton);
  Mouse(win::kMouseMove, 11 + 8 * 2 + 1, 20, win::kMkLButton);
  EXPECT_EQ(e->selStart, 2);
  EXPECT_EQ(e->selLength, 6);
  EXPECT_EQ(e->caret, 2);
  EXPECT_EQ(e->anchor, 8);
  Mouse(win::kLButtonUp, 11 + 8 * 2 + 1, 20);
  EXPECT_EQ(e->selLength, 6);
  // The selection is painted character by character under the text: after the background, one
  // rectangle per selected character, then the glyphs.
  device.ClearCalls();
  e->Draw();
  const std::vector<std::string> rects = device.Texts({"DrawRect"});
  ASSERT_EQ(rects.size(), size_t(1 + 6 + 11));
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(rects[size_t(1 + i)], FormatArgs("DrawRect(%d,14,%d,30)", 27 + 8 * i, 35 + 8 * i));
  // A double click selects the word under it.
  Mouse(win::kLButtonDblClk, 11 + 8 * 7 + 1, 20, win::kMkLButton);
  EXPECT_EQ(e->selStart, 6);
  EXPECT_EQ(e->selLength, 5);
  EXPECT_EQ(e->caret, 11);
}

TEST_F(EditTest, TheCaretBlinksOnTheTimerAndTheCompositionWindowFollowsIt) {
  krUIEdit* e = Make("Text ab\n");
  ASSERT_NE(e, nullptr);
  auto caretRect = [&]() -> std::string {
    device.ClearCalls();
    e->Draw();
    // The background, the glyphs, then the caret when it is drawn.
    const std::vector<std::string> rects = device.Texts({"DrawRect"});
    return rects.size() == size_t(2 + e->text.shown.count) ? rects.back() : "";
  };
  e->SetCaret(1);
  EXPECT_EQ(caretRect(), ""); // blink phase off
  mgr.OnMessage(nullptr, win::kTimer, krUIMgr::kTimerId, 0);
  EXPECT_EQ(caretRect(), "DrawRect(18,14,20,30)"); // over 'b' at x 19
  e->SetCaret(2);
  EXPECT_EQ(caretRect(), "DrawRect(26,14,28,30)"); // the end: the last character's right edge
  e->SetText("");
  EXPECT_EQ(caretRect(), "DrawRect(10,14,12,30)"); // empty: the text origin, one line high
  mgr.OnMessage(nullptr, win::kTimer, krUIMgr::kTimerId, 0);
  EXPECT_EQ(caretRect(), "");

  // With an open input method the composition window goes one em right of the caret.
  EXPECT_TRUE(host.compositionMoves.empty());
  host.inputMethodOpen = true;
  Play({Chars("a" + kZhong)});
  ASSERT_FALSE(host.compositionMoves.empty());
  EXPECT_EQ(host.compositionMoves.back(), (std::pair<float, float>{11 + 8 + 16 + 16, 14}));
  e->editFlags &= uint8_t(~krUIEdit::kImeAtCaret);
  const size_t moves = host.compositionMoves.size();
  Play({Chars("b")});
  EXPECT_EQ(host.compositionMoves.size(), moves);
}

TEST_F(EditTest, AutoHeightFollowsTheFont) {
  krUIEdit* e = Make("AutoHeight true\nBorderWidth 2\n");
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->height, 16 + 4);
  EXPECT_EQ(e->textAlignH, kAlignTop);
  krUIEdit bare(&mgr);
  bare.font = 5; // no such font: 20 pixels
  bare.SetAutoHeight(true);
  EXPECT_FLOAT_EQ(bare.height, 20 + 2);
}

TEST_F(EditTest, SavedAndClonedFieldsKeepTheirTextAndSettings) {
  const std::string long25 = "abcdefghijklmnopqrstuvwxy";
  krUIEdit* e = Make("Text " + long25 + "\nMaxLength 30\nIsTab true\nAutoHeight true\n");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e->GetText()), long25.substr(0, 20)); // the limit was 20 at the text
  e->SetText(long25.c_str());
  const std::string saved = SaveText(mgr);
  EXPECT_LT(saved.find("\tMaxLength 30\r\n"), saved.find("\tText "));
  krUIMgr again;
  again.Init();
  LoadText(again, saved);
  auto* r = dynamic_cast<krUIEdit*>(again.FindByName("E"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->GetText()), long25);
  EXPECT_EQ(r->maxLength, 30);
  EXPECT_TRUE(r->editFlags & krUIEdit::kIsTab);
  EXPECT_TRUE(r->editFlags & krUIEdit::kAutoHeight);
  EXPECT_EQ(SaveText(again), saved);

  e->SetCaret(5);
  krUIWin* w = e->Clone();
  auto* copy = dynamic_cast<krUIEdit*>(w);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy->GetText()), long25);
  EXPECT_EQ(copy->caret, 5);
  EXPECT_TRUE(copy->flags & krUIWin::kFocusable);
  EXPECT_TRUE(copy->editFlags & krUIEdit::kIsTab);
  delete w;
}

} // namespace
