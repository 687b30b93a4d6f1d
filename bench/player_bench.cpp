// The player's frame step during the heaviest bomb, and the shot-and-zone test of the enemy
// side over a frame's worth of enemy boxes (aim: at most 40 us), outside and inside the reach
// of the shots and zones.
#include <benchmark/benchmark.h>

#include <yvex_core/effect.hpp>
#include <yvex_core/player.hpp>
#include <yvex_testkit/player_kit.hpp>

#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex_core;

// A player with 128 flying shots, the death bomb of character 7 with all 128 parts out and
// 300 live zones.
yvex_core::World bombing_world() {
  World w = yvex_testkit::player_world(3);
  Player& p = *w.state.player;
  yvex_testkit::start_death_bomb(w, 0);
  for (int f = 0; f < 200; ++f) yvex_testkit::step_player(w, keys::kFocus);
  for (std::size_t i = 0; i < kPlayerShots; ++i) {
    PlayerShot& s = p.shots[i];
    start_anm_vm(w.state.anm_manager, w.state.rng, s.vm, 5, 11);
    s.live = 1;
    s.position = {static_cast<float>(i * 3 % 384), 200.0f, 0.495f};
  }
  return w;
}

void refresh(World& w) {
  Player& p = *w.state.player;
  p.bomb_timer.current = 150;
  p.bomb_timer.previous = 149;
  for (BombPart& b : p.bomb_parts) {
    b.state = 1;
    b.vel.x = 100.0f;
  }
  for (std::size_t i = 0; i < kPlayerShots; ++i) {
    p.shots[i].live = 1;
    p.shots[i].position.y = 200.0f;
  }
  for (std::size_t i = 0; i < 150; ++i) {
    p.zones_a[i].active = 1;
    p.zones_a[i].frames = 500;
    p.zones_b[i].active = 1;
    p.zones_b[i].frames = 500;
  }
  w.state.se_requests.clear();
  w.state.gui_events.clear();
  w.state.effects.pending_screen_effects.clear();
  w.state.cross_quads.clear();
}

void BM_PlayerStepBombing(benchmark::State& state) {
  World w = bombing_world();
  for (auto _ : state) {
    refresh(w);
    yvex_testkit::step_player(w, keys::kFocus | keys::kShot);
    benchmark::DoNotOptimize(w.state.player->position);
  }
}
BENCHMARK(BM_PlayerStepBombing);

// 100 shots and 64 circle zones, none of which meets the 480 boxes. With `in_reach`, one more
// shot and one more zone far from the boxes stretch the candidates' reach over all of them,
// so that every box is tested against every candidate (the cost when the shots are spread
// over the field); without, the boxes lie outside the reach.
void shots_hit_enemy_480(benchmark::State& state, bool in_reach) {
  World w = yvex_testkit::player_world(0);
  Player& p = *w.state.player;
  p.state_timer = FrameClock{0, 0.0f, 1};
  const auto shot = [&](std::size_t slot, Vec3f at) {
    PlayerShot& s = p.shots[slot];
    s.live = 1;
    s.hit_mode = 1;
    s.size = {8, 16};
    s.position = at;
  };
  const auto zone = [&](std::size_t slot, Vec2f at) {
    CancelZone& z = p.zones_a[slot];
    z.active = 1;
    z.radius = 20.0f;
    z.center = at;
    z.damage = 5;
    z.period = 1;
  };
  for (std::size_t i = 0; i < 100; ++i) shot(i * 128 / 100, {static_cast<float>(i * 3), 400.0f, 0.495f});
  for (std::size_t i = 0; i < 64; ++i) zone(i * 3, {static_cast<float>(i * 6), 300.0f});
  if (in_reach) {
    shot(127, {0.0f, 0.0f, 0.495f});
    zone(191, {192.0f, 0.0f});
  }
  std::int32_t drops = 0;
  std::uint8_t bomb_hit = 0;
  for (auto _ : state) {
    std::int32_t total = 0;
    for (int e = 0; e < 480; ++e) {
      const EnemyBox box{{static_cast<float>(e % 384), 100.0f, 0.0f}, {32, 32}};
      total += shots_hit_enemy(p, w.state.anm_manager, nullptr, box, drops, bomb_hit, w.state.effects, w.state.rng);
    }
    if (total != 0) return state.SkipWithError("a box was hit");
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns_per_box"] =
      benchmark::Counter(480.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ShotsHitEnemy480(benchmark::State& state) { shots_hit_enemy_480(state, false); }
BENCHMARK(BM_ShotsHitEnemy480);

void BM_ShotsHitEnemy480InReach(benchmark::State& state) { shots_hit_enemy_480(state, true); }
BENCHMARK(BM_ShotsHitEnemy480InReach);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_ShotsHitEnemy480", 40, "shot damage, 480 enemies out of reach");
    r.print_time("BM_ShotsHitEnemy480InReach", 40, "shot damage, 480 enemies in reach");
  });
}
YVEX_BENCH_MAIN(program_main);
