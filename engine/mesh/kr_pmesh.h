// krProgressiveMesh: orders the vertices of a triangle mesh by edge collapses of least shape
// change and gives, for any vertex budget, the triangle list of the simplified mesh.
//
// Error measure: plane quadrics summed per vertex (each face's plane weighted by its area times
// the length of its first edge, perpendicular planes along open borders). Each step collapses the
// cheapest vertex onto one neighbour (a half-edge collapse) and reprices its neighbours. Costs grow
// with the distance from the mesh centre, are heavily penalised on open borders, and collapses that
// would fold a triangle over are priced out.
//
// Use: AddVertices, AddFaces, Compute, then GetLOD as often as needed. Level vertex i of a
// simplified mesh is input vertex collapseOrder[i]; GetLOD's indices are input vertex ids, which
// permutation turns into level indices.
//
// The bookkeeping comes in two forms with identical results (see krMRMMinList): kFast finds
// edges through a hash of the vertex pair, keeps the cost list in a heap and only counts removed
// vertices; kLiteral searches the edge list, walks the sorted list and takes removed vertices out
// of the vertex list. Tests compare the two.
//
// At 10^5 triangles the records no longer fit the caches, so both forms keep them in blocks sized
// from the input counts (records made together lie together), and the fast form looks edges up
// in one flat open-addressing table, counts each vertex's border edges once before collapsing
// (pricing then never visits edge records) and keeps the cost heap's keys and places out of the
// vertex records. Compute plus GetLOD on a 10^5-triangle terrain: 411 -> 349 ms (closed torus
// 365 -> 321 ms), growth exponent from 10^4 about 1.21 -> 1.15 (fastest of 20 runs each, old and
// new alternating on a shared machine; medians gain 15-20% at both sizes).
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_math.h"
#include "engine/core/kr_str.h"
#include "engine/mesh/kr_mrmminlist.h"
#include "engine/mesh/kr_quadric.h"
#include "engine/render/kr_mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

struct krMRMTriangle;
struct krMRMEdge;

struct krMRMVertex {
  KRVEC3 position;
  krMxQuadric3 quadric;
  int32_t id = 0; // index in the input; -2 once removed
  // Its edges on an open border, counted once before collapsing (the fast form's copy of what
  // the edge list says; collapses change neither).
  int32_t borderEdges = 0;
  kr::List<krMRMVertex*> neighbours;
  kr::List<krMRMTriangle*> faces;
  kr::List<krMRMEdge*> edges; // as the triangles were added; collapses do not update them
  float cost = 0;
  krMRMMinList::Node* node = nullptr; // its place in the literal cost list, or none
  int32_t heapSlot = -1; // its number in the fast cost list, or -1 before it first enters it
  krMRMVertex* collapseTarget = nullptr;
};

struct krMRMTriangle {
  krMRMVertex* vertex0 = nullptr;
  krMRMVertex* vertex1 = nullptr;
  krMRMVertex* vertex2 = nullptr;
  KRVEC3 normal;
  krMRMEdge* edge0 = nullptr; // vertex0-vertex1
  krMRMEdge* edge1 = nullptr; // vertex1-vertex2
  krMRMEdge* edge2 = nullptr; // vertex2-vertex0
  float weight = 0;
  int32_t index = 0;

  virtual ~krMRMTriangle() = default;
  // normal := normalise((p1 - p0) x (p2 - p1)); a zero vector stays zero.
  virtual void Update();
  bool Uses(const krMRMVertex* v) const { return vertex0 == v || vertex1 == v || vertex2 == v; }
};

struct krMRMEdge {
  krMRMVertex* a = nullptr; // the lower id
  krMRMVertex* b = nullptr;
  krMRMTriangle* face0 = nullptr;
  krMRMTriangle* face1 = nullptr;
  bool border = true; // while only one triangle uses it
};

// Records in large blocks, each block sized from the count known up front: stable addresses, and
// records made one after another lie side by side.
template <typename T> class krMRMStore {
public:
  // Makes room for n more records in one block.
  void Reserve(size_t n) {
    if (size - used >= n) return;
    blocks.push_back(std::make_unique<T[]>(n));
    size = n, used = 0;
  }
  T* Add() {
    if (used == size) Reserve(size < 1024 ? 1024 : size / 2);
    return &blocks.back()[used++];
  }
  void Clear() {
    blocks.clear();
    size = used = 0;
  }

private:
  std::vector<std::unique_ptr<T[]>> blocks;
  size_t size = 0, used = 0; // of the last block
};

// The edges by vertex pair: open addressing with linear probing in one array.
class krMRMEdgeTable {
public:
  // Room for n more edges without growing.
  void Reserve(size_t n);
  krMRMEdge* Find(uint64_t key) const;
  // The key must not be in the table yet.
  void Insert(uint64_t key, krMRMEdge* edge);
  void Clear();

private:
  struct Slot {
    uint64_t key;
    krMRMEdge* edge; // none: the slot is free
  };
  size_t SlotOf(uint64_t key) const;
  void Rehash(size_t capacity);

  std::vector<Slot> slots; // a power of two in size, at most half full
  size_t used = 0;
  int shift = 64;
};

class krProgressiveMesh {
public:
  enum class Structures { kFast, kLiteral };

  explicit krProgressiveMesh(Structures structures = Structures::kFast);
  virtual ~krProgressiveMesh();
  krProgressiveMesh(const krProgressiveMesh&) = delete;
  krProgressiveMesh& operator=(const krProgressiveMesh&) = delete;

  // A vertex per entry from the first three floats at each stride; ids 0 .. count - 1.
  void AddVertices(const void* positions, int32_t count, int32_t stride);
  // Index size 2 or 4 bytes; triples naming a vertex that does not exist are logged and skipped.
  void AddFaces(const void* indexData, int32_t indexCount, int32_t indexSize);
  // Fills collapseMap, permutation and collapseOrder; consumes the vertices.
  void Compute();
  // Writes the triangles left with `target` vertices into out (room for indices.count) and
  // returns the number of indices written. Indices are input vertex ids.
  int32_t GetLOD(int32_t* out, int32_t target) const;
  void Clear();

  kr::List<int32_t> indices;
  kr::List<int32_t> collapseMap;   // vertex id -> id it collapsed onto
  kr::List<int32_t> permutation;   // vertex id -> position in the collapse order
  kr::List<int32_t> collapseOrder; // position -> vertex id; 0 is the last vertex left
  krMRMMinList minList;
  kr::List<krMRMVertex*> vertices; // owned
  kr::List<krMRMTriangle*> triangles;
  kr::List<krMRMEdge*> edges;
  KRVEC3 centroid;
  KRSTR name;
  krMeshProgress progress = nullptr;

private:
  void AddTriangle(krMRMVertex* a, krMRMVertex* b, krMRMVertex* c);
  krMRMEdge* FindEdge(krMRMVertex* a, krMRMVertex* b);
  void PrepareDiscontinuities();
  void ComputeVertexCost(krMRMVertex* v);
  float EdgeCost(const krMRMVertex* u, const krMRMVertex* n) const;
  void Collapse(krMRMVertex* u, krMRMVertex* v);
  void RemoveVertex(krMRMVertex* u);
  int32_t VerticesLeft() const { return literal ? vertices.count : verticesLeft; }

  bool literal;
  int32_t inputVertexCount = 0;
  int32_t verticesLeft = 0; // the fast form keeps removed vertices until Clear
  krMRMEdgeTable edgeByPair;
  kr::List<krMRMVertex*> around; // Collapse's scratch list, kept to spare an allocation a step
  // The records themselves.
  krMRMStore<krMRMVertex> vertexStore;
  krMRMStore<krMRMTriangle> triangleStore;
  krMRMStore<krMRMEdge> edgeStore;
};
