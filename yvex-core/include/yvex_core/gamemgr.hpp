#pragma once
// The game manager of a running game (task kind 4): its record, the game-flow values it keeps
// in the World, the stage set-up run by its registration, its frame step, its teardown and the
// game side of a bomb start.
#include <array>
#include <cstdint>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

struct AnmManager;
struct FieldOverlay;
struct World;
struct WorldState;

// A record the dispatchers lend to the tasks through their context.
struct SharedRecord {
  bool operator==(const SharedRecord&) const = default;
};

// Owned by the World in a box; built with a fresh player by `new_game_manager`.
struct GameManager {
  // The kinds of the tasks the stage set-up started, removed again at the teardown.
  std::vector<TaskKind> tasks;
  // The loading screen: the score popups are reset once the transition reaches the release
  // frame, within the player's first two limits.
  std::int32_t popup_reset = 0;
  std::uint32_t popup_reset_frame = 0;
  std::int32_t popup_low = 0, popup_high = 0;
  // What the replay object was given at the stage start.
  PlayerStageStart stage_start;
  // The transition frame at which the stage transition may end.
  std::uint32_t transition_end = 31;
  std::uint8_t stage_clear_seen = 0;
  // One-frame request to play music slot 0.
  std::uint8_t bgm_request = 0;
  bool operator==(const GameManager&) const = default;
};

// The game-flow values of the World that the game manager keeps (the game-state block).
struct GameFlowState {
  // The scene to request when the stage end finishes; −2 none.
  std::int32_t next_scene = -2;
  std::uint8_t stage_transition = 0;
  std::uint8_t slowdown_frame = 0;
  std::uint8_t fresh_transition = 0;
  std::uint32_t transition_frames = 0;
  std::uint32_t transition_step = 0;
  std::uint32_t transition_display = 0;
  std::uint32_t continues_shown = 0;
  std::uint32_t slow_counter = 0;
  // The stage that ended last (its index mod 9). Its tally waits for a key unless it was a
  // final or the Extra stage; the stage index names the stage that follows from the frame
  // after the end on, so the wait reads this instead.
  std::uint8_t ended_stage = 0;
  // The frame rate recorded with a replay, written by the replay task during playback.
  std::uint8_t fps_byte = 60;
  // The attract demo being shown (0..3) and its frames.
  std::uint8_t demo_index = 0;
  std::uint32_t demo_frames = 0;
  // The lives a continue gives back.
  std::uint8_t start_lives = 0;
  // The three difficulty parameters and the word after them.
  std::array<std::int32_t, 3> difficulty_params{};
  std::uint32_t after_params = 0;
  // Stage set-ups since boot.
  std::uint32_t stages_started = 0;
  // Set when a game is restarted from the pause menu; counted as a restart at the next set-up.
  bool restarted = false;
  bool operator==(const GameFlowState&) const = default;
};

// A game flag word's bits as the game manager reads them.
namespace game_flag {
inline constexpr std::uint32_t kPractice = 1u << 0, kDemo = 1u << 1, kActive = 1u << 2, kReplay = 1u << 3,
                               kCleared = 1u << 4, kStageEndMask = 3u << 5, kFreeBombs = 3u << 7,
                               kLimitedRecording = 1u << 9, kTimeStop = 1u << 10, kRouteMask = 3u << 11,
                               kBossAnywhere = 1u << 13, kSpellPractice = 1u << 14;
}

// Counters of the score state stop here.
inline constexpr std::uint32_t kCounterCap = 999'999;

// Builds the game manager and a fresh player, registers kind 4 (calc 2, draw 5); answers
// the kind of the tasks it registered.
yvex::Result<TaskKind, yvex::Error> new_game_manager(World& world);
// Resets the World's game-state block to the values new_game_manager's registration writes
// (used by the restart of a game).
void reset_game_state_block(WorldState& state);
// The game side of starting a bomb, called by the player's step.
void update_game_from_player(Player& player, AnmManager& anm, Sys& sys);

// The stage set-up run by the calc registration of kind 4, with the manager taken out.
yvex::Result<void, yvex::Error> game_manager_setup(World& world, GameManager& gm);
// One frame of the game flow: `Stop` skips the rest of the calc list.
TaskResult game_manager_calc(GameManager& gm, World& world);
// The demo frame at which the attract demo of this index (mod 4) has faded out and the title
// returns.
std::uint32_t demo_length(std::uint8_t index);
// The kind-4 teardown of a calc entry: the player's run goes back into the World and every
// task of the stage is removed.
void settle_game_over(World& world);

// The player's score display step: the shown score climbs towards the score.
void score_display_step(Player& player);
// The shown score put on the score at once, the high score following it.
void show_whole_score(Player& player);

// The player's running values, taken from and given to a player.
CarriedState carried_from_player(const Player& player);
void give_carried_to_player(Player& player, const CarriedState& carried);
// The stage-start record of the replay object, and the values a replayed stage puts back.
PlayerStageStart stage_start_of(const Player& player);
void apply_stage_start(Player& player, const PlayerStageStart& start);

}  // namespace yvex_core
