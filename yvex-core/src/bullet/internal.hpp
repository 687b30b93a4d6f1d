#pragma once
// Shared by the bullet manager's pieces.
#include <bit>
#include <cmath>

#include "yvex/numeric.hpp"

#include "yvex_core/bullet.hpp"

namespace yvex_core {

inline constexpr float kFieldWidth = 384.0f, kFieldHeight = 448.0f;

// A direction computed in double precision and kept in f32.
inline Vec2f direction(float angle) {
  const yvex::SinCos r = yvex::sin_cos(static_cast<double>(angle));
  return Vec2f{static_cast<float>(r.cos), static_cast<float>(r.sin)};
}

// The angle from one point to another; straight down when they coincide.
inline float aim_angle(Vec2f from, Vec2f to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  if (dx == 0.0f && dy == 0.0f) return kPi / 2.0f;
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// speed × game speed × (cos angle, sin angle): the bullet's heading remembers the direction of
// the angle it last took.
inline Vec3f bullet_moving(Bullet& b, float speed, float game_speed, float angle) {
  BulletHeading& h = b.heading.value;
  if (std::bit_cast<std::uint32_t>(h.angle) != std::bit_cast<std::uint32_t>(angle)) h = {angle, direction(angle)};
  return Vec3f{speed * game_speed * h.dir.x, speed * game_speed * h.dir.y, 0.0f};
}

// Whether the walk of the bullet's transform entries would apply anything: one at the cursor
// that is not the end of the list and does not wait for the timed ones to end.
inline bool has_pending_transform(const Bullet& b) {
  if (b.cursor >= kPatternTransforms) return false;
  const BulletTransform& e = b.transforms[b.cursor];
  return e.kind != 0 && (e.no_wait != 0 || b.active == 0);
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
