#pragma once
// The player's bombs: the part records, the per-character table, the start and frame step, the
// eight characters' behaviours, the zone hand-over and the bomb's draw step.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "yvex_core/anmvm.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_core {

struct AnmManager;
struct Player;
struct Sys;
struct ZoneRequest;

inline constexpr std::size_t kBombParts = 128;
inline constexpr std::size_t kBombSprites = 5;
inline constexpr std::uint64_t kForcedBomb = 4;

struct BombPart {
  AnmVm sprite;
  std::uint64_t has_zone_a = 0;
  std::uint64_t zone_a = 0;
  std::uint64_t has_zone_b = 0;
  std::uint64_t zone_b = 0;
  std::int32_t state = 0;  // 0 free, 1 live, 2 exploded
  std::int32_t count = 0;
  float radius = 0;
  float speed = 0;
  float angle = 0;
  Vec3f pos;
  Vec3f origin;
  Vec3f motion;
  Vec3f vel;
  float turn = 0;
  Vec2f offset;
  FrameClock clock{-999, 0.0f, 0};
  bool operator==(const BombPart&) const = default;
};

struct BombEntry {
  std::int32_t duration = 0;
  std::int32_t invulnerability = 0;
  std::uint16_t text = 0;
  std::uint8_t text_group = 0;
  std::uint8_t face = 0;
  bool operator==(const BombEntry&) const = default;
};

// Row: character index 0..7; column: 0 normal, 1 death bomb.
extern const std::array<std::array<BombEntry, 2>, 8> BOMB_TABLE;
// The forced bomb's entry (its duration shortened while spell practice runs).
BombEntry forced_bomb_entry(std::uint32_t game_flags);

struct SparkSpec {
  std::uint8_t scale_on = 0;
  float scale_from = 0;
  float scale_to = 0;
  std::uint16_t index = 0;
  std::int32_t waves = 0;
  Vec3f end;
  std::uint8_t restart = 0;
};

void bomb_begin(Player& player, AnmManager& anm, const BombEntry& entry, Sys& sys);
void bomb_calc(Player& player, AnmManager& anm, Sys& sys);
void take_zone_requests(Player& player, std::vector<ZoneRequest>& requests);
void spawn_bomb_spark(float x, float y, float z, AnmManager& anm, const SparkSpec& spark, Sys& sys);
void place_bomb_parts(std::span<BombPart> parts, std::size_t n);
void turn_bomb_parts(std::span<BombPart> parts, std::size_t n);
// The screen tint of a timed effect; `keep_modulation` is the World's byte that keeps it on.
std::uint32_t fade_colour(std::int32_t duration, std::int32_t time, AnmManager& anm, std::uint32_t colour,
                          std::uint8_t& keep_modulation);
// The bomb's part of the player's first draw task (bomb kinds 0..3).
void bomb_draw(Player& player, AnmManager& anm, std::uint8_t& keep_modulation);

}  // namespace yvex_core
