/*
 * Simplifies a triangle mesh by repeatedly moving its cheapest vertex onto a neighbour, and
 * records the order so that any smaller vertex count can be read off later. AddVertices must come
 * first, then AddFaces, which builds the neighbour, face and edge lists and sums plane quadrics
 * into the vertices; Compute then prices the vertices and empties the mesh. Its results are
 * collapseOrder, permutation and collapseMap, from which GetLOD rewrites the copied indices for a
 * given count. The literal structures search and count by plain loops where the others use a hash,
 * a heap and counters.
 */
#include "engine/mesh/kr_pmesh.h"

#include "engine/core/kr_log.h"
#include "engine/mesh/kr_meshindices.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kLogGreen = 0x00FF00;
// Large but finite, so a collapse that turns a triangle over can still be chosen when a vertex has
// nothing better.
constexpr float kFoldCost = 1000000.0f;

// Vec3Dot and Vec3Cross, the same arithmetic where the compiler can inline it: the cost
// computation spends most of its time in them.
inline float Dot(const KRVEC3& a, const KRVEC3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline KRVEC3 Cross(const KRVEC3& a, const KRVEC3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Distance(const KRVEC3& a, const KRVEC3& b) {
  return Vec3Length(a - b);
}

// Gives the same key for both orders of the pair: ids 7 and 3 make 3 in the high half and 7 in the
// low half. It is usable only while the ids stand, since RemoveVertex overwrites them.
uint64_t PairKey(const krMRMVertex* a, const krMRMVertex* b) {
  uint32_t lo = (uint32_t)a->id, hi = (uint32_t)b->id;
  if (lo > hi) std::swap(lo, hi);
  return (uint64_t)lo << 32 | hi;
}

void ReplaceVertex(krMRMTriangle* t, krMRMVertex* from, krMRMVertex* to) {
  if (t->vertex0 == from) t->vertex0 = to;
  if (t->vertex1 == from) t->vertex1 = to;
  if (t->vertex2 == from) t->vertex2 = to;
}

} // namespace

// Keeps the table at most half full, counting the n entries to come: with 8 used and 1 more, 16
// slots are too few for 2 * 9 and the capacity goes to 32. Capacities stay powers of two, which
// SlotOf and the probing mask depend on.
void krMRMEdgeTable::Reserve(size_t n) {
  size_t capacity = slots.empty() ? 16 : slots.size();
  while (capacity < 2 * (used + n)) capacity *= 2;
  if (capacity != slots.size()) Rehash(capacity);
}

// Takes the top bits of the product as the slot: 16 slots give a shift of 60 and results 0 to 15.
// An empty table has shift 64, which is not a valid shift for this type, so callers make sure
// there are slots first.
size_t krMRMEdgeTable::SlotOf(uint64_t key) const {
  return (size_t)((key * 0x9E3779B97F4A7C15ull) >> shift);
}

krMRMEdge* krMRMEdgeTable::Find(uint64_t key) const {
  if (slots.empty()) return nullptr;
  const size_t mask = slots.size() - 1;
  // Collisions go to the next slot, wrapping at the end. The search ends because free slots always
  // remain.
  for (size_t at = SlotOf(key);; at = (at + 1) & mask) {
    const Slot& slot = slots[at];
    if (!slot.edge) return nullptr;
    if (slot.key == key) return slot.edge;
  }
}

// Does not look for an equal key; FindEdge calls it only after Find has come back empty.
void krMRMEdgeTable::Insert(uint64_t key, krMRMEdge* edge) {
  Reserve(1);
  const size_t mask = slots.size() - 1;
  size_t at = SlotOf(key);
  while (slots[at].edge) at = (at + 1) & mask;
  slots[at] = {key, edge};
  ++used;
}

void krMRMEdgeTable::Rehash(size_t capacity) {
  std::vector<Slot> old(capacity, Slot{0, nullptr});
  old.swap(slots);
  // Must be set before the entries go back in, since their slots depend on it. Insert calls
  // Reserve again, but the new capacity already covers all the old entries, so this does not
  // recurse.
  shift = 64 - std::countr_zero(capacity);
  used = 0;
  for (const Slot& slot : old)
    if (slot.edge) Insert(slot.key, slot.edge);
}

void krMRMEdgeTable::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<Slot>().swap(slots);
  used = 0;
  shift = 64;
}

// Has to be called again whenever a corner changes, since the fold test in EdgeCost reads the
// normal.
void krMRMTriangle::Update() {
  normal = Cross(vertex1->position - vertex0->position, vertex2->position - vertex1->position);
  Vec3Normalize(normal);
}

krProgressiveMesh::krProgressiveMesh(Structures structures)
    : minList(structures == Structures::kLiteral), literal(structures == Structures::kLiteral) {}

krProgressiveMesh::~krProgressiveMesh() {
  Clear();
}

void krProgressiveMesh::Clear() {
  // The list resets fields inside the vertices, so it goes before the store that holds them. The
  // copied indices and the results of Compute are left alone here.
  minList.Clear();
  vertexStore.Clear();
  triangleStore.Clear();
  edgeStore.Clear();
  vertices.SetCount(0);
  triangles.SetCount(0);
  edges.SetCount(0);
  edgeByPair.Clear();
  verticesLeft = 0;
  inputVertexCount = 0;
}

void krProgressiveMesh::AddVertices(const void* positions, int32_t count, int32_t stride) {
  if (!positions || count <= 0 || stride < (int32_t)sizeof(float) * 3) return;
  const auto* bytes = static_cast<const uint8_t*>(positions);
  double sum[3] = {0, 0, 0};
  vertexStore.Reserve((size_t)count);
  vertices.Reserve(vertices.count + count);
  for (int32_t i = 0; i < count; ++i) {
    krMRMVertex* v = vertexStore.Add();
    float p[3];
    // Copied bytewise because the stride need not keep the floats aligned.
    std::memcpy(p, bytes + (size_t)i * stride, sizeof p);
    v->position = {p[0], p[1], p[2]};
    // The id is the position in vertices, which lets AddFaces look corners up by index and Compute
    // use ids to index its arrays.
    v->id = vertices.count;
    // Most vertices of a surface have about six of each: a smaller first block than the lists'
    // 16 keeps a large mesh's working set in the caches longer.
    v->neighbours.Reserve(8);
    v->faces.Reserve(8);
    v->edges.Reserve(8);
    vertices.Add(v);
    // Summed in double so that a large mesh does not lose the small contributions.
    sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
  }
  inputVertexCount = verticesLeft = vertices.count;
  centroid = {(float)(sum[0] / count), (float)(sum[1] / count), (float)(sum[2] / count)};
}

void krProgressiveMesh::AddFaces(const void* data, int32_t indexCount, int32_t indexSize) {
  if (!CopyIndices(data, indexCount, indexSize, &indices)) return;
  const int32_t n = vertices.count;
  // A surface has about one and a half edges per triangle.
  triangleStore.Reserve((size_t)indexCount / 3);
  triangles.Reserve(triangles.count + indexCount / 3);
  edgeStore.Reserve((size_t)indexCount / 2);
  edges.Reserve(edges.count + indexCount / 2);
  if (!literal) edgeByPair.Reserve((size_t)indexCount / 2);
  for (int32_t k = 0; 3 * k + 2 < indexCount; ++k) {
    // The percentage is 100 * (3k + 2) / indexCount, in 64 bits: for 300 indices it runs from 0 to
    // 99.
    if (progress)
      progress(name.text ? name.text : "", (int)((200 + 300 * (int64_t)k) / indexCount));
    const int32_t i0 = indices[3 * k], i1 = indices[3 * k + 1], i2 = indices[3 * k + 2];
    // A triple out of range is skipped here but stays in `indices`, so GetLOD has to test for it
    // again.
    if (i0 >= 0 && i1 >= 0 && i2 >= 0 && i0 < n && i1 < n && i2 < n)
      AddTriangle(vertices[i0], vertices[i1], vertices[i2]);
    else
      LogMessage(kLogGreen, "AddFace Error!");
  }
}

// Returns the edge between the two vertices, making it on first request, so triangles sharing a
// side share one record.
krMRMEdge* krProgressiveMesh::FindEdge(krMRMVertex* a, krMRMVertex* b) {
  if (literal) {
    for (krMRMEdge* e : edges)
      if ((e->a == a && e->b == b) || (e->a == b && e->b == a)) return e;
  } else if (krMRMEdge* e = edgeByPair.Find(PairKey(a, b))) {
    return e;
  }
  krMRMEdge* e = edgeStore.Add();
  e->a = a->id < b->id ? a : b;
  e->b = a->id < b->id ? b : a;
  a->edges.AddUnique(e);
  b->edges.AddUnique(e);
  edges.Add(e);
  if (!literal) edgeByPair.Insert(PairKey(a, b), e);
  return e;
}

void krProgressiveMesh::AddTriangle(krMRMVertex* a, krMRMVertex* b, krMRMVertex* c) {
  if (a == b || b == c || a == c) return;
  krMRMTriangle* t = triangleStore.Add();
  t->vertex0 = a, t->vertex1 = b, t->vertex2 = c;
  t->index = triangles.count;
  t->Update();
  const KRVEC3 ab = b->position - a->position;
  t->weight =
      0.5f * Vec3Length(ab) * std::fabs(Dot(Cross(ab, t->normal), c->position - a->position));
  // The plane's points satisfy normal · x + d = 0; taking d from b puts the triangle on it. Each
  // corner sums the planes of its triangles, which is what EdgeCost later measures a move against.
  krMxQuadric3 plane(t->normal.x, t->normal.y, t->normal.z, -Dot(t->normal, b->position));
  plane.Scale(t->weight);
  a->quadric.Add(plane);
  b->quadric.Add(plane);
  c->quadric.Add(plane);
  triangles.Add(t);

  // Each corner gets the triangle and the other two corners, in the order a, b, c.
  krMRMVertex* corners[3] = {a, b, c};
  for (krMRMVertex* corner : corners) {
    corner->faces.AddUnique(t);
    for (krMRMVertex* other : corners)
      if (other != corner) corner->neighbours.AddUnique(other);
  }
  krMRMEdge* sides[3] = {FindEdge(a, b), FindEdge(b, c), FindEdge(c, a)};
  t->edge0 = sides[0], t->edge1 = sides[1], t->edge2 = sides[2];
  for (krMRMEdge* e : sides) {
    // The first triangle fills face0, the second fills face1 and ends the border state; a third or
    // later one is not recorded in the edge.
    if (!e->face0) {
      e->face0 = t;
      continue;
    }
    if (!e->face1) e->face1 = t;
    e->border = false;
  }
}

void krProgressiveMesh::PrepareDiscontinuities() {
  for (krMRMTriangle* t : triangles) {
    krMRMVertex* pairs[3][2] = {
        {t->vertex0, t->vertex1}, {t->vertex1, t->vertex2}, {t->vertex0, t->vertex2}};
    for (auto& pair : pairs) {
      krMRMVertex* first = pair[0];
      krMRMVertex* second = pair[1];
      int32_t shared = 0;
      // The triangle t itself is among these, so a count of 1 means that no other triangle uses
      // the side.
      for (krMRMTriangle* f : first->faces)
        if (f->Uses(second)) ++shared;
      if (shared >= 2) continue;
      // An open border: a plane through it standing perpendicular to the triangle keeps the
      // outline in place.
      const KRVEC3 side = second->position - first->position;
      KRVEC3 normal = Cross(t->normal, side);
      Vec3Normalize(normal);
      krMxQuadric3 plane(normal.x, normal.y, normal.z, -Dot(normal, second->position));
      // Weighted by the squared length of the side: an open side of length 2 counts 4 times as
      // much as one of length 1.
      plane.Scale(Dot(side, side));
      first->quadric.Add(plane);
      second->quadric.Add(plane);
    }
  }
}

// The price of moving u onto n, with the planes of both measured at n's position. It is not
// symmetric: moving n onto u evaluates another point and checks other triangles.
float krProgressiveMesh::EdgeCost(const krMRMVertex* u, const krMRMVertex* n) const {
  krMxQuadric3 q = u->quadric;
  q.Add(n->quadric);
  const float cost = q.Evaluate(n->position);
  for (const krMRMTriangle* t : u->faces) {
    // A triangle that has both vertices disappears in the collapse, so it cannot turn over.
    if (t->Uses(n)) continue;
    // The triangle's edge opposite u, and the plane through it perpendicular to the triangle:
    // when u's old and new positions lie on different sides, the triangle would turn over.
    KRVEC3 s[2];
    int found = 0;
    for (const krMRMVertex* corner : {t->vertex0, t->vertex1, t->vertex2})
      if (found < 2 && !(corner->position == u->position)) s[found++] = corner->position;
    const KRVEC3 p = Cross(s[1] - s[0], t->normal);
    const float d = -Dot(p, s[0]);
    // Both factors are signed and unnormalised, but only their signs matter: u at +3 and n at -2
    // give -6, a fold.
    if ((Dot(p, u->position) + d) * (Dot(p, n->position) + d) < 0) return kFoldCost;
  }
  return cost;
}

void krProgressiveMesh::ComputeVertexCost(krMRMVertex* v) {
  v->collapseTarget = nullptr;
  if (v->neighbours.count == 0) {
    // Below zero, so that an isolated vertex sorts ahead of those whose collapse costs something;
    // losing it changes no triangle.
    v->cost = -0.01f;
    return;
  }
  v->cost = FLT_MAX;
  // The added 1 keeps the factor at 1 or more, so a vertex at the centroid is not free, and those
  // further out cost more.
  const float dist = Distance(centroid, v->position) + 1;
  int32_t borders = v->borderEdges;
  if (literal) {
    borders = 0;
    for (const krMRMEdge* e : v->edges)
      if (e->border) ++borders;
  }
  // Two border edges make the factor 20001, so vertices on an open outline tend to go last.
  const float factor = (float)borders * 10000 + 1;
  for (krMRMVertex* n : v->neighbours) {
    const float c = EdgeCost(v, n) * dist * factor;
    // The strict comparison keeps the first of equally cheap neighbours, so the result depends on
    // the order of the neighbour list. A price that overflowed is not below FLT_MAX and leaves the
    // target unset.
    if (c < v->cost) {
      v->cost = c;
      v->collapseTarget = n;
    }
  }
}

void krProgressiveMesh::RemoveVertex(krMRMVertex* u) {
  // Neighbour lists are symmetric, so u's own list names everyone who has to forget it.
  for (krMRMVertex* n : u->neighbours) n->neighbours.Remove(u);
  minList.Remove(u);
  // Whoever needs the old id must read it earlier, as Compute does before it calls Collapse.
  u->id = -2;
  if (!literal) {
    // Kept until Clear (the cost heap may still name it); only its lists go now.
    u->neighbours.SetCount(0);
    u->faces.SetCount(0);
    u->edges.SetCount(0);
    --verticesLeft;
    return;
  }
  vertices.Remove(u); // its storage goes with the others at Clear
}

void krProgressiveMesh::Collapse(krMRMVertex* u, krMRMVertex* v) {
  // Without a target (no neighbours, or every price overflowed to the largest float, which puts
  // it behind every vertex that still has one) the vertex only goes.
  if (!v) {
    RemoveVertex(u);
    return;
  }
  // A copy is needed because RemoveVertex empties u's own list, while its members are still to be
  // linked to v and re-priced.
  around.count = 0; // empty, keeping its storage
  for (krMRMVertex* n : u->neighbours) around.AddUnique(n);
  // Runs backwards because removing t from its corners also shortens u->faces. Afterwards u keeps
  // only the triangles that survive, which the next loop hands over to v.
  for (int32_t i = u->faces.count - 1; i >= 0; --i) {
    krMRMTriangle* t = u->faces[i];
    if (!t->Uses(v)) continue;
    for (krMRMVertex* corner : {t->vertex0, t->vertex1, t->vertex2}) corner->faces.Remove(t);
  }
  for (int32_t i = u->faces.count - 1; i >= 0; --i) {
    krMRMTriangle* t = u->faces[i];
    ReplaceVertex(t, u, v);
    v->quadric.Add(u->quadric);
    v->faces.AddUnique(t);
    t->Update();
  }
  RemoveVertex(u);
  for (krMRMVertex* n : around) {
    if (n == v) continue;
    // The surviving triangles now join these vertices to v, so the link is made on both sides.
    n->neighbours.AddUnique(v);
    v->neighbours.AddUnique(n);
  }
  // v is among these too, having been a neighbour of u. Any vertex that meant to collapse onto u
  // was its neighbour as well, so re-pricing this group replaces every target that has just gone.
  // Vertices further off keep their price, even where v's quadric has grown.
  for (krMRMVertex* n : around) minList.Remove(n);
  for (krMRMVertex* n : around) {
    ComputeVertexCost(n);
    minList.AddGreat(n, n->cost);
  }
}

void krProgressiveMesh::Compute() {
  edgeByPair.Clear(); // every edge is found by now
  LogMessage(kLogGreen, "krProgressMesh.CheckWeldVertex()");
  LogMessage(kLogGreen, "krProgressMesh.PrepareDiscontinuities()");
  // Has to come before pricing, as it adds the outline planes to the quadrics that EdgeCost reads.
  PrepareDiscontinuities();
  // Counted here so that pricing a vertex need not visit its edge records.
  for (krMRMVertex* v : vertices) {
    v->borderEdges = 0;
    for (const krMRMEdge* e : v->edges)
      if (e->border) ++v->borderEdges;
  }
  LogMessage(kLogGreen, "krProgressMesh.ComputeAllEdgeCollapseCosts()");
  for (krMRMVertex* v : vertices) ComputeVertexCost(v);
  LogMessage(kLogGreen, "krProgressMesh.minList.AddGreat()");
  for (krMRMVertex* v : vertices) minList.AddGreat(v, v->cost);

  const int32_t n = vertices.count;
  collapseMap.SetCount(n);
  permutation.SetCount(n);
  collapseOrder.SetCount(n);
  for (int32_t i = 0; i < n; ++i) collapseMap[i] = permutation[i] = collapseOrder[i] = -1;

  LogMessage(kLogGreen, "krProgressMesh.Collapse()");
  int32_t last = -1;
  while (VerticesLeft() > 0) {
    krMRMVertex* u = minList.Head();
    if (!u) break;
    const int32_t m = VerticesLeft();
    // Filled from the back: of 5 vertices, if 3 goes first, collapseOrder[4] is 3 and
    // permutation[3] is 4. The first k entries are thus the k vertices that survive longest.
    collapseOrder[m - 1] = u->id;
    permutation[u->id] = m - 1;
    collapseMap[u->id] = u->collapseTarget ? u->collapseTarget->id : -1;
    last = u->id;
    Collapse(u, u->collapseTarget);
  }
  // Vertices that went without a target are sent to the last one removed, which holds permutation
  // 0. That vertex maps to itself, which is where the walk in GetLOD stops.
  for (int32_t& target : collapseMap)
    if (target == -1) target = last;
}

// Writes the triangles left among the `target` longest-lived vertices, as input vertex ids, and
// returns the number of indices. `out` needs room for indices.count entries. Nothing here is
// modified, so any number of targets can be asked for after one Compute.
int32_t krProgressiveMesh::GetLOD(int32_t* out, int32_t target) const {
  const int32_t n = permutation.count;
  if (n == 0 || !out) return 0;
  int32_t written = 0;
  for (int32_t k = 0; 3 * k + 2 < indices.count; ++k) {
    int32_t mapped[3];
    bool valid = true;
    for (int j = 0; j < 3; ++j) {
      int32_t a = indices[3 * k + j];
      // A triple that named no vertex was never a triangle.
      if (a < 0 || a >= n) {
        valid = false;
        break;
      }
      // Sends every corner to vertex 0, so all triangles drop out below and the result is 0.
      if (target <= 0) a = 0;
      // Each step moves to a vertex removed later, so this ends within n steps.
      while (target > 0 && permutation[a] >= target && collapseMap[a] != a) a = collapseMap[a];
      mapped[j] = a;
    }
    // Corners that met on one vertex leave no triangle. With target 4, permutation[3] = 4 and
    // collapseMap[3] = 1, triangle (3, 1, 2) becomes (1, 1, 2) and is dropped, while (3, 0, 2)
    // stays as (1, 0, 2).
    if (!valid || mapped[0] == mapped[1] || mapped[1] == mapped[2] || mapped[0] == mapped[2])
      continue;
    out[written++] = mapped[0];
    out[written++] = mapped[1];
    out[written++] = mapped[2];
  }
  return written;
}
