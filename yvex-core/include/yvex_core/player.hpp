#pragma once
// The player and the state it carries between stages.
#include <cstdint>

#include "yvex_core/fmath.hpp"

namespace yvex_core {

// The values a replayed stage puts back into the player when it begins. The replay recorder
// takes each recorded value from the same field, so playback restores what recording saw.
struct PlayerStageStart {
  std::uint64_t score = 0;
  std::uint64_t shown_score = 0;
  std::uint64_t score_after = 0;
  float power = 0;            // stage byte 0
  float value_b1 = 0;         // stage byte 1
  float value_b2 = 0;         // stage byte 2
  std::uint32_t value1 = 0;   // stage value 1
  std::uint32_t value2 = 0;   // stage value 2
  std::uint32_t value5 = 0;   // stage value 5
  std::uint64_t value34 = 0;  // stage values 3 (low half) and 4
  std::uint16_t word0 = 0;    // stage word 0
  std::uint8_t byte4 = 0;     // stage byte 4
  std::uint32_t byte5 = 0;    // stage byte 5
  std::int32_t byte6 = 0;     // stage byte 6, sign-extended
  bool operator==(const PlayerStageStart&) const = default;
};

// One damage area (list A) or bullet-cancel area (list B) of the player's bombs: a rectangle,
// or a circle when its radius is not 0. 64 bytes, as the game lays it out.
struct CancelZone {
  Vec2f center;
  Vec2f size;  // full size
  Vec2f size_growth;  // added to `size` each frame
  float radius = 0;
  float radius_growth = 0;
  float angle = 0;  // rectangle rotation
  std::int32_t frames = 0;  // frames left
  std::int32_t value = 0;  // copied into the player's zone value when a bullet is caught
  std::int32_t damage = 0;  // per hit to enemies
  std::int32_t dealt = 0;  // damage dealt so far (list A); bullets caught (list B)
  std::int32_t cap = 0;  // damage cap, 0 = none
  std::int32_t period = 0;  // hit period; 1 for cancel zones
  std::uint8_t active = 0;
  std::uint8_t quiet = 0;  // no hit sparks
  bool operator==(const CancelZone&) const = default;
};

// A zone that effects ask for, moved into the player's lists at its next step.
struct ZoneRequest {
  std::uint8_t list = 0;  // 1 damage zones, 0 cancel zones
  CancelZone zone;
  bool operator==(const ZoneRequest&) const = default;
};

// Owned by the World in a box; its other fields and its logic arrive with the subsystem that runs it.
struct Player {
  PlayerStageStart stage_start;
  // Gauge items collected this stage and the count that earns the stage's bonus.
  std::int32_t time_value = 0;
  std::int32_t time_threshold = 0;
  bool operator==(const Player&) const = default;
};

// The player's running values kept between stages (score, lives, bombs, power...).
struct CarriedState {
  bool operator==(const CarriedState&) const = default;
};

}  // namespace yvex_core
