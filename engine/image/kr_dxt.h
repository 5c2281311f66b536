// Decoding DXT1, DXT3 and DXT5 blocks (S3 texture compression) into pixels, for the programs
// that show a DDS picture without a graphics device; the texture upload hands the blocks to the
// device as they are.
//
// A block covers 4 x 4 pixels: two RGB 5:6:5 end colours and 2-bit indices into them and two
// colours between (DXT1 with the first end colour not above the second: one colour halfway and
// transparent black). DXT3 adds 4 bits of alpha per pixel; DXT5 two end alphas and 3-bit indices
// into them and six or four alphas between (the four with 0 and 255 beside them).
#pragma once

#include "engine/image/kr_image.h"

#include <cstddef>
#include <cstdint>

// The low `bits` bits (1 to 8) of `value` as an 8-bit channel: the bits repeated from the top
// down, so that 0 stays 0 and all ones become 255.
uint8_t ExpandBits(uint32_t value, int bits);

// Pixels of one 4 x 4 block, rows top-down: blue, green, red, alpha.
struct defDXTPixels {
  uint8_t bgra[16][4];
};

// `block` holds 8 bytes for DXT1 and 16 for DXT3 and DXT5.
void DecodeDXT1Block(const uint8_t* block, defDXTPixels* out);
void DecodeDXT3Block(const uint8_t* block, defDXTPixels* out);
void DecodeDXT5Block(const uint8_t* block, defDXTPixels* out);

// A width x height picture of DXT blocks (`fourCC` is "DXT1", "DXT3" or "DXT5", see MakeFourCC)
// into a 4-byte blue, green, red, alpha image. False (and an empty image) when `size` bytes do
// not hold all its blocks, the size is beyond the image limits or the code is none of the three.
bool DecodeDXT(const uint8_t* blocks, size_t size, uint32_t fourCC, int32_t width, int32_t height,
               krImage* out);
