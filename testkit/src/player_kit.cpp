/*
 * Prepares a world that holds one player and drives that player directly, without a full game
 * step. player_world must come first, since stepping and the death-bomb set-up both dereference
 * the player it creates. Both then borrow the world's parts through player_sys for a single call.
 */
#include "yvex_testkit/player_kit.hpp"

#include "yvex_testkit/playfield.hpp"

namespace yvex_testkit {

using namespace yvex_core;

// One level with limit 999 holds the whole list of entries.
ShotFile shot_file_of(std::vector<ShotEntry> entries) {
  ShotFile f;
  ShotLevel level;
  level.power_limit = 999;
  level.entries = std::move(entries);
  f.levels.push_back(std::move(level));
  return f;
}

ShotEntry straight_shot(std::int16_t period, std::int16_t damage) {
  ShotEntry e;
  e.period = period;
  e.phase = 0;
  e.size = {8, 16};
  // This is -pi/2 radians, a quarter turn.
  e.angle = -1.5707964f;
  e.speed = 8;
  e.fire_mode = 2;
  e.damage = damage;
  e.hit_mode = 1;
  e.script = 1;
  return e;
}

World player_world(std::uint8_t shot_type) {
  World w;
  const std::vector<SpriteScriptShape> scripts = effect_scripts();
  w.state.anm_manager.slots[5] = sprite_script_slot(scripts, 4);
  w.state.anm_manager.slots[6] = sprite_script_slot(scripts, 4);
  w.state.shot_type = shot_type;
  Player p = new_player(shot_type, w.state.game_flags);
  p.shot_files[0] = shot_file_of({straight_shot()});
  p.shot_files[1] = shot_file_of({straight_shot()});
  w.state.player.emplace(std::move(p));
  w.state.rank = RankState{10, 16, 8, 0};
  return w;
}

Sys player_sys(World& w) { return lend_sys(w, sys_lend::kStage | sys_lend::kDialogue); }

void step_player(World& w, std::uint16_t keys, ItemList* items) {
  WorldState& s = w.state;
  // The old word must be saved before it is overwritten, or a new press would look held: keys 0
  // then 1 reach player_calc as {1, 0}.
  s.play_keys_previous = s.play_keys;
  s.play_keys = keys;
  Sys sys = player_sys(w);
  player_calc(*s.player, s.anm_manager, PlayerKeys{keys, static_cast<std::uint16_t>(s.play_keys_previous)}, items,
              sys);
}

void make_normal(Player& p) {
  p.state = PlayerState::Normal;
  p.state_timer = FrameClock{-999, 0.0f, 0};
  p.active_char = 0;
  p.position = {192, 384, 0.49f};
  p.death_bomb_window = p.shot_files[0].death_bomb_max;
}

void start_death_bomb(World& w, std::uint8_t active_char, std::int32_t window) {
  Player& p = *w.state.player;
  // This has to run before the lines below, because it resets active_char to 0 and the window to
  // the shot file's value.
  make_normal(p);
  p.active_char = active_char;
  p.death_flag = 1;
  p.bombs = 3.0f;
  p.death_bomb_window = window;
  Sys sys = player_sys(w);
  update_game_from_player(p, w.state.anm_manager, sys);
}

}  // namespace yvex_testkit
