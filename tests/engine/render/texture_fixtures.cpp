/*
 * Redirects the engine's krOpenFile hook to an in-memory table while a MemoryFiles object lives,
 * and builds single-colour TGA images as bytes.
 */
#include "tests/engine/render/texture_fixtures.h"

#include "engine/core/kr_file.h"
#include "platform/log_channel.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

MemoryFiles* MemoryFiles::active = nullptr;

MemoryFiles::MemoryFiles() : saved(krOpenFile) {
  // Open is static and reaches its instance through active, so keep one MemoryFiles alive at a
  // time: the destructor nulls active.
  active = this;
  krOpenFile = &MemoryFiles::Open;
}

MemoryFiles::~MemoryFiles() {
  krOpenFile = saved;
  active = nullptr;
}

int MemoryFiles::Opens(const std::string& name) const {
  auto it = opens.find(name);
  return it == opens.end() ? 0 : it->second;
}

std::unique_ptr<krFile> MemoryFiles::Open(const char* name, const char*) {
  if (!active || !name) return nullptr;
  // Counted before the lookup, so Opens also reports attempts on missing names.
  ++active->opens[name];
  auto it = active->files.find(name);
  if (it == active->files.end()) return nullptr;
  auto file = std::make_unique<krFile>();
  file->AttachCopy(name, it->second.data(), it->second.size());
  return file;
}

std::vector<uint8_t> SolidTga(int width, int height, int bpp, uint32_t bgra) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2; // uncompressed true colour
  // Low byte first: width 300 is stored as 44, 1.
  out[12] = (uint8_t)width, out[13] = (uint8_t)(width >> 8);
  out[14] = (uint8_t)height, out[15] = (uint8_t)(height >> 8);
  out[16] = (uint8_t)(bpp * 8);
  out[17] = (uint8_t)(0x20 | (bpp == 4 ? 8 : 0)); // top-down, alpha bits
  // Lowest byte first: 0xAARRGGBB gives B, G, R, A; bpp 3 drops the alpha.
  for (int i = 0; i < width * height; ++i)
    for (int b = 0; b < bpp; ++b) out.push_back((uint8_t)(bgra >> (8 * b)));
  return out;
}
