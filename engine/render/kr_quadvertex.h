// QuadVertex and the one shared quad through which every rectangle, quad, triangle and glyph is
// drawn. Its colours and texture coordinates persist between draws until a caller changes them,
// so a caller sets the colour once and then draws many glyphs.
#pragma once

#include "engine/core/kr_math.h"
#include "engine/render/kr_rdenums.h"

#include <cstdint>

struct QuadVertex {
  float x = 0, y = 0, z = 0;
  uint32_t color = 0xFFFFFFFF;         // native colour word
  float uv[kMaxTextureStages][2] = {}; // one (u, v) pair per texture stage
};
static_assert(sizeof(QuadVertex) == 80, "the devices read QuadVertex with a stride of 80 bytes");

// Vertex order: top-left, top-right, bottom-right, bottom-left.
constexpr int32_t kQuadVertices = 4;
extern QuadVertex krSharedQuad[kQuadVertices];
// Quads are drawn as a triangle fan over these indices; triangles use the first three.
extern const uint16_t kQuadIndices[4];
extern const uint16_t kTriangleIndices[3];

// Default state: white, and every stage's coordinates (0,0), (1,0), (1,1), (0,1).
void ResetSharedQuad();
// Positions: the rectangle (x0,y0)-(x1,y1) at z = 0, in vertex order.
void SetQuadRectPositions(float x0, float y0, float x1, float y1);
// Positions from `count` corners (3 or 4; others are ignored).
void SetQuadPositions(const KRVEC3* corners, int32_t count);
void SetQuadVertexColors(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                         uint32_t bottomLeft);
// Texture coordinates of one stage; a stage outside 0..7 is ignored.
void SetQuadStageRect(int32_t stage, float u0, float v0, float u1, float v1);
void SetQuadStageCoords(int32_t stage, const float uv[8]);
