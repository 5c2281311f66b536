// The picture decoders behind krImage::Load, and checked little-endian field reads for them.
// Each decoder reads `size` bytes at `data`, fills `out` (through Create, so the size limits
// hold) and returns true, or logs why and returns false. `name` is only used in log lines.
#pragma once

#include "engine/image/kr_image.h"

#include <cstddef>
#include <cstdint>

// Red, green, blue (, alpha) pixels, or one grey channel; Load swaps red and blue.
bool DecodePNG(const uint8_t* data, size_t size, const char* name, krImage& out);
bool DecodeJPEG(const uint8_t* data, size_t size, const char* name, krImage& out);
// Blue, green, red (, alpha) pixels as stored in the files.
bool DecodeBMP(const uint8_t* data, size_t size, const char* name, krImage& out);
bool DecodeTGA(const uint8_t* data, size_t size, const char* name, krImage& out);

// Little-endian fields of a byte block; false (and 0) when the field does not lie within it.
struct defByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
  bool U8(size_t offset, uint32_t* out) const {
    *out = Has(offset, 1) ? data[offset] : 0;
    return Has(offset, 1);
  }
  bool U16(size_t offset, uint32_t* out) const {
    if (!Has(offset, 2)) return *out = 0, false;
    *out = (uint32_t)data[offset] | (uint32_t)data[offset + 1] << 8;
    return true;
  }
  bool U32(size_t offset, uint32_t* out) const {
    if (!Has(offset, 4)) return *out = 0, false;
    *out = (uint32_t)data[offset] | (uint32_t)data[offset + 1] << 8 |
           (uint32_t)data[offset + 2] << 16 | (uint32_t)data[offset + 3] << 24;
    return true;
  }
};

// Safe text for log lines about a file whose name may be none.
inline const char* LogName(const char* name) {
  return name ? name : "";
}
