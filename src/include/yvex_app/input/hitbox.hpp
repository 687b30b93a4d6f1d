#pragma once
// The collision shapes of the running game as outlines for the hit-box viewer, read from the
// World once per rendered frame before it draws. The list is reused: a steady scene allocates
// nothing once warm.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <yvex_core/game.hpp>

namespace yvex {

// Indexes into the viewer's styles.
namespace hitbox_kind {
inline constexpr std::uint8_t kPlayer = 0, kGraze = 1, kItem = 2, kBullet = 3, kLaser = 4, kEnemy = 5,
                              kEnemySecond = 6, kEnemyContact = 7;
}

struct HitboxPoint {
  float x = 0, y = 0;
  bool operator==(const HitboxPoint&) const = default;
};

struct HitboxShape {
  std::array<HitboxPoint, 4> corners{};  // play-field coordinates, in drawing order
  std::uint8_t kind = 0;
  bool operator==(const HitboxShape&) const = default;
};

enum class HitboxMode : std::uint8_t { Off = 0, Player = 1, All = 2 };

HitboxMode next_hitbox_mode(HitboxMode mode);
std::string_view hitbox_mode_name(HitboxMode mode);

// Empties `out` and fills it in drawing order; never changes the world.
void collect_hitboxes(const yvex_core::World& world, HitboxMode mode, std::vector<HitboxShape>& out);

}  // namespace yvex
