// The HUD's registration, set-up for each stage and teardown, and its dispatch row.
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "hud/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

// Carries the HUD through a stage: creation, set-up, dispatch for each frame and teardown.
// new_hud_task puts a dialogue runner and a HudTask into the World and registers two tasks, one
// for calc and one for draw. hud_setup then loads the animation slots and the dialogue, and either
// takes over the panel that the last teardown left in carried_hud or builds a new one. The runner,
// the enemy manager and the player must exist by then, or the set-up stops.
constexpr std::uint64_t kFrontSlot = 10, kTimesSlot = 14, kStageTextSlot = 13, kLoadingSlot = 12;
constexpr const char* kStageDigits[9] = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8"};

// Card ranges of the practice music with the HUD's title index and title flag.
struct TitleRow {
  // The last card of the range, inclusive; the range starts one past the row before. Rows must
  // stay in rising order because hud_card_title takes the first one that fits.
  std::uint16_t last;
  std::uint8_t index;
  std::uint8_t flag;
};
constexpr TitleRow kTitleRows[18] = {{1, 0, 0},   {12, 1, 0},  {16, 0, 0},  {31, 1, 0},  {35, 0, 0},  {53, 1, 0},
                                     {76, 1, 0},  {99, 1, 0},  {118, 1, 0}, {122, 0, 0}, {142, 1, 0}, {146, 2, 1},
                                     {150, 0, 0}, {170, 1, 0}, {190, 2, 1}, {193, 0, 0}, {204, 1, 0}, {222, 2, 0}};

void start_vm(World& w, AnmVm& vm, std::int16_t number, std::uint64_t slot, std::uint64_t script) {
  vm.owner_tag = number;
  start_anm_vm(w.state.anm_manager, w.state.rng, vm, slot, script);
}

}  // namespace

std::vector<AnmVm> new_vm_slots(std::size_t n) {
  std::vector<AnmVm> v(n, empty_anm_vm());
  for (auto& vm : v) vm.owner_tag = -1;
  return v;
}

// The card matters only in spell practice. In stage 3, cards 216 to 221 map to 26 to 31, and an
// empty result, as for card 215 there, makes hud_setup queue no copy.
std::optional<std::uint64_t> hud_panel_copy(std::uint64_t stage, bool sp, std::uint16_t card) {
  switch (stage % 9) {
    case 0: return 16;
    case 1: return 17;
    case 2: return 18;
    case 3:
      if (!sp) return 19;
      if (card == 214) return 19;
      if (card >= 216 && card <= 221) return card - 190u;
      return std::nullopt;
    case 4: return 20;
    case 5: return sp && card != 212 ? 22 : 21;
    case 6: return 23;
    case 7: return sp && !(card >= 147 && card <= 150) ? 24 : 23;
    default: return sp && !((card >= 191 && card <= 193) || card == 213) ? 25 : 32;
  }
}

std::string hud_loading_name(std::uint8_t s) {
  // Types 0 to 3 are used as they are, and from 4 on two types share a number: 4 gives
  // loading00h.anm and 11 gives loading03a.anm.
  const unsigned team = s < 4 ? s : (s - 4u) / 2u;
  const char* suffix = s < 4 ? "" : (s % 2 == 0 ? "h" : "a");
  return fmt::format("loading{:02}{}.anm", team, suffix);
}

HudCardTitle hud_card_title(std::uint16_t card) {
  for (std::size_t i = 0; i < std::size(kTitleRows); ++i) {
    // Card 143 passes the row that ends at 142 and stops at the one for 146, so it gets index 2
    // with the flag set. Beyond 222 no row fits.
    if (card <= kTitleRows[i].last) return {kTitleRows[i].index, kTitleRows[i].flag, true};
  }
  return {};
}

std::vector<AnmVm> build_transition_tiles(World& w) {
  std::vector<AnmVm> tiles;
  tiles.reserve(kHudTiles);
  const AnmSlot* slot3 = anm_slot(w.state.anm_manager, 3);
  for (std::size_t r = 0; r < kHudTileRows; ++r) {
    for (std::size_t c = 0; c < kHudTileCols; ++c) {
      AnmVm vm = empty_anm_vm();
      vm.owner_tag = -1;
      // Scripts 3 and 4 alternate like the squares of a chessboard. If slot 3 lacks the script,
      // the tile is still added without one, so the grid keeps its size.
      const std::uint64_t script = 3 + (r + c) % 2;
      if (slot3 && script < slot3->scripts.size()) {
        vm.script = AnmScriptRef{3, script};
        vm.slot = 3;
        vm.scale = {1, 1};
        vm.running = 1;
        run_anm_vm(vm, w.state.anm_manager, w.state.rng);
      }
      // Set after the first run, so these values stand over whatever the script left. Row 0,
      // column 2 gets 4 here, an x of 64 - 0.5 + 16 = 79.5 and a texture offset of 64 / 512 =
      // 0.125.
      vm.int_vars[0] = static_cast<std::int32_t>(r + 2 * c);
      vm.pos = {32.0f * static_cast<float>(c) - 0.5f + 16.0f, 32.0f * static_cast<float>(r) - 0.5f + 16.0f, 0.0f};
      vm.uv_offset = {32.0f * static_cast<float>(c) / 512.0f, 32.0f * static_cast<float>(r) / 512.0f};
      tiles.push_back(std::move(vm));
    }
  }
  return tiles;
}

yvex::Result<void, yvex::Error> hud_setup(World& w, HudTask& hud) {
  WorldState& s = w.state;
  const std::uint64_t g = s.stage_index % 9;
  const std::uint16_t card = s.spell_card;
  const bool sp = (s.game_flags & hud_flag::kSpellPractice) != 0;

  YVEX_CHECK(load_world_anm_slot(w, kFrontSlot, "front.anm"));
  if (auto copy = hud_panel_copy(g, sp, card)) {
    yvex_out::queue_slot_copy(AnmSpriteView(s.anm_manager), w.draw_list, *copy);
  }
  YVEX_CHECK(load_world_anm_slot(w, kTimesSlot, "times.anm"));
  const std::uint64_t digit = sp && card >= 205 ? 8 : g;
  YVEX_CHECK(load_world_anm_slot(w, kStageTextSlot, fmt::format("stg{}txt.anm", kStageDigits[digit])));
  // A failure to load this slot is only logged, while a failure of the other slots ends the
  // set-up.
  if (auto loaded = load_world_anm_slot(w, kLoadingSlot, hud_loading_name(s.shot_type)); !loaded.ok()) {
    log_loading_anm(loaded.error(), "yvex_core::hud");
  }
  YVEX_CHECK(hud_setup_dialogue(w));

  if (!s.enemies) yvex::fatal("no enemy manager");
  s.enemies->boss_active = 0;
  hud.vms[5].owner_tag = -1;
  hud.vms[6].owner_tag = -1;
  hud.tiles_alive = 0;
  hud.boss_state = 0;
  hud.boss_shown = 0;
  // Makes refresh_step hold its two countdowns up for the first 16 draw steps, or longer if time
  // stop holds the timer.
  s.hud_state.timer = 16;
  s.hud_state.state_a = 2;
  s.hud_state.state_b = 2;

  std::optional<CarriedHud> kept = std::move(s.carried_hud);
  // Moving the value out of an optional leaves it engaged, so this reset is what keeps a carried
  // panel from being taken a second time.
  s.carried_hud.reset();
  if (kept && hud.fresh_panel != 1) {
    hud.panel = std::move(kept->panel);
    hud.vms[0] = std::move(kept->badge0);
    hud.vms[1] = std::move(kept->badge1);
    hud.bonus = kept->bonus;
    hud.last_timer = kept->last_timer;
    s.enemies->boss_seconds = kept->enemy_timer;
    start_anm_vm(s.anm_manager, s.rng, hud.vms[6], 3, 1);
    set_vm_sprite(s.anm_manager, hud.vms[6], 1);
    hud.tiles = build_transition_tiles(w);
    hud.tiles_alive = static_cast<std::int32_t>(hud.tiles.size());
  } else {
    hud.panel = new_vm_slots(16);
    for (std::size_t i = 0; i < 16; ++i) start_vm(w, hud.panel[i], static_cast<std::int16_t>(i), kFrontSlot, i);
    start_anm_vm(s.anm_manager, s.rng, hud.vms[1], 1, 26);
    start_anm_vm(s.anm_manager, s.rng, hud.vms[0], 1, 25);
    // Difficulties 0 to 4 give sprites 283 to 287, and 5 shares 287 because 288 belongs to the
    // practice cards from 205 up.
    const std::int64_t badge = sp && card >= 205 ? 288 : 283 + std::clamp(s.difficulty, 0, 4);
    set_vm_sprite(s.anm_manager, hud.vms[0], badge);
  }

  hud.stage_vms = new_vm_slots(4);
  if (!sp) {
    for (std::size_t i = 0; i < 4; ++i) {
      start_vm(w, hud.stage_vms[i], static_cast<std::int16_t>(i), kStageTextSlot, i);
    }
  } else {
    const HudCardTitle title = hud_card_title(card);
    // After a game-again restart only the titles of the flagged ranges come back.
    const bool show = title.has_row && (!s.music_kept || title.flag != 0);
    // A card without a row counts as index 0, so sprite 3, and shows only when the music was not
    // kept. Index 2 gives sprite 5.
    if (show || (!title.has_row && !s.music_kept)) {
      start_vm(w, hud.stage_vms[0], 3, kStageTextSlot, 3);
      set_vm_sprite(s.anm_manager, hud.stage_vms[0], 3 + (title.has_row ? title.index : 0));
    }
  }

  hud.vms[3] = empty_anm_vm();
  hud.vms[3].owner_tag = -1;
  start_anm_vm(s.anm_manager, s.rng, hud.vms[4], kTimesSlot, 0);
  if (!s.player) yvex::fatal("no player in this Sys");
  set_vm_sprite(s.anm_manager, hud.vms[4], std::clamp(s.player->night_clock, 0, 15));
  return {};
}

// Idle VMs take the place of the badges that move out. The kept panel was started from slot 10,
// which is released here, so hud_setup has to load front.anm again before it puts the panel back.
void hud_teardown(World& w, HudTask& hud) {
  CarriedHud kept;
  kept.panel = std::move(hud.panel);
  hud.panel.clear();
  kept.badge0 = std::exchange(hud.vms[0], new_vm_slots(1).front());
  kept.badge1 = std::exchange(hud.vms[1], new_vm_slots(1).front());
  kept.bonus = hud.bonus;
  kept.last_timer = hud.last_timer;
  if (w.state.enemies) kept.enemy_timer = w.state.enemies->boss_seconds;
  w.state.carried_hud = std::move(kept);
  for (std::uint64_t slot : {10, 14, 13, 12, 16, 17, 18, 19}) release_anm_slot(w.state.anm_manager, w.draw_list, slot);
}

yvex::Result<void, yvex::Error> new_hud_task(World& w, bool new_game) {
  w.state.dialogue.put(std::make_unique<DialogueRunner>(init_dialogue_runner()));
  auto hud = std::make_unique<HudTask>();
  hud->panel = new_vm_slots(16);
  for (auto& vm : hud->vms) {
    vm = empty_anm_vm();
    vm.owner_tag = -1;
  }
  hud->fresh_panel = new_game ? 1 : 0;
  w.state.hud.put(std::move(hud));
  YVEX_CHECK(register_task(w, false, 15, 0, TaskKind::Hud));
  YVEX_CHECK(register_task(w, true, 17, 0, TaskKind::Hud));
  return {};
}

TaskRow hud_task_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind, bool is_draw) -> yvex::Result<void, yvex::Error> {
    // Both tasks share one HudTask, so only the calc side sets it up and, below, tears it down;
    // otherwise that work would run twice.
    if (is_draw) return {};
    return setup_taken(w.state.hud, nullptr, [&](HudTask& hud) { return hud_setup(w, hud); });
  };
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    if (w.state.hud) run_taken(w.state.hud, "", [&](HudTask& hud) { hud_calc(w, hud); });
    return TaskResult::Next;
  };
  r.draw = [](World& w, TaskKind, std::uint8_t) {
    if (w.state.hud) run_taken(w.state.hud, "", [&](HudTask& hud) { draw_hud(hud, w); });
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t, yvex_out::DrawList& list) { emit_hud(w, list); };
  // The panel is kept whenever the HUD goes; the next game's HUD drops it (`fresh_panel`).
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    if (from_draw || !w.state.hud) return;
    run_taken(w.state.hud, "", [&](HudTask& hud) { hud_teardown(w, hud); });
  };
  return r;
}

}  // namespace yvex_core
