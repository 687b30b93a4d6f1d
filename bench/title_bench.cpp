// The title scene at its busiest: 142 item sprites, the row labels and the spell-practice stage
// page with its 22 text lines, pies and percentages. One frame is the menu's calc, its draw
// step and its emission (aim: at most 100 µs in a release build). Entering the replay list with
// 60 long replays is timed on its own (aim: at most 50 ms), and what the list keeps is weighed
// against the files' decoded size (aim: no more).
#include <benchmark/benchmark.h>

#include <yvex_core/emit.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/menu.hpp>
#include <yvex_core/menulist.hpp>
#include <yvex_testkit/playfield.hpp>
#include <yvex_testkit/replay_writer.hpp>
#include <yvex_testkit/world.hpp>
#include "bench_program.hpp"

namespace {

using namespace yvex_core;

struct BusyTitle {
  World w;
  TitleMenu& menu;

  BusyTitle() : menu(install(w)) {
    const std::vector<yvex_testkit::SpriteScriptShape> scripts(150, yvex_testkit::SpriteScriptShape{});
    for (std::uint64_t slot : {0, 1, 20, 22}) w.state.anm_manager.slots[slot] = yvex_testkit::sprite_script_slot(scripts, 300);
    auto& s = w.state;
    s.score_record.score_data.spell_cards.assign(222, {});
    for (std::size_t c = 0; c < 222; c += 3) s.score_record.score_data.spell_cards[c].practice_captures[12] = 1;
    menu.items.assign(kTitleItemCount, AnmVm{});
    menu.item_sprites.assign(kTitleItemCount, 0);
    for (std::size_t i = 0; i < kTitleItemCount; ++i) start_anm_vm(s.anm_manager, s.rng, menu.items[i], 20, i);
    menu.labels.assign(kTitleLabelCount, AnmVm{});
    for (auto& l : menu.labels) start_anm_vm(s.anm_manager, s.rng, l, 0, 9);
    menu.label_active = 1;
    menu.state = title_state::kSpellStage;
    menu.frames_in_state = 60;
    menu.spell_input_ready = 1;
    menu.shown_cursor = 0;
    menu.spell_list_kind = 16;
    menu.line_vms.assign(3, AnmVm{});
    start_anm_vm(s.anm_manager, s.rng, menu.back_vm, 1, 4);
  }

  static TitleMenu& install(World& w) {
    w.state.scene = Box<TitleMenu>(std::make_unique<TitleMenu>());
    w.state.scene_kind = SceneKind::Title;
    return **std::get_if<Box<TitleMenu>>(&w.state.scene);
  }

  bool frame(yvex_out::DrawList& list) {
    const TaskResult r = title_menu_calc(menu, w);
    title_menu_draw(menu, w, 0);
    emit_title_scene(w, 1, list);
    emit_title_scene(w, 0, list);
    // Ten stage rows and the totals, two lines each.
    const bool ok = r == TaskResult::Next && w.state.screen_texts.size() == 22 && !list.commands.empty();
    w.state.screen_texts.clear();
    list.commands.clear();
    return ok;
  }
};

void BM_TitleFrame(benchmark::State& state) {
  BusyTitle t;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  if (!t.frame(list)) {
    state.SkipWithError("the title frame did not draw its page");
    return;
  }
  for (auto _ : state) {
    if (!t.frame(list)) {
      state.SkipWithError("a title frame failed");
      return;
    }
  }
}
BENCHMARK(BM_TitleFrame);

void BM_ReplayListEntry(benchmark::State& state) {
  auto host_state = std::make_shared<yvex_testkit::HostState>();
  yvex_formats::ReplayRecord r;
  r.info = yvex_testkit::replay_info();
  r.info[21] = 0xff;
  for (std::size_t st = 0; st < 9; ++st) {
    yvex_formats::ReplayStageSlot slot;
    // Thirty minutes over nine stages.
    slot.keys.assign(108000 / 9, static_cast<std::uint16_t>(st));
    r.stages[st] = slot;
  }
  const auto file = yvex_testkit::replay_file(r);
  for (std::size_t i = 0; i < 60; ++i) host_state->files[fmt::format("replay/yvx_ud/r{:02}.rpy", i)] = file;
  for (std::size_t i = 1; i <= 15; ++i) host_state->files[fmt::format("replay/yvx_{:02}.rpy", i)] = file;
  yvex_testkit::FakeHost host(host_state);
  const auto first = load_replay_entries(host, replay_list_candidates(host), std::nullopt);
  if (first.size() != 60) {
    state.SkipWithError("the list did not hold 60 replays");
    return;
  }
  // What the list keeps against what its files hold once decoded (aim: no more).
  double resident = static_cast<double>(first.capacity() * sizeof(ReplayEntry));
  for (const ReplayEntry& e : first) resident += static_cast<double>(e.path.capacity() + e.info.capacity());
  const double decoded = 60.0 * static_cast<double>(yvex_testkit::replay_image(r).size());
  state.counters["resident_bytes"] = resident;
  state.counters["decoded_bytes"] = decoded;
  if (resident > decoded) {
    state.SkipWithError("the list keeps more than its files' decoded bytes");
    return;
  }
  for (auto _ : state) {
    auto entries = load_replay_entries(host, replay_list_candidates(host), std::nullopt);
    if (entries.size() != 60) {
      state.SkipWithError("a list entry failed");
      return;
    }
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_ReplayListEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
