// Mounts arbitrary bytes as a pack and opens every entry it lists.
#include "engine/core/kr_file.h"
#include "engine/core/kr_pack.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  krPack pack;
  if (!pack.MountBytes(data, size)) return 0;
  for (defPackFile* entry : pack.files) {
    krFile file;
    if (!pack.OpenEntry(entry->fileName.GetText(), &file)) continue;
    // Walk the content with the typed reads a parser would use.
    while (file.Remaining() > 0) {
      file.ReadInt();
      file.ReadByte();
    }
  }
  krFile file;
  pack.OpenEntry("data\\ORBIN.UI", &file);
  return 0;
}
