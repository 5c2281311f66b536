/*
 * Collects folders and finished entry blocks in memory, then lays them out as one pack. Content is
 * turned into a block when it is added, but offsets are fixed only in Build, which appends the
 * blocks and fills a directory alongside. WriteFile saves what Build returns, so folders, entries
 * and padding must be set before it is called. The free functions read input files, feed the
 * engine's file list to a writer, and turn a file's bytes into C++ source.
 */
#include "tools/packwriter/pack_writer.h"

#include "engine/core/kr_pack.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

const char* const kEnginePackFiles[] = {"orbin.ui",  "ui04.png",      "ui03.png",
                                        "ui02a.png", "ui02.png",      "ui01_b.png",
                                        "ui01.png",  "smallglow.jpg", "exp01.emi"};
const int kEnginePackFileCount = (int)(sizeof kEnginePackFiles / sizeof kEnginePackFiles[0]);

namespace {

// Copies the integer in the machine's own byte order: on a little-endian machine 12 becomes 0c 00
// 00 00.
void AppendInt(std::vector<uint8_t>* out, int32_t v) {
  uint8_t bytes[4];
  std::memcpy(bytes, &v, 4);
  out->insert(out->end(), bytes, bytes + 4);
}

// No length is stored; the zero byte alone marks where the text ends.
void AppendText(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

} // namespace

void PackWriter::AddFolder(int32_t id, const std::string& name) {
  folders.push_back({id, name});
}

void PackWriter::AddFile(const std::string& name, const std::vector<uint8_t>& content, Form form,
                         int32_t folder) {
  std::vector<uint8_t> block;
  if (form == Form::Stored)
    krPack::StoreBlock(content.data(), content.size(), &block);
  else
    krPack::CompressBlock(content.data(), content.size(), &block);
  // The block is moved, not copied, as it can be large and is not needed here again.
  entries.push_back({name, std::move(block), folder});
}

void PackWriter::AddBlock(const std::string& name, const std::vector<uint8_t>& block,
                          int32_t folder) {
  entries.push_back({name, block, folder});
}

// Grows two buffers in step: `pack` holds the header and blocks, `directory` the records that
// point into it. The directory can only be written last, once every offset is known.
std::vector<uint8_t> PackWriter::Build() const {
  std::vector<uint8_t> pack(kPackHeader, kPackHeader + kPackHeaderSize);
  std::vector<uint8_t> directory;
  std::vector<Folder> folderList = folders;
  // The default goes into a copy, since Build is const and may be called again after more folders
  // are added.
  if (folderList.empty()) folderList.push_back({0, kEnginePackFolder});
  AppendInt(&directory, (int32_t)folderList.size());
  for (const Folder& f : folderList) {
    AppendInt(&directory, f.id);
    AppendText(&directory, f.name);
  }
  AppendInt(&directory, (int32_t)entries.size());
  for (const Entry& e : entries) {
    // Offsets and lengths are stored as int32_t, so the end of each block must stay within
    // 2147483647. Checked before the casts below, which would otherwise wrap.
    if (pack.size() + e.block.size() > (size_t)std::numeric_limits<int32_t>::max()) return {};
    AppendInt(&directory, e.folder);
    // The size before the block is appended is the block's offset. With a 12-byte header and a
    // first block of 100 bytes, the entries start at 12 and 112.
    AppendInt(&directory, (int32_t)pack.size());
    AppendInt(&directory, (int32_t)e.block.size());
    AppendText(&directory, e.name);
    pack.insert(pack.end(), e.block.begin(), e.block.end());
  }
  // A negative padding counts as none.
  directory.insert(directory.end(), (size_t)(padding > 0 ? padding : 0), 0);

  // The directory block and trailer go through the engine's own writer.
  char* memory = nullptr;
  size_t memorySize = 0;
  FILE* out = open_memstream(&memory, &memorySize);
  if (!out) return {};
  krPack writer;
  bool ok = std::fwrite(pack.data(), 1, pack.size(), out) == pack.size() &&
            writer.WriteDirectory(directory.data(), directory.size(), out) > 0;
  // `memory` and `memorySize` are only brought up to date by a flush or close, so the stream must
  // be closed before they are read.
  std::fclose(out);
  std::vector<uint8_t> result;
  if (ok) result.assign(memory, memory + memorySize);
  // open_memstream's buffer belongs to the caller and is freed whether or not writing succeeded.
  std::free(memory);
  return result;
}

bool PackWriter::WriteFile(const std::string& path, std::string* error) const {
  std::vector<uint8_t> bytes = Build();
  if (bytes.empty()) {
    *error = "the pack is too large";
    return false;
  }
  // Written beside the target and renamed, so a failed build never leaves half a pack.
  std::string temporary = path + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may fail to reach the disk only at the close, so its result counts too. fclose
  // stands first so that it runs even when fwrite failed.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// Replaces the contents of `bytes` once the file is open; if opening fails they stay as they were,
// and after a read error they hold the part read so far.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  bool ok = !std::ferror(in);
  std::fclose(in);
  if (!ok) *error = "cannot read " + path;
  return ok;
}

// On a read error the files added before it stay in the writer. `packed` may be null.
bool AddEnginePackFiles(const std::string& dataDir, PackWriter* writer,
                        std::vector<std::string>* packed, std::string* error) {
  namespace fs = std::filesystem;
  for (int i = 0; i < kEnginePackFileCount; ++i) {
    fs::path file = fs::path(dataDir) / kEnginePackFiles[i];
    std::error_code ec;
    // Only regular files are packed; a link is not followed out of data/.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) continue;
    std::vector<uint8_t> content;
    if (!ReadWholeFile(file.string(), &content, error)) return false;
    writer->AddFile(kEnginePackFiles[i], content);
    if (packed) packed->push_back(kEnginePackFiles[i]);
  }
  return true;
}

bool WriteResourceSource(const std::vector<uint8_t>& bytes, int32_t type, int32_t id,
                         const std::string& path, std::string* error) {
  std::string text;
  // Each byte takes six characters, as in " 0x1f,"; the 512 covers the fixed text. This only saves
  // reallocations, and the string can still grow beyond it.
  text.reserve(bytes.size() * 6 + 512);
  text += "// Generated by krpack at build time. Registers program resource (" +
          std::to_string(type) + ", " + std::to_string(id) + ").\n";
  text +=
      "#include \"platform/resources.h\"\n\nnamespace {\n\nalignas(8) const uint8_t kBytes[] = {";
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) text += "\n   ";
    text += " 0x";
    // High half first: 0x1f gives kHex[1] and kHex[15], so "1f".
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 15]);
    text += ",";
  }
  // An array without a stated size needs at least one initializer. The registered size is still 0.
  if (bytes.empty()) text += "0";
  text += "\n};\n\nconst ResourceRegistration kRegistration(" + std::to_string(type) + ", " +
          std::to_string(id) + ", kBytes, " + std::to_string(bytes.size()) +
          ");\n\n} // namespace\n";
  std::string temporary = path + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  ok = (std::fclose(out) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
