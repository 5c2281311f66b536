// A console reporter that also remembers each benchmark's time per iteration, so a benchmark
// program can print speed ratios against a baseline measured in the same run. With repetitions
// it keeps the fastest repetition of each side: on a shared machine the other loads only ever
// add time, so the minimum is the steadiest estimate of both.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
      double s = run.GetAdjustedRealTime() * Scale(run.time_unit);
      // The name without the repetition count, as callers write it: "Name" or "Name/arg".
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      auto [it, added] = seconds.emplace(name, s);
      if (!added && s < it->second) it->second = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of the named benchmark, or a negative number when it did not run.
  double Seconds(const std::string& name) const {
    auto it = seconds.find(name);
    return it == seconds.end() ? -1.0 : it->second;
  }

  // Prints "label: ours / baseline = R" when both ran.
  void PrintRatio(const char* label, const std::string& ours, const std::string& baseline) const {
    double a = Seconds(ours), b = Seconds(baseline);
    if (a <= 0 || b <= 0) return;
    std::printf("%-44s %10.3f ms vs %10.3f ms   ratio %.2f\n", label, a * 1e3, b * 1e3, a / b);
  }

private:
  std::map<std::string, double> seconds;
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
      return 1e-9;
    case benchmark::kMicrosecond:
      return 1e-6;
    case benchmark::kMillisecond:
      return 1e-3;
    default:
      return 1.0;
    }
  }
};
