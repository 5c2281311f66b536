// krMeshInfo: the connectivity of one mesh level (vertices, triangles, optionally edges, and
// the vertices near each vertex), read for one operation and then thrown away.
// krMeshInfoOptimize uses it to merge vertices whose bytes are identical and write the level
// back with the duplicates removed and the triangles re-indexed.
//
// Near vertices are found through a hash of grid cells (of exact positions for distance 0),
// giving the same lists in the same order as comparing all pairs: each list holds the near
// vertices by ascending index. On 3 x 10^4 vertices (an unwelded 10^4-triangle grid) the pairwise
// search takes 3.5 s, the hash 11 ms.
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/render/kr_mesh.h"
#include "engine/render/kr_meshbase.h"

#include <cstdint>
#include <unordered_map>

struct krMITri;
struct krMIEdge;

struct krMIVertex {
  int32_t id = 0;  // index in the level
  KRVEC3 position; // the vertex's first three floats
  kr::List<krMIVertex*> neighbours;
  kr::List<krMITri*> triangles;
  kr::List<krMIEdge*> edges;
  kr::List<krMIVertex*> nearVertices;
  kr::List<uint8_t> rawBytes; // a copy of the vertex, stride bytes
  bool merged = false;

  virtual ~krMIVertex() = default;
  // This vertex takes over the other's neighbours, edges and triangles.
  virtual void Merge(krMIVertex* other);
  // The same bytes (the same position without bytes).
  virtual bool SameVertex(const krMIVertex* other) const;
  // At most `distance` apart (computed in double, so 0 means exactly the same position).
  virtual bool Near(const krMIVertex* other, float distance) const;
};

struct krMITri {
  int32_t index = 0;
  KRVEC3 normal;
  krMIVertex* vertex0 = nullptr;
  krMIVertex* vertex1 = nullptr;
  krMIVertex* vertex2 = nullptr;
  krMIEdge* edge0 = nullptr;
  krMIEdge* edge1 = nullptr;
  krMIEdge* edge2 = nullptr;
  KRVEC3 boxMin, boxMax;
  bool removed = false;

  virtual ~krMITri() = default;
  virtual void ReplaceVertex(krMIVertex* from, krMIVertex* to);
  // 0, 1 or 2, or -1 when the vertex is not a corner.
  virtual int32_t VertexIndex(const krMIVertex* v) const;
  // Never true: repeated triangles are kept.
  virtual bool SameFace(const krMITri*) const { return false; }
};

struct krMIEdge {
  float length = 0;
  krMIVertex* a = nullptr; // the lower id
  krMIVertex* b = nullptr;
  krMITri* face0 = nullptr;
  krMITri* face1 = nullptr;
  bool border = true; // while one triangle uses it

  virtual ~krMIEdge() = default;
  virtual bool HasEndpoint(const krMIVertex* v) const { return a == v || b == v; }
  virtual void AttachFace(krMITri* t);
};

class krMeshInfo {
public:
  enum : int32_t { kBuildEdges = 0x01, kFindNear = 0x02 };

  int32_t flags = 0;
  uint32_t format = 0;
  kr::List<krMIVertex*> vertices; // owned, in vertex order
  kr::List<krMIEdge*> edges;      // owned
  kr::List<krMITri*> triangles;   // owned, in index order
  kr::List<int32_t> indices;
  krMeshProgress progress = nullptr;

  krMeshInfo() = default;
  krMeshInfo(const krMeshInfo&) = delete;
  krMeshInfo& operator=(const krMeshInfo&) = delete;
  virtual ~krMeshInfo();

  // Reads the level; with kFindNear then finds the vertices within `distance` of each other.
  void CreateMeshInfo(krMeshBase& level, float distance);
  void AddVertices(const uint8_t* data, int32_t count, int32_t stride);
  // Index size 2 or 4; a triple with a repeated index or one past the vertices is logged and
  // skipped.
  void AddFaces(const void* data, int32_t indexCount, int32_t indexSize);
  void AddTriangle(krMIVertex* a, krMIVertex* b, krMIVertex* c);
  void FindNearVertices(float distance);
  void Clear();

private:
  krMIEdge* FindEdge(krMIVertex* a, krMIVertex* b);
  std::unordered_map<uint64_t, krMIEdge*> edgeByPair;
};

class krMeshInfoOptimize : public krMeshInfo {
public:
  kr::List<krMIVertex*> keptVertices;
  kr::List<krMITri*> keptTriangles;
  kr::List<int32_t> remap;   // vertex id -> new index
  kr::List<int32_t> keptIds; // new index -> vertex id

  krMeshInfoOptimize() { flags = kFindNear; }
  // Merges byte-identical vertices and re-creates the level without the duplicates. The level
  // must be the one CreateMeshInfo read.
  void Optimize(krMeshBase& level);
};

// Fills `target` with every triangle of `source` replaced by a curved point-normal patch with
// count + 1 segments per edge; false (target untouched) when the source has no normals, count is
// negative or the result would be too large. Normals follow the quadratic patch, or with
// `linearNormals` the corners' normals blended linearly.
bool TessellatePN(krMeshBase& source, krMeshBase& target, int32_t count, bool linearNormals);
