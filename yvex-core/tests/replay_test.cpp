/*
 * Checks how play keys are recorded, saved and fed back, using a small world whose fake player
 * notes the keys it would read in each frame. Rig.start_stage puts a new replay object in the
 * world and Rig.frame runs the calc tasks once; while recording, the input ends up in the stage
 * slot of the world's replay record, and in playback the slot replaces the input. Taking or
 * writing the record closes its last stage and removes it from the world. Further tests cover
 * stage start values, the rules for saving, the user info text, the start of a playback or ending,
 * and damaged files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "yvex/sjis.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_formats/reader.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_out/builtin.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

// The version file as text, the form in which read_replay wants it for its check.
std::string version_text() {
  const Bytes v = tk::version_file();
  return std::string(v.begin(), v.end());
}

// A World with the game's dispatch and nothing else; a fake player row notes the play keys
// that the player would read in each frame.
struct Rig {
  // The lambda installed by the constructor captures this, so a Rig must stay where it was built
  // while its tasks can run.
  World world;
  std::shared_ptr<tk::HostState> host = std::make_shared<tk::HostState>();
  // Grows by one entry each time the player task runs and is not emptied by start_stage; tests
  // that compare a single stage clear it themselves.
  std::vector<std::uint32_t> seen;

  Rig() {
    world.host = std::make_unique<tk::FakeHost>(host);
    world.state.score_record.version_text = tk::version_file();
    world.state.score_record.score_data = yf::new_score_data();
    world.state.game_flags = replay_flag::kInStage;
    world.state.config = default_game_config(false);
    // Must follow the line that sets config: the run configuration is taken from it, and later
    // changes to config do not reach the run by themselves.
    start_run_config(world.state);
    // The row is emptied before calc is set, so nothing of the real player's row stays behind.
    world.dispatch.row(TaskKind{TaskKind::Player}) = TaskRow{};
    world.dispatch.row(TaskKind{TaskKind::Player}).calc = [this](World& w, TaskKind, std::uint8_t) {
      seen.push_back(w.state.play_keys);
      return TaskResult::Next;
    };
  }
  WorldState& s() { return world.state; }

  // The stage set-up's part: the tasks of the last stage go, a new replay object comes.
  void start_stage(std::uint64_t stage, bool playback, const PlayerStageStart& counters = {}) {
    // Without this the replay and player tasks of the stage before would stay in the list and run
    // next to the new ones.
    world.state.calc_tasks.clear();
    // Set before the replay object is made, because the index selects the slot of the record that
    // the object works on.
    world.state.stage_index = stage;
    auto r = new_replay_object(world, playback, counters);
    ASSERT_TRUE(r.ok()) << r.error().display();
    world.state.replay.emplace(std::move(r).value());
    ASSERT_TRUE(register_task(world, false, 9, 0, TaskKind{TaskKind::Player}).ok());
  }
  void frame(std::uint16_t keys) {
    // The input is in place before the tasks run. In playback the keys passed here do not reach
    // the player, which is why those tests pass 0.
    world.state.input.held_keys = keys;
    (void)run_task_list(world, false);
  }
  ReplayObject& replay() { return *world.state.replay; }
  // Valid only while the world holds a record with this stage in it; both optionals are
  // dereferenced unchecked, and taking the record empties the outer one.
  yf::ReplayStageSlot& slot(std::size_t i) { return *world.state.score_record.replay_record->stages[i]; }
};

// A repeatable key pattern: the value holds for about five frames, with a release now and then.
// For stage 2, frame 10 gives (70 + 6) % 19 = 0 and so no keys, and frame 11 gives 11 / 5 + 2 = 4.
std::uint16_t key_at(std::size_t frame, std::uint64_t stage) {
  return static_cast<std::uint16_t>((frame * 7 + stage * 3) % 19 == 0 ? 0 : (frame / 5 + stage) & 0x1ff);
}

// The leading zero lines the record up with the player: the input of frame f is stored as word f +
// 1 and read by the player in frame f + 1, so playback can hand out word f in frame f.
TEST(ReplayRecording, RecordsOneWordAFrameAfterALeadingZero) {
  Rig rig;
  rig.s().game_flow.fps_byte = 57;
  rig.start_stage(0, false);
  for (std::size_t f = 0; f < 61; ++f) rig.frame(key_at(f, 0));
  const auto& slot = rig.slot(0);
  ASSERT_EQ(slot.keys.size(), 62u);
  EXPECT_EQ(slot.keys[0], 0);
  for (std::size_t f = 0; f < 61; ++f) EXPECT_EQ(slot.keys[f + 1], key_at(f, 0));
  // The first byte is the fps_byte set before the stage began; the 61 frames add the other three.
  EXPECT_EQ(slot.fps, (Bytes{57, 60, 60, 60}));
  // The player reads the input of the frame before.
  EXPECT_EQ(rig.seen[0], 0u);
  EXPECT_EQ(rig.seen[5], key_at(4, 0));

  // Three frames after the stage clear are kept, the fourth is not.
  rig.s().game_flags |= replay_flag::kStageCleared;
  // Five frames run but only three are added: 62 + 3 = 65 words.
  for (int f = 0; f < 5; ++f) rig.frame(1);
  EXPECT_EQ(rig.slot(0).keys.size(), 65u);

  // Slow mode: the play keys follow the input, nothing is recorded.
  rig.s().game_flags &= ~replay_flag::kStageCleared;
  // Written straight into the run configuration, since the stage is already running and
  // start_run_config is not called again.
  rig.s().run_config[config_byte::kSlowMode] = 1;
  const std::uint32_t frame = rig.replay().frame;
  rig.frame(0x44);
  EXPECT_EQ(rig.slot(0).keys.size(), 65u);
  EXPECT_EQ(rig.replay().frame, frame);
  EXPECT_EQ(rig.s().play_keys, 0x44u);
}

// Each new stage writes the score it starts with into the stage recorded just before it, even when
// the indices have a gap. Only the low 32 bits fit: 0x123456789 is stored as 0x23456789.
TEST(ReplayRecording, ANewStageClosesTheEarlierStagesScore) {
  Rig rig;
  PlayerStageStart c;
  rig.start_stage(0, false, c);
  rig.start_stage(5, false, c);
  c.score = 0x1'2345'6789;
  rig.start_stage(7, false, c);
  const auto& rec = *rig.s().score_record.replay_record;
  EXPECT_EQ(rec.stages[0]->end_score, 0u);  // stage 5 closed it with a score of 0
  EXPECT_EQ(rec.stages[5]->end_score, 0x2345'6789u);
  EXPECT_EQ(rec.stages[7]->keys, std::vector<std::uint16_t>{0});
  EXPECT_EQ(rig.s().calc_tasks.size(), 3u);  // 7/2, 9 (player), 17/0
}

TEST(ReplayPlayback, ThreeWordRecordsStepByThreeAndCopyTheGenerator) {
  for (std::uint8_t layout : {0, 1}) {
    SCOPED_TRACE(int{layout});
    Rig rig;
    yf::ReplayRecord rec = new_replay_record(rig.s());
    yf::ReplayStageSlot slot;
    for (std::uint16_t k = 0; k < 30; ++k) slot.keys.push_back(k);
    rec.stages[0] = slot;
    rec.key_layout = layout;
    // The record has to be in the world before start_stage, as the playback object finds its slot
    // there.
    rig.s().score_record.replay_record = rec;
    // Nonzero values on purpose, so that the copied state and the cleared call count of layout 1
    // can be told from layout 0, which leaves both alone.
    rig.s().rng.state = 0x1357;
    rig.s().rng.stage_calls = 9;
    rig.start_stage(0, true);
    EXPECT_EQ(rig.replay().rng_copy, layout ? 0x1357 : 0);
    EXPECT_EQ(rig.s().rng.stage_calls, layout ? 0u : 9u);
    bool copy_task = false;
    for (const auto& e : rig.s().calc_tasks) copy_task |= e.priority == replay_task::kCopyRngPriority;
    EXPECT_EQ(copy_task, layout != 0);
    for (int f = 0; f < 4; ++f) rig.frame(0);
    // The words are their own indices, so the keys seen show the stride directly: every third word
    // with layout 1, every word with layout 0.
    EXPECT_EQ(rig.seen, layout ? (std::vector<std::uint32_t>{0, 3, 6, 9}) : (std::vector<std::uint32_t>{0, 1, 2, 3}));
  }
}

TEST(ReplayPlayback, UnchangedKeysPulseAtThirtyTwoAndEveryEighthFrame) {
  Rig rig;
  yf::ReplayRecord rec = new_replay_record(rig.s());
  yf::ReplayStageSlot slot;
  slot.keys.assign(80, 0x10);
  rec.stages[0] = slot;
  rig.s().score_record.replay_record = rec;
  rig.start_stage(0, true);
  std::vector<std::uint32_t> pulses;
  for (std::uint32_t f = 0; f < 80; ++f) {
    // Read before the frame, because running it moves the count on; the pulse belongs to the value
    // that the frame started with.
    const std::uint32_t count = rig.replay().repeat_count;
    rig.frame(0);
    if (rig.s().input.repeat_pulse) pulses.push_back(count);
  }
  // Frame 0 changes the keys; the count then runs 0, 1, … and wraps from 38 to 30.
  EXPECT_EQ(pulses.front(), 32u);
  // From the first wrap on the count cycles through 30 to 37, eight values of which only 32 is a
  // multiple of 8. The next pulse would fall in frame 81, past the end of the loop.
  EXPECT_EQ(pulses.size(), 6u);  // frames 33, 41, …, 73
  for (std::uint32_t p : pulses) EXPECT_EQ(p % 8, 0u);
}

// When the key words run out, playback goes on reading words from the tail, low byte first: 0x34,
// 0x12 gives 0x1234. The single byte left over is not enough for a word, so the fourth frame reads
// 0.
TEST(ReplayPlayback, PastTheKeysTheTailThenZero) {
  Rig rig;
  yf::ReplayRecord rec = new_replay_record(rig.s());
  yf::ReplayStageSlot slot;
  slot.keys = {1, 2};
  // The high bit of an fps byte is split off into fps_flag and the lower bits become fps_byte,
  // here 45.
  slot.fps = {0, 0x80 | 45};
  slot.tail = yf::ReplayTail(Bytes{0x34, 0x12, 0x99});
  rec.stages[0] = slot;
  rig.s().score_record.replay_record = rec;
  rig.start_stage(0, true);
  for (int f = 0; f < 4; ++f) rig.frame(0);
  EXPECT_EQ(rig.seen, (std::vector<std::uint32_t>{1, 2, 0x1234, 0}));
  EXPECT_EQ(rig.s().game_flow.fps_byte, 45);
  EXPECT_EQ(rig.s().fps_flag, 1);
}

TEST(ReplayPlayback, FastForwardRunsFramesUntilTheFifth) {
  Rig rig;
  yf::ReplayRecord rec = new_replay_record(rig.s());
  // An empty slot will do: past its keys the player just reads zeros, and only the frame count
  // matters here.
  rec.stages[0] = yf::ReplayStageSlot{};
  rig.s().score_record.replay_record = rec;
  rig.s().fast_forward = 1;
  rig.s().replay_speed = 2;
  rig.start_stage(0, true);
  // The step sees the frame count after this run's keys: Restart while it is 0..3 mod 5.
  rig.frame(0);
  // A restart runs the task list again from the top, so one call of frame covers several replay
  // frames: 1 to 4 in the first call, 5 to 9 in the second. The player runs in each of them, hence
  // nine entries in seen.
  EXPECT_EQ(rig.replay().frame, 4u);
  rig.frame(0);
  EXPECT_EQ(rig.replay().frame, 9u);
  EXPECT_EQ(rig.seen.size(), 9u);
  // A dialogue that may be skipped: up to three frames a step, until 2 mod 3.
  rig.s().replay_speed = 0;
  rig.s().dialogue_skippable = 1;
  rig.frame(0);
  // The count goes on from 9: 10 is 1 mod 3 and restarts, 11 is 2 mod 3 and stops. The next call
  // runs 12, 13 and 14.
  EXPECT_EQ(rig.replay().frame, 11u);
  rig.frame(0);
  EXPECT_EQ(rig.replay().frame, 14u);
}

// The values are picked so that each narrowing shows: 300 is held at 255, 4.75 loses its fraction,
// -2 becomes 0, 0x1234 keeps its low byte and -128 is stored as 0x80. The 64-bit value34 is split
// with its low half first.
TEST(ReplayStageStart, TakeAndPutCoverEveryField) {
  WorldState from;
  PlayerStageStart c;
  c.value1 = 0x01020304;
  c.value2 = 0x05060708;
  c.value34 = 0x0a0b0c0d'0e0f1011;
  c.value5 = 0x12131415;
  c.word0 = 0xfedc;
  c.power = 300.0f;  // stored clamped
  c.value_b1 = 4.75f;
  c.value_b2 = -2.0f;
  c.byte4 = 0x21;
  c.byte5 = 0x1234;
  c.byte6 = -128;
  from.stage_seed = 0xbeef;
  from.stage_start_value = 0x1ff;
  yf::ReplayStageSlot slot;
  take_stage_start(c, from, slot);
  EXPECT_EQ(slot.start_values, (std::array<std::uint32_t, 5>{0x01020304, 0x05060708, 0x0e0f1011, 0x0a0b0c0d, 0x12131415}));
  EXPECT_EQ(slot.start_words, (std::array<std::uint16_t, 2>{0xfedc, 0xbeef}));
  EXPECT_EQ(slot.start_bytes, (std::array<std::uint8_t, 7>{255, 4, 0, 0xff, 0x21, 0x34, 0x80}));

  // A fresh state, so that what is found in it can only have come from the slot. Values already
  // narrowed survive a second trip unchanged, which the comparison of again with slot checks.
  WorldState to;
  PlayerStageStart back;
  put_stage_start(slot, back, to);
  EXPECT_EQ(back.power, 255.0f);
  EXPECT_EQ(back.byte6, -128);
  EXPECT_EQ(to.stage_seed, 0xbeef);
  yf::ReplayStageSlot again;
  take_stage_start(back, to, again);
  EXPECT_EQ(again, slot);
}

// Records three stages, writes the file, reads it and plays each stage back: the player
// reads the same keys in every frame.
TEST(ReplayRoundTrip, PlaybackFeedsThePlayerTheRecordedKeys) {
  const std::uint64_t stages[] = {0, 1, 2};
  const std::size_t frames[] = {45, 70, 31};
  Rig rec;
  rec.s().saves_enabled = true;
  std::vector<std::vector<std::uint32_t>> recorded;
  for (std::size_t i = 0; i < 3; ++i) {
    PlayerStageStart c;
    c.value1 = static_cast<std::uint32_t>(i + 1);
    // Starting stage i closes the one before with 1000 * i, so stage 0 ends at 1000. The last
    // stage has no successor and gets its 5000 from last_game when the file is written.
    c.score = 1000 * i;
    rec.s().stage_seed = static_cast<std::uint16_t>(0x100 + i);
    rec.start_stage(stages[i], false, c);
    // The stage start comes first and the clearing second, so that recorded[i] holds this stage's
    // frames and nothing else.
    rec.seen.clear();
    for (std::size_t f = 0; f < frames[i]; ++f) rec.frame(key_at(f, stages[i]));
    recorded.push_back(rec.seen);
  }
  rec.s().last_game.score = 5000;
  write_replay_file(rec.world, 3, {'R', 'U', 'N', 0, 0, 0, 0, 0});
  ASSERT_EQ(rec.host->writes, std::vector<std::string>{"replay/yvx_03.rpy"});
  const Bytes& file = rec.host->files.at("replay/yvx_03.rpy");
  auto read = yf::read_replay(file, version_text());
  ASSERT_TRUE(read.ok()) << read.error().display();
  EXPECT_EQ(read.value().stages[0]->end_score, 1000u);
  EXPECT_EQ(read.value().stages[2]->end_score, 5000u);

  Rig play;
  ASSERT_TRUE(start_replay_playback(play.world, std::move(read).value(), false, 0, false, 0));
  EXPECT_EQ(play.s().stage_index, 0u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The rig has no stage set-up that would raise this flag or choose the next stage, so the test
    // does both by hand.
    play.s().game_flags |= replay_flag::kInStage;
    play.s().stage_index = stages[i];
    PlayerStageStart c;
    // Must come before start_stage: it fills the counters from the slot and seeds the generator
    // with the stage's recorded seed.
    ASSERT_TRUE(apply_replay_stage_start(play.s(), c).ok());
    EXPECT_EQ(c.value1, i + 1);
    EXPECT_EQ(play.s().rng.state, 0x100 + i);
    play.start_stage(stages[i], true, c);
    play.seen.clear();
    for (std::size_t f = 0; f < frames[i]; ++f) play.frame(0);
    EXPECT_EQ(play.seen, recorded[i]);
  }
}

// Nothing called start_stage, so the world has no replay object for the task to work on.
TEST(ReplayTask, AStepWithoutAnObjectIsFatal) {
  Rig rig;
  EXPECT_THROW((void)calc_task(rig.world, TaskKind{TaskKind::Replay}, 0), yvex::Panic);
}

// A recording of two stages, as the game manager would leave it.
void record_two_stages(Rig& rig) {
  // Ten frames after the leading zero make 11 words in stage 1. Stage 2 then starts with a score
  // of 400, which becomes the end score of stage 1, and is left open for the caller to close.
  rig.start_stage(1, false);
  for (int f = 0; f < 10; ++f) rig.frame(static_cast<std::uint16_t>(f));
  PlayerStageStart c;
  c.score = 400;
  rig.start_stage(2, false, c);
  for (int f = 0; f < 5; ++f) rig.frame(1);
}

// A valid file for the tests that load or damage one; its first recorded stage is 1, not 0.
Bytes two_stage_file() {
  Rig rec;
  rec.s().saves_enabled = true;
  record_two_stages(rec);
  write_replay_file(rec.world, 2, {'A', 0, 0, 0, 0, 0, 0, 0});
  return rec.host->files.at("replay/yvx_02.rpy");
}

// Taking moves the record out of the world, gives the open stage the score of last_game and ends
// its keys with a zero and two 0xcdcd words. Stage 1 was closed earlier and keeps its 11 words
// without such an ending.
TEST(ReplayRecord, TakingClosesTheLastStage) {
  Rig rig;
  record_two_stages(rig);
  rig.s().last_game.score = 900;
  auto taken = take_replay_record(rig.world, LocalDateTime{2026, 3, 7});
  ASSERT_TRUE(taken);
  EXPECT_FALSE(rig.s().score_record.replay_record);
  const auto& r = *taken;
  EXPECT_EQ(r.stages[1]->end_score, 400u);
  EXPECT_EQ(r.stages[2]->end_score, 900u);
  EXPECT_EQ(r.stages[1]->keys.size(), 11u);
  const std::vector<std::uint16_t> end(r.stages[2]->keys.end() - 3, r.stages[2]->keys.end());
  EXPECT_EQ(end, (std::vector<std::uint16_t>{0, 0xcdcd, 0xcdcd}));
  EXPECT_EQ(yf::u32_at(r.info, 72), 900u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.info.data() + 4), 6), std::string("03/07\0", 6));

  // Image positions: the first record at 308, the second after its keys and fps bytes.
  const Bytes image = yf::replay_image(r);
  // Nine 32-bit positions start at byte 32 of the image, one for each stage, with 0 for an absent
  // one. Stage 2 lies at 308 + 36 + 22 + 2 = 368.
  for (std::size_t i = 0; i < 9; ++i) {
    const std::uint32_t want = i == 1 ? 308u : i == 2 ? 308u + 36 + 2 * 11 + 2 : 0u;
    EXPECT_EQ(yf::u32_at(image, 32 + 4 * i), want) << i;
  }

  // Playback keeps the World's record.
  rig.s().score_record.replay_record = r;
  // With the playback flag up the record is the one being played, so taking must return nothing
  // and leave it in place.
  rig.s().game_flags |= replay_flag::kPlayback;
  EXPECT_FALSE(take_replay_record(rig.world, {}));
  EXPECT_TRUE(rig.s().score_record.replay_record);
}

TEST(ReplayRecord, WritesOnlyWhatMayBeSaved) {
  struct Case {
    const char* what;
    bool saves;
    std::uint32_t flags;
    std::uint8_t difficulty;
    void (*change)(GameConfig&);
    bool written;
  };
  // Changes of volume, window mode or music mode do not stop a save, while changed lives do unless
  // the game is practice or Extra.
  const Case cases[] = {
      {"saves off: taken, nothing written", false, 0, 1, nullptr, false},
      {"plain", true, 0, 1, nullptr, true},
      {"lives changed", true, 0, 1, [](GameConfig& c) { c.lives = 5; }, false},
      {"volumes changed", true, 0, 1, [](GameConfig& c) { c.music_volume = 3, c.se_volume = 4; }, true},
      {"window and music mode changed", true, 0, 1, [](GameConfig& c) { c.window_mode = 1, c.music_mode = 0; }, true},
      {"practice skips the test", true, replay_flag::kPractice, 1, [](GameConfig& c) { c.lives = 5; }, true},
      {"Extra skips the test", true, 0, 4, [](GameConfig& c) { c.lives = 5; }, true},
      {"slow mode", true, 0, 1, [](GameConfig& c) { c.slow_mode = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.s().saves_enabled = c.saves;
    rig.s().game_flags |= c.flags;
    rig.s().difficulty = c.difficulty;
    // The text of what also steers the test: slow mode has to be in the run configuration before
    // recording, while the other changes are made after it. Renaming that case means changing both
    // comparisons.
    if (c.change && std::string(c.what) == "slow mode") {
      c.change(rig.s().config);
      start_run_config(rig.s());
    }
    record_two_stages(rig);
    if (c.change && std::string(c.what) != "slow mode") c.change(rig.s().config);
    // Opened after the recording, so that it holds only what the write logs.
    tk::LogCapture log;
    write_replay_file(rig.world, 12, {'N', 'A', 'M', 'E', 0, 0, 0, 0});
    // Holds for each case: the record leaves the world whether or not a file is written.
    EXPECT_FALSE(rig.s().score_record.replay_record);
    EXPECT_EQ(rig.host->files.count("replay/yvx_12.rpy"), c.written ? 1u : 0u);
    // A write is logged with its size; a refusal says why; saves off say nothing.
    if (c.written) {
      const std::size_t size = rig.host->files.at("replay/yvx_12.rpy").size();
      EXPECT_TRUE(log.contains("replay saved to replay/yvx_12.rpy (" + std::to_string(size) + " bytes)"));
    } else {
      EXPECT_FALSE(log.contains("replay saved"));
      EXPECT_EQ(log.contains("replay not saved"), c.saves);
    }
  }
}

// The requested slot is brought into the range 1 to 15, so 0 saves as 01 and 40 as 15. Without a
// request nothing is written, yet the record is still dropped.
TEST(ReplayRecord, ExitSavesToTheRequestedSlotOrDrops) {
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "replay/yvx_01.rpy"}, {40, "replay/yvx_15.rpy"}};
  for (const auto& [slot, path] : cases) {
    Rig rig;
    rig.s().saves_enabled = true;
    record_two_stages(rig);
    rig.s().replay_save_request = 1;
    rig.s().replay_save_slot = slot;
    save_replay_on_exit(rig.world);
    EXPECT_EQ(rig.host->writes, std::vector<std::string>{path});
  }
  Rig rig;
  rig.s().saves_enabled = true;
  record_two_stages(rig);
  save_replay_on_exit(rig.world);
  EXPECT_TRUE(rig.host->writes.empty());
  EXPECT_FALSE(rig.s().score_record.replay_record);
}

// The literals in this file are UTF-8 while the text under test is Shift_JIS, so expected strings
// are converted before they are compared.
std::string sjis(const std::string& utf8) {
  const Bytes b = yvex::sjis_encode(utf8);
  return std::string(b.begin(), b.end());
}

TEST(ReplayRecord, UserInfoTextByteForByte) {
  Rig rig;
  rig.s().shot_type = 5;
  rig.s().stage_index = 3;
  rig.s().last_game.miss_count = 4;
  rig.s().last_game.bomb_count = 2;
  rig.s().last_game.human_rate = {1, 3};
  yf::ReplayRecord r = new_replay_record(rig.s());
  const Bytes name{'R', 0x82, 0xa0, 'x', 0, 0, 0, 0};  // a Shift_JIS letter in the name
  // The name occupies eight bytes from offset 10 of the info record; the text must stop at its
  // first zero and pass the two-byte letter through unconverted.
  std::copy(name.begin(), name.end(), r.info.begin() + 10);
  r.info[3] = 2;
  yf::put_u32_at(r.info, 72, 12345);
  const LocalDateTime t{2027, 1, 2, 3, 4, 5};
  const Bytes text = replay_user_info_text(rig.s(), r, t);
  const std::string chara(reinterpret_cast<const char*>(yvex_out::builtin_text(yvex_out::builtin_id(20, 5)).text.data()),
                          yvex_out::builtin_text(yvex_out::builtin_id(20, 5)).text.size());
  // The name is joined on as raw bytes, outside sjis, because it is Shift_JIS already. The score
  // line shows one more digit than the stored value: 12345 reads 123450.
  const std::string want = sjis("プレイヤー名\t") + "R\x82\xa0x\r\n" + sjis("プレイ時刻\t2027/01/02 03:04:05\r\n") +
                           sjis("キャラ名\t") + chara + "\r\n" + sjis("スコア\t123450\r\n") +
                           sjis("難易度\tHard\r\n") + sjis("最終ステージ\tStage 4-veiled\r\n") +
                           sjis("ミス回数\t4\r\n") + sjis("ボム回数\t2\r\n") + sjis("処理落ち率\t0.000000%\r\n") +
                           sjis("人間率\t33.33％\r\n") + sjis("ゲームのバージョン\t1.00d\r\n");
  EXPECT_EQ(std::string(text.begin(), text.end()), want);

  // Spell practice: the card number + 1 in three places and the card's stored name.
  rig.s().game_flags |= replay_flag::kSpellPractice;
  rig.s().spell_card = 8;
  const char card[] = "Frost Sign";
  // One less than the array size, so the terminating zero is not copied into the name.
  std::copy(card, card + sizeof card - 1, rig.s().score_record.score_data.spell_cards[8].name.begin());
  // Made again after the flag and the card are set, since a new record takes its info from the
  // state. The card index counts from 0, so 8 is printed as 9.
  r = new_replay_record(rig.s());
  rig.s().last_game.human_rate = {0, 0};
  const Bytes spell = replay_user_info_text(rig.s(), r, t);
  const std::string got(spell.begin(), spell.end());
  EXPECT_NE(got.find(sjis("カード名\tNo.  9 Frost Sign\r\n")), std::string::npos);
  EXPECT_NE(got.find(sjis("人間率\t0.00％\r\n")), std::string::npos);
  EXPECT_EQ(got.find(sjis("最終ステージ")), std::string::npos);
}

// The rate is in hundredths of a percent, rounded down: 1 of 3 gives 3333. A total of 0 gives 0
// instead of a division by zero.
TEST(ReplayRecord, HumanRateDoesNotOverflow) {
  EXPECT_EQ(human_rate(1, 0), 0u);
  EXPECT_EQ(human_rate(1, 3), 3333u);
  // Three hours of frames: c1 × 10000 is beyond 32 bits.
  EXPECT_EQ(human_rate(648000, 648000), 10000u);
}

TEST(ReplayRecord, OurReplaysPassOurExeCheck) {
  const struct {
    const char* what;
    std::optional<std::string> version_file;
  } cases[] = {
      {"the version file's line", "0099a 1 2\n0100d 4242 77\n"},
      {"no version file: the game keys", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.s().saves_enabled = true;
    if (c.version_file) {
      rig.s().score_record.version_text = Bytes(c.version_file->begin(), c.version_file->end());
    } else {
      rig.s().score_record.version_text.reset();
    }
    record_two_stages(rig);
    write_replay_file(rig.world, 1, {'A', 0, 0, 0, 0, 0, 0, 0});
    const Bytes& file = rig.host->files.at("replay/yvx_01.rpy");
    // Without a version file in the world the replay must still pass against the test kit's own
    // version text.
    const std::string check = c.version_file.value_or(version_text());
    EXPECT_TRUE(yf::read_replay(file, check).ok());
    // The same version name with other numbers has to be refused, which shows that the check reads
    // the numbers too.
    EXPECT_FALSE(yf::read_replay(file, std::string("0100d 1 1\n")).ok());
  }
}

TEST(ReplayStart, SetsTheGameFromTheInfoRecord) {
  Rig rig;
  yf::ReplayRecord r = new_replay_record(rig.s());
  r.info[2] = 13;  // raw shot type: 13 mod 12 = 1, demo bit 1
  r.info[3] = 9;
  r.stages[2] = yf::ReplayStageSlot{};
  r.stages[5] = yf::ReplayStageSlot{};
  // Of these bits only 0x38000 may survive. The start then adds 8, and 2 because this is a demo.
  rig.s().game_flags = 0x38000 | 0x4000 | 0x7;
  ASSERT_TRUE(start_replay_playback(rig.world, r, false, 0, true, 3));
  EXPECT_EQ(rig.s().stage_index, 2u);
  // The stored difficulty of 9 is brought down to 4, the highest value.
  EXPECT_EQ(rig.s().difficulty, 4);
  EXPECT_EQ(rig.s().shot_type, 1);
  EXPECT_EQ(rig.s().game_flags, 0x38000u | 8u | 2u);
  EXPECT_EQ(rig.s().game_flow.demo_index, 3);
  EXPECT_EQ(rig.s().demo_shot_offset, 1);
  EXPECT_TRUE(rig.s().new_game);
  EXPECT_EQ(rig.s().scene_request, 2u);

  // Spell practice: the card and 0x4000.
  yf::ReplayRecord card = r;
  // The card number is two bytes, low byte first. 221 is the last one accepted; 222 is refused
  // below.
  card.info[20] = 221;
  card.info[21] = 0;
  ASSERT_TRUE(start_replay_playback(rig.world, card, true, 5, false, 0));
  EXPECT_EQ(rig.s().game_flags, 0x38000u | 0x4008u);
  EXPECT_EQ(rig.s().spell_card, 221);
  // The start from the list takes the stage it is given, 5, where the first start took the
  // earliest stage present, 2.
  EXPECT_EQ(rig.s().stage_index, 5u);
  // The raw shot type is still 13, but its demo bit counts only for a demo.
  EXPECT_EQ(rig.s().demo_shot_offset, 0);

  // Refusals: no stage at all, an absent list stage, a card that does not exist.
  yf::ReplayRecord none = new_replay_record(rig.s());
  EXPECT_FALSE(start_replay_playback(rig.world, none, false, 0, false, 0));
  EXPECT_FALSE(start_replay_playback(rig.world, r, true, 3, false, 0));
  card.info[20] = 222;
  EXPECT_FALSE(start_replay_playback(rig.world, card, false, 0, false, 0));
}

// Accepted are decimal numbers from 0 to 255 with an optional plus sign; a sign alone, trailing
// letters and values too large are errors.
TEST(ReplayStart, DemoNumbers) {
  for (const char* ok : {"3", "+3", "255", "0"}) EXPECT_TRUE(parse_demo_number(ok).ok()) << ok;
  EXPECT_EQ(parse_demo_number("+3").value(), 3);
  EXPECT_EQ(parse_demo_number("255").value(), 255);
  for (const char* bad : {"", "+", "-", "-1", "256", "3a", "99999999999"}) EXPECT_FALSE(parse_demo_number(bad).ok()) << bad;
}

TEST(ReplayStart, EndingRequests) {
  struct Case {
    std::optional<std::int32_t> rank;
    EndingRequest request;
    std::int32_t difficulty;
    std::uint32_t flags;
    std::uint64_t stage;
    std::uint8_t shot;
  };
  // A rank outside 0 to 3 is brought to the nearer end, and a missing one gives 1. Route 13
  // becomes shot type 1, as 13 mod 12. The route letters a, b and c lead to stages 4, 6 and 7, and
  // a plain file gets stage 6.
  const Case cases[] = {
      {5, {EndingRequest::Route{13, 'a'}}, 3, 0, 4, 1},
      {std::nullopt, {EndingRequest::Route{2, 'c'}}, 1, 0x10, 7, 2},
      {-4, {EndingRequest::Route{2, 'b'}}, 0, 0x10, 6, 2},
      {2, {EndingRequest::File{"end00.end"}}, 2, 0x10, 6, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    SessionOptions o;
    o.rank = c.rank;
    o.continues = 3;
    request_ending_scene(rig.world, o, c.request);
    EXPECT_EQ(rig.s().difficulty, c.difficulty);
    EXPECT_EQ(rig.s().game_flags, c.flags);
    EXPECT_EQ(rig.s().stage_index, c.stage);
    EXPECT_EQ(rig.s().shot_type, c.shot);
    EXPECT_EQ(rig.s().continues_used, 3);
    EXPECT_EQ(rig.s().scene_request, 9u);
  }
  Rig rig;
  SessionOptions o;
  request_ending_scene(rig.world, o, {EndingRequest::Route{0, 'a'}});
  EXPECT_EQ(rig.s().ending_value, 12u);
}

TEST(ReplayStart, TheStartUpOptionReadsParsesAndStarts) {
  const Bytes good = two_stage_file();

  Rig rig;
  rig.host->files["good.rpy"] = good;
  Bytes broken = good;
  // Damages one byte in place and keeps the length, whereas short.rpy below cuts the file at 60
  // bytes.
  broken[150] ^= 0x5a;
  rig.host->files["broken.rpy"] = broken;
  rig.host->files["short.rpy"] = Bytes(good.begin(), good.begin() + 60);

  rig.world.session_options.replay = "missing.rpy";
  auto r = run_startup_replay(rig.world);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "YVEX_REPLAY=missing.rpy");
  for (const char* bad : {"broken.rpy", "short.rpy"}) {
    rig.world.session_options.replay = bad;
    EXPECT_FALSE(run_startup_replay(rig.world).ok()) << bad;
  }
  rig.world.session_options.replay = "good.rpy";
  rig.world.session_options.replay_speed = 2;
  r = run_startup_replay(rig.world);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_TRUE(r.value());
  // Playback begins at the first stage the file holds, which is 1 in two_stage_file.
  EXPECT_EQ(rig.s().stage_index, 1u);
  EXPECT_EQ(rig.s().replay_speed, 2);
  EXPECT_EQ(rig.s().game_flags & replay_flag::kDemo, 0u);
}

// Outside bytes: every single-byte change of a written file is read or refused, and what is
// read starts or is refused without a crash.
TEST(ReplayStart, CorruptedFilesAreRefusedNotFatal) {
  const Bytes good = two_stage_file();
  std::size_t refused = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    Bytes b = good;
    // Adding 0x81 modulo 256 changes every possible byte value, so no pass of the loop tests the
    // undamaged file.
    b[i] = static_cast<std::uint8_t>(b[i] + 0x81);
    auto parsed = yf::read_replay(b, version_text());
    if (!parsed.ok()) {
      ++refused;
      continue;
    }
    Rig rig;
    // A damaged file that still parses is taken through the same steps as a real playback: start,
    // stage values, stage, frames. Being refused at a step is as good as running; only a crash or
    // a panic fails the test.
    if (start_replay_playback(rig.world, std::move(parsed).value(), false, 0, false, 0)) {
      rig.s().game_flags |= replay_flag::kInStage;
      PlayerStageStart c;
      if (!apply_replay_stage_start(rig.s(), c).ok()) continue;
      rig.start_stage(rig.s().stage_index, true, c);
      // Twenty frames are more than either stage recorded, so the reads past the end of the keys
      // are exercised as well.
      for (int f = 0; f < 20; ++f) rig.frame(0);
    }
  }
  EXPECT_GT(refused, good.size() / 2);
}

}  // namespace
}  // namespace yvex_core
