/*
 * Builds packs and reads entries out of them by file name. A block is a 4-byte content length
 * followed by a payload, which is either a zlib stream or the bare bytes; the directory is such a
 * block, and a trailer at the end of the pack tells where it lies. Mounting resets the object,
 * finds and parses the directory, and finally sets readEntry, without which OpenEntry refuses to
 * work. A pack mounted from bytes is read from image, while one mounted from a file is reopened by
 * its path for each entry.
 */
#include "engine/core/kr_pack.h"

#include "engine/core/kr_log.h"
#include "platform/resources.h"

#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

// Deflate cannot expand data by more than about 1032 to 1; a prefix claiming more than this from
// a block is corrupt, and is refused before anything that large is allocated.
constexpr int64_t kMaxInflateRatio = 1040;
// A fixed allowance on top of the ratio, which matters for tiny payloads: 10 bytes may claim up to
// 10 * 1040 + 1024 = 11424.
constexpr int64_t kInflateSlack = 1024;

// memcpy allows p to be unaligned. The value is taken in the machine's own byte order, as PutInt
// writes it.
int32_t GetInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Does not grow the vector: the four bytes from at on must already exist.
void PutInt(std::vector<uint8_t>* out, size_t at, int32_t v) {
  std::memcpy(out->data() + at, &v, 4);
}

// Checks the two-byte zlib header: method deflate, a legal window size, and a 16-bit value
// divisible by 31, as in 0x78 0x9C = 30876 = 31 * 996. Plain content can match by chance, so a
// match is only a hint.
bool LooksLikeZlib(const uint8_t* p, size_t n) {
  return n >= 2 && (p[0] & 0x0F) == Z_DEFLATED && (p[0] >> 4) <= 7 &&
         ((unsigned)p[0] * 256u + p[1]) % 31u == 0;
}

// Reads zero-terminated text within the bytes left; false when no terminator is there.
bool ReadName(krFile& in, KRSTR* out) {
  int32_t left = in.Remaining();
  const void* zero = left > 0 ? std::memchr(in.cur, 0, (size_t)left) : nullptr;
  if (!zero) return false;
  int32_t n = (int32_t)((const char*)zero - in.cur);
  out->SetBytes(in.cur, n);
  // Steps over the terminator as well, to the start of the next field.
  in.cur += n + 1;
  return true;
}

// Accepts both slash kinds, so "data/ui\a.tga" gives "a.tga". A name ending in a slash gives an
// empty string.
const char* LastComponent(const char* name) {
  const char* p = name;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\') p = c + 1;
  return p;
}

} // namespace

void krPack::StoreBlock(const uint8_t* bytes, size_t length, std::vector<uint8_t>* block) {
  block->clear();
  // Keeps 4 + length within a signed 32-bit integer. An empty vector is the failure signal; empty
  // content still produces a 4-byte block.
  if (length >= (size_t)std::numeric_limits<int32_t>::max() - 4) return;
  block->resize(4 + length);
  PutInt(block, 0, (int32_t)length);
  if (length > 0) std::memcpy(block->data() + 4, bytes, length);
}

void krPack::CompressBlock(const uint8_t* bytes, size_t length, std::vector<uint8_t>* block) {
  block->clear();
  if (length >= (size_t)std::numeric_limits<int32_t>::max() - 4) return;
  // The worst-case size, so compress2 has room even for data that does not shrink.
  uLongf packed = compressBound((uLong)length);
  block->resize(4 + packed);
  // The prefix holds the unpacked length, which DecompressBlock needs to size its output.
  PutInt(block, 0, (int32_t)length);
  // Gives zlib a valid address for empty content, where bytes may be null.
  static const uint8_t kNothing = 0;
  if (compress2(block->data() + 4, &packed, length ? bytes : &kNothing, (uLong)length,
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    StoreBlock(bytes, length, block);
    return;
  }
  // compress2 has replaced packed with the size it really wrote, so the unused tail is cut off.
  block->resize(4 + packed);
}

// On success the caller owns the returned memory and releases it with krFile::FreeBlock. On
// failure the result is null and *length is 0.
char* krPack::DecompressBlock(const uint8_t* block, size_t blockLength, int32_t* length) {
  *length = 0;
  if (!block || blockLength < 4) return nullptr;
  const int32_t n = GetInt(block);
  const uint8_t* payload = block + 4;
  const size_t payloadLength = blockLength - 4;
  if (n < 0 || (int64_t)n > (int64_t)payloadLength * kMaxInflateRatio + kInflateSlack)
    return nullptr;
  char* out = krFile::NewBlock(n);
  if (!out) return nullptr;
  if (LooksLikeZlib(payload, payloadLength)) {
    uLongf produced = (uLongf)n;
    int r = uncompress((Bytef*)out, &produced, payload, (uLong)payloadLength);
    // A stream that ends early also returns Z_OK, so the produced count has to match the prefix
    // too.
    if (r == Z_OK && produced == (uLongf)n) {
      // The terminator lies one byte past the content, so NewBlock(n) must provide n + 1 bytes.
      // *length does not count it.
      out[n] = 0;
      *length = n;
      return out;
    }
  }
  // Not a whole zlib stream of the stated size: a block stored uncompressed holds exactly the
  // stated count of bytes; anything else is corrupt.
  if (payloadLength != (size_t)n) {
    krFile::FreeBlock(out);
    return nullptr;
  }
  // Overwrites whatever a failed uncompress left in out, as happens when stored content merely
  // begins like a zlib stream.
  if (n > 0) std::memcpy(out, payload, (size_t)n);
  out[n] = 0;
  *length = n;
  return out;
}

// Writes at the current position of output, so the entry blocks must be written first and nothing
// may follow. Returns the size of the directory block without the trailer, or -1 on failure.
int32_t krPack::WriteDirectory(const uint8_t* bytes, size_t length, FILE* output) {
  if (!output) return -1;
  std::vector<uint8_t> block;
  compress(bytes, length, &block);
  if (block.empty()) return -1;
  long offset = std::ftell(output);
  if (offset < 0 || offset > std::numeric_limits<int32_t>::max()) return -1;
  std::vector<uint8_t> trailer(kPackTrailerSize);
  // Offset first, then length: ReadDirectory reads them back in this order.
  PutInt(&trailer, 0, (int32_t)offset);
  PutInt(&trailer, 4, (int32_t)block.size());
  if (std::fwrite(block.data(), 1, block.size(), output) != block.size() ||
      std::fwrite(trailer.data(), 1, trailer.size(), output) != trailer.size())
    return -1;
  return (int32_t)block.size();
}

bool krPack::ReadDirectory(krFile& input, std::vector<uint8_t>* directory) {
  directory->clear();
  if (input.size < kPackHeaderSize + kPackTrailerSize) return false;
  input.Seek(kPackTrailerSize, 2);
  const int32_t offset = input.ReadInt();
  const int32_t length = input.ReadInt();
  const int64_t end = (int64_t)input.size - kPackTrailerSize;
  // The directory must lie between header and trailer and have room for its length prefix. The
  // 64-bit sum matters: 2000000000 + 2000000000 would wrap to a negative number in 32 bits and
  // pass the test.
  if (offset < kPackHeaderSize || length < 4 || (int64_t)offset + length > end) return false;
  const auto* at = (const uint8_t*)input.start + offset;
  int32_t n = 0;
  char* content = decompress(at, (size_t)length, &n);
  if (!content) return false;
  directory->assign(content, content + n);
  krFile::FreeBlock(content);
  return true;
}

// A failure can leave folders and files partly filled, so the caller must call Reset, as both
// mount functions do.
bool krPack::ParseDirectory(const uint8_t* bytes, size_t length, int64_t packSize) {
  krFile in;
  if (!in.AttachCopy("directory", bytes, length)) return false;
  // Every folder record takes at least 5 bytes and every file record 13, so a count larger than
  // the bytes left can hold is corrupt (and is refused before anything is reserved for it).
  const int32_t folderCount = in.ReadInt();
  // The 5 bytes are a 4-byte id and the terminator of an empty name, so 12 remaining bytes allow
  // at most 2 folders.
  if (in.overrun || folderCount < 0 || folderCount > in.Remaining() / 5) return false;
  for (int32_t i = 0; i < folderCount; ++i) {
    auto* folder = new defPackPath();
    // The record joins the list before it is read, so Reset also deletes it when parsing stops
    // halfway.
    folders.Add(folder);
    folder->id = in.ReadInt();
    if (in.overrun || !ReadName(in, &folder->folderName)) return false;
  }
  const int32_t fileCount = in.ReadInt();
  if (in.overrun || fileCount < 0 || fileCount > in.Remaining() / 13) return false;
  for (int32_t i = 0; i < fileCount; ++i) {
    auto* file = new defPackFile();
    files.Add(file);
    file->folder = in.ReadInt();
    file->offset = in.ReadInt();
    file->length = in.ReadInt();
    if (in.overrun || !ReadName(in, &file->fileName)) return false;
    // Checked once here for each entry: its block must have a length prefix and end within the
    // pack.
    if (file->offset < 0 || file->length < 4 || (int64_t)file->offset + file->length > packSize)
      return false;
  }
  // Bytes behind the last file record are ignored. A name given twice resolves to its last entry.
  for (defPackFile* file : files)
    if (!file->fileName.IsEmpty()) fileByName.Set(file->fileName.GetText(), file);
  return true;
}

// Deletes the file records, so pointers obtained from FindEntry are invalid afterwards. fileByName
// refers to the same records and has to be emptied with them.
void krPack::Reset() {
  folders.DeleteAll();
  files.DeleteAll();
  fileByName.Reset();
  image.Clear();
  readEntry = nullptr;
  name.Set(nullptr);
  resourceName = 0;
}

bool krPack::MountBytes(const uint8_t* bytes, size_t length) {
  Reset();
  if (!image.AttachCopy("pack", bytes, length)) return false;
  std::vector<uint8_t> directory;
  if (!ReadDirectory(image, &directory) ||
      !ParseDirectory(directory.data(), directory.size(), image.size)) {
    Reset();
    return false;
  }
  // Set last, so a pack whose directory was refused cannot be read from.
  readEntry = &krPack::ReadFromImage;
  return true;
}

bool krPack::MountResource(int32_t id) {
  Reset();
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (!FindResource(kResourceRcData, id, &bytes, &length)) return false;
  if (!MountBytes(bytes, length)) {
    LogMessage(kLogError, "Pack resource %d is corrupt", (int)id);
    return false;
  }
  // Must follow MountBytes, whose own Reset sets resourceName back to 0.
  resourceName = id;
  return true;
}

bool krPack::MountFile(const char* path) {
  Reset();
  krFile whole;
  if (!path || !whole.Open(path)) return false;
  std::vector<uint8_t> directory;
  if (!ReadDirectory(whole, &directory) ||
      !ParseDirectory(directory.data(), directory.size(), whole.size)) {
    Reset();
    LogMessage(kLogError, "Pack %s is corrupt", path);
    return false;
  }
  // ReadFromDisk opens the pack again through this path, so the file has to stay in place while it
  // is mounted.
  name.Set(path);
  readEntry = &krPack::ReadFromDisk;
  return true;
}

bool krPack::ReadFromImage(const defPackFile& file, std::vector<uint8_t>* block) {
  if (file.offset < 0 || file.length < 0 || (int64_t)file.offset + file.length > image.size)
    return false;
  const auto* at = (const uint8_t*)image.start + file.offset;
  block->assign(at, at + file.length);
  return true;
}

bool krPack::ReadFromDisk(const defPackFile& file, std::vector<uint8_t>* block) {
  FILE* in = std::fopen(name.GetText(), "rb");
  if (!in) return false;
  block->resize((size_t)(file.length > 0 ? file.length : 0));
  // The file may have changed since it was mounted: a short read is a failure.
  bool ok = file.offset >= 0 && file.length >= 0 && fseeko(in, (off_t)file.offset, SEEK_SET) == 0 &&
            std::fread(block->data(), 1, block->size(), in) == block->size();
  std::fclose(in);
  return ok;
}

// Folders in the requested name are ignored, so equal file names in different folders lead to the
// same entry. Returns null when nothing matches; the record stays owned by files.
defPackFile* krPack::FindEntry(const char* fileName) {
  if (!fileName) return nullptr;
  defPackFile* file = nullptr;
  fileByName.Find(LastComponent(fileName), &file);
  return file;
}

bool krPack::OpenEntry(const char* fileName, krFile* file) {
  if (!file || !readEntry) return false;
  defPackFile* entry = FindEntry(fileName);
  if (!entry) return false;
  std::vector<uint8_t> block;
  // Calls ReadFromImage or ReadFromDisk, whichever the mount selected.
  if (!(this->*readEntry)(*entry, &block)) {
    LogMessage(kLogError, "Pack entry %s cannot be read", entry->fileName.GetText());
    return false;
  }
  int32_t n = 0;
  char* content = decompress(block.data(), block.size(), &n);
  if (!content) {
    LogMessage(kLogError, "Pack entry %s is corrupt", entry->fileName.GetText());
    return false;
  }
  // An empty entry is not a file: the name falls through to the disk.
  if (!file->Attach(entry->fileName.GetText(), content, n)) {
    // When Attach refuses the content it is still owned here and must be freed; after success it
    // belongs to file.
    krFile::FreeBlock(content);
    return false;
  }
  return true;
}
