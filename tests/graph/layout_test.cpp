#include "engine/core/kr_reader.h"
#include "graph/orbin_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The view the host gives the camera: 800 x 600, and the initial orbit.
void SetUpCamera(OrbinMgr& mgr) {
  mgr.SetUpView(800, 600);
}

// Every velocity's bits after each node's pushes, so that a difference shows also when the rest
// of the frame would hide it (such as a -0 that becomes +0 at the end of the frame anyway).
uint64_t MixVelocities(uint64_t h, const kr::List<OrbinNode*>& nodes) {
  for (const OrbinNode* n : nodes) {
    uint32_t bits[3];
    std::memcpy(bits, &n->velocity, sizeof bits);
    for (uint32_t b : bits) h = (h ^ b) * 0x100000001B3ull;
  }
  return h;
}

// The grid's label push, watched.
class GridMgr : public OrbinMgr {
public:
  void PushLabels(OrbinNode* n, float dt) override {
    OrbinMgr::PushLabels(n, dt);
    trace = MixVelocities(trace, nodes);
  }
  uint64_t trace = 0;
};

// The label push as a visit of every ordered pair: the reference for the grid.
class ReferenceMgr : public OrbinMgr {
public:
  void PushLabels(OrbinNode* n, float dt) override {
    const KRVEC3 right = camera.RightAxis(), up = camera.UpAxis();
    for (OrbinNode* m : nodes) {
      if (m == n || !LabelBoxesOverlap(n, m)) continue;
      PushLabel(n, m, right, up, dt);
      ++pushes;
      atOnePoint += m->screenPos.x == n->screenPos.x && m->screenPos.y == n->screenPos.y;
    }
    trace = MixVelocities(trace, nodes);
  }
  long pushes = 0, atOnePoint = 0;
  uint64_t trace = 0;
};

struct Pair {
  OrbinMgr mgr;
  OrbinNode* a;
  OrbinNode* b;
  OrbinLink* link;
  Pair() {
    SetUpCamera(mgr);
    a = mgr.FindOrAddNode("a");
    b = mgr.FindOrAddNode("b");
    a->pos = a->simPos = {0, 0, 0};
    b->pos = b->simPos = {20, 0, 0};
    a->alpha = b->alpha = 1;
    link = mgr.FindOrAddLink(a, b); // rest length 10, k 2
  }
};

} // namespace

TEST(Layout, SpringStepTable) {
  struct Case {
    const char* name;
    bool grab;
    float force, velocity, moved;
  } cases[] = {
      {"spring pulls a stretched link together", false, 20, 1, 0.05f},
      {"a grabbed end makes it twenty times stiffer", true, 400, 20, 1.0f},
  };
  for (const Case& c : cases) {
    Pair p;
    if (c.grab) p.mgr.grabbed = p.a;
    p.mgr.Update(0.05f);
    EXPECT_NEAR(p.a->force.x, c.force, 1e-3f) << c.name;
    EXPECT_NEAR(p.a->velocity.x, c.velocity, 1e-4f) << c.name;
    EXPECT_NEAR(p.a->simPos.x, c.moved, 1e-5f) << c.name;
    EXPECT_NEAR(p.b->simPos.x, 20 - c.moved, 1e-5f) << c.name;
    EXPECT_EQ(p.a->simPos.y, 0) << c.name;
  }
}

TEST(Layout, FadingFreezesAtTheThreshold) {
  OrbinMgr mgr;
  SetUpCamera(mgr);
  OrbinNode* n = mgr.FindOrAddNode("n");
  n->alpha = 1;
  n->targetAlpha = 0;
  n->velocity = {1, 0, 0};
  float expected = 1;
  int frames = 0;
  while (n->alpha > 0 && frames < 100) {
    mgr.Update(0.1f);
    ++frames;
    expected *= 0.8f;
    if (expected > 0.05f) {
      EXPECT_NEAR(n->alpha, expected, 1e-5f) << frames;
      EXPECT_EQ(n->color >> 24, (uint32_t)(n->alpha * 255)) << frames;
    }
  }
  EXPECT_EQ(frames, 14) << "0.8^14 is the first value at or below 0.05";
  EXPECT_EQ(n->alpha, 0);
  EXPECT_EQ(n->color >> 24, 0u);
  // Frozen: it no longer moves, whatever its velocity.
  KRVEC3 at = n->simPos;
  mgr.Update(0.1f);
  EXPECT_EQ(n->simPos, at);
  // Coming back: the first frame with a target of 0.01 or more integrates again.
  n->targetAlpha = 1;
  mgr.Update(0.1f);
  EXPECT_GT(n->alpha, 0);
  EXPECT_NE(n->simPos, at);
}

TEST(Layout, IntegrationEdgeCases) {
  OrbinMgr mgr;
  SetUpCamera(mgr);
  OrbinNode* far = mgr.FindOrAddNode("far");
  far->alpha = 1;
  far->simPos = far->pos = {1500, -1500, 999};
  OrbinNode* near = mgr.FindOrAddNode("near");
  near->alpha = 1;
  near->simPos = {0.2f, 0, 0}; // within sqrt(0.05) of pos
  OrbinNode* lag = mgr.FindOrAddNode("lag");
  lag->alpha = 1;
  lag->simPos = {10, 0, 0};
  OrbinNode* coasting = mgr.FindOrAddNode("coasting");
  coasting->alpha = 1;
  coasting->pos = coasting->simPos = {0, 50, 0};
  coasting->velocity = {2, 0, 0};
  mgr.Update(0.05f);
  EXPECT_EQ(far->simPos.x, 1000);
  EXPECT_EQ(far->simPos.y, -1000);
  EXPECT_EQ(far->simPos.z, 999);
  EXPECT_EQ(near->pos, near->simPos) << "snaps onto the simulated position";
  EXPECT_NEAR(lag->pos.x, 10 * 0.05f, 1e-5f) << "follows by dt * followRate";
  // Damping only: force -4v, so v becomes 2 - 8 * 0.05.
  EXPECT_NEAR(coasting->velocity.x, 1.6f, 1e-5f);
  EXPECT_NEAR(coasting->simPos.x, 1.6f * 0.05f, 1e-6f);
}

TEST(Layout, LinkToAFadedNodeHasNoOpacityAndNoPull) {
  Pair p;
  p.b->alpha = 0;
  p.b->targetAlpha = 0;
  p.mgr.Update(0.05f);
  EXPECT_EQ(p.link->color >> 24, 0u);
  EXPECT_EQ(p.link->fromPos, p.a->pos);
  KRVEC3 before = p.a->simPos;
  p.a->velocity = KRVEC3();
  p.mgr.Update(0.05f);
  EXPECT_EQ(p.a->simPos, before) << "no spring force once the link is transparent";
  // A visible link is at most half opaque.
  Pair q;
  q.mgr.Update(0.05f);
  EXPECT_EQ(q.link->color >> 24, (uint32_t)(std::min(q.a->alpha, q.b->alpha) * 0.5f * 255));
}

TEST(Layout, SelectionPushesOthersAndCoincidentNodesStayFinite) {
  OrbinMgr mgr;
  SetUpCamera(mgr);
  OrbinNode* s = mgr.FindOrAddNode("s");
  OrbinNode* m = mgr.FindOrAddNode("m");
  OrbinNode* same = mgr.FindOrAddNode("same");
  for (OrbinNode* n : {s, m, same}) n->alpha = 1;
  m->pos = m->simPos = {10, 0, 0};
  mgr.FindOrAddLink(s, same); // coincident ends: zero direction
  mgr.selected = s;
  mgr.Update(0.05f); // colours become opaque
  m->velocity = KRVEC3();
  m->pos = m->simPos = {10, 0, 0};
  mgr.Update(0.05f);
  // 1000 / 10^2 = 10 along +x, less damping of a velocity that started at 0.
  EXPECT_NEAR(m->force.x, 10, 1e-4f);
  for (OrbinNode* n : {s, m, same}) {
    EXPECT_TRUE(std::isfinite(n->simPos.x) && std::isfinite(n->simPos.y)) << n->name.GetText();
    EXPECT_TRUE(std::isfinite(n->screenPos.x)) << n->name.GetText();
  }
}

TEST(Layout, NodesAreProjectedToTheView) {
  OrbinMgr mgr;
  SetUpCamera(mgr);
  OrbinNode* n = mgr.FindOrAddNode("n");
  n->alpha = 1;
  n->halfWidth = 30;
  n->halfHeight = 8;
  mgr.Update(0.05f);
  // The camera looks at the origin: the node sits at the centre of the view.
  EXPECT_NEAR(n->screenPos.x, 400, 0.5f);
  EXPECT_NEAR(n->screenPos.y, 300, 0.5f);
  EXPECT_GT(n->screenPos.z, 0);
  EXPECT_LT(n->screenPos.z, 1);
  EXPECT_FLOAT_EQ(n->screenRect.left, n->screenPos.x - 30);
  EXPECT_FLOAT_EQ(n->screenRect.bottom, n->screenPos.y + 8);
}

// The grid must give every velocity the bits the visit of every pair gives it, so the two
// layouts stay identical to the bit over many frames. Labels at one point are the case to watch:
// the grid skips most of their pushes on each other, and their velocities start at -0, whose
// sign those pushes may change. The last trials put most nodes at one point.
TEST(Layout, LabelGridMatchesEveryPairVisitBitForBit) {
  for (int trial = 0; trial < 8; ++trial) {
    std::mt19937 rng(100 + trial);
    GridMgr fast;
    ReferenceMgr slow;
    OrbinMgr* both[2] = {&fast, &slow};
    const int count = 150 + trial * 40;
    std::uniform_real_distribution<float> spread(-30, 30), unit(0, 1);
    std::vector<bool> unlinked(count); // springs would pull them apart
    for (int i = 0; i < count; ++i) {
      // A few clusters, so that many labels overlap; some huge and some degenerate boxes.
      KRVEC3 centre((float)(i % 4) * 15 - 20, (float)(i % 3) * 10 - 10, 0);
      KRVEC3 p = centre + KRVEC3(spread(rng), spread(rng), spread(rng)) * 0.3f;
      float hw = 10 + 60 * unit(rng), hh = 6 + 10 * unit(rng);
      if (i % 37 == 0) hw = 5000;
      if (i % 53 == 0) hw = hh = 0;
      // At the cluster's centre to the bit, some with one label size so that they stay there.
      const bool atCentre = trial >= 6 ? i % 10 < 7 : i % 9 == 0;
      if (atCentre) p = trial >= 6 ? KRVEC3() : centre;
      if (atCentre && i % 2 == 0) hw = 30, hh = 9, unlinked[i] = true;
      int type = (int)(rng() % 3);
      for (OrbinMgr* mgr : both) {
        OrbinNode* n = mgr->FindOrAddNode(("n" + std::to_string(i)).c_str());
        n->pos = n->simPos = p;
        n->alpha = unit(rng) < 0.9f ? 1.0f : 0.0f;
        n->targetAlpha = 1;
        n->halfWidth = hw;
        n->halfHeight = hh;
        n->type = type;
        if (atCentre) n->velocity = KRVEC3(-0.0f, -0.0f, -0.0f);
      }
      (void)unit(rng); // keep both graphs fed the same numbers
    }
    for (int l = 0; l < count * 2; ++l) {
      int a = (int)(rng() % count), b = (int)(rng() % count);
      if (unlinked[a] || unlinked[b]) continue;
      for (OrbinMgr* mgr : both) mgr->FindOrAddLink(mgr->nodes[a], mgr->nodes[b]);
    }
    for (OrbinMgr* mgr : both) {
      SetUpCamera(*mgr);
      mgr->selected = mgr->nodes[trial];
    }
    for (int frame = 0; frame < 25; ++frame) {
      for (OrbinMgr* mgr : both)
        for (int i = 0; i < count; ++i)
          if (unlinked[i]) mgr->nodes[i]->velocity = KRVEC3(-0.0f, -0.0f, -0.0f);
      fast.Update(0.016f);
      slow.Update(0.016f);
      ASSERT_EQ(fast.trace, slow.trace) << "trial " << trial << ", frame " << frame;
    }
    EXPECT_GT(slow.pushes, (long)count) << "the fixture must overlap plenty of labels";
    EXPECT_GT(slow.atOnePoint, (long)count) << "and labels at one point";
    for (int i = 0; i < count; ++i) {
      OrbinNode* f = fast.nodes[i];
      OrbinNode* s = slow.nodes[i];
      ASSERT_EQ(std::memcmp(&f->velocity, &s->velocity, sizeof(KRVEC3)), 0) << trial << " " << i;
      ASSERT_EQ(std::memcmp(&f->simPos, &s->simPos, sizeof(KRVEC3)), 0) << trial << " " << i;
      ASSERT_EQ(std::memcmp(&f->screenRect, &s->screenRect, sizeof(KRRECTF)), 0) << trial;
    }
  }
}

namespace {

bool Finite(const KRVEC3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// One far, huge or broken value must not spread NaN or infinity through the graph: every
// position, velocity and force stays finite, whatever a file or the code put in.
TEST(Layout, FarAndHugeValuesStayFinite) {
  struct Case {
    const char* name;
    const char* file; // loaded into a star of five nodes around "hub"; may be empty
    void (*poke)(OrbinMgr& mgr, OrbinNode* hub, OrbinNode* leaf);
    float dt;
  } cases[] = {
      {"a file puts the hub at x = 1e20", "Node hub\n{\n\tPos 1e20 0 0\n}\n", nullptr, 0.016f},
      {"a file gives a spring K 3e38", "Link hub n1\n{\n\tK 3e38\n}\n", nullptr, 0.016f},
      {"a file gives springs of both signs",
       "Link hub n1\n{\n\tK 3e38\n}\nLink hub n2\n{\n\tK -3e38\n}\n", nullptr, 0.1f},
      {"types far apart make a long rest length",
       "Node hub\n{\n\tType 2147483647\n}\nNode n3\n{\n\tType -2147483648\n}\n"
       "Link hub n3\n{\n\tK 1e6\n}\n",
       nullptr, 0.1f},
      {"code puts a node at the float limit", "",
       [](OrbinMgr&, OrbinNode* hub, OrbinNode*) {
         hub->pos = hub->simPos = {3e38f, -3e38f, 3e38f};
       },
       0.016f},
      {"code gives a spring K 3e38", "",
       [](OrbinMgr& mgr, OrbinNode*, OrbinNode*) { mgr.links[0]->k = 3e38f; }, 0.1f},
      {"a node 1e-20 from the selection", "",
       [](OrbinMgr& mgr, OrbinNode* hub, OrbinNode* leaf) {
         mgr.selected = hub;
         leaf->pos = leaf->simPos = hub->pos + KRVEC3(1e-20f, 0, 0);
       },
       0.016f},
      {"frames far longer than the host gives", "", nullptr, 5.0f},
      {"code leaves NaN in a position and a velocity", "",
       [](OrbinMgr&, OrbinNode* hub, OrbinNode* leaf) {
         hub->simPos.x = NAN;
         leaf->velocity.y = NAN;
         leaf->pos.z = INFINITY;
       },
       0.016f},
  };
  // Each case stops at its first broken value and the next one runs.
  auto run = [](const Case& c) {
    OrbinMgr mgr;
    SetUpCamera(mgr);
    std::string text = "Node hub\n{\n\tPos 0 0 0\n}\n";
    for (int i = 1; i <= 5; ++i) {
      text += "Node n" + std::to_string(i) + "\n{\n\tPos " + std::to_string(i * 3) + " " +
              std::to_string(i % 2) + " 1\n}\nLink hub n" + std::to_string(i) + "\n{\n}\n";
    }
    text += "Link n1 n2\n{\n}\n";
    text += c.file;
    krReader reader(text.data(), (int32_t)text.size(), "star.txt");
    mgr.LoadGraphText(reader);
    OrbinNode* hub = mgr.FindNode("hub");
    OrbinNode* leaf = mgr.FindNode("n2");
    for (OrbinNode* n : mgr.nodes)
      n->alpha = 1, n->color = 0xFFFFFFFFu, n->halfWidth = 40, n->halfHeight = 10;
    if (c.poke) c.poke(mgr, hub, leaf);
    for (int frame = 0; frame < 200; ++frame) {
      mgr.Update(c.dt);
      for (OrbinNode* n : mgr.nodes) {
        ASSERT_TRUE(Finite(n->pos) && Finite(n->simPos) && Finite(n->velocity) &&
                    Finite(n->force) && Finite(n->screenPos))
            << c.name << ": node " << n->name.GetText() << " in frame " << frame << ": pos "
            << n->pos.x << "," << n->pos.y << "," << n->pos.z << " velocity " << n->velocity.x
            << "," << n->velocity.y << "," << n->velocity.z << " force " << n->force.x;
        ASSERT_LE(std::fabs(n->simPos.x), 1000) << c.name;
      }
      for (OrbinLink* l : mgr.links)
        ASSERT_TRUE(Finite(l->fromPos) && Finite(l->toPos)) << c.name << " in frame " << frame;
    }
  };
  for (const Case& c : cases) run(c);
}

// Labels at one point (a file of links alone leaves nodes at the origin) must cost the push a
// number of visits that grows with the nodes, not with their pairs; labels elsewhere that
// overlap the point still meet every node there.
TEST(Layout, LabelsAtOnePointAreVisitedInLinearTime) {
  OrbinMgr mgr;
  SetUpCamera(mgr);
  const int atPoint = 3000, around = 20;
  for (int i = 0; i < atPoint + around; ++i) {
    OrbinNode* n = mgr.FindOrAddNode(("n" + std::to_string(i)).c_str());
    n->alpha = 1;
    n->halfWidth = 30 + (float)(i % 7);
    n->halfHeight = 9;
    if (i >= atPoint) n->pos = n->simPos = {(float)(i - atPoint) * 0.05f, 0.3f, 0};
  }
  mgr.Update(0.016f); // opaque, with boxes in place
  OrbinLabelGrid grid;
  grid.Build(mgr.nodes.data, mgr.nodes.count);
  long visits = 0, fromAround = 0;
  for (OrbinNode* n : mgr.nodes) {
    grid.ForEachOverlap(n, [&](OrbinNode*) {
      ++visits;
      fromAround += n->index >= atPoint;
    });
  }
  EXPECT_EQ(fromAround, (long)around * (atPoint + around - 1)) << "all overlap";
  EXPECT_LE(visits, 2 * (long)around * (atPoint + around) + 2 * atPoint);
}

namespace {

// A hub's neighbours around it at a distance of 10, as a file of links alone places them, seen
// from far enough that their labels crowd into a few cells. No links: only the pushes move them.
void MakeCrowd(OrbinMgr& mgr, int count, float distance) {
  SetUpCamera(mgr);
  mgr.camera.orbit.z = distance;
  mgr.camera.Orbit();
  OrbinNode* hub = mgr.FindOrAddNode("hub");
  for (int i = 0; i < count; ++i)
    hub->PlaceNear(mgr.FindOrAddNode(("p" + std::to_string(i)).c_str()));
  for (OrbinNode* n : mgr.nodes) n->alpha = 1, n->halfWidth = 35, n->halfHeight = 9;
  mgr.Update(0.016f); // opaque, with boxes in place
}

// Root mean square of the nodes' simulated distances from their centre.
double Spread(const OrbinMgr& mgr) {
  KRVEC3 centre;
  for (const OrbinNode* n : mgr.nodes) centre += n->simPos * (1.0f / (float)mgr.nodes.count);
  double sum = 0;
  for (const OrbinNode* n : mgr.nodes) sum += Vec3Dot(n->simPos - centre, n->simPos - centre);
  return std::sqrt(sum / mgr.nodes.count);
}

} // namespace

// Labels that truly overlap by the thousand (a hub's neighbours seen from afar) cost the push a
// number of visits that grows with the nodes, not with their overlapping pairs (this one took 47
// million visits when every pair pushed at every frame, 3 million in turns), and the crowd still
// spreads.
TEST(Layout, CrowdedLabelsAreVisitedInLinearTime) {
  OrbinMgr mgr;
  const int count = 12000;
  MakeCrowd(mgr, count, 160);
  OrbinLabelGrid grid;
  grid.Build(mgr.nodes.data, mgr.nodes.count);
  ASSERT_GT(grid.LargestCell(), 8 * OrbinLabelGrid::kCrowd) << "the fixture must crowd labels";
  long visits = 0;
  for (OrbinNode* n : mgr.nodes) grid.ForEachOverlap(n, [&](OrbinNode*) { ++visits; });
  grid.ForEachCrowdedPair([&](OrbinNode*, OrbinNode*) { visits += 2; });
  // Each label meets kCrowd others per crowd it lies in, and its box covers at most four cells.
  EXPECT_LE(visits, 4L * OrbinLabelGrid::kCrowd * mgr.nodes.count);
  EXPECT_GT(visits, (long)mgr.nodes.count) << "crowded labels still push";

  const double before = Spread(mgr);
  for (int frame = 0; frame < 4; ++frame) mgr.Update(0.016f);
  EXPECT_GT(Spread(mgr), before * 1.1) << "the crowd moves apart";
  for (OrbinNode* n : mgr.nodes) ASSERT_TRUE(Finite(n->velocity) && Finite(n->simPos));
}

// In a crowd each pair takes its turn: within a frame no label pushes another twice (whether in
// turns or at every frame), only overlapping labels push, and within count / kCrowd frames every
// overlapping pair has pushed both ways. The sums a crowd hands out are its pairs' pushes.
TEST(Layout, CrowdTurnsReachEveryPairOncePerRound) {
  OrbinMgr mgr;
  SetUpCamera(mgr);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0, 1);
  const int count = 1500;
  for (int i = 0; i < count; ++i) {
    OrbinNode* n = mgr.FindOrAddNode(("n" + std::to_string(i)).c_str());
    // Most in a crowd of 260 x 120 pixels, some spread around it; a few at one point, a few
    // transparent, one box wide enough to meet everyone.
    const bool around = i % 10 == 0;
    n->screenPos = {100 + unit(rng) * (around ? 600 : 260), 100 + unit(rng) * (around ? 400 : 120),
                    0.5f};
    if (i % 50 == 1) n->screenPos = {180, 150, 0.5f};
    const float hw = i == 2 ? 5000 : 20 + 20 * unit(rng), hh = 6 + 6 * unit(rng);
    n->screenRect = {n->screenPos.x - hw, n->screenPos.y - hh, n->screenPos.x + hw,
                     n->screenPos.y + hh};
    n->color = i % 13 == 0 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  }
  auto opaque = [](const OrbinNode* n) { return (n->color >> 24) != 0; };
  auto samePoint = [](const OrbinNode* a, const OrbinNode* b) {
    return a->screenPos.x == b->screenPos.x && a->screenPos.y == b->screenPos.y;
  };
  std::vector<char> pushed((size_t)count * count, 0); // [pusher * count + pushed], ever
  OrbinLabelGrid grid;
  const int frames = count / OrbinLabelGrid::kCrowd + 1;
  for (int frame = 0; frame < frames; ++frame) {
    grid.Build(mgr.nodes.data, mgr.nodes.count);
    ASSERT_GT(grid.CrowdCount(), 0);
    std::vector<char> now((size_t)count * count, 0);
    std::vector<float> sumX(count, 0), sumY(count, 0);
    auto push = [&](const OrbinNode* n, const OrbinNode* m) {
      ASSERT_TRUE(LabelBoxesOverlap(n, m)) << n->index << " " << m->index;
      ASSERT_NE(n, m);
      ASSERT_EQ(now[(size_t)n->index * count + m->index]++, 0)
          << n->index << " pushes " << m->index << " twice in frame " << frame;
      pushed[(size_t)n->index * count + m->index] = 1;
    };
    for (OrbinNode* n : mgr.nodes)
      if (opaque(n)) grid.ForEachOverlap(n, [&](OrbinNode* m) { push(n, m); });
    grid.ForEachCrowdedPair([&](OrbinNode* a, OrbinNode* b) {
      ASSERT_FALSE(samePoint(a, b)) << "a point's own pushes are made at every frame";
      float x = b->screenPos.x - a->screenPos.x, y = b->screenPos.y - a->screenPos.y;
      const float length = std::sqrt(x * x + y * y);
      if (opaque(a)) push(a, b), sumX[b->index] += x / length, sumY[b->index] += y / length;
      if (opaque(b)) push(b, a), sumX[a->index] -= x / length, sumY[a->index] -= y / length;
    });
    std::vector<float> handedX(count, 0), handedY(count, 0);
    grid.ForEachCrowdPush(
        [&](OrbinNode* m, float x, float y) { handedX[m->index] += x, handedY[m->index] += y; });
    for (int i = 0; i < count; ++i) {
      ASSERT_NEAR(handedX[i], sumX[i], 1e-3f) << i;
      ASSERT_NEAR(handedY[i], sumY[i], 1e-3f) << i;
    }
  }
  long overlapping = 0;
  for (OrbinNode* n : mgr.nodes) {
    for (OrbinNode* m : mgr.nodes) {
      if (n == m || !opaque(n) || !LabelBoxesOverlap(n, m) || samePoint(n, m)) continue;
      ++overlapping;
      ASSERT_TRUE(pushed[(size_t)n->index * count + m->index])
          << n->index << " never pushed " << m->index;
    }
  }
  EXPECT_GT(overlapping, 20L * count) << "the fixture must overlap plenty of labels";
}
