// krFile: one engine file read whole into memory, and the process-wide file opener.
//
// Every engine loader asks the opener for a file by name and parses the returned bytes. The
// block always has a zero byte behind the data, so text files can be read as C strings.
// Every read is checked against the bytes present: a read past the end copies nothing, returns 0
// and sets `overrun`, which a parser can test once at the end of a load.
#pragma once

#include "engine/core/kr_str.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class krFile {
public:
  int32_t size = 0;       // bytes of data
  char* buffer = nullptr; // owned block of size + 1 bytes, the last one zero; none when empty
  KRSTR name;             // the name the data was opened under (disk path or pack entry name)
  KRSTR path;             // the resolved disk path (no length limit)
  char* start = nullptr;  // first byte of the data
  char* cur = nullptr;    // read position, always within [start, start + size]
  bool overrun = false;   // a read or seek went past the data since the last Open/Attach

  krFile() = default;
  krFile(const krFile&) = delete;
  krFile& operator=(const krFile&) = delete;
  virtual ~krFile();

  // Reads the whole disk file at `path`. False when it cannot be opened or read, or is too large
  // for a 32-bit size; the file is then empty.
  virtual bool Open(const char* path);
  virtual int32_t GetSize() { return size; }
  // origin 0: move by offset; 1: start + offset; 2: offset bytes back from the end.
  // Returns 0, or -1 (and clamps the position to the data) when the target lies outside it.
  virtual int32_t Seek(int32_t offset, int32_t origin);
  // Typed little-endian reads at `cur`, advancing by the value's width. Past the end: 0.
  virtual int8_t ReadChar();
  virtual uint8_t ReadByte();
  virtual int16_t ReadShort();
  virtual uint16_t ReadUShort();
  virtual int32_t ReadInt();
  virtual uint32_t ReadUInt();
  virtual int32_t ReadLong(); // 32-bit, as stored in engine files
  virtual float ReadFloat();
  virtual double ReadDouble();
  // Copies min(length, bytes left) bytes and advances; returns the count copied.
  virtual int32_t Read(void* destination, int32_t length);
  virtual int32_t Tell() { return (int32_t)(cur - start); }

  // Copies resource (type, id) of the program into a new block. False when it is absent.
  bool LoadResource(int32_t id, int32_t type);
  // Takes ownership of `block`, which must come from NewBlock(length). False (block not taken)
  // when name or block is none or length < 1.
  bool Attach(const char* name, char* block, int32_t length);
  // Copies `length` bytes (0 allowed) into a new block: a file made in memory.
  bool AttachCopy(const char* name, const void* bytes, size_t length);
  void Clear();

  // Bytes between `cur` and the end of the data.
  int32_t Remaining() const { return (int32_t)(start + size - cur); }
  // A block for Attach: length + 1 bytes, the last one zero. None for a negative length.
  static char* NewBlock(int32_t length);
  static void FreeBlock(char* block) { delete[] block; }

private:
  bool Take(size_t width, void* out);
};

// The process-wide file opener: (file name, pack name or none) -> a new file the caller owns, or
// none. Starts at OpenFromDisk; mounting a pack switches it to OpenFromPacks.
using krFileOpener = std::unique_ptr<krFile> (*)(const char* name, const char* pack);
extern krFileOpener krOpenFile;
// Called by OpenFromDisk when the disk has no such file; none unless a pack mount sets one.
extern krFileOpener krFallbackOpener;

// Mounted packs in mounting order (a pack name, when given, must match exactly), then the disk.
std::unique_ptr<krFile> OpenFromPacks(const char* name, const char* pack);
// The name as given, then below each registered search directory. Logs "File not Found:%s".
std::unique_ptr<krFile> OpenFromDisk(const char* name, const char* pack);
