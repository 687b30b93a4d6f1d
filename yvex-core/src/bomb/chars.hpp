#pragma once
// The eight characters' bomb behaviours, run by the bomb step.
#include <cstdint>

namespace yvex_core {
struct AnmManager;
struct Player;
struct Sys;
}  // namespace yvex_core

namespace yvex_core::bomb_chars {

void orbs(Player& p, AnmManager& anm, Sys& sys, bool v);
void rings(Player& p, AnmManager& anm, Sys& sys, bool v);
void beams(Player& p, AnmManager& anm, Sys& sys, bool v);
void thrown_option(Player& p, AnmManager& anm, Sys& sys, bool v);
void knives(Player& p, AnmManager& anm, Sys& sys, bool v);
void option_cross(Player& p, AnmManager& anm, Sys& sys, bool v);
void slash(Player& p, AnmManager& anm, Sys& sys, bool v);
void spirals(Player& p, AnmManager& anm, Sys& sys, bool v);

// The tint colour of character 3's death bomb at a timer value, or none (121..220).
bool thrown_option_tint(std::int32_t t, std::uint32_t& colour);

}  // namespace yvex_core::bomb_chars
