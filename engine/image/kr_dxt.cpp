/*
 * Turns DXT blocks into 8-bit blue, green, red, alpha pixels. DecodeDXT picks a block decoder by
 * FourCC, checks that the input holds enough blocks, and copies each decoded 4 x 4 block into the
 * picture, cut off at the right and bottom edges. The three block decoders share DecodeColours,
 * which writes the alpha bytes too, so the DXT3 and DXT5 decoders must put in their own alpha
 * after it.
 */
#include "engine/image/kr_dxt.h"

#include "engine/image/kr_dds.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Read16(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

// A 5:6:5 colour as 8-bit blue, green, red.
void Expand565(uint32_t c, int32_t bgr[3]) {
  bgr[0] = ExpandBits(c, 5);
  bgr[1] = ExpandBits(c >> 5, 6);
  bgr[2] = ExpandBits(c >> 11, 5);
}

// The colour half of a block. DXT3 and DXT5 always use four colours.
void DecodeColours(const uint8_t* block, bool fourAlways, defDXTPixels* out) {
  const uint32_t c0 = Read16(block), c1 = Read16(block + 2);
  int32_t palette[4][4]; // blue, green, red, alpha
  Expand565(c0, palette[0]);
  Expand565(c1, palette[1]);
  palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
  // The raw 16-bit values are compared, not the expanded colours: their order is how a DXT1 block
  // chooses its mode.
  const bool four = fourAlways || c0 > c1;
  for (int i = 0; i < 3; ++i) {
    const int32_t a = palette[0][i], b = palette[1][i];
    // With end values 255 and 0, four-colour mode gives 170 and 85 between them; the other mode
    // gives 127 and 0.
    palette[2][i] = four ? (2 * a + b) / 3 : (a + b) / 2;
    palette[3][i] = four ? (a + 2 * b) / 3 : 0;
  }
  if (!four) palette[3][3] = 0; // transparent black
  for (int p = 0; p < 16; ++p) {
    // Pixel 6 is the third of row 1: byte 5 of the block, shifted right by 4.
    const int32_t* colour = palette[block[4 + p / 4] >> (2 * (p % 4)) & 3];
    for (int i = 0; i < 4; ++i) out->bgra[p][i] = (uint8_t)colour[i];
  }
}

} // namespace

uint8_t ExpandBits(uint32_t value, int bits) {
  const uint32_t v = value & ((1u << bits) - 1);
  uint32_t repeated = 0;
  int filled = 0;
  // Copies are appended until at least 8 bits are filled, then the top 8 are kept. The 5-bit value
  // 22 (10110) becomes the 10 bits 1011010110, and dropping two leaves 181.
  for (; filled < 8; filled += bits) repeated = repeated << bits | v;
  return (uint8_t)(repeated >> (filled - 8));
}

void DecodeDXT1Block(const uint8_t* block, defDXTPixels* out) {
  DecodeColours(block, false, out);
}

void DecodeDXT3Block(const uint8_t* block, defDXTPixels* out) {
  DecodeColours(block + 8, true, out);
  // Two pixels share a byte, the left one in the low half. Times 17 stretches 0..15 to 0..255
  // exactly.
  for (int p = 0; p < 16; ++p)
    out->bgra[p][3] = (uint8_t)((block[p / 2] >> (4 * (p % 2)) & 15) * 17);
}

void DecodeDXT5Block(const uint8_t* block, defDXTPixels* out) {
  DecodeColours(block + 8, true, out);
  const int32_t a0 = block[0], a1 = block[1];
  int32_t alphas[8] = {a0, a1};
  // The order of the end alphas picks the mode. With 200 and 60, entry 2 is (6 * 200 + 60) / 7 =
  // 180; with 60 and 200 it is (4 * 60 + 200) / 5 = 88, and the last two entries are fixed at 0
  // and 255.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= (uint64_t)block[2 + i] << (8 * i);
  for (int p = 0; p < 16; ++p) out->bgra[p][3] = (uint8_t)alphas[bits >> (3 * p) & 7];
}

bool DecodeDXT(const uint8_t* blocks, size_t size, uint32_t fourCC, int32_t width, int32_t height,
               krImage* out) {
  out->Free();
  void (*decode)(const uint8_t*, defDXTPixels*) = nullptr;
  size_t blockBytes = 16;
  if (fourCC == MakeFourCC('D', 'X', 'T', '1'))
    decode = DecodeDXT1Block, blockBytes = 8;
  else if (fourCC == MakeFourCC('D', 'X', 'T', '3'))
    decode = DecodeDXT3Block;
  else if (fourCC == MakeFourCC('D', 'X', 'T', '5'))
    decode = DecodeDXT5Block;
  if (!decode || !blocks || !ImageSizeAllowed(width, height, 4)) return false;
  const size_t across = ((size_t)width + 3) / 4, down = ((size_t)height + 3) / 4;
  // Partial blocks count in full: a 5 x 5 DXT1 picture needs 4 blocks, 32 bytes.
  if (size / blockBytes < across * down) return false;
  if (!out->Create(width, height, 4)) return false;
  defDXTPixels pixels;
  for (size_t by = 0; by < down; ++by) {
    for (size_t bx = 0; bx < across; ++bx) {
      decode(blocks + (by * across + bx) * blockBytes, &pixels);
      // A block at the right or bottom edge may reach past the picture.
      for (size_t y = 0; y < 4 && by * 4 + y < (size_t)height; ++y) {
        // For a width of 5, the second block of a row gives 1 column.
        const size_t columns = std::min<size_t>(4, (size_t)width - bx * 4);
        uint8_t* row = out->pixels + ((by * 4 + y) * (size_t)width + bx * 4) * 4;
        std::memcpy(row, pixels.bgra[y * 4], columns * 4);
      }
    }
  }
  return true;
}
