// Small triangle meshes made in code for the mesh-processing tests: positions (x, y, z per
// vertex) and a triangle list.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

struct TestMesh {
  std::string name;
  std::vector<float> positions;
  std::vector<uint32_t> indices;

  int32_t VertexCount() const { return (int32_t)(positions.size() / 3); }
  void AddVertex(float x, float y, float z) { positions.insert(positions.end(), {x, y, z}); }
  void AddTriangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
};

// An nx by ny grid of quads in the xy plane, z from `height` (flat when none).
inline TestMesh GridMesh(int nx, int ny, float (*height)(float, float) = nullptr) {
  TestMesh m;
  m.name = "grid" + std::to_string(nx) + "x" + std::to_string(ny);
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x)
      m.AddVertex((float)x, (float)y, height ? height((float)x, (float)y) : 0.0f);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      uint32_t a = y * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
      m.AddTriangle(a, b, d);
      m.AddTriangle(a, d, c);
    }
  return m;
}

// A latitude-longitude sphere; the seam column repeats the first one's positions, as exporters
// write it, so the sphere is closed in shape but open in indices.
inline TestMesh SphereMesh(int rings, int segments) {
  TestMesh m;
  m.name = "sphere";
  const float pi = 3.14159265f;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      float theta = pi * r / rings, phi = 2 * pi * (s % segments) / segments;
      m.AddVertex(std::sin(theta) * std::cos(phi), std::cos(theta),
                  std::sin(theta) * std::sin(phi));
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      uint32_t a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
      if (r > 0) m.AddTriangle(a, b, c);
      if (r + 1 < rings) m.AddTriangle(b, d, c);
    }
  return m;
}

// An open tube (no caps): two borders.
inline TestMesh TubeMesh(int rings, int segments) {
  TestMesh m;
  m.name = "tube";
  const float pi = 3.14159265f;
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      float phi = 2 * pi * s / segments;
      m.AddVertex(std::cos(phi), 0.3f * r, std::sin(phi));
    }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
      uint32_t c = a + segments, d = b + segments;
      m.AddTriangle(a, b, d);
      m.AddTriangle(a, d, c);
    }
  return m;
}

inline float Bumps(float x, float y) {
  return 0.4f * std::sin(x * 0.9f) * std::cos(y * 1.3f);
}
