#pragma once
// The replay object (task kind 5: recording and playback of a game's keys), the World's
// replay record and the slot files written from it, and the ways a replay starts.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_formats {
struct ReplayRecord;
struct ReplayStageSlot;
}  // namespace yvex_formats

namespace yvex_core {

struct World;
struct WorldState;
struct PlayerStageStart;
struct LocalDateTime;
struct SessionOptions;
struct EndingRequest;
enum class TaskResult : std::uint8_t;

// One per stage, built by the game manager's stage set-up and kept in `WorldState::replay`.
struct ReplayObject {
  std::uint64_t stage_slot = 0;  // the stage number mod 9
  std::uint64_t key_cursor = 0;  // playback: the next key word
  std::uint64_t fps_cursor = 0;
  std::uint32_t frame = 0;        // frames recorded or played in this stage
  std::uint32_t tail_frames = 0;  // recording: frames after the stage-clear flag (at most 3)
  std::uint32_t repeat_count = 0;
  std::uint16_t rng_copy = 0;
  bool playing = false;
  // Playback of a record with three key words a frame (header byte 6 not 0).
  bool wide_keys = false;
  bool operator==(const ReplayObject&) const = default;
};

// Calc priorities and values of the kind-5 tasks.
namespace replay_task {
inline constexpr std::uint16_t kPlayKeysPriority = 6, kCopyRngPriority = 7, kRecordKeysPriority = 17,
                               kFastForwardPriority = 18;
inline constexpr std::uint8_t kKeysValue = 0, kFastForwardValue = 1, kCopyRngValue = 2;
}  // namespace replay_task

// Game-flag bits the replay reads and writes.
namespace replay_flag {
inline constexpr std::uint32_t kPractice = 1u << 0, kDemo = 1u << 1, kInStage = 1u << 2, kPlayback = 1u << 3,
                               kAllClear = 1u << 4, kStageCleared = 1u << 9, kSpellPractice = 1u << 14;
// Unlock bits 15..17 survive the start of a replay, of a stage and of an ending.
inline constexpr std::uint32_t kKept = 0x38000;
}  // namespace replay_flag

// Resets the play keys; for playback registers calc 6/0, 18/1 and (three-word records) 7/2;
// for recording makes the World's record when it has none, closes the previous stage's end
// score, starts slot `stage mod 9` with the stage-start values and registers calc 17/0, 7/2.
yvex::Result<ReplayObject, yvex::Error> new_replay_object(World& world, bool playback,
                                                          const PlayerStageStart& counters);

// One kind-5 step on the object (the row's calc borrows `WorldState::replay`).
TaskResult replay_step(World& world, ReplayObject& replay, std::uint8_t value);

// ---- the stage-start values ----

// Recording: the stage-start values of a stage record, from the player's counters and the
// World. Playback: the same fields put back. Both run over one table of fields.
void take_stage_start(const PlayerStageStart& counters, const WorldState& state, yvex_formats::ReplayStageSlot& slot);
void put_stage_start(const yvex_formats::ReplayStageSlot& slot, PlayerStageStart& counters, WorldState& state);

// ---- the record and its file ----

// The record a recording starts with: the info record of the game now starting, no stages.
yvex_formats::ReplayRecord new_replay_record(const WorldState& state);
// Unlock class of info byte 180 for a new record: 2 single character or cleared, 1 spell
// practice reached, else 0.
std::uint8_t replay_unlock_class(const WorldState& state);
// The human rate in hundredths of a percent: c1 × 10000 / c2 (0 when c2 is 0), computed in
// 64 bits so that long games do not overflow.
std::uint32_t human_rate(std::uint32_t c1, std::uint32_t c2);

// Takes the World's record (none during playback), closes its open end scores, ends the last
// stage's keys with 0x0000, 0xCDCD, 0xCDCD and stores the final score and the date.
std::optional<yvex_formats::ReplayRecord> take_replay_record(World& world, const LocalDateTime& date);
// The user-info text of a record about to be written, in Shift_JIS with CR LF line ends.
std::vector<std::uint8_t> replay_user_info_text(const WorldState& state, const yvex_formats::ReplayRecord& record,
                                                const LocalDateTime& now);
// Takes the record and writes it as "replay/yvx_NN.rpy" through the host (save-files flag
// only); refuses (logged) a record whose play-changing settings changed or that was
// recorded in slow mode.
void write_replay_file(World& world, std::uint64_t slot, const std::array<std::uint8_t, 8>& name);
// The ending game's replay: written to the requested slot when a save was requested,
// otherwise taken and dropped.
void save_replay_on_exit(World& world);
void clear_replay_record(World& world);
// "replay/yvx_" + two digits + ".rpy".
std::string replay_slot_path(std::uint64_t slot);

// ---- starting ----

// Sets the running configuration from the player's settings when a live game starts; the
// game manager calls it (playback keeps the replay's own, set by the stage start).
void start_run_config(WorldState& state);

// Sets the game from the record's info and asks for the game scene, or refuses (the error) a
// record that cannot be played: a short info record, no stage to start at (the first present
// one when not from the list, else the chosen one), or a spell card that does not exist. A
// refused record is dropped and nothing is changed.
yvex::Result<void, yvex::Error> try_start_replay_playback(World& world, yvex_formats::ReplayRecord record,
                                                         bool from_list, std::uint64_t start_stage, bool demo,
                                                         std::uint8_t demo_index);
// The same for the title's list and demo, which go on without it: a refusal is logged, and
// the answer is whether the game was requested.
bool start_replay_playback(World& world, yvex_formats::ReplayRecord record, bool from_list, std::uint64_t start_stage,
                           bool demo, std::uint8_t demo_index);
// An optional "+" and decimal digits, 0..255.
yvex::Result<std::uint8_t, yvex::Error> parse_demo_number(std::string_view text);
// The bytes of a read, or "YVEX_REPLAY={path}" over the failure.
yvex::Result<std::vector<std::uint8_t>, yvex::Error> replay_read_context(
    yvex::Result<std::vector<std::uint8_t>, yvex::Error> read, std::string_view path);
// The World's version file, which `read_replay` checks replays against (none: not checked).
std::optional<std::string_view> replay_version_file(const WorldState& state);
// The start-up replay of the `replay` option: true when a game was requested, false when
// the option is absent or the record has no stages; a read or parse failure, or any other
// refusal of the record, is the error the start-up fails with.
yvex::Result<bool, yvex::Error> run_startup_replay(World& world);
void request_ending_scene(World& world, const SessionOptions& options, const EndingRequest& request);

}  // namespace yvex_core
