// TessellatePN: curved point-normal triangles (Vlachos, Peters, Boyd and Mitchell). Each source
// triangle becomes a cubic Bezier patch through its corners, shaped by the corner normals, and is
// sampled on a regular grid of count + 1 segments per edge.
#include "engine/core/kr_log.h"
#include "engine/mesh/kr_meshinfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

KRVEC3 ReadVec3(const uint8_t* at) {
  KRVEC3 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The ten control points of the position patch and the six of the normal patch.
struct PNPatch {
  KRVEC3 b300, b030, b003, b210, b120, b021, b012, b102, b201, b111;
  KRVEC3 n200, n020, n002, n110, n011, n101;
};

// The edge control point near corner i on the way to corner j.
KRVEC3 EdgePoint(const KRVEC3& pi, const KRVEC3& pj, const KRVEC3& ni) {
  const KRVEC3 e = pj - pi;
  return pi + (e - ni * Vec3Dot(e, ni)) * 0.3333f;
}

KRVEC3 EdgeNormal(const KRVEC3& pi, const KRVEC3& pj, const KRVEC3& ni, const KRVEC3& nj) {
  KRVEC3 d = pj - pi;
  Vec3Normalize(d);
  const KRVEC3 sum = ni + nj;
  KRVEC3 n = sum - d * (2 * Vec3Dot(sum, d));
  Vec3Normalize(n);
  return n;
}

PNPatch MakePatch(const KRVEC3 p[3], const KRVEC3 n[3]) {
  PNPatch c;
  c.b300 = p[0], c.b030 = p[1], c.b003 = p[2];
  c.b210 = EdgePoint(p[0], p[1], n[0]);
  c.b120 = EdgePoint(p[1], p[0], n[1]);
  c.b021 = EdgePoint(p[1], p[2], n[1]);
  c.b012 = EdgePoint(p[2], p[1], n[2]);
  c.b102 = EdgePoint(p[2], p[0], n[2]);
  c.b201 = EdgePoint(p[0], p[2], n[0]);
  const KRVEC3 edges = c.b210 + c.b120 + c.b021 + c.b012 + c.b102 + c.b201;
  c.b111 = edges * 0.25f - (p[0] + p[1] + p[2]) * (1.0f / 6.0f);
  c.n200 = n[0], c.n020 = n[1], c.n002 = n[2];
  c.n110 = EdgeNormal(p[0], p[1], n[0], n[1]);
  c.n011 = EdgeNormal(p[1], p[2], n[1], n[2]);
  c.n101 = EdgeNormal(p[2], p[0], n[2], n[0]);
  return c;
}

// w[0..2]: the weights of the three corners.
KRVEC3 PatchPosition(const PNPatch& c, const float w[3]) {
  const float a = w[0], b = w[1], g = w[2];
  return c.b300 * (a * a * a) + c.b030 * (b * b * b) + c.b003 * (g * g * g) +
         c.b210 * (3 * a * a * b) + c.b120 * (3 * a * b * b) + c.b201 * (3 * a * a * g) +
         c.b021 * (3 * b * b * g) + c.b102 * (3 * a * g * g) + c.b012 * (3 * b * g * g) +
         c.b111 * (6 * a * b * g);
}

KRVEC3 PatchNormal(const PNPatch& c, const float w[3]) {
  const float a = w[0], b = w[1], g = w[2];
  KRVEC3 n = c.n200 * (a * a) + c.n020 * (b * b) + c.n002 * (g * g) + c.n110 * (a * b) +
             c.n011 * (b * g) + c.n101 * (a * g);
  Vec3Normalize(n);
  return n;
}

// Colour bytes blended by weight, each sum truncated.
void BlendColour(const uint8_t* const corners[3], const float w[3], uint8_t* out) {
  for (int k = 0; k < 4; ++k) {
    const float sum = corners[0][k] * w[0] + corners[1][k] * w[1] + corners[2][k] * w[2];
    out[k] = (uint8_t)std::min(255.0f, std::max(0.0f, sum));
  }
}

} // namespace

bool TessellatePN(krMeshBase& source, krMeshBase& target, int32_t count, bool linearNormals) {
  if (!(source.format & kFvfNormal) || source.normalOffset < 0 || count < 0) return false;
  const int64_t s = (int64_t)count + 1;
  const int64_t patchVertices = (s + 1) * (s + 2) / 2;
  // Triangles whose three indices name vertices; the rest cannot be shaped.
  std::vector<int32_t> corners;
  for (int32_t t = 0; 3 * t + 2 < source.indexCount; ++t) {
    int32_t i[3];
    for (int k = 0; k < 3; ++k) i[k] = source.GetIndex(3 * t + k);
    if (i[0] < 0 || i[1] < 0 || i[2] < 0 || i[0] >= source.vertexCount ||
        i[1] >= source.vertexCount || i[2] >= source.vertexCount)
      continue;
    corners.insert(corners.end(), {i[0], i[1], i[2]});
  }
  const int64_t triangles = (int64_t)corners.size() / 3;
  const int64_t vertexTotal = triangles * patchVertices, indexTotal = triangles * 3 * s * s;
  if (vertexTotal > std::numeric_limits<int32_t>::max() ||
      indexTotal > std::numeric_limits<int32_t>::max())
    return false;
  // The patches share no vertices: past 65536 of them 16-bit indices cannot name them all.
  const uint32_t format = source.format | (vertexTotal > 65536 ? kFvfIndex32 : 0);
  if (!target.Create(format, (int32_t)vertexTotal, (int32_t)indexTotal)) return false;
  uint8_t* out = nullptr;
  uint8_t* unusedIndices = nullptr;
  if (!target.Lock(&out, &unusedIndices)) return false;

  const int32_t stride = source.stride;
  int32_t vertexBase = 0, index = 0;
  for (int64_t t = 0; t < triangles; ++t) {
    const uint8_t* v[3];
    KRVEC3 p[3], n[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = source.vertices.data + (size_t)corners[3 * t + k] * stride;
      p[k] = ReadVec3(v[k] + source.positionOffset);
      n[k] = ReadVec3(v[k] + source.normalOffset);
    }
    const PNPatch patch = MakePatch(p, n);
    // Row r holds r + 1 points, from the first corner (row 0) to the edge of the other two; along
    // a row the weight moves from the third corner to the second, which keeps the winding.
    for (int64_t r = 0; r <= s; ++r)
      for (int64_t k = 0; k <= r; ++k) {
        const float w[3] = {(float)(s - r) / s, (float)k / s, (float)(r - k) / s};
        uint8_t* at = out + (size_t)vertexBase * stride;
        std::memcpy(at, v[0], stride); // fields not blended below keep the first corner's
        const KRVEC3 position = PatchPosition(patch, w);
        KRVEC3 normal;
        if (linearNormals) {
          normal = n[0] * w[0] + n[1] * w[1] + n[2] * w[2];
          Vec3Normalize(normal);
        } else {
          normal = PatchNormal(patch, w);
        }
        std::memcpy(at + source.positionOffset, &position, sizeof position);
        std::memcpy(at + source.normalOffset, &normal, sizeof normal);
        for (int set = 0; set < source.texCount; ++set) {
          const int32_t offset = source.texOffset[set];
          for (int f = 0; f < source.texSize[set] / 4; ++f) {
            float c[3];
            for (int j = 0; j < 3; ++j) std::memcpy(&c[j], v[j] + offset + 4 * f, 4);
            const float blended = c[0] * w[0] + c[1] * w[1] + c[2] * w[2];
            std::memcpy(at + offset + 4 * f, &blended, 4);
          }
        }
        for (int32_t offset : {source.diffuseOffset, source.specularOffset}) {
          if (offset < 0) continue;
          const uint8_t* colours[3] = {v[0] + offset, v[1] + offset, v[2] + offset};
          BlendColour(colours, w, at + offset);
        }
        ++vertexBase;
      }
    // Triangles row by row, between the strip of row r (upper) and row r + 1 (lower).
    const int32_t patchStart = vertexBase - (int32_t)patchVertices;
    for (int32_t r = 0; r < s; ++r) {
      int32_t upper = patchStart + r * (r + 1) / 2, lower = patchStart + (r + 1) * (r + 2) / 2;
      int32_t p0 = lower, q = upper;
      for (int32_t step = 0; step <= 2 * r; ++step) {
        int32_t next;
        if (step % 2 == 0)
          next = ++lower;
        else
          next = ++upper;
        target.SetIndex(index++, p0);
        target.SetIndex(index++, q);
        target.SetIndex(index++, next);
        if (step % 2 == 0)
          p0 = next;
        else
          q = next;
      }
    }
  }
  target.Unlock();
  return true;
}
