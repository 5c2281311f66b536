#include "tests/support/log_capture.h"

#include "platform/log_channel.h"

#include <cstdlib>
#include <filesystem>

struct LogCapture::Impl {
  std::string folder;
  std::string saved;
  bool hadOld = false;
  LogListener listener;
  std::vector<std::pair<int32_t, std::string>> lines;
};

LogCapture::LogCapture() : impl(new Impl) {
  char pattern[] = "/tmp/orbin-log-XXXXXX";
  if (const char* made = mkdtemp(pattern)) impl->folder = made;
  if (const char* old = std::getenv("XDG_RUNTIME_DIR")) impl->saved = old, impl->hadOld = true;
  setenv("XDG_RUNTIME_DIR", impl->folder.c_str(), 1);
  ResetLogChannelPath();
  std::string error;
  listening = impl->listener.Listen(&error);
}

LogCapture::~LogCapture() {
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

void LogCapture::Receive() {
  std::string record;
  while (impl->listener.Receive(&record, 50) == 1) {
    int32_t colour = 0;
    std::string text;
    if (ParseLogRecord((const uint8_t*)record.data(), record.size(), &colour, &text))
      impl->lines.push_back({colour, text});
  }
}

std::vector<std::string> LogCapture::Lines() {
  Receive();
  std::vector<std::string> texts;
  for (const auto& line : impl->lines) texts.push_back(line.second);
  return texts;
}

std::vector<std::string> LogCapture::LinesWithColour() {
  Receive();
  std::vector<std::string> texts;
  for (const auto& line : impl->lines)
    texts.push_back(std::to_string(line.first) + ":" + line.second);
  return texts;
}

int LogCapture::Count(const std::string& text) {
  int n = 0;
  for (const std::string& line : Lines())
    if (line == text) ++n;
  return n;
}
