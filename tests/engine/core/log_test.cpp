// LogMessage: the record that reaches a listening viewer.
#include "engine/core/kr_log.h"
#include "platform/log_channel.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Gives each test a log channel of its own by pointing XDG_RUNTIME_DIR at a temporary directory.
// Tests call Listen themselves, because some need to log before a viewer exists.
class LogViewer : public ::testing::Test {
protected:
  void SetUp() override {
    runtime.emplace("XDG_RUNTIME_DIR", tmp.Path().c_str());
    // The channel path must be reset after each change of the variable, here and in TearDown, so
    // that it is worked out from the current value.
    ResetLogChannelPath();
  }
  void TearDown() override {
    // The listener closes while its directory and the variable are still in place; then the old
    // value returns and the path is reset.
    listener.Close();
    runtime.reset();
    ResetLogChannelPath();
  }
  // 1 and the record's parts when one arrives within the wait, 0 when none does.
  int Next(int32_t* colour, std::string* text, int waitMs = 2000) {
    std::string record;
    int got = listener.Receive(&record, waitMs);
    if (got != 1) return got;
    lastSize = record.size();
    // A record that arrives but cannot be parsed gives -1, which keeps it apart from a timeout.
    return ParseLogRecord((const uint8_t*)record.data(), record.size(), colour, text) ? 1 : -1;
  }
  TempDir tmp;
  std::optional<ScopedEnv> runtime;
  LogListener listener;
  size_t lastSize = 0;
};

} // namespace

TEST_F(LogViewer, LinesArriveFormattedWithTheirColour) {
  std::string error;
  ASSERT_TRUE(listener.Listen(&error)) << error;
  // Passed as an argument, the percent signs must arrive untouched and not be taken as
  // conversions.
  const char* outside = "100% %s %n";
  LogMessage(kLogError, "File not Found:%s", outside);
  LogMessage(kLogScreen, "%d lines", 42);
  int32_t colour = 0;
  std::string text;
  ASSERT_EQ(Next(&colour, &text), 1);
  EXPECT_EQ(colour, 0x0000FF);
  EXPECT_EQ(text, "File not Found:100% %s %n");
  // A record is five bytes longer than its text.
  EXPECT_EQ(lastSize, text.size() + 5);
  ASSERT_EQ(Next(&colour, &text), 1);
  EXPECT_EQ(colour, kLogScreen);
  EXPECT_EQ(text, "42 lines");
}

TEST_F(LogViewer, EmptyFormatSendsNothingAndLongLinesAreCut) {
  std::string error;
  ASSERT_TRUE(listener.Listen(&error)) << error;
  const std::string empty;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security" // the empty format is what is tested
  LogMessage(255, empty.c_str());
#pragma GCC diagnostic pop
  LogMessage(255, nullptr);
  std::string longText(5000, 'L');
  LogMessage(kLogSuccess, "%s", longText.c_str());
  int32_t colour = 0;
  std::string text;
  ASSERT_EQ(Next(&colour, &text), 1); // the first record is the long line
  EXPECT_EQ(colour, kLogSuccess);
  EXPECT_EQ(text, std::string((size_t)kLogTextMax, 'L'));
  EXPECT_EQ(lastSize, (size_t)kLogTextMax + 5);
  // A 0 after the short wait proves that the empty and null formats sent nothing and that the long
  // line was cut, not split in two.
  EXPECT_EQ(Next(&colour, &text, 100), 0);
}

TEST_F(LogViewer, WithoutAViewerLinesAreDropped) {
  LogMessage(kLogError, "nobody hears %d", 1);
  // A viewer started afterwards sees only what is logged from then on.
  std::string error;
  ASSERT_TRUE(listener.Listen(&error)) << error;
  LogMessage(kLogError, "heard %d", 2);
  int32_t colour = 0;
  std::string text;
  ASSERT_EQ(Next(&colour, &text), 1);
  EXPECT_EQ(text, "heard 2");
  EXPECT_EQ(Next(&colour, &text, 100), 0);
}
