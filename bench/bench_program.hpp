#pragma once
// Every benchmark source is one "program" of the single benchmark executable `yvex-bench`
// (one link instead of one per source). A source is compiled with YVEX_BENCH_PROGRAM set to
// its own name (`packs_bench` for bench/packs_bench.cpp); its BENCHMARK(...) lines are held
// under that name and registered only when that program is run, so each program prints
// exactly the benchmarks and summary lines it always printed.
//   yvex-bench NAME [benchmark arguments]   (or a link named NAME to yvex-bench)
#include <benchmark/benchmark.h>

#if !defined(YVEX_BENCH_PROGRAM) && !defined(YVEX_BENCH_DISPATCH)
#error "a benchmark source is compiled with YVEX_BENCH_PROGRAM (bench/CMakeLists.txt sets it)"
#endif

namespace yvex_bench {

using ProgramMain = int (*)(int argc, char** argv);

// Keeps a benchmark made at start-up for the program `program`; answers it so that the
// BENCHMARK(...) line can go on configuring it (->Unit(...), ->Arg(...)).
benchmark::internal::Benchmark* hold(const char* program, benchmark::internal::Benchmark* bench);
// Names the main of a program; answers true (for a static initialiser).
bool add_program(const char* program, ProgramMain main);
// Marks a program whose benchmarks count heap allocations (bench/alloc_counter.hpp): the
// counting allocator counts only while such a program runs.
bool counts_allocations(const char* program);
// The main of a program without summary lines: runs its benchmarks.
int plain_main(int argc, char** argv);

}  // namespace yvex_bench

#undef BENCHMARK
#define BENCHMARK(...)                                                          \
  BENCHMARK_PRIVATE_DECLARE(_benchmark_) = ::yvex_bench::hold(                  \
      YVEX_BENCH_PROGRAM, new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))

// A name of its own for a static of each source (several sources share a compile).
#define YVEX_BENCH_JOIN2(a, b) a##b
#define YVEX_BENCH_JOIN(a, b) YVEX_BENCH_JOIN2(a, b)
#define YVEX_BENCH_UNIQUE(prefix) YVEX_BENCH_JOIN(prefix, __COUNTER__)

// A program's main: `YVEX_BENCH_MAIN(fn);` at namespace scope, fn an int(int, char**).
#define YVEX_BENCH_MAIN(fn) \
  [[maybe_unused]] static const bool YVEX_BENCH_UNIQUE(yvex_bench_program_added_) = \
      ::yvex_bench::add_program(YVEX_BENCH_PROGRAM, fn)

#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN() YVEX_BENCH_MAIN(::yvex_bench::plain_main)
