// The screens around the play field at their busiest: 720 value and 128 score popups, 256 text
// lines, darkness with its spotlight and the markers, the pause menu open, the HUD with a
// running tally, three banners and the 168 transition tiles. One frame is the text manager's
// and the HUD's calc, their draw steps and their emission (aim: at most 100 µs in a release
// build), beside the same number of quads pushed through `emit_anm_vm` alone (aim: at most 2×).
#include <benchmark/benchmark.h>

#include <yvex_core/ascii.hpp>
#include <yvex_core/emit.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/hud.hpp>
#include <yvex_core/player.hpp>
#include <yvex_core/task.hpp>
#include <yvex_testkit/playfield.hpp>

#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex_core;

// Sets up the crowded world once in the constructor; frame() then runs one whole frame on it and
// can be repeated, because it renews the banner requests, the tally and the text list itself.
struct BusyScreens {
  World w;
  TaskRow ascii = ascii_task_row();
  TaskRow hud = hud_task_row();
  std::vector<ScreenText> lines;

  BusyScreens() {
    // Thirty scripts per slot cover the highest script index started below, which is 15 in slot
    // 10. The slots have to be filled before start_anm_vm uses them.
    const std::vector<yvex_testkit::SpriteScriptShape> scripts(30, yvex_testkit::SpriteScriptShape{});
    for (std::uint64_t slot : {1, 3, 6, 10, 12, 13, 14}) {
      w.state.anm_manager.slots[slot] = yvex_testkit::sprite_script_slot(scripts, 300);
    }
    WorldState& s = w.state;
    s.current_scene = 2;
    s.player.put(std::make_unique<Player>(new_player(0, 0)));
    s.player->lives = 8;
    s.player->bombs = 8;
    s.player->point_value = 12345678;
    s.enemies.put(std::make_unique<EnemyManager>());
    s.enemies->boss_active = 1;
    s.enemies->boss_life_ratio = 0.7f;
    for (auto& m : s.enemies->life_marks) m = {0.5f, 0.25f, 0x00ff8080};
    s.enemies->hud_gauge_count = 6;
    s.player_position = {192, 300, 0};

    FieldOverlay& o = s.popups;
    // The overlay is reset before the popups go in, so the pushes below start from a fresh state.
    reset_score_popups(o, s.anm_manager, s.rng, -10000, 10000);
    for (std::size_t i = 0; i < kSmallValuePopups; ++i) {
      // Spreads the popups over 24 columns, 16 apart, in rows 14 apart: i = 50 lands in column 2
      // of row 2, at x = 32, y = 28.
      push_value_popup(o, static_cast<float>(i % 24) * 16, static_cast<float>(i / 24) * 14, 51200, 0xffffffff);
    }
    for (std::size_t i = 0; i < kBigValuePopups; ++i) push_big_value_popup(o, 100, 100, 1000000, 0xffffff00);
    for (std::size_t i = 0; i < kScorePopupCount; ++i) {
      // Sixteen columns 24 apart and rows 50 apart: with 128 popups the last one, i = 127, sits at
      // x = 360, y = 350.
      spawn_score_popup(o, static_cast<float>(i % 16) * 24, static_cast<float>(i / 16) * 50, 1234567, 0xffffff, 1);
    }
    o.darkness = 0xa0;
    o.spot_size = 60;
    for (std::size_t i = 0; i < 4; ++i) o.marker_sprites[i].pos.x = 80.0f + 80.0f * static_cast<float>(i);
    // The four markers get four different modes, so one frame goes through modes 0 to 3.
    o.marker_modes = {0, 1, 2, 3};

    s.ascii.put(std::make_unique<AsciiManager>(new_ascii_manager_record()));
    s.pause_state = 1;

    auto h = std::make_unique<HudTask>();
    h->panel = new_vm_slots(16);
    for (std::size_t i = 0; i < 16; ++i) start_anm_vm(s.anm_manager, s.rng, h->panel[i], 10, i);
    h->stage_vms = new_vm_slots(4);
    for (std::size_t i = 0; i < 4; ++i) start_anm_vm(s.anm_manager, s.rng, h->stage_vms[i], 13, i);
    start_anm_vm(s.anm_manager, s.rng, h->vms[4], 14, 0);
    h->tiles = build_transition_tiles(w);
    // The live count is set by hand to match the tiles just built; change both together.
    h->tiles_alive = static_cast<std::int32_t>(h->tiles.size());
    s.hud.put(std::move(h));
    s.stage_index = 2;
    // Needs the HUD in the world, since it dereferences s.hud, so it comes after the put. The
    // local h is empty once it has been moved from.
    hud_stage_clear(w, *s.hud);

    for (std::size_t i = 0; i < 256; ++i) {
      ScreenText t;
      t.text = "Line of dialogue text";
      t.x = 40;
      t.y = static_cast<float>(i % 30) * 16;
      t.advance = 13;
      // The lines alternate between layers 0 and 1, 128 each, the two values frame() passes to the
      // text draw and emission.
      t.layer = static_cast<std::uint8_t>(i % 2);
      lines.push_back(t);
    }
  }

  // The frame's texts: the HUD adds its own, so the list is filled up to 256 with the rest.
  void frame(yvex_out::DrawList& list) {
    WorldState& s = w.state;
    HudTask& h = *s.hud;
    // Packs a request into 64 bits: k in the low bits, bit 8 set, and 500 in the upper half. For k
    // = 2 that is 0x000001F400000102. The 500 has to be a 64-bit value before the shift by 32.
    for (std::size_t k = 0; k < 3; ++k) s.player->banner_requests.push_back(k | (std::uint64_t{500} << 32) | (1u << 8));
    // Set back per frame so that the tally does not run to its end over many iterations and leave
    // later frames lighter.
    h.tally_state = 0;
    ascii.calc(w, TaskKind::Ascii, 0);
    hud.calc(w, TaskKind::Hud, 0);
    hud.draw(w, TaskKind::Hud, 0);
    // The inner min keeps the unsigned subtraction from wrapping: 20 texts leave room for 236
    // lines, while 300 leave room for 0. Since room is at most 256, the insert stays inside lines.
    // It must follow the HUD's draw, or the HUD's own texts would not be counted.
    const std::size_t room = 256 - std::min<std::size_t>(s.screen_texts.size(), 256);
    s.screen_texts.insert(s.screen_texts.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(room));
    ascii.draw(w, TaskKind::Ascii, 0);
    ascii.draw(w, TaskKind::Ascii, 1);
    emit_ascii(w, 0, list);
    // The HUD is emitted between the two text layers, so the commands of layer 1 follow it in the
    // list.
    emit_hud(w, list);
    emit_ascii(w, 1, list);
  }
};

// Counts the commands that carry a VertexQuad; other kinds of command do not add to the number.
std::size_t count_quads(const yvex_out::DrawList& list) {
  std::size_t n = 0;
  for (const auto& c : list.commands) n += std::holds_alternative<yvex_out::DrawCmd::VertexQuad>(c.payload) ? 1 : 0;
  return n;
}

// Measures the first frame of a separate BusyScreens and keeps the result in a static, so both
// benchmarks work with the same number and the set-up is paid for once.
std::size_t frame_quads() {
  static const std::size_t n = [] {
    BusyScreens b;
    yvex_out::DrawList list = yvex_out::new_draw_list();
    b.frame(list);
    return count_quads(list);
  }();
  return n;
}

void BM_ScreensFrame(benchmark::State& state) {
  BusyScreens b;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  b.frame(list);
  if (count_quads(list) < 1000) {
    state.SkipWithError("the busy frame drew too little");
    return;
  }
  // Hands the checked frame back before the timing, by the same call that closes a timed frame, so
  // the first timed frame starts like the later ones.
  yvex_out::return_frame(list, yvex_out::take_frame(list));
  for (auto _ : state) {
    b.frame(list);
    benchmark::DoNotOptimize(list.commands.data());
    yvex_out::return_frame(list, yvex_out::take_frame(list));
  }
  state.counters["quads"] = static_cast<double>(frame_quads());
}
BENCHMARK(BM_ScreensFrame)->Unit(benchmark::kMicrosecond);

// The reference: as many plain sprite quads through `emit_anm_vm`.
void BM_EmitAnmVmReference(benchmark::State& state) {
  AnmManager anm;
  const std::vector<yvex_testkit::SpriteScriptShape> scripts(1, yvex_testkit::SpriteScriptShape{});
  anm.slots[1] = yvex_testkit::sprite_script_slot(scripts, 16);
  GameRng rng;
  AnmVm vm;
  start_anm_vm(anm, rng, vm, 1, 0);
  // Slot, script and sprite are chosen once, outside the loop. The timed part then just moves the
  // vm and emits it, with no script step in between.
  set_vm_sprite(anm, vm, 3);
  // Fetched before the loop because the first call may have to build and draw a whole BusyScreens.
  const std::size_t n = frame_quads();
  yvex_out::DrawList list = yvex_out::new_draw_list();
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      // A grid of 40 columns and 30 rows, 16 apart, that starts over after 1200 quads: i = 1234
      // gives column 34 and row 30 % 30 = 0, so x = 544, y = 0.
      vm.pos = {static_cast<float>(i % 40) * 16, static_cast<float>(i / 40 % 30) * 16, 0};
      emit_anm_vm(anm, list, vm, 0, 0.0f, {0, 0});
    }
    benchmark::DoNotOptimize(list.commands.data());
    // Closing the frame is timed here as in BM_ScreensFrame, so this cost is on both sides of the
    // ratio.
    yvex_out::return_frame(list, yvex_out::take_frame(list));
  }
  state.counters["quads"] = static_cast<double>(n);
}
BENCHMARK(BM_EmitAnmVmReference)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    // The two names must match the registered benchmark functions, as the results are looked up by
    // them.
    r.print_time_ratio("BM_ScreensFrame", "BM_EmitAnmVmReference", "screens frame against emit_anm_vm alone");
  });
}
YVEX_BENCH_MAIN(program_main);
