/*
 * Splits a DirectDraw Surface file held in memory into faces and mip levels, turns those levels
 * upside down in place, and decodes a level to plain pixels. Load checks the magic and the header,
 * picks a format through MatchFormat, then walks the data face by face from the largest level
 * down, copying the bytes as stored. The surface-wide kind, format, d3dFormat and bpp are set
 * during that call, and the flip and decode methods read them to interpret a level, so a level has
 * to be handled by the KRDDS that loaded it. DecodeDDSFile runs the whole path for one picture:
 * load, then decode the first face's top level.
 */
#include "engine/image/kr_dds.h"

#include "engine/core/kr_log.h"
#include "engine/image/kr_decoders.h"
#include "engine/image/kr_dxt.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kMagicBytes = 4;
constexpr size_t kHeaderBytes = 124;
constexpr uint32_t kFlagFourCC = 0x4;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kFourCCDXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr uint32_t kFourCCDXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr uint32_t kFourCCDXT5 = MakeFourCC('D', 'X', 'T', '5');

// What Load needs to know about a format. blockBytes decides how level sizes are computed; when it
// is not 0, bpp is a nominal value that plays no part in the size.
struct defDDSFormat {
  uint32_t format = 0;
  int32_t d3dFormat = 0;
  int32_t bpp = 0;
  int32_t blockBytes = 0; // 0: uncompressed
};

// The first matching row wins; false for anything else.
bool MatchFormat(uint32_t flags, uint32_t fourCC, uint32_t bits, const uint32_t masks[4],
                 defDDSFormat* out) {
  // With the FourCC flag set, the code alone decides. An unknown code fails here and does not go
  // on to the bit-count rows below, where a leftover bit count of 8 would match.
  if (flags & kFlagFourCC) {
    if (fourCC == kFourCCDXT1) return *out = {kFourCCDXT1, 0, 3, 8}, true;
    if (fourCC == kFourCCDXT3) return *out = {kFourCCDXT3, 0, 4, 16}, true;
    if (fourCC == kFourCCDXT5) return *out = {kFourCCDXT5, 0, 4, 16}, true;
    return false;
  }
  // The flags are compared for equality, not bit by bit: 0x41 gives the format with alpha, 0x40
  // the one without, and a 32-bit file with other flags ends in the false at the bottom.
  if (flags == 0x41 && bits == 32) return *out = {KRDDS::kFormatColourAlpha, 21, 4, 0}, true;
  if (flags == 0x40 && bits == 32) return *out = {KRDDS::kFormatColour, 22, 4, 0}, true;
  if (flags == 0x40 && bits == 24) return *out = {KRDDS::kFormatColour, 20, 3, 0}, true;
  // Layouts of 16 bits share one pixel size, so the channel masks tell them apart: 0xF800, 0x07E0,
  // 0x001F is 5:6:5, while 0x7C00, 0x03E0, 0x001F is 5:5:5 with the top bit left for alpha.
  if (bits == 16) {
    if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
      return *out = {KRDDS::kFormatColour, 23, 2, 0}, true;
    if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
      return *out = {KRDDS::kFormatColourAlpha, 25, 2, 0}, true;
    if (masks[0] == 0x0F00 && masks[1] == 0x00F0 && masks[2] == 0x000F && masks[3] == 0xF000)
      return *out = {KRDDS::kFormatColourAlpha, 26, 2, 0}, true;
  }
  if (bits == 8) return *out = {KRDDS::kFormat8Bit, 0, 1, 0}, true;
  return false;
}

// Bytes of one level with its slices. Blocks are counted rounded up, so a 5 x 5 DXT1 level takes 2
// x 2 blocks, 32 bytes, and a 1 x 1 level still takes a full 8. The result is 64 bits wide so that
// Load can hold it against the limit before narrowing it.
uint64_t LevelBytes(uint32_t width, uint32_t height, uint32_t depth, const defDDSFormat& f) {
  if (f.blockBytes)
    return (uint64_t)((width + 3) / 4) * ((height + 3) / 4) * (uint64_t)f.blockBytes * depth;
  return (uint64_t)width * height * (uint64_t)f.bpp * depth;
}

// Levels of a full chain down to 1 x 1 x 1.
uint32_t FullChain(uint32_t width, uint32_t height, uint32_t depth) {
  // The longest side sets the length: 256 x 64 x 1 is halved 8 times, which gives 9 levels.
  // Halving rounds down, so 5 goes to 2 and then 1, 3 levels.
  uint32_t largest = std::max({width, height, depth}), levels = 1;
  while (largest > 1) largest /= 2, ++levels;
  return levels;
}

// Reverses the first `rows` entries of a run of equal-sized rows.
void ReverseRows(uint8_t* first, size_t rowBytes, uint32_t rows) {
  // Besides saving work, this keeps rows - 1 from wrapping round to a huge index when rows is 0.
  if (rows < 2) return;
  // Holds one row, so rowBytes must not exceed 16; the callers here pass 1 and 2.
  uint8_t temp[16];
  for (uint32_t a = 0, b = rows - 1; a < b; ++a, --b) {
    std::memcpy(temp, first + a * rowBytes, rowBytes);
    std::memcpy(first + a * rowBytes, first + b * rowBytes, rowBytes);
    std::memcpy(first + b * rowBytes, temp, rowBytes);
  }
}

// Colour half of a block: two colours, then one byte of 2-bit indices per pixel row.
void FlipColourRows(uint8_t* block, uint32_t rows) {
  // The two end colours in bytes 0 to 3 belong to the whole block and stay put. With rows = 2,
  // bytes 4 and 5 trade places and bytes 6 and 7 are left alone.
  ReverseRows(block + 4, 1, rows);
}

// DXT3 alpha half: one 16-bit row of 4-bit alphas per pixel row.
void FlipExplicitAlphaRows(uint8_t* block, uint32_t rows) {
  ReverseRows(block, 2, rows);
}

// DXT5 alpha half: two alphas, then 48 bits of 3-bit indices, 12 bits per pixel row.
void FlipInterpolatedAlphaRows(uint8_t* block, uint32_t rows) {
  if (rows < 2) return;
  uint64_t bits = 0;
  // A 12-bit row does not end on a byte boundary (row 1 starts in the middle of the second index
  // byte), so the six bytes are joined into one number, low byte first, and cut into rows from
  // there.
  for (int i = 0; i < 6; ++i) bits |= (uint64_t)block[2 + i] << (8 * i);
  uint64_t row[4];
  for (int r = 0; r < 4; ++r) row[r] = (bits >> (12 * r)) & 0xFFF;
  // rows may be at most 4, the length of the row array. Rows beyond it keep their place and are
  // packed back unchanged.
  for (uint32_t a = 0, b = rows - 1; a < b; ++a, --b) std::swap(row[a], row[b]);
  bits = 0;
  for (int r = 0; r < 4; ++r) bits |= row[r] << (12 * r);
  for (int i = 0; i < 6; ++i) block[2 + i] = (uint8_t)(bits >> (8 * i));
}

} // namespace

KRDDS::~KRDDS() {
  Clear();
}

// Also the way out when Load fails midway: the faces built so far go, and with kind at 0
// BlockBytes reports uncompressed data again.
void KRDDS::Clear() {
  faces.DeleteAll();
  kind = 0;
  format = 0;
  d3dFormat = 0;
  bpp = 0;
}

// Load sets kKindCompressed just for DXT1, DXT3 and DXT5, so whatever is not DXT1 here has 16-byte
// blocks.
int32_t KRDDS::BlockBytes() const {
  if (!(kind & kKindCompressed)) return 0;
  return format == kFourCCDXT1 ? 8 : 16;
}

bool KRDDS::Load(const void* data, const char* name, int32_t byteCount) {
  Clear();
  const char* text = LogName(name);
  // Null data or a count of zero or less becomes an empty view, which the magic check below then
  // refuses.
  const defByteView file{static_cast<const uint8_t*>(data),
                         data && byteCount > 0 ? (size_t)byteCount : 0};
  if (!file.Has(0, kMagicBytes) || std::memcmp(file.data, "DDS ", kMagicBytes)) {
    LogMessage(kLogError, "LoadDDS(%s) Wrong File Format!", text);
    return false;
  }
  if (!file.Has(kMagicBytes, kHeaderBytes)) {
    LogMessage(kLogError, "DDS:%s header ends early", text);
    return false;
  }
  const size_t h = kMagicBytes; // header fields are at these offsets within the header
  uint32_t height, width, depth, mipCount, flags, fourCC, bits, masks[4], caps2;
  // The results of these reads need no test: the check above covers 124 header bytes, and the last
  // field read, caps2, ends at byte 112 of the header.
  file.U32(h + 8, &height);
  file.U32(h + 12, &width);
  file.U32(h + 20, &depth);
  file.U32(h + 24, &mipCount);
  file.U32(h + 76, &flags);
  file.U32(h + 80, &fourCC);
  file.U32(h + 84, &bits);
  for (int i = 0; i < 4; ++i) file.U32(h + 88 + 4 * i, &masks[i]);
  file.U32(h + 108, &caps2);

  defDDSFormat f;
  if (!MatchFormat(flags, fourCC, bits, masks, &f)) {
    LogMessage(kLogError, "DDS:%s Unknow format!", text);
    return false;
  }
  int32_t faceCount = 1;
  uint8_t surface = kKind2D;
  // The cube flag is tested first and wins over the volume flag. A cube is read as six faces
  // whatever else the header says, so a file holding fewer fails later with "data ends early". A
  // volume flag with depth 0 leaves the surface 2D.
  if (caps2 & kCaps2Cube)
    surface = kKindCube, faceCount = 6;
  else if ((caps2 & kCaps2Volume) && depth)
    surface = kKindVolume;
  // Only volumes have slices; a stray depth in another file's header is ignored.
  if (surface != kKindVolume || depth == 0) depth = 1;
  // Comes before the level arithmetic, so FullChain and LevelBytes see sides of at least 1 and
  // within the image limit.
  if (width == 0 || height == 0 || width > (uint32_t)kImageMaxSide ||
      height > (uint32_t)kImageMaxSide || depth > (uint32_t)kImageMaxSide) {
    LogMessage(kLogError, "DDS:%s size %ux%ux%u refused", text, width, height, depth);
    return false;
  }
  // A chain longer than the halvings down to 1 x 1 x 1 would only repeat 1 x 1 levels.
  const uint32_t levels = std::min(std::max(mipCount, 1u), FullChain(width, height, depth));

  kind = (uint8_t)(surface | (f.blockBytes ? kKindCompressed : 0));
  format = f.format;
  d3dFormat = f.d3dFormat;
  bpp = f.bpp;
  // Runs on through the levels and faces without gaps: the whole mip chain of face 0, then that of
  // face 1, and so on.
  size_t at = kMagicBytes + kHeaderBytes;
  for (int32_t face = 0; face < faceCount; ++face) {
    auto* top = new krDDSImage();
    // Added before it is filled, so that the Clear calls below also free a face whose levels are
    // incomplete.
    faces.Add(top);
    // Sized once, before the loop takes references to its entries. The top level is the face
    // itself, so level 1 sits at mips[0].
    if (levels > 1) top->mips.SetCount((int32_t)levels - 1);
    uint32_t w = width, hgt = height, d = depth;
    for (uint32_t level = 0; level < levels; ++level) {
      krDDSImage& image = level ? top->mips[(int32_t)level - 1] : *top;
      const uint64_t bytes = LevelBytes(w, hgt, d, f);
      // The 64-bit count is held against the limit first, before the cast to size_t and the later
      // one to int32_t.
      if (bytes > (uint64_t)kImageMaxBytes || !file.Has(at, (size_t)bytes)) {
        LogMessage(kLogError, "DDS:%s data ends early", text);
        Clear();
        return false;
      }
      image.pixels = new (std::nothrow) uint8_t[(size_t)bytes];
      if (!image.pixels) {
        LogMessage(kLogError, "DDS:%s out of memory", text);
        Clear();
        return false;
      }
      std::memcpy(image.pixels, file.data + at, (size_t)bytes);
      at += (size_t)bytes;
      image.width = (int32_t)w, image.height = (int32_t)hgt, image.depth = (int32_t)d;
      image.bpp = bpp;
      image.size = (int32_t)bytes;
      // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
      w = std::max(w / 2, 1u), hgt = std::max(hgt / 2, 1u), d = std::max(d / 2, 1u);
    }
  }
  return true;
}

// Works in place, slice by slice, so the slices of a volume keep their order. A level without
// pixels, or whose size is less than its dimensions call for, is left as it is.
void KRDDS::FlipImage(krDDSImage& image) {
  if (!image.pixels || image.width <= 0 || image.height <= 0 || image.depth <= 0) return;
  const uint64_t slices = (uint64_t)image.depth;
  const int32_t blockBytes = BlockBytes();
  if (!blockBytes) {
    const uint64_t sliceBytes = (uint64_t)image.width * image.height * image.bpp;
    if (image.bpp <= 0 || sliceBytes * slices > (uint64_t)image.size) return;
    for (uint64_t s = 0; s < slices; ++s)
      krImage::FlipVertical(image.pixels + sliceBytes * s, image.width, image.height, image.bpp);
    return;
  }
  const uint64_t across = ((uint64_t)image.width + 3) / 4, down = ((uint64_t)image.height + 3) / 4;
  const uint64_t rowBytes = across * blockBytes, sliceBytes = rowBytes * down;
  if (sliceBytes * slices > (uint64_t)image.size) return;
  // A level under 4 pixels high has its rows at the top of its blocks: reverse only those.
  const uint32_t rows = (uint32_t)std::min(image.height, 4);
  uint8_t* temp = new uint8_t[rowBytes];
  for (uint64_t s = 0; s < slices; ++s) {
    uint8_t* slice = image.pixels + sliceBytes * s;
    // First whole rows of blocks change places, then the rows inside each block are reversed
    // below. Both steps are needed: for a height of 8, pixel row 0 moves with its block to row 4
    // and then within the block to row 7.
    for (uint64_t a = 0, b = down - 1; a < b; ++a, --b) {
      std::memcpy(temp, slice + a * rowBytes, rowBytes);
      std::memcpy(slice + a * rowBytes, slice + b * rowBytes, rowBytes);
      std::memcpy(slice + b * rowBytes, temp, rowBytes);
    }
    const int32_t count = (int32_t)(across * down);
    // Full blocks go through the virtual methods, so an override takes effect here. Those methods
    // take no row count, which is why shorter levels use the loop below instead.
    if (rows == 4) {
      if (format == kFourCCDXT1)
        FlipDXT1Blocks(slice, count);
      else if (format == kFourCCDXT3)
        FlipDXT3Blocks(slice, count);
      else
        FlipDXT5Blocks(slice, count);
      continue;
    }
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* block = slice + (size_t)i * blockBytes;
      if (format == kFourCCDXT1) {
        FlipColourRows(block, rows);
        continue;
      }
      if (format == kFourCCDXT3)
        FlipExplicitAlphaRows(block, rows);
      else
        FlipInterpolatedAlphaRows(block, rows);
      // In DXT3 and DXT5 the 8 alpha bytes come first and the colour half follows them.
      FlipColourRows(block + 8, rows);
    }
  }
  delete[] temp;
}

// Reversing rows undoes itself, so a second call brings the stored bytes back.
void KRDDS::FlipAll() {
  for (krDDSImage* face : faces) {
    if (!face) continue;
    FlipImage(*face);
    for (krDDSImage& mip : face->mips) FlipImage(mip);
  }
}

// The test of blocks inside the loop condition makes a null pointer, like a count of zero or less,
// do nothing.
void KRDDS::FlipDXT1Blocks(uint8_t* blocks, int32_t count) {
  for (int32_t i = 0; blocks && i < count; ++i) FlipColourRows(blocks + (size_t)i * 8, 4);
}

void KRDDS::FlipDXT3Blocks(uint8_t* blocks, int32_t count) {
  for (int32_t i = 0; blocks && i < count; ++i) {
    uint8_t* block = blocks + (size_t)i * 16;
    FlipExplicitAlphaRows(block, 4);
    FlipColourRows(block + 8, 4);
  }
}

void KRDDS::FlipDXT5Alpha(uint8_t* block) {
  if (block) FlipInterpolatedAlphaRows(block, 4);
}

void KRDDS::FlipDXT5Blocks(uint8_t* blocks, int32_t count) {
  for (int32_t i = 0; blocks && i < count; ++i) {
    uint8_t* block = blocks + (size_t)i * 16;
    // Called through the virtual method for each block, so overriding FlipDXT5Alpha changes this
    // one too.
    FlipDXT5Alpha(block);
    FlipColourRows(block + 8, 4);
  }
}

bool KRDDS::DecodeLevel(const krDDSImage& level, krImage* out) const {
  out->Free();
  if (!level.pixels || level.size <= 0) return false;
  const size_t available = (size_t)level.size;
  if (kind & kKindCompressed)
    return DecodeDXT(level.pixels, available, format, level.width, level.height, out);
  // Formats 21, 25 and 26 carry alpha and give 4 bytes; 0 is the 8-bit grey format; 20, 22 and 23
  // give 3.
  const int32_t outBpp = d3dFormat == 21 || d3dFormat == 25 || d3dFormat == 26 ? 4
                         : d3dFormat == 0                                      ? 1
                                                                               : 3;
  const int32_t inBpp = bpp;
  if (inBpp <= 0 || !ImageSizeAllowed(level.width, level.height, inBpp)) return false;
  const size_t count = (size_t)level.width * (size_t)level.height;
  // Dividing the bytes at hand avoids a product that could overflow: 10 bytes at 4 per pixel hold
  // 2 pixels. Depth is left out, since just the first slice is decoded.
  if (available / (size_t)inBpp < count) return false;
  if (!out->Create(level.width, level.height, outBpp)) return false;
  const uint8_t* in = level.pixels;
  uint8_t* to = out->pixels;
  for (size_t i = 0; i < count; ++i, in += inBpp, to += outBpp) {
    const uint32_t v16 = inBpp == 2 ? (uint32_t)in[0] | (uint32_t)in[1] << 8 : 0;
    switch (d3dFormat) {
    case 21: // A8R8G8B8: stored blue, green, red, alpha
    case 22: // X8R8G8B8
    case 20: // R8G8B8
      // Copies outBpp bytes while the input steps by inBpp, so X8R8G8B8 drops its fourth byte and
      // the other two are copied whole.
      std::memcpy(to, in, (size_t)outBpp);
      break;
    case 23: // R5G6B5
      // The shifted values still carry the higher channels; ExpandBits masks them off. For 0xF800
      // blue and green come out 0 and red 255.
      to[0] = ExpandBits(v16, 5), to[1] = ExpandBits(v16 >> 5, 6), to[2] = ExpandBits(v16 >> 11, 5);
      break;
    case 25: // A1R5G5B5
      to[0] = ExpandBits(v16, 5), to[1] = ExpandBits(v16 >> 5, 5), to[2] = ExpandBits(v16 >> 10, 5);
      // A single bit expands to 0 or 255, fully transparent or fully opaque.
      to[3] = ExpandBits(v16 >> 15, 1);
      break;
    case 26: // A4R4G4B4
      to[0] = ExpandBits(v16, 4), to[1] = ExpandBits(v16 >> 4, 4), to[2] = ExpandBits(v16 >> 8, 4);
      to[3] = ExpandBits(v16 >> 12, 4);
      break;
    default: // 8-bit
      to[0] = in[0];
      break;
    }
  }
  return true;
}

bool DecodeDDSFile(const void* data, const char* name, int32_t byteCount, krImage* out) {
  out->Free();
  KRDDS dds;
  // Load logs its own reasons, so this path adds no line; the message below covers a file that
  // loaded but whose top level could not be decoded.
  if (!dds.Load(data, name, byteCount) || dds.faces.count == 0 || !dds.faces[0]) return false;
  if (dds.DecodeLevel(*dds.faces[0], out)) return true;
  LogMessage(kLogError, "DDS:%s cannot be decoded", LogName(name));
  return false;
}
