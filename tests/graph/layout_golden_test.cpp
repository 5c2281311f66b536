// The layout of ordinary graphs, frame by frame, against values it gave before the layout learnt
// to keep far, huge or broken values finite and to skip the pushes of labels at one point: those
// changes must not alter a single bit of an ordinary layout.
//
// tests/graph/data/layout_golden.txt holds one hash per frame of every node's positions,
// velocity and screen position. ORBIN_WRITE_LAYOUT_GOLDEN=1 rewrites it from the current code;
// do that only for a change that is meant to move ordinary layouts.
#include "engine/core/kr_msg.h"
#include "graph/orbin_mgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kGoldenPath =
    std::string(ORBIN_SOURCE_DIR) + "/tests/graph/data/layout_golden.txt";

// Uniform in [lo, hi) from the generator's raw numbers, which are the same everywhere.
float Uniform(std::mt19937& rng, float lo, float hi) {
  return lo + (hi - lo) * (float)(rng() % 100000) / 100000.0f;
}

// FNV-1a over the bits of the floats.
void Mix(uint64_t& h, const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    for (int b = 0; b < 4; ++b) h = (h ^ ((bits >> (8 * b)) & 0xFF)) * 0x100000001B3ull;
  }
}

uint64_t HashLayout(const OrbinMgr& mgr) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const OrbinNode* n : mgr.nodes) {
    const float values[] = {n->pos.x,      n->pos.y,       n->pos.z,       n->simPos.x,
                            n->simPos.y,   n->simPos.z,    n->velocity.x,  n->velocity.y,
                            n->velocity.z, n->screenPos.x, n->screenPos.y, n->alpha};
    Mix(h, values, (int)(sizeof values / sizeof values[0]));
  }
  return h;
}

// Counts what the fixture exercises: label pushes, and nodes at one point that overlap.
class CountingMgr : public OrbinMgr {
public:
  void PushLabels(OrbinNode* n, float dt) override {
    for (OrbinNode* m : nodes) {
      if (m == n || !LabelBoxesOverlap(n, m)) continue;
      ++pushes;
      if (m->screenPos.x == n->screenPos.x && m->screenPos.y == n->screenPos.y) ++atOnePoint;
    }
    OrbinMgr::PushLabels(n, dt);
  }
  long pushes = 0, atOnePoint = 0;
};

// Clusters of overlapping labels, nodes of every type, springs of several strengths, a group of
// nodes at one point that nothing links (they stay there) and one whose nodes are linked apart.
void BuildGraph(OrbinMgr& mgr) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 90; ++i) {
    OrbinNode* n = mgr.FindOrAddNode(("g" + std::to_string(i)).c_str());
    KRVEC3 centre((float)(i % 3) * 12 - 12, (float)(i % 2) * 8 - 4, 0);
    if (i >= 60 && i < 72) centre = KRVEC3(3, 3, 3);  // at one point, unlinked
    if (i >= 72 && i < 80) centre = KRVEC3(-5, 2, 1); // at one point, linked below
    n->pos = n->simPos = centre;
    if (i < 60)
      n->pos = n->simPos =
          centre + KRVEC3(Uniform(rng, -6, 6), Uniform(rng, -6, 6), Uniform(rng, -6, 6));
    n->alpha = i % 11 == 0 ? 0.0f : 1.0f;
    n->type = (int32_t)(rng() % 3);
    n->halfWidth = Uniform(rng, 12, 60);
    n->halfHeight = Uniform(rng, 6, 14);
    if (i >= 60 && i < 72) n->halfWidth = 30, n->halfHeight = 9; // pushed alike: stay together
  }
  for (int l = 0; l < 150; ++l) {
    int a = (int)(rng() % 60), b = (int)(rng() % 90);
    if (b >= 60 && b < 72) b -= 30;
    OrbinLink* link = mgr.FindOrAddLink(mgr.nodes[a], mgr.nodes[b]);
    if (l % 7 == 0) link->k = 0.5f + (float)(l % 5);
  }
  mgr.RecomputeRestLengths();
  mgr.camera.SetOrtho(800, 600, 0, 1);
  mgr.camera.SetPerspective(45, 800.0f / 600.0f, 1, 2000);
  mgr.camera.orbit = {30, 300, 60};
  mgr.camera.Orbit();
}

// One hash per frame: fading in, a selection that pushes and that the camera follows, a grabbed
// node, nodes fading out until they freeze and coming back.
std::vector<uint64_t> RunLayout(CountingMgr& mgr, int* frozen) {
  krInputState.Clear();
  BuildGraph(mgr);
  std::vector<uint64_t> hashes;
  for (int frame = 0; frame < 90; ++frame) {
    float dt = frame < 20 ? 0.016f : frame < 50 ? 0.1f : 0.033f;
    if (frame == 15) mgr.selected = mgr.nodes[4];
    if (frame == 20)
      for (int i = 0; i < mgr.nodes.count; i += 5) mgr.nodes[i]->targetAlpha = 0;
    if (frame == 60)
      for (OrbinNode* n : mgr.nodes) n->targetAlpha = 1;
    if (frame == 70) mgr.selected = nullptr;
    if (frame >= 25 && frame < 35) mgr.grabbed = mgr.nodes[7]; // Update lets go of it
    mgr.Update(dt);
    hashes.push_back(HashLayout(mgr));
    for (OrbinNode* n : mgr.nodes) *frozen += n->alpha == 0 && n->targetAlpha == 0;
  }
  return hashes;
}

} // namespace

TEST(LayoutGolden, OrdinaryLayoutsKeepEveryBit) {
  CountingMgr mgr;
  int frozen = 0;
  const std::vector<uint64_t> hashes = RunLayout(mgr, &frozen);
  if (std::getenv("ORBIN_WRITE_LAYOUT_GOLDEN")) {
    std::ofstream out(kGoldenPath, std::ios::binary);
    for (uint64_t h : hashes) out << std::hex << h << '\n';
    GTEST_SKIP() << "wrote " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath);
  ASSERT_TRUE(in) << kGoldenPath;
  std::vector<uint64_t> golden;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) golden.push_back(std::stoull(line, nullptr, 16));
  ASSERT_EQ(golden.size(), hashes.size());
  for (size_t frame = 0; frame < hashes.size(); ++frame)
    ASSERT_EQ(hashes[frame], golden[frame]) << "the layout differs from frame " << frame << " on";
  EXPECT_NE(hashes.front(), hashes.back()) << "the graph must move";
  EXPECT_GT(mgr.pushes, 10000) << "labels must overlap";
  EXPECT_GT(mgr.atOnePoint, 1000) << "labels at one point must overlap";
  EXPECT_GT(frozen, 100) << "nodes must freeze";
}
