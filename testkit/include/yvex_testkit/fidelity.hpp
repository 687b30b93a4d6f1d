#pragma once
// The fidelity corpus: whole games played headless from the synthetic folder and an input
// script, one line of digests per frame (the world hash, the 22 snapshot values, the random
// generator, what the frame drew and what it asked to sound), golden files of those lines in
// the repository, and a comparer that names the first difference.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yvex/error.hpp>
#include <yvex/result.hpp>
#include <yvex_core/game.hpp>

#include "yvex_testkit/synthetic_game.hpp"

namespace yvex_testkit {

struct FidelityScenario {
  std::string name;
  SyntheticGameSpec game;
  // Stage, player, rank and seed; `input` is set from the script below.
  yvex_core::SessionOptions options;
  // "count:mask" items separated by commas (masks of the game key bits).
  std::string input;
  std::uint64_t frames = 0;
  bool emit = true;
};

// The corpus: stage 1 played into stage 2 and 3, stage 2 into stage 3, the Extra stage through
// its clear, the result screen and the title into a new game, and stage 2 with emission off
// (whose state lines must equal those of stage 2 with emission on).
std::vector<FidelityScenario> fidelity_scenarios();
// The scenario whose state lines the emission-off scenario must match, if any.
std::optional<std::string> fidelity_state_twin(const FidelityScenario& scenario);

struct FidelityFrame {
  std::uint64_t frame = 0;
  std::uint64_t world_hash = 0;
  std::array<std::uint64_t, 22> snapshot{};
  std::uint16_t rng_state = 0;
  std::uint32_t rng_draws = 0;
  std::string draw_sha256;   // 64 hex digits
  std::string sound_sha256;  // 64 hex digits
  bool operator==(const FidelityFrame&) const = default;
};

struct FidelityTrace {
  std::vector<FidelityFrame> frames;
  // Readable dumps of what frames drew, by frame, where they were kept (never in golden files).
  std::map<std::uint64_t, std::string> draw_texts;
  // Why the run stopped before its frame count (the world asked to quit), if it did.
  std::optional<std::string> stopped;
};

struct FidelityRunOptions {
  // Fewer frames than the scenario's (the sanitizer build runs a prefix).
  std::optional<std::uint64_t> max_frames;
  // Keep the draw dump of every frame, or of one frame (a difference being read).
  bool keep_all_draws = false;
  std::optional<std::uint64_t> keep_draw_frame;
  // Called after each frame's digests (a person reading what a scenario plays).
  std::function<void(const yvex_core::World&, const FidelityFrame&)> watch;
};

// A readable line of what the game is doing: scene, stage, enemies, bullets, card, dialogue.
std::string fidelity_watch_line(const yvex_core::World& world, const FidelityFrame& frame);

// Boots the scenario's folder headless (fake host, recording sinks) and runs its frames: the
// world step, then the frame's draw pass, then the digests.
yvex::Result<FidelityTrace, yvex::Error> run_fidelity(const FidelityScenario& scenario,
                                                      const FidelityRunOptions& options = {});

// The draw pass after each world step.
void fidelity_draw(yvex_core::World& world);

// The golden text: two comment lines (the scenario, the field names), then a line per frame.
std::string fidelity_text(const FidelityTrace& trace, std::string_view scenario);
yvex::Result<FidelityTrace, yvex::Error> parse_fidelity_text(std::string_view text);
// The field names of a line, in order.
std::vector<std::string> fidelity_field_names();

struct FidelityDiff {
  std::uint64_t frame = 0;
  std::string field;
  std::string a, b;
  // The two runs' draw dumps of that frame; absent where a side did not keep them.
  std::optional<std::string> draw_a, draw_b;
  std::string message() const;
};

struct FidelityCompare {
  // Only the state fields: the draw digest is left out (runs with and without emission).
  bool state_only = false;
  // A shorter side is compared as a prefix (a capped run against a whole golden).
  bool allow_prefix = false;
};

// The first difference between two traces, or none.
std::optional<FidelityDiff> compare_fidelity(const FidelityTrace& a, const FidelityTrace& b,
                                             const FidelityCompare& how = {});

// A scenario checked against its golden file (the emission-off scenario against its twin's,
// state fields only). A run capped below the golden's length is compared as a prefix.
struct FidelityOutcome {
  enum class Kind : std::uint8_t { Match, GoldenMissing, Differs, Failed };
  Kind kind = Kind::Match;
  std::string message;
  std::uint64_t frames = 0;  // frames run
};
FidelityOutcome check_fidelity(const FidelityScenario& scenario, const FidelityRunOptions& options = {});
// Runs the scenario and rewrites its golden file (a scenario with a twin has none); answers
// the path written, or nothing for a scenario without a file of its own.
yvex::Result<std::optional<std::string>, yvex::Error> update_fidelity_golden(const FidelityScenario& scenario);

// Where the golden files live in the source tree, and a scenario's file there.
std::string fidelity_golden_dir();
std::string fidelity_golden_path(std::string_view scenario);

}  // namespace yvex_testkit
