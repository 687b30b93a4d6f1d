// Stand-ins for the calls whose modules land beside these instructions: each leaves the state
// as it was (the instructions around them stay whole), so a script that reaches one runs on.
#include "eclvm/seams.hpp"

#include "yvex_core/enemy.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core::eclvm::seam {

void kill_enemies_in_place(EclContext&, EclVm&) {}
void bullets_to_points_in_place(EclContext&, EclVm&) {}
void settle_card_bonus(EnemyManager&, Sys&, bool) {}
std::int32_t update_enemy(EnemyManager&, std::uint16_t, AnmManager&, Sys&) { return 0; }
void remove_enemy_slot(EnemyManager& manager, std::uint16_t slot) {
  if (slot < manager.enemies.size() && manager.enemies[slot]) manager.enemies[slot]->flags = 0;
}

void restart_card_background(Stage&, AnmManager&, GameRng&) {}
void end_card_background(Stage&) {}
void set_card_bg_effects(Stage&, std::uint8_t) {}
void stage_interrupt(Sys&, std::int16_t) {}

void spawn_item(Sys&, AnmManager&, Vec3f, std::uint8_t, std::uint8_t) {}
void stop_item_collection(BulletManager&) {}
ItemSink* item_sink(Sys&) { return nullptr; }

std::uint32_t laser_hits_player(Player&, Vec2f, Vec2f, Vec2f, float, AnmManager&, Sys&) { return 0; }

void set_darkness(Sys&, std::int32_t, float) {}
void clear_darkness(Sys&) {}
std::size_t boss_marker_count(const Sys&) { return 0; }
void signal_boss_marker(Sys&, std::size_t, std::int16_t, bool) {}

}  // namespace yvex_core::eclvm::seam
