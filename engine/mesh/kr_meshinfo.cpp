/*
 * Turns the vertex and index bytes of a mesh level into linked vertex, triangle and, on request,
 * edge objects. Vertices must be added first, because faces refer to them by their place in the
 * list; AddTriangle then links corners and neighbours and looks up shared edges in a map keyed by
 * vertex pair. The optional near search comes last and works on copied positions, after the level
 * is unlocked. Links between the objects do not own anything: krMeshInfo holds the objects in its
 * lists and frees them in Clear.
 */
#include "engine/mesh/kr_meshinfo.h"

#include "engine/core/kr_log.h"
#include "engine/mesh/kr_meshindices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kLogProgress = 0x00FF00;

// The order of the two vertices does not matter: ids 7 and 3 give the same key as 3 and 7, with 3
// in the upper half.
uint64_t PairKey(const krMIVertex* a, const krMIVertex* b) {
  uint32_t lo = (uint32_t)a->id, hi = (uint32_t)b->id;
  if (lo > hi) std::swap(lo, hi);
  return (uint64_t)lo << 32 | hi;
}

bool Finite(const KRVEC3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The grid cell of a coordinate, clamped so that neighbouring cells never overflow.
int64_t CellOf(double coordinate, double cell) {
  // Floor, not truncation, keeps the cells around 0 the same size as the rest: -0.5 with a cell of
  // 1 goes to -1, not 0.
  const double c = std::floor(coordinate / cell);
  return (int64_t)std::clamp(c, -1e18, 1e18);
}

struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellHash {
  size_t operator()(const CellKey& k) const {
    return (size_t)(k.x * 0x9E3779B97F4A7C15ull ^ k.y * 0xC2B2AE3D27D4EB4Full ^
                    k.z * 0x165667B19E3779F9ull);
  }
};

} // namespace

// Takes over the links of other, which must be a different vertex. The other one is only flagged
// as merged; it stays in the list of krMeshInfo, which still frees it. Triangles get the new
// corner but keep the normal and box computed from the old position.
void krMIVertex::Merge(krMIVertex* other) {
  for (krMIVertex* n : other->neighbours)
    if (n != this) neighbours.AddUnique(n);
  for (krMIEdge* e : other->edges) {
    if (e->a == other) e->a = this;
    if (e->b == other) e->b = this;
    edges.AddUnique(e);
  }
  for (krMITri* t : other->triangles) {
    t->ReplaceVertex(other, this);
    triangles.AddUnique(t);
  }
  other->merged = true;
}

// Compares this vertex's bytes with the start of the other's, so the result can depend on which
// one is asked when their sizes differ. Without bytes the positions decide.
bool krMIVertex::SameVertex(const krMIVertex* other) const {
  if (rawBytes.count == 0) return position == other->position;
  return other->rawBytes.count >= rawBytes.count &&
         std::memcmp(rawBytes.data, other->rawBytes.data, rawBytes.count) == 0;
}

// Squares in double, since small or large float differences would underflow or overflow. The limit
// itself counts as near, so a distance of 0 accepts equal positions.
bool krMIVertex::Near(const krMIVertex* other, float distance) const {
  const double dx = (double)position.x - other->position.x;
  const double dy = (double)position.y - other->position.y;
  const double dz = (double)position.z - other->position.z;
  return dx * dx + dy * dy + dz * dz <= (double)distance * distance;
}

void krMITri::ReplaceVertex(krMIVertex* from, krMIVertex* to) {
  if (vertex0 == from) vertex0 = to;
  if (vertex1 == from) vertex1 = to;
  if (vertex2 == from) vertex2 = to;
}

int32_t krMITri::VertexIndex(const krMIVertex* v) const {
  return vertex0 == v ? 0 : vertex1 == v ? 1 : vertex2 == v ? 2 : -1;
}

// The first face leaves border alone and the second clears it. A third or later face is not
// recorded; face0 and face1 stay the first two.
void krMIEdge::AttachFace(krMITri* t) {
  if (!face0) {
    face0 = t;
    return;
  }
  if (!face1) face1 = t;
  border = false;
}

krMeshInfo::~krMeshInfo() {
  Clear();
}

void krMeshInfo::Clear() {
  for (krMIVertex* v : vertices) delete v;
  for (krMIEdge* e : edges) delete e;
  for (krMITri* t : triangles) delete t;
  vertices.SetCount(0);
  edges.SetCount(0);
  triangles.SetCount(0);
  indices.SetCount(0);
  // Has to go together with the edges, or FindEdge would return deleted ones.
  edgeByPair.clear();
}

void krMeshInfo::CreateMeshInfo(krMeshBase& level, float distance) {
  LogMessage(kLogProgress, "krMeshInfo.CreateMeshInfo()");
  Clear();
  format = level.format;
  uint8_t* vertexData = nullptr;
  uint8_t* indexData = nullptr;
  if (level.Lock(&vertexData, &indexData)) {
    if (vertexData) AddVertices(vertexData, level.vertexCount, level.stride);
    if (indexData) AddFaces(indexData, level.indexCount, level.indexSize);
    level.Unlock();
  }
  if (flags & kFindNear) FindNearVertices(distance);
}

void krMeshInfo::AddVertices(const uint8_t* data, int32_t count, int32_t stride) {
  if (!data || count <= 0 || stride < 12) return;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* at = data + (size_t)i * stride;
    auto* v = new krMIVertex;
    // The id equals the index in vertices, and its uniqueness is what makes PairKey unique.
    v->id = vertices.count;
    std::memcpy(&v->position, at, sizeof(KRVEC3));
    v->rawBytes.SetCount(stride);
    std::memcpy(v->rawBytes.data, at, stride);
    vertices.Add(v);
  }
}

void krMeshInfo::AddFaces(const void* data, int32_t indexCount, int32_t indexSize) {
  if (!CopyIndices(data, indexCount, indexSize, &indices)) return;
  const int32_t n = vertices.count;
  // One or two indices left over at the end are ignored: 7 indices make 2 faces.
  for (int32_t k = 0; 3 * k + 2 < indexCount; ++k) {
    if (progress)
      progress("krMeshInfo.AddFace()", (int32_t)((200 + 300 * (int64_t)k) / indexCount));
    const int32_t i0 = indices[3 * k], i1 = indices[3 * k + 1], i2 = indices[3 * k + 2];
    // A 32-bit index with its top bit set arrives here as a negative number, so both ends of the
    // range need checking.
    const bool inRange = i0 >= 0 && i1 >= 0 && i2 >= 0 && i0 < n && i1 < n && i2 < n;
    if (!inRange || i0 == i1 || i1 == i2 || i0 == i2) {
      LogMessage(kLogError, "krMeshInfo.AddFace(%d) Face not Valid!", k);
      continue;
    }
    AddTriangle(vertices[i0], vertices[i1], vertices[i2]);
  }
}

krMIEdge* krMeshInfo::FindEdge(krMIVertex* a, krMIVertex* b) {
  if (auto it = edgeByPair.find(PairKey(a, b)); it != edgeByPair.end()) return it->second;
  auto* e = new krMIEdge;
  e->a = a->id < b->id ? a : b;
  e->b = a->id < b->id ? b : a;
  e->length = Vec3Length(a->position - b->position);
  a->edges.AddUnique(e);
  b->edges.AddUnique(e);
  edges.Add(e);
  edgeByPair.emplace(PairKey(a, b), e);
  return e;
}

void krMeshInfo::AddTriangle(krMIVertex* a, krMIVertex* b, krMIVertex* c) {
  if (a == b || b == c || a == c) return;
  auto* t = new krMITri;
  // Counts accepted triangles, so it falls behind the face number in the index data once a face
  // has been skipped.
  t->index = triangles.count;
  t->vertex0 = a, t->vertex1 = b, t->vertex2 = c;
  t->normal = TriangleNormal(a->position, b->position, c->position);
  t->boxMin = t->boxMax = a->position;
  for (const krMIVertex* v : {b, c}) {
    t->boxMin = {std::min(t->boxMin.x, v->position.x), std::min(t->boxMin.y, v->position.y),
                 std::min(t->boxMin.z, v->position.z)};
    t->boxMax = {std::max(t->boxMax.x, v->position.x), std::max(t->boxMax.y, v->position.y),
                 std::max(t->boxMax.z, v->position.z)};
  }
  krMIVertex* corners[3] = {a, b, c};
  for (krMIVertex* corner : corners) {
    corner->triangles.AddUnique(t);
    for (krMIVertex* other : corners)
      if (other != corner) corner->neighbours.AddUnique(other);
  }
  triangles.Add(t);
  if (flags & kBuildEdges) {
    t->edge0 = FindEdge(a, b);
    t->edge1 = FindEdge(a, c);
    t->edge2 = FindEdge(b, c);
    // Triangles sharing a side get the same edge from FindEdge, so the second one to arrive fills
    // face1.
    for (krMIEdge* e : {t->edge0, t->edge1, t->edge2}) e->AttachFace(t);
  }
}

void krMeshInfo::FindNearVertices(float distance) {
  for (krMIVertex* v : vertices) v->nearVertices.SetCount(0);
  if (!(distance >= 0)) return; // nothing is nearer than a negative distance (or NaN)
  // Vertices by grid cell, each cell's list in vertex order. With distance 0 a cell is one exact
  // position; otherwise cells are a little larger than the distance, so near vertices lie in the
  // same or a neighbouring cell. Non-finite positions are near nothing.
  const bool exact = distance == 0;
  // The margin keeps rounding in the division from putting two vertices exactly one distance apart
  // more than one cell from each other.
  const double cell = (double)distance * 1.001;
  std::unordered_map<CellKey, std::vector<krMIVertex*>, CellHash> cells;
  auto cellOf = [&](const KRVEC3& p) -> CellKey {
    if (exact) {
      // The bits of each coordinate, with -0 as +0 (they are the same position).
      uint32_t bits[3];
      const float c[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
      std::memcpy(bits, c, sizeof bits);
      return {(int64_t)bits[0], (int64_t)bits[1], (int64_t)bits[2]};
    }
    return {CellOf(p.x, cell), CellOf(p.y, cell), CellOf(p.z, cell)};
  };
  for (krMIVertex* v : vertices)
    if (Finite(v->position)) cells[cellOf(v->position)].push_back(v);

  std::vector<krMIVertex*> found;
  for (krMIVertex* v : vertices) {
    if (!Finite(v->position)) continue;
    const CellKey home = cellOf(v->position);
    found.clear();
    const int reach = exact ? 0 : 1;
    for (int dx = -reach; dx <= reach; ++dx)
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dz = -reach; dz <= reach; ++dz) {
          auto it = cells.find({home.x + dx, home.y + dy, home.z + dz});
          if (it == cells.end()) continue;
          // Sharing or adjoining a cell is not enough, as such vertices can be almost two cells
          // apart on an axis; Near makes the decision.
          for (krMIVertex* other : it->second)
            if (other != v && v->Near(other, distance)) found.push_back(other);
        }
    // Cells are visited in grid order, so sorting by id makes the result independent of where the
    // grid lines fall.
    std::sort(found.begin(), found.end(),
              [](const krMIVertex* a, const krMIVertex* b) { return a->id < b->id; });
    for (krMIVertex* other : found) v->nearVertices.Add(other);
  }
}
