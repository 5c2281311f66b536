// Edit fields against the desktop, under a virtual X server of the test's own: texts put on the
// GTK clipboard by the platform layer and read back (Chinese included, and characters code page
// 950 lacks), copy and paste between two edit fields through it, and text committed by the input
// method of a native child window (as the 3D view has) reaching the focused edit field as code
// page 950 through the engine's message router. No input method runs on the virtual server, so
// the test emits the input-method context's "commit" signal itself, and types keys through GTK's
// built-in simple input method.
#include "engine/core/kr_msg.h"
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uitexthost.h"
#include "platform/gtk_app.h"
#include "platform/gtk_clipboard.h"
#include "platform/native_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// "中文" in code page 950 and in UTF-8.
const std::string kZhongWen950 = "\xA4\xA4\xA4\xE5";
const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

// One X server and one GTK for the whole program (GTK cannot be initialised twice), with GTK's
// own simple input method: keys typed into a window are committed by it.
class TextInputEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!x.Start(&why)) return;
    setenv("DISPLAY", x.display.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    int argc = 1;
    char name[] = "test_text_input";
    char* args[] = {name, nullptr};
    char** argv = args;
    if (!gtkapp::Init(&argc, &argv)) why = "GTK cannot open " + x.display;
  }
  XServer x;
  TempDir home;
  std::string why;
};
auto* environment = static_cast<TextInputEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new TextInputEnvironment));

// Edit fields reach the GTK clipboard the way the 3D view lets them.
struct GtkTextHost : krUITextHost {
  NativeChildWindow* window = nullptr;
  bool SetClipboardText(const char* bytes, int32_t n) override {
    return gtkclip::SetText(bytes, size_t(n));
  }
  bool GetClipboardText(std::string& out) override { return gtkclip::GetText(out); }
  bool IsInputMethodOpen() override { return window && window->IsInputMethodOpen(); }
  void MoveComposition(float x, float y) override {
    if (window) window->SetCompositionPoint(int32_t(x), int32_t(y));
  }
};

// A window like the 3D view: every message goes to the engine's router, which hands it to the
// UI managers.
class RouterWindow : public NativeChildWindow {
public:
  std::vector<uint32_t> messages;

protected:
  win::LParam WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) override {
    messages.push_back(message);
    krMessageRouter.Dispatch(this, message, wParam, lParam);
    return 0;
  }
};

class TextInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!environment->why.empty()) GTEST_SKIP() << environment->why;
    SetUITextHost(&host);
    mgr.Init();
  }
  void TearDown() override { SetUITextHost(nullptr); }
  krUIEdit* AddEdit(const char* name, float y) {
    auto* e = new krUIEdit(&mgr);
    e->name.Set(name);
    e->SetMaxLength(0);
    mgr.root->AddChild(e);
    e->SetRectWH(10, y, 200, 24);
    return e;
  }
  std::string ClipboardUtf8() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string out = text ? text : "(none)";
    g_free(text);
    return out;
  }
  void Chars(const std::string& bytes) {
    for (char c : bytes) mgr.OnMessage(nullptr, win::kChar, uint8_t(c), 0);
  }

  GtkTextHost host;
  krUIMgr mgr;
};

TEST_F(TextInputTest, ClipboardTextsGoOutAsUtf8AndComeBackInTheCodePage) {
  const std::string text = "abc " + kZhongWen950 + " xyz";
  ASSERT_TRUE(gtkclip::SetText(text.data(), text.size()));
  EXPECT_EQ(ClipboardUtf8(), "abc " + kZhongWenUtf8 + " xyz");
  std::string back;
  ASSERT_TRUE(gtkclip::GetText(back));
  EXPECT_EQ(back, text);
  // Text another program put there: a character the code page lacks becomes '?', and so does an
  // emoji outside the 16-bit range; the rest is kept.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                         ("a\xC4\x80" + kZhongWenUtf8 + "\xF0\x9F\x98\x80z").c_str(), -1);
  ASSERT_TRUE(gtkclip::GetText(back));
  EXPECT_EQ(back, "a?" + kZhongWen950 + "?z");
  // An empty clipboard has no text.
  gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  EXPECT_FALSE(gtkclip::GetText(back));
}

TEST_F(TextInputTest, CopyAndPasteBetweenTwoFieldsThroughTheDesktop) {
  krUIEdit* a = AddEdit("A", 10);
  krUIEdit* b = AddEdit("B", 50);
  mgr.SetFocusWin(a);
  Chars("to " + kZhongWen950);
  Chars("\x01\x03"); // Ctrl+A, Ctrl+C
  EXPECT_EQ(ClipboardUtf8(), "to " + kZhongWenUtf8);
  mgr.SetFocusWin(b);
  Chars("<\x16>"); // '<', Ctrl+V, '>'
  EXPECT_EQ(std::string(b->GetText()), "<to " + kZhongWen950 + ">");
  // A password field gives nothing to the desktop.
  b->SetPasswordChar('*');
  Chars("\x01\x03\x18");
  EXPECT_EQ(ClipboardUtf8(), "to " + kZhongWenUtf8);
  EXPECT_EQ(std::string(b->GetText()), "<to " + kZhongWen950 + ">");
}

TEST_F(TextInputTest, InputMethodCommitsReachTheFocusedFieldInTheCodePage) {
  gtkapp::TopWindow top;
  ASSERT_TRUE(top.Create("text input", 320, 200));
  RouterWindow view;
  ASSERT_TRUE(view.CreateChild(top, 24, 8));
  top.Show();
  host.window = &view;
  ASSERT_TRUE(view.IsInputMethodOpen());
  auto* context = static_cast<GtkIMContext*>(view.InputMethodContext());
  ASSERT_NE(context, nullptr);

  krUIEdit* other = AddEdit("Other", 50);
  krUIEdit* e = AddEdit("E", 10);
  mgr.SetFocusWin(e);
  g_signal_emit_by_name(context, "commit", kZhongWenUtf8.c_str());
  EXPECT_EQ(std::string(e->GetText()), kZhongWen950);
  EXPECT_EQ(e->caret, 4);
  // Characters the code page lacks come as its default character, the rest as it is.
  g_signal_emit_by_name(context, "commit", "x\xC4\x80y");
  EXPECT_EQ(std::string(e->GetText()), kZhongWen950 + "x?y");
  EXPECT_STREQ(other->GetText(), "");

  // A key typed through the window: GTK's simple input method commits its character, which
  // arrives once, after the key's own message.
  view.messages.clear();
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view.Widget()))));
  key->key.keyval = GDK_KEY_q;
  key->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(
                                gdk_window_get_display(key->key.window))));
  gtk_widget_event(GTK_WIDGET(view.Widget()), key);
  gdk_event_free(key);
  EXPECT_EQ(std::string(e->GetText()), kZhongWen950 + "x?yq");
  EXPECT_EQ(view.messages, (std::vector<uint32_t>{win::kKeyDown, win::kChar}));

  host.window = nullptr;
  view.DestroyWindow();
  EXPECT_FALSE(view.IsInputMethodOpen());
  top.Destroy();
}

} // namespace
