// The per-frame layout step at 10^3, 10^4 and 5*10^4 nodes (3 links per node, labels overlapping
// in clusters), and the same graphs through d3-force-3d under node, one tick per frame, in the
// same run. Prints our time per frame, theirs, the ratio, and the growth exponents.
//
// Also 5 frames of 16,000 nodes whose labels all lie at one screen point (as a file of links
// alone leaves them) against the same nodes spread out so that their labels meet few others,
// and prints the ratio: the push of labels at one point must not grow with the square.
//
// HubFrame: one frame of a hub with 10^4, 10^5 and 10^6 links loaded from a file of links alone,
// whose nodes the loader places 10 units around the hub. Their labels then overlap densely and
// truly; crowds of labels push in turns, so the frame must grow with the links, not with the
// overlapping pairs. HubSpread, the same graphs with the nodes spread out, is the baseline: the
// ratio of the two is printed for each size, and must not grow with it.
#include "bench/bench_ratio.h"
#include "graph/orbin_mgr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int kSizes[] = {1000, 10000, 50000};
const int kHubSizes[] = {10000, 100000, 1000000};

// Clusters of 50 nodes whose labels overlap each other on screen. The clusters lie on a plane
// facing the camera, about 150 pixels apart, so that the density of labels on screen stays the
// same at every size (the larger graphs reach beyond the view), and links stay mostly within
// their cluster.
std::unique_ptr<OrbinMgr> MakeGraph(int count) {
  auto mgr = std::make_unique<OrbinMgr>();
  mgr->SetUpView(1280, 800);
  mgr->camera.orbit.z = 700;
  mgr->camera.Orbit();
  const KRVEC3 right = mgr->camera.RightAxis(), up = mgr->camera.UpAxis();
  std::mt19937 rng(42);
  std::normal_distribution<float> around(0, 6);
  const int clusterSize = 50;
  const int perSide = (int)std::ceil(std::sqrt((double)count / clusterSize));
  const float spacing = 110; // world units: about 150 pixels at this distance
  KRVEC3 centre;
  for (int i = 0; i < count; ++i) {
    if (i % clusterSize == 0) {
      int cluster = i / clusterSize;
      float a = ((float)(cluster % perSide) - perSide * 0.5f) * spacing;
      float b = ((float)(cluster / perSide) - perSide * 0.5f) * spacing;
      centre = right * a + up * b;
    }
    OrbinNode* n = mgr->FindOrAddNode(("person" + std::to_string(i)).c_str());
    n->pos = n->simPos = centre + KRVEC3(around(rng), around(rng), around(rng));
    n->alpha = 1;
    n->halfWidth = 35;
    n->halfHeight = 9;
  }
  for (int i = 0; i < count; ++i) {
    for (int l = 0; l < 3; ++l) {
      int base = i - i % clusterSize;
      int j = (rng() % 4 == 0) ? (int)(rng() % count) : base + (int)(rng() % clusterSize);
      if (j >= count) j = count - 1;
      mgr->FindOrAddLink(mgr->nodes[i], mgr->nodes[j]);
    }
  }
  mgr->Update(0.016f); // project once so that label boxes are in place
  return mgr;
}

void OrbinUpdate(benchmark::State& state) {
  auto mgr = MakeGraph((int)state.range(0));
  for (auto _ : state) mgr->Update(0.016f);
  state.counters["links"] = mgr->links.count;
}

std::string WriteGraphJson(int count) {
  auto mgr = MakeGraph(count);
  std::string path =
      (std::filesystem::temp_directory_path() / ("orbin-layout-" + std::to_string(count) + ".json"))
          .string();
  std::ofstream out(path);
  out << "{\"nodes\":[";
  for (int i = 0; i < mgr->nodes.count; ++i) {
    const KRVEC3& p = mgr->nodes[i]->simPos;
    out << (i ? "," : "") << "[" << p.x << "," << p.y << "," << p.z << "]";
  }
  out << "],\"links\":[";
  for (int i = 0; i < mgr->links.count; ++i)
    out << (i ? "," : "") << "[" << mgr->links[i]->from->index << "," << mgr->links[i]->to->index
        << "]";
  out << "]}";
  return path;
}

// Seconds per d3-force-3d tick, or a negative number when node or the package is missing.
double D3SecondsPerTick(int count) {
  std::string script = std::string(ORBIN_SOURCE_DIR) + "/bench/d3force/tick.mjs";
  std::string json = WriteGraphJson(count);
  int frames = count >= 50000 ? 10 : count >= 10000 ? 30 : 200;
  std::string command = "node '" + script + "' '" + json + "' " + std::to_string(frames);
  FILE* pipe = popen(command.c_str(), "r");
  double seconds = -1;
  if (pipe) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      const char* key = std::strstr(line, "\"secondsPerTick\":");
      if (key) seconds = std::atof(key + std::strlen("\"secondsPerTick\":"));
    }
    pclose(pipe);
  }
  std::filesystem::remove(json);
  return seconds;
}

} // namespace

// 16,000 nodes with labels of the usual size, all at the origin or spread over a plane facing
// the camera, 1.5 label widths apart.
std::unique_ptr<OrbinMgr> MakeLabelGraph(int count, bool atOnePoint) {
  auto mgr = std::make_unique<OrbinMgr>();
  mgr->SetUpView(1280, 800);
  mgr->camera.orbit.z = 700;
  mgr->camera.Orbit();
  const KRVEC3 right = mgr->camera.RightAxis(), up = mgr->camera.UpAxis();
  const int perSide = (int)std::ceil(std::sqrt((double)count));
  for (int i = 0; i < count; ++i) {
    OrbinNode* n = mgr->FindOrAddNode(("person" + std::to_string(i)).c_str());
    if (!atOnePoint)
      n->pos = n->simPos = right * ((float)(i % perSide - perSide / 2) * 80) +
                           up * ((float)(i / perSide - perSide / 2) * 20);
    n->alpha = 1;
    n->halfWidth = 35;
    n->halfHeight = 9;
  }
  mgr->Update(0.016f); // project once so that label boxes are in place
  return mgr;
}

void LabelFrames(benchmark::State& state, bool atOnePoint) {
  auto mgr = MakeLabelGraph((int)state.range(0), atOnePoint);
  for (auto _ : state)
    for (int frame = 0; frame < 5; ++frame) mgr->Update(0.016f);
}
void LabelsAtOnePoint(benchmark::State& state) {
  LabelFrames(state, true);
}
void LabelsSpread(benchmark::State& state) {
  LabelFrames(state, false);
}

// A hub linked to `links` nodes, loaded from a file of links alone: the loader places each
// node 10 units around the hub, where their labels overlap by the thousand. Spread: the same
// graph with the nodes then moved onto a plane facing the camera, a label width apart, so that
// labels meet few others: the baseline of the same size.
std::unique_ptr<OrbinMgr> MakeHub(int64_t links, bool spread) {
  std::string text;
  for (int64_t i = 0; i < links; ++i) text += "Link hub p" + std::to_string(i) + "\n{\n}\n";
  auto mgr = std::make_unique<OrbinMgr>();
  mgr->SetUpView(1280, 800);
  mgr->LoadGraphBytes(text.data(), (int32_t)text.size(), "hub");
  for (OrbinNode* node : mgr->nodes) node->halfWidth = 35, node->halfHeight = 9;
  if (spread) {
    // At the camera's distance of 20 a world unit is about 48 pixels: 1.6 x 0.45 units hold a
    // label of 70 x 18 pixels with a few pixels to spare. Rows outnumber columns so that the
    // plane stays about square and well inside the world's bounds.
    const KRVEC3 right = mgr->camera.RightAxis(), up = mgr->camera.UpAxis();
    const int64_t columns = (int64_t)std::ceil(std::sqrt((double)links / 3.55));
    const int64_t rows = (links + columns - 1) / columns;
    for (int64_t i = 0; i < links; ++i) {
      OrbinNode* n = mgr->FindNode(("p" + std::to_string(i)).c_str());
      n->pos = n->simPos = right * ((float)(i % columns - columns / 2) * 1.6f) +
                           up * ((float)(i / columns - rows / 2) * 0.45f);
    }
  }
  mgr->Update(0.016f); // project once so that label boxes are in place
  return mgr;
}

// One frame, each from the state after the load's first frame, so that every frame meets the
// crowd at its densest.
void HubFrames(benchmark::State& state, bool spread) {
  auto mgr = MakeHub(state.range(0), spread);
  struct Saved {
    KRVEC3 pos, simPos, velocity, screenPos;
    KRRECTF screenRect;
    float alpha;
    uint32_t color;
  };
  std::vector<Saved> saved;
  for (const OrbinNode* n : mgr->nodes)
    saved.push_back(
        {n->pos, n->simPos, n->velocity, n->screenPos, n->screenRect, n->alpha, n->color});
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < mgr->nodes.count; ++i) {
      OrbinNode* n = mgr->nodes[i];
      const Saved& s = saved[(size_t)i];
      n->pos = s.pos, n->simPos = s.simPos, n->velocity = s.velocity;
      n->screenPos = s.screenPos, n->screenRect = s.screenRect;
      n->alpha = s.alpha, n->color = s.color;
    }
    state.ResumeTiming();
    mgr->Update(0.016f);
  }
  state.counters["links"] = mgr->links.count;
}
void HubFrame(benchmark::State& state) {
  HubFrames(state, false);
}
void HubSpread(benchmark::State& state) {
  HubFrames(state, true);
}

BENCHMARK(HubSpread)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(HubFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelsSpread)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelsAtOnePoint)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(OrbinUpdate)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  reporter.PrintRatio("5 frames, 16000 labels at one point / spread", "LabelsAtOnePoint/16000",
                      "LabelsSpread/16000");
  for (int links : kHubSizes) {
    const std::string size = "/" + std::to_string(links);
    const std::string label = "frame of a hub of " + std::to_string(links) + " links / spread";
    reporter.PrintRatio(label.c_str(), "HubFrame" + size, "HubSpread" + size);
  }
  for (int i = 0; i + 1 < 3; ++i) {
    const int a = kHubSizes[i], b = kHubSizes[i + 1];
    auto growth = [&](const char* name) {
      const double ta = reporter.Seconds(name + ("/" + std::to_string(a)));
      const double tb = reporter.Seconds(name + ("/" + std::to_string(b)));
      return ta > 0 && tb > 0 ? std::log(tb / ta) / std::log((double)b / a) : NAN;
    };
    std::printf("growth exponent of a hub frame, %d -> %d links: %.2f (spread out %.2f)\n", a, b,
                growth("HubFrame"), growth("HubSpread"));
  }
  if (reporter.Seconds("OrbinUpdate/1000") <= 0) {
    benchmark::Shutdown();
    return 0; // filtered out: nothing to compare with d3-force-3d
  }

  std::map<int, double> ours, theirs;
  for (int n : kSizes) {
    ours[n] = reporter.Seconds("OrbinUpdate/" + std::to_string(n));
    theirs[n] = D3SecondsPerTick(n);
  }
  std::printf("\n%8s %14s %14s %8s\n", "nodes", "ours ms/frame", "d3 ms/tick", "ratio");
  for (int n : kSizes) {
    if (theirs[n] > 0)
      std::printf("%8d %14.3f %14.3f %8.3f\n", n, ours[n] * 1e3, theirs[n] * 1e3,
                  ours[n] / theirs[n]);
    else
      std::printf("%8d %14.3f %14s %8s\n", n, ours[n] * 1e3, "(no node)", "-");
  }
  for (int i = 0; i + 1 < 3; ++i) {
    int a = kSizes[i], b = kSizes[i + 1];
    double growth = std::log(ours[b] / ours[a]) / std::log((double)b / a);
    std::printf("growth exponent %d -> %d nodes: ours %.2f", a, b, growth);
    if (theirs[a] > 0 && theirs[b] > 0)
      std::printf(", d3 %.2f", std::log(theirs[b] / theirs[a]) / std::log((double)b / a));
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
