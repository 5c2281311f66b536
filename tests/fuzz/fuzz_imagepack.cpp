// Fuzz target for image packs: the input is read as an image-pack script by the texture table,
// and its bytes, taken in pairs as picture sizes, are packed into a small atlas whose placements
// must stay inside the atlas and apart from one another.
#include "engine/core/kr_file.h"
#include "engine/image/kr_imagepack.h"
#include "engine/render/kr_texture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t* script = nullptr;
size_t scriptSize = 0;

// Serves the input as "pack.txt"; every other file is missing.
std::unique_ptr<krFile> OpenInput(const char* name, const char*) {
  if (!name || std::strcmp(name, "pack.txt") != 0) return nullptr;
  auto file = std::make_unique<krFile>();
  if (!file->AttachCopy(name, script, scriptSize)) return nullptr;
  return file;
}

void PackSizes(const uint8_t* data, size_t size) {
  constexpr int32_t kSide = 96;
  ImgPack pack;
  if (!pack.Reset(kSide, kSide, 1)) std::abort();
  std::vector<defPackRect> placed;
  for (size_t i = 0; i + 1 < size && placed.size() < 200; i += 2) {
    krImage image;
    if (!image.Create(1 + data[i] % (kSide + 4), 1 + data[i + 1] % (kSide + 4), 1)) std::abort();
    std::memset(image.pixels, 0xAB, (size_t)image.size);
    defPackRect r;
    if (!pack.Insert(image, &r)) continue;
    if (r.left < 0 || r.top < 0 || r.right > kSide || r.bottom > kSide) std::abort();
    if (r.right - r.left != image.width || r.bottom - r.top != image.height) std::abort();
    for (const defPackRect& o : placed)
      if (r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
        std::abort();
    placed.push_back(r);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  script = data;
  scriptSize = size;
  krFileOpener saved = krOpenFile;
  krOpenFile = OpenInput;
  {
    krTexture table; // no device: textures are not made, the script is still read
    table.LoadImageList("pack.txt");
    defImagePack r;
    table.FindSubImage("buttonup", &r);
    table.LoadSubImage("buttonup", &r, 3);
  }
  krOpenFile = saved;
  PackSizes(data, size);
  return 0;
}
