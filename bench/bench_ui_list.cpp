// Scrolling a list widget of 10^5 items, against the same scrolling over 100 items (measured in
// the same run): a scroll step lays out only the rows in view, so the ratio stays near 1.
//   ScrollList/N:      200 scroll steps through a list of N labelled rows
//   TouchEveryItem:    what a layout that visits every item costs: one SetShown per item per step
#include "bench/bench_ratio.h"
#include "engine/ui/kr_uilist.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uiscroll.h"

#include <memory>
#include <string>

namespace {

constexpr int kSteps = 200;

struct ListFixture {
  krUIMgr mgr;
  krUIList* list = nullptr;
  explicit ListFixture(int items) {
    mgr.Init();
    list = new krUIList(&mgr);
    mgr.root->AddChild(list);
    list->SetRectWH(0, 0, 200, 400);
    for (int i = 0; i < items; ++i) {
      auto* row = new krUIPanel(&mgr);
      row->SetRectWH(0, 0, 180, 18);
      row->SetText(("row " + std::to_string(i)).c_str());
      list->AddItem(row);
    }
  }
};

void ScrollList(benchmark::State& state) {
  ListFixture fixture((int)state.range(0));
  krUIScrollH* bar = fixture.list->scrollH;
  const int range = (int)bar->max + 1;
  int at = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) {
      at = (at + 7) % range; // jumps as a dragged thumb makes them, not only single steps
      bar->SetValue((float)at);
    }
    benchmark::DoNotOptimize(fixture.list->topIndex);
  }
}

void TouchEveryItem(benchmark::State& state) {
  ListFixture fixture((int)state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i)
      for (krUIWin* item : fixture.list->items) item->SetShown(false);
    benchmark::ClobberMemory();
  }
}

} // namespace

BENCHMARK(ScrollList)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TouchEveryItem)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d scroll steps:\n", kSteps);
  reporter.PrintRatio("10^5 items against 100 items:", "ScrollList/100000", "ScrollList/100");
  reporter.PrintRatio("a walk over every item against 10^5 items:", "TouchEveryItem/100000",
                      "ScrollList/100000");
  benchmark::Shutdown();
  return 0;
}
