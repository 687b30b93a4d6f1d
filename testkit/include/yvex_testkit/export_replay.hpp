#pragma once
// A game folder on disk with the synthetic game's first stage (or the stages asked for) and a
// replay of it recorded live, for the video export's tests and benchmark (which read both from disk).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>

namespace yvex_testkit {

struct ExportReplayGame {
  std::filesystem::path folder;  // the game folder
  std::filesystem::path replay;  // the replay file
  std::vector<std::uint8_t> replay_bytes;
  // With `count_playback`: its playback as Watch plays it, from the replay option: the steps of
  // the game scene that it plays (stage clears and loadings included), up to where it leaves the
  // scene; and how many of them had played when the last recorded key word had been read (the
  // rest play on with the keys released).
  std::uint64_t played_frames = 0;
  std::uint64_t played_to_last_key = 0;
};

// The stages of the game folder (the replay is recorded on the same game) and the one the
// replay starts on.
struct ExportGameStages {
  std::vector<std::uint64_t> stages{0};
  std::uint64_t start = 0;
  // A recording that plays on through the stages: after the opening moves the shot stays held,
  // and the lives option is 4 (at a game over the live game waits in its continue menu,
  // recording nothing). After a stage clear the tally waits for a new press of the shot key,
  // which a key held over the stage's end never gives: the recording lets the key go for one
  // frame whenever it finds a stage ended with the key held, so that each tally is passed as
  // soon as it waits. It is done while recording, from what the game shows, rather than at
  // frames written beforehand, since where each tally falls moves with the stages' lengths.
  bool play_through = false;
  // The stages' length: the synthetic game's waves and boss cards (none: its own; the tests'
  // are shorter).
  std::optional<std::int32_t> wave_frames = std::nullopt;
  std::optional<std::int32_t> card_frames = std::nullopt;
  // The playback is played once more to count its frames (ExportReplayGame::played_frames).
  bool count_playback = false;
};

// Writes both under `dir` (which must exist); `frames` World steps are recorded, shot held with
// a few moves.
yvex::Result<ExportReplayGame, yvex::Error> write_export_replay_game(const std::filesystem::path& dir,
                                                                     std::uint64_t frames,
                                                                     const ExportGameStages& stages = {});

}  // namespace yvex_testkit
