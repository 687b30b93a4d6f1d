#pragma once
// The replay fidelity corpus: games of the synthetic folder recorded live from an input script,
// written to a slot file, read back and played from the `replay` start option. Each game frame
// that the replay records or plays (paused frames are not) gives one line of play-state hashes;
// the recording's lines and the playback's must be the same, and both must equal the golden
// files kept under testkit/replay/ (the written file and its lines).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/worldhash.hpp>

#include "yvex_testkit/synthetic_game.hpp"

namespace yvex_testkit {

struct ReplayRecipe {
  std::string name;
  SyntheticGameSpec game;
  // Stage, player, rank, seed and clear marks; `input` is set from the script below.
  yvex_core::SessionOptions options;
  // "count:mask" items separated by commas (masks of the game key bits).
  std::string input;
  // World steps of the recording.
  std::uint64_t frames = 0;
  // Game flags and card set before the first step, as the title's practice menus leave them.
  std::uint32_t game_flags = 0;
  std::uint16_t spell_card = 0;
  // The player's settings while recording: the lives option, the draw interval.
  std::optional<std::uint8_t> lives;
  std::uint8_t draw_interval = 0;
  // The written file is rewritten by hand with three key words a frame (header byte 6 set).
  bool wide_keys = false;
  // Playback stops before the recording's end (a game over ends a replay where the live game
  // offered a continue).
  bool playback_ends_early = false;
};

// The corpus.
std::vector<ReplayRecipe> replay_recipes();

struct ReplayFrame {
  std::uint64_t stage = 0;
  std::uint32_t frame = 0;  // the replay's frame in its stage, from 1
  // `play_state_hash` of the parts.
  std::uint64_t combined = 0;
  // Each part's hash (the golden keeps their low 32 bits).
  std::array<std::uint64_t, yvex_core::kPlayStateParts> parts{};
  bool operator==(const ReplayFrame&) const = default;
};

struct ReplayTrace {
  std::vector<ReplayFrame> frames;
  // How the run ended: "steps", or the scene playback went to.
  std::string end;
  // The parts' dumps at `ReplayRunOptions::dump_line`, where it was reached.
  std::vector<std::string> dump;
  // Steps run, and the seconds they and the hashing took (the corpus's speed figures).
  std::uint64_t steps = 0;
  double seconds = 0, hash_seconds = 0;
};

struct ReplayRunOptions {
  // Logic steps per drawn frame: the steps before the drawn one get a draw pass without
  // emission, as the program runs them.
  std::uint32_t steps_per_draw = 1;
  // The player's own draw interval during playback (the replay's recorded one must win).
  std::uint8_t player_draw_interval = 0;
  // Fewer lines (the sanitizer build runs a prefix).
  std::optional<std::uint64_t> max_lines;
  // Playback without the recipe's clear marks (the route must come from the file).
  bool drop_clear_marks = false;
  // Started as the title's replay list starts it, at this stage, instead of from the option.
  std::optional<std::uint64_t> list_start;
  // Keep the readable dump of every part at this line (1-based; a difference being read).
  std::optional<std::uint64_t> dump_line;
  // Called after each step with the step number (a person reading what a recipe plays).
  std::function<void(const yvex_core::World&, std::uint64_t)> watch;
  // Called before each step with the World and the keys the input script gives the frame the
  // step reads; its answer replaces them. A recording that answers what the game shows (a key
  // let go for a tally that waits for a new press) without knowing beforehand when it shows it.
  std::function<std::uint16_t(const yvex_core::World&, std::uint16_t)> script_keys;
};

struct ReplayRecording {
  ReplayTrace trace;
  std::vector<std::uint8_t> file;
};

// Plays the recipe live and writes its slot file (the hand-built rewrite for `wide_keys`).
yvex::Result<ReplayRecording, yvex::Error> record_replay(const ReplayRecipe& recipe, const ReplayRunOptions& options = {});
// Plays a file from the `replay` start option in the recipe's folder until `lines` lines, the
// end of the game, or the recording's steps twice over.
yvex::Result<ReplayTrace, yvex::Error> play_replay(const ReplayRecipe& recipe, const std::vector<std::uint8_t>& file,
                                                   std::uint64_t lines, const ReplayRunOptions& options = {});

// The three key words of a frame: the recorded word and two that playback steps over.
std::vector<std::uint8_t> widen_replay_keys(const std::vector<std::uint8_t>& file);

// The golden text: two comment lines (recipe, field names), a line per game frame.
std::string replay_trace_text(const ReplayTrace& trace, std::string_view recipe);
yvex::Result<ReplayTrace, yvex::Error> parse_replay_trace(std::string_view text);
std::vector<std::string> replay_field_names();

struct ReplayDiff {
  std::uint64_t line = 0;
  std::string at;  // "stage S frame F"
  std::string field;
  std::string a, b;
  // Where the part's dumps first differ, when both sides kept them.
  std::string detail;
  std::string message() const;
};
// The first difference of two traces over the first `b` lines of `a` (or all), or none.
std::optional<ReplayDiff> compare_replay_traces(const ReplayTrace& a, const ReplayTrace& b, bool allow_prefix = false);

struct ReplayOutcome {
  bool ok = false;
  std::string message;
  std::uint64_t lines = 0;
};
// Plays the golden file against its golden lines (with the run options), records the recipe
// again and checks the written file and its lines against the goldens.
ReplayOutcome check_replay_recipe(const ReplayRecipe& recipe, const ReplayRunOptions& options = {}, bool record = true);
// Records the recipe, plays the written file back and, when the two agree, writes both goldens.
yvex::Result<std::vector<std::string>, yvex::Error> update_replay_golden(const ReplayRecipe& recipe);

std::string replay_golden_dir();
std::string replay_golden_path(std::string_view recipe, std::string_view extension);

}  // namespace yvex_testkit
