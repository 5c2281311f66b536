// GLQuadBatch: rectangles, quads and triangles of the shared quad gathered into one vertex array,
// so that a run of them drawn with the same device state costs one draw call instead of one each.
//
// The device appends the shared quad at every DrawRect, DrawQuad, DrawQuadColors and
// DrawTriangle, and draws the batch before anything that changes OpenGL state, reads pixels back,
// presents or ends a pass. Between two draws a caller only changes what the vertices carry (the
// quad's positions, colours and texture coordinates) or asks for textures again; a texture that
// differs from the batch's ends the batch (kr_gldevice.cpp, FlushQuads). Each vertex holds exactly
// the values the shared quad held, and each quad becomes the two triangles of its fan (0 1 2 and
// 0 2 3, in that vertex order), so the pixels are those of drawing the quads one at a time.
//
// Measured with bench/bench_render (1000 x 700, llvmpipe with LP_NUM_THREADS=4, icons in atlases
// and glyphs in pages, on a shared 15-core machine; median of 5, against one call per quad):
//   10^3 nodes: 3 draw calls a frame instead of 13,500; 38-40 ms instead of 45-47 ms, and 7 ms
//               instead of 14-17 ms of the drawing thread's time
//   10^4 nodes: 6 draw calls instead of 144,000; 350-380 ms instead of 380-550 ms, and 62-68 ms
//               instead of 130-170 ms of the drawing thread's time
// What is left of the frame is llvmpipe rasterising, and the link ribbons (three thin, textured
// quads a node) take most of it: without them the frames take 14 ms and 90-97 ms. Batching pays
// only where runs are long: a caller that changes texture at every quad gains nothing.
//
// Handing over. A software rasteriser (llvmpipe) only bins the triangles of a draw on the calling
// thread; its rasteriser threads start on them when the context is flushed, which without help
// is at the read-back or present that ends the frame. So the whole frame's binning, and the
// caller's own work between draws, came before any pixel was made. On a software rasteriser the
// device flushes after every drawn batch of at least kHandOverVertices vertices (a pass's run of
// ribbons or of labels), and the rasteriser threads fill pixels while the frame goes on. It
// changes no pixel. Measured with bench/bench_render as above (medians of 4 interleaved runs):
//   10^3 nodes: 34.3 ms a frame before, 30.0 ms after
//   10^4 nodes: 254 ms before, 252 ms after (the rasteriser threads are busy the whole frame)
#pragma once

#include "engine/render/kr_quadvertex.h"

#include <cstdint>
#include <vector>

class GLQuadBatch {
public:
  // Stages whose texture coordinates a batch can carry (those the shared quad feeds).
  static constexpr int32_t kStages = 4;
  // A batch is drawn when it holds this many vertices, which bounds its memory.
  static constexpr int32_t kMaxVertices = 1 << 18;
  // A software rasteriser is handed a drawn batch of at least this many vertices at once.
  static constexpr int32_t kHandOverVertices = 4096;

  bool Empty() const { return vertexCount == 0; }
  bool Full() const { return vertexCount > kMaxVertices - kQuadVertices; }
  int32_t VertexCount() const { return vertexCount; }
  // The stages (bit per stage) whose coordinates the vertices carry.
  uint32_t Stages() const { return stages; }

  // Empties the batch and sets the stages its vertices will carry.
  void Begin(uint32_t stageMask);
  // Appends the first `count` vertices of the quad (4: a quad, 3: a triangle).
  void Add(const QuadVertex* quad, int32_t count);
  // Points the client arrays at the vertices and draws them as triangles; the batch is then
  // empty. `multitexture` says that glClientActiveTexture exists. Leaves the vertex and colour
  // arrays on, the normal array off, and each stage's coordinate array on exactly when the
  // batch carries that stage.
  void Draw(bool multitexture, int32_t usableStages);

private:
  uint32_t stages = 0;
  int32_t floatsPerVertex = 4; // x, y, z, colour, then (u, v) per carried stage
  int32_t vertexCount = 0;
  std::vector<float> vertices; // capacity kept between frames
  std::vector<uint32_t> indices;
};
