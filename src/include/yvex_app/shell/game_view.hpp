#pragma once
// What the shell reads of the World, gathered in one plain record, so every reader sees one
// consistent picture: the scene and flags, the pause and continue menus, the player's counters
// and the spell card.
#include <cstdint>
#include <optional>
#include <string>

#include <yvex_core/game.hpp>

#include "yvex_app/input/touch_input.hpp"

namespace yvex {

namespace game_flags {
inline constexpr std::uint32_t kPractice = 1, kDemo = 2, kReplay = 8, kSpellPractice = 16384;
}

struct PlayerView {
  std::uint8_t state = 0;  // as `PlayerState`: 1 appearing, 2 dying
  std::int64_t score_value = 0;
  std::int32_t misses = 0;
  std::int32_t bombs = 0;
  std::uint8_t continues = 0;
};

struct SpellView {
  bool active = false;
  std::uint32_t number = 0;
  std::string name;  // the game's own text decoded, whatever pack is mounted
  bool captured = false;
};

struct GameView {
  std::uint32_t scene = 0;  // 2 game, 3 next part, 9 ending, 10 restart, 11 game again
  bool game_manager = false;
  std::uint32_t flags = 0;
  bool saves_enabled = true;
  std::uint8_t shot = 0;
  std::int32_t difficulty = 0;
  std::uint64_t stage = 0;
  // While a stage's clear tally waits for a key, the stage that ended: the stage index already
  // names the one that follows.
  std::optional<std::uint64_t> tally_stage;
  bool pause_menu = false;       // the pause menu is asked for or open
  bool continue_screen = false;  // the continue menu is asked for or open
  bool replay_object = false;
  std::optional<PlayerView> player;
  std::optional<SpellView> spell;
  std::uint64_t frame = 0;
  // The World's count of scene switches and the scene the last one was asked for (10 restart and
  // 11 game again are left within their step).
  std::uint32_t scene_switches = 0;
  std::int32_t switched_for = 0;
};

GameView view_of(const yvex_core::World& world);
// The plain values alone (no player, no spell card): cheap enough for every redraw.
GameView scene_view_of(const yvex_core::World& world);
// A stage is being played (scene 2, not a demo or replay, no continue screen).
bool game_in_progress(const GameView& v);
bool replay_playing(const GameView& v);
// What the touch input needs of a stage being played: none in menus and screens, the pause
// and continue menus included.
std::optional<TouchGameContext> touch_game_context(const yvex_core::World& world);

}  // namespace yvex
