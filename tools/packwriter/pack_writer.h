// PackWriter: builds "krPack 0002" packs, for the program's embedded engine pack and for test
// fixtures (chosen files, entries stored uncompressed, hand-made or damaged blocks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The engine pack's files, in the order they are packed (all in the folder "Data").
extern const char* const kEnginePackFiles[];
extern const int kEnginePackFileCount;
constexpr const char* kEnginePackFolder = "Data";

class PackWriter {
public:
  enum class Form {
    Compressed, // the content as one zlib stream
    Stored,     // the content itself, as a pack writer does when compression fails
  };

  // Folders in directory order; a writer with none gets the folder (0, "Data") when built.
  void AddFolder(int32_t id, const std::string& name);
  // Adds an entry with the given content; `folder` is an index into the folders.
  void AddFile(const std::string& name, const std::vector<uint8_t>& content,
               Form form = Form::Compressed, int32_t folder = 0);
  // Adds an entry whose block is exactly these bytes (for damaged or hand-made blocks).
  void AddBlock(const std::string& name, const std::vector<uint8_t>& block, int32_t folder = 0);
  // Zero bytes appended to the directory content behind the last file record.
  void SetDirectoryPadding(int32_t bytes) { padding = bytes; }

  // The whole pack: header, entry blocks from offset 12, directory block, trailer.
  // Empty when it cannot be built.
  std::vector<uint8_t> Build() const;
  bool WriteFile(const std::string& path, std::string* error) const;

  int32_t FileCount() const { return (int32_t)entries.size(); }

private:
  struct Folder {
    int32_t id;
    std::string name;
  };
  struct Entry {
    std::string name;
    std::vector<uint8_t> block;
    int32_t folder;
  };
  std::vector<Folder> folders;
  std::vector<Entry> entries;
  int32_t padding = 0;
};

// Reads a whole file. False (with a reason) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Adds the engine pack's files that exist in `dataDir` (others are skipped), in their order.
// Fails when one exists but cannot be read. `packed` receives the names added.
bool AddEnginePackFiles(const std::string& dataDir, PackWriter* writer,
                        std::vector<std::string>* packed, std::string* error);

// Writes C++ source that registers `bytes` as program resource (type, id) at start-up.
bool WriteResourceSource(const std::vector<uint8_t>& bytes, int32_t type, int32_t id,
                         const std::string& path, std::string* error);
