// The World's frame costs: booting the test kit's folder, one step of an empty world, a random
// draw, and the clone a save is made from.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "yvex_core/game.hpp"
#include "yvex_testkit/world.hpp"

// Counts every allocation, so that the per-frame paths can show that they make none.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

// The replaced pair uses malloc and free on both sides; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Reports the allocations per iteration of the loop it wraps.
struct AllocationCounter {
  benchmark::State& st;
  std::uint64_t start = g_allocations.load();
  explicit AllocationCounter(benchmark::State& s) : st(s) {}
  ~AllocationCounter() {
    st.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(g_allocations.load() - start),
                                                    benchmark::Counter::kAvgIterations);
  }
};

void BM_BootSyntheticFolder(benchmark::State& st) {
  auto session = yvex_testkit::test_session();
  session.host->files["score.dat"] = yvex_testkit::default_score_file();
  for (auto _ : st) {
    auto w = yvex_core::boot_world_now(session.request());
    if (!w.ok()) return st.SkipWithError(("boot failed: " + w.error().display()).c_str());
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_BootSyntheticFolder)->Unit(benchmark::kMillisecond);

void BM_WorldStepEmpty(benchmark::State& st) {
  auto session = yvex_testkit::test_session();
  yvex_core::World w = session.boot();
  AllocationCounter allocs(st);
  for (auto _ : st) benchmark::DoNotOptimize(yvex_core::world_step(w));
}
BENCHMARK(BM_WorldStepEmpty);

void BM_RngNext(benchmark::State& st) {
  yvex_core::GameRng rng;
  AllocationCounter allocs(st);
  for (auto _ : st) benchmark::DoNotOptimize(yvex_core::rng_next(rng));
}
BENCHMARK(BM_RngNext);

void BM_CloneBootedWorld(benchmark::State& st) {
  auto session = yvex_testkit::test_session();
  yvex_core::World w = session.boot();
  for (auto _ : st) {
    auto copy = yvex_core::clone_world(w);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CloneBootedWorld)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
