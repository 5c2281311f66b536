/*
 * Turns .ui text into loads and saved output back into strings, and puts each widget test into a
 * known environment. The load helpers copy the text into a writable buffer that lives just for the
 * call, and the save helpers share one in-memory file. UITest::SetUp must run before windows are
 * loaded by class name, because it registers TestWin; it also swaps the global screen size and
 * device, which TearDown puts back.
 */
#include "tests/engine/ui/ui_support.h"

#include "platform/log_channel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>


void RegisterTestClasses() {
  GetUIRegister().Register("TestWin", &krUIRegister::Make<krUIWin>);
}

void LoadText(krUIMgr& mgr, const std::string& text, const char* name) {
  std::vector<char> bytes(text.begin(), text.end());
  krReader reader(bytes.data(), (int32_t)bytes.size(), name);
  mgr.Load(reader);
}

void LoadWindowText(krUIWin& win, const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  krReader reader(bytes.data(), (int32_t)bytes.size(), "block.ui");
  win.Load(reader);
}

// The buffer address and size are final only once the stream is closed, so the string is built
// after fclose. The buffer comes from malloc and is released with free.
static std::string Written(void (*write)(void*, std::FILE*), void* what) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&data, &size);
  write(what, f);
  std::fclose(f);
  std::string out(data, size);
  std::free(data);
  return out;
}

std::string SaveText(krUIMgr& mgr) {
  return Written([](void* m, std::FILE* f) { static_cast<krUIMgr*>(m)->Save(f); }, &mgr);
}

std::string SaveWindowText(krUIWin& win) {
  return Written([](void* w, std::FILE* f) { static_cast<krUIWin*>(w)->SaveParams(f); }, &win);
}

win::LParam At(int x, int y) {
  return win::MakeLParam(x, y);
}

void UITest::SetUp() {
  krApp& app = GetIFace().app;
  savedWidth = app.width;
  savedHeight = app.height;
  app.width = 800;
  app.height = 600;
  savedDevice = CurrentDevice();
  SetCurrentDevice(&device);
  RegisterTestClasses();
}

void UITest::TearDown() {
  SetCurrentDevice(savedDevice);
  krApp& app = GetIFace().app;
  app.width = savedWidth;
  app.height = savedHeight;
}

void UITest::Send(krUIMgr& mgr, uint32_t message, int x, int y, win::WParam wParam) {
  mgr.OnMessage(nullptr, message, wParam, At(x, y));
}
