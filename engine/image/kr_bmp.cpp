// Windows bitmap reader: uncompressed 8-bit palette and 24-bit files, to 3 bytes per pixel.
#include "engine/core/kr_log.h"
#include "engine/image/kr_decoders.h"
#include "engine/image/kr_image.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40; // the smallest header with 32-bit sizes

bool Fail(const char* name, const char* why) {
  LogMessage(kLogError, "%s:BMP %s", name, why);
  return false;
}

} // namespace

bool DecodeBMP(const uint8_t* data, size_t size, const char* name, krImage& out) {
  out.Free();
  const defByteView file{data, size};
  if (!data || !file.Has(0, kFileHeaderBytes + kInfoHeaderBytes) || data[0] != 'B' ||
      data[1] != 'M')
    return Fail(name, "header missing");
  uint32_t pixelOffset, headerBytes, rawWidth, rawHeight, bits, compression, coloursUsed;
  file.U32(10, &pixelOffset);
  file.U32(14, &headerBytes);
  file.U32(18, &rawWidth);
  file.U32(22, &rawHeight);
  file.U16(28, &bits);
  file.U32(30, &compression);
  file.U32(46, &coloursUsed);
  if (headerBytes < kInfoHeaderBytes) return Fail(name, "header kind not supported");
  if (compression != 0) return Fail(name, "compressed bitmaps not supported");
  if (bits != 8 && bits != 24) return Fail(name, "depth not supported");

  // A negative height marks a file stored top row first.
  const int64_t width = (int32_t)rawWidth;
  int64_t height = (int32_t)rawHeight;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (!ImageSizeAllowed(width, height, 3)) return Fail(name, "size refused");

  // The palette follows the header; the pixels follow the palette, or start where the file
  // header says when that is further on (some writers align them).
  const size_t paletteStart = kFileHeaderBytes + headerBytes;
  size_t paletteCount = 0;
  if (bits == 8) {
    paletteCount = coloursUsed ? coloursUsed : 256;
    if (paletteCount > 256) return Fail(name, "palette too large");
  }
  if (!file.Has(paletteStart, paletteCount * 4)) return Fail(name, "palette ends early");
  const uint8_t* palette = data + paletteStart;
  const size_t rowBytes = ((size_t)width * bits + 31) / 32 * 4;
  size_t pixelStart = paletteStart + paletteCount * 4;
  if (pixelOffset > pixelStart && file.Has(pixelOffset, rowBytes * (size_t)height))
    pixelStart = pixelOffset;
  if (!file.Has(pixelStart, rowBytes * (size_t)height)) return Fail(name, "pixel data ends early");
  if (!out.Create((int32_t)width, (int32_t)height, 3)) return Fail(name, "out of memory");

  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* from = data + pixelStart + rowBytes * (size_t)y;
    uint8_t* to = out.pixels + (size_t)(topDown ? y : height - 1 - y) * (size_t)width * 3;
    if (bits == 24) {
      std::memcpy(to, from, (size_t)width * 3);
      continue;
    }
    for (int64_t x = 0; x < width; ++x, to += 3) {
      const size_t index = from[x];
      if (index < paletteCount)
        std::memcpy(to, palette + index * 4, 3);
      else
        to[0] = to[1] = to[2] = 0; // an index beyond the palette shows black
    }
  }
  return true;
}
