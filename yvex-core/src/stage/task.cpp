// The stage task: building the stage from its files, its dispatch row, and what the enemy
// scripts do to it.
#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

constexpr char kTaskLog[] = "yvex_core::stage";
constexpr std::uint32_t kTaskSpellPracticeFlag = 0x4000;
constexpr std::uint32_t kReplayFlag = 0x8;
constexpr std::uint64_t kTintAnmSlot = 0;
constexpr std::uint64_t kTintScript = 33;
constexpr std::size_t kEffectSettingByte = 36;

std::atomic<bool> g_catch_up_warned{false};

// The effect setting of the configuration in effect: the replay's during playback.
std::uint8_t effect_setting_in_effect(const WorldState& s) {
  if ((s.game_flags & kReplayFlag) != 0) return s.run_config[kEffectSettingByte];
  return s.config.effect_setting;
}

// The developer setting may ask for any number of steps; all of them would run inside one frame.
std::int32_t capped_catch_up(std::int32_t asked) {
  if (asked <= 0) return 0;
  if (asked > kStageMaxCatchUp) {
    if (!g_catch_up_warned.exchange(true)) {
      YVEX_LOG(Warn, kTaskLog, "stage catch-up of {} steps capped at {}", asked, kStageMaxCatchUp);
    }
    return kStageMaxCatchUp;
  }
  return asked;
}

AnmVm blank_script_sprite() {
  AnmVm vm = empty_anm_vm();
  vm.sprite = -1;
  vm.owner_tag = -1;
  return vm;
}

}  // namespace

float stage_draw_distance(std::uint64_t stage_index) {
  if (stage_index == 5) return 1822500.0f;
  if (stage_index == 6 || stage_index == 7) return 3240000.0f;
  return 1322500.0f;
}

Stage make_stage(std::shared_ptr<const StageData> data, std::uint64_t stage_index) {
  Stage st;
  for (AnmVm& vm : st.script_sprites) vm = blank_script_sprite();
  st.tint_sprite = empty_anm_vm();
  st.object_flags.assign(data->objects.size(), 1);
  st.quad_sprites.assign(static_cast<std::size_t>(data->quad_count), empty_anm_vm());
  st.stage_index = stage_index;
  st.draw_distance = stage_draw_distance(stage_index);
  st.data = std::move(data);
  return st;
}

void start_stage_sprites(Stage& st, AnmManager& anm, GameRng& rng) {
  st.tint_sprite.owner_tag = static_cast<std::int16_t>(kTintScript);
  start_anm_vm(anm, rng, st.tint_sprite, kTintAnmSlot, kTintScript);
  st.tint_sprite.pending_interrupt = 2;
  for (const StageObject& o : st.data->objects) {
    for (const StageQuad& q : o.quads) {
      if (q.sprite >= st.quad_sprites.size()) continue;
      AnmVm& vm = st.quad_sprites[static_cast<std::size_t>(q.sprite)];
      const std::int16_t script = std::max<std::int16_t>(q.script, 0);
      vm.owner_tag = script;
      vm.pos = {};
      vm.pos_offset = {};
      start_anm_vm(anm, rng, vm, kStageAnmSlot, static_cast<std::uint64_t>(script));
    }
  }
}

yvex::Result<void, yvex::Error> new_stage(World& world, std::uint64_t stage_index) {
  if (stage_index > 8) yvex::fatal("new_stage: stage index above 8");
  WorldState& s = world.state;
  const std::string file = stage_file_name(stage_index, (s.game_flags & kTaskSpellPracticeFlag) != 0);
  const std::string background = stage_background_name(stage_index);
  if (!world.content.game_data) return yvex::err(yvex::Error(fmt::format("{}: no game data", file)));
  auto bytes = read_data_file(*world.content.game_data, file);
  if (!bytes.ok()) return yvex::err(yvex::Error(fmt::format("{}: {}", file, bytes.error())));
  auto parsed = parse_std(bytes.value());
  if (!parsed.ok()) return yvex::err(yvex::Error(fmt::format("{}: {}", file, parsed.error())));
  YVEX_CHECK(load_world_anm_slot(world, kStageAnmSlot, background));
  auto data = std::make_shared<const StageData>(std::move(parsed).value());
  Stage st = make_stage(std::move(data), stage_index);
  // The setting is unsigned; a value past the i32 field asks for the most, not for none.
  st.catch_up = static_cast<std::int32_t>(
      std::min<std::uint32_t>(world.session_options.stage_frame, static_cast<std::uint32_t>(kStageMaxCatchUp)));
  st.detail = effect_setting_in_effect(s);
  start_stage_sprites(st, s.anm_manager, s.rng);
  s.stage.emplace(std::move(st));
  const TaskKind kind{TaskKind::Stage};
  YVEX_CHECK(register_task(world, false, 8, 0, kind));
  YVEX_CHECK(register_task(world, true, 6, 0, kind));
  YVEX_CHECK(register_task(world, true, 7, 1, kind));
  YVEX_CHECK(register_task(world, true, 7, 2, kind));
  return {};
}

TaskRow stage_task_row() {
  TaskRow r;
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    WorldState& s = w.state;
    std::uint32_t fog = 0xFF000000u;
    if (s.stage) {
      Stage& st = *s.stage;
      const std::int32_t extra = capped_catch_up(st.catch_up);
      st.catch_up = 0;
      Sys sys = lend_sys(w, sys_lend::kPlayer | sys_lend::kBullets | sys_lend::kDialogue);
      for (std::int32_t i = 0; i <= extra; ++i) stage_calc(st, s.anm_manager, sys);
      fog = st.fog.colour;
    }
    // The fog colour goes out with the frame's commands only when the frame is shown: hidden
    // catch-up frames would otherwise pile it into the next shown list.
    if (w.emit) yvex_out::push_cmd(w.draw_list, yvex_out::DrawCmd{yvex_out::DrawCmd::ClearDepth{fog}});
    return TaskResult::Next;
  };
  r.draw = [](World& w, TaskKind, std::uint8_t value) {
    if (Stage* st = w.state.stage.get()) stage_draw(w, *st, value);
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t value, yvex_out::DrawList& list) { emit_stage(w, value, list); };
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    if (!from_draw) release_anm_slot(w.state.anm_manager, w.draw_list, kStageAnmSlot);
  };
  return r;
}

// ---- what the enemy scripts do to the stage ----

void set_stage_signal(Stage& stage, std::int32_t label) { stage.signal = label; }

void send_stage_interrupt(Stage& stage, std::int16_t interrupt) {
  const std::size_t n = std::min<std::size_t>(stage.spell_sprites.size(), 2);
  for (std::size_t i = 0; i < n; ++i) stage.spell_sprites[i].pending_interrupt = interrupt;
}

void restart_card_background(Stage& stage, AnmManager& anm, GameRng& rng) {
  stage.background_mode = 1;
  stage.mode_counter = 0;
  stage.spell_flag = 0;
  std::vector<AnmVm> sprites;
  // The count comes from the HUD's request or the stage's default of 2; a slot holds at most
  // as many scripts as its file, so more sprites than that would only be empty ones.
  const std::uint64_t count = std::min<std::uint64_t>(stage.spell_sprite_count, 256);
  sprites.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    AnmVm vm = empty_anm_vm();
    const std::uint64_t script = stage.first_spell_script + i;
    vm.owner_tag = static_cast<std::int16_t>(script);
    start_anm_vm(anm, rng, vm, kCardBackgroundAnmSlot, script);
    sprites.push_back(vm);
  }
  stage.spell_sprites = std::move(sprites);
}

void end_card_background(Stage& stage) {
  stage.background_mode = 0;
  stage.spell_sprites.clear();
}

void start_card_background_effects(Stage* stage, EffectManager& effects, AnmManager& anm, GameRng& rng,
                                   std::uint8_t type, std::uint16_t script, Vec3f position) {
  if (stage) stage->spell_flag = 1;
  start_native_effects(effects, anm, rng, type, script, position);
}

}  // namespace yvex_core
