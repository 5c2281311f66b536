/*
 * Collects triangles and quads in client memory and draws them with one indexed call. Begin fixes
 * the vertex layout, Add packs vertices to it, and Draw submits and empties the batch while
 * keeping the layout.
 */
#include "engine/render/gl/kr_glbatch.h"

#include <epoxy/gl.h>

#include <cstring>

void GLQuadBatch::Begin(uint32_t stageMask) {
  stages = stageMask & ((1u << kStages) - 1);
  floatsPerVertex = 4;
  // Position and colour take four floats and each used stage two more, so stages 0 and 2 give
  // eight floats, a 32-byte stride.
  for (int32_t s = 0; s < kStages; ++s)
    if (stages & (1u << s)) floatsPerVertex += 2;
  vertexCount = 0;
  vertices.clear();
  indices.clear();
}

void GLQuadBatch::Add(const QuadVertex* quad, int32_t count) {
  if (!quad || (count != 3 && count != kQuadVertices)) return;
  const uint32_t base = (uint32_t)vertexCount;
  size_t at = vertices.size();
  vertices.resize(at + (size_t)count * (size_t)floatsPerVertex);
  float* out = vertices.data() + at;
  for (int32_t i = 0; i < count; ++i) {
    const QuadVertex& v = quad[i];
    *out++ = v.x;
    *out++ = v.y;
    *out++ = v.z;
    // Copies the colour's bits unchanged into a float slot; a numeric conversion would destroy the
    // four bytes glColorPointer reads.
    std::memcpy(out++, &v.color, sizeof v.color);
    for (int32_t s = 0; s < kStages; ++s) {
      if (!(stages & (1u << s))) continue;
      *out++ = v.uv[s][0];
      *out++ = v.uv[s][1];
    }
  }
  // The fan 0 1 2 3 is the triangles 0 1 2 and 0 2 3.
  indices.insert(indices.end(), {base, base + 1, base + 2});
  if (count == kQuadVertices) indices.insert(indices.end(), {base, base + 2, base + 3});
  vertexCount += count;
}

void GLQuadBatch::Draw(bool multitexture, int32_t usableStages) {
  if (vertexCount == 0) return;
  const GLsizei stride = (GLsizei)(floatsPerVertex * sizeof(float));
  // These are client memory addresses, so no buffer object may be bound, or GL would take them as
  // offsets.
  const float* base = vertices.data();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, base);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + 3);
  glDisableClientState(GL_NORMAL_ARRAY);
  // Stages from the last to the first, as the device's own quad drawing does, so that the client
  // active unit ends at stage 0.
  for (int32_t s = kStages - 1; s >= 0; --s) {
    if (s >= usableStages) continue;
    if (multitexture) glClientActiveTexture(GL_TEXTURE0 + s);
    if (!(stages & (1u << s))) {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      continue;
    }
    // Unused stages take no space: with stages 0 and 2 in use, stage 2 starts at float 6.
    int32_t offset = 4;
    for (int32_t before = 0; before < s; ++before)
      if (stages & (1u << before)) offset += 2;
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, base + offset);
  }
  glDrawElements(GL_TRIANGLES, (GLsizei)indices.size(), GL_UNSIGNED_INT, indices.data());
  vertexCount = 0;
  vertices.clear();
  indices.clear();
}
