// The overlays' share of a frame: the hit-box collection of a full scene, the touch controls'
// frame bits and a gamepad poll with two idle pads.
#include <yvex_core/bullet.hpp>
#include <yvex_core/enemy.hpp>

#include "alloc_counter.hpp"
#include <imgui.h>

#include "yvex_app/input/hitbox.hpp"
#include "yvex_app/input/overlay/hitbox_pass.hpp"
#include "yvex_app/input/pad.hpp"
#include "yvex_app/input/touch_input.hpp"
#include "yvex_testkit/virtual_pad.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;

// 2,000 live bullets among the manager's slots, 256 lasers that can hit (turned, some with a
// tail) and 100 enemies with all three boxes.
yvex_core::World busy_world() {
  yvex_core::World w;
  w.state.player.emplace();
  auto& bullets = w.state.bullets.emplace();
  bullets.bullets.resize(2000);
  for (std::size_t i = 0; i < bullets.bullets.size(); ++i) {
    auto& b = bullets.bullets[i];
    b.state = 1;
    b.pos = {static_cast<float>(i % 384), static_cast<float>(i % 448), 0};
    b.hit_size = 4;
  }
  for (std::size_t i = 0; i < bullets.lasers.size(); ++i) {
    auto& l = bullets.lasers[i];
    l.active = 1;
    l.state = 1;
    l.origin = {static_cast<float>(i % 384), 40, 0};
    l.angle = 0.01f * static_cast<float>(i);
    l.tail_offset = i % 2 == 0 ? 0.0f : 30.0f;
    l.head_offset = 300;
    l.width = 16;
    l.current_width = 16;
  }
  auto& enemies = w.state.enemies.emplace();
  for (int i = 0; i < 100; ++i) {
    auto e = std::make_unique<yvex_core::Enemy>();
    e->shotbox = {16, 16};
    enemies.enemies.push_back(yvex_core::Box<yvex_core::Enemy>(std::move(e)));
  }
  return w;
}

void BM_CollectHitboxes(benchmark::State& state) {
  const yvex_core::World w = busy_world();
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  // Three boxes per enemy, every laser and bullet, the graze zone, the item box and the hit box.
  if (shapes.size() != 300 + 256 + 2000 + 3) return state.SkipWithError("wrong shape count");
  bench_alloc::Counter allocs(state);
  for (auto _ : state) {
    collect_hitboxes(w, HitboxMode::All, shapes);
    benchmark::DoNotOptimize(shapes.data());
  }
}
BENCHMARK(BM_CollectHitboxes)->Unit(benchmark::kMicrosecond);

// The hit-box pass's work on the CPU: one toolkit frame painting the full list, tessellated.
void BM_HitboxPaintOnTheCpu(benchmark::State& state) {
  const yvex_core::World w = busy_world();
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  OverlayGui gui = new_overlay_gui(UiLanguage::English, false);
  ImGui::SetCurrentContext(gui.context.get());
  ImGui::GetIO().DisplaySize = ImVec2(1280, 960);
  ImGui::GetIO().DeltaTime = 1.0f / 60;
  const auto paint = [&] {
    ImGui::NewFrame();
    draw_hitbox_shapes(shapes, {0, 0, 1280, 960}, *ImGui::GetForegroundDrawList());
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
  };
  if (paint() < static_cast<int>(shapes.size()) * 4) return state.SkipWithError("too few vertices for the list");
  for (auto _ : state) benchmark::DoNotOptimize(paint());
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_HitboxPaintOnTheCpu)->Unit(benchmark::kMicrosecond);

void BM_TouchFrameBits(benchmark::State& state) {
  TouchInput t = new_touch_input(default_touch_layout());
  t.move_mode = TouchMoveMode::Drag;
  TouchGameContext g;
  g.player_pos = {192, 384};
  g.speed = {4, 2.828427f};
  g.focus_speed = {2, 1.4142135f};
  set_game_context(t, g);
  handle_touch_event(t, 1, TouchPhase::Start, 100, 240);
  handle_touch_event(t, 2, TouchPhase::Start, 598, 360);
  if ((touch_frame_bits(t) & 1) == 0) return state.SkipWithError("the shot button is not held");
  bench_alloc::Counter allocs(state);
  float x = 100;
  for (auto _ : state) {
    x = x > 300 ? 100 : x + 1;
    handle_touch_event(t, 1, TouchPhase::Move, x, 240);
    benchmark::DoNotOptimize(touch_frame_bits(t));
  }
}
BENCHMARK(BM_TouchFrameBits);

void BM_PollTwoIdlePads(benchmark::State& state) {
  yvex_testkit::VirtualPads pads;
  pads.attach("bench pad", 1);
  pads.attach("bench pad", 2);
  {
    PadContext ctx = init_gamepads();
    if (!ctx.pads || !connected_pad_name(ctx)) {
      state.SkipWithError("no virtual pads");
    } else {
      for (auto _ : state) {
        poll_pad_events(ctx);
        benchmark::DoNotOptimize(read_pad_state(ctx));
      }
    }
  }
}
BENCHMARK(BM_PollTwoIdlePads);

}  // namespace

BENCHMARK_MAIN();
