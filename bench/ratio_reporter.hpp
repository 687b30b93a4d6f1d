#pragma once
// A console reporter that keeps each benchmark's CPU time per iteration (steadier than wall
// time on a busy machine), so that ratios to a reference can be printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) seconds_[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Speed: how many times the reference's speed ours reaches.
  void print_ratio(const char* ours, const char* reference, const char* what) const {
    auto a = seconds_.find(ours), b = seconds_.find(reference);
    if (a == seconds_.end() || b == seconds_.end()) return;
    std::printf("%-44s %.2fx of %s's speed\n", what, b->second / a->second, reference);
  }
  // Cost: how many times the reference's time ours takes.
  void print_time_ratio(const char* ours, const char* reference, const char* what) const {
    auto a = seconds_.find(ours), b = seconds_.find(reference);
    if (a == seconds_.end() || b == seconds_.end()) return;
    std::printf("%-44s %.2fx of %s's time\n", what, a->second / b->second, reference);
  }

 private:
  std::map<std::string, double> seconds_;
};

// The main of a benchmark program: runs the benchmarks, then lets `ratios` print its lines.
inline int run_benchmarks_with_ratios(int argc, char** argv, const std::function<void(const RatioReporter&)>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  ratios(reporter);
  benchmark::Shutdown();
  return 0;
}
