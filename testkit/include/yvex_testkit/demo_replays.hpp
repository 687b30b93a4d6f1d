#pragma once
// The demo game's own demo replays: the replays the title plays after a long idle time on its
// top menu (and that the `replay` start option names "demo0".."demo3"). Each is a stage of the
// demo played live by a scripted input and written as the game writes a replay slot, so that it
// always plays the game the folder holds. Deterministic: the same bytes on every run.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>

namespace yvex_testkit {

// What one demo plays: its number, the stage started, the shot type and the difficulty.
struct DemoReplayPlan {
  std::uint8_t number = 0;
  std::uint64_t stage = 0;
  std::uint8_t player = 0;
  std::int32_t rank = 1;
};

// One plan per demo number the title cycles through (0..3).
const std::array<DemoReplayPlan, 4>& demo_replay_plans();

// The game-data name the title and the start option read for demo `number`.
std::string demo_replay_name(std::uint8_t number);

// The scripted player's keys for frame `frame` of its stage: the shot held (let go now and then,
// so that the dialogue goes on), a sway about the middle of the field, and focused stretches.
std::uint16_t demo_replay_keys(std::uint64_t frame);

// Where a recording reached its stage's clear: the stage's frame and the player's score then.
struct DemoReplayClear {
  std::uint32_t frame = 0;
  std::uint64_t score = 0;
  bool operator==(const DemoReplayClear&) const = default;
};

struct DemoReplayFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  // None when a game over or the demo's length came first.
  std::optional<DemoReplayClear> clear;
};

// Records every demo on a game folder of these files (the demo's own; its demo replays, when it
// has them, play no part): the stage until it is cleared, the scripted player has lost its last
// life, or the demo's length has passed. An error when the folder does not boot or a stage does
// not start or leaves early.
yvex::Result<std::vector<DemoReplayFile>, yvex::Error> record_demo_replays(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& folder);

}  // namespace yvex_testkit
