// Picture files made by the tests themselves: a small PNG encoder on zlib, JPEG through the
// project's one JPEG encoder (tools/jpeg), and hand-made BMP, TGA and DDS files.
#pragma once

#include "tests/support/log_capture.h"
#include "tools/jpeg/jpeg_encode.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PngFixture {
  uint32_t width = 1, height = 1;
  uint8_t bitDepth = 8;
  uint8_t colourType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced = false;
  std::vector<uint16_t> samples; // width * height * channels, rows top-down
  Bytes palette;                 // PLTE: red, green, blue per entry
  Bytes transparency;            // tRNS as stored
  uint32_t gamma = 0;            // gAMA times 100000; 0: no chunk
  Bytes background;              // bKGD as stored
};
Bytes EncodePng(const PngFixture& png);
// A PNG of 8-bit RGB (bpp 3) or RGBA (bpp 4) samples, rows top-down.
Bytes SimplePng(uint32_t width, uint32_t height, int bpp, const Bytes& rgb);

struct BmpFixture {
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  Bytes pixels;  // rows top-down: blue, green, red triples, or 8-bit palette indices
  Bytes palette; // blue, green, red, reserved per entry
  uint32_t coloursUsed = 0;
  bool topDown = false;      // stored top row first (negative height)
  uint32_t headerBytes = 40; // 40, 108, 124 ...
  uint32_t gap = 0;          // bytes between the palette and the pixels
  uint32_t compression = 0;
};
Bytes EncodeBmp(const BmpFixture& bmp);

struct TgaFixture {
  uint16_t width = 1, height = 1;
  uint8_t bits = 24;
  uint8_t type = 2;          // 2 raw, 10 run-length
  uint8_t descriptor = 0x20; // bit 5: top row first; bit 4: right to left
  std::string id;            // the image ID field
  Bytes pixels;              // the picture top-down, left to right, in file byte order
  Bytes data;                // when not empty: the pixel data exactly as stored
};
// Stores the pixels in the order the descriptor says (run-length coded for type 10).
Bytes EncodeTga(const TgaFixture& tga);

struct DdsFixture {
  uint32_t width = 4, height = 4, depth = 0, mipCount = 0;
  uint32_t formatFlags = 0x4;
  uint32_t fourCC = 0;
  uint32_t bits = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  uint32_t caps2 = 0;
  Bytes data;
};
Bytes EncodeDds(const DdsFixture& dds);
uint32_t FourCC(const char* code);
// A DXT1 2D texture of the given size and mip count, data bytes counting up from 0.
DdsFixture Dxt1Fixture(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t faces = 1);
// Byte count of one level: block-compressed when blockBytes is not 0.
uint32_t DdsLevelBytes(uint32_t width, uint32_t height, uint32_t depth, uint32_t bpp,
                       uint32_t blockBytes);

// Repeats one pixel's bytes width * height times.
Bytes Fill(uint32_t width, uint32_t height, const Bytes& pixel);
