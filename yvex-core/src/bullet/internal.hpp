#pragma once
// Shared by the bullet manager's pieces.
#include <cmath>

#include "yvex_core/bullet.hpp"

namespace yvex_core {

inline constexpr float kFieldWidth = 384.0f, kFieldHeight = 448.0f;

// A direction computed in double precision and kept in f32.
inline Vec2f direction(float angle) {
  const double a = static_cast<double>(angle);
  return Vec2f{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
}

// The angle from one point to another; straight down when they coincide.
inline float aim_angle(Vec2f from, Vec2f to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  if (dx == 0.0f && dy == 0.0f) return kPi / 2.0f;
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

inline Vec3f moving(float speed, float game_speed, float angle) {
  const Vec2f d = direction(angle);
  return Vec3f{speed * game_speed * d.x, speed * game_speed * d.y, 0.0f};
}

inline void mark_taken(BulletManager& m, std::size_t q) { m.taken.value[q / 64] |= std::uint64_t{1} << (q % 64); }
inline void mark_free(BulletManager& m, std::size_t q) { m.taken.value[q / 64] &= ~(std::uint64_t{1} << (q % 64)); }

// Shows the sprite `offset` after the current one when the slot has it; a sprite number that
// would be negative or past the table keeps the current sprite.
void show_sprite_offset(const AnmManager& anm, AnmVm& vm, std::int32_t offset);

// The bullet-step drop of the player's zone item type: type 9 gives two gauge items.
void zone_drop(ItemList& items, AnmManager& anm, GameRng& rng, const Player& player, Vec3f pos);

// A hit on the player this frame turns the homing items back to falling, once.
void clear_homing_after_hit(Player& player, ItemSink* items);

void spawning_step(BulletManager& m, AnmManager& anm, std::uint16_t index, Player& player, Sys& sys);
void fading_step(BulletManager& m, AnmManager& anm, std::uint16_t index, GameRng& rng);

}  // namespace yvex_core
