// Counts heap allocations for the benchmarks that must not allocate (the allocation functions
// are replaced once, in bench/main.cpp; they count while a program that includes this runs).
// The mark below stands outside the guard: several benchmark sources share a compile, and each
// that includes this is marked.
#include "bench_program.hpp"

[[maybe_unused]] static const bool YVEX_BENCH_UNIQUE(bench_alloc_counts_) =
    ::yvex_bench::counts_allocations(YVEX_BENCH_PROGRAM);

#ifndef YVEX_BENCH_ALLOC_COUNTER_HPP
#define YVEX_BENCH_ALLOC_COUNTER_HPP
#include "yvex_testkit/counting_new_count.hpp"

namespace bench_alloc {
inline std::uint64_t count() { return counting_new::count(); }
}  // namespace bench_alloc

#include <benchmark/benchmark.h>

namespace bench_alloc {
// Reports the allocations per iteration of the loop it wraps.
struct Counter {
  benchmark::State& st;
  std::uint64_t start = count();
  explicit Counter(benchmark::State& s) : st(s) {}
  ~Counter() {
    st.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(count() - start), benchmark::Counter::kAvgIterations);
  }
};
}  // namespace bench_alloc
#endif  // YVEX_BENCH_ALLOC_COUNTER_HPP
