#include "engine/render/kr_meshshapes.h"

#include "engine/render/kr_mesh.h"

#include <cmath>

namespace {

constexpr int32_t kMaxShapeVertices = 1 << 24;

// Position and normal of vertex (column, row) of a (columns + 1) x (rows + 1) lattice.
using LatticePoint = void (*)(int32_t column, int32_t row, int32_t columns, int32_t rows,
                              const float size[3], KRVEC3& position, KRVEC3& normal);

// Fills a lattice mesh; each cell is two triangles a c b and a d c with a = (column, row),
// b = (column, row + 1), c = (column + 1, row + 1), d = (column + 1, row).
bool MakeLattice(krMesh& mesh, int32_t columns, int32_t rows, const float size[3],
                 LatticePoint point, bool deviceMesh, uint32_t extraFormat) {
  const int64_t vertexCount = (int64_t)(columns + 1) * (rows + 1);
  if (vertexCount > kMaxShapeVertices) return false;
  uint32_t format = kFvfPosition | kFvfNormal | extraFormat;
  if (vertexCount > 0xFFFF) format |= kFvfIndex32;
  if (!mesh.Create(format, (int32_t)vertexCount, columns * rows * 6, deviceMesh)) return false;
  mesh.Lock(nullptr, nullptr);
  for (int32_t row = 0; row <= rows; ++row) {
    for (int32_t column = 0; column <= columns; ++column) {
      KRVEC3* p = nullptr;
      KRVEC3* n = nullptr;
      mesh.GetVertex(row * (columns + 1) + column, &p, &n, nullptr, nullptr);
      point(column, row, columns, rows, size, *p, *n);
    }
  }
  int32_t at = 0;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      const int32_t a = row * (columns + 1) + column, b = a + columns + 1, c = b + 1, d = a + 1;
      for (int32_t index : {a, c, b, a, d, c}) mesh.SetIndex(at++, index);
    }
  }
  mesh.Unlock();
  return true;
}

void SpherePoint(int32_t segment, int32_t ring, int32_t segments, int32_t rings,
                 const float size[3], KRVEC3& position, KRVEC3& normal) {
  constexpr float kPi = 3.14159265358979f;
  const float theta = kPi * (float)ring / (float)rings;
  const float phi = 2 * kPi * (float)segment / (float)segments;
  // Seen from outside, a step in ring goes down and a step in segment goes to the left, so the
  // lattice's a c b and a d c triangles turn counter-clockwise.
  // The poles are exact: every vertex of a pole ring is at the same point.
  const bool pole = ring == 0 || ring == rings;
  const float across = pole ? 0.0f : std::sin(theta);
  const float up = ring == 0 ? 1.0f : (ring == rings ? -1.0f : std::cos(theta));
  normal = {across * std::cos(phi), up, across * std::sin(phi)};
  position = normal * size[0];
}

void GridPoint(int32_t column, int32_t row, int32_t columns, int32_t rows, const float size[3],
               KRVEC3& position, KRVEC3& normal) {
  // Rows go up in y and columns right in x: a c b turns counter-clockwise seen from +z.
  position = {size[0] * (float)column / (float)columns, size[1] * (float)row / (float)rows, 0};
  normal = {0, 0, 1};
}

} // namespace

bool MakeSphereMesh(krMesh& mesh, int32_t rings, int32_t segments, float radius, bool deviceMesh,
                    uint32_t extraFormat) {
  if (rings < 2 || segments < 3) return false;
  const float size[3] = {radius, 0, 0};
  return MakeLattice(mesh, segments, rings, size, SpherePoint, deviceMesh, extraFormat);
}

bool MakeGridMesh(krMesh& mesh, int32_t columns, int32_t rows, float width, float height,
                  bool deviceMesh, uint32_t extraFormat) {
  if (columns < 1 || rows < 1) return false;
  const float size[3] = {width, height, 0};
  return MakeLattice(mesh, columns, rows, size, GridPoint, deviceMesh, extraFormat);
}
