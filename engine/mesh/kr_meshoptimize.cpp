// krMeshInfoOptimize::Optimize: merges byte-identical vertices and writes the level back.
#include "engine/core/kr_log.h"
#include "engine/mesh/kr_meshinfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kLogProgress = 0x00FF00;

} // namespace

void krMeshInfoOptimize::Optimize(krMeshBase& level) {
  keptVertices.SetCount(0);
  keptTriangles.SetCount(0);
  LogMessage(kLogProgress, "krMeshInfo.Optimize()");
  bool changed = false;
  const int32_t n = vertices.count;
  // Indexed by vertex id, which is also the position in vertices, so removed[i] and removed[p->id]
  // refer to the same numbering.
  std::vector<bool> removed(n, false);

  // CheckRepeatVertex: each vertex absorbs the later copies of itself among its near vertices.
  for (int32_t i = 0; i < n; ++i) {
    krMIVertex* v = vertices[i];
    if (!removed[i]) {
      for (krMIVertex* p : v->nearVertices) {
        // An equal vertex with a lower id would already have absorbed v, so what gets past this
        // line is a later copy: of equal vertices 1, 4 and 6, vertex 1 takes both 4 and 6.
        if (p == v || removed[p->id] || !v->SameVertex(p)) continue;
        removed[p->id] = true;
        v->Merge(p);
        changed = true;
      }
    }
    // The product is 64-bit because 100 * i leaves the int32_t range once i passes about 21
    // million.
    if (progress) progress("krMeshInfo.CheckRepeatVertex()", (int32_t)(100 * (int64_t)i / n));
  }

  // CheckRepeatFace: SameFace never holds, so every triangle is kept (asking it for every pair
  // would only cost quadratic time).
  for (int32_t t = 0; t < triangles.count; ++t) {
    if (progress)
      progress("krMeshInfo.CheckRepeatFace()", (int32_t)(100 * (int64_t)t / triangles.count));
    keptTriangles.Add(triangles[t]);
    changed = true;
  }
  if (!changed) return;

  remap.SetCount(n);
  keptIds.SetCount(n);
  for (krMIVertex* v : vertices) {
    // A removed id gets the index of the next kept vertex: with 2 removed from 0 to 3, remap is 0,
    // 1, 2, 2 and keptIds starts 0, 1, 3. The triangles must therefore name kept vertices by now,
    // which relies on Merge.
    remap[v->id] = keptVertices.count;
    if (removed[v->id]) continue;
    keptIds[keptVertices.count] = v->id;
    keptVertices.Add(v);
  }
  const int32_t keptCount = keptVertices.count;
  if (!level.Create(format, keptCount, 3 * keptTriangles.count)) {
    LogMessage(kLogError, "krMeshInfo.Optimize Error!");
    return;
  }
  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  if (!level.Lock(&vertexData, &indexData)) return;
  for (int32_t i = 0; i < keptCount && vertexData; ++i) {
    // The bytes come from the copies taken while reading, since the level itself has just been
    // re-created.
    const kr::List<uint8_t>& bytes = keptVertices[i]->rawBytes;
    std::memcpy(vertexData + (size_t)i * level.stride, bytes.data,
                std::min<size_t>(bytes.count, level.stride));
  }
  for (int32_t t = 0; t < keptTriangles.count; ++t) {
    const krMITri* tri = keptTriangles[t];
    const krMIVertex* corners[3] = {tri->vertex0, tri->vertex1, tri->vertex2};
    for (int c = 0; c < 3; ++c) {
      const int32_t value = remap[corners[c]->id];
      if (value >= keptCount) LogMessage(kLogError, "krMeshInfo.Optimize Error!");
      level.SetIndex(3 * t + c, value);
    }
  }
  level.Unlock();
}
