#pragma once
// Synthetic stages for the enemy manager: timeline entries, subs of a boss with a card and a
// time-out, the script file they make, and a World with the real player, bullet manager and
// effects around an enemy manager over that file.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <yvex_core/enemy.hpp>
#include <yvex_core/game.hpp>

#include "yvex_testkit/ecl_thread.hpp"
#include "yvex_testkit/player_kit.hpp"

namespace yvex_testkit {

struct TimelineEntrySpec {
  std::int32_t time = 0;
  std::uint16_t op = 0;
  std::vector<std::int32_t> args;
  std::uint8_t difficulty_mask = 0xFF;
  std::optional<std::uint8_t> size{};  // 8 + 4 · args unless given
};

// The entries in order, ended by an entry of time −1.
std::vector<std::uint8_t> timeline_bytes(const std::vector<TimelineEntrySpec>& entries, bool end = true);

// Timeline op 0 (or another spawn op) at a time: sub at (x, y) with life, item and score.
TimelineEntrySpec spawn_entry(std::int32_t time, std::int32_t sub, float x, float y, std::int32_t life = -1,
                              std::int32_t item = 0, std::int32_t score = -1, std::uint16_t op = 0);

// An instruction given as its bytes (the card declaration), moved to a time.
EclInstrSpec instr_from_bytes(std::int32_t time, const std::vector<std::uint8_t>& bytes);

struct BossCardSpec {
  std::int32_t life = 1000;
  std::int32_t threshold = -1;      // a life threshold with its sub, or none
  std::int32_t threshold_sub = -1;
  std::int32_t time_limit = 600;    // frames of the card
  std::int32_t timeout_sub = -1;
  std::int32_t card_bonus = 500000;
  std::int16_t card_number = 0;  // the cut-in's sprite
  std::int16_t card_id = 0;      // the card's record
};
// A boss in slot 0 declaring a card with a time limit and a time-out sub.
std::vector<EclInstrSpec> boss_card_sub(const BossCardSpec& spec);

struct SyntheticStage {
  std::vector<std::vector<EclInstrSpec>> subs;
  std::vector<std::vector<TimelineEntrySpec>> timelines;
};
AssembledEcl assemble_stage(const SyntheticStage& stage);
yvex_formats::EclFile stage_ecl(const SyntheticStage& stage);

// A player World (slots 5 and 6) with sprite slots 7 and 8, a bullet manager, and an enemy
// manager over the stage; the player stands in Normal at (192, 384).
struct EnemyWorld {
  yvex_core::World world;
  RecordingItems items;
  yvex_core::EnemyManager& manager() { return *world.state.enemies; }
  yvex_core::Player& player() { return *world.state.player; }
  yvex_core::BulletManager& bullets() { return *world.state.bullets; }
  yvex_core::Enemy& enemy(std::uint16_t slot) { return *manager().enemies[slot]; }
  yvex_core::Sys sys() { return yvex_core::lend_sys(world, yvex_core::sys_lend::kAll); }
  // One enemy calc with every member lent.
  void calc();
  yvex_core::SpawnResult spawn(const yvex_core::SpawnRecord& record);
  std::uint32_t draws() const { return world.state.rng.total_calls; }
};
std::unique_ptr<EnemyWorld> enemy_world(const SyntheticStage& stage, std::int32_t difficulty = 0);

}  // namespace yvex_testkit
