// The progressive mesh: its fast structures against the literal ones on a table of meshes, and
// the behaviours of the collapse order on small cases.
#include "engine/mesh/kr_pmesh.h"
#include "tests/engine/mesh/mesh_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Structures = krProgressiveMesh::Structures;

struct Result {
  std::vector<int32_t> order, map, permutation;
  std::vector<std::vector<int32_t>> lods; // GetLOD for every target 0 .. n
};

std::vector<int32_t> ToVector(const kr::List<int32_t>& list) {
  return std::vector<int32_t>(list.begin(), list.end());
}

Result Simplify(const TestMesh& mesh, Structures structures) {
  krProgressiveMesh pm(structures);
  pm.AddVertices(mesh.positions.data(), mesh.VertexCount(), 12);
  pm.AddFaces(mesh.indices.data(), (int32_t)mesh.indices.size(), 4);
  pm.Compute();
  Result r{ToVector(pm.collapseOrder), ToVector(pm.collapseMap), ToVector(pm.permutation), {}};
  std::vector<int32_t> out(mesh.indices.size() + 3);
  for (int32_t target = 0; target <= mesh.VertexCount(); ++target)
    r.lods.emplace_back(out.begin(), out.begin() + pm.GetLOD(out.data(), target));
  return r;
}

// Meshes with unused and repeated vertices, and one with an out-of-range index triple.
TestMesh WithStrays() {
  TestMesh m = GridMesh(5, 4, Bumps);
  m.name = "strays";
  m.AddVertex(9, 9, 9); // used by nothing
  m.AddVertex(0, 0, 0); // same position as vertex 0
  m.AddVertex(2, 1, Bumps(2, 1));
  const uint32_t copy = (uint32_t)m.VertexCount() - 1, twin = copy - 1;
  m.AddTriangle(twin, 1, 7);
  m.AddTriangle(copy, 3, 8);
  m.AddTriangle(0, 1, 1);   // degenerate: dropped
  m.AddTriangle(0, 1, 999); // names no vertex
  m.AddVertex(-4, 2, 0);    // used by nothing, after the rest
  return m;
}

// Coordinates so large that every price overflows: no vertex finds a neighbour to move onto.
TestMesh Huge() {
  TestMesh m = GridMesh(3, 3, Bumps);
  m.name = "huge";
  for (float& p : m.positions) p = p * 1e30f + 1e30f;
  return m;
}

// One spike so far out that the prices around it overflow while the rest of the grid stays
// finite: vertices there find no target while their neighbours still collapse.
TestMesh Spike() {
  TestMesh m = GridMesh(6, 5, Bumps);
  m.name = "spike";
  m.positions[3 * 17 + 2] = 3e18f;
  m.positions[3 * 9 + 2] = -2e18f;
  return m;
}

TestMesh Noisy() {
  TestMesh m = GridMesh(12, 9);
  m.name = "noisy";
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (float& p : m.positions) p += jitter(random);
  return m;
}

TestMesh Square() {
  TestMesh m;
  m.name = "square";
  m.AddVertex(0, 0, 0), m.AddVertex(1, 0, 0), m.AddVertex(1, 1, 0), m.AddVertex(0, 1, 0);
  m.AddTriangle(0, 1, 2), m.AddTriangle(0, 2, 3);
  return m;
}

TEST(ProgressiveMesh, FastStructuresGiveTheLiteralResults) {
  // Flat grids tie every cost (zero error); the bumpy ones tie by symmetry.
  const std::vector<TestMesh> meshes = {
      GridMesh(8, 6),    GridMesh(9, 9, Bumps),
      SphereMesh(8, 12), TubeMesh(5, 10),
      WithStrays(),      Huge(),
      Noisy(),           Square(),
      Spike(),
  };
  for (const TestMesh& mesh : meshes) {
    SCOPED_TRACE(mesh.name);
    const Result fast = Simplify(mesh, Structures::kFast);
    const Result literal = Simplify(mesh, Structures::kLiteral);
    EXPECT_EQ(fast.order, literal.order);
    EXPECT_EQ(fast.map, literal.map);
    EXPECT_EQ(fast.permutation, literal.permutation);
    ASSERT_EQ(fast.lods.size(), literal.lods.size());
    for (size_t target = 0; target < fast.lods.size(); ++target)
      EXPECT_EQ(fast.lods[target], literal.lods[target]) << "target " << target;
    // The order is a permutation of all vertices, and permutation is its inverse.
    const int32_t n = mesh.VertexCount();
    ASSERT_EQ((int32_t)fast.order.size(), n);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(fast.permutation[fast.order[i]], i);
  }
}

TEST(ProgressiveMesh, LevelsShrinkAndStayOnTheKeptVertices) {
  const TestMesh mesh = SphereMesh(10, 14);
  const Result r = Simplify(mesh, Structures::kFast);
  const int32_t n = mesh.VertexCount();
  EXPECT_TRUE(r.lods[0].empty());
  // The full count gives the input triangles back.
  EXPECT_EQ(r.lods[n], std::vector<int32_t>(mesh.indices.begin(), mesh.indices.end()));
  for (int32_t target = 1; target <= n; ++target) {
    EXPECT_LE(r.lods[target - 1].size(), r.lods[target].size());
    for (int32_t id : r.lods[target]) EXPECT_LT(r.permutation[id], target);
  }
  // Each vertex moves onto one that stays longer (the last one onto itself).
  for (int32_t id = 0; id < n; ++id) {
    if (r.permutation[id] == 0) continue;
    EXPECT_LT(r.permutation[r.map[id]], r.permutation[id]);
  }
  EXPECT_EQ(r.map[r.order[0]], r.order[0]);
}

TEST(ProgressiveMesh, UnusedVertexGoesFirstOntoTheLastOne) {
  TestMesh mesh = GridMesh(2, 2, Bumps);
  mesh.AddVertex(5, 5, 5);
  const int32_t stray = mesh.VertexCount() - 1;
  const Result r = Simplify(mesh, Structures::kFast);
  EXPECT_EQ(r.order.back(), stray);
  EXPECT_EQ(r.map[stray], r.order[0]);
}

TEST(ProgressiveMesh, BorderAndFoldPrices) {
  krProgressiveMesh pm;
  const TestMesh square = Square();
  pm.AddVertices(square.positions.data(), 4, 12);
  pm.AddFaces(square.indices.data(), 6, 4);
  // Before Compute the vertices are all there: every one has two border edges.
  for (krMRMVertex* v : pm.vertices) {
    int borders = 0;
    for (krMRMEdge* e : v->edges) borders += e->border;
    EXPECT_EQ(borders, 2);
  }
  krMRMEdge* diagonal = nullptr;
  for (krMRMEdge* e : pm.edges)
    if (!e->border) diagonal = e;
  ASSERT_NE(diagonal, nullptr);
  EXPECT_EQ(diagonal->a->id, 0);
  EXPECT_EQ(diagonal->b->id, 2);
  pm.Compute();
  EXPECT_EQ(pm.collapseMap[pm.collapseOrder[0]], pm.collapseOrder[0]);
}

TEST(ProgressiveMesh, SixteenBitIndicesMatchThirtyTwo) {
  const TestMesh mesh = TubeMesh(4, 8);
  std::vector<uint16_t> shortIndices(mesh.indices.begin(), mesh.indices.end());
  krProgressiveMesh a, b;
  a.AddVertices(mesh.positions.data(), mesh.VertexCount(), 12);
  b.AddVertices(mesh.positions.data(), mesh.VertexCount(), 12);
  a.AddFaces(mesh.indices.data(), (int32_t)mesh.indices.size(), 4);
  b.AddFaces(shortIndices.data(), (int32_t)shortIndices.size(), 2);
  a.Compute();
  b.Compute();
  EXPECT_EQ(ToVector(a.collapseOrder), ToVector(b.collapseOrder));
  EXPECT_EQ(ToVector(a.collapseMap), ToVector(b.collapseMap));
}

std::vector<int> reportedPercents;

TEST(ProgressiveMesh, ReportsProgressWhileAddingFaces) {
  const TestMesh mesh = GridMesh(4, 4);
  krProgressiveMesh pm;
  pm.name = "grid";
  reportedPercents.clear();
  pm.progress = [](const char* text, int32_t percent) {
    EXPECT_STREQ(text, "grid");
    reportedPercents.push_back(percent);
  };
  pm.AddVertices(mesh.positions.data(), mesh.VertexCount(), 12);
  pm.AddFaces(mesh.indices.data(), (int32_t)mesh.indices.size(), 4);
  ASSERT_EQ(reportedPercents.size(), mesh.indices.size() / 3);
  EXPECT_EQ(reportedPercents.front(), 200 / (int)mesh.indices.size());
  EXPECT_LE(reportedPercents.back(), 100);
}

TEST(MRMMinList, BothFormsKeepCostOrderAndInsertionOrderOnTies) {
  std::vector<krMRMVertex> fastVertices(40), literalVertices(40);
  krMRMMinList fast(false), literal(true);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> pick(0, 39), costOf(0, 5), action(0, 3);
  for (int step = 0; step < 2000; ++step) {
    const int v = pick(random);
    switch (action(random)) {
    case 0:
      fast.Remove(&fastVertices[v]);
      literal.Remove(&literalVertices[v]);
      break;
    case 1: {
      krMRMVertex* head = fast.Head();
      if (head) {
        const int i = (int)(head - fastVertices.data());
        fast.Remove(head);
        literal.Remove(&literalVertices[i]);
      }
      break;
    }
    default: {
      const float cost = (float)costOf(random);
      fast.AddGreat(&fastVertices[v], cost);
      literal.AddGreat(&literalVertices[v], cost);
    }
    }
    krMRMVertex* a = fast.Head();
    krMRMVertex* b = literal.Head();
    ASSERT_EQ(a ? a - fastVertices.data() : -1, b ? b - literalVertices.data() : -1);
  }
  // Equal costs: the one added later comes after.
  krMRMMinList list(true);
  list.AddGreat(&literalVertices[0], 2);
  list.AddGreat(&literalVertices[1], 1);
  list.AddGreat(&literalVertices[2], 1);
  EXPECT_EQ(list.Head(), &literalVertices[1]);
  list.Remove(&literalVertices[1]);
  EXPECT_EQ(list.Head(), &literalVertices[2]);
  fast.Clear();
  literal.Clear();
  list.Clear();
  EXPECT_EQ(literal.Head(), nullptr);
  EXPECT_EQ(fast.Head(), nullptr);
}

} // namespace
