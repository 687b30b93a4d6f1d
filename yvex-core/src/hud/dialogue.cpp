// Where the HUD meets the dialogue runner and the stage task.
#include "hud/internal.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"

namespace yvex_core {

yvex::Result<void, yvex::Error> hud_setup_dialogue(World& w) {
  if (!w.state.dialogue) return yvex::err(yvex::Error("HUD loaded without its dialogue"));
  return {};
}

bool hud_dialogue_running(const World&) { return false; }

std::vector<HudRequest> hud_step_dialogue(World&) { return {}; }

void hud_set_stage_mode(World&, std::uint64_t) {}

void hud_set_tally_flag(World&, bool) {}

void emit_hud_dialogue(const World&, yvex_out::DrawList&) {}

// Until the game flow keeps the table's best score, the panel shows the player's own.
std::uint64_t hud_high_score(const World& w) { return w.state.player ? w.state.player->score_shown : 0; }

}  // namespace yvex_core
