#include "yvex_app/shell/game_view.hpp"

namespace yvex {

GameView view_of(const yvex_core::World& world) {
  const auto& s = world.state;
  GameView v;
  v.scene = s.current_scene < 0 ? 0u : static_cast<std::uint32_t>(s.current_scene);
  v.game_manager = static_cast<bool>(s.game_manager);
  v.flags = s.game_flags;
  v.saves_enabled = s.saves_enabled;
  v.shot = s.shot_type;
  v.difficulty = s.difficulty;
  v.stage = s.stage_index;
  v.replay_object = static_cast<bool>(s.replay);
  v.frame = s.frame_counter;
  return v;
}

bool game_in_progress(const GameView& v) {
  return v.scene == 2 && (v.flags & (game_flags::kDemo | game_flags::kReplay)) == 0 && !v.continue_screen;
}

bool replay_playing(const GameView& v) { return (v.flags & game_flags::kReplay) != 0 && v.replay_object; }

}  // namespace yvex
