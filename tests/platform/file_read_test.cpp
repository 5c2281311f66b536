// Whole-file reads: a large file is read by several threads, each into its own part of the block.
#include "platform/file_read.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

TEST(FileRead, EveryByteLandsInItsPlace) {
  TempDir tmp;
  const std::string path = tmp / "bytes";
  // Sizes read by one thread and by several, with shares that do not divide evenly.
  for (size_t size :
       {size_t(0), size_t(1), size_t(4099), size_t(9u << 20) + 7, size_t(17u << 20) + 3}) {
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = (char)(i * 2654435761u >> 13);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    if (size > 0) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, size, out), size);
    }
    std::fclose(out);

    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::fseek(in, 0, SEEK_END); // the file's position does not matter
    std::vector<char> got(size + 1, 'x');
    EXPECT_TRUE(ReadFileStart(in, got.data(), size)) << size;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin())) << size;
    EXPECT_EQ(got[size], 'x') << "nothing written behind the block";
    // More bytes than the file holds: a failure, not a short block taken as the file.
    EXPECT_FALSE(ReadFileStart(in, got.data(), size + 1)) << size;
    std::fclose(in);
  }
  EXPECT_FALSE(ReadFileStart(nullptr, nullptr, 0));
}

TEST(FileRead, ProblemsAreNamedForWhatStandsThere) {
  TempDir tmp;
  const std::string file = tmp / "file", big = tmp / "big", fifo = tmp / "fifo";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("twelve bytes", out);
  std::fclose(out);
  // A 3 GiB file without its bytes.
  out = std::fopen(big.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(ftruncate(fileno(out), 3ll << 30), 0);
  std::fclose(out);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    uint64_t maxBytes;
    std::string problem;
  } cases[] = {
      {file, 12, ""},
      {file, 11, "too large (12 bytes; at most 11 bytes)"},
      {big, (uint64_t)INT32_MAX - 1, "too large (3 GiB; at most 2.0 GiB)"},
      {big, 256u << 20, "too large (3 GiB; at most 256 MiB)"},
      {tmp.dir.string(), 1000, "a directory"},
      {fifo, 1000, "not a regular file (a FIFO)"},
      {"/dev/null", 1000, "not a regular file (a device)"},
      {tmp / "none", 1000, "no such file"},
      {file + "/below", 1000, "no such file"},
      {"", 1000, "no file name"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileReadProblem(c.path.c_str(), c.maxBytes), c.problem);
}
