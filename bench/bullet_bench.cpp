// The bullet manager's costs: one frame step over a full store of turning bullets, lasers and
// falling items with the draw step after it, and the cost of creating one bullet from a pattern.
#include <benchmark/benchmark.h>

#include "yvex_core/bullet.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/player_kit.hpp"

#include "alloc_counter.hpp"
#include "bench_program.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace yc = yvex_core;
namespace tk = yvex_testkit;

struct Bench {
  yc::World w = tk::player_world(0);
  yc::BulletManager m;
  Bench() {
    m = yc::make_bullet_manager(w.state.anm_manager, w.state.rng);
    tk::make_normal(*w.state.player);
  }
  void fire(const yc::BulletPattern& p) {
    yc::Sys s = tk::player_sys(w);
    yc::fire_bullet_pattern(m, w.state.anm_manager, p, yc::Vec2f{192, 384}, s);
  }
  void step() {
    yc::Sys s = tk::player_sys(w);
    s.player = w.state.player.get();
    yc::bullet_manager_calc(m, w.state.anm_manager, s);
    yc::bullet_manager_draw(m, w.state.anm_manager, w.state.game_flags);
  }
};

// 48 rings of 32 slowly turning bullets around the field's centre.
yc::BulletPattern turning_ring(float y) {
  yc::BulletPattern p;
  p.pos = yc::Vec3f{192, y, 0};
  p.aim_mode = 3;
  p.ways = 32;
  p.layers = 1;
  p.speed1 = 0.01f;
  p.flags = yc::transform_kind::kTurn;
  p.transforms[0] = yc::BulletTransform{0.0f, 0.001f, 1 << 30, 0, yc::transform_kind::kTurn, 0};
  return p;
}

// Every item slot falling around the player, outside its item box.
void fill_items(Bench& b) {
  for (std::size_t i = 0; i < yc::kItemSlots; ++i) {
    const float x = 20.0f + static_cast<float>(i % 344);
    const float y = 200.0f + static_cast<float>(i % 70) * 2.0f;
    yc::spawn_item(b.m.items, b.w.state.anm_manager, b.w.state.rng, 0.0f, 0, yc::Vec3f{x, y, 0},
                   yc::item_type::kPoint, 0);
  }
}

// Items that fell past the box's height go back up, so the store stays full.
void lift_items(yc::ItemList& items) {
  for (yc::Item& it : items.items) {
    if (it.pos.y > 340.0f) it.pos.y -= 140.0f;
  }
}

// Every laser slot: long beams across the upper field, on for the whole run, clear of the player.
void fill_lasers(Bench& b) {
  for (std::size_t i = 0; i < yc::kLaserSlots; ++i) {
    yc::LaserSpec s;
    s.origin = yc::Vec3f{0.0f, 20.0f + static_cast<float>(i % 128), 0.0f};
    s.angle = 0.001f * static_cast<float>(i % 7);
    s.head_offset = 380.0f;
    s.max_length = 380.0f;
    s.width = 8.0f;
    s.hit_start_time = 0;
    s.active_time = 1 << 30;
    s.shrink_time = 10;
    s.end_time = 10;
    (void)yc::start_laser(b.m, b.w.state.anm_manager, b.w.state.rng, s);
  }
}

void BM_BulletPassFull(benchmark::State& state) {
  Bench b;
  for (int r = 0; r < 48; ++r) b.fire(turning_ring(40.0f + static_cast<float>(r) * 8.0f));
  fill_lasers(b);
  fill_items(b);
  b.step();
  {
    bench_alloc::Counter allocs(state);
    for (auto _ : state) {
      b.step();
      lift_items(b.m.items);
    }
  }
  state.counters["live"] = static_cast<double>(b.m.live_count);
  state.counters["items"] = static_cast<double>(b.m.items.live_count);
  std::size_t lasers = 0;
  for (const yc::Laser& l : b.m.lasers) lasers += l.active != 0 ? 1 : 0;
  state.counters["lasers"] = static_cast<double>(lasers);
}
BENCHMARK(BM_BulletPassFull);

void BM_FirePattern(benchmark::State& state) {
  Bench b;
  yc::BulletPattern p = turning_ring(100);
  for (auto _ : state) {
    state.PauseTiming();
    for (yc::Bullet& x : b.m.bullets) x.state = 0;
    b.m.taken.value = {};
    state.ResumeTiming();
    for (int r = 0; r < 48; ++r) b.fire(p);
  }
  state.SetItemsProcessed(state.iterations() * 48 * 32);
}
BENCHMARK(BM_FirePattern);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_BulletPassFull", 100, "bullet pass, full store with its draw step");
  });
}
YVEX_BENCH_MAIN(program_main);
