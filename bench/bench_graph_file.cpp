// Loading and saving a graph of 10^5 nodes and 3*10^5 links, against a baseline that reads the
// same bytes and splits them into lines with memchr. A file of this size is loaded by as many
// threads as the process may use (at most 16): pin the run with taskset to see fewer.
#include "bench/bench_ratio.h"
#include "engine/core/kr_reader.h"
#include "graph/orbin_mgr.h"
#include "platform/processors.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr int kNodes = 100000;
constexpr int kLinks = 300000;

const std::string& GraphPath() {
  static std::string path;
  if (!path.empty()) return path;
  path = (std::filesystem::temp_directory_path() / "orbin-bench-graph.txt").string();
  OrbinMgr mgr;
  std::mt19937 rng(5);
  for (int i = 0; i < kNodes; ++i) {
    OrbinNode* n = mgr.FindOrAddNode(("10000" + std::to_string(i * 13)).c_str());
    n->info.Set(("Person Number " + std::to_string(i)).c_str());
    n->hyperLink.Set(("http://social.example/profile.php?id=" + std::to_string(i)).c_str());
    n->icon.url.Set(("http://social.example/pics/" + std::to_string(i) + "_q.jpg").c_str());
    n->pos = {(float)(rng() % 2000) - 1000, (float)(rng() % 2000) - 1000,
              (float)(rng() % 2000) - 1000};
  }
  while (mgr.links.count < kLinks)
    mgr.FindOrAddLink(mgr.nodes[rng() % kNodes], mgr.nodes[rng() % kNodes]);
  mgr.SaveGraph(path.c_str());
  return path;
}

void LoadGraphFile(benchmark::State& state) {
  const std::string& path = GraphPath();
  for (auto _ : state) {
    OrbinMgr mgr;
    mgr.LoadGraph(path.c_str());
    benchmark::DoNotOptimize(mgr.links.count);
    state.PauseTiming();
    mgr.Shutdown();
    state.ResumeTiming();
  }
}

void SaveGraphFile(benchmark::State& state) {
  OrbinMgr mgr;
  mgr.LoadGraph(GraphPath().c_str());
  std::string out = GraphPath() + ".saved";
  for (auto _ : state) benchmark::DoNotOptimize(mgr.SaveGraph(out.c_str()));
  std::filesystem::remove(out);
}

// Reads the file and finds every line end: the least any loader must do. The bytes go into one
// buffer kept across iterations, so that the baseline measures reading and splitting, not the
// kernel's page faults on a fresh 39 MB block (whose cost depends on the allocator's state and
// varied threefold between runs).
void BaselineSplitLines(benchmark::State& state) {
  const std::string& path = GraphPath();
  std::string bytes(std::filesystem::file_size(path), '\0');
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f) std::fclose(f);
    size_t lines = 0;
    const char* p = bytes.data();
    const char* end = p + got;
    while (const char* lf = (const char*)std::memchr(p, '\n', (size_t)(end - p))) {
      ++lines;
      p = lf + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
}

} // namespace

BENCHMARK(LoadGraphFile)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(SaveGraphFile)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BaselineSplitLines)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("processors usable: %d\n", UsableProcessors());
  reporter.PrintRatio("load 1e5 nodes, 3e5 links vs memchr split:", "LoadGraphFile",
                      "BaselineSplitLines");
  reporter.PrintRatio("save 1e5 nodes, 3e5 links vs memchr split:", "SaveGraphFile",
                      "BaselineSplitLines");
  std::filesystem::remove(GraphPath());
  benchmark::Shutdown();
  return 0;
}
