#pragma once
// The player in a bare World: sprite slots whose scripts draw nothing, a player of a shot type
// with shot files built in code, and a frame step with scripted keys.
#include <cstdint>
#include <vector>

#include <yvex_core/game.hpp>
#include <yvex_core/item.hpp>
#include <yvex_core/player.hpp>

namespace yvex_testkit {

struct SpawnedItem {
  std::uint8_t type = 0;
  std::uint8_t start_state = 0;
  yvex_core::Vec3f position;
};

// An item store that records what is dropped into it.
class RecordingItems : public yvex_core::ItemSink {
 public:
  void spawn_item(yvex_core::AnmManager&, yvex_core::GameRng&, float, std::uint8_t, yvex_core::Vec3f position,
                  std::uint8_t type, std::uint8_t start_state) override {
    spawned.push_back({type, start_state, position});
  }
  void drop_homing_items() override { ++dropped; }
  void collect_all_items() override { ++collected; }

  std::vector<SpawnedItem> spawned;
  int dropped = 0;
  int collected = 0;
};

// A shot file of one level (power limit 999) with the given entries.
yvex_core::ShotFile shot_file_of(std::vector<yvex_core::ShotEntry> entries);
// An entry firing straight up from the player every `period` frames.
yvex_core::ShotEntry straight_shot(std::int16_t period = 2, std::int16_t damage = 10);

// A World with ANM slots 5 and 6 holding 105 scripts each that show sprite 0, draw no random
// numbers and never end, and a player of the shot type in its box.
yvex_core::World player_world(std::uint8_t shot_type = 0);

// One player step with these keys (the previous frame's keys are kept in the World).
void step_player(yvex_core::World& world, std::uint16_t keys, yvex_core::ItemList* items = nullptr);
yvex_core::Sys player_sys(yvex_core::World& world);

// A player standing in Normal (the appearing frames passed), at (192, 384).
void make_normal(yvex_core::Player& player);
// A Normal player with three bombs inside its death window starts its bomb (the death bomb
// of the other character of a team).
void start_death_bomb(yvex_core::World& world, std::uint8_t active_char, std::int32_t window = 10);

}  // namespace yvex_testkit
