// Building a graph as a scraper does (FindOrAddNode, then FindOrAddLink to three earlier nodes
// found by name), against the same inserts into std::unordered_map keyed by the lower-cased
// name and by the node pair. Also the link-level filter on a large hub.
#include "bench/bench_ratio.h"
#include "graph/orbin_mgr.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Plan {
  std::vector<std::string> names;               // mixed letter case, like scraped names
  std::vector<std::pair<int, int>> linkTargets; // per link: (node, earlier node)
};

const Plan& PlanFor(int nodeCount) {
  static std::unordered_map<int, Plan> plans;
  Plan& plan = plans[nodeCount];
  if (!plan.names.empty()) return plan;
  std::mt19937 rng(1234);
  for (int i = 0; i < nodeCount; ++i)
    plan.names.push_back((i % 2 ? "Member" : "member") + std::to_string(100000000 + i * 7919));
  for (int i = 1; i < nodeCount; ++i)
    for (int l = 0; l < 3; ++l) plan.linkTargets.push_back({i, (int)(rng() % i)});
  return plan;
}

void OrbinBuild(benchmark::State& state) {
  const Plan& plan = PlanFor((int)state.range(0));
  for (auto _ : state) {
    OrbinMgr mgr;
    size_t next = 0;
    for (int i = 0; i < (int)plan.names.size(); ++i) {
      OrbinNode* node = mgr.FindOrAddNode(plan.names[i].c_str());
      for (; next < plan.linkTargets.size() && plan.linkTargets[next].first == i; ++next)
        mgr.FindOrAddLink(node, mgr.FindNode(plan.names[plan.linkTargets[next].second].c_str()));
    }
    benchmark::DoNotOptimize(mgr.links.count);
    state.PauseTiming();
    mgr.Shutdown();
    state.ResumeTiming();
  }
}

void BaselineBuild(benchmark::State& state) {
  const Plan& plan = PlanFor((int)state.range(0));
  for (auto _ : state) {
    std::unordered_map<std::string, int> byName;
    std::unordered_map<uint64_t, int> byPair;
    size_t next = 0;
    auto lower = [](const std::string& s) {
      std::string out = s;
      for (char& c : out) c = (char)std::tolower((unsigned char)c);
      return out;
    };
    for (int i = 0; i < (int)plan.names.size(); ++i) {
      int self = byName.emplace(lower(plan.names[i]), i).first->second;
      for (; next < plan.linkTargets.size() && plan.linkTargets[next].first == i; ++next) {
        int other = byName.find(lower(plan.names[plan.linkTargets[next].second]))->second;
        uint64_t lo = (uint64_t)std::min(self, other), hi = (uint64_t)std::max(self, other);
        byPair.emplace(lo << 32 | hi, (int)byPair.size());
      }
    }
    benchmark::DoNotOptimize(byPair.size());
  }
}

// A hub with 1000 friends, each with 50 friends of their own, filtered at link level 3.
void FilterHub(benchmark::State& state) {
  OrbinMgr mgr;
  OrbinNode* hub = mgr.FindOrAddNode("hub");
  std::mt19937 rng(99);
  std::vector<OrbinNode*> friends;
  for (int i = 0; i < 1000; ++i) {
    friends.push_back(mgr.FindOrAddNode(("friend" + std::to_string(i)).c_str()));
    mgr.FindOrAddLink(hub, friends.back());
  }
  // Friends of friends overlap: each picks 50 among the others and a pool of outsiders.
  for (int i = 0; i < 1000; ++i)
    for (int j = 0; j < 50; ++j) {
      int pick = (int)(rng() % 6000);
      OrbinNode* other =
          pick < 1000 ? friends[pick] : mgr.FindOrAddNode(("outer" + std::to_string(pick)).c_str());
      mgr.FindOrAddLink(friends[i], other);
    }
  mgr.selected = hub;
  mgr.linkLevel = 3;
  for (auto _ : state) {
    mgr.ApplyFilter(0);
    benchmark::DoNotOptimize(hub->targetAlpha);
  }
  state.counters["nodes"] = mgr.nodes.count;
  state.counters["links"] = mgr.links.count;
}

} // namespace

BENCHMARK(OrbinBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterHub)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"1000", "10000", "100000"})
    reporter.PrintRatio((std::string("graph build, ") + n + " nodes, 3 links each:").c_str(),
                        std::string("OrbinBuild/") + n, std::string("BaselineBuild/") + n);
  benchmark::Shutdown();
  return 0;
}
