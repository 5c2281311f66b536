// Textures asked for block-compressed, kept decoded on a software rasteriser.
//
// A texture created with the compress flag is handed to the driver as a generic compressed format
// (or as DXT blocks from a DDS file), and the driver stores it so: llvmpipe picks DXT5 for
// COMPRESSED_RGBA. A graphics card samples such texels for free, but a software rasteriser decodes
// a block for every texel it fetches, and the link ribbons, drawn from the compressed "ui04.png",
// fetch some eight texels for each of hundreds of thousands of fragments a frame. So on a software
// rasteriser each level the driver holds compressed is read back decoded (the driver's own
// decoding: the very texels it stores) and stored again as 8-bit channels of the same base
// format. What a fragment samples is the same texel values; only their storage changed.
//
// Measured with bench/bench_render (1000 x 700, llvmpipe with LP_NUM_THREADS=4, on a shared
// 15-core machine; medians of 3 interleaved runs, kGLKeepCompressed against this):
//   10^3 nodes: 41.6 ms a frame kept compressed, 31.0 ms decoded (CPU of all threads 143 -> 102 ms)
//   10^4 nodes: 334 ms kept compressed, 257 ms decoded (CPU of all threads 1278 -> 1004 ms)
// The pictures are the same to the bit: tests/render_gl/gl_decoded_test.cpp draws a scene of
// magnified, minified, thin and slanted quads from a compressed texture, decodes it in place and
// draws the scene again; the bench's frame at 10^3 nodes matched too. (Two contexts may not agree
// with each other: llvmpipe's compressed mip chain of one picture now and then differs in its
// smallest levels from one context to the next, kept compressed or not.) A texture updated later
// (UpdateTexture) is stored as asked, compressed again.
#pragma once

#include <cstdint>

// True for the renderer names of Mesa's software rasterisers (llvmpipe, softpipe, swrast).
bool IsSoftwareRenderer(const char* renderer);

// Stores every level of the bound texture's `levelTarget` (TEXTURE_2D, TEXTURE_1D or one cube
// face; `bindTarget` is what the texture is bound as) that the driver holds compressed as the same
// texels, uncompressed. Mipmap generation (`canGenerate`: the context has it) stays as it was set,
// but does not run for these uploads. False when a level could not be read back (the texture then
// stays as it was).
bool StoreCompressedLevelsDecoded(uint32_t bindTarget, uint32_t levelTarget, bool canGenerate);
