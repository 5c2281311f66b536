// The pack writer and the engine pack the build embeds as resource 132.
#include "engine/core/kr_file.h"
#include "engine/core/kr_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/packwriter/pack_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(EnginePackTest, EmbeddedPackHoldsTheDataFilesInOrder) {
  krPack pack;
  ASSERT_TRUE(pack.MountResource(kEnginePackResource));
  ASSERT_EQ(pack.folders.count, 1);
  EXPECT_STREQ(pack.folders[0]->folderName.GetText(), "Data");

  // The folder the build packs: the drawn pictures and the files of data/.
  const fs::path data = ORBIN_ENGINE_DATA_DIR;
  std::vector<std::string> expected;
  // A listed file that is absent from the folder is left out of the expected names too, so the
  // comparison of names below checks order and stray entries. The count against
  // kEnginePackFileCount is what catches a file missing from both sides.
  for (int i = 0; i < kEnginePackFileCount; ++i)
    if (fs::is_regular_file(data / kEnginePackFiles[i])) expected.push_back(kEnginePackFiles[i]);
  std::vector<std::string> packed;
  for (defPackFile* f : pack.files) packed.push_back(f->fileName.GetText());
  ASSERT_EQ(packed, expected);
  EXPECT_EQ((int)packed.size(), kEnginePackFileCount) << "every file of the list is made";

  int32_t next = kPackHeaderSize; // entries follow one another from the header on
  // With entries of 10 and 20 bytes, the offsets must be the header size, then 10 and 30 bytes
  // past it; a gap or an overlap fails here.
  for (defPackFile* f : pack.files) {
    EXPECT_EQ(f->offset, next);
    next += f->length;
    krFile entry, disk;
    ASSERT_TRUE(pack.OpenEntry(f->fileName.GetText(), &entry));
    ASSERT_TRUE(disk.Open((data / f->fileName.GetText()).c_str()));
    // Fatal on purpose: the comparison below reads disk.size bytes from both buffers and would run
    // past a shorter entry.
    ASSERT_EQ(entry.size, disk.size);
    EXPECT_EQ(std::memcmp(entry.start, disk.start, (size_t)disk.size), 0);
  }
}

TEST(EnginePackTest, OnlyListedRegularFilesArePackedInListOrder) {
  TempDir tmp;
  const fs::path& dir = tmp.dir;
  auto write = [&](const std::string& name, const std::string& content) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << content;
  };
  // Written before ui02.png yet expected after it, which shows that the list, not the order of
  // creation, decides the order in the pack.
  write("exp01.emi", "effect");
  write("ui02.png", "picture");
  write("samples/graph.txt", "not packed");
  write("extra.png", "not listed");
  write("elsewhere/orbin.ui", "outside");
  fs::create_symlink(dir / "elsewhere/orbin.ui", dir / "orbin.ui"); // links are not followed

  PackWriter writer;
  std::vector<std::string> packed;
  std::string error;
  ASSERT_TRUE(AddEnginePackFiles(dir.string(), &writer, &packed, &error)) << error;
  EXPECT_EQ(packed, (std::vector<std::string>{"ui02.png", "exp01.emi"}));
  std::vector<uint8_t> bytes = writer.Build();
  krPack pack;
  ASSERT_TRUE(pack.MountBytes(bytes.data(), bytes.size()));
  krFile file;
  // Asked for in capitals although it was packed as exp01.emi, so the lookup has to ignore case.
  ASSERT_TRUE(pack.OpenEntry("EXP01.EMI", &file));
  EXPECT_EQ(std::string(file.start, (size_t)file.size), "effect");
}
