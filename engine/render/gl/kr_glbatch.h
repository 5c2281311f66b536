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
// Batching pays only where runs are long: callers that change textures at every quad gain
// nothing (bench/bench_render before its pictures shared textures: 10^3 nodes, 11,702 draws per
// frame instead of 14,886, 76 ms instead of 49-57 ms).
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
