/*
 * Runs a booted world one step at a time against a fake host and checks what each step does to
 * input, sound, notices, play time and saved files. The Booted tests steer the world through the
 * session: they queue inputs, set the host's frame count as the clock, and read back the sound
 * commands and written files. Saving is tried both from a clone and from the live world, and the
 * two must agree on the bytes. The last tests need no booted world and call the score saving and
 * the replay stage start on a bare WorldState.
 */
#include <gtest/gtest.h>

#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::Bytes;
using yvex_testkit::LogCapture;
using yvex_testkit::test_session;

// Gives the picture name held by a texture slot, or "(freed)" once the slot is no longer live, so
// a test can compare both outcomes as plain strings.
std::string slot_name(const World& w, std::uint32_t slot) {
  const auto* s = yvex_out::live_slot(w.draw_list, slot);
  if (!s) return "(freed)";
  return std::string(s->name.span().begin(), s->name.span().end());
}

// Boots with a fixed seed and wraps the calc function of the task rows with a counter, so a test
// can tell whether the game's tasks ran in a step or were held back by a notice.
struct Booted : ::testing::Test {
  yvex_testkit::TestSession session = test_session();
  World w;
  int calcs = 0;
  void SetUp() override {
    SessionOptions o;
    o.seed = 1;
    w = session.boot(o);
    // The title stands requested and current: no scene switch in these frames.
    w.state.current_scene = w.state.scene_request;
    // The copy must be taken before set_every replaces the calc functions: the wrapper forwards to
    // the rows in this copy, and looking them up in w.dispatch would make it call itself without
    // end. A row without a calc function is still counted and passes as Next.
    const TaskDispatch game = w.dispatch;
    w.dispatch.set_every(&TaskRow::calc, [this, game](World& world, TaskKind k, std::uint8_t v) {
      ++calcs;
      const auto& f = game.row(k).calc;
      return f ? f(world, k, v) : TaskResult::Next;
    });
    // Drops the sounds queued while booting, since the tests compare the command list exactly.
    session.audio->commands.clear();
  }
  void script(std::initializer_list<std::uint16_t> keys) {
    for (auto k : keys) session.host->inputs.push_back(InputState{0, 0, 0, k});
  }
};

TEST_F(Booted, NormalStepRunsTheCalcListWithScriptedInput) {
  script({keys::kShot, keys::kShot});
  // The third frame mixes both devices: up comes from the keyboard, while right comes from the
  // axis value 700 and bomb from pad button 1.
  session.host->inputs.push_back(InputState{700, 0, 1u << 1, keys::kUp});
  queue_sound_effect(w.state.se_requests, 10, 0);
  EXPECT_EQ(world_step(w), StepResult::Continue);
  EXPECT_EQ(w.state.frame_counter, 1u);
  // The supervisor and the text manager.
  EXPECT_EQ(calcs, 2);
  EXPECT_EQ(w.state.input.held_keys, keys::kShot);
  EXPECT_EQ(session.audio->commands, (std::vector<SoundCommand>{SoundCommand::se(10, 0, se_volume(-1100, 80))}));
  world_step(w);
  EXPECT_EQ(w.state.input.previous_held_keys, keys::kShot);
  // The counter tells how many frames in a row the held keys have stayed the same: 1 in the second
  // frame with shot, and back to 0 when the third frame brings other keys.
  EXPECT_EQ(w.state.input.repeat_counter, 1u);
  world_step(w);
  // Keyboard keys and the pad mapped through the configuration combine.
  EXPECT_EQ(w.state.input.held_keys, keys::kUp | keys::kRight | keys::kBomb);
  EXPECT_EQ(w.state.input.repeat_counter, 0u);
  EXPECT_EQ(session.host->input_reads, 3u);
}

TEST_F(Booted, KeyRepeatPulsesInThe33rdUnchangedFrameAndEvery8th) {
  std::vector<std::uint32_t> pulses;
  // Frame 0 is the change from no key to down, so frame 33 is the 33rd unchanged one. From there
  // the pulses come 8 apart, 41, 49 and 57; the next would be 65, past the 60 frames run here.
  for (std::uint32_t f = 0; f < 60; ++f) {
    session.host->inputs.push_back(InputState{0, 0, 0, keys::kDown});
    world_step(w);
    if (w.state.input.repeat_pulse) pulses.push_back(f);
  }
  EXPECT_EQ(pulses, (std::vector<std::uint32_t>{33, 41, 49, 57}));
}

// A calc result that ends the game or the scene must not cut the step short: the frame is still
// counted, the queued sound is still sent and the pending screen effects are still taken in.
TEST_F(Booted, QuitAndToTitleStillFinishTheStep) {
  for (auto [result, want] : {std::pair{TaskResult::Quit, StepResult::Quit}, std::pair{TaskResult::ToTitle, StepResult::ToTitle}}) {
    w.dispatch.set_every(&TaskRow::calc, [result = result](World& world, TaskKind, std::uint8_t) {
      queue_sound_effect(world.state.se_requests, 2, 0);
      world.state.effects.pending_screen_effects.push_back(ScreenEffect{});
      return result;
    });
    const auto frame = w.state.frame_counter;
    session.audio->commands.clear();
    EXPECT_EQ(world_step(w), want);
    EXPECT_EQ(w.state.frame_counter, frame + 1);
    EXPECT_EQ(session.audio->commands.size(), 1u);
    EXPECT_TRUE(w.state.effects.pending_screen_effects.empty());
  }
  // The effects added during the frames got their calc and draw tasks after the pass.
  EXPECT_EQ(w.state.calc_tasks.back().kind, TaskKind::screen_effect(1));
}

TEST_F(Booted, NoticesAreShownInTurnAndEndAfter6000Frames) {
  w.state.notice_queue = {"info00.jpg", "info01.jpg"};
  EXPECT_EQ(world_step(w), StepResult::Continue);
  ASSERT_EQ(w.state.notice_mode, 1u);
  const std::uint32_t first = w.state.notice_slot;
  EXPECT_EQ(slot_name(w, first), "info00.jpg");
  EXPECT_EQ(w.state.notice_frame, 0);
  // The counter runs one ahead of the frame being shown: 1 while frame 0 stands, 6000 while frame
  // 5999 stands.
  EXPECT_EQ(w.state.notice_counter, 1);
  for (int i = 1; i < 6000; ++i) world_step(w);
  EXPECT_EQ(w.state.notice_counter, 6000);
  EXPECT_EQ(w.state.notice_frame, 5999);
  EXPECT_EQ(slot_name(w, first), "info00.jpg");
  // The slot is freed in the next step, which shows the second notice's first frame.
  world_step(w);
  EXPECT_EQ(w.state.notice_counter, 1);
  EXPECT_EQ(slot_name(w, w.state.notice_slot), "info01.jpg");
  for (int i = 1; i < 6000; ++i) world_step(w);
  // No calc function has run so far, because a step that shows a notice leaves the game's tasks
  // alone.
  EXPECT_EQ(calcs, 0);
  world_step(w);  // back to the game in the same step
  EXPECT_EQ(w.state.notice_mode, 0u);
  EXPECT_EQ(slot_name(w, first), "(freed)");
  EXPECT_EQ(calcs, 2);  // the supervisor and the text manager
  // Steps under a notice count as frames too: twice 6000 for the notices and one for the step back
  // into the game.
  EXPECT_EQ(w.state.frame_counter, 12001u);
}

// A skip moves the counter to 5980, and the same step counts on to 5981. It works from 180 up to
// 5979, and only for a key that was not among notice_start_keys: with shot in there, shot at 500
// does nothing while bomb skips. Focus does not skip.
TEST_F(Booted, SkipKeysShortenANoticeToItsLast20Frames) {
  struct Case {
    std::uint16_t start_keys;
    std::int32_t at;  // counter when the key is pressed
    std::uint16_t key;
    bool skips;
  };
  for (const Case c : {Case{0, 179, keys::kShot, false}, Case{0, 180, keys::kShot, true}, Case{0, 5979, keys::kEnter, true},
                       Case{0, 5980, keys::kShot, false}, Case{keys::kShot, 500, keys::kShot, false},
                       Case{keys::kShot, 500, keys::kBomb, true}, Case{0, 500, keys::kFocus, false}}) {
    // Each case begins with a new notice, so nothing carries over from the one before.
    w.state.notice_mode = 0;
    w.state.notice_queue = {"info00.jpg"};
    w.state.notice_start_keys = c.start_keys;
    world_step(w);
    w.state.notice_counter = c.at;
    session.audio->commands.clear();
    session.host->inputs.push_back(InputState{0, 0, 0, c.key});
    world_step(w);
    // At 5980 the ordinary count reaches 5981 without any skip, so that case is left out here; the
    // missing sound below confirms that nothing was skipped.
    const bool skipped = w.state.notice_counter == 5981 && c.at != 5980;
    EXPECT_EQ(skipped, c.skips) << c.at << " " << c.key;
    EXPECT_EQ(session.audio->commands.size(), c.skips ? 1u : 0u);
    if (c.skips) {
      EXPECT_EQ(session.audio->commands[0], SoundCommand::se(10, 0, se_volume(-1100, 80)));
    }
    // Puts the notice at its end, so that the next step closes it and the following case starts
    // from the game.
    w.state.notice_counter = 6000;
    world_step(w);
  }
}

// A picture that can't be read costs no frame: the same step goes on to the next notice, or to the
// game when the queue has run out.
TEST_F(Booted, UnreadableNoticeIsSkippedWithAWarning) {
  w.state.notice_queue = {"info09.jpg", "info01.jpg"};
  {
    LogCapture log("warn");
    world_step(w);
    EXPECT_EQ(log.target_lines(), (std::vector<std::string>{"yvex_core::menu: info09.jpg: info09.jpg not in archive"}));
  }
  EXPECT_EQ(slot_name(w, w.state.notice_slot), "info01.jpg");
  // Ends the second notice at once and leaves only an unreadable one behind it, so this step must
  // fall through to the game and run its two calc functions.
  w.state.notice_counter = 6000;
  w.state.notice_queue = {"info09.jpg"};
  {
    LogCapture log("warn");
    world_step(w);
  }
  EXPECT_EQ(w.state.notice_mode, 0u);
  EXPECT_EQ(calcs, 2);
  EXPECT_EQ(w.state.frame_counter, 2u);
}

TEST_F(Booted, CloneIsIndependentAndDrawsTheSameNumbers) {
  for (int i = 0; i < 5; ++i) world_step(w);
  // Gives the clone filled containers to copy; clearing them in the copy later shows that the live
  // world keeps its own.
  w.state.se_requests.push_back({3, {1, 2}});
  w.state.sound.bgm_slots[2] = "bgm/th_01.mid";
  WorldState copy = clone_world(w);
  EXPECT_EQ(copy, w.state);
  EXPECT_NE(copy.supervisor.get(), w.state.supervisor.get());
  // Both generators advance together here, so the states compared above must be equal before this
  // loop and the loop has to come after that check.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(rng_next(copy.rng), rng_next(w.state.rng));
  copy.se_requests.clear();
  copy.calc_tasks.clear();
  EXPECT_EQ(w.state.se_requests.size(), 1u);
  EXPECT_FALSE(w.state.calc_tasks.empty());
}

// Saving from a clone must give complete files while the live world keeps its state, its clock
// mark and its random numbers.
TEST_F(Booted, SaveFromCloneLeavesTheLiveWorldUntouched) {
  session.host->writes.clear();
  session.host->frames = 600;
  w.state.score_record.play_clock.timer = {true, 1000};
  // Used twice: to compare the whole world after the first save, and at the end as the source of
  // the generator state the live world should still have.
  const WorldState before = clone_world(w);
  const Bytes image = save_from_clone(w);
  EXPECT_EQ(w.state, before);
  EXPECT_EQ(session.host->writes, (std::vector<std::string>{"score.dat", "yvex.cfg"}));
  EXPECT_EQ(session.host->files["score.dat"], image);
  const auto record = encode_config_record(w.state.config);
  EXPECT_EQ(session.host->files["yvex.cfg"], Bytes(record.begin(), record.end()));
  auto parsed = yvex_formats::read_score_file(image, std::nullopt);
  ASSERT_TRUE(parsed.ok());
  // The 10 s since the live mark were counted in the copy only; a second save counts them again.
  EXPECT_EQ(parsed.value().play_stats.total_time.seconds, 10u);
  auto again = yvex_formats::read_score_file(save_from_clone(w), std::nullopt);
  EXPECT_EQ(again.value().play_stats.total_time.seconds, 10u);
  // The live generator goes on as if nothing had been saved.
  GameRng expected = before.rng;
  EXPECT_EQ(rng_next(w.state.rng), rng_next(expected));
}

TEST_F(Booted, PlayTimeCountsFromTheScoreLoad) {
  // The boot loaded the score data at clock 1000 and started the play clock there.
  const auto& timer = w.state.score_record.play_clock.timer;
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(timer.mark_ms, 1000u);
  // 600 host frames make ten seconds, counted from the mark set at boot.
  session.host->frames = 600;
  auto first = yvex_formats::read_score_file(save_from_clone(w), std::nullopt);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().play_stats.total_time.seconds, 10u);
  // Loading again (as the return to the title does) restarts it.
  ASSERT_TRUE(load_score(w.state, std::nullopt, 5000));
  // timer is a reference into w.state, so it shows the new mark, which is the clock value handed
  // to load_score.
  EXPECT_EQ(timer.mark_ms, 5000u);
}

// The play clock runs while a live game is played: what stopping it after ten seconds leaves in
// the play time, and what a save four seconds in wrote; the running time keeps its own clock.
TEST_F(Booted, ThePlayClockCountsALiveGameAndASaveKeepsItsTimeSoFar) {
  struct Case {
    const char* what;
    std::uint32_t game_flags;
    bool save_on_the_way;
    std::uint32_t played_s, saved_s;
  };
  const Case cases[] = {
      {"a live game", 0, false, 10, 0},
      {"a replay playing", game_flag::kReplay, false, 0, 0},
      {"a live game saved on the way", 0, true, 10, 4},
  };
  for (const Case& c : cases) {
    session.host->frames = 0;
    w.state.game_flags = c.game_flags;
    auto& stats = w.state.score_record.score_data.play_stats;
    // The play time adds up in the live score data, so it has to be cleared for each case.
    stats.game_time = {};
    w.state.score_record.play_clock.timer = {true, w.host->clock_ms()};
    restart_play_clock(w);
    std::uint32_t saved = 0;
    if (c.save_on_the_way) {
      session.host->frames = 240;
      // This save works on the live state, not on a clone. It books the 4 s played so far, and
      // stopping at frame 600 adds the other 6, so the total is 10 and no second is lost or
      // counted twice.
      auto file = yvex_formats::read_score_file(save_score_file(w.state, true, *w.host), std::nullopt);
      ASSERT_TRUE(file.ok()) << c.what;
      saved = file.value().play_stats.game_time.seconds;
    }
    session.host->frames = 600;
    stop_play_clock(w);
    EXPECT_EQ(stats.game_time, (yvex_formats::PlayTime{0, 0, c.played_s, 0})) << c.what;
    EXPECT_EQ(saved, c.saved_s) << c.what;
    EXPECT_FALSE(w.state.score_record.play_clock.play.running) << c.what;
    EXPECT_TRUE(w.state.score_record.play_clock.timer.running) << c.what;
  }
}

// The image is still returned with saving switched off, so a caller can't take a non-empty result
// as proof that a file was written.
TEST_F(Booted, WithoutSaveFilesNothingIsWrittenButTheBytesAreBuilt) {
  w.state.saves_enabled = false;
  session.host->writes.clear();
  const Bytes image = save_from_clone(w);
  EXPECT_TRUE(session.host->writes.empty());
  EXPECT_TRUE(yvex_formats::read_score_file(image, std::nullopt).ok());
  save_on_exit(w);
  EXPECT_TRUE(session.host->writes.empty());
}

TEST_F(Booted, SaveOnExitSavesFromTheLiveWorld) {
  session.host->writes.clear();
  w.state.sound.music_mode = 2;
  w.state.sound.midi_ready = true;
  // The clone is saved first and leaves the live generator as it was. The live save then draws the
  // same two salts at the same clock time, which is why both score files match byte for byte.
  const Bytes from_clone = save_from_clone(w);
  // Has to be a copy, since save_on_exit writes the same file again.
  const auto cfg_from_clone = session.host->files["yvex.cfg"];
  yvex_testkit::RngDrawCounter draws(w.state.rng);
  save_on_exit(w);
  EXPECT_EQ(draws.draws(), 2u);
  EXPECT_TRUE(w.state.score_record.score_file_loaded);
  EXPECT_TRUE(w.state.score_record.play_clock.timer.running);
  EXPECT_EQ(session.host->files["score.dat"], from_clone);
  EXPECT_EQ(session.host->files["yvex.cfg"], cfg_from_clone);
  EXPECT_EQ(session.audio->commands.back(), SoundCommand::midi({MidiCommand::PlaySpecial{}}));
}

}  // namespace
}  // namespace yvex_core

namespace yvex_core {
namespace {

// Builds a recorded stage whose start values are nearly all different, so a value put back into
// the wrong field shows up. The seed is the second start word.
yvex_formats::ReplayStageSlot stage_slot(std::uint32_t end_score, std::uint16_t seed) {
  yvex_formats::ReplayStageSlot st;
  st.end_score = end_score;
  st.start_values = {11, 22, 33, 44, 55};
  st.start_words = {0x7777, seed};
  st.start_bytes = {3, 4, 5, 6, 7, 8, 0xff};
  return st;
}

// The working spell list replaces the saved one only if trimming is asked for, the switch in the
// configuration is on and a working list exists; the last three cases each take away one of these.
TEST(ScoreSaving, SaltsAndTheWorkingSpellListComeFromTheWorld) {
  struct Case {
    const char* what;
    bool trim;
    std::uint8_t spell_switch;
    bool working_list;
    bool taken_over;
  };
  const Case cases[] = {
      {"trim, switch on, working list", true, 1, true, true},
      {"no trim", false, 1, true, false},
      {"switch off", true, 0, true, false},
      {"no working list", true, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldState s;
    s.rng.state = 0x5a17;
    s.config.slow_mode = c.spell_switch;
    s.score_record.score_data = yvex_formats::new_score_data();
    if (c.working_list) {
      s.score_record.spell_snapshot.emplace(yvex_formats::kSpellCardCount);
      (*s.score_record.spell_snapshot)[5].seen = 1;
    }
    auto host_state = std::make_shared<yvex_testkit::HostState>();
    yvex_testkit::FakeHost host(host_state);
    // A copy of the generator foretells the salts: the first draw ends up in byte 1 and the second
    // in byte 6, each cut to its low 8 bits. Swapping the two draws would break the match.
    GameRng expected = s.rng;
    const std::uint16_t salt1 = rng_next(expected);
    const std::uint16_t salt6 = rng_next(expected);

    const Bytes image = save_score_file(s, c.trim, host);
    const Bytes plain = yvex_formats::unseal_score_image(image);
    EXPECT_EQ(plain[1], salt1 & 0xff);
    EXPECT_EQ(plain[6], salt6 & 0xff);
    // Equal states mean that saving took exactly these two draws from the world's generator.
    EXPECT_EQ(s.rng.state, expected.state);
    EXPECT_EQ(s.score_record.score_data.spell_cards[5].seen == 1, c.taken_over);
    EXPECT_TRUE(s.score_record.score_file_loaded);
    EXPECT_TRUE(host_state->writes.empty());  // saves are off
  }

  WorldState s;
  s.score_record.score_data = yvex_formats::new_score_data();
  clone_spell_records(s);  // no working list: nothing changes
  EXPECT_EQ(s.score_record.score_data.spell_cards.size(), yvex_formats::kSpellCardCount);
  s.score_record.spell_snapshot.emplace(yvex_formats::kSpellCardCount);
  (*s.score_record.spell_snapshot)[9].difficulty = 3;
  clone_spell_records(s);
  EXPECT_EQ(s.score_record.score_data.spell_cards, *s.score_record.spell_snapshot);
}

TEST(ReplayStageStart, PutsTheRecordedValuesBack) {
  WorldState s;
  PlayerStageStart player;
  auto r = apply_replay_stage_start(s, player);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "no replay loaded");

  yvex_formats::ReplayRecord rec;
  rec.info.assign(204, 0);
  GameConfig run = default_game_config(false);
  run.lives = 6;
  const auto cfg = encode_config_record(run);
  // The recorded configuration lies at offset 76 of the info block, and the replay stage start
  // reads it from there.
  std::copy(cfg.begin(), cfg.end(), rec.info.begin() + 76);
  rec.stages[0] = stage_slot(1000, 1);
  rec.stages[2] = stage_slot(5000, 0x4242);
  s.score_record.replay_record = rec;

  s.stage_index = 12;  // stage 3, not recorded
  const GameConfig own = s.config;
  r = apply_replay_stage_start(s, player);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "replay has no record for stage 3");
  // The configuration is taken first, as the running game's; the player's own stays.
  EXPECT_EQ(s.run_config, cfg);
  EXPECT_EQ(s.config, own);

  s.stage_index = 2;
  // A leftover value, to show that the start sets score_after back to 0.
  player.score_after = 9;
  yvex_testkit::RngDrawCounter draws(s.rng);
  ASSERT_TRUE(apply_replay_stage_start(s, player).ok());
  EXPECT_EQ(draws.draws(), 8u);
  // Eight draws are counted, yet the state ends on the recorded seed, so they do not move the
  // generator on from it.
  EXPECT_EQ(s.rng.state, 0x4242);
  // The score comes from the end of an earlier recorded stage: slot 1 is empty, so it is the 1000
  // of slot 0 and not the 5000 that slot 2 itself ended with.
  EXPECT_EQ(player.score, 1000u);
  EXPECT_EQ(player.shown_score, 1000u);
  EXPECT_EQ(player.score_after, 0u);
  EXPECT_EQ(player.power, 3.0f);
  EXPECT_EQ(player.value_b1, 4.0f);
  EXPECT_EQ(player.value_b2, 5.0f);
  EXPECT_EQ(s.stage_start_value, 6u);
  EXPECT_EQ(player.value1, 11u);
  EXPECT_EQ(player.value2, 22u);
  // Two recorded 32-bit values share one field, 33 in the low half and 44 in the high half.
  EXPECT_EQ(player.value34, 33u | std::uint64_t{44} << 32);
  EXPECT_EQ(player.value5, 55u);
  EXPECT_EQ(player.word0, 0x7777);
  EXPECT_EQ(player.byte4, 7);
  EXPECT_EQ(player.byte5, 8u);
  // The recorded byte 0xff comes back as a signed value, so it reads -1 and not 255.
  EXPECT_EQ(player.byte6, -1);

  // The first recorded stage carries no score.
  s.stage_index = 0;
  // With no recorded stage before slot 0 there is no end score to take over, so the player's score
  // stays as it is instead of being set to 0.
  player.score = 77;
  ASSERT_TRUE(apply_replay_stage_start(s, player).ok());
  EXPECT_EQ(player.score, 77u);
}

}  // namespace
}  // namespace yvex_core
