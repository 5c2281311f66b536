// krFile, krPath, krPack and the file opener.
#include "engine/core/kr_file.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_pack.h"
#include "engine/core/kr_path.h"
#include "platform/log_channel.h"
#include "platform/resources.h"
#include "tools/packwriter/pack_writer.h"

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::string Text(const krFile& file) {
  // Built from pointer and length and not as a C string, so content with zero bytes inside, or
  // shorter than the test expects, still compares exactly.
  return std::string(file.start, (size_t)file.size);
}

void PutInt(std::vector<uint8_t>* out, int32_t v) {
  uint8_t b[4];
  // The bytes go out in the host's order. The typed reads tested below are little-endian, so these
  // packs fit a little-endian host.
  std::memcpy(b, &v, 4);
  out->insert(out->end(), b, b + 4);
}

void PutText(std::vector<uint8_t>* out, const char* text) {
  // The + 1 copies the closing zero as well, so "Data" takes five bytes. Names in a pack directory
  // end at that zero.
  out->insert(out->end(), text, text + std::strlen(text) + 1);
}

// A pack assembled by hand: header, the given entry bytes from offset 12, then a directory block
// made from `directory` and the trailer.
std::vector<uint8_t> HandPack(const std::vector<uint8_t>& entries,
                              const std::vector<uint8_t>& directory) {
  std::vector<uint8_t> block;
  krPack::CompressBlock(directory.data(), directory.size(), &block);
  // The directory block starts right behind the entries: with none it sits at offset 12, with 20
  // bytes of entries at 32.
  const size_t offset = kPackHeaderSize + entries.size();
  std::vector<uint8_t> pack(offset + block.size());
  std::memcpy(pack.data(), kPackHeader, kPackHeaderSize);
  // An empty vector may return a null data(), which memcpy must not be given even for a length of
  // 0.
  if (!entries.empty()) std::memcpy(pack.data() + kPackHeaderSize, entries.data(), entries.size());
  std::memcpy(pack.data() + offset, block.data(), block.size());
  // The trailer is the last eight bytes: first the offset of the directory block, then its length.
  // PutInt appends, so it must run after the vector has been sized and filled.
  PutInt(&pack, (int32_t)offset);
  PutInt(&pack, (int32_t)block.size());
  return pack;
}

// Registers a pack as resource 132 for one test and unmounts everything afterwards.
class MountedPack {
public:
  // Registration passes a bare pointer into the vector, so the bytes live in a member that lasts
  // as long as the registration. The resource must be registered before MountPack looks it up. A
  // constructor returns nothing, so the outcome goes to `mounted`, which tests assert before going
  // on.
  explicit MountedPack(std::vector<uint8_t> pack) : bytes(std::move(pack)) {
    RegisterResource(kResourceRcData, kEnginePackResource, bytes.data(), bytes.size());
    mounted = GetIFace().MountPack(kEnginePackResource, nullptr);
  }
  // Reverse of the constructor: packs are unmounted while their resource still exists, and the
  // bytes are freed last, when the members are destroyed.
  ~MountedPack() {
    GetIFace().UnmountPacks();
    UnregisterResource(kResourceRcData, kEnginePackResource);
  }
  bool mounted = false;

private:
  std::vector<uint8_t> bytes;
};

// One folder and four files, one for each way an entry can read back: short text, content that
// shrinks a lot, a stored block and an empty file. The corruption test also uses this pack as the
// sound one that it damages.
std::vector<uint8_t> EnginePackFixture() {
  PackWriter writer;
  writer.AddFolder(0, "Data");
  writer.AddFile("orbin.ui", Bytes("Screen\n{\n}\n"));
  writer.AddFile("ui01.png", Bytes(std::string(3000, 'x')));
  // Content that starts like a zlib stream but is stored as it is.
  writer.AddFile("stored.bin", {0x78, 0x9C, 1, 2, 3, 4}, PackWriter::Form::Stored);
  writer.AddFile("empty.txt", {});
  return writer.Build();
}

} // namespace

TEST(FileTest, TypedReadsAreLittleEndianAndStopAtTheEnd) {
  // Split by the reads below: FF is -1 as a signed char, 34 12 is 0x1234, 78 56 34 12 is
  // 0x12345678, and 00 00 80 3F is 0x3F800000, the bits of 1.0f. That makes 1 + 2 + 4 + 4 = 11
  // bytes and leaves AA.
  const uint8_t bytes[] = {0xFF, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xAA};
  krFile file;
  ASSERT_TRUE(file.AttachCopy("mem", bytes, sizeof bytes));
  EXPECT_EQ(file.ReadChar(), -1);
  EXPECT_EQ(file.ReadUShort(), 0x1234);
  EXPECT_EQ(file.ReadInt(), 0x12345678);
  EXPECT_EQ(file.ReadFloat(), 1.0f);
  EXPECT_FALSE(file.overrun);
  EXPECT_EQ(file.Tell(), 11);
  // One byte left: a four-byte read yields 0, flags the overrun and does not move.
  EXPECT_EQ(file.ReadInt(), 0);
  EXPECT_TRUE(file.overrun);
  EXPECT_EQ(file.Tell(), 11);
  // The failed read consumed nothing, so the last byte can still be read by a call that asks for
  // no more than is left.
  EXPECT_EQ(file.ReadByte(), 0xAA);
  EXPECT_EQ(file.ReadDouble(), 0.0);
  EXPECT_EQ(file.Tell(), 12);
}

TEST(FileTest, SeekAndReadStayWithinTheData) {
  krFile file;
  ASSERT_TRUE(file.AttachCopy("mem", "0123456789", 10));
  EXPECT_EQ(file.start[10], 0); // always zero-terminated
  // Origin 0 counts from the current position, 1 from the start, and 2 backwards from the end, so
  // {4, 2} lands on 10 - 4 = 6. With origin 2 a negative offset points past the end: 10 + 20 = 30
  // is clamped to 10 and returns -1.
  struct Case {
    int32_t offset, origin, result, tell;
  } cases[] = {
      {4, 2, 0, 6},                    // four bytes before the end
      {3, 1, 0, 3},                    // from the start
      {2, 0, 0, 5},                    // relative to the position (3 + 2)
      {11, 1, -1, 10},                 // past the end: clamped
      {-1, 1, -1, 0},                  // before the start: clamped
      {-20, 2, -1, 10}, {0, 7, -1, 0}, // unknown origin leaves the position
  };
  // The cases share one file and depend on their order: the relative seek expects 5 because the
  // case before it left the position at 3.
  for (const Case& c : cases) {
    // The case before this one ends at 10. Rewinding first makes the expected 0 show that an
    // unknown origin does not move the position.
    if (c.origin == 7) file.Seek(0, 1);
    EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.offset << "," << c.origin;
    EXPECT_EQ(file.Tell(), c.tell) << c.offset << "," << c.origin;
  }
  file.Seek(7, 1);
  char out[8] = {};
  // Asking for eight bytes at position 7 of 10 returns the three that are left. `out` starts as
  // zeros, so the text is terminated for the comparison.
  EXPECT_EQ(file.Read(out, 8), 3);
  EXPECT_STREQ(out, "789");
  EXPECT_EQ(file.Read(out, 8), 0);
}

TEST(FileTest, AttachRefusesWhatItCannotTake) {
  krFile file;
  // A file that accepts a block frees it later, so the block has to come from krFile's own
  // allocator.
  char* block = krFile::NewBlock(4);
  // A refused Attach leaves the block with the caller. That is why the same pointer can be passed
  // again, filled, and finally handed over.
  EXPECT_FALSE(file.Attach(nullptr, block, 4));
  EXPECT_FALSE(file.Attach("x", nullptr, 4));
  EXPECT_FALSE(file.Attach("x", block, 0));
  std::memcpy(block, "abcd", 4);
  ASSERT_TRUE(file.Attach("x", block, 4)); // taken: freed by the file
  EXPECT_EQ(Text(file), "abcd");
  EXPECT_STREQ(file.name.GetText(), "x");
  file.Clear();
  EXPECT_EQ(file.size, 0);
  EXPECT_TRUE(file.name.IsEmpty());
}

TEST(FileTest, OpenReadsRegularFilesWhole) {
  TempDir dir;
  std::string path = dir.Write("a.txt", "hello");
  krFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  EXPECT_EQ(Text(file), "hello");
  EXPECT_EQ(file.start[5], 0);
  EXPECT_STREQ(file.name.GetText(), path.c_str());
  // A failed Open also drops what the file held before: the size goes from 5 to 0 and the old
  // content does not linger.
  EXPECT_FALSE(file.Open((dir.Path() + "/missing").c_str()));
  EXPECT_EQ(file.size, 0);
  EXPECT_FALSE(file.Open(dir.Path().c_str())); // a directory is not a file
  // An empty file on disk opens successfully with size 0, so only the return value tells it from a
  // failure. An empty pack entry, in contrast, is refused.
  EXPECT_TRUE(file.Open(dir.Write("empty", "").c_str()));
  EXPECT_EQ(file.size, 0);
}

TEST(PathTest, DirectoriesAreRegisteredOnceInAnyCase) {
  krPath path;
  // The result is the part up to and including the last separator, and it is returned only when
  // the directory is new. Null means either already registered, ignoring case, or no separator in
  // the name.
  EXPECT_STREQ(path.AddDirOf("/Data/Screens/orbin.ui"), "/Data/Screens/");
  EXPECT_EQ(path.AddDirOf("/data/screens/other.ui"), nullptr);
  EXPECT_STREQ(path.AddDirOf("ui\\pics\\a.png"), "ui\\pics\\");
  // Both kinds of separator count and the last one wins, here the backslash, while the '/' before
  // it is kept as it is.
  EXPECT_STREQ(path.AddDirOf("x/y\\z"), "x/y\\");
  EXPECT_EQ(path.AddDirOf("no-separator"), nullptr);
  EXPECT_EQ(path.dirs.count, 3);
}

TEST(PathTest, TreeIsWalkedInNameOrderWithoutLinksAndFindsBareNames) {
  TempDir dir;
  dir.Write("b/deep.txt", "b");
  dir.Write("a/b/only.txt", "in a/b");
  dir.Write("a/c/x.txt", "x");
  // The link points at a/, so following it would register the same directories a second time under
  // link/.
  fs::create_directory_symlink(dir.Path() + "/a", dir.Path() + "/link");
  // The closing slash matches the form of the registered directories, so cutting root.size()
  // characters leaves a relative name, and an empty one for the root itself.
  std::string root = dir.Path() + "/";

  krPath path;
  path.AddTree(root.c_str());
  std::vector<std::string> got;
  for (KRSTR* d : path.dirs) got.push_back(std::string(d->GetText()).substr(root.size()));
  // A directory comes before its children and siblings are sorted by name, which makes the search
  // order independent of the order in which the file system lists them.
  EXPECT_EQ(got, (std::vector<std::string>{"", "a/", "a/b/", "a/c/", "b/"}));

  ASSERT_NE(path.Resolve("only.txt"), nullptr);
  // Resolve leaves the path it found in `buffer`, and empties the buffer when nothing matches, so
  // a stale path cannot be taken for a result.
  EXPECT_EQ(std::string(path.buffer.GetText()), root + "a/b/only.txt");
  EXPECT_EQ(path.Resolve("nowhere.txt"), nullptr);
  EXPECT_TRUE(path.buffer.IsEmpty());
  // A name with Windows separators is looked up with '/'.
  ASSERT_NE(path.Resolve("c\\x.txt"), nullptr);
}

TEST(PathTest, CurrentTreeAndLongPathsResolve) {
  TempDir dir;
  // Deeper than the 260 characters a fixed path buffer could hold.
  std::string deep;
  // Twelve names of 30 characters with a slash each give 372 characters, while each single name
  // stays short enough for the file system.
  for (int i = 0; i < 12; ++i) deep += std::string(30, (char)('a' + i)) + "/";
  dir.Write(deep + "far.txt", "far");
  fs::path old = fs::current_path();
  // AddCurrentTree works from the process-wide working directory. It is put back before the first
  // assertion, since a failing ASSERT returns at once and would leave later tests inside a deleted
  // directory. The path found must still open after the change back, so it cannot be relative to
  // the temporary directory.
  fs::current_path(dir.Path());
  krPath path;
  path.AddCurrentTree();
  fs::current_path(old);
  const char* found = path.Resolve("far.txt");
  ASSERT_NE(found, nullptr);
  EXPECT_GT(std::strlen(found), 300u);
  krFile file;
  ASSERT_TRUE(file.Open(found));
  EXPECT_EQ(Text(file), "far");
}

TEST(PackTest, EntriesAreFoundByLastComponentInAnyCase) {
  krPack pack;
  std::vector<uint8_t> bytes = EnginePackFixture();
  ASSERT_TRUE(pack.MountBytes(bytes.data(), bytes.size()));
  ASSERT_EQ(pack.folders.count, 1);
  EXPECT_STREQ(pack.folders[0]->folderName.GetText(), "Data");
  ASSERT_EQ(pack.files.count, 4);
  // The first entry begins directly behind the header. The disk pack test below relies on the same
  // layout.
  EXPECT_EQ(pack.files[0]->offset, kPackHeaderSize);

  // Only the part after the last '/' or '\\' is compared, ignoring case, so these six spellings
  // reach one entry. The opened file carries the name stored in the pack, not the one asked for.
  for (const char* name : {"orbin.ui", "ORBIN.UI", "Data/orbin.ui", "data\\Orbin.Ui",
                           "C:\\games\\krd/data\\orbin.ui", "/abs/path/orbin.ui"}) {
    krFile file;
    ASSERT_TRUE(pack.OpenEntry(name, &file)) << name;
    EXPECT_EQ(Text(file), "Screen\n{\n}\n") << name;
    EXPECT_STREQ(file.name.GetText(), "orbin.ui");
    EXPECT_EQ(file.start[file.size], 0);
  }
  krFile file;
  // A lookup needs the whole last component: a shortened name does not match, and "data/" and ""
  // leave nothing to look for.
  for (const char* name : {"orbin.u", "data/", "missing.ui", ""})
    EXPECT_FALSE(pack.OpenEntry(name, &file)) << name;

  ASSERT_TRUE(pack.OpenEntry("ui01.png", &file));
  EXPECT_EQ(Text(file), std::string(3000, 'x'));
  // `length` is the size of the block inside the pack, not of the content: 3000 equal bytes must
  // take fewer than 100.
  EXPECT_LT(pack.FindEntry("ui01.png")->length, 100); // it was compressed
  // A stored entry reads back as the bytes stored, even when they look like a zlib stream.
  ASSERT_TRUE(pack.OpenEntry("stored.bin", &file));
  EXPECT_EQ(file.size, 6);
  EXPECT_EQ(std::memcmp(file.start, "\x78\x9C\x01\x02\x03\x04", 6), 0);
  // An empty entry is not a file.
  EXPECT_FALSE(pack.OpenEntry("empty.txt", &file));
}

TEST(PackTest, DirectoryPaddingAndDuplicateNames) {
  PackWriter writer;
  // The two names differ only in case and therefore collide. The entry added later wins, so
  // "a.txt" yields "second".
  writer.AddFile("a.txt", Bytes("first"));
  writer.AddFile("A.TXT", Bytes("second"));
  writer.SetDirectoryPadding(4);
  std::vector<uint8_t> bytes = writer.Build();
  krPack pack;
  ASSERT_TRUE(pack.MountBytes(bytes.data(), bytes.size()));
  krFile file;
  ASSERT_TRUE(pack.OpenEntry("a.txt", &file));
  EXPECT_EQ(Text(file), "second");
}

TEST(PackTest, CorruptPacksFailToMount) {
  std::vector<uint8_t> good = EnginePackFixture();
  auto truncated = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  // Replaces the last eight bytes, offset first and length second, and leaves the rest of the
  // sound pack alone.
  auto withTrailer = [&](int32_t offset, int32_t length) {
    std::vector<uint8_t> p = good;
    std::memcpy(p.data() + p.size() - 8, &offset, 4);
    std::memcpy(p.data() + p.size() - 4, &length, 4);
    return p;
  };
  int32_t dirOffset, dirLength;
  std::memcpy(&dirOffset, good.data() + good.size() - 8, 4);
  std::memcpy(&dirLength, good.data() + good.size() - 4, 4);

  // The directory layout as built here: a folder count, an integer and a zero-terminated name for
  // the folder, then a file count. fileRecord completes it with three integers, the second and
  // third being offset and length, and the file's name.
  std::vector<uint8_t> oneFile; // one folder and one file record, patched below
  PutInt(&oneFile, 1);
  PutInt(&oneFile, 0);
  PutText(&oneFile, "Data");
  PutInt(&oneFile, 1);
  // HandPack puts this block at offset 12, so a record with offset 12 and length entry.size() is
  // the sound one. The bad records change one of those values or the name's ending.
  std::vector<uint8_t> entry;
  krPack::CompressBlock((const uint8_t*)"abc", 3, &entry);
  auto fileRecord = [&](int32_t offset, int32_t length, const char* name, bool terminated) {
    std::vector<uint8_t> d = oneFile;
    PutInt(&d, 0);
    PutInt(&d, offset);
    PutInt(&d, length);
    d.insert(d.end(), name, name + std::strlen(name) + (terminated ? 1 : 0));
    return HandPack(entry, d);
  };
  std::vector<uint8_t> hugeFolders, hugeFiles;
  // The directory ends right after these counts, so a reader has to check a count against the
  // bytes left before it reserves room or loops.
  PutInt(&hugeFolders, 0x7FFFFFFF);
  PutInt(&hugeFiles, 0);
  PutInt(&hugeFiles, 0x10000000);
  std::vector<uint8_t> negative;
  PutInt(&negative, -1);
  std::vector<uint8_t> badDirectoryBlock = good;
  // Byte 6 lies behind the block's four-byte size prefix, so the damage hits the stream and not
  // the size it claims.
  badDirectoryBlock[(size_t)dirOffset + 6] ^= 0x55;

  // Some cases catch checks that look at a sum only. 0x7FFFFFF0 twice wraps to -32 in 32 bits,
  // which is below any pack size, and an entry at -4 with length 8 ends at 4, inside the pack. The
  // length of 3 cannot hold even the four-byte size prefix.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", truncated(12)},
      {"cut before the trailer", truncated(good.size() - 3)},
      {"directory past the end", withTrailer(dirOffset, dirLength + 1)},
      {"directory inside the header", withTrailer(4, dirLength)},
      {"negative directory length", withTrailer(dirOffset, -8)},
      {"offset overflowing", withTrailer(0x7FFFFFF0, 0x7FFFFFF0)},
      {"damaged directory stream", badDirectoryBlock},
      {"folder count beyond the bytes", HandPack({}, hugeFolders)},
      {"file count beyond the bytes", HandPack({}, hugeFiles)},
      {"negative folder count", HandPack({}, negative)},
      {"entry past the end", fileRecord(12, 4000, "abc.txt", true)},
      {"entry with a negative offset", fileRecord(-4, 8, "abc.txt", true)},
      {"entry shorter than its prefix", fileRecord(12, 3, "abc.txt", true)},
      {"name without its zero", fileRecord(12, (int32_t)entry.size(), "abc.txt", false)},
  };
  for (const Case& c : cases) {
    krPack pack;
    EXPECT_FALSE(pack.MountBytes(c.bytes.data(), c.bytes.size())) << c.what;
    // A failed mount must leave no half-read directory behind: no file is listed and the name used
    // in the hand-made records cannot be opened.
    EXPECT_EQ(pack.files.count, 0) << c.what;
    krFile file;
    EXPECT_FALSE(pack.OpenEntry("abc.txt", &file)) << c.what;
  }
  // The hand-made pack with a sound record mounts: the cases above fail for their fault only.
  krPack pack;
  std::vector<uint8_t> sound = fileRecord(12, (int32_t)entry.size(), "abc.txt", true);
  ASSERT_TRUE(pack.MountBytes(sound.data(), sound.size()));
  krFile file;
  ASSERT_TRUE(pack.OpenEntry("abc.txt", &file));
  EXPECT_EQ(Text(file), "abc");
}

TEST(PackTest, CorruptEntryBlocksFail) {
  std::vector<uint8_t> compressed;
  // 500 equal characters and "tail" make 504 bytes, so the lying prefix claims 505 while the
  // stream still ends at 504.
  std::string content(500, 'q');
  content += "tail";
  krPack::CompressBlock((const uint8_t*)content.data(), content.size(), &compressed);
  std::vector<uint8_t> damaged = compressed;
  damaged[damaged.size() / 2] ^= 0xFF;
  std::vector<uint8_t> lyingPrefix = compressed; // claims one byte more than the stream holds
  int32_t more = (int32_t)content.size() + 1;
  std::memcpy(lyingPrefix.data(), &more, 4);
  std::vector<uint8_t> hugePrefix = compressed;
  // Close to the largest 32-bit value: opening has to fail cleanly although the claimed size bears
  // no relation to the bytes present.
  int32_t huge = 0x7FFFFFF0;
  std::memcpy(hugePrefix.data(), &huge, 4);
  std::vector<uint8_t> cut(compressed.begin(), compressed.end() - 6);
  std::vector<uint8_t> shortStored;
  krPack::StoreBlock((const uint8_t*)"abcdef", 6, &shortStored);
  // One of the six stored content bytes is gone, so the block can no longer deliver what was
  // stored.
  shortStored.pop_back();

  PackWriter writer;
  // AddBlock takes a finished block, so the damage gets into the pack. Mounting still succeeds
  // because the directory is sound; a bad block shows only when its entry is opened.
  writer.AddBlock("damaged.txt", damaged);
  writer.AddBlock("lying.txt", lyingPrefix);
  writer.AddBlock("huge.txt", hugePrefix);
  writer.AddBlock("cut.txt", cut);
  writer.AddBlock("short.txt", shortStored);
  writer.AddBlock("good.txt", compressed);
  std::vector<uint8_t> bytes = writer.Build();
  krPack pack;
  ASSERT_TRUE(pack.MountBytes(bytes.data(), bytes.size()));
  for (const char* name : {"damaged.txt", "lying.txt", "huge.txt", "cut.txt", "short.txt"}) {
    krFile file;
    EXPECT_FALSE(pack.OpenEntry(name, &file)) << name;
    EXPECT_EQ(file.size, 0) << name;
  }
  krFile file;
  // The good entry is the last one in the pack, so this also shows that broken neighbours do not
  // affect it.
  ASSERT_TRUE(pack.OpenEntry("good.txt", &file));
  EXPECT_EQ(Text(file), content);
}

TEST(PackTest, DiskPackReadsEntriesFromItsFile) {
  TempDir dir;
  std::string packPath = dir.Path() + "/test.pack";
  std::string error;
  // The lambda keeps the writer in its own scope, so it is gone before the pack is mounted from
  // the file.
  ASSERT_TRUE([&] {
    PackWriter writer;
    writer.AddFile("note.txt", Bytes("on disk"));
    return writer.WriteFile(packPath, &error);
  }());
  krPack pack;
  ASSERT_TRUE(pack.MountFile(packPath.c_str()));
  EXPECT_STREQ(pack.name.GetText(), packPath.c_str());
  krFile file;
  ASSERT_TRUE(pack.OpenEntry("NOTE.TXT", &file));
  EXPECT_EQ(Text(file), "on disk");
  // The file shrank after mounting: the entry can no longer be read whole.
  fs::resize_file(packPath, 16);
  // Sixteen bytes hold the 12-byte header and four bytes of the entry. The failure shows that
  // content is read from the file on opening and not kept from the mount.
  EXPECT_FALSE(pack.OpenEntry("note.txt", &file));
  EXPECT_FALSE(pack.MountFile((dir.Path() + "/none.pack").c_str()));
}

TEST(OpenerTest, PacksFirstThenDiskAndMissingFilesLogOnce) {
  // The capture has to listen before anything is logged, as lines sent without a listener are
  // lost.
  LogCapture log;
  ASSERT_TRUE(log.listening);
  TempDir dir;
  dir.Write("disk/orbin.ui", "from disk");
  dir.Write("disk/only-disk.txt", "disk only");
  dir.Write("disk/damaged.txt", "disk copy");
  std::vector<uint8_t> compressed;
  krPack::CompressBlock((const uint8_t*)"packed text", 11, &compressed);
  compressed[compressed.size() - 3] ^= 0x40;
  PackWriter writer;
  writer.AddFile("orbin.ui", Bytes("from pack"));
  writer.AddBlock("damaged.txt", compressed);

  krIFace& iface = GetIFace();
  // krOpenFile is a function pointer that mounting switches: OpenFromDisk without packs,
  // OpenFromPacks while one is mounted, and back again after the unmount.
  EXPECT_EQ(krOpenFile, &OpenFromDisk);
  {
    // The inner scope ends the mount before the pointer and the log are checked below.
    MountedPack mounted(writer.Build());
    ASSERT_TRUE(mounted.mounted);
    EXPECT_EQ(krOpenFile, &OpenFromPacks);
    // The closing slash matters: AddDirOf keeps the text up to the last separator, so without it
    // the parent directory would be registered.
    iface.path.AddDirOf((dir.Path() + "/disk/").c_str());

    struct Case {
      const char* name;
      const char* pack;
      const char* content; // none: not found
    } cases[] = {
        {"Data/ORBIN.UI", nullptr, "from pack"},
        {"orbin.ui", "other.pack", "from disk"}, // a named pack: the resource pack has no name
        {"only-disk.txt", nullptr, "disk only"},
        {"damaged.txt", nullptr, "disk copy"}, // a corrupt entry falls through to the disk
        {"nowhere.txt", nullptr, nullptr},
    };
    for (const Case& c : cases) {
      std::unique_ptr<krFile> file = krOpenFile(c.name, c.pack);
      if (!c.content) {
        EXPECT_EQ(file, nullptr) << c.name;
        continue;
      }
      ASSERT_NE(file, nullptr) << c.name;
      EXPECT_EQ(Text(*file), c.content) << c.name;
    }
    // The search path belongs to the global interface and outlives this test, so it is emptied
    // before the temporary directory disappears.
    iface.path.Clear();
  }
  EXPECT_EQ(krOpenFile, &OpenFromDisk);
  std::vector<std::string> lines = log.LinesWithColour();
  // The number in front is the colour, 255 for an error. The corrupt entry is reported too,
  // although the disk copy was then served, and each message appears exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "255:File not Found:nowhere.txt"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "255:Pack entry damaged.txt is corrupt"), 1);
}

TEST(OpenerTest, MissingOrCorruptResourceLeavesTheDisk) {
  krIFace& iface = GetIFace();
  // Makes sure that the number is free, so the first mount fails for a missing resource and the
  // second for its content.
  UnregisterResource(kResourceRcData, 999);
  EXPECT_FALSE(iface.MountPack(999, nullptr));
  // Read as a trailer, these bytes give a negative offset and length, and there is no pack header
  // either.
  std::vector<uint8_t> junk(64, 0xAB);
  RegisterResource(kResourceRcData, 999, junk.data(), junk.size());
  EXPECT_FALSE(iface.MountPack(999, nullptr));
  UnregisterResource(kResourceRcData, 999);
  EXPECT_EQ(iface.packs.count, 0);
  EXPECT_EQ(krOpenFile, &OpenFromDisk);
}

TEST(OpenerTest, OpensFromSeveralThreadsAtOnce) {
  TempDir dir;
  dir.Write("disk/disk.txt", "disk");
  PackWriter writer;
  writer.AddFile("a.txt", Bytes("pack a"));
  writer.AddFile("b.txt", Bytes("pack b"));
  MountedPack mounted(writer.Build());
  ASSERT_TRUE(mounted.mounted);
  // Mounts and search directories are set up before the first thread starts and changed again only
  // after the joins, so the threads share them without changes from this test.
  GetIFace().path.AddDirOf((dir.Path() + "/disk/").c_str());
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it, while the counter is shared
    // by reference and is atomic.
    threads.emplace_back([&good, t] {
      const char* names[] = {"a.txt", "B.TXT", "disk.txt"};
      const char* want[] = {"pack a", "pack b", "disk"};
      for (int i = 0; i < 200; ++i) {
        // Shifting by the thread number makes the threads tend to ask for different names at the
        // same time, mixing pack and disk.
        int k = (i + t) % 3;
        std::unique_ptr<krFile> file = krOpenFile(names[k], nullptr);
        if (file && Text(*file) == want[k]) ++good;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  GetIFace().path.Clear();
  // Four threads with 200 opens each. A null file or wrong content is not counted, so one failure
  // already gives less than 800.
  EXPECT_EQ(good.load(), 800);
}
