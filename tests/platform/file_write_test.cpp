// Saving files: what each kind of target becomes (regular files replaced whole, links kept,
// FIFOs and devices written directly), what is refused, and what a killed save leaves.
#include "platform/file_write.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool Save(const std::string& path, const std::string& text, std::string* error = nullptr) {
  return WriteFileReplacing(path.c_str(), text.data(), text.size(), error);
}

mode_t Umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Runs each test with unnamed temporary files, then with the named fallback.
class FileWrite : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { UseUnnamedTemporaryFiles(GetParam()); }
  void TearDown() override { UseUnnamedTemporaryFiles(true); }
  TempDir tmp;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, FileWrite, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(FileWrite, RegularFilesAreReplacedWholeAndLinksStayLinks) {
  fs::create_directory(tmp.dir / "sub");
  WriteText(tmp / "sub/real.txt", "old");
  chmod((tmp / "sub/real.txt").c_str(), 0640);
  fs::create_symlink(tmp.dir / "sub/real.txt", tmp.dir / "absolute");
  fs::create_symlink("hop", tmp.dir / "chain"); // chain -> hop -> sub/real.txt, relative
  fs::create_symlink("sub/real.txt", tmp.dir / "hop");
  fs::create_symlink("sub/later.txt", tmp.dir / "dangling");

  struct Case {
    const char* path;  // saved to
    const char* lands; // where the bytes are then
  } cases[] = {
      {"new.txt", "new.txt"},    {"sub/real.txt", "sub/real.txt"}, {"absolute", "sub/real.txt"},
      {"chain", "sub/real.txt"}, {"dangling", "sub/later.txt"},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string text = "round " + std::to_string(++round);
    struct stat before {};
    bool existed = stat((tmp / c.lands).c_str(), &before) == 0;
    std::string error;
    ASSERT_TRUE(Save(tmp / c.path, text, &error)) << c.path << ": " << error;
    EXPECT_EQ(ReadAll(tmp / c.lands), text) << c.path;
    struct stat after {};
    ASSERT_EQ(stat((tmp / c.lands).c_str(), &after), 0);
    if (existed) {
      EXPECT_NE(after.st_ino, before.st_ino) << c.path << ": replaced, not rewritten in place";
      EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << c.path;
    } else {
      EXPECT_EQ(after.st_mode & 07777, 0666 & ~Umask()) << c.path;
    }
  }
  for (const char* link : {"absolute", "chain", "hop", "dangling"})
    EXPECT_TRUE(fs::is_symlink(tmp.dir / link)) << link;
  EXPECT_EQ(fs::read_symlink(tmp.dir / "chain"), "hop");
  // No temporary file is left in either folder.
  EXPECT_EQ(tmp.Names(),
            (std::vector<std::string>{"absolute", "chain", "dangling", "hop", "new.txt", "sub"}));
  EXPECT_EQ(tmp.Names("sub"), (std::vector<std::string>{"later.txt", "real.txt"}));
}

TEST_P(FileWrite, FifosDevicesAndDescriptorsAreWrittenDirectly) {
  // A FIFO with a reader: the reader gets the bytes, and the FIFO stays one.
  const std::string fifo = tmp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(Save(fifo, "through the fifo"));
  std::string got;
  char buffer[256];
  for (pollfd p{reader, POLLIN, 0}; poll(&p, 1, 2000) > 0;) {
    ssize_t n = read(reader, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, (size_t)n);
  }
  close(reader);
  EXPECT_EQ(got, "through the fifo");
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A character device node (a null device of our own, where we may make one).
  const std::string device = tmp / "null";
  const bool madeDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (madeDevice) {
    EXPECT_TRUE(Save(device, "gone"));
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the node must stay a device";
  }

  // /dev/fd/N of a pipe: the pipe gets the bytes.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::string error;
  EXPECT_TRUE(Save("/dev/fd/" + std::to_string(pipeFds[1]), "piped", &error)) << error;
  close(pipeFds[1]);
  ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
  close(pipeFds[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? (size_t)n : 0), "piped");

  // /proc/self/fd/N of a file open for appending: written at its end, not replaced.
  const std::string log = tmp / "log.txt";
  WriteText(log, "head\n");
  int appending = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  EXPECT_TRUE(Save("/proc/self/fd/" + std::to_string(appending), "tail\n", &error)) << error;
  close(appending);
  EXPECT_EQ(ReadAll(log), "head\ntail\n");

  // A pipe whose reader is gone: a failure with a reason, not the end of the program.
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  EXPECT_FALSE(Save("/dev/fd/" + std::to_string(pipeFds[1]), "nobody reads", &error));
  EXPECT_NE(error.find("Broken pipe"), std::string::npos) << error;
  close(pipeFds[1]);
  std::vector<std::string> expected{"fifo", "log.txt"};
  if (madeDevice) expected.push_back("null");
  EXPECT_EQ(tmp.Names(), expected);
}

TEST_P(FileWrite, FoldersBlockDevicesAndLinkLoopsAreRefused) {
  std::string error;
  fs::create_directory(tmp.dir / "folder");
  EXPECT_FALSE(Save(tmp / "folder", "x", &error));
  EXPECT_NE(error.find("a folder"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(tmp.dir / "folder"));

  const std::string block = tmp / "block";
  if (mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0) {
    EXPECT_FALSE(Save(block, "x", &error));
    EXPECT_NE(error.find("a block device"), std::string::npos) << error;
    struct stat st;
    ASSERT_EQ(lstat(block.c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
  }

  fs::create_symlink("loop2", tmp.dir / "loop1");
  fs::create_symlink("loop1", tmp.dir / "loop2");
  EXPECT_FALSE(Save(tmp / "loop1", "x", &error));
  EXPECT_TRUE(fs::is_symlink(tmp.dir / "loop1"));

  EXPECT_FALSE(Save(tmp / "missing/x.txt", "x", &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_FALSE(Save("", "x", &error));
}

// A save killed half way (here by the file size limit's signal, as kill -9 would) leaves the old
// file as it was. With unnamed temporaries it leaves nothing else either; a named one it left is
// removed by a later save once nobody holds it.
TEST_P(FileWrite, AKilledSaveLeavesNoTemporaryFileForGood) {
  const std::string path = tmp / "graph.txt";
  WriteText(path, "old");
  const std::string big(1 << 20, 'x');
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit noCore{0, 0}, small{4096, 4096};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &small);
    WriteFileReplacing(path.c_str(), big.data(), big.size(), nullptr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was to be killed while it wrote";
  EXPECT_EQ(ReadAll(path), "old");

  std::vector<std::string> left = tmp.Names();
  if (GetParam()) {
    EXPECT_EQ(left, std::vector<std::string>{"graph.txt"});
    return;
  }
  ASSERT_EQ(left.size(), 2u);
  const std::string leftover = tmp / left[0].c_str();
  EXPECT_EQ(left[0].rfind(".graph.txt.", 0), 0u) << left[0];

  // A fresh one may still be a live save's that has not locked it yet: kept.
  ASSERT_TRUE(Save(path, "new"));
  EXPECT_TRUE(fs::exists(leftover));
  // An old one that somebody holds locked is a live save's: kept.
  timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, leftover.c_str(), past, 0), 0);
  int holder = open(leftover.c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  ASSERT_TRUE(Save(path, "newer"));
  EXPECT_TRUE(fs::exists(leftover));
  close(holder);
  // An old one nobody holds: removed by the next save.
  ASSERT_TRUE(Save(path, "newest"));
  EXPECT_EQ(tmp.Names(), std::vector<std::string>{"graph.txt"});
  EXPECT_EQ(ReadAll(path), "newest");
}

} // namespace
