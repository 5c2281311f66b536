// krPack: an archive of zlib-compressed files ("krPack 0002"), mounted from a program resource
// or from a pack file on disk.
//
// Layout (all integers 32-bit little-endian):
//   header    "krPack 0002" and a zero byte (12 bytes; not checked when reading)
//   entries   one block per file, at the offsets the directory gives
//   directory one block: folder count, {id, name\0}..., file count,
//             {folder, offset, length, name\0}...; bytes behind the last file are ignored
//   trailer   the directory block's offset and length (the last 8 bytes)
// A block is the content's byte count followed by the content as one zlib stream, or by the
// content itself when it was stored uncompressed.
//
// Every count, offset and length read from a pack is checked against the bytes present; a bad
// pack fails to mount and a bad entry fails to open, each with one log line.
#pragma once

#include "engine/core/kr_file.h"
#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"
#include "engine/core/kr_str.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr char kPackHeader[12] = "krPack 0002";
constexpr int32_t kPackHeaderSize = 12;
constexpr int32_t kPackTrailerSize = 8;
// The program's own pack: resource RCDATA 132.
constexpr int32_t kEnginePackResource = 132;

struct defPackPath {
  int32_t id = 0;
  KRSTR folderName;
};

struct defPackFile {
  int32_t folder = 0; // index into the pack's folders
  int32_t offset = 0; // the entry block's offset from the start of the pack
  int32_t length = 0; // the entry block's length, its 4-byte prefix included
  KRSTR fileName;     // name and extension, no folders
};

class krPack {
public:
  // Fetches the raw bytes of an entry block from wherever the pack lives.
  using EntryReader = bool (krPack::*)(const defPackFile& file, std::vector<uint8_t>* block);
  // Block compression: content -> block (the 4-byte prefix included).
  using BlockCompressor = void (*)(const uint8_t* bytes, size_t length,
                                   std::vector<uint8_t>* block);
  // Block decompression: block -> a krFile::NewBlock of *length bytes, or none when corrupt.
  using BlockDecompressor = char* (*)(const uint8_t* block, size_t blockLength, int32_t* length);

  EntryReader readEntry = nullptr;
  kr::List<defPackPath*> folders;
  kr::List<defPackFile*> files; // in directory order
  krIMap<defPackFile*> fileByName;
  KRSTR name;               // the disk pack's path; empty for a pack mounted from a resource
  int32_t resourceName = 0; // the resource the pack was mounted from
  BlockCompressor compress = CompressBlock;
  BlockDecompressor decompress = DecompressBlock;

  krPack() = default;
  krPack(const krPack&) = delete;
  krPack& operator=(const krPack&) = delete;
  virtual ~krPack() { Reset(); }

  // Compresses the bytes into a block at the output's current position, then writes the block's
  // offset and length (a pack's directory and trailer). Returns the block length, or -1.
  virtual int32_t WriteDirectory(const uint8_t* bytes, size_t length, FILE* output);
  // The decompressed directory of a whole pack held in `input`; false when it is corrupt.
  virtual bool ReadDirectory(krFile& input, std::vector<uint8_t>* directory);

  // Mounts program resource (RCDATA, id). False when it is absent or corrupt.
  bool MountResource(int32_t id);
  // Mounts a pack file from disk; entries are read from the file when opened.
  bool MountFile(const char* path);
  // Mounts a pack held in memory (the bytes are copied).
  bool MountBytes(const uint8_t* bytes, size_t length);

  // Opens the entry named by the last component of `fileName` (after the last '/' or '\\'),
  // in any letter case, into `file`. False when absent, unreadable, corrupt or empty.
  // Not thread-safe: the context's packLock guards it.
  bool OpenEntry(const char* fileName, krFile* file);
  // The record of an entry by name (last component, any case), or none.
  defPackFile* FindEntry(const char* fileName);

  void Reset();

  static void CompressBlock(const uint8_t* bytes, size_t length, std::vector<uint8_t>* block);
  // Stores the content uncompressed (what CompressBlock falls back to).
  static void StoreBlock(const uint8_t* bytes, size_t length, std::vector<uint8_t>* block);
  static char* DecompressBlock(const uint8_t* block, size_t blockLength, int32_t* length);

private:
  krFile image; // the whole pack when mounted from a resource or from memory

  bool ParseDirectory(const uint8_t* bytes, size_t length, int64_t packSize);
  bool ReadFromImage(const defPackFile& file, std::vector<uint8_t>* block);
  bool ReadFromDisk(const defPackFile& file, std::vector<uint8_t>* block);
};
