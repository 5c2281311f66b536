/*
 * Answers requests by name from its maps first; an unknown name leads to loading, or to decoding
 * and packing. A packed picture goes through PackImage, which tries the atlases of its kind in
 * creation order, makes a new one when none takes it, and ends in Record, where the name starts to
 * resolve. Pictures added to an existing atlas reach the device at once or, with kBatchUploads
 * set, when FlushAtlases runs, so a batching caller must flush before drawing. Clear undoes all of
 * this, and the destructor runs it too.
 */
#include "engine/render/kr_texture.h"

#include "engine/core/kr_file.h"
#include "engine/core/kr_log.h"
#include "engine/core/kr_parse.h"
#include "engine/core/kr_reader.h"
#include "engine/image/kr_image.h"
#include "engine/render/kr_rdevbase.h"
#include "engine/render/kr_rdevice.h"

#include <algorithm>
#include <memory>

namespace {

// "%s 圖片檔載入失敗" (picture file failed to load), in the program's code page 950.
constexpr const char* kLoadFailed = "%s \xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1";

// Direct3D format number of an atlas of that many bytes per pixel; 0 lets the device derive it.
int32_t AtlasFormat(int32_t bytesPerPixel) {
  // Two bytes could also mean R5G6B5 or A1R5G5B5; here they are declared as four bits per channel
  // with alpha. One byte per pixel takes the default and gives 0.
  switch (bytesPerPixel) {
  case 2:
    return kFormatA4R4G4B4;
  case 3:
    return kFormatR8G8B8;
  case 4:
    return kFormatA8R8G8B8;
  default:
    return 0;
  }
}

} // namespace

krTexture::~krTexture() {
  Clear();
}

// Looked up on each call, not stored. Handles are indices of one device, so the result must stay
// the same while the table holds textures, or Clear would delete from the wrong device.
krRDevBase* krTexture::Device() const {
  return ownDevice ? ownDevice : CurrentDevice();
}

int32_t krTexture::LoadTexture(const char* name, uint32_t flags) {
  if (!name || !*name) return 0;
  int32_t handle = 0;
  if (textureByName.Find(name, &handle)) return handle;
  std::unique_ptr<krFile> file(krOpenFile ? krOpenFile(name, nullptr) : nullptr);
  krRDevBase* device = Device();
  // Set again after the lookup, so that a missing file or device yields 0.
  handle = 0;
  if (file && device) handle = device->LoadTexture(name, file->size, flags, file->start);
  file.reset();
  if (handle > 0) {
    textureByName.Set(name, handle);
    // This list, not the name map, decides what Clear releases; RegisterTexture leaves it alone
    // for that reason.
    textures.Add(handle);
    return handle;
  }
  LogMessage(kLogError, kLoadFailed, name);
  return handle;
}

int32_t krTexture::LoadSubImage(const char* name, defImagePack* out, uint32_t flags) {
  if (!name || !*name) return 0;
  defImagePack known;
  if (FindSubImage(name, &known)) {
    if (out) *out = known;
    return known.texture;
  }
  std::unique_ptr<krFile> file(krOpenFile ? krOpenFile(name, nullptr) : nullptr);
  if (!file) return 0; // the file layer has logged it
  krImage image;
  const bool decoded = image.Load(file->start, name, file->size);
  file.reset();
  if (!decoded) return 0; // the decoder has logged it; the name stays unknown
  return PackImage(name, image, out, flags);
}

// For a known name the image passed in is ignored, even if its pixels differ from those packed
// earlier.
int32_t krTexture::AddSubImage(const char* name, const krImage& image, defImagePack* out,
                               uint32_t flags, krAtlasKind kind) {
  if (!name || !*name) return 0;
  defImagePack known;
  if (FindSubImage(name, &known)) {
    if (out) *out = known;
    return known.texture;
  }
  return PackImage(name, image, out, flags, kind);
}

bool krTexture::FindSubImage(const char* name, defImagePack* out) {
  int32_t index = -1;
  if (!subImageByName.Find(name, &index) || index < 0 || index >= subImages.count) return false;
  if (out) *out = subImages[index];
  return true;
}

void krTexture::RegisterTexture(const char* name, int32_t handle) {
  if (!name || !*name || handle <= 0) return;
  // Replacing a loaded name only redirects lookups: the earlier handle is still in `textures` and
  // is released by Clear.
  textureByName.Set(name, handle);
}

// Leaves x, y, width and height at 0, which means the whole level. Without a device it returns
// before clearing kPackChanged, so a later flush tries again.
void krTexture::Upload(ImgPack& atlas) {
  krRDevBase* device = Device();
  if (!device || atlas.texture <= 0) return;
  defTextureUpdate update;
  update.texture = atlas.texture;
  update.pixels = atlas.pixels;
  update.bytesPerPixel = atlas.bpp;
  device->UpdateTexture(update);
  atlas.packFlags &= (uint8_t)~kPackChanged;
}

void krTexture::UploadPart(ImgPack& atlas, const defPackRect& r) {
  krRDevBase* device = Device();
  if (!device || atlas.texture <= 0) return;
  const int32_t left = r.left - atlas.padding, top = r.top - atlas.padding;
  defTextureUpdate update;
  update.texture = atlas.texture;
  // The source starts at the frame's corner inside the atlas's own pixels. With r.left 101, r.top
  // 51, padding 1, width 2048 and 4 bytes per pixel: (50 * 2048 + 100) * 4 = 410000 bytes in.
  update.pixels = atlas.pixels + ((size_t)top * (size_t)atlas.width + (size_t)left) * atlas.bpp;
  update.bytesPerPixel = atlas.bpp;
  update.x = left;
  update.y = top;
  // Frame on both sides: a picture 32 wide with padding 1 sends 34 columns.
  update.width = r.right - r.left + 2 * atlas.padding;
  update.height = r.bottom - r.top + 2 * atlas.padding;
  // Rows of the source are a full atlas width apart, not the rectangle's width.
  update.rowLength = atlas.width;
  device->UpdateTexture(update);
}

int64_t krTexture::AtlasBytes(krAtlasKind kind) const {
  int64_t bytes = 0;
  for (const ImgPack* atlas : atlases)
    if (atlas->kind == kind && atlas->texture > 0) bytes += atlas->size;
  return bytes;
}

void krTexture::FlushAtlases() {
  for (ImgPack* atlas : atlases)
    if (atlas->packFlags & kPackChanged) Upload(*atlas);
}

// Turns pixels into fractions of the atlas: left 256 and right 512 of 1024 become 0.25 and 0.5.
// The rectangle leaves out the padding, so the frame is never part of the picture's coordinates.
int32_t krTexture::Record(const char* name, int32_t texture, const ImgPack& atlas,
                          const defPackRect& r, defImagePack* out) {
  defImagePack entry;
  entry.texture = texture;
  entry.uvLeft = (float)r.left / (float)atlas.width;
  entry.uvTop = (float)r.top / (float)atlas.height;
  entry.uvRight = (float)r.right / (float)atlas.width;
  entry.uvBottom = (float)r.bottom / (float)atlas.height;
  subImageByName.Set(name, subImages.Add(entry));
  if (out) *out = entry;
  return texture;
}

int32_t krTexture::PackImage(const char* name, const krImage& image, defImagePack* out,
                             uint32_t flags, krAtlasKind kind) {
  krRDevBase* device = Device();
  if (!device || !image.pixels || image.width <= 0 || image.height <= 0) return 0;
  // The kind must be checked before it indexes atlasKinds and kindFull.
  if (image.bpp < 1 || image.bpp > 4 || kind < 0 || kind >= kAtlasKindCount) return 0;
  const defAtlasKind& how = atlasKinds[kind];
  defPackRect r;
  int32_t ofKind = 0;
  for (ImgPack* atlas : atlases) {
    if (atlas->kind != kind) continue;
    // Counts the atlases of this kind that were tried; by the end of the loop it is their total,
    // compared with maxAtlases below.
    ++ofKind;
    if (!atlas->Insert(image, &r)) continue;
    if (batchUploads & kBatchUploads) {
      // FlushAtlases uploads it.
    } else if (kind == kAtlasStandard) {
      Upload(*atlas);
    } else {
      UploadPart(*atlas, r);
      atlas->packFlags &= (uint8_t)~kPackChanged;
    }
    return Record(name, atlas->texture, *atlas, r, out);
  }
  const int32_t side = how.side > 0 ? how.side : maxAtlasSize;
  const int32_t padding = std::max(how.padding, 0);
  // The frame must fit too: with side 2048 and padding 1, a picture 2046 wide passes and one 2047
  // wide needs 2049 and is refused. Checking first avoids making an atlas that could not take it.
  if (side < image.width + 2 * padding || side < image.height + 2 * padding) {
    LogMessage(kLogError, "Image Size %dx%d exceed %d!", image.width, image.height, side);
    return 0;
  }
  if (how.maxAtlases > 0 && ofKind >= how.maxAtlases) {
    if (!kindFull[kind])
      LogMessage(kLogError, "%s: the %d atlases of this kind of picture are full", name, ofKind);
    kindFull[kind] = true;
    return 0;
  }
  auto atlas = std::make_unique<ImgPack>();
  atlas->kind = kind;
  atlas->padding = padding;
  // The picture goes in before the texture exists, so CreateTexture receives its pixels and no
  // separate upload follows. On failure the unique_ptr frees the atlas.
  if (!atlas->Reset(side, side, image.bpp) || !atlas->Insert(image, &r)) return 0;
  TextureDesc desc;
  desc.width = atlas->width;
  desc.height = atlas->height;
  desc.bytesPerPixel = atlas->bpp;
  desc.pixels = atlas->pixels;
  // The flags count only here; a picture joining an existing atlas takes that atlas's texture as
  // it was made.
  desc.flags = flags;
  desc.levels = 1;
  desc.format = AtlasFormat(atlas->bpp);
  desc.usage = 0;
  desc.pool = 1;
  desc.filter = how.filter;
  desc.reserved = 0;
  desc.depth = 0;
  const int32_t texture = device->CreateTexture(desc);
  // Without a texture the atlas would hand out a handle of nothing: drop it, cache nothing.
  if (texture <= 0) return 0;
  atlas->texture = texture;
  // Insert's change is already in the new texture, so FlushAtlases need not send it again.
  atlas->packFlags &= (uint8_t)~kPackChanged;
  // Ownership passes to the list, whose DeleteAll in Clear frees the atlas.
  ImgPack* kept = atlas.release();
  atlases.Add(kept);
  return Record(name, texture, *kept, r, out);
}

void krTexture::LoadImageList(const char* fileName) {
  krReader reader;
  if (!reader.Open(fileName, nullptr)) return; // the opener has logged it
  int32_t current = 0;                         // no texture before the first "Image" line
  while (char* key = reader.NextStatement()) {
    if (krSameWord(key, "Image")) {
      char* file = reader.NextWord();
      current = LoadTexture(file, kTex2D);
    } else if (krSameWord(key, "SubImage")) {
      char* name = reader.NextWord();
      if (name) {
        // Separate statements keep the words in script order; as arguments of one call they could
        // be read in any order. The numbers are already fractions, so nothing is divided as in
        // Record.
        defImagePack entry;
        entry.texture = current;
        entry.uvLeft = krToFloat(ParseFloat(reader.NextWord()));
        entry.uvTop = krToFloat(ParseFloat(reader.NextWord()));
        entry.uvRight = krToFloat(ParseFloat(reader.NextWord()));
        entry.uvBottom = krToFloat(ParseFloat(reader.NextWord()));
        subImageByName.Set(name, subImages.Add(entry));
      }
    }
    reader.ReportError();
  }
}

void krTexture::Clear() {
  krRDevBase* device = Device();
  if (device) {
    for (int32_t handle : textures)
      if (handle > 0) device->DeleteTexture(handle);
    // Must come before DeleteAll, since the handles are read from the atlas objects.
    for (ImgPack* atlas : atlases)
      if (atlas->texture > 0) device->DeleteTexture(atlas->texture);
  }
  textures.SetCount(0);
  textureByName.Reset();
  subImageByName.Reset();
  subImages.SetCount(0);
  atlases.DeleteAll();
  for (bool& full : kindFull) full = false;
}
