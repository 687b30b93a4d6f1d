#pragma once
// The in-game dialogue runner: plays an entry of the stage's MSG script, shows portraits and
// line boxes, waits for keys or time, offers the route choice and asks the HUD for side effects.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "yvex_core/anmvm.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_formats/msg.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {

struct AnmManager;
struct GameRng;
struct World;

// Shared read-only by every copy of the World.
using MsgFileHandle = std::shared_ptr<const yvex_formats::MsgFile>;

// VMs 0..3 portraits of speakers 0..3; 4, 5, 6 line boxes 0, 1, 2 (6 is also op 8's title).
inline constexpr std::size_t kDialogueVms = 7;
inline constexpr std::size_t kFirstLineBoxVm = 4;

// A script that starts entries in a circle, or jumps back without waiting, would otherwise
// never end the frame; reaching this many instructions in one frame logs a warning and ends it.
inline constexpr std::uint32_t kMsgMaxInstructionsPerFrame = 4096;

struct DialogueRunner {
  std::array<AnmVm, kDialogueVms> vms{};
  // Lines waiting to become text sprites, drained by the HUD's text-sprite pass every frame.
  yvex_out::DialogueTexts lines;
  std::vector<HudRequest> requests;
  std::uint64_t stage = 0;  // stage index 0..8
  std::int32_t clock = 0;   // the player's night clock, copied before every start
  std::uint8_t shot_type = 0;
  std::uint8_t fixed_route = 0;
  std::uint8_t replay_route_known = 0;
  std::uint8_t replay_route = 0;
  std::uint8_t cleared_a = 0;
  std::uint8_t cleared_b = 0;
  MsgFileHandle script;
  std::array<std::uint64_t, 4> speaker_slots{16, 17, 18, 19};
  std::uint64_t spare_slot = 15;
  std::uint32_t cursor = 0;
  std::int32_t entry = -1;
  std::int32_t prev_time = -999;
  float time_frac = 0;
  std::int32_t time = 0;
  std::int32_t wait = 0;
  std::int32_t min_wait = 0;
  std::array<std::array<std::uint8_t, 3>, 4> colours{{{255, 240, 232}, {255, 232, 240}, {240, 232, 255}, {240, 232, 255}}};
  std::int32_t hold = 0;
  std::uint8_t skip_allowed = 0;
  std::uint8_t new_page = 0;
  std::uint8_t backdrop = 0;
  std::uint8_t stage_cleared = 0;
  std::uint8_t collect_request = 0;
  std::uint8_t line_speaker = 0;
  std::uint8_t line_index = 0;
  std::uint8_t speaker = 255;
  std::uint8_t choice = 0;
  // Line instructions passed since the entry's start: the line number of the next line's key,
  // kept as the walk goes so that a line deep in an entry costs what one at its start costs.
  std::uint16_t line_count = 0;
  // The lowest entry sharing the running entry's body (the entry number of the lines' keys).
  std::optional<std::uint16_t> key_entry;
  // The route decision of this stage as a replay stores it (`route_replay_code`), until the
  // HUD hands it to the recording.
  std::optional<std::uint8_t> route_made;
  bool operator==(const DialogueRunner&) const = default;
};

// What the route decision of the final stage reads.
struct RouteFacts {
  std::uint8_t fixed_route = 0;
  std::uint8_t replay_route_known = 0;
  std::uint8_t replay_route = 0;
  std::uint8_t cleared_a = 0;
  std::uint8_t cleared_b = 0;
  std::uint8_t shot_type = 0;
};
struct RouteDecision {
  std::int32_t entry = 1;
  std::uint8_t choice = 0;
  bool operator==(const RouteDecision&) const = default;
};
// The entry the route start (entry 10 on stage index 5) turns into, and the choice stored;
// the replay recorder stores the same decision.
RouteDecision decide_route(const RouteFacts& facts);
// The replay's route byte for a decision, which playback maps back exactly: entry 3 → 2,
// entry 2 → 1, otherwise 0.
std::uint8_t route_replay_code(const RouteDecision& decision);
RouteFacts route_facts(const DialogueRunner& runner);

struct RouteClearBits {
  std::uint8_t cleared_a = 0, cleared_b = 0;
};
// The runner's two clear bits for a shot type (mod 12): cleared_a when some of the four
// difficulty words of the stage table has bit 6, cleared_b when some of the clear table's has bit 7.
RouteClearBits route_clear_bits(const yvex_formats::ClearTable& clear_table,
                                const yvex_formats::ClearTable& stage_table, std::uint8_t shot_type);

// A fresh runner: blank VMs, no script, no entry.
DialogueRunner init_dialogue_runner();
// Starts an entry (the caller copies the player's night clock into `clock` first); answers the
// entry chosen. Without a script nothing happens.
std::uint32_t restart_dialogue_runner(DialogueRunner& runner, std::int32_t entry);

// Puts a line into box 0, 1 or 2 (starting its VM on slot 0); any other box drops it.
void show_dialogue_line(DialogueRunner& runner, AnmManager& anm, GameRng& rng, std::uint64_t box,
                        yvex_out::GameText text, const std::array<std::uint8_t, 3>& colour);

// The portrait files of speaker slots 16..19 for a stage (absent: none).
std::array<std::optional<std::string>, 4> stage_image_stem(std::uint64_t stage, std::uint8_t shot_type, bool card_mode,
                                                           std::uint16_t card);
// The MSG stem of a stage and shot type ("msg5b"), and its index among the known stems.
std::string dialogue_stem(std::uint64_t stage, std::uint8_t shot_type);

// What one frame of the runner reads of the World.
struct DialogueInput {
  std::uint16_t keys = 0;
  std::uint16_t previous_keys = 0;
  float step_fraction = 1.0f;  // the game speed
};
// One frame: advances the script, runs the seven VMs; answers the World's dialogue-skippable byte.
std::uint8_t step_dialogue_runner(DialogueRunner& runner, AnmManager& anm, GameRng& rng, const DialogueInput& input);

// The sprite numbers of the three line-box VMs, for the text-sprite pass.
std::array<std::int16_t, 3> dialogue_front_sprites(const DialogueRunner& runner);
// A script is loaded and an entry runs.
bool dialogue_running(const DialogueRunner& runner);

// The HUD's dialogue step on the World's runner: the clock from the player, the play keys (so
// that a replay presses what was pressed) and the game speed; sets `dialogue_skippable`.
void step_world_dialogue(World& world);
// Turns the runner's waiting lines into text jobs for the line-box sprites.
void queue_hud_text_sprites(World& world);

}  // namespace yvex_core
