/*
 * Holds the four vertices that the quad drawing calls share, and the setters that change one
 * aspect of them at a time. Positions, colours and each stage's coordinates are independent, so a
 * setter leaves the others as they were. Invalid stages and corner counts are ignored without a
 * report.
 */
#include "engine/render/kr_quadvertex.h"

namespace {
// Read together by vertex index: vertex 2 gets (1, 1), the bottom-right corner.
constexpr float kDefaultU[kQuadVertices] = {0, 1, 1, 0};
constexpr float kDefaultV[kQuadVertices] = {0, 0, 1, 1};

bool ValidStage(int32_t stage) {
  return stage >= 0 && stage < kMaxTextureStages;
}

QuadVertex DefaultVertex(int32_t i) {
  QuadVertex v;
  for (auto& uv : v.uv) uv[0] = kDefaultU[i], uv[1] = kDefaultV[i];
  return v;
}
} // namespace

QuadVertex krSharedQuad[kQuadVertices] = {DefaultVertex(0), DefaultVertex(1), DefaultVertex(2),
                                          DefaultVertex(3)};
const uint16_t kQuadIndices[4] = {0, 1, 2, 3};
const uint16_t kTriangleIndices[3] = {0, 1, 2};

void ResetSharedQuad() {
  for (int32_t i = 0; i < kQuadVertices; ++i) krSharedQuad[i] = DefaultVertex(i);
}

void SetQuadRectPositions(float x0, float y0, float x1, float y1) {
  const float xs[kQuadVertices] = {x0, x1, x1, x0};
  const float ys[kQuadVertices] = {y0, y0, y1, y1};
  for (int32_t i = 0; i < kQuadVertices; ++i) {
    krSharedQuad[i].x = xs[i];
    krSharedQuad[i].y = ys[i];
    krSharedQuad[i].z = 0;
  }
}

// With three corners the fourth vertex keeps its old position, which does not matter to a triangle
// drawn from indices 0, 1, 2.
void SetQuadPositions(const KRVEC3* corners, int32_t count) {
  if (!corners || count < 3 || count > kQuadVertices) return;
  for (int32_t i = 0; i < count; ++i) {
    krSharedQuad[i].x = corners[i].x;
    krSharedQuad[i].y = corners[i].y;
    krSharedQuad[i].z = corners[i].z;
  }
}

void SetQuadVertexColors(uint32_t topLeft, uint32_t topRight, uint32_t bottomRight,
                         uint32_t bottomLeft) {
  krSharedQuad[0].color = topLeft;
  krSharedQuad[1].color = topRight;
  krSharedQuad[2].color = bottomRight;
  krSharedQuad[3].color = bottomLeft;
}

// Vertex 1 gets (u1, v0) and vertex 3 gets (u0, v1); swapping u0 and u1 mirrors the image.
void SetQuadStageRect(int32_t stage, float u0, float v0, float u1, float v1) {
  if (!ValidStage(stage)) return;
  const float us[kQuadVertices] = {u0, u1, u1, u0};
  const float vs[kQuadVertices] = {v0, v0, v1, v1};
  for (int32_t i = 0; i < kQuadVertices; ++i) {
    krSharedQuad[i].uv[stage][0] = us[i];
    krSharedQuad[i].uv[stage][1] = vs[i];
  }
}

// Takes u, v pairs in vertex order, so vertex 2 reads uv[4] and uv[5].
void SetQuadStageCoords(int32_t stage, const float uv[8]) {
  if (!ValidStage(stage) || !uv) return;
  for (int32_t i = 0; i < kQuadVertices; ++i) {
    krSharedQuad[i].uv[stage][0] = uv[i * 2];
    krSharedQuad[i].uv[stage][1] = uv[i * 2 + 1];
  }
}
