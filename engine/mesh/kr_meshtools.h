// The mesh processing behind krMesh's optimise, level-of-detail and curved-copy operations.
// InstallMeshProcessing plugs these into krMeshProcessingHooks; call it once at start-up.
#pragma once

#include "engine/mesh/kr_pmesh.h"
#include "engine/render/kr_mesh.h"

#include <cstdint>

void InstallMeshProcessing();

// Merges the current level's byte-identical vertices.
void OptimizeMesh(krMesh& mesh);
// Rebuilds the levels after the first: levelCount - 1 smaller ones from the progressive mesh,
// vertex budgets stepping evenly down towards 4. The parameter is not used. The first level stays
// current.
void ComputeMeshLevels(krMesh& mesh, int32_t levelCount, float parameter);
// A new mesh whose one level is the current level with every triangle replaced by a curved patch
// of count + 1 segments per edge (parameter != 0: normals blended linearly). Its level is empty
// when the current level has no normals. The caller owns it.
krMesh* CurvedMeshCopy(krMesh& mesh, int32_t count, float parameter);

// Fills `pm` from the level's positions and triangles and computes the collapse order.
void ComputeProgressiveMesh(krProgressiveMesh& pm, krMeshBase& level);
// A new level of the same kind and format as `first` (the level `pm` was computed from) with its
// first `target` vertices in collapse order and the triangles left between them; none when no
// triangle is left. The caller owns it.
krMeshBase* ProgressiveLevel(krMeshBase& first, const krProgressiveMesh& pm, int32_t target);
