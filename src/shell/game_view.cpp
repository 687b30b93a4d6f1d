#include "yvex_app/shell/game_view.hpp"

#include <algorithm>
#include <limits>

#include <yvex/sjis.hpp>

namespace yvex {
namespace {

PlayerView player_view(const yvex_core::Player& p) {
  PlayerView v;
  v.state = static_cast<std::uint8_t>(p.state);
  v.score_value = static_cast<std::int64_t>(std::min<std::uint64_t>(p.score, std::numeric_limits<std::int64_t>::max()));
  // Deaths, not hits: a hit that a death bomb answers costs no life, and the run statistics
  // count lives lost. The count restarts at a continue, which the statistics take as no event.
  v.misses = p.death_count;
  v.bombs = p.bombs_used;
  v.continues = p.continues;
  return v;
}

// The enemy manager's card state: whether a card runs, which, and whether the last one ended
// captured (set in the step that ends it, so the frame after a card still tells its outcome).
// The name is the game's own text decoded: a translation pack's name for the card is looked
// up where a record is shown, so the records keep one name whatever pack was mounted.
SpellView spell_view(const yvex_core::EnemyManager& m) {
  SpellView v;
  v.captured = m.captured != 0;
  if (m.spell_card) {
    const auto& c = *m.spell_card;
    v.active = true;
    v.number = static_cast<std::uint32_t>(c.card_id);
    v.name = sjis_decode(std::span(reinterpret_cast<const std::uint8_t*>(c.card_name.data()), c.card_name.size()));
  }
  return v;
}

}  // namespace

GameView scene_view_of(const yvex_core::World& world) {
  const auto& s = world.state;
  GameView v;
  v.scene = s.current_scene < 0 ? 0u : static_cast<std::uint32_t>(s.current_scene);
  v.game_manager = static_cast<bool>(s.game_manager);
  v.flags = s.game_flags;
  v.saves_enabled = s.saves_enabled;
  v.shot = s.shot_type;
  v.difficulty = s.difficulty;
  v.stage = s.stage_index;
  // Only phase 3 is the tally's wait; in the phases before it the stage that ended is not yet
  // recorded, and the record still names the last stage end, perhaps of an earlier game.
  if ((s.game_flags & yvex_core::game_flag::kStageEndMask) == 3u << 5) v.tally_stage = s.game_flow.ended_stage;
  v.pause_menu = s.pause_state != 0;
  v.continue_screen = s.continue_request != 0;
  v.replay_object = static_cast<bool>(s.replay);
  v.frame = s.frame_counter;
  v.scene_switches = world.scene_switches;
  v.switched_for = world.switched_for;
  return v;
}

GameView view_of(const yvex_core::World& world) {
  GameView v = scene_view_of(world);
  const auto& s = world.state;
  if (s.player) v.player = player_view(*s.player);
  if (s.enemies) v.spell = spell_view(*s.enemies);
  return v;
}

bool game_in_progress(const GameView& v) {
  return v.scene == 2 && (v.flags & (game_flags::kDemo | game_flags::kReplay)) == 0 && !v.continue_screen;
}

std::optional<TouchGameContext> touch_game_context(const yvex_core::World& world) {
  const auto& s = world.state;
  const auto* p = s.player.get();
  if (!p || s.current_scene != 2 || s.pause_state != 0 || s.continue_request != 0) return std::nullopt;
  TouchGameContext g;
  g.controllable = p->state != yvex_core::PlayerState::Appearing && p->state != yvex_core::PlayerState::Dying &&
                   p->lock_active == 0;
  g.can_shoot = p->dialogue_running == 0;
  g.player_pos = {p->position.x, p->position.y};
  const auto& normal = p->shot_files[0];
  const auto& focused = p->shot_files[1];
  g.speed = {normal.speed, normal.speed_diagonal};
  g.focus_speed = {focused.speed_focused, focused.speed_diagonal_focused};
  g.speed_scale = {p->speed_scale.x, p->speed_scale.y};
  return g;
}

bool replay_playing(const GameView& v) { return (v.flags & game_flags::kReplay) != 0 && v.replay_object; }

}  // namespace yvex
