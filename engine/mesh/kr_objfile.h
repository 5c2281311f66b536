// Wavefront OBJ text for the mesh tools: positions, normals, texture coordinates and triangles.
//
// Reading: "v", "vt", "vn" and "f" lines; faces of more than three corners are split into a fan
// from their first corner; corners may be "v", "v/vt", "v//vn" or "v/vt/vn", with indices from
// 1 or, when negative, counted back from the last item so far. Comments and the lines that only
// name, group or dress geometry ("o", "g", "s", "mtllib", "usemtl" and the like) are skipped, and
// so are point and line elements ("p", "l") and "vp". A file whose faces name only
// positions (or name every item by the same index, as WriteObj does) keeps its vertices as
// listed; otherwise each distinct corner becomes one vertex, in the order of first use. Anything
// else is an error naming its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Upper bounds on what a file may hold, checked while reading.
constexpr size_t kObjMaxItems = size_t(1) << 24;   // of each kind of "v", "vt", "vn" line
constexpr size_t kObjMaxIndices = size_t(1) << 26; // triangle corners after splitting faces

struct krObjMesh {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex, or empty
  std::vector<float> texcoords;  // u, v per vertex, or empty
  std::vector<uint32_t> indices; // three per triangle

  int32_t VertexCount() const { return (int32_t)(positions.size() / 3); }
};

// Reads the text into `out`. On failure returns false and sets `error` to "line N: what".
bool ReadObj(const char* text, size_t size, krObjMesh* out, std::string* error);
// The mesh as OBJ text that ReadObj reads back to the same arrays.
std::string WriteObj(const krObjMesh& mesh);
