// The program's own costs per frame: the pacer's decision, the host's input poll, a
// statistics append on an event frame, and the shell's share of a game frame (everything but
// the world step, the draw and the renderer).
#include <benchmark/benchmark.h>

#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/game_view.hpp"
#include "yvex_app/shell/pacer.hpp"
#include "yvex_app/shell/stats.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/world.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;

// The instants are made up, 1/60 s apart, so the pacer sees a steady 60 Hz and the real clock
// plays no part in its decisions.
void BM_PaceFrame(benchmark::State& state) {
  FramePacer p = new_frame_pacer(MonoInstant{}, 0);
  double t = 0;
  for (auto _ : state) {
    t += 1.0 / 60;
    // Converted from the running total each time, so the rounding of one frame is not carried into
    // the next.
    benchmark::DoNotOptimize(pace_frame(p, MonoInstant{} + std::chrono::duration_cast<MonoClock::duration>(
                                                             std::chrono::duration<double>(t))));
  }
}
BENCHMARK(BM_PaceFrame);

void BM_PollInput(benchmark::State& state) {
  PortConfig c = new_config();
  apply_defaults(c);
  DesktopHost host(c, std::chrono::steady_clock::now());
  // Two held keys give the poll something to translate. The result of `key_code` is dereferenced
  // unchecked, so these must be names it knows.
  set_key(host.key_map, *key_code("KeyZ"), true);
  set_key(host.key_map, *key_code("ArrowUp"), true);
  for (auto _ : state) benchmark::DoNotOptimize(host.read_input());
}
BENCHMARK(BM_PollInput);

void BM_StatsAppendOnAnEventFrame(benchmark::State& state) {
  yvex_testkit::TempDir dir("bench-stats");
  RunStatsWriter w;
  w.path = dir.path() / "stats.jsonl";
  // Built before the loop, so an iteration costs only the append of these two events to a file
  // that keeps growing.
  const std::vector<RunEvent> events{{RunEvent::Death{2}}, {RunEvent::Bomb{2}}};
  for (auto _ : state) append_run_stats(w, events);
}
BENCHMARK(BM_StatsAppendOnAnEventFrame)->Unit(benchmark::kMicrosecond);

// The calls follow the course of a frame, from pacing to the wait. The world is never stepped
// here, so each iteration sees the same state.
void BM_ShellShareOfAGameFrame(benchmark::State& state) {
  auto session = yvex_testkit::test_session();
  yvex_core::World world = session.boot();
  PortConfig c = new_config();
  apply_defaults(c);
  DesktopHost host(c, std::chrono::steady_clock::now());
  FramePacer p = new_frame_pacer(MonoInstant{}, 0);
  RunStatsWriter w;
  w.path = "/nonexistent/stats.jsonl";
  double t = 0;
  for (auto _ : state) {
    t += 1.0 / 60;
    const auto now = MonoInstant{} + std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double>(t));
    benchmark::DoNotOptimize(pace_frame(p, now));
    benchmark::DoNotOptimize(host.read_input());
    track_run_stats(w, world);
    benchmark::DoNotOptimize(view_of(world));
    // A fixed figure in place of a measured one keeps the pacer's input the same on every run.
    note_logic_time(p, 0.001, 1);
    log_pace(p, now, false);
    benchmark::DoNotOptimize(plan_wait(p, 0.001, now));
  }
}
BENCHMARK(BM_ShellShareOfAGameFrame);

}  // namespace

BENCHMARK_MAIN();
