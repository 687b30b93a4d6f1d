// The enemy manager's construction from the stage's files, its task row, and where the enemy
// side meets the overlay, the dialogue runner and the stage.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "enemy/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/content.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"
#include "yvex_formats/game_keys_world.hpp"

namespace yvex_core {

namespace {

// Builds an enemy manager from a stage's script and sprite files and drives it from a task row.
// new_enemy_manager chooses the file names, parses the script, loads the sprite slots, stores the
// manager in the world state and only then registers its tasks. The calc callback runs the
// catch-up frames once, then one ordinary frame, and afterwards passes the player's game_over on
// as a continue request. The draw and emit callbacks deal with the sprites, and teardown releases
// the two slots. The short functions at the end forward to the overlay, dialogue and stage code.
constexpr const char* kStageNames[9] = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8"};
// Indexed by card number minus 205, giving an index into kStageNames: card 208 reads entry 3,
// which is 5, and so the stage name "5".
constexpr std::uint64_t kPracticeStages[11] = {0, 1, 2, 5, 6, 7, 8, 5, 8, 3, 4};

constexpr std::int32_t kStageValues[6][4] = {{2000, 2500, 2700, 3000}, {6500, 7200, 7200, 7200},
                                             {7500, 8500, 8800, 8800}, {9999, 9999, 9999, 9999},
                                             {7500, 8500, 8500, 8500}, {9999, 9999, 9999, 9999}};

// The catch-up of the `stage_frame` setting runs inside one frame; beyond this many frames a
// stage has long ended, so more would only stall the program.
constexpr std::int32_t kFastForwardCap = 216000;

// The order of the tests guards the table, which has six rows: indices 6 and up never reach it.
// Difficulty is held to the four columns, so 4 on stage index 0 reads the last one, 3000.
std::int32_t stage_value(std::uint64_t stage_index, std::int32_t difficulty, bool practice) {
  if (practice) return 0;
  if (stage_index == 8) return 10;
  if (stage_index >= 6) return 0;
  return kStageValues[stage_index][std::clamp(difficulty, 0, 3)];
}

std::int32_t fast_forward(std::uint32_t stage_frame) {
  // Compared while still unsigned, so a huge setting is capped instead of turning into a negative
  // count in the cast.
  if (stage_frame > static_cast<std::uint32_t>(kFastForwardCap)) {
    YVEX_LOG(Warn, "yvex_core::enemy", "stage_frame {} capped at {}", stage_frame, kFastForwardCap);
    return kFastForwardCap;
  }
  return static_cast<std::int32_t>(stage_frame);
}

std::int32_t damage_setting(std::uint32_t enemy_dmg) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(enemy_dmg, 0x7FFFFFFF));
}

}  // namespace

// Without bit 14 the stage alone decides: index 3 gives ecldata4a.ecl and stg4aenm.anm. With it
// the card is tried first, 205 to 215 through kPracticeStages, then any card that has a code, and
// the stage's sp script is what remains. An index above 8 stops the program before the name table
// is read.
EnemyFileNames enemy_file_names(std::uint32_t game_flags, std::uint16_t card, std::uint64_t stage_index) {
  if (stage_index > 8) yvex::fatal(fmt::format("stage index {} out of range", stage_index));
  const std::string stage = kStageNames[stage_index];
  if (!(game_flags & (1u << 14))) return {fmt::format("ecldata{}.ecl", stage), fmt::format("stg{}enm.anm", stage)};
  if (card >= 205 && card <= 215) {
    const std::string s = kStageNames[kPracticeStages[card - 205]];
    return {fmt::format("ecldata{}sp.ecl", s), fmt::format("stg{}enm.anm", s)};
  }
  if (const auto code = yvex_formats::game_keys::practice_card_code(card)) {
    return {fmt::format("ecldata_{}.ecl", *code), fmt::format("stgenm_{}.anm", *code)};
  }
  return {fmt::format("ecldata{}sp.ecl", stage), fmt::format("stg{}enm.anm", stage)};
}

yvex::Result<void, yvex::Error> new_enemy_manager(World& world, std::uint64_t stage_index, std::int32_t difficulty) {
  WorldState& s = world.state;
  const EnemyFileNames names = enemy_file_names(s.game_flags, s.spell_card, stage_index);
  // The script is read and parsed before any sprite file is loaded, so a missing or broken one
  // returns an error naming the file and leaves slots 7 and 8 alone.
  auto bytes = read_data_file(*world.content.game_data, names.ecl);
  if (!bytes.ok()) return yvex::err(yvex::with_context(bytes.error(), names.ecl));
  auto file = yvex_formats::parse_ecl(std::move(bytes.value()));
  if (!file.ok()) return yvex::err(yvex::with_context(file.error(), names.ecl));
  YVEX_CHECK(load_world_anm_slot(world, 7, "enemy.anm"));
  YVEX_CHECK(load_world_anm_slot(world, 8, names.anm));
  s.counter_a = 0;
  if (!s.player) yvex::fatal("player");
  Player& player = *s.player;
  player.difficulty = difficulty;

  EnemyManager m = make_enemy_manager(std::move(file.value()), difficulty);
  const bool practice = (s.game_flags & (1u << 14)) != 0;
  m.player_pos = player.position;
  m.stage_index = stage_index;
  m.practice_card = s.spell_card;
  m.damage_per_frame = damage_setting(world.session_options.enemy_dmg);
  m.fast_forward_frames = fast_forward(world.session_options.stage_frame);
  m.template_enemy->shot_tally = player.shot_files[0].drop_step;
  player.stage_value = stage_value(stage_index, difficulty, practice);
  player.manager_counters = {};
  // The starting values are 0 to 2 and 0 to 7. Both draws advance the world's generator, so adding
  // or removing one here shifts the random numbers that follow.
  m.drop_counter = static_cast<std::uint16_t>(rng_next(s.rng) % 3);
  m.drop_cursor = static_cast<std::uint16_t>(rng_next(s.rng) & 7);
  s.enemies.emplace(std::move(m));
  YVEX_CHECK(register_task(world, false, 11, 0, TaskKind{TaskKind::Enemies}));
  YVEX_CHECK(register_task(world, true, 8, 0, TaskKind{TaskKind::Enemies}));
  YVEX_CHECK(register_task(world, true, 11, 1, TaskKind{TaskKind::Enemies}));
  return {};
}

void settle_world_card_bonus(World& w) {
  if (!w.state.enemies) return;
  Sys sys = lend_sys(w, sys_lend::kAll);
  settle_card_bonus(*w.state.enemies, true, sys);
}

namespace {


void enemies_calc(World& w) {
  WorldState& s = w.state;
  // Drops go to the bullet manager's store; without one nothing drops.
  std::optional<ItemListSink> sink;
  if (s.bullets) sink.emplace(s.bullets->items);
  ItemSink* items = sink ? &*sink : nullptr;
  run_borrowed(s.enemies, "enemy manager", [&](EnemyManager& m) {
    const std::int32_t k = m.fast_forward_frames;
    // Zeroed before the loop, so the catch-up happens in one calc and later calls run a single
    // frame.
    m.fast_forward_frames = 0;
    for (std::int32_t i = 0; i < k; ++i) {
      Sys sys = lend_sys(w, sys_lend::kAll);
      enemy_manager_calc(m, s.anm_manager, sys, items);
      // Catch-up frames step the bullets right after the enemies, because no other task gets a
      // turn between passes of this loop. The ordinary frame after the loop has no such step.
      run_borrowed(s.bullets, "bullet manager", [&](BulletManager& b) {
        Sys bsys = lend_sys(w, sys_lend::kPlayer | sys_lend::kStage | sys_lend::kDialogue);
        bullet_manager_calc(b, s.anm_manager, bsys);
        return 0;
      });
    }
    Sys sys = lend_sys(w, sys_lend::kAll);
    enemy_manager_calc(m, s.anm_manager, sys, items);
    return 0;
  });
  run_borrowed(s.player, "no player in this Sys", [&](Player& p) {
    // Moved rather than copied: clearing game_over makes one game over raise one continue request.
    if (p.game_over) {
      p.game_over = 0;
      s.continue_request = 1;
    }
    return 0;
  });
}

}  // namespace

TaskRow enemies_task_row() {
  TaskRow r;
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    enemies_calc(w);
    return TaskResult::Next;
  };
  r.draw = [](World& w, TaskKind, std::uint8_t value) {
    if (!w.state.player) yvex::fatal("player");
    run_borrowed(w.state.enemies, "enemy manager", [&](EnemyManager& m) {
      place_enemy_sprites(m, value);
      return 0;
    });
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t value, yvex_out::DrawList& list) { emit_enemies(w, value, list); };
  // The stage's two enemy sprite files go with the manager.
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t) {
    // The draw side does nothing here, so its teardown does not release the slots a second time.
    if (from_draw) return;
    for (std::uint64_t slot : {7, 8}) release_anm_slot(w.state.anm_manager, w.draw_list, slot);
  };
  return r;
}

// ---- where the enemy side meets the overlay, the dialogue runner and the stage ----

void spawn_score_popup(FieldOverlay& overlay, Vec3f at, std::int32_t value, std::uint32_t colour, float scale) {
  // Resolves to the overload that takes x and y separately, not to itself; z is dropped.
  spawn_score_popup(overlay, at.x, at.y, value, colour, scale);
}
void push_value_popup(FieldOverlay& overlay, Vec3f at, std::uint32_t value, std::uint32_t colour) {
  push_value_popup(overlay, at.x, at.y, static_cast<std::int32_t>(value), colour);
}
bool dialogue_running(const Sys& sys) { return sys.dialogue && dialogue_running(*sys.dialogue); }
// The runner's hold counter is the go-on word: its script raises it where the stage may move on
// while the text still shows.
bool dialogue_go_on(const Sys& sys) { return sys.dialogue && sys.dialogue->hold != 0; }
bool restart_dialogue(Sys& sys, std::int32_t script) {
  DialogueRunner& runner = sys_dialogue(sys);
  runner.clock = sys_player(sys).night_clock;
  (void)restart_dialogue_runner(runner, script);
  // Read before it is cleared, so one request is answered once.
  const bool collect = runner.collect_request == 1;
  runner.collect_request = 0;
  return collect;
}
void set_stage_jump_signal(Stage& stage, std::int32_t n) { set_stage_signal(stage, n); }

}  // namespace yvex_core
