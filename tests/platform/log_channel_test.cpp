// The log channel: records, the private socket folder, and a sender that never waits.
#include "platform/log_channel.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LogChannel : public ::testing::Test {
protected:
  void SetUp() override {
    runtime.emplace("XDG_RUNTIME_DIR", dir.c_str());
    ResetLogChannelPath();
  }
  void TearDown() override {
    runtime.reset();
    ResetLogChannelPath();
  }
  static bool SendLine(int32_t colour, const char* text) {
    LogSender sender;
    if (!sender.Connect()) return false;
    uint8_t record[kLogChannelRecordMax];
    return sender.Send(record, MakeLogRecord(colour, text, record));
  }
  TempDir tmp;
  const std::string dir = tmp.Path();
  std::optional<ScopedEnv> runtime;
};

} // namespace

TEST(LogRecordTest, MakeAndParse) {
  uint8_t record[kLogChannelRecordMax];
  size_t n = MakeLogRecord(0x00C86400, "screen", record);
  ASSERT_EQ(n, 11u);
  EXPECT_EQ(std::memcmp(record, "\x00\x64\xC8\x00screen\x00", 11), 0);
  int32_t colour = 0;
  std::string text;
  ASSERT_TRUE(ParseLogRecord(record, n, &colour, &text));
  EXPECT_EQ(colour, 0x00C86400);
  EXPECT_EQ(text, "screen");

  std::string longText(kLogChannelTextMax + 10, 'z');
  EXPECT_EQ(MakeLogRecord(-1, longText.c_str(), record), kLogChannelRecordMax);
  EXPECT_EQ(record[kLogChannelRecordMax - 1], 0);
  ASSERT_TRUE(ParseLogRecord(record, kLogChannelRecordMax, &colour, &text));
  EXPECT_EQ(colour, -1);
  EXPECT_EQ(text.size(), kLogChannelTextMax);

  const uint8_t unterminated[] = {1, 0, 0, 0, 'a', 'b'};
  const uint8_t embedded[] = {1, 0, 0, 0, 'a', 0, 'b', 0};
  std::vector<uint8_t> tooLong(kLogChannelRecordMax + 1, 0);
  EXPECT_FALSE(ParseLogRecord(unterminated, 4, &colour, &text));
  EXPECT_FALSE(ParseLogRecord(unterminated, sizeof unterminated, &colour, &text));
  EXPECT_FALSE(ParseLogRecord(tooLong.data(), tooLong.size(), &colour, &text));
  ASSERT_TRUE(ParseLogRecord(embedded, sizeof embedded, &colour, &text));
  EXPECT_EQ(text, "a");
}

TEST(LogRecordTest, TerminalTextIsSafe) {
  struct Case {
    const char* text;
    const char* utf8Terminal;  // shown on a terminal that takes UTF-8
    const char* otherTerminal; // shown on one that does not
  } cases[] = {
      {"plain\tline", "plain\tline", "plain\tline"},
      {"\x1b[31mred\r", "\\x1b[31mred\\x0d", "\\x1b[31mred\\x0d"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\\u00e9"}, // UTF-8 stays where it can
      {"\xa4\xa4\xa4\xe5", "\xe4\xb8\xad\xe6\x96\x87", "\\u4e2d\\u6587"}, // CP950
      {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!", "\\U0001f600!"},
      {"bad\xff", "bad\\xff", "bad\\xff"},
      // C1 controls: CSI (U+009B) and NEL (U+0085) as UTF-8, and byte 0x80, which code page
      // 950 reads as U+0080. No-break space (U+00A0) is a character.
      {"a\xc2\x9b"
       "31mb",
       "a\\u009b31mb", "a\\u009b31mb"},
      {"\xc2\x85\xc2\xa0", "\\u0085\xc2\xa0", "\\u0085\\u00a0"},
      {"x\x80y", "x\\u0080y", "x\\u0080y"},
      // An overlong form of a control is still a control.
      {"\xe0\x80\x9b", "\\u001b", "\\u001b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogTextForTerminal(c.text, true), c.utf8Terminal) << c.text;
    EXPECT_EQ(LogTextForTerminal(c.text, false), c.otherTerminal) << c.text;
  }
}

TEST(LogRecordTest, TheLocaleSaysWhetherTheTerminalTakesUtf8) {
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  EXPECT_TRUE(TerminalTakesUtf8());
  locale.Set("C");
  EXPECT_FALSE(TerminalTakesUtf8());
}

TEST_F(LogChannel, ListenerReceivesWhatTheSenderSends) {
  LogListener listener;
  std::string error;
  ASSERT_TRUE(listener.Listen(&error)) << error;
  EXPECT_EQ(listener.Path(), dir + "/orbin/log.sock");
  struct stat st;
  ASSERT_EQ(stat((dir + "/orbin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_TRUE(SendLine(255, "first"));
  ASSERT_TRUE(SendLine(0x00FF00, "second"));
  for (const char* expected : {"first", "second"}) {
    std::string record;
    ASSERT_EQ(listener.Receive(&record, 2000), 1);
    int32_t colour = 0;
    std::string text;
    ASSERT_TRUE(ParseLogRecord((const uint8_t*)record.data(), record.size(), &colour, &text));
    EXPECT_EQ(text, expected);
  }
  std::string record;
  EXPECT_EQ(listener.Receive(&record, 50), 0);

  // A second viewer is refused while the first listens; once it is gone the socket is reused.
  LogListener second;
  EXPECT_FALSE(second.Listen(&error));
  listener.Close();
  EXPECT_FALSE(fs::exists(dir + "/orbin/log.sock"));
  EXPECT_TRUE(second.Listen(&error)) << error;
}

// Viewers started at once: exactly one listens, and it is the one the lines reach.
TEST_F(LogChannel, OfViewersStartedAtOnceOnlyOneListens) {
  constexpr int kViewers = 8;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::unique_ptr<LogListener>> viewers;
    for (int i = 0; i < kViewers; ++i) viewers.push_back(std::make_unique<LogListener>());
    std::atomic<int> ready{0};
    std::vector<int> listening(kViewers, 0);
    std::vector<std::thread> starts;
    for (int i = 0; i < kViewers; ++i)
      starts.emplace_back([&, i] {
        ++ready;
        while (ready < kViewers) std::this_thread::yield();
        listening[i] = viewers[i]->Listen(nullptr);
      });
    for (std::thread& t : starts) t.join();
    int count = 0, winner = -1;
    for (int i = 0; i < kViewers; ++i)
      if (listening[i]) ++count, winner = i;
    ASSERT_EQ(count, 1) << "round " << round;
    ASSERT_TRUE(SendLine(255, "to the one"));
    std::string record;
    ASSERT_EQ(viewers[winner]->Receive(&record, 2000), 1) << "round " << round;
  }
}

TEST_F(LogChannel, NoViewerOrAStuckViewerDropsLinesWithoutWaiting) {
  EXPECT_FALSE(SendLine(255, "nobody listens"));

  // A socket file left by a viewer that died is not a viewer, and is replaced.
  std::string error;
  std::string path = LogSocketPath(&error);
  ASSERT_EQ(mknod(path.c_str(), S_IFSOCK | 0600, 0), 0);
  EXPECT_FALSE(SendLine(255, "nobody listens"));

  // A viewer that never reads: its queue fills and further lines are refused at once.
  LogListener stuck;
  ASSERT_TRUE(stuck.Listen(&error)) << error;
  int sent = 0;
  bool refused = false;
  for (int i = 0; i < 100000 && !refused; ++i) {
    if (SendLine(255, "queued"))
      ++sent;
    else
      refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_GT(sent, 0);
  std::string record;
  EXPECT_EQ(stuck.Receive(&record, 1000), 1);
}

TEST_F(LogChannel, SocketFolderMustBeOurs) {
  std::string error;
  // Too open: tightened.
  ASSERT_EQ(mkdir((dir + "/orbin").c_str(), 0777), 0);
  chmod((dir + "/orbin").c_str(), 0777);
  EXPECT_FALSE(LogSocketPath(&error).empty()) << error;
  struct stat st;
  ASSERT_EQ(stat((dir + "/orbin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link or a plain file in its place is refused.
  fs::remove(dir + "/orbin");
  fs::create_directory(dir + "/elsewhere");
  fs::create_directory_symlink(dir + "/elsewhere", dir + "/orbin");
  EXPECT_TRUE(LogSocketPath(&error).empty());
  EXPECT_NE(error.find("not a directory"), std::string::npos);
  LogListener listener;
  EXPECT_FALSE(listener.Listen(&error));
  EXPECT_FALSE(SendLine(255, "no"));

  // A runtime directory too deep for a socket address.
  std::string deep = dir + "/" + std::string(120, 'd');
  fs::create_directory(deep);
  runtime->Set(deep.c_str());
  EXPECT_TRUE(LogSocketPath(&error).empty());
  EXPECT_NE(error.find("too long"), std::string::npos);

  // No runtime directory: a private folder in /tmp.
  runtime->Set(nullptr);
  std::string path = LogSocketPath(&error);
  EXPECT_EQ(path, "/tmp/orbin-" + std::to_string(geteuid()) + "/log.sock");
}
