// The game side of a bomb start: the bomb is spent, the generator drawn and the bomb's fields
// set; the player's step then runs the bomb's first frame.
#include <algorithm>

#include "../player_fx.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/gamemgr.hpp"

namespace yvex_core {

using namespace pfx;

void update_game_from_player(Player& p, AnmManager& anm, Sys& sys) {
  p.bomb_request = 0;
  sys.hud_state.state_b = 2;
  std::uint64_t kind = kForcedBomb;
  if ((sys.game_flags & game_flag::kFreeBombs) == 0) {
    p.sprite.flags &= ~anm_flag::kColour2;
    Effect& hit = effect_at(sys.effects, effect_slot::kPlayerHit);
    if (hit.active) hit.active = 0;
    sys.game_flags &= ~game_flag::kTimeStop;
    anm.global_colour = 0x80808080;
    anm.colour_modulation = 0;
    if (p.death_flag) {
      // A bomb in the death window spends every bomb left and draws four numbers in all,
      // whatever the bombs in stock and however the bomb was started.
      kind = p.active_char == 0 ? 3 : 2;
      p.bombs_spent = yvex::f32_to_i32(p.bombs);
      p.bombs = 0.0f;
      p.death_bombs_used = yvex::wrap_add(p.death_bombs_used, 1);
    } else {
      kind = p.active_char != 0 ? 1 : 0;
      p.bombs -= 1.0f;
      draw4(sys.rng);
      p.normal_bombs_used = yvex::wrap_add(p.normal_bombs_used, 1);
    }
    p.bombs_used = yvex::wrap_add(p.bombs_used, 1);
    draw4(sys.rng);
  }
  if (p.bomb_override) kind = *p.bomb_override;
  p.death_flag = 0;
  p.bomb_active = 1;
  p.bombed = 1;
  p.bomb_serial = yvex::wrap_add(p.bomb_serial, 1);
  p.bomb_kind = kind;
  YVEX_LOG(Info, "yvex_core::player", "bomb {} at frame {}", kind, p.frame);
  p.bomb_timer = kFreshClock;
  p.bomb_duration = 999;
  p.bomb_char = bomb_character(p.shot_type, kind);
  p.rank_shadow = yvex::wrap_sub(p.rank_shadow, 200);
  player_adjust_rank(sys.rank, -200);
  // The death-bomb window doubles as the bomb-start counter: each start gives it six frames,
  // up to the shot file's limit.
  p.death_bomb_window = std::min(yvex::wrap_add(p.death_bomb_window, 6), p.shot_files[0].death_bomb_max);
}

}  // namespace yvex_core
