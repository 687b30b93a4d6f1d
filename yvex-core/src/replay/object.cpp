// The replay object: kind-5 tasks that record the play keys or feed recorded ones back.
#include "yvex/fatal.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

namespace rt = replay_task;
using yvex_formats::ReplayStageSlot;

// Records or replays a stage's keys through tasks that share one ReplayObject and one stage slot
// of the replay record. new_replay_object chooses the mode, prepares the object and registers the
// tasks; replay_step then uses each task's value to reach record_keys, play_keys, copy_rng or
// fast_forward. Recording appends the held keys and a periodic fps byte to the slot, and playback
// feeds them back into the same play-key state. The tasks work on the object held in the World
// state, so the returned object has to be there before they run.
constexpr std::uint32_t kFpsPeriod = 30;

// Null when there is no record, the index is out of range or the stage was not recorded. The
// pointer aims into the record, so it must not outlive it.
ReplayStageSlot* slot_of(WorldState& s, const ReplayObject& r) {
  auto& record = s.score_record.replay_record;
  if (!record || r.stage_slot >= record->stages.size()) return nullptr;
  auto& slot = record->stages[r.stage_slot];
  return slot ? &*slot : nullptr;
}

bool slow_mode_on(const WorldState& s) { return s.run_config[config_byte::kSlowMode] != 0; }

// In a stage and the stage not yet cleared.
bool in_open_stage(const WorldState& s) {
  return (s.game_flags & (replay_flag::kInStage | replay_flag::kStageCleared)) == replay_flag::kInStage;
}

// The play keys are updated before the slow-mode and tail checks, so the game still gets its input
// on frames that are not stored.
void record_keys(WorldState& s, ReplayObject& r) {
  if ((s.game_flags & replay_flag::kInStage) == 0) return;
  const std::uint16_t input = s.input.held_keys;
  s.play_keys_previous = s.play_keys;
  s.play_keys = input;
  if (slow_mode_on(s)) return;
  if ((s.game_flags & replay_flag::kStageCleared) != 0) {
    // With tail_frames starting at 0, three more frames are stored after the stage is cleared.
    if (r.tail_frames > 2) return;
    r.tail_frames += 1;
  }
  ReplayStageSlot* slot = slot_of(s, r);
  if (!slot) return;
  slot->keys.push_back(input);
  if (r.frame % kFpsPeriod == 0) {
    const std::uint64_t p = r.fps_cursor;
    if (p != 0) s.game_flow.fps_byte = 60;
    // Each sample is written twice and the second copy is overwritten by the next sample: frame 0
    // fills entries 0 and 1, frame 30 entries 1 and 2. Playback reads at cursor + 1, so the extra
    // entry must exist.
    if (slot->fps.size() < p + 2) slot->fps.resize(static_cast<std::size_t>(p + 2), 0);
    slot->fps[p] = slot->fps[p + 1] = s.game_flow.fps_byte;
    r.fps_cursor = p + 1;
  }
  r.frame += 1;
}

// Past the end of keys, reading goes on in the tail bytes as little-endian words. With 100 keys,
// cursor 102 gives j = 2 and bytes 4 and 5; an odd last byte is ignored, and beyond the tail the
// key is 0.
std::uint16_t recorded_key(const ReplayStageSlot* slot, std::uint64_t cursor) {
  if (!slot) return 0;
  if (cursor < slot->keys.size()) return slot->keys[cursor];
  const std::uint64_t j = cursor - slot->keys.size();
  const auto tail = slot->tail.bytes();
  if (j >= tail.size() / 2) return 0;
  return static_cast<std::uint16_t>(tail[2 * j] | tail[2 * j + 1] << 8);
}

void play_keys(WorldState& s, ReplayObject& r) {
  if (!in_open_stage(s) || slow_mode_on(s)) return;
  const ReplayStageSlot* slot = slot_of(s, r);
  const std::uint16_t k = recorded_key(slot, r.key_cursor);
  // Wide records hold three words per frame, of which only the first is used as the key.
  r.key_cursor += r.wide_keys ? 3 : 1;
  const auto before = static_cast<std::uint16_t>(s.play_keys);
  s.play_keys_previous = s.play_keys;
  s.play_keys = (s.play_keys & 0xFFFF0000u) | k;
  s.input.repeat_pulse = false;
  if (k == before) {
    std::uint32_t c = r.repeat_count;
    // Keys unchanged for long enough pulse at count 32. Count 38 wraps to 31, so the next pulse
    // comes 8 frames after the last.
    if (c > 29) {
      s.input.repeat_pulse = c % 8 == 0;
      if (c >= 38) c = 30;
    }
    r.repeat_count = c + 1;
  } else {
    r.repeat_count = 0;
  }
  if (r.frame % kFpsPeriod == 0) {
    std::uint8_t b = 60;
    if (slot && r.fps_cursor + 1 < slot->fps.size()) b = slot->fps[r.fps_cursor + 1];
    // The low seven bits are the fps value and the top bit the flag: 0xBC gives 60 and 1.
    s.game_flow.fps_byte = b & 0x7F;
    s.fps_flag = b >> 7;
    r.fps_cursor += 1;
  }
  r.frame += 1;
}

void copy_rng(WorldState& s, ReplayObject& r) {
  r.rng_copy = s.rng.state;
  s.rng.stage_calls = 0;
}

bool boss_slot_in_use(const WorldState& s) {
  if (!s.enemies) return false;
  for (const auto& slot : s.enemies->boss_slots) {
    if (slot) return true;
  }
  return false;
}

// frame is advanced by play_keys, not here. Dialogue that can be skipped restarts on two of every
// three frame values, speed 2 on four of five unless a boss slot is in use.
TaskResult fast_forward(const WorldState& s, const ReplayObject& r) {
  if (s.fast_forward != 1 || !in_open_stage(s)) return TaskResult::Next;
  // The skip allowance of the running dialogue, which the dialogue runner writes; the
  // flag of a running dialogue is never set, so it cannot be what this tests.
  if (r.frame % 3 != 2 && s.dialogue_skippable != 0) return TaskResult::Restart;
  if (s.replay_speed == 2 && r.frame % 5 != 4 && !boss_slot_in_use(s)) return TaskResult::Restart;
  return TaskResult::Next;
}

}  // namespace

TaskResult replay_step(World& world, ReplayObject& replay, std::uint8_t value) {
  WorldState& s = world.state;
  // Tested before the mode, because both recording and wide playback register this value.
  if (value == rt::kCopyRngValue) {
    copy_rng(s, replay);
    return TaskResult::Next;
  }
  if (!replay.playing) {
    record_keys(s, replay);
    return TaskResult::Next;
  }
  if (value == rt::kFastForwardValue) return fast_forward(s, replay);
  play_keys(s, replay);
  return TaskResult::Next;
}

yvex::Result<ReplayObject, yvex::Error> new_replay_object(World& world, bool playback,
                                                          const PlayerStageStart& counters) {
  WorldState& s = world.state;
  const TaskKind kind{TaskKind::Replay};
  s.play_keys = 0;
  ReplayObject r;
  // The remainder bounds the index, which the recording branch below uses on stages without a
  // check.
  r.stage_slot = s.stage_index % yvex_formats::kReplayStageCount;
  if (playback) {
    const auto& record = s.score_record.replay_record;
    r.wide_keys = record && record->key_layout != 0;
    if (r.wide_keys) {
      r.rng_copy = s.rng.state;
      s.rng.stage_calls = 0;
    }
    r.playing = true;
    YVEX_CHECK(register_task(world, false, rt::kPlayKeysPriority, rt::kKeysValue, kind));
    YVEX_CHECK(register_task(world, false, rt::kFastForwardPriority, rt::kFastForwardValue, kind));
    // Only three-word records ask for the generator copy during playback.
    if (r.wide_keys) YVEX_CHECK(register_task(world, false, rt::kCopyRngPriority, rt::kCopyRngValue, kind));
    return r;
  }

  auto& record = s.score_record.replay_record;
  if (!record) record = new_replay_record(s);
  const std::size_t slot = static_cast<std::size_t>(r.stage_slot);
  // Closes the nearest earlier recorded stage with the score carried into this one; for slot 0 the
  // loop does not run.
  for (std::size_t j = slot; j-- > 0;) {
    if (record->stages[j]) {
      record->stages[j]->end_score = static_cast<std::uint32_t>(counters.score);
      break;
    }
  }
  ReplayStageSlot fresh;
  // One zero key precedes the first recorded frame, so that frame's key lands at index 1.
  fresh.keys.push_back(0);
  take_stage_start(counters, s, fresh);
  record->stages[slot] = std::move(fresh);
  YVEX_CHECK(register_task(world, false, rt::kRecordKeysPriority, rt::kKeysValue, kind));
  YVEX_CHECK(register_task(world, false, rt::kCopyRngPriority, rt::kCopyRngValue, kind));
  return r;
}

TaskRow replay_task_row() {
  TaskRow row;
  row.calc = [](World& w, TaskKind, std::uint8_t value) {
    return run_borrowed(w.state.replay, "no replay object", [&](ReplayObject& r) { return replay_step(w, r, value); });
  };
  return row;
}

}  // namespace yvex_core
