/*
 * Keeps a file's bytes in one heap block and walks them with a cursor. Open, Attach and AttachCopy
 * drop the old block and set buffer, start, cur and size together; LoadResource goes through
 * AttachCopy. The typed reads share Take, while Read copies in bulk. A failed read or seek is
 * remembered in overrun until the next Clear.
 */
#include "engine/core/kr_file.h"

#include "platform/file_read.h"
#include "platform/resources.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>

static_assert(std::endian::native == std::endian::little,
              "typed reads copy little-endian values as they are");

krFile::~krFile() {
  Clear();
}

char* krFile::NewBlock(int32_t length) {
  if (length < 0 || length == std::numeric_limits<int32_t>::max()) return nullptr;
  char* block = new (std::nothrow) char[(size_t)length + 1];
  if (block) block[length] = 0;
  return block;
}

// Leaves path alone: OpenFromDisk hands path's own text to Open, which calls Clear before fopen
// reads that text.
void krFile::Clear() {
  FreeBlock(buffer);
  buffer = start = cur = nullptr;
  size = 0;
  overrun = false;
  name.Set(nullptr);
}

bool krFile::Open(const char* filePath) {
  Clear();
  if (!filePath || !*filePath) return false;
  FILE* in = std::fopen(filePath, "rb");
  if (!in) return false;
  bool ok = false;
  long length = -1;
  // Only regular files: a directory opens on Linux but has no bytes to read.
  struct stat st;
  if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(in, 0, SEEK_END) == 0)
    length = std::ftell(in);
  // An empty file passes: it gets a one-byte block, so cur is set and Open returns true with size
  // 0.
  if (length >= 0 && length < std::numeric_limits<int32_t>::max() &&
      std::fseek(in, 0, SEEK_SET) == 0) {
    char* block = NewBlock((int32_t)length);
    if (block && ReadFileStart(in, block, (size_t)length)) {
      buffer = start = cur = block;
      size = (int32_t)length;
      name.Set(filePath);
      ok = true;
    } else {
      FreeBlock(block);
    }
  }
  std::fclose(in);
  return ok;
}

bool krFile::LoadResource(int32_t id, int32_t type) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  if (!FindResource(type, id, &data, &length)) return false;
  if (!AttachCopy(nullptr, data, length)) return false;
  return true;
}

bool krFile::Attach(const char* fileName, char* block, int32_t length) {
  if (!fileName || !block || length < 1) return false;
  Clear();
  buffer = start = cur = block;
  block[length] = 0;
  size = length;
  name.Set(fileName);
  return true;
}

bool krFile::AttachCopy(const char* fileName, const void* bytes, size_t length) {
  if (length >= (size_t)std::numeric_limits<int32_t>::max()) return false;
  if (length > 0 && !bytes) return false;
  char* block = NewBlock((int32_t)length);
  if (!block) return false;
  if (length > 0) std::memcpy(block, bytes, length);
  // Comes after the copy, so bytes may point into this file's current block, and a failed
  // allocation leaves the old data in place.
  Clear();
  buffer = start = cur = block;
  size = (int32_t)length;
  name.Set(fileName);
  return true;
}

int32_t krFile::Seek(int32_t offset, int32_t origin) {
  // Work in 64 bits so that no offset can wrap around.
  int64_t target;
  switch (origin) {
  case 0:
    target = (int64_t)Tell() + offset;
    break;
  case 1:
    target = offset;
    break;
  case 2:
    target = (int64_t)size - offset;
    break;
  default:
    overrun = true;
    return -1;
  }
  // The end itself is a valid target. With size 100 and Tell() 40, offset -50 from origin 0 gives
  // -10, so cur goes to start and the result is -1; origin 2 with offset 4 gives 96.
  if (target < 0 || target > size) {
    overrun = true;
    cur = target < 0 ? start : start + size;
    return -1;
  }
  cur = start + target;
  return 0;
}

bool krFile::Take(size_t width, void* out) {
  // All or nothing: with 3 bytes left, ReadInt returns 0 and leaves cur in place, so a following
  // ReadShort still succeeds, though overrun stays set.
  if (!cur || (size_t)Remaining() < width) {
    overrun = true;
    std::memset(out, 0, width);
    return false;
  }
  std::memcpy(out, cur, width);
  cur += width;
  return true;
}

int8_t krFile::ReadChar() {
  int8_t v;
  Take(sizeof v, &v);
  return v;
}
uint8_t krFile::ReadByte() {
  uint8_t v;
  Take(sizeof v, &v);
  return v;
}
int16_t krFile::ReadShort() {
  int16_t v;
  Take(sizeof v, &v);
  return v;
}
uint16_t krFile::ReadUShort() {
  uint16_t v;
  Take(sizeof v, &v);
  return v;
}
int32_t krFile::ReadInt() {
  int32_t v;
  Take(sizeof v, &v);
  return v;
}
uint32_t krFile::ReadUInt() {
  uint32_t v;
  Take(sizeof v, &v);
  return v;
}
int32_t krFile::ReadLong() {
  return ReadInt();
}
float krFile::ReadFloat() {
  float v;
  Take(sizeof v, &v);
  return v;
}
double krFile::ReadDouble() {
  double v;
  Take(sizeof v, &v);
  return v;
}

int32_t krFile::Read(void* destination, int32_t length) {
  if (length <= 0 || !cur) return 0;
  int32_t n = length < Remaining() ? length : Remaining();
  // Unlike Take, a short read delivers what is left: 16 asked with 10 left copies 10 and sets
  // overrun. A null destination skips the bytes.
  if (n < length) overrun = true;
  if (n > 0 && destination) std::memcpy(destination, cur, (size_t)n);
  cur += n;
  return n;
}

// The opener functions live with the engine context (kr_iface.cpp), which owns packs and paths.
krFileOpener krOpenFile = OpenFromDisk;
krFileOpener krFallbackOpener = nullptr;
