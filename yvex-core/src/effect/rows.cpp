// The dispatch rows of the effect manager (kind 12) and of the screen effects (kind 13).
#include <string>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"
#include "yvex_formats/game_keys_world.hpp"

namespace yvex_core {

namespace {

inline constexpr std::uint32_t kSpellPracticeFlag = 0x4000;
inline constexpr std::uint64_t kEffectAnmSlot = 9;

// The task's payload is the index of its slot. An index past the list is a fatal error, so the
// callers use the reference unchecked.
ScreenEffect& screen_effect_slot(World& w, TaskKind kind) {
  auto& slots = w.state.effects.screen_effects;
  if (kind.payload >= slots.size()) yvex::fatal("screen effect index outside the slot list");
  return slots[kind.payload];
}

}  // namespace

std::string effect_anm_name(std::uint32_t game_flags, std::uint16_t spell_card, std::uint64_t stage_index) {
  namespace keys = yvex_formats::game_keys;
  const std::uint32_t card = spell_card;
  const auto code = keys::practice_card_code(card);
  // Both the flag and a known card code are needed; a practice run whose card has no code falls
  // through to the stage's file.
  if ((game_flags & kSpellPracticeFlag) != 0 && code) return "eff09" + std::string(*code) + ".anm";
  static constexpr const char* kByStage[9] = {"eff01.anm", "eff02.anm", "eff03.anm", "eff04a.anm", "eff04b.anm",
                                              "eff05.anm", "eff06.anm", "eff07.anm", "eff08.anm"};
  // Stage indices 3 and 4 are the two variants of eff04, so from 4 on the file number equals the
  // index. The remainder keeps larger indices inside the table: 9 gives eff01 again.
  return kByStage[stage_index % 9];
}

TaskRow effects_task_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind, bool is_draw) -> yvex::Result<void, yvex::Error> {
    if (is_draw) return {};
    reset_effect_manager(w.state.effects);
    // Must follow the reset, which puts the setting back to its default.
    w.state.effects.effect_setting = w.state.config.effect_setting;
    const std::string name = effect_anm_name(w.state.game_flags, w.state.spell_card, w.state.stage_index);
    auto loaded = load_world_anm_slot(w, kEffectAnmSlot, name);
    if (!loaded.ok()) {
      YVEX_LOG(Warn, "yvex_core::effect", "{}: {:#}", name, loaded.error());
      return yvex::err(std::move(loaded).error().context(name));
    }
    return {};
  };
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    Sys sys = lend_sys(w, sys_lend::kAll);
    const bool halted = w.state.pause_state != 0 || w.state.continue_request != 0;
    return effect_manager_step(w.state.anm_manager, sys, halted);
  };
  r.draw = [](World&, TaskKind, std::uint8_t) { return TaskResult::Next; };
  r.emit = [](const World& w, TaskKind, std::uint8_t, yvex_out::DrawList& list) { emit_effects(w, list); };
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    // Set-up skips its draw call in the same way, so the reset and the release are not done twice.
    if (from_draw) return;
    reset_effect_manager(w.state.effects);
    release_anm_slot(w.state.anm_manager, w.draw_list, kEffectAnmSlot);
  };
  return r;
}

TaskRow screen_effect_task_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind kind, bool) -> yvex::Result<void, yvex::Error> {
    ScreenEffect& e = screen_effect_slot(w, kind);
    // Counts the tasks that use the slot, whichever value the unused bool has. Teardown counts
    // them down again.
    if (e.state != kScreenEffectFree) ++e.task_count;
    return {};
  };
  r.calc = [](World& w, TaskKind kind, std::uint8_t) { return screen_effect_calc(w, kind.payload); };
  r.draw = [](World& w, TaskKind kind, std::uint8_t) {
    // A non-zero state ends the draw task.
    return screen_effect_slot(w, kind).state == 0 ? TaskResult::Next : TaskResult::Remove;
  };
  r.emit = [](const World& w, TaskKind kind, std::uint8_t, yvex_out::DrawList& list) {
    emit_screen_effect(w, kind.payload, list);
  };
  r.teardown = [](World& w, TaskKind kind, bool, std::uint8_t) {
    ScreenEffect& e = screen_effect_slot(w, kind);
    if (e.state == kScreenEffectFree) return;
    if (e.task_count > 0) --e.task_count;
    // The last task to leave frees the slot for collect_screen_effect_tasks. With two tasks, the
    // first teardown takes the count from 2 to 1 and the slot stays in use.
    if (e.task_count == 0) e.state = kScreenEffectFree;
  };
  return r;
}

}  // namespace yvex_core
