// The enemy manager's frame with 480 live enemies (motion, a 5-way pattern now and then, a
// sprite loop each) against the same enemies on one-wait scripts, and the emission of both
// enemy layers with 10-point afterimage trails.
#include <benchmark/benchmark.h>

#include "yvex_core/enemy.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_testkit/enemy_kit.hpp"

#include "alloc_counter.hpp"
#include "bench_program.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace tk = yvex_testkit;
namespace yc = yvex_core;
using tk::ecl_op;

// Shows script 0, moves slowly on a heading, fires a 5-way fan at frame 1 and every 31st
// frame after it.
std::vector<tk::EclInstrSpec> busy_sub() {
  return {ecl_op(0, 54, {0}), ecl_op(0, 65, {tk::ecl_f32(0.5f), tk::ecl_f32(0.2f)}),
          ecl_op(1, 96, {0, 5, 1, tk::ecl_f32(2.0f), tk::ecl_f32(1.0f), 0, tk::ecl_f32(0.2f), 0}),
          ecl_op(31, 4, {0, -44})};
}

std::vector<tk::EclInstrSpec> waiting_sub() { return {ecl_op(0, 54, {0}), ecl_op(0, 2, {1 << 30})}; }

std::unique_ptr<tk::EnemyWorld> full_stage(std::vector<tk::EclInstrSpec> sub) {
  tk::SyntheticStage s;
  s.subs = {std::move(sub)};
  auto w = tk::enemy_world(s);
  for (int i = 0; i < 480; ++i) {
    yc::SpawnRecord r;
    r.pos = yc::Vec3f{20.0f + static_cast<float>(i % 24) * 15.0f, 20.0f + static_cast<float>(i / 24) * 12.0f, 0.0f};
    const yc::SpawnResult sp = w->spawn(r);
    w->enemy(sp.slot).flags |= yc::enemy_flag::kNeverOffscreen;
  }
  // Far from the enemies: no hits, no grazes.
  w->player().position = yc::Vec3f{192.0f, 440.0f, 0.0f};
  for (int i = 0; i < 40; ++i) w->calc();
  return w;
}

void BM_EnemyFrame480(benchmark::State& st) {
  auto w = full_stage(busy_sub());
  bench_alloc::Counter allocs(st);
  for (auto _ : st) {
    w->calc();
    // The bullets fired are cleared so the store never fills (and no slot is known taken).
    for (auto& b : w->bullets().bullets) b.state = 0;
    w->bullets().taken.value = {};
  }
  st.counters["enemies"] = 480;
}
BENCHMARK(BM_EnemyFrame480)->Unit(benchmark::kMicrosecond);

void BM_EnemyFrame480OneWait(benchmark::State& st) {
  auto w = full_stage(waiting_sub());
  bench_alloc::Counter allocs(st);
  for (auto _ : st) w->calc();
}
BENCHMARK(BM_EnemyFrame480OneWait)->Unit(benchmark::kMicrosecond);

void BM_EnemyEmitTrails480(benchmark::State& st) {
  auto w = full_stage(waiting_sub());
  for (int i = 0; i < 480; ++i) {
    yc::Enemy& e = w->enemy(static_cast<std::uint16_t>(i));
    e.trail_mode = 1;
    e.trail_len = 10;
    e.trail_step = 1;
    e.layer = static_cast<std::uint8_t>(i % 4);
  }
  for (int i = 0; i < 12; ++i) w->calc();
  for (std::uint8_t v = 0; v < 2; ++v) yc::place_enemy_sprites(w->manager(), v);
  yvex_out::DrawList list;
  std::size_t commands = 0;
  for (auto _ : st) {
    for (std::uint8_t v = 0; v < 2; ++v) yc::emit_enemies(w->world, v, list);
    commands = list.commands.size();
    list.commands.clear();
  }
  st.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_EnemyEmitTrails480)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_counter_at_most("BM_EnemyFrame480", "allocs/iter", 0, "enemy frame, 480 enemies: allocations");
  });
}
YVEX_BENCH_MAIN(program_main);
