// Targa reader: uncompressed and run-length coded true colour, 16, 24 or 32 bits per pixel.
// Pixels keep the file's byte order (blue, green, red, alpha); rows end up top-down.
#include "engine/core/kr_log.h"
#include "engine/image/kr_decoders.h"
#include "engine/image/kr_image.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr uint32_t kTypeTrueColour = 2;
constexpr uint32_t kTypeTrueColourRle = 10;
constexpr uint32_t kRightToLeft = 0x10;
constexpr uint32_t kTopDown = 0x20;

bool Fail(const char* name, const char* why) {
  LogMessage(kLogError, "%s:TGA %s", name, why);
  return false;
}

// Run-length packets: a header byte with the top bit set repeats one pixel (low 7 bits + 1)
// times, otherwise (header + 1) literal pixels follow. A packet reaching past the last pixel is
// cut at the image's end.
bool DecodeRuns(const defByteView& file, size_t at, const char* name, krImage& out) {
  const size_t bpp = (size_t)out.bpp;
  const size_t total = (size_t)out.width * (size_t)out.height;
  uint8_t* to = out.pixels;
  for (size_t written = 0; written < total;) {
    uint32_t header;
    if (!file.U8(at++, &header)) return Fail(name, "run-length data ends early");
    const size_t count = std::min<size_t>((header & 0x7F) + 1, total - written);
    if (header & 0x80) {
      if (!file.Has(at, bpp)) return Fail(name, "run-length data ends early");
      for (size_t i = 0; i < count; ++i, to += bpp) std::memcpy(to, file.data + at, bpp);
      at += bpp;
    } else {
      if (!file.Has(at, count * bpp)) return Fail(name, "run-length data ends early");
      std::memcpy(to, file.data + at, count * bpp);
      to += count * bpp;
      at += count * bpp;
    }
    written += count;
  }
  return true;
}

} // namespace

bool DecodeTGA(const uint8_t* data, size_t size, const char* name, krImage& out) {
  out.Free();
  const defByteView file{data, size};
  if (!data || !file.Has(0, kHeaderBytes)) return Fail(name, "header missing");
  uint32_t idBytes, mapType, type, mapLength, mapEntryBits, width, height, depth, descriptor;
  file.U8(0, &idBytes);
  file.U8(1, &mapType);
  file.U8(2, &type);
  file.U16(5, &mapLength);
  file.U8(7, &mapEntryBits);
  file.U16(12, &width);
  file.U16(14, &height);
  file.U8(16, &depth);
  file.U8(17, &descriptor);
  if (type != kTypeTrueColour && type != kTypeTrueColourRle)
    return Fail(name, "type not supported");
  if (depth != 16 && depth != 24 && depth != 32) return Fail(name, "depth not supported");
  const int32_t bpp = (int32_t)depth / 8;
  if (!ImageSizeAllowed(width, height, bpp)) return Fail(name, "size refused");

  // The pixels follow the image ID and the colour map, when the file has them.
  size_t at = kHeaderBytes + idBytes;
  if (mapType) at += (size_t)mapLength * ((mapEntryBits + 7) / 8);
  // Refuse before allocating when the data cannot hold the picture: raw pixels need all their
  // bytes, and each run-length packet of at least 1 + bpp bytes gives at most 128 pixels.
  const size_t pixelCount = (size_t)width * height;
  const size_t available = file.Has(at, 0) ? size - at : 0;
  if (type == kTypeTrueColour ? available < pixelCount * (size_t)bpp
                              : available / (1 + (size_t)bpp) * 128 < pixelCount)
    return Fail(name, "pixel data ends early");
  if (!out.Create((int32_t)width, (int32_t)height, bpp)) return Fail(name, "out of memory");
  if (type == kTypeTrueColour) {
    std::memcpy(out.pixels, data + at, (size_t)out.size);
  } else if (!DecodeRuns(file, at, name, out)) {
    out.Free();
    return false;
  }
  if (descriptor & kRightToLeft) krImage::FlipHorizontal(out.pixels, out.width, out.height, bpp);
  if (!(descriptor & kTopDown)) krImage::FlipVertical(out.pixels, out.width, out.height, bpp);
  return true;
}
