// Mesh info: near vertices against the pairwise search, vertex merging by Optimize, curved
// tessellation, and the three krMesh operations that reach this code.
#include "engine/mesh/kr_meshinfo.h"
#include "engine/mesh/kr_meshtools.h"
#include "tests/engine/mesh/mesh_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kPosNormal = kFvfPosition | kFvfNormal;

// A plain level of position + normal vertices (normal (0, 0, 1) unless given) with 16-bit indices.
std::unique_ptr<krMeshBase> Level(const std::vector<float>& positions,
                                  const std::vector<uint32_t>& indices,
                                  const std::vector<float>& normals = {}) {
  auto level = std::make_unique<krMeshBase>();
  const int32_t n = (int32_t)(positions.size() / 3);
  EXPECT_TRUE(level->Create(kPosNormal, n, (int32_t)indices.size()));
  for (int32_t i = 0; i < n; ++i) {
    KRVEC3* p;
    KRVEC3* nm;
    level->GetVertex(i, &p, &nm, nullptr, nullptr);
    *p = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    *nm = normals.empty() ? KRVEC3(0, 0, 1)
                          : KRVEC3(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
  }
  for (size_t i = 0; i < indices.size(); ++i) level->SetIndex((int32_t)i, (int32_t)indices[i]);
  return level;
}

std::vector<int32_t> NearIds(const krMIVertex* v) {
  std::vector<int32_t> ids;
  for (const krMIVertex* n : v->nearVertices) ids.push_back(n->id);
  return ids;
}

TEST(MeshInfo, NearVerticesMatchThePairwiseSearch) {
  std::vector<float> p;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> coarse(0, 6);
  for (int i = 0; i < 300; ++i) // many repeats and near misses on a coarse lattice
    p.insert(p.end(), {coarse(random) * 0.25f, coarse(random) * 0.25f, coarse(random) * 0.5f});
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  p.insert(p.end(),
           {0.0f, 0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 1e-30f, 0,     0, inf,   0,     0, inf,    0, 0,
            nan,  1,    1,    nan,   1,    1,     3e38f,  3e38f, 0, 3e38f, 3e38f, 0, -3e38f, 1, 2});
  krMeshInfo info;
  info.AddVertices(reinterpret_cast<const uint8_t*>(p.data()), (int32_t)p.size() / 3, 12);
  for (float distance : {0.0f, 1e-3f, 0.25f, 0.3f, 1.0f}) {
    SCOPED_TRACE(distance);
    info.FindNearVertices(distance);
    for (krMIVertex* v : info.vertices) {
      std::vector<int32_t> pairwise;
      for (krMIVertex* other : info.vertices)
        if (other != v && v->Near(other, distance)) pairwise.push_back(other->id);
      ASSERT_EQ(NearIds(v), pairwise) << "vertex " << v->id;
    }
  }
  // 0 and -0 are one position; 1e-30 is not; the infinities and NaNs are near nothing.
  info.FindNearVertices(0);
  const int32_t zero = 300;
  EXPECT_NE(NearIds(info.vertices[zero]).size(), 0u);
  EXPECT_EQ(NearIds(info.vertices[zero + 1]).back(), zero);
  for (int32_t i = zero + 3; i < zero + 7; ++i) EXPECT_TRUE(NearIds(info.vertices[i]).empty());
  EXPECT_EQ(NearIds(info.vertices[zero + 7]), std::vector<int32_t>{zero + 8});
}

TEST(MeshInfo, BuildsEdgesAndSkipsInvalidFaces) {
  LogCapture log;
  auto level = Level({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 2, 0, 2, 3, 0, 9, 1});
  krMeshInfo info;
  info.flags = krMeshInfo::kBuildEdges;
  info.CreateMeshInfo(*level, 0);
  ASSERT_EQ(info.triangles.count, 2);
  EXPECT_EQ(info.edges.count, 5);
  int borders = 0;
  for (krMIEdge* e : info.edges) borders += e->border;
  EXPECT_EQ(borders, 4);                                         // the diagonal 0-2 is shared
  EXPECT_EQ(info.triangles[1]->edge0, info.triangles[0]->edge1); // 0-2 in both
  EXPECT_EQ(info.vertices[0]->neighbours.count, 3);
  if (log.listening) {
    EXPECT_EQ(log.Count("krMeshInfo.AddFace(1) Face not Valid!"), 1);
    EXPECT_EQ(log.Count("krMeshInfo.AddFace(3) Face not Valid!"), 1);
  }
}

TEST(MeshInfoOptimize, KeepsACubeWhoseCornersDifferInTheirNormals) {
  // 24 vertices: four per face, each face with its own normal, so positions repeat three times.
  std::vector<float> positions, normals;
  std::vector<uint32_t> indices;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f}) {
      const uint32_t base = (uint32_t)positions.size() / 3;
      for (int corner = 0; corner < 4; ++corner) {
        float p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = (corner & 1) ? 1.0f : -1.0f;
        p[(axis + 2) % 3] = (corner & 2) ? 1.0f : -1.0f;
        positions.insert(positions.end(), {p[0], p[1], p[2]});
        float n[3] = {0, 0, 0};
        n[axis] = side;
        normals.insert(normals.end(), {n[0], n[1], n[2]});
      }
      indices.insert(indices.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
    }
  auto level = Level(positions, indices, normals);
  std::vector<uint8_t> before(level->vertices.begin(), level->vertices.end());
  krMeshInfoOptimize info;
  info.CreateMeshInfo(*level, 0);
  info.Optimize(*level);
  EXPECT_EQ(level->vertexCount, 24);
  EXPECT_EQ(std::vector<uint8_t>(level->vertices.begin(), level->vertices.end()), before);
  for (int32_t i = 0; i < 36; ++i) EXPECT_EQ(level->GetIndex(i), (int32_t)indices[i]);
}

TEST(MeshInfoOptimize, RepeatedVertexRecordsBecomeOne) {
  // Vertex 4 repeats vertex 1 byte for byte, vertex 6 repeats 4 (so 1 too); 5 only shares
  // 1's position.
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                        1, 0, 0, 1, 0, 0, 1, 0, 0, 2, 2, 2};
  std::vector<float> normals(positions.size(), 0.0f);
  for (size_t i = 2; i < normals.size(); i += 3) normals[i] = 1;
  normals[5 * 3 + 2] = -1; // vertex 5: another normal
  auto level = Level(positions, {0, 1, 2, 4, 2, 3, 5, 2, 0, 6, 7, 2}, normals);
  krMeshInfoOptimize info;
  info.CreateMeshInfo(*level, 0);
  info.Optimize(*level);
  ASSERT_EQ(level->vertexCount, 6);
  EXPECT_EQ(info.keptIds[0], 0);
  EXPECT_EQ(info.keptIds[4], 5);
  EXPECT_EQ(info.keptIds[5], 7);
  const std::vector<int32_t> expected = {0, 1, 2, 1, 2, 3, 4, 2, 0, 1, 5, 2};
  ASSERT_EQ(level->indexCount, 12);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(level->GetIndex(i), expected[i]) << i;
  EXPECT_EQ(level->Position(5), KRVEC3(2, 2, 2));
}

TEST(MeshInfoOptimize, NothingMergedAndNoTriangleLeavesTheLevelAlone) {
  auto level = Level({0, 0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1});
  krMeshInfoOptimize info;
  info.CreateMeshInfo(*level, 0);
  info.Optimize(*level);
  EXPECT_EQ(level->vertexCount, 3);
  EXPECT_EQ(level->indexCount, 3);
  krMeshBase empty;
  krMeshInfoOptimize none;
  none.CreateMeshInfo(empty, 0);
  none.Optimize(empty);
  EXPECT_EQ(empty.vertexCount, 0);
}

// The corners of one source triangle, with normals bent outwards as on a sphere.
std::unique_ptr<krMeshBase> SphereOctant() {
  return Level({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2}, {1, 0, 0, 0, 1, 0, 0, 0, 1});
}

TEST(TessellatePN, SizesCornersAndWinding) {
  for (int32_t count : {0, 1, 4}) {
    SCOPED_TRACE(count);
    auto source = SphereOctant();
    krMeshBase target;
    ASSERT_TRUE(TessellatePN(*source, target, count, false));
    const int32_t s = count + 1;
    EXPECT_EQ(target.vertexCount, (s + 1) * (s + 2) / 2);
    EXPECT_EQ(target.triangleCount, s * s);
    // The corners stay where they were; every sub-triangle faces outwards as the source does.
    std::vector<KRVEC3> positions;
    for (int32_t i = 0; i < target.vertexCount; ++i) positions.push_back(target.Position(i));
    EXPECT_EQ(positions[0], KRVEC3(1, 0, 0));
    EXPECT_EQ(positions[target.vertexCount - s - 1], KRVEC3(0, 0, 1));
    EXPECT_EQ(positions.back(), KRVEC3(0, 1, 0));
    const KRVEC3 sourceNormal = TriangleNormal(KRVEC3(1, 0, 0), KRVEC3(0, 1, 0), KRVEC3(0, 0, 1));
    for (int32_t t = 0; t < target.triangleCount; ++t) {
      const KRVEC3 n =
          TriangleNormal(positions[target.GetIndex(3 * t)], positions[target.GetIndex(3 * t + 1)],
                         positions[target.GetIndex(3 * t + 2)]);
      EXPECT_GT(Vec3Dot(n, sourceNormal), 0.5f) << "triangle " << t;
    }
  }
}

TEST(TessellatePN, CurvesOutwardsAndFlatStaysFlat) {
  auto octant = SphereOctant();
  krMeshBase curved;
  ASSERT_TRUE(TessellatePN(*octant, curved, 2, false));
  // The centre of the patch bulges out beyond the flat triangle's centre (distance 1/sqrt 3).
  float farthest = 0;
  for (int32_t i = 0; i < curved.vertexCount; ++i)
    farthest = std::max(farthest, Vec3Length(curved.Position(i)));
  EXPECT_GT(farthest, 0.7f);
  // Normals equal to the face normal keep every point in the plane x + y + z = 1.
  const float k = 1 / std::sqrt(3.0f);
  auto flat = Level({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2}, {k, k, k, k, k, k, k, k, k});
  krMeshBase plane;
  ASSERT_TRUE(TessellatePN(*flat, plane, 3, false));
  for (int32_t i = 0; i < plane.vertexCount; ++i) {
    const KRVEC3 p = plane.Position(i);
    EXPECT_NEAR(p.x + p.y + p.z, 1.0f, 1e-4f);
    KRVEC3* n;
    plane.GetVertex(i, nullptr, &n, nullptr, nullptr);
    EXPECT_NEAR(Vec3Dot(*n, KRVEC3(k, k, k)), 1.0f, 1e-5f);
  }
}

TEST(TessellatePN, BlendsCoordinatesAndColoursAndRefusesMeshesWithoutNormals) {
  const uint32_t format = kPosNormal | kFvfDiffuse | FvfTexCount(1);
  krMeshBase source;
  ASSERT_TRUE(source.Create(format, 3, 3));
  const uint32_t colours[3] = {0xFF0000FF, 0xFF00FF00, 0x80FF0000};
  for (int32_t i = 0; i < 3; ++i) {
    KRVEC3 *p, *n;
    uint32_t* c;
    float* uv;
    source.GetVertex(i, &p, &n, &c, &uv);
    *p = {(float)(i == 1), (float)(i == 2), 0};
    *n = {0, 0, 1};
    *c = colours[i];
    uv[0] = (float)i, uv[1] = 1;
    source.SetIndex(i, i);
  }
  krMeshBase target;
  ASSERT_TRUE(TessellatePN(source, target, 1, true));
  // Vertex 2 of the patch is the midpoint of the first and second corners (row 1, second point).
  uint32_t* c;
  float* uv;
  target.GetVertex(2, nullptr, nullptr, &c, &uv);
  EXPECT_EQ(target.Position(2), KRVEC3(0.5f, 0, 0));
  EXPECT_EQ(uv[0], 0.5f);
  EXPECT_EQ(uv[1], 1.0f);
  EXPECT_EQ(*c, 0xFF007F7Fu); // 0.5 x 255 truncated per byte

  krMeshBase bare, untouched;
  ASSERT_TRUE(bare.Create(kFvfPosition, 3, 3));
  EXPECT_FALSE(TessellatePN(bare, untouched, 1, false));
  EXPECT_FALSE(TessellatePN(source, untouched, -1, false));
  EXPECT_EQ(untouched.vertexCount, 0);
}

// A krMesh in memory (no device) holding a test mesh with normals.
std::unique_ptr<krMesh> MeshOf(const TestMesh& m, bool computeNormals = true) {
  auto mesh = std::make_unique<krMesh>();
  mesh->name = m.name.c_str();
  EXPECT_TRUE(mesh->Create(kPosNormal, m.VertexCount(), (int32_t)m.indices.size(), false));
  for (int32_t i = 0; i < m.VertexCount(); ++i) {
    KRVEC3 *p, *n;
    mesh->GetVertex(i, &p, &n, nullptr, nullptr);
    *p = {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
    *n = {0, 0, 1};
  }
  for (size_t i = 0; i < m.indices.size(); ++i) mesh->SetIndex((int32_t)i, (int32_t)m.indices[i]);
  if (computeNormals) mesh->ComputeNormals(false, nullptr);
  return mesh;
}

TEST(MeshProcessing, KrMeshOperationsReachIt) {
  InstallMeshProcessing();
  // Levels of detail: each smaller, each indexing only its own vertices, the first kept current.
  auto mesh = MeshOf(SphereMesh(8, 12));
  const int32_t full = mesh->current->vertexCount;
  mesh->ComputeLevels(4, 0);
  ASSERT_EQ(mesh->GetLevelCount(), 4);
  EXPECT_EQ(mesh->levelCount, 4);
  EXPECT_TRUE(mesh->state & kMeshLevels);
  EXPECT_EQ(mesh->current, mesh->GetLevel(0));
  for (int32_t l = 1; l < 4; ++l) {
    krMeshBase* level = mesh->GetLevel(l);
    EXPECT_EQ(level->vertexCount, full - l * ((full - 4) / 3));
    EXPECT_LT(level->triangleCount, mesh->GetLevel(l - 1)->triangleCount);
    for (int32_t i = 0; i < level->indexCount; ++i) {
      ASSERT_GE(level->GetIndex(i), 0);
      ASSERT_LT(level->GetIndex(i), level->vertexCount);
    }
  }
  // Curved copy: four triangles for each with count 1.
  std::unique_ptr<krMesh> copy(mesh->CurvedCopy(1, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->current->triangleCount, 4 * mesh->current->triangleCount);
  // Optimise: a grid whose every vertex record is written twice, only the copies used.
  TestMesh twice = GridMesh(2, 1);
  const int32_t n = twice.VertexCount();
  twice.positions.insert(twice.positions.end(), twice.positions.begin(), twice.positions.end());
  for (uint32_t& i : twice.indices) i += (uint32_t)n; // the copies alone are used
  auto flat = MeshOf(twice, false);
  flat->Optimize();
  EXPECT_EQ(flat->current->vertexCount, n);
  EXPECT_EQ(flat->current->GetIndex(0), 0);
}

} // namespace
