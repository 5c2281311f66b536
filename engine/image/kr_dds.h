// KRDDS: reader of DirectDraw Surface files for texture upload. Keeps the surface data as stored:
// DXT1/3/5 blocks or uncompressed pixels, with cube faces, volume slices and mipmaps.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/image/kr_image.h"

#include <cstdint>

// One level of a DDS surface. For block-compressed data `pixels` holds the blocks, `size` their
// byte count and `bpp` the format's nominal value (3 for DXT1, 4 for DXT3/5).
class krDDSImage : public krImage {
public:
  int32_t depth = 1;         // volume slices, at least 1
  kr::List<krDDSImage> mips; // the smaller levels of a top level; empty on the levels
};

class KRDDS {
public:
  enum : uint8_t {
    kKind1D = 1, // understood by the texture upload, never set here
    kKind2D = 2,
    kKindCube = 4,
    kKindVolume = 8,
    kKindCompressed = 16, // added to one of the others
  };
  // `format` of uncompressed data; compressed data has its FourCC code there.
  enum : uint32_t { kFormat8Bit = 1, kFormatColour = 64, kFormatColourAlpha = 65 };

  uint8_t kind = 0;
  uint32_t format = 0;
  int32_t d3dFormat = 0; // Direct3D 9 format number of uncompressed data, 0 when none applies
  int32_t bpp = 0;
  kr::List<krDDSImage*> faces; // one for a 2D texture or volume, six for a cube map; owned

  KRDDS() = default;
  KRDDS(const KRDDS&) = delete;
  KRDDS& operator=(const KRDDS&) = delete;
  virtual ~KRDDS();

  // Reads a whole DDS file held in memory; earlier contents are dropped first. False (with a log
  // line, and no faces) for anything that is not a complete DDS file of a known format.
  virtual bool Load(const void* data, const char* name, int32_t byteCount);
  // Turns one level upside down: pixel rows, or rows of 4x4 blocks and the rows inside them.
  virtual void FlipImage(krDDSImage& image);
  // FlipImage on every face and every mip level.
  virtual void FlipAll();
  // Reverse the four pixel rows inside each block: 8-byte DXT1, 16-byte DXT3 and DXT5 blocks.
  virtual void FlipDXT1Blocks(uint8_t* blocks, int32_t count);
  virtual void FlipDXT3Blocks(uint8_t* blocks, int32_t count);
  // The alpha half of one DXT5 block: its four 12-bit rows of 3-bit indices.
  virtual void FlipDXT5Alpha(uint8_t* block);
  virtual void FlipDXT5Blocks(uint8_t* blocks, int32_t count);

  void Clear();
  // Bytes per 4x4 block of compressed data, 0 for uncompressed data.
  int32_t BlockBytes() const;

  // The first slice of one level (a face or one of its mips) as plain pixels, rows top-down:
  // blue, green, red, alpha for DXT1/3/5, A8R8G8B8, A1R5G5B5 and A4R4G4B4; blue, green, red for
  // X8R8G8B8, R8G8B8 and R5G6B5; one grey channel for 8-bit data. False (and an empty image) when
  // the level's bytes do not hold that slice.
  bool DecodeLevel(const krDDSImage& level, krImage* out) const;
};

// Reads a whole DDS file and decodes its first face's top level (the first face of a cube map,
// the first slice of a volume) with DecodeLevel. False, with a log line, for a file that Load
// refuses.
bool DecodeDDSFile(const void* data, const char* name, int32_t byteCount, krImage* out);

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 |
         (uint32_t)(uint8_t)d << 24;
}
