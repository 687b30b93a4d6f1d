#pragma once
// The player's shots: the entries of the two shot files, the 128 shot records and the three
// laser slots, firing and moving, and the damage the shots and damage zones deal to an enemy.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "yvex_core/anmvm.hpp"
#include "yvex_core/derived.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_formats {
struct ShotRecord;
struct ShotTable;
}  // namespace yvex_formats

namespace yvex_core {

struct AnmManager;
struct EffectManager;
struct GameRng;
struct ItemList;
struct Player;
struct SeRequest;
struct Sys;

// One entry of a shot level, the 56-byte record of the file.
struct ShotEntry {
  Vec2f offset;
  Vec2f size;
  float angle = 0;
  float speed = 0;
  std::int32_t fire_mode = 0;
  std::int32_t behaviour = 0;
  std::int32_t trail = 0;
  std::int32_t hit_mode = 0;
  std::int16_t period = 0;
  std::int16_t phase = 0;
  std::int16_t damage = 0;
  std::int16_t gauge_bonus = 0;
  std::uint16_t option = 0;  // 1..4: option 0..3; anything else: the player
  std::int16_t shot_class = 0;
  std::int16_t script = 0;
  std::int16_t sound = -1;  // −1: none
  bool operator==(const ShotEntry&) const = default;
};

struct ShotLevel {
  std::vector<ShotEntry> entries;
  std::int32_t power_limit = 0;
  bool operator==(const ShotLevel&) const = default;
};

// One parsed shot file. The four values the header leaves to the player's other users: the
// homing speed and collection line of the items, the damage per dropped item of the shots and
// the item speed factor.
struct ShotFile {
  std::vector<ShotLevel> levels;
  float bombs_per_life = 3.0f;
  std::int32_t death_bomb_max = 18;
  float hit_size = 1.65f;
  float graze_size = 2.8f;
  float homing_speed = 10.0f;
  float item_size = 24.0f;
  float collection_line = 128.0f;
  std::int32_t drop_step = 0;
  float speed = 4.0f;
  float speed_focused = 2.0f;
  float speed_diagonal = 2.828427f;
  float speed_diagonal_focused = 1.4142135f;
  float item_speed = 0.9f;
  bool operator==(const ShotFile&) const = default;
};

ShotEntry shot_entry_from_record(const yvex_formats::ShotRecord& record);
ShotFile shot_file_from_table(const yvex_formats::ShotTable& table);

inline constexpr std::size_t kPlayerShots = 128;
inline constexpr std::size_t kShotSegments = 32;
inline constexpr float kEmptySegment = -999.0f;

struct PlayerShot {
  AnmVm vm;
  Vec2f size;
  Vec2f velocity;
  std::array<Vec3f, kShotSegments> segments{};
  Vec3f position;
  float speed = 0;
  float angle = 0;
  FrameClock timer{-999, 0.0f, 0};
  std::int32_t behaviour = 0;
  std::int32_t trail = 0;
  std::int32_t hit_mode = 0;
  std::int32_t hits = 0;
  std::int32_t segment_count = 0;
  std::int16_t damage = 0;
  std::int16_t shot_class = 0;
  std::int16_t laser_slot = 0;
  std::int16_t script = 0;
  std::int16_t gauge_bonus = 0;
  std::uint16_t option = 0;
  std::uint8_t boosted = 0;
  std::uint8_t live = 0;  // 0 free, 1 flying, 2 hit
  std::uint8_t character = 0;
  // The sprite's red, green and blue as the last draw saw them (stored blue, green, red).
  std::array<std::uint8_t, 3> saved_colour{};
  bool operator==(const PlayerShot&) const = default;
};

struct LaserSlot {
  std::uint64_t state = 0;  // 1 live
  std::uint64_t shot = 0;
  std::uint64_t level = 0;
  std::uint64_t entry = 0;
  std::uint8_t character = 2;
  std::int32_t rest = 0;
  bool operator==(const LaserSlot&) const = default;
};

void spawn_player_shot(Player& player, AnmManager& anm, std::size_t index, const ShotEntry& entry,
                       std::vector<SeRequest>& sounds, GameRng& rng);
// Moves every live shot (skipped while the play field is frozen) and then fires.
void move_player_shots(Player& player, AnmManager& anm, Sys& sys);
void fire_player_shots(Player& player, AnmManager& anm, Sys& sys);

// A rectangle that grows to hold others; empty (left above right) until the first.
struct ReachBox {
  float left = std::numeric_limits<float>::infinity(), top = std::numeric_limits<float>::infinity();
  float right = -std::numeric_limits<float>::infinity(), bottom = -std::numeric_limits<float>::infinity();
};

// Where the candidates below can hit, all together: shot boxes and rectangle zones by their
// bounds (met by an enemy box), circle zones by the centres they can reach (met by an enemy
// box's centre); a rotated zone can reach anywhere. An enemy outside all of it meets none.
struct ShotHitReach {
  ReachBox shots, rects, circle_centres;
  bool zones_anywhere = false;
};

// The candidate zones by kind, a bit each in candidate order, so that a box tests only the
// kinds present.
struct ZoneKindBits {
  std::array<std::uint64_t, 3> circles{}, rotated{};
  bool any_circle = false, any_rect = false;
};

// The shots and damage zones that can hit an enemy in this frame, in slot order, with the
// shots' boxes side by side: the enemy side tests several hundred boxes a frame. Derived from
// the player's records and rebuilt whenever the player steps; it takes no part in comparisons.
struct ShotHitCache {
  bool valid = false;
  std::int32_t frame = 0;
  FrameClock clock;
  std::uint32_t shots = 0;
  std::array<float, kPlayerShots> left{}, top{}, right{}, bottom{};
  std::array<std::uint8_t, kPlayerShots> index{};
  std::vector<std::uint16_t> zones = std::vector<std::uint16_t>(192);
  // Per candidate zone: 0 circle (a = x, b = y, c = radius²), 1 rectangle (bounds a..d),
  // 2 rotated rectangle (tested from the record).
  std::vector<std::uint8_t> zone_kind = std::vector<std::uint8_t>(192);
  std::vector<float> za = std::vector<float>(192), zb = std::vector<float>(192), zc = std::vector<float>(192),
                     zd = std::vector<float>(192);
  std::uint32_t zone_count = 0;
  Derived<ShotHitReach> reach;
  Derived<ZoneKindBits> kinds;
  bool operator==(const ShotHitCache&) const { return true; }
};

// The damage one enemy box takes this frame from the shots and the damage zones.
struct EnemyBox {
  Vec3f centre;
  Vec2f size;
};
std::int32_t shots_hit_enemy(Player& player, AnmManager& anm, ItemList* items, const EnemyBox& box,
                             std::int32_t& drop_counter, std::uint8_t& bomb_hit, EffectManager& effects,
                             GameRng& rng);
// Marks the candidates of `shots_hit_enemy` out of date (the player step does so itself).
void invalidate_hit_cache(Player& player);
// The enemy side's name for the same test.
inline std::int32_t damage_from_player_shots(Player& player, AnmManager& anm, ItemList* items, const EnemyBox& box,
                                             std::int32_t& drop_counter, std::uint8_t& bomb_hit,
                                             EffectManager& effects, GameRng& rng) {
  return shots_hit_enemy(player, anm, items, box, drop_counter, bomb_hit, effects, rng);
}

}  // namespace yvex_core
