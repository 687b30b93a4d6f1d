#pragma once
// What the HUD's sources share.
#include <cstdint>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;
struct HudRequest;

namespace hud_flag {
inline constexpr std::uint32_t kPractice = 0x1, kReplay = 0x8, kStageMayEnd = 0x40, kStageCleared = 0x200,
                               kTimeStop = 0x400, kSpellPractice = 0x4000;
}

// The dialogue part of the set-up: portraits, the stage's dialogue file and the runner's facts.
yvex::Result<void, yvex::Error> hud_setup_dialogue(World& world);
// Whether a dialogue entry runs (the boss bar and timer wait for it).
bool hud_dialogue_running(const World& world);
// Steps the runner (with the player's clock), switches live items to auto-collect while it
// talks, clears the field on its collect request, queues its lines as text sprites and
// answers its requests.
std::vector<HudRequest> hud_step_dialogue(World& world);
// The stage's first card-background script (request kind 8) and its background hide byte,
// set while the stage-clear panel stands finished.
void hud_set_stage_mode(World& world, std::uint64_t mode);
void hud_set_tally_flag(World& world, bool shown);
// The portraits, the text box's backdrop and the runner's sprites.
void emit_hud_dialogue(const World& world, yvex_out::DrawList& list);

}  // namespace yvex_core
