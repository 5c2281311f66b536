// Whole-file reads: a large file is read by several threads, each into its own part of the block.
#include "platform/file_read.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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
