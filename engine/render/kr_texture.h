// krTexture: the engine's texture table. It turns file names into render-device texture handles
// and caches them by name, and packs small pictures (widget images, icons, masks, portraits) into
// shared atlas textures (ImgPack), handing out the atlas handle with the picture's rectangle in
// texture coordinates. One table belongs to each shader manager.
//
// Handles are the device's texture indices; a handle above 0 is a texture and 0 means none. The
// table keeps no reference counts: every handle it hands out stays valid until Clear or
// destruction, which release each texture the table created exactly once.
//
// Textures live in the table's device: the one given to SetDevice, else the current device of
// krDeviceSettings. Without a device nothing is created and requests give 0. The table takes no
// lock; callers on other threads must hand their requests to the device's thread.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_map.h"
#include "engine/image/kr_imagepack.h"

#include <cstdint>

class krImage;
class krRDevBase;

// Bit of krTexture::batchUploads: pictures added to an existing atlas wait for FlushAtlases.
constexpr uint8_t kBatchUploads = 0x1;
// Side of new atlases, in pixels.
constexpr int32_t kDefaultAtlasSize = 1024;

// Packed pictures by how they are drawn. Each kind has atlases of its own, so that the pictures
// of one kind share textures that sample alike, and a kind may be limited in how many atlases
// (and so how much texture memory) it takes.
enum krAtlasKind : int32_t {
  kAtlasStandard = 0,  // widget pictures and masks: point sampling, any number of atlases
  kAtlasIcons = 1,     // pictures drawn at any scale (node icons): linear filtering, framed
  kAtlasPortraits = 2, // downloaded pictures drawn as they are: point sampling, limited
  kAtlasKindCount = 3
};

// How the atlases of one kind are made.
struct defAtlasKind {
  int32_t filter = 1;     // TextureDesc::filter: 0 or 1 point sampling, 2 linear
  int32_t padding = 0;    // ImgPack::padding: copies of its edges framing each picture
  int32_t side = 0;       // side in pixels; 0: the table's maxAtlasSize
  int32_t maxAtlases = 0; // at most this many; 0: no limit
};

class krTexture {
public:
  krIMap<int32_t> textureByName;  // whole-file textures (and registered names) by folded name
  kr::List<int32_t> textures;     // every handle LoadTexture created, in creation order
  krIMap<int32_t> subImageByName; // folded name -> index into subImages
  kr::List<defImagePack> subImages;
  uint8_t batchUploads = 0; // kBatchUploads
  int32_t maxAtlasSize = kDefaultAtlasSize;
  kr::List<ImgPack*> atlases; // owned, in creation order, of every kind
  // Icons and portraits together take at most 12 x 16 MiB + 16 x 4 MiB = 256 MiB.
  defAtlasKind atlasKinds[kAtlasKindCount] = {{1, 0, 0, 0}, {2, 1, 2048, 12}, {1, 0, 1024, 16}};

  krTexture() = default;
  krTexture(const krTexture&) = delete;
  krTexture& operator=(const krTexture&) = delete;
  virtual ~krTexture();

  // The device textures are made in; null returns to the current device.
  void SetDevice(krRDevBase* device) { ownDevice = device; }
  krRDevBase* Device() const;

  // A whole-file texture: the cached handle for a known name; otherwise the file is opened
  // through the engine's file opener and handed to the device's LoadTexture with the flags. A
  // handle above 0 is cached; on failure "%s 圖片檔載入失敗" is logged and 0 (or the device's
  // failed value) returned, and the next request tries again. An empty or missing name gives 0.
  int32_t LoadTexture(const char* name, uint32_t flags);
  // A picture packed into an atlas. A known name returns its handle and copies its rectangle into
  // `out` (when given). Otherwise the file is opened and decoded and the picture goes into an
  // atlas (PackImage). 0 for an empty name, a missing file or a picture that cannot be decoded.
  int32_t LoadSubImage(const char* name, defImagePack* out, uint32_t flags);
  // The same for a picture already in memory, packed with the pictures of its kind.
  int32_t AddSubImage(const char* name, const krImage& image, defImagePack* out, uint32_t flags,
                      krAtlasKind kind = kAtlasStandard);
  // The rectangle of a known packed picture; false (out untouched) when the name is unknown.
  bool FindSubImage(const char* name, defImagePack* out);
  // Stores a handle under a name for LoadTexture lookups without owning it (Clear does not
  // release it). A handle of 0 or less is ignored.
  void RegisterTexture(const char* name, int32_t handle);
  // Uploads every atlas with kPackChanged set once and clears the bit.
  void FlushAtlases();
  // Reads an image-pack script: "Image file" lines load a whole texture (LoadTexture with flag
  // 0x8), "SubImage name left top right bottom" lines name rectangles of the current texture in
  // texture coordinates. Other keywords are ignored; lines with missing numbers are reported.
  void LoadImageList(const char* fileName);
  // Releases every texture the table created, forgets every name and deletes the atlases.
  void Clear();

  // Packs the picture into the first atlas of its kind that takes it, or a new one; records it
  // under the name and returns the atlas's handle. 0 when the picture is empty, larger than the
  // kind's atlases ("Image Size %dx%d exceed %d!"), when the kind has all the atlases it may
  // have and none takes it (logged once until Clear), or when the device cannot create the atlas
  // texture. Standard atlases upload their whole pixels after each picture; the other kinds only
  // the picture's framed rectangle.
  int32_t PackImage(const char* name, const krImage& image, defImagePack* out, uint32_t flags,
                    krAtlasKind kind = kAtlasStandard);
  // Texture memory the atlases of a kind take, in bytes.
  int64_t AtlasBytes(krAtlasKind kind) const;

private:
  krRDevBase* ownDevice = nullptr;
  bool kindFull[kAtlasKindCount] = {}; // the kind's limit was reported

  int32_t Record(const char* name, int32_t texture, const ImgPack& atlas, const defPackRect& r,
                 defImagePack* out);
  void Upload(ImgPack& atlas);
  // Uploads only the rectangle r of the atlas, widened by its padding.
  void UploadPart(ImgPack& atlas, const defPackRect& r);
};
