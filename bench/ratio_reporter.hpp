#pragma once
// A console reporter that keeps each benchmark's CPU time per iteration (steadier than wall
// time on a busy machine) and its counters, so that ratios to a reference and times against
// their aims can be printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved or piped run reads as plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // In seconds whatever the benchmark's display unit, so that any two compare. A run with
      // fixed iterations or real time is named "BM_X/iterations:1/real_time": it is also kept
      // under its function's name, which is what the aims ask for.
      for (const std::string& key : {r.benchmark_name(), r.run_name.function_name}) {
        seconds_[key] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
        for (const auto& [name, c] : r.counters) counters_[key][name] = c.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Speed: how many times the reference's speed ours reaches.
  void print_ratio(const char* ours, const char* reference, const char* what) const {
    auto a = seconds_.find(ours), b = seconds_.find(reference);
    if (a == seconds_.end() || b == seconds_.end()) {
      // A run that failed or was filtered out gives no figure rather than a misleading one.
      std::printf("%-44s no figure: %s failed or did not run\n", what, a == seconds_.end() ? ours : reference);
      return;
    }
    std::printf("%-44s %.2fx of %s's speed\n", what, b->second / a->second, reference);
  }
  // Cost: how many times the reference's time ours takes.
  void print_time_ratio(const char* ours, const char* reference, const char* what) const {
    auto a = seconds_.find(ours), b = seconds_.find(reference);
    if (a == seconds_.end() || b == seconds_.end()) {
      // A run that failed or was filtered out gives no figure rather than a misleading one.
      std::printf("%-44s no figure: %s failed or did not run\n", what, a == seconds_.end() ? ours : reference);
      return;
    }
    std::printf("%-44s %.2fx of %s's time\n", what, a->second / b->second, reference);
  }
  // Cost per unit: ours and the reference each divided by a counter of their own (the quads a
  // frame emits, say), then as print_time_ratio, with the verdict against `aim` times.
  void print_unit_time_ratio(const char* ours, const char* ours_units, const char* reference,
                             const char* reference_units, double aim, const char* what) const {
    const double a = per_unit(ours, ours_units), b = per_unit(reference, reference_units);
    if (a <= 0 || b <= 0) {
      std::printf("%-44s no figure: %s failed, did not run or has no %s\n", what, a <= 0 ? ours : reference,
                  a <= 0 ? ours_units : reference_units);
      return;
    }
    std::printf("%-44s %.2fx of %s's time a unit (aim: at most %.3gx) %s\n", what, a / b, reference, aim,
                a / b <= aim ? "meets" : "MISSES");
  }
  // Cost against a ratio aim: print_time_ratio with the verdict.
  void print_time_ratio(const char* ours, const char* reference, double aim, const char* what) const {
    auto a = seconds_.find(ours), b = seconds_.find(reference);
    if (a == seconds_.end() || b == seconds_.end()) return print_time_ratio(ours, reference, what);
    const double ratio = a->second / b->second;
    std::printf("%-44s %.2fx of %s's time (aim: at most %.3gx) %s\n", what, ratio, reference, aim,
                ratio <= aim ? "meets" : "MISSES");
  }
  // CPU time of one iteration against an absolute aim in microseconds.
  void print_time(const char* ours, double aim_us, const char* what) const {
    auto a = seconds_.find(ours);
    if (a == seconds_.end()) {
      std::printf("%-44s no figure: %s failed or did not run\n", what, ours);
      return;
    }
    const double us = a->second * 1e6;
    std::printf("%-44s %.1f us (aim: at most %.0f us) %s\n", what, us, aim_us, us <= aim_us ? "meets" : "MISSES");
  }

 // Speed against a ratio aim from a seconds counter each benchmark keeps itself: wall time of
  // work done partly in other processes, which the CPU time of this one does not see.
  void print_counter_speed_ratio(const char* ours, const char* reference, const char* seconds, double aim,
                                 const char* what) const {
    const double a = counter(ours, seconds), b = counter(reference, seconds);
    if (a <= 0 || b <= 0) {
      std::printf("%-44s no figure: %s failed, did not run or has no %s\n", what, a <= 0 ? ours : reference, seconds);
      return;
    }
    std::printf("%-44s %.2fx of %s's speed (aim: at least %.2gx) %s\n", what, b / a, reference, aim,
                b / a >= aim ? "meets" : "MISSES");
  }

  // A counter a benchmark keeps (allocations an iteration, say) against the most it may reach.
  void print_counter_at_most(const char* ours, const char* key, double aim, const char* what) const {
    auto c = counters_.find(ours);
    if (c == counters_.end() || c->second.find(key) == c->second.end()) {
      std::printf("%-44s no figure: %s failed, did not run or has no %s\n", what, ours, key);
      return;
    }
    const double a = c->second.at(key);
    std::printf("%-44s %.3g %s (aim: at most %.3g) %s\n", what, a, key, aim, a <= aim ? "meets" : "MISSES");
  }

  // A microseconds counter a benchmark keeps itself (a median or mean of its own samples)
  // against an absolute aim.
  void print_counter_us(const char* ours, const char* us, double aim_us, const char* what) const {
    print_counter_at_most(ours, us, aim_us, 1, "us", what);
  }

  // A seconds counter a benchmark keeps itself (wall time) against an absolute aim.
  void print_counter_time(const char* ours, const char* seconds, double aim_seconds, const char* what) const {
    print_counter_at_most(ours, seconds, aim_seconds, 3, "s", what);
  }

 private:
  void print_counter_at_most(const char* ours, const char* key, double aim, int decimals, const char* unit,
                             const char* what) const {
    const double a = counter(ours, key);
    if (a <= 0) {
      std::printf("%-44s no figure: %s failed, did not run or has no %s\n", what, ours, key);
      return;
    }
    std::printf("%-44s %.*f %s (aim: at most %.3g %s) %s\n", what, decimals, a, unit, aim, unit,
                a <= aim ? "meets" : "MISSES");
  }
  double counter(const char* name, const char* key) const {
    auto c = counters_.find(name);
    if (c == counters_.end()) return 0;
    auto u = c->second.find(key);
    return u == c->second.end() ? 0 : u->second;
  }
  // Seconds per unit, or 0 when the run or its counter is missing.
  double per_unit(const char* name, const char* units) const {
    auto t = seconds_.find(name);
    auto c = counters_.find(name);
    if (t == seconds_.end() || c == counters_.end()) return 0;
    auto u = c->second.find(units);
    if (u == c->second.end() || u->second <= 0) return 0;
    return t->second / u->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, std::map<std::string, double>> counters_;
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
