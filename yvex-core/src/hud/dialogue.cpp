// Where the HUD meets the dialogue runner and the stage task: the runner's part of the set-up,
// its frame step with the requests it leaves, and the portraits and box it draws.
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "hud/internal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

constexpr std::uint64_t kPortraitSlot = 16;

void runner_facts(World& w, DialogueRunner& r) {
  WorldState& s = w.state;
  r.stage = s.stage_index % 9;
  r.clock = 0;
  r.shot_type = s.shot_type;
  // No setting asks for a fixed route.
  r.fixed_route = 0;
  r.replay_route_known = 0;
  r.replay_route = 0;
  const auto& rec = s.score_record.replay_record;
  if ((s.game_flags & hud_flag::kReplay) != 0 && rec) {
    if (rec->info.size() > 180) {
      r.replay_route_known = 1;
      r.replay_route = rec->info[180];
    } else {
      // A short header from outside data leaves the route to the live rule.
      YVEX_LOG(Warn, "yvex_core::hud", "replay header of {} bytes holds no route byte", rec->info.size());
    }
  }
  const RouteClearBits bits = route_clear_bits(s.first_clear, s.second_clear, s.shot_type);
  r.cleared_a = bits.cleared_a;
  r.cleared_b = bits.cleared_b;
}

void emit_portrait(const AnmManager& anm, yvex_out::DrawList& list, const AnmVm& vm) {
  if (!vm.script || !vm_shown(vm) || vm_alpha(vm) == 0 || vm.has_sprite == 0) return;
  emit_anm_vm(anm, list, vm, 0, vm.pos.z, anm.draw_offset);
}

void clear_field_for_dialogue(World& w) {
  WorldState& s = w.state;
  std::optional<ItemListSink> sink;
  if (s.bullets) sink.emplace(s.bullets->items);
  run_borrowed(s.enemies, "no enemy manager", [&](EnemyManager& m) {
    Sys sys = lend_sys(w, sys_lend::kAll);
    clear_bullets_and_collect_items(m, s.anm_manager, sys, sink ? &*sink : nullptr);
    return 0;
  });
}

}  // namespace

yvex::Result<void, yvex::Error> hud_setup_dialogue(World& w) {
  WorldState& s = w.state;
  const std::uint64_t g = s.stage_index % 9;
  const bool sp = (s.game_flags & hud_flag::kSpellPractice) != 0;
  const auto portraits = stage_image_stem(g, s.shot_type, sp, s.spell_card);
  for (std::size_t i = 0; i < portraits.size(); ++i) {
    release_anm_slot(s.anm_manager, w.draw_list, kPortraitSlot + i);
    if (portraits[i]) YVEX_CHECK(load_world_anm_slot(w, kPortraitSlot + i, *portraits[i]));
  }
  if (!s.dialogue) return yvex::err(yvex::Error("HUD loaded without its dialogue"));
  if (!sp) {
    if (!w.content.game_data) return yvex::err(yvex::Error("no game data"));
    const std::string name = dialogue_stem(g, s.shot_type) + ".dat";
    YVEX_TRY(auto file, load_data_file(*w.content.game_data, w.content.mounted_pack.get(), name));
    auto parsed = yvex_formats::parse_msg(std::move(file.bytes));
    if (!parsed.ok()) return yvex::err(yvex::Error(fmt::format("{}: {}", name, parsed.error().display())));
    s.dialogue->script = std::make_shared<const yvex_formats::MsgFile>(std::move(parsed).value());
  }
  runner_facts(w, *s.dialogue);
  return {};
}

bool hud_dialogue_running(const World& w) { return w.state.dialogue && dialogue_running(*w.state.dialogue); }

std::vector<HudRequest> hud_step_dialogue(World& w) {
  WorldState& s = w.state;
  if (!s.dialogue) return {};
  DialogueRunner& r = *s.dialogue;
  if (s.player) r.clock = s.player->night_clock;
  if (dialogue_running(r)) step_world_dialogue(w);
  if (r.route_made) {
    // A recording keeps the decision in its route byte; playback read it from there.
    auto& rec = s.score_record.replay_record;
    if ((s.game_flags & hud_flag::kReplay) == 0 && rec && rec->info.size() > yvex_formats::kReplayInfoRoute) {
      rec->info[yvex_formats::kReplayInfoRoute] = *r.route_made;
    }
    r.route_made.reset();
  }
  // Nothing is left lying on the field while the characters talk (unless the player is dying).
  if (dialogue_running(r) && s.player && s.player->state != PlayerState::Dying && s.bullets) {
    collect_all_items(s.bullets->items);
  }
  // A start the runner made itself (its route choice) clears the field as the enemy side's
  // own starts do.
  if (r.collect_request == 1) {
    r.collect_request = 0;
    clear_field_for_dialogue(w);
  }
  std::vector<HudRequest> requests = std::move(r.requests);
  r.requests.clear();
  queue_hud_text_sprites(w);
  return requests;
}

// The stage is there whenever the HUD runs a game; a HUD stepped on its own leaves these out.
void hud_set_stage_mode(World& w, std::uint64_t mode) {
  if (w.state.stage) w.state.stage->first_spell_script = mode;
}

void hud_set_tally_flag(World& w, bool shown) {
  if (w.state.stage) w.state.stage->spell_practice_hide = shown ? 1 : 0;
}

void emit_hud_dialogue(const World& w, yvex_out::DrawList& list) {
  const DialogueRunner& r = *w.state.dialogue;
  const AnmManager& anm = w.state.anm_manager;
  for (std::size_t pair = 0; pair < 4; pair += 2) {
    const AnmVm& a = r.vms[pair];
    const AnmVm& b = r.vms[pair + 1];
    // Within a pair the farther portrait goes first.
    if (a.pos.z >= b.pos.z) {
      emit_portrait(anm, list, a);
      emit_portrait(anm, list, b);
    } else {
      emit_portrait(anm, list, b);
      emit_portrait(anm, list, a);
    }
  }
  if (r.backdrop != 0) {
    const float grow = 48.0f * static_cast<float>(std::min(r.time, 60)) / 60.0f;
    emit_gradient_quad(list, 48.0f, 384.5f, 400.5f, 384.5f + grow, 0xd0000000u, 0x90000000u, 0.0f);
  }
  for (std::size_t i = kFirstLineBoxVm; i < kDialogueVms; ++i) {
    if (r.vms[i].script) emit_anm_vm(anm, list, r.vms[i], 0, r.vms[i].pos.z, anm.draw_offset);
  }
}

}  // namespace yvex_core
