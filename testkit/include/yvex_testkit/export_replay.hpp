#pragma once
// A game folder on disk with the synthetic game's first stage (or the stages asked for) and a
// replay of it recorded live, for the video export's tests and benchmark (which read both from disk).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>

namespace yvex_testkit {

struct ExportReplayGame {
  std::filesystem::path folder;  // the game folder
  std::filesystem::path replay;  // the replay file
  std::vector<std::uint8_t> replay_bytes;
};

// The stages of the game folder (the replay is recorded on the same game) and the one the
// replay starts on.
struct ExportGameStages {
  std::vector<std::uint64_t> stages{0};
  std::uint64_t start = 0;
  // A recording that plays on through the stages: after the opening moves the shot stays held
  // (after a stage clear the game waits for the shot key before the next stage) and the lives
  // option is 4 (at a game over the live game waits in its continue menu, recording nothing).
  bool play_through = false;
};

// Writes both under `dir` (which must exist); `frames` World steps are recorded, shot held with
// a few moves.
yvex::Result<ExportReplayGame, yvex::Error> write_export_replay_game(const std::filesystem::path& dir,
                                                                     std::uint64_t frames,
                                                                     const ExportGameStages& stages = {});

}  // namespace yvex_testkit
