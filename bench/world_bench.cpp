// The World's frame costs: booting the test kit's folder, one step of an empty world, a random
// draw, and the clone a save is made from.
#include <benchmark/benchmark.h>

#include "yvex_core/game.hpp"
#include "yvex_testkit/world.hpp"

#include "alloc_counter.hpp"
#include "bench_program.hpp"

namespace {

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
  // The test kit's folder has no title files: without its row the title would fail to build
  // (and log it) at every step after the logo.
  w.dispatch.row(yvex_core::TaskKind::Scene) = yvex_core::TaskRow{};
  bench_alloc::Counter allocs(st);
  for (auto _ : st) benchmark::DoNotOptimize(yvex_core::world_step(w));
}
BENCHMARK(BM_WorldStepEmpty);

void BM_RngNext(benchmark::State& st) {
  yvex_core::GameRng rng;
  bench_alloc::Counter allocs(st);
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
