// Stand-ins for the calls whose modules land beside these instructions: each leaves the state
// as it was (the instructions around them stay whole), so a script that reaches one runs on.
#include "eclvm/seams.hpp"

#include "yvex_core/enemy.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core::eclvm::seam {

void kill_enemies_in_place(EclContext& ctx, EclVm& vm) {
  with_running_enemy_in_slot(ctx, vm, [&] { (void)kill_enemies(ctx.manager, ctx.anm, ctx.sys, ctx.items); });
}
void bullets_to_points_in_place(EclContext& ctx, EclVm& vm) {
  with_running_enemy_in_slot(ctx, vm, [&] { bullets_to_points(ctx.manager, ctx.anm, ctx.sys, ctx.items); });
}
void settle_card_bonus(EnemyManager& manager, Sys& sys, bool from_hud) {
  yvex_core::settle_card_bonus(manager, from_hud, sys);
}
std::int32_t update_enemy(EnemyManager& manager, std::uint16_t slot, AnmManager& anm, Sys& sys) {
  return yvex_core::update_enemy(manager, slot, anm, sys, item_sink(sys));
}
void remove_enemy_slot(EnemyManager& manager, std::uint16_t slot, Sys& sys) {
  yvex_core::remove_enemy_slot(manager, slot, sys);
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
