#pragma once
// Calls from the bullet, spell-card, boss and native instructions into modules that are being
// built beside them (the enemy manager's frame and kills, the stage's card background, the
// item store, the laser hit test, the overlay's darkness and boss markers). Each is one entry
// here so that the instructions read as they will stay; until the owning module lands, the
// body is the smallest stand-in that keeps every caller's state sound (mostly: nothing).
#include <cstddef>
#include <cstdint>

#include "yvex_core/eclvm.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_core {
struct BulletManager;
struct GameRng;
struct ItemSink;
struct Player;
struct Stage;
}  // namespace yvex_core

namespace yvex_core::eclvm::seam {

// ---- the enemy manager ----
// `kill_enemies` with the running enemy (and its main script state) back in its slot for the
// call; the script goes on with the next instruction whatever the kill did (op 95).
void kill_enemies_in_place(EclContext& ctx, EclVm& vm);
// The card end's turning of bullets into points, ending the lasers and killing the other
// enemies, seen with the running enemy in its slot (op 123).
void bullets_to_points_in_place(EclContext& ctx, EclVm& vm);
// Pays a card result still pending.
void settle_card_bonus(EnemyManager& manager, Sys& sys, bool from_hud);
// One frame of the enemy in `slot`; −1 when it was deleted.
std::int32_t update_enemy(EnemyManager& manager, std::uint16_t slot, AnmManager& anm, Sys& sys);
void remove_enemy_slot(EnemyManager& manager, std::uint16_t slot, Sys& sys);

// ---- the stage ----
void restart_card_background(Stage& stage, AnmManager& anm, GameRng& rng);
// The card end: the card-background flag cleared and its sprite list emptied.
void end_card_background(Stage& stage);
void set_card_bg_effects(Stage& stage, std::uint8_t on);
// Interrupt `n` to the first two card-background sprites, when the Sys holds a stage that
// has them.
void stage_interrupt(Sys& sys, std::int16_t n);

// ---- items ----
void spawn_item(Sys& sys, AnmManager& anm, Vec3f pos, std::uint8_t type, std::uint8_t flag);
// Items flying to the player fall again (after the player was hit).
void stop_item_collection(BulletManager& bullets);
// Where the bullet cancels drop their items; nullptr drops nothing.
ItemSink* item_sink(Sys& sys);

// ---- the laser hit test of the player ----
// The item count of a graze of the rectangle `centre` ± `size`/2 turned by `angle` about
// `origin`; 0 on a miss or a hit (which calls `player_hit`).
std::uint32_t laser_hits_player(Player& player, Vec2f centre, Vec2f size, Vec2f origin, float angle, AnmManager& anm,
                                Sys& sys);

// ---- the overlay ----
void set_darkness(Sys& sys, std::int32_t alpha, float half_size);
void clear_darkness(Sys& sys);
std::size_t boss_marker_count(const Sys& sys);
// Sends marker `n` an interrupt; `park` moves it to (−999, −999, 0).
void signal_boss_marker(Sys& sys, std::size_t n, std::int16_t interrupt, bool park);

}  // namespace yvex_core::eclvm::seam
