#pragma once
// What the enemy manager's sources share: slot look-ups, the plain unlink, effect helpers,
// and where the enemy side meets the overlay, the dialogue runner and the stage.
#include <cstdint>

#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"

namespace yvex_core {

struct FieldOverlay;
struct DialogueRunner;
struct BulletManager;
struct Stage;

namespace enemy_detail {
// The record a link names: the running enemy itself when the link names its slot.
Enemy& link_target(EnemyManager& m, Enemy& running, std::uint16_t running_slot, std::uint16_t slot);
}  // namespace enemy_detail

inline Vec3f enemy_abs_pos(const Enemy& e) {
  return Vec3f{e.pos.x + e.origin.x, e.pos.y + e.origin.y, 0.0f};
}

// Leaves the chain and the parent; only an enemy with a parent joins its neighbours.
void unlink_plain(EnemyManager& m, Enemy& e);

// An effect's end request, when it is running.
void end_effect(EffectManager& effects, std::uint64_t index);

// The follow effect of op 174 and of new children: the first free slot of 512..639.
void start_follow_effect(EnemyManager& m, AnmManager& anm, Sys& sys, Enemy& e, const EffectDesc& desc);

// Starts `count` effects of a description in free ring slots found within one search.
void start_ring_effects(EffectManager& effects, AnmManager& anm, GameRng& rng, const EffectDesc& desc,
                        std::int32_t count);

// The phase reset's share of the bullet state: the pattern, automatic fire and rank bonuses.
void reset_bullet_state(Enemy& e);

// The overlay's popups at an enemy's place.
void spawn_score_popup(FieldOverlay& overlay, Vec3f at, std::int32_t value, std::uint32_t colour, float scale);
void push_value_popup(FieldOverlay& overlay, Vec3f at, std::uint32_t value, std::uint32_t colour);
// ---- where the enemy side meets the dialogue runner and the stage ----
bool dialogue_running(const Sys& sys);
// Whether the running dialogue lets the timelines go on (its go-on word).
bool dialogue_go_on(const Sys& sys);
// Starts a dialogue entry with the player's night clock copied into the runner; answers the
// runner's collect request (and clears it).
bool restart_dialogue(Sys& sys, std::int32_t script);
// Op 147: the stage script jumps to label n at its next frame.
void set_stage_jump_signal(Stage& stage, std::int32_t n);

}  // namespace yvex_core
