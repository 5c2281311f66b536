#include "tests/engine/ui/ui_support.h"

#include "platform/log_channel.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

struct UILogLines::Impl {
  std::string folder;
  LogListener listener;
  std::string saved;
  bool hadOld = false;
  std::vector<std::string> lines;
};

UILogLines::UILogLines() : impl(new Impl) {
  char pattern[] = "/tmp/orbin-ui-XXXXXX";
  const char* made = mkdtemp(pattern);
  impl->folder = made ? made : "";
  if (const char* old = std::getenv("XDG_RUNTIME_DIR")) impl->saved = old, impl->hadOld = true;
  setenv("XDG_RUNTIME_DIR", impl->folder.c_str(), 1);
  ResetLogChannelPath();
  std::string error;
  listening = impl->listener.Listen(&error);
}

UILogLines::~UILogLines() {
  impl->listener.Close();
  if (impl->hadOld)
    setenv("XDG_RUNTIME_DIR", impl->saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  ResetLogChannelPath();
  std::error_code ec;
  if (!impl->folder.empty()) std::filesystem::remove_all(impl->folder, ec);
  delete impl;
}

std::vector<std::string> UILogLines::Take() {
  std::string record;
  while (impl->listener.Receive(&record, 50) == 1) {
    int32_t colour = 0;
    std::string text;
    if (ParseLogRecord((const uint8_t*)record.data(), record.size(), &colour, &text))
      impl->lines.push_back(text);
  }
  return impl->lines;
}

int UILogLines::Count(const std::string& text) {
  int n = 0;
  for (const std::string& line : Take())
    if (line == text) ++n;
  return n;
}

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
