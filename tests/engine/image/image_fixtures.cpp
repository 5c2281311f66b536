/*
 * Turns plain descriptions of pictures into complete PNG, BMP, TGA and DDS files in memory. The
 * encoders append header fields through the small Put helpers and then the pixel data; PNG samples
 * first pass through PngRow, zlib and PngChunk. Nothing is validated: contradictory or unsupported
 * settings are written as given, which is how tests obtain files that must be refused. The caller
 * must supply as many samples or pixel bytes as the sizes and depth call for, because the encoders
 * index them directly. No state is kept between calls.
 */
#include "tests/engine/image/image_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace {

// Keeps the low 8 bits and drops the rest, which the wider helpers rely on.
void Put8(Bytes* out, uint32_t v) {
  out->push_back((uint8_t)v);
}
void Put16(Bytes* out, uint32_t v) {
  Put8(out, v & 0xFF), Put8(out, v >> 8);
}
// Least significant byte first, as BMP, TGA and DDS store numbers: 124 becomes 7C 00 00 00.
void Put32(Bytes* out, uint32_t v) {
  Put16(out, v & 0xFFFF), Put16(out, v >> 16);
}
// Most significant byte first, as PNG requires: 300 becomes 00 00 01 2C.
void Put32BE(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) Put8(out, (v >> shift) & 0xFF);
}
void Append(Bytes* out, const Bytes& more) {
  out->insert(out->end(), more.begin(), more.end());
}

// The stored length counts the body alone, while the checksum covers the type and the body. Hence
// the two are joined before crc32 runs. The type must have at least four characters.
void PngChunk(Bytes* out, const char* type, const Bytes& body) {
  Put32BE(out, (uint32_t)body.size());
  Bytes typed(type, type + 4);
  Append(&typed, body);
  Append(out, typed);
  Put32BE(out, (uint32_t)crc32(0, typed.data(), (uInt)typed.size()));
}

// Samples per pixel. A palette picture has one, the index; type 6 and unknown types give four.
int Channels(uint8_t colourType) {
  switch (colourType) {
  case 0:
    return 1;
  case 2:
    return 3;
  case 3:
    return 1;
  case 4:
    return 2;
  default:
    return 4;
  }
}

// One unfiltered row (filter byte 0) of the given pixel columns.
void PngRow(const PngFixture& png, uint32_t y, uint32_t x0, uint32_t dx, Bytes* out) {
  const int channels = Channels(png.colourType);
  out->push_back(0);
  // Depths below 8 are packed with the leftmost sample in the highest bits: 2-bit samples 0, 1, 2,
  // 3 give 00011011, or 0x1B.
  uint32_t bitBuffer = 0, bitCount = 0;
  for (uint32_t x = x0; x < png.width; x += dx) {
    for (int c = 0; c < channels; ++c) {
      const uint16_t v = png.samples[((size_t)y * png.width + x) * channels + c];
      if (png.bitDepth == 16) {
        Put8(out, v >> 8), Put8(out, v & 0xFF);
      } else if (png.bitDepth == 8) {
        Put8(out, v);
      } else {
        bitBuffer = bitBuffer << png.bitDepth | (v & ((1u << png.bitDepth) - 1));
        bitCount += png.bitDepth;
        // The exact comparison works because depths 1, 2 and 4 divide 8, so the count cannot step
        // over it.
        if (bitCount == 8) Put8(out, bitBuffer), bitBuffer = bitCount = 0;
      }
    }
  }
  // A partly filled last byte is moved up to the high bits: 2-bit samples 1, 2, 3 leave 0x1B in
  // six bits and are stored as 0x6C. Rows thus start on a byte boundary.
  if (bitCount) Put8(out, bitBuffer << (8 - bitCount));
}

} // namespace

Bytes EncodePng(const PngFixture& png) {
  Bytes raw;
  if (!png.interlaced) {
    for (uint32_t y = 0; y < png.height; ++y) PngRow(png, y, 0, 1, &raw);
  } else {
    // The seven Adam7 passes, as first column, first row, column step and row step.
    static const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) {
      // An empty pass must add nothing. Without the column check, PngRow would still write a
      // filter byte for its rows; a picture 3 wide skips the second pass, which starts at column
      // 4.
      if (p[0] >= png.width || p[1] >= png.height) continue;
      for (uint32_t y = p[1]; y < png.height; y += p[3]) PngRow(png, y, p[0], p[2], &raw);
    }
  }
  // compressBound gives room for the worst case, and compress then overwrites packedSize with the
  // real length, used for the trim below.
  uLongf packedSize = compressBound((uLong)raw.size());
  Bytes packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), (uLong)raw.size());
  packed.resize(packedSize);

  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32BE(&header, png.width);
  Put32BE(&header, png.height);
  Append(&header, {png.bitDepth, png.colourType, 0, 0, (uint8_t)(png.interlaced ? 1 : 0)});
  PngChunk(&out, "IHDR", header);
  if (png.gamma) {
    Bytes gamma;
    Put32BE(&gamma, png.gamma);
    PngChunk(&out, "gAMA", gamma);
  }
  // PNG fixes this order: gAMA before PLTE, then tRNS and bKGD after PLTE and before the pixel
  // data.
  if (!png.palette.empty()) PngChunk(&out, "PLTE", png.palette);
  if (!png.transparency.empty()) PngChunk(&out, "tRNS", png.transparency);
  if (!png.background.empty()) PngChunk(&out, "bKGD", png.background);
  PngChunk(&out, "IDAT", packed);
  PngChunk(&out, "IEND", {});
  return out;
}

Bytes SimplePng(uint32_t width, uint32_t height, int bpp, const Bytes& rgb) {
  PngFixture png;
  png.width = width, png.height = height;
  png.colourType = bpp == 4 ? 6 : 2;
  png.samples.assign(rgb.begin(), rgb.end());
  return EncodePng(png);
}

Bytes EncodeBmp(const BmpFixture& bmp) {
  // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 for
  // 9 bytes of pixels.
  const uint32_t rowBytes = ((uint32_t)bmp.width * bmp.bits + 31) / 32 * 4;
  const uint32_t pixelStart = 14 + bmp.headerBytes + (uint32_t)bmp.palette.size() + bmp.gap;
  Bytes out = {'B', 'M'};
  Put32(&out, pixelStart + rowBytes * bmp.height);
  Put32(&out, 0);
  Put32(&out, pixelStart);
  Put32(&out, bmp.headerBytes);
  Put32(&out, (uint32_t)bmp.width);
  Put32(&out, (uint32_t)(bmp.topDown ? -bmp.height : bmp.height));
  Put16(&out, 1);
  Put16(&out, bmp.bits);
  Put32(&out, bmp.compression);
  Put32(&out, rowBytes * bmp.height);
  Put32(&out, 2835);
  Put32(&out, 2835);
  Put32(&out, bmp.coloursUsed);
  Put32(&out, 0);
  // The 40 bytes of fields are written; a larger header is filled up with zeros. A headerBytes
  // below 40 would cut off fields already written.
  out.resize(14 + bmp.headerBytes, 0);
  Append(&out, bmp.palette);
  // Filler that differs from zero, so a decoder ignoring the stored pixel offset reads wrong
  // colours.
  out.resize(out.size() + bmp.gap, 0xEE);
  const uint32_t pixelBytes = bmp.bits / 8;
  for (int32_t i = 0; i < bmp.height; ++i) {
    const int32_t y = bmp.topDown ? i : bmp.height - 1 - i;
    const uint8_t* row = bmp.pixels.data() + (size_t)y * bmp.width * pixelBytes;
    out.insert(out.end(), row, row + (size_t)bmp.width * pixelBytes);
    out.resize(out.size() + rowBytes - (size_t)bmp.width * pixelBytes, 0);
  }
  return out;
}

Bytes EncodeTga(const TgaFixture& tga) {
  Bytes out;
  // The length field is one byte, so the id must stay within 255 characters.
  Put8(&out, (uint32_t)tga.id.size());
  Put8(&out, 0);
  Put8(&out, tga.type);
  Append(&out, {0, 0, 0, 0, 0});
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, tga.width);
  Put16(&out, tga.height);
  Put8(&out, tga.bits);
  Put8(&out, tga.descriptor);
  out.insert(out.end(), tga.id.begin(), tga.id.end());
  // Explicit data replaces the pixels entirely, so tests can store truncated or odd packets under
  // a normal header.
  if (!tga.data.empty()) {
    Append(&out, tga.data);
    return out;
  }
  // The picture in stored order.
  const size_t bpp = tga.bits / 8;
  Bytes stored;
  for (uint32_t i = 0; i < tga.height; ++i) {
    const uint32_t y = (tga.descriptor & 0x20) ? i : tga.height - 1 - i;
    for (uint32_t j = 0; j < tga.width; ++j) {
      const uint32_t x = (tga.descriptor & 0x10) ? tga.width - 1 - j : j;
      const uint8_t* p = tga.pixels.data() + ((size_t)y * tga.width + x) * bpp;
      stored.insert(stored.end(), p, p + bpp);
    }
  }
  if (tga.type != 10) {
    Append(&out, stored);
    return out;
  }
  // Runs of equal pixels become repeat packets, everything else single-pixel literal packets.
  const size_t count = stored.size() / bpp;
  for (size_t i = 0; i < count;) {
    size_t run = 1;
    // The cap is 128 because a packet stores the count minus one in seven bits: a full run is
    // 0xFF. Runs may cross row ends, since the stored pixels form one flat list.
    while (i + run < count && run < 128 &&
           !std::memcmp(&stored[i * bpp], &stored[(i + run) * bpp], bpp))
      ++run;
    Put8(&out, run > 1 ? 0x80 | (uint32_t)(run - 1) : 0);
    out.insert(out.end(), stored.begin() + (long)(i * bpp), stored.begin() + (long)((i + 1) * bpp));
    i += run;
  }
  return out;
}

// The first character lands in the lowest byte, so Put32 writes the letters back in reading order.
// Casting through uint8_t stops a negative char from spreading into the upper bytes.
uint32_t FourCC(const char* code) {
  return (uint32_t)(uint8_t)code[0] | (uint32_t)(uint8_t)code[1] << 8 |
         (uint32_t)(uint8_t)code[2] << 16 | (uint32_t)(uint8_t)code[3] << 24;
}

Bytes EncodeDds(const DdsFixture& dds) {
  Bytes out = {'D', 'D', 'S', ' '};
  Put32(&out, 124);
  Put32(&out, 0x1007 | (dds.mipCount ? 0x20000 : 0) | (dds.depth ? 0x800000 : 0));
  Put32(&out, dds.height);
  Put32(&out, dds.width);
  Put32(&out, 0);
  Put32(&out, dds.depth);
  Put32(&out, dds.mipCount);
  // Zeros up to byte 76, where the pixel format block starts; the second resize below ends the
  // header at byte 128.
  out.resize(4 + 72, 0);
  Put32(&out, 32);
  Put32(&out, dds.formatFlags);
  Put32(&out, dds.fourCC);
  Put32(&out, dds.bits);
  for (uint32_t mask : dds.masks) Put32(&out, mask);
  Put32(&out, 0x1000);
  Put32(&out, dds.caps2);
  out.resize(4 + 124, 0);
  Append(&out, dds.data);
  return out;
}

uint32_t DdsLevelBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t bpp,
                       uint32_t blockBytes) {
  // Sizes round up to whole 4 x 4 blocks: 8 x 4 at 8 bytes a block gives 16, and 1 x 1 still costs
  // 8.
  if (blockBytes) return ((width + 3) / 4) * ((height + 3) / 4) * blockBytes * depth;
  return width * height * bpp * depth;
}

DdsFixture Dxt1Fixture(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t faces) {
  DdsFixture dds;
  dds.width = width, dds.height = height, dds.mipCount = mipCount;
  dds.fourCC = FourCC("DXT1");
  if (faces == 6) dds.caps2 = 0x200 | 0xFC00;
  uint32_t total = 0;
  for (uint32_t f = 0; f < faces; ++f) {
    uint32_t w = width, h = height;
    // A mip count of 0 still means one level of data. For 8 x 4 with 4 levels the sum is 16 + 8 +
    // 8 + 8 = 40 bytes per face.
    for (uint32_t level = 0; level < std::max(mipCount, 1u); ++level) {
      total += DdsLevelBytes(w, h, 1, 0, 8);
      w = std::max(w / 2, 1u), h = std::max(h / 2, 1u);
    }
  }
  for (uint32_t i = 0; i < total; ++i) dds.data.push_back((uint8_t)i);
  return dds;
}

Bytes Fill(uint32_t width, uint32_t height, const Bytes& pixel) {
  Bytes out;
  for (uint32_t i = 0; i < width * height; ++i) Append(&out, pixel);
  return out;
}
