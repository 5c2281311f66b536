/*
 * Redirects the log by pointing XDG_RUNTIME_DIR at a temporary folder and listening there. The log
 * channel's path is reset after each change of the variable, so that it is worked out afresh.
 * Nothing is collected in the background: each query first drains the waiting records into
 * `lines`, which keeps growing.
 */
#include "tests/support/log_capture.h"

#include "platform/log_channel.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <optional>

struct LogCapture::Impl {
  TempDir folder;
  std::optional<ScopedEnv> runtime;
  LogListener listener;
  std::vector<std::pair<int32_t, std::string>> lines;
};

LogCapture::LogCapture() : impl(new Impl) {
  impl->runtime.emplace("XDG_RUNTIME_DIR", impl->folder.Path().c_str());
  ResetLogChannelPath();
  std::string error;
  listening = impl->listener.Listen(&error);
}

LogCapture::~LogCapture() {
  impl->listener.Close();
  // The variable has to be restored before the path is reset, or the private folder could be
  // picked up again.
  impl->runtime.reset();
  ResetLogChannelPath();
  delete impl;
}

void LogCapture::Receive() {
  std::string record;
  // Ends at the first 50 ms without a record.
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
