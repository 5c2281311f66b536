// The mesh processing behind krMesh's optimise, level-of-detail and curved-copy operations.
// InstallMeshProcessing plugs these into krMeshProcessingHooks; call it once at start-up.
#pragma once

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
