/*
 * Joins the mesh objects to the merging, simplifying and tessellating code through three hooks.
 * Reduced levels are made in two stages: ComputeProgressiveMesh removes the first level's vertices
 * one by one and records the order, then ProgressiveLevel cuts one level out of that record for
 * each vertex budget. The record does not change between cuts, so one computation serves them all,
 * but it must come from the same level whose vertices the cuts copy.
 */
#include "engine/mesh/kr_meshtools.h"

#include "engine/core/kr_log.h"
#include "engine/mesh/kr_meshinfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kLogProgress = 0x00FF00;

} // namespace

void InstallMeshProcessing() {
  krMeshProcessingHooks.optimize = OptimizeMesh;
  krMeshProcessingHooks.computeLevels = ComputeMeshLevels;
  krMeshProcessingHooks.curvedCopy = CurvedMeshCopy;
}

void OptimizeMesh(krMesh& mesh) {
  if (!mesh.current) return;
  krMeshInfoOptimize info;
  info.progress = mesh.progress;
  // Distance 0 is enough, because vertices with equal bytes also have equal positions.
  info.CreateMeshInfo(*mesh.current, 0);
  info.Optimize(*mesh.current);
}

void ComputeMeshLevels(krMesh& mesh, int32_t levelCount, float /*parameter*/) {
  if (levelCount < 2 || mesh.levels.count == 0) return;
  krMeshBase* first = mesh.levels[0];
  if (first->vertexCount < 4 || first->positionOffset < 0) return;
  while (mesh.levels.count > 1) {
    delete mesh.levels[mesh.levels.count - 1];
    mesh.levels.RemoveAt(mesh.levels.count - 1);
  }
  // current may have pointed at one of the levels just deleted.
  mesh.current = first;

  const char* name = mesh.name.GetText();
  LogMessage(kLogProgress, "ComputeLOD.ComputeProgress()");
  LogMessage(kLogProgress, "%s.ComputeProgress()", name);
  krProgressiveMesh pm;
  pm.name = name;
  pm.progress = mesh.progress;
  ComputeProgressiveMesh(pm, *first);

  // With 100 vertices and levelCount 4 the step is 96 / 3 = 32, giving budgets of 68, 36 and 4;
  // the next one, -28, ends the loop.
  const int32_t step = (first->vertexCount - 4) / (levelCount - 1);
  int32_t target = first->vertexCount;
  for (int32_t i = 0; i < levelCount; ++i) {
    target -= step;
    if (target <= 3) break;
    LogMessage(kLogProgress, "krProgressMesh.GetLOD(%d)", target);
    if (krMeshBase* level = ProgressiveLevel(*first, pm, target)) mesh.AddLevel(level);
  }
  mesh.state |= kMeshLevels;
  mesh.levelCount = mesh.levels.count;
  mesh.SelectLevel(0);
}

krMesh* CurvedMeshCopy(krMesh& mesh, int32_t count, float parameter) {
  if (!mesh.current) return nullptr;
  auto* copy = new krMesh;
  copy->name = mesh.name;
  copy->texture = mesh.texture;
  copy->shader = mesh.shader;
  // Null is returned for a mesh without a current level or when this fails; a tessellation that
  // fails further down still yields a mesh.
  if (!copy->Create(mesh.current->format, 0, 0, true)) {
    delete copy;
    return nullptr;
  }
  if (!TessellatePN(*mesh.current, *copy->current, count, parameter != 0))
    copy->current->Create(mesh.current->format, 0, 0);
  return copy;
}

void ComputeProgressiveMesh(krProgressiveMesh& pm, krMeshBase& level) {
  if (level.positionOffset < 0 || level.vertexCount <= 0) return;
  pm.AddVertices(level.vertices.data + level.positionOffset, level.vertexCount, level.stride);
  pm.AddFaces(level.indices.data, level.indexCount, level.indexSize);
  pm.Compute();
}

krMeshBase* ProgressiveLevel(krMeshBase& first, const krProgressiveMesh& pm, int32_t target) {
  target = std::min(target, (int32_t)pm.collapseOrder.count);
  // GetLOD writes at most three indices per input triple, so indices.count is room enough; the
  // extra 3 keep the buffer from being empty, as GetLOD gives up on a null pointer.
  std::vector<int32_t> lod(pm.indices.count + 3);
  const int32_t written = pm.GetLOD(lod.data(), target);
  // GetLOD writes whole triples, so this means 0, which is also the result for a target of 0 or
  // less.
  if (written <= 2) return nullptr;
  krMeshBase* level = first.NewSibling();
  if (!level || !level->Create(first.format, target, written)) {
    delete level;
    return nullptr;
  }
  level->primitive = first.primitive;
  level->tag = first.tag;
  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  level->Lock(&vertexData, &indexData);
  // Level vertex i is input vertex collapseOrder[i]; input ids become level indices through
  // permutation.
  LogMessage(kLogProgress, "krProgressMesh.RemapVertex()");
  for (int32_t v = 0; v < target; ++v)
    std::memcpy(vertexData + (size_t)v * level->stride,
                first.vertices.data + (size_t)pm.collapseOrder[v] * first.stride, first.stride);
  LogMessage(kLogProgress, "krProgressMesh.RemapIndex()");
  // GetLOD leaves input ids whose permutation is below target, so each index written lands within
  // the vertices copied above.
  for (int32_t k = 0; k < written; ++k) level->SetIndex(k, pm.permutation[lod[k]]);
  level->Unlock();
  return level;
}
