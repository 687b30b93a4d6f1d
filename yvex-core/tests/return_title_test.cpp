/*
 * Checks what try_return_to_title leaves behind in a booted World. Each test boots a session, puts
 * the world in a chosen state, returns to the title and then reads the world together with the
 * session's host and audio, which record file writes and sound commands. The session keeps its
 * hold on that host after boot, so a test can move the clock or empty the records between the two
 * steps.
 */
#include <gtest/gtest.h>

#include "yvex_core/game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::test_session;

// An empty seed leaves the generator to the host clock, while a value pins it.
World boot_with(const yvex_testkit::TestSession& session, std::optional<std::uint16_t> seed) {
  SessionOptions o;
  o.seed = seed;
  return session.boot(o);
}

TEST(ReturnToTitle, FixedSeedGivesTheSameGeneratorAtEveryReturn) {
  const auto session = test_session();
  World w = boot_with(session, 0x4321);
  for (int round = 0; round < 3; ++round) {
    // Draws 1, 6 and then 11 numbers, so the generator stands somewhere else before each return
    // and only a fresh seeding can bring back 0x4321.
    for (int i = 0; i <= round * 5; ++i) rng_next(w.state.rng);
    session.host->unix_ms += 12345;
    ASSERT_TRUE(try_return_to_title(w).ok());
    EXPECT_EQ(w.state.rng.state, 0x4321) << "return " << round;
  }
}

TEST(ReturnToTitle, WithoutASeedTheGeneratorFollowsTheHostClock) {
  const auto session = test_session();
  World w = boot_with(session, std::nullopt);
  // The clock is wider than the 16-bit state, so the low half becomes the seed: 0xabcd5678 gives
  // 0x5678.
  session.host->unix_ms = 0xabcd5678;
  ASSERT_TRUE(try_return_to_title(w).ok());
  EXPECT_EQ(w.state.rng.state, 0x5678);
}

TEST(ReturnToTitle, TearsTheGameDownAndStartsTheSupervisorAgain) {
  const auto session = test_session();
  World w = boot_with(session, 1);
  int teardowns = 0;
  // Replaces the Stage row's teardown with a counter. The two tasks registered next share that
  // kind, one in each task list, so a full teardown counts 2.
  w.dispatch.row(TaskKind::Stage).teardown = [&](World&, TaskKind, bool, std::uint8_t) { ++teardowns; };
  ASSERT_TRUE(register_task(w, false, 8, 0, TaskKind::Stage).ok());
  ASSERT_TRUE(register_task(w, true, 6, 0, TaskKind::Stage).ok());
  w.state.scene = Box<TitleMenu>(std::make_unique<TitleMenu>());
  w.state.scene_kind = SceneKind::Title;
  w.state.ascii.emplace();
  w.state.current_scene = 2;
  w.state.previous_scene = 1;
  w.state.anm_manager.extra_step = 1;
  w.state.anm_manager.time_scale = 0.5f;
  w.state.anm_manager.global_colour = 0x10203040;
  w.state.notice_queue.push_back("info00.jpg");
  w.state.screen_texts.emplace_back();
  w.state.sound.commands.push_back(SoundCommand::se(1, 0, 0));
  // Boot has already written files and sent commands. Both records are emptied here so that the
  // exact comparisons below see just what the return adds.
  session.host->writes.clear();
  session.audio->commands.clear();

  ASSERT_TRUE(try_return_to_title(w).ok());
  EXPECT_EQ(teardowns, 2);
  EXPECT_TRUE(w.state.removed_tasks.empty());
  // Only the new supervisor's tasks (calc 0, draws 0, 2 and 16) and those of the text manager
  // its set-up builds.
  for (const TaskEntry& e : w.state.calc_tasks) {
    EXPECT_TRUE(e.kind == TaskKind(TaskKind::Supervisor) || e.kind == TaskKind(TaskKind::Ascii)) << e.kind.tag;
  }
  EXPECT_EQ(std::count_if(w.state.draw_tasks.begin(), w.state.draw_tasks.end(),
                          [](const TaskEntry& e) { return e.kind == TaskKind(TaskKind::Supervisor); }),
            3);
  EXPECT_EQ(w.state.scene_kind, SceneKind::None);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w.state.scene));
  // The new supervisor's set-up builds the text manager afresh.
  EXPECT_TRUE(w.state.ascii);
  EXPECT_EQ(w.state.current_scene, 0);
  EXPECT_EQ(w.state.previous_scene, decltype(w.state.previous_scene){0});
  // The sprite manager starts over (the supervisor's set-up loads its own files again); only
  // the speed-restored flag stays.
  EXPECT_EQ(w.state.anm_manager.extra_step, 1);
  EXPECT_EQ(w.state.anm_manager.time_scale, 1.0f);
  EXPECT_EQ(w.state.anm_manager.global_colour, 0x80808080u);
  EXPECT_TRUE(w.state.notice_queue.empty());
  EXPECT_TRUE(w.state.screen_texts.empty());
  EXPECT_EQ(w.state.blank_frames, 2);
  EXPECT_EQ(w.state.draw_skip, -4);
  // Music: the queued command first, then halted and stopped.
  EXPECT_EQ(session.audio->commands,
            (std::vector<SoundCommand>{SoundCommand::se(1, 0, 0), SoundCommand::bgm({BgmCommand::Halt{}}),
                                       SoundCommand::bgm({BgmCommand::Stop{}})}));
  // score.dat is written and read back.
  EXPECT_EQ(session.host->writes, (std::vector<std::string>{"score.dat"}));
  EXPECT_TRUE(w.state.score_record.score_file_loaded);
}

TEST(ReturnToTitle, MidiGetsItsInitSequenceAfterTheStop) {
  const auto session = test_session();
  World w = boot_with(session, 1);
  // With this mode and a ready MIDI device the first command is a MIDI stop, where the test above
  // expects a BGM halt.
  w.state.sound.music_mode = 2;
  w.state.sound.midi_ready = true;
  session.audio->commands.clear();
  ASSERT_TRUE(try_return_to_title(w).ok());
  EXPECT_EQ(session.audio->commands,
            (std::vector<SoundCommand>{SoundCommand::midi({MidiCommand::Stop{}}),
                                       SoundCommand::bgm({BgmCommand::Stop{}}),
                                       SoundCommand::midi({MidiCommand::PlaySpecial{}})}));
}

TEST(ReturnToTitle, WithoutSavesNothingIsWritten) {
  const auto session = test_session();
  SessionOptions o;
  o.seed = 1;
  World w = session.boot(o, false);
  session.host->writes.clear();
  ASSERT_TRUE(try_return_to_title(w).ok());
  EXPECT_TRUE(session.host->writes.empty());
}

}  // namespace
}  // namespace yvex_core
