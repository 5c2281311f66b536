// Finding a person in a graph of 10^5 nodes as the user types, against plain memmem scans over
// the same bytes (the folded names and infos, laid out as the finder keeps them).
//   FindTyping:    "c", "ch", ... "chen mei" typed into one finder, each text a search
//   FindFirstKey:  the first letter typed after the box opened on an indexed graph
//   FindReindex:   the same after Reset: the index is built again first
//   Baseline*:     one memmem scan per text, counting the hits
#include "bench/bench_ratio.h"
#include "engine/core/kr_map.h"
#include "graph/orbin_find.h"
#include "graph/orbin_mgr.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kNodes = 100000;
const char* const kTyped[] = {"c", "ch", "che", "chen", "chen ", "chen m", "chen me", "chen mei"};

struct Fixture {
  OrbinMgr mgr;
  std::string folded; // what the finder scans
  Fixture() {
    const char* surnames[] = {"Chen", "Lin", "Wang", "Huang", "Chang", "Lee", "Wu", "Liu", "Tsai"};
    const char* given[] = {"Mei", "Wei", "Ling", "Hsin", "Chia", "Yu", "Ting", "Hao", "Chun"};
    // Code page 950 name characters, some with an ASCII letter as their second byte.
    const char* characters[] = {"\xB3\xAF", "\xAA\x4C", "\xA4\xFD", "\xAC\xFC", "\xAC\xC2",
                                "\xA4\x6A", "\xA4\x73", "\xA9\xFA", "\xB5\xD8", "\xAB\xB3"};
    std::mt19937 rng(7);
    for (int i = 0; i < kNodes; ++i) {
      std::string name = "member" + std::to_string(100000000 + i * 7919);
      std::string info;
      if (i % 2) {
        info = std::string(surnames[rng() % 9]) + " " + given[rng() % 9] + " " + given[rng() % 9];
      } else {
        for (int c = 0; c < 3; ++c) info += characters[rng() % 10];
      }
      mgr.FindOrAddNode(name.c_str())->info.Set(info.c_str());
      for (const std::string* text : {&name, &info}) {
        size_t at = folded.size();
        folded += *text;
        kr::FoldInPlace(folded.data() + at, (int32_t)text->size());
        folded.push_back('\0');
      }
    }
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

size_t CountHits(const std::string& bytes, const char* needle) {
  const size_t length = std::strlen(needle);
  size_t hits = 0;
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (const void* found = memmem(at, (size_t)(end - at), needle, length)) {
    ++hits;
    at = static_cast<const char*>(found) + 1;
  }
  return hits;
}

void FindTyping(benchmark::State& state) {
  OrbinFinder finder(TheFixture().mgr);
  int32_t matches = 0;
  for (auto _ : state)
    for (const char* text : kTyped) matches = finder.Search(text);
  state.counters["matches"] = matches;
}

void BaselineTyping(benchmark::State& state) {
  const std::string& bytes = TheFixture().folded;
  size_t hits = 0;
  for (auto _ : state)
    for (const char* text : kTyped) hits = CountHits(bytes, text);
  state.counters["hits"] = (double)hits;
}

void FindFirstKey(benchmark::State& state) {
  OrbinFinder finder(TheFixture().mgr);
  int32_t matches = 0;
  for (auto _ : state) {
    finder.Search(""); // the box opened empty
    matches = finder.Search("c");
  }
  state.counters["matches"] = matches;
}

void FindReindex(benchmark::State& state) {
  OrbinFinder finder(TheFixture().mgr);
  int32_t matches = 0;
  for (auto _ : state) {
    finder.Reset();
    finder.Search("");
    matches = finder.Search("c");
  }
  state.counters["matches"] = matches;
}

void BaselineFirstKey(benchmark::State& state) {
  const std::string& bytes = TheFixture().folded;
  size_t hits = 0;
  for (auto _ : state) hits = CountHits(bytes, "c");
  state.counters["hits"] = (double)hits;
}

} // namespace

BENCHMARK(FindTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineTyping)->Unit(benchmark::kMillisecond);
BENCHMARK(FindFirstKey)->Unit(benchmark::kMillisecond);
BENCHMARK(FindReindex)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineFirstKey)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d nodes:\n", kNodes);
  reporter.PrintRatio("typing \"chen mei\", 8 searches:", "FindTyping", "BaselineTyping");
  reporter.PrintRatio("first letter typed:", "FindFirstKey", "BaselineFirstKey");
  reporter.PrintRatio("first letter after Reset (index rebuilt):", "FindReindex",
                      "BaselineFirstKey");
  benchmark::Shutdown();
  return 0;
}
