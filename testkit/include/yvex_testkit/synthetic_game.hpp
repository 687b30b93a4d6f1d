#pragma once
// A synthetic game folder that plays whole stages: every file a stage's set-up reads (the
// player's shot and sprite files, the stage, enemy script, bullet, effect, HUD, portrait,
// loading, dialogue and GUI files, the stage music), made in code on top of the minimal boot
// folder. Each stage has enemy waves that fire, a laser enemy, a chain of child enemies, a
// mid-stage dialogue, a boss with two timed cards (or one) that run out, and a closing dialogue
// that clears the stage; each stage's spell practice of the boss's first card ends once the boss
// has gone and the card's result has been shown. Deterministic: the same bytes on every run.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "yvex_testkit/enemy_kit.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_testkit {

// Stage indices: 0 is stage 1, 1 is stage 2, 2 is stage 3, 8 the Extra stage.
inline constexpr std::uint64_t kSyntheticExtraStage = 8;
// Stage 5, whose closing dialogue is the route decision (entries 1..3 for the three routes).
inline constexpr std::uint64_t kSyntheticRouteStage = 5;

struct SyntheticGameSpec {
  // The stages whose files are written.
  std::vector<std::uint64_t> stages{0, 1, 2, kSyntheticExtraStage};
  // Frames of enemy waves before the mid-stage dialogue and the boss.
  std::int32_t wave_frames = 420;
  // The time limit of each of the boss's two cards (the boss outlives them: both time out).
  std::int32_t card_frames = 240;
  // Off, the boss has one card: the first card's time-out sends it away.
  bool second_card = true;
  // The damage that shoots a card down before its time runs out (a capture, when the player
  // neither misses nor bombs during it); none: the boss outlives its cards.
  std::optional<std::int32_t> card_life = std::nullopt;
  // The record that each stage's boss card counts in (the declaration's card id), by stage
  // index; none: card 0 for every boss.
  std::optional<std::array<std::int16_t, 9>> card_ids = std::nullopt;
  // The spell practice of the last group's cards (205..221), each declaring its own card: those
  // that a practice plays from its start stage's practice script are declared by that script,
  // which asks which card is practised; the others get files of their own. Off, those practices
  // declare the stage's card, or find no script.
  bool last_cards = false;
  // Enemies per wave and bullets per volley grow with it (1: the corpus; more: benchmarks).
  std::int32_t crowd = 1;
  // A sprite script per enemy kind and bullets of several shapes and colours (the demo folder);
  // off, every enemy shows script 0 and every bullet is of type 3 (the corpora).
  bool varied_looks = false;
  // The points each enemy is worth are multiplied by it (1: the corpora). The demo's are worth
  // a thousand times more: one enemy shot down brings the 100,000 points of the high-score
  // table's lowest entry (the game's own default table).
  std::int32_t enemy_points = 1;
  // Further waves down the middle of the field, where the player starts (the demo: a player who
  // only holds the shot key meets enemies to shoot down).
  bool middle_lane = false;
};

// The card numbers of a stage's boss (first, second).
std::pair<std::int16_t, std::int16_t> synthetic_boss_cards(std::uint64_t stage_index);

// The pieces, for checks: a stage's enemy script, its dialogue file (entry 0 before the boss,
// entry 1 after it, ending with the stage clear;
// stage 5: entries 1..3, the ends of its route decision), its stage file, and the shot file of a team.
SyntheticStage synthetic_stage_script(std::uint64_t stage_index, const SyntheticGameSpec& spec = {});
Bytes synthetic_dialogue_file(std::uint64_t stage_index);
Bytes synthetic_stage_file(std::uint64_t stage_index);
Bytes synthetic_shot_file(bool focused);

// The objects of a stage set up in the game manager's order and priorities (player, stage,
// bullets, enemies, effects, HUD, GUI) over a World booted from the synthetic folder, for
// tests and benchmarks that play a stage without the game flow around it.
yvex::Result<void, yvex::Error> set_up_synthetic_stage(yvex_core::World& world, std::uint64_t stage,
                                                       std::uint8_t shot_type, std::int32_t difficulty);
// Plays the set-up stage with the shot held, the player unhurt, for at most `frames` frames:
// the text key of the first dialogue line the stage draws, or none.
std::optional<std::string> first_drawn_dialogue_key(yvex_core::World& world, int frames = 2400);

// The files of the spec's stages and of every shot type, besides those of the minimal boot.
std::vector<std::pair<std::string, Bytes>> synthetic_game_data_files(const SyntheticGameSpec& spec = {});
GameFolderOptions synthetic_game_options(const SyntheticGameSpec& spec = {});
std::shared_ptr<MemoryFolder> synthetic_game_folder(const SyntheticGameSpec& spec = {});
TestSession synthetic_game_session(const SyntheticGameSpec& spec = {});

}  // namespace yvex_testkit
