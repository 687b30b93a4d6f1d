#pragma once
// The bullet manager: bullets, lasers, items and graze; the bullet pattern that enemies fill
// and fire.
#include <array>
#include <cstdint>
#include <vector>

#include "yvex_core/fmath.hpp"

namespace yvex_core {

// One entry of a pattern's transform list, copied into every bullet the pattern makes.
struct BulletTransform {
  float a = 0, b = 0;
  std::int32_t c = 0, d = 0;
  std::uint32_t kind = 0;  // one bit naming the transform; 0 ends the list
  std::uint32_t no_wait = 0;
  bool operator==(const BulletTransform&) const = default;
};
// The enemy scripts' name for a transform entry.
using BulletStep = BulletTransform;

inline constexpr std::size_t kPatternTransforms = 18;

struct BulletPattern {
  std::array<BulletTransform, kPatternTransforms> transforms{};
  Vec3f pos;  // z is kept but not used by firing
  float angle1 = 0, angle2 = 0;
  float speed1 = 0, speed2 = 0;
  std::uint32_t flags = 0;
  std::int32_t sound = 7;             // played with flag 0x200
  std::int32_t transform_sound = 25;  // the bullets' sound for transforms
  std::int32_t first_transform = 0;
  std::int16_t bullet_type = 0;
  std::int16_t colour = 0;
  std::int16_t ways = 0;
  std::int16_t layers = 0;
  std::uint16_t aim_mode = 0;
  std::uint16_t pattern_extra = 0;
  bool operator==(const BulletPattern&) const = default;
};

// Item types that the scripts count.
inline constexpr std::uint8_t kGaugeItemType = 7;

struct Item {
  std::uint8_t live = 0;
  std::uint8_t type = 0;
  bool operator==(const Item&) const = default;
};

struct ItemList {
  std::vector<Item> items;
  bool operator==(const ItemList&) const = default;
};

// Owned by the World in a box; its other fields and logic arrive with the subsystem that runs it.
struct BulletManager {
  ItemList items;
  bool operator==(const BulletManager&) const = default;
};

}  // namespace yvex_core
