// Generated meshes for tests, benchmarks and previews: a UV sphere and a flat grid, wound
// counter-clockwise seen from outside (the sphere) or from +z (the grid). Indices are 32-bit when
// the vertices do not fit 16 bits.
#pragma once

#include <cstdint>

class krMesh;

// A sphere of the radius around the origin: rings from the +y pole to the -y pole, segments
// around y; (rings + 1) x (segments + 1) vertices with position and normal (and `extraFormat`
// fields, left zero), 2 x rings x segments triangles. False for rings < 2, segments < 3 or a
// mesh that cannot be created.
bool MakeSphereMesh(krMesh& mesh, int32_t rings, int32_t segments, float radius, bool deviceMesh,
                    uint32_t extraFormat = 0);

// A grid of columns x rows cells over x 0..width, y 0..height at z = 0, normals +z.
bool MakeGridMesh(krMesh& mesh, int32_t columns, int32_t rows, float width, float height,
                  bool deviceMesh, uint32_t extraFormat = 0);
