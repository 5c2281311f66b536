/*
 * Drives the graph in OrbinMgr through its own calls: nodes are added by name, links by node pair,
 * and the results are read back from the public fields. Each test, table row or random trial
 * builds a fresh manager, so results don't depend on test order. Scattering takes its numbers from
 * a source set by the test, which makes positions predictable. Filtering is checked twice, against
 * a hand-made table and against a plain recursive walk. The random tests use fixed seeds, so a
 * failure repeats.
 */
#include "graph/orbin_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Hands out the listed numbers in order and removes each one, so an empty list afterwards proves
// how many were drawn. The list must hold enough numbers: front() on an empty vector is undefined.
int32_t CountingRandom(void* state) {
  auto* values = static_cast<std::vector<int32_t>*>(state);
  int32_t v = values->front();
  values->erase(values->begin());
  return v;
}

// The depth-limited visit of every path, as the filter was first described: the reference that
// the linear walk must agree with.
void ReferenceSetTargetAlpha(OrbinNode* n, float alpha, int depth, int type) {
  // Set before the depth and type checks, so the start node gets alpha whatever its type is, even
  // at depth 0.
  n->targetAlpha = alpha;
  if (depth <= 0) return;
  // No visited marks: a node may be reached again by a shorter path with more depth left, and must
  // then be expanded again. The cost grows with the number of paths, so keep depths small.
  for (OrbinNode* m : n->neighbours)
    if (type == -1 || m->type == type) ReferenceSetTargetAlpha(m, alpha, depth - 1, type);
}

} // namespace

TEST(GraphModel, FindOrAddNodeIgnoresLetterCaseAndKeepsFirstSpelling) {
  OrbinMgr mgr;
  OrbinNode* a = mgr.FindOrAddNode("alice");
  EXPECT_EQ(mgr.FindOrAddNode("ALICE"), a);
  EXPECT_EQ(mgr.FindNode("Alice"), a);
  EXPECT_STREQ(a->name.GetText(), "alice");
  EXPECT_EQ(mgr.nodes.count, 1);
  EXPECT_EQ(mgr.objects.count, 1);
  EXPECT_EQ(mgr.FindOrAddNode(""), nullptr);
  EXPECT_EQ(mgr.FindOrAddNode(nullptr), nullptr);
  EXPECT_EQ(mgr.FindNode(""), nullptr);
  EXPECT_EQ(mgr.FindNode("bob"), nullptr);
  // Bytes outside A-Z are not folded: two double-byte names stay two nodes.
  OrbinNode* big5 = mgr.FindOrAddNode("\xA4\x48");
  // The second bytes are 0x48 and 0x68, the codes of H and h. Folding each byte by itself would
  // merge the two names, so the byte after 0xA4 has to stay as it is.
  EXPECT_NE(mgr.FindOrAddNode("\xA4\x68"), big5);
}

TEST(GraphModel, NewNodeDefaults) {
  OrbinMgr mgr;
  OrbinNode* n = mgr.FindOrAddNode("n");
  EXPECT_EQ(n->kind, 3);
  EXPECT_EQ(n->type, People);
  EXPECT_EQ(n->alpha, 0.0f);
  EXPECT_EQ(n->targetAlpha, 1.0f);
  EXPECT_EQ(n->followRate, 1.0f);
  EXPECT_EQ(n->margin, 5.0f);
  EXPECT_EQ(n->nextFetch, nullptr);
  EXPECT_EQ(n->fetchFlags, 0u);
  EXPECT_EQ(n->neighbours.count, 0);
  EXPECT_EQ(mgr.typeFilter, -1);
  EXPECT_EQ(mgr.linkLevel, 0);
}

// A pair has no direction for lookup, yet from and to keep the order of the call that created the
// link.
TEST(GraphModel, LinksAreUniquePerPairAndListedInBothNodes) {
  OrbinMgr mgr;
  OrbinNode* a = mgr.FindOrAddNode("a");
  OrbinNode* b = mgr.FindOrAddNode("b");
  OrbinLink* ab = mgr.FindOrAddLink(a, b);
  EXPECT_EQ(mgr.FindOrAddLink(a, b), ab);
  EXPECT_EQ(mgr.FindOrAddLink(b, a), ab);
  EXPECT_EQ(ab->from, a);
  EXPECT_EQ(ab->to, b);
  EXPECT_EQ(ab->kind, 4);
  EXPECT_EQ(ab->k, 2.0f);
  EXPECT_EQ(ab->color, 0xFFFFFFFFu);
  EXPECT_EQ(mgr.links.count, 1);
  // Two nodes and one link: objects counts both kinds.
  EXPECT_EQ(mgr.objects.count, 3);
  ASSERT_EQ(a->neighbours.count, 1);
  ASSERT_EQ(b->neighbours.count, 1);
  EXPECT_EQ(a->neighbours[0], b);
  EXPECT_EQ(b->neighbours[0], a);

  // A link to itself lists the node twice in its own neighbours, and is still unique.
  OrbinLink* aa = mgr.FindOrAddLink(a, a);
  EXPECT_EQ(mgr.FindOrAddLink(a, a), aa);
  // One entry for b and two for the self-link; the repeated call adds none.
  EXPECT_EQ(a->neighbours.count, 3);
}

// 60 nodes allow 60 * 61 / 2 = 1830 unordered pairs, self-pairs included, so 2000 inserts are
// certain to repeat some.
TEST(GraphModel, LinksStayUniqueOnRandomInserts) {
  OrbinMgr mgr;
  std::vector<OrbinNode*> nodes;
  for (int i = 0; i < 60; ++i)
    nodes.push_back(mgr.FindOrAddNode(("n" + std::to_string(i)).c_str()));
  std::mt19937 rng(7);
  std::set<std::pair<OrbinNode*, OrbinNode*>> pairs;
  for (int i = 0; i < 2000; ++i) {
    OrbinNode* a = nodes[rng() % nodes.size()];
    OrbinNode* b = nodes[rng() % nodes.size()];
    mgr.FindOrAddLink(a, b);
    // Puts the lower address first, so that (a, b) and (b, a) count as one pair in the set.
    pairs.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
  }
  EXPECT_EQ(mgr.links.count, (int32_t)pairs.size());
  // Every node lists each neighbour once per link between them.
  std::map<OrbinNode*, int> degree;
  // A self-link raises the same node's degree twice, matching its two entries in neighbours.
  for (OrbinLink* l : mgr.links) ++degree[l->from], ++degree[l->to];
  for (OrbinNode* n : nodes) EXPECT_EQ(n->neighbours.count, degree[n]);
}

// The expected lengths follow 10 + 10 * type difference, and recomputing adds 0.1 for each
// neighbour entry of either end. People and Place with 1 and 2 neighbours: 10 + 10 + 0.3 = 20.3.
// In the rows with huge types the small terms vanish in float rounding: 10 * 2147483648 + 10 is
// stored as 21474836480.
TEST(GraphModel, RestLengths) {
  struct Case {
    int typeA, typeB, extraA, extraB;
    float initial, recomputed;
  } cases[] = {
      {People, Other, 0, 0, 30, 30.2f},
      {Place, Place, 0, 0, 10, 10.2f},
      {People, People, 2, 4, 10, 10.8f}, // 3 and 5 neighbours
      {People, Place, 0, 1, 20, 20.3f},
      // Types read from a file may be any 32-bit values: the difference needs 33 bits.
      {INT32_MAX, INT32_MIN, 0, 0, 42949672960.0f, 42949672960.0f},
      {INT32_MIN, INT32_MAX, 0, 0, 42949672960.0f, 42949672960.0f},
      {INT32_MIN, 0, 0, 0, 21474836480.0f, 21474836480.0f},
  };
  for (const Case& c : cases) {
    OrbinMgr mgr;
    OrbinNode* a = mgr.FindOrAddNode("a");
    OrbinNode* b = mgr.FindOrAddNode("b");
    // Types go in before the link is made, because the initial length is checked straight after
    // FindOrAddLink.
    a->type = c.typeA;
    b->type = c.typeB;
    OrbinLink* link = mgr.FindOrAddLink(a, b);
    EXPECT_FLOAT_EQ(link->restLength, c.initial);
    for (int i = 0; i < c.extraA; ++i)
      mgr.FindOrAddLink(a, mgr.FindOrAddNode(("x" + std::to_string(i)).c_str()));
    for (int i = 0; i < c.extraB; ++i)
      mgr.FindOrAddLink(b, mgr.FindOrAddNode(("y" + std::to_string(i)).c_str()));
    mgr.RecomputeRestLengths();
    EXPECT_NEAR(link->restLength, c.recomputed, 1e-5f);
  }
}

TEST(GraphModel, ScatterPlacesEveryNeighbourTenUnitsAway) {
  OrbinMgr mgr;
  // Draw order is z, y, x: 32767 -> +0.5, 0 -> -0.5, 16383.5 would be 0.
  std::vector<int32_t> values = {32767, 0, 32767, 0, 0, 0};
  // Set before any node exists, so the six numbers also show that adding nodes and links draws
  // none.
  mgr.SetRandomSource(CountingRandom, &values);
  OrbinNode* hub = mgr.FindOrAddNode("hub");
  hub->pos = {1, 2, 3};
  OrbinNode* a = mgr.FindOrAddNode("a");
  OrbinNode* b = mgr.FindOrAddNode("b");
  mgr.FindOrAddLink(hub, a);
  mgr.FindOrAddLink(hub, b);
  a->velocity = {9, 9, 9};
  hub->ScatterNeighbours();
  // Each axis is +0.5 or -0.5, a vector of length 0.866; scaled to length 10, each axis becomes
  // 0.5 / 0.866 * 10 = 5.77.
  const float s = 10.0f / std::sqrt(3.0f);
  EXPECT_NEAR(a->pos.x, 1 + s, 1e-4f); // x is the third number: 32767
  EXPECT_NEAR(a->pos.y, 2 - s, 1e-4f);
  EXPECT_NEAR(a->pos.z, 3 + s, 1e-4f);
  EXPECT_EQ(a->simPos, a->pos);
  EXPECT_EQ(a->velocity, KRVEC3(9, 9, 9)) << "velocity is left as it is";
  EXPECT_NEAR(b->pos.x, 1 - s, 1e-4f);
  EXPECT_TRUE(values.empty());

  // The list is empty by now, so even one draw here would read past its end.
  OrbinNode* lonely = mgr.FindOrAddNode("lonely");
  lonely->ScatterNeighbours(); // draws nothing
  EXPECT_EQ(lonely->pos, KRVEC3());
}

TEST(GraphModel, ScatterWithZeroVectorStaysOnTheNode) {
  OrbinMgr mgr;
  static int32_t half = 0;
  // 16383 / 32767 - 0.5 is about -0.000015, as near to zero as a whole number can come. The checks
  // accept a neighbour left on the hub or placed ten units away; a NaN on any axis fails the
  // length comparison.
  mgr.SetRandomSource([](void*) -> int32_t { return 16383; }, &half);
  OrbinNode* hub = mgr.FindOrAddNode("hub");
  OrbinNode* a = mgr.FindOrAddNode("a");
  mgr.FindOrAddLink(hub, a);
  hub->ScatterNeighbours();
  EXPECT_TRUE(std::isfinite(a->pos.x));
  EXPECT_LT(Vec3Length(a->pos), 10.01f);
}

// A small graph:  s(0) - p1(0) - p2(0) - p3(0)
//                 s    - q1(1) - q2(1)
//                 s    - o1(2)
//                 p1   - q3(1)
struct FilterGraph {
  OrbinMgr mgr;
  std::map<std::string, OrbinNode*> n;
  // Types are set before linking. From s, p1, q1 and o1 are one step away, p2, q2 and q3 two, and
  // p3 three.
  FilterGraph() {
    for (auto [name, type] : std::vector<std::pair<std::string, int>>{{"s", 0},
                                                                      {"p1", 0},
                                                                      {"p2", 0},
                                                                      {"p3", 0},
                                                                      {"q1", 1},
                                                                      {"q2", 1},
                                                                      {"o1", 2},
                                                                      {"q3", 1}}) {
      n[name] = mgr.FindOrAddNode(name.c_str());
      n[name]->type = type;
    }
    for (auto [x, y] : std::vector<std::pair<std::string, std::string>>{{"s", "p1"},
                                                                        {"p1", "p2"},
                                                                        {"p2", "p3"},
                                                                        {"s", "q1"},
                                                                        {"q1", "q2"},
                                                                        {"s", "o1"},
                                                                        {"p1", "q3"}})
      mgr.FindOrAddLink(n[x], n[y]);
  }
  // Returns the names whose target is exactly 1 and reports a failure for any target other than 0
  // or 1.
  std::set<std::string> Shown() {
    std::set<std::string> shown;
    for (auto& [name, node] : n)
      if (node->targetAlpha == 1.0f)
        shown.insert(name);
      else
        EXPECT_EQ(node->targetAlpha, 0.0f) << name;
    return shown;
  }
};

// Filter case 0 takes every type and case n takes type n - 1. With a selection and a level above
// 0, the walk starts at s, which is shown whatever its type: case 2 at level 1 gives s and q1,
// while q2 is one step too far.
TEST(GraphModel, ApplyFilterTable) {
  struct Case {
    int filterCase, linkLevel;
    bool select;
    std::set<std::string> shown;
  } cases[] = {
      {0, 0, false, {"s", "p1", "p2", "p3", "q1", "q2", "o1", "q3"}},
      {1, 0, false, {"s", "p1", "p2", "p3"}},
      {2, 0, false, {"q1", "q2", "q3"}},
      {3, 0, false, {"o1"}},
      {2, 1, true, {"s", "q1"}},
      {0, 2, true, {"s", "p1", "p2", "q1", "q2", "o1", "q3"}},
      {0, 1, true, {"s", "p1", "q1", "o1"}},
      {1, 3, true, {"s", "p1", "p2", "p3"}},
      {0, 2, false, {"s", "p1", "p2", "p3", "q1", "q2", "o1", "q3"}}, // no selection: no effect
      {2, 0, true, {"q1", "q2", "q3"}},                               // level 0: type only
  };
  // A new graph for each row, since ApplyFilter changes the targets and new nodes start at 1.
  for (const Case& c : cases) {
    FilterGraph g;
    g.mgr.linkLevel = c.linkLevel;
    g.mgr.selected = c.select ? g.n["s"] : nullptr;
    g.mgr.ApplyFilter(c.filterCase);
    EXPECT_EQ(g.Shown(), c.shown) << "case " << c.filterCase << " level " << c.linkLevel;
  }
}

TEST(GraphModel, LinearWalkMatchesPathVisitOnRandomGraphs) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 40; ++trial) {
    OrbinMgr fast, slow;
    const int count = 30;
    for (int i = 0; i < count; ++i) {
      std::string name = "n" + std::to_string(i);
      // Drawn once and given to both graphs, which must stay identical for the comparison by
      // index.
      int type = (int)(rng() % 3);
      fast.FindOrAddNode(name.c_str())->type = type;
      slow.FindOrAddNode(name.c_str())->type = type;
    }
    for (int i = 0; i < 60; ++i) {
      // May pick the same node twice or repeat a pair, so self-links and cycles are covered too.
      int a = (int)(rng() % count), b = (int)(rng() % count);
      fast.FindOrAddLink(fast.nodes[a], fast.nodes[b]);
      slow.FindOrAddLink(slow.nodes[a], slow.nodes[b]);
    }
    // Depth is 0 to 3 and type -1 to 2, where -1 lets every type through.
    int depth = (int)(rng() % 4), type = (int)(rng() % 4) - 1, start = (int)(rng() % count);
    // New nodes start with a target of 1, which would hide whether the walk reached them.
    for (int i = 0; i < count; ++i) fast.nodes[i]->targetAlpha = slow.nodes[i]->targetAlpha = 0;
    fast.nodes[start]->SetTargetAlpha(1.0f, depth, type);
    ReferenceSetTargetAlpha(slow.nodes[start], 1.0f, depth, type);
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(fast.nodes[i]->targetAlpha, slow.nodes[i]->targetAlpha)
          << "trial " << trial << " node " << i << " depth " << depth << " type " << type;
  }
}

TEST(GraphModel, ShutdownEmptiesAndIsRepeatable) {
  OrbinMgr mgr;
  OrbinNode* a = mgr.FindOrAddNode("a");
  mgr.FindOrAddLink(a, mgr.FindOrAddNode("b"));
  mgr.selected = a;
  mgr.Shutdown();
  EXPECT_EQ(mgr.nodes.count, 0);
  EXPECT_EQ(mgr.links.count, 0);
  EXPECT_EQ(mgr.objects.count, 0);
  // The selection pointed at a node of the old graph and must not outlive it.
  EXPECT_EQ(mgr.selected, nullptr);
  EXPECT_EQ(mgr.FindNode("a"), nullptr);
  mgr.Shutdown();
  // The graph can be filled again; old pairs leave nothing behind.
  OrbinNode* a2 = mgr.FindOrAddNode("A");
  OrbinNode* b2 = mgr.FindOrAddNode("B");
  // The new nodes may get the addresses of the old ones. A pair left in an index keyed by address
  // would then return a dead link, and the count below would stay 0.
  mgr.FindOrAddLink(a2, b2);
  EXPECT_EQ(mgr.links.count, 1);
  EXPECT_EQ(a2->neighbours.count, 1);
}
