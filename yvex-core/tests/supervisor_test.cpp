/*
 * Checks the supervisor from its input script up to whole scene switches, with each test building
 * its own fixture. The script tests call the parser directly or boot a session with an input
 * option. The Bare tests call supervisor_calc on a Supervisor held beside an empty World, setting
 * state fields by hand before each frame. The flow tests boot a World on an in-memory game folder
 * and step it, often replacing the Scene task row so that only the switch itself runs. The draw
 * tests put a supervisor into a bare World and look at the texts, placements or draw commands it
 * produces.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/supervisor.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::LogCapture;
using yvex_testkit::test_session;
using Masks = std::vector<std::uint16_t>;

// ---- the input script ----

TEST(InputScript, CountsMasksAndComments) {
  // The comment swallows 5:5 up to the line feed, and 0:7 adds no frames. The result is 60 zeros,
  // then 1 + 30 frames of mask 1, then 2 frames of mask 8.
  const auto m = parse_input_script("60:0, 1:0x1,30:1 # a comment 5:5\r\n\n0:7\t2:+8\n");
  ASSERT_TRUE(m);
  Masks want(60, 0);
  want.push_back(1);
  want.insert(want.end(), 30, 1);
  want.insert(want.end(), 2, 8);
  EXPECT_EQ(*m, want);
  // A script of zero frames is still a valid script: it must give an empty list, not nullopt,
  // since nullopt means malformed.
  EXPECT_EQ(parse_input_script("0:5"), Masks{});
}

TEST(InputScript, MasksAndMalformedTokens) {
  // A token is a mask or count:mask. A leading + is accepted on either number, even after 0x, but
  // the prefix must be a lower-case x. Masks stop at 65535, the 16-bit limit, and
  // 18446744073709551616 is 2^64, one more than a 64-bit count can hold. One bad token rejects the
  // whole script, as in "2:3 x".
  const std::pair<const char*, std::optional<Masks>> cases[] = {
      {"0x10", Masks{16}},    {"+8", Masks{8}},        {"0x+5", Masks{5}},      {"65535", Masks{65535}},
      {"0xFFff", Masks{0xffff}}, {"+3:2", Masks{2, 2, 2}}, {"0X10", std::nullopt}, {"-1", std::nullopt},
      {"0x", std::nullopt},   {"0x-1", std::nullopt},  {"65536", std::nullopt}, {"0x10000", std::nullopt},
      {"+", std::nullopt},    {":5", std::nullopt},    {"+:5", std::nullopt},   {"1:", std::nullopt},
      {"2:3 x", std::nullopt}, {"18446744073709551616:1", std::nullopt},      {"1:2:3", std::nullopt},
      // A CR is dropped only before a line feed.
      {"1\r\n", Masks{1}},     {"1\r", std::nullopt},    {"1\r\n2\r", std::nullopt}, {"1\r\r\n", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_input_script(text), want) << text;
}

TEST(InputScript, HugeCountsAreCutAtTheCapButStillChecked) {
  bool cut = false;
  // With a cap of 5, the two 1s leave room for three 3s, so the huge count adds 3 frames and sets
  // the cut flag.
  EXPECT_EQ(parse_input_script("2:1 9999999999:3", 5, &cut), (Masks{1, 1, 3, 3, 3}));
  EXPECT_TRUE(cut);
  // The first token already fills the cap, yet the -1 after it must still be parsed and rejected.
  // Stopping at the cap would let a malformed tail through.
  EXPECT_EQ(parse_input_script("9999999999:3 -1", 5, &cut), std::nullopt);
}

struct ScriptSource : ::testing::Test {
  yvex_testkit::TestSession session = test_session();
  // Every call boots a new World on the same session, so files put into session.host beforehand
  // are there for the boot to read.
  World boot_with(std::string input) {
    SessionOptions o;
    o.input = std::move(input);
    return session.boot(o);
  }
};

TEST_F(ScriptSource, FileInlineAndFallbacks) {
  session.host->files["keys.txt"] = {'3', ':', '4', '\n'};
  EXPECT_EQ(boot_with("keys.txt").state.supervisor->input_script, (Masks{4, 4, 4}));
  // No file has this name, so the option text itself is the script.
  EXPECT_EQ(boot_with("2:9").state.supervisor->input_script, (Masks{9, 9}));
  // Invalid UTF-8 in the file: its name is parsed instead, which is no script.
  session.host->files["bad.txt"] = {'1', 0xff};
  LogCapture log("warn");
  EXPECT_EQ(boot_with("bad.txt").state.supervisor->input_script, std::nullopt);
  EXPECT_TRUE(log.has("input script bad.txt: malformed"));
  // A file that is not there is said so, not called malformed.
  EXPECT_EQ(boot_with("missing.txt").state.supervisor->input_script, std::nullopt);
  EXPECT_TRUE(log.has("input script missing.txt: no script, and the file does not read (cannot be read)"));
  EXPECT_FALSE(log.has("input script missing.txt: malformed"));
}

TEST_F(ScriptSource, ACountTooLargeForMemoryIsCappedWithAWarning) {
  LogCapture log("warn");
  // The first token takes one frame and the second is cut to fill what is left, so the size lands
  // exactly on kMaxInputScriptFrames. The boot goes on with the shortened script instead of
  // dropping it.
  const World w = boot_with("1:2 99999999999:1");
  ASSERT_TRUE(w.state.supervisor->input_script);
  EXPECT_EQ(w.state.supervisor->input_script->size(), kMaxInputScriptFrames);
  EXPECT_TRUE(log.has("longer than 10000000 frames"));
}

// ---- one frame on a bare World ----

struct Bare : ::testing::Test {
  World w;
  // Passed to the calls by hand rather than stored in w.state.supervisor, so a test can read and
  // set its fields directly.
  Supervisor sup;
  TaskResult frame() { return supervisor_calc(sup, w); }
  void script(Masks m) { sup.input_script = std::move(m); }
};

TEST_F(Bare, AHeldKeyPulsesOnThe33rdUnchangedFrameThenEvery8th) {
  script(Masks(80, keys::kDown));
  std::vector<int> pulses;
  std::uint32_t highest = 0;
  for (int f = 0; f < 60; ++f) {
    // Sampled before the frame, because the pulse is checked against the count the frame starts
    // from, not the one it leaves behind.
    const std::uint32_t read = w.state.input.repeat_counter;
    frame();
    highest = std::max(highest, w.state.input.repeat_counter);
    if (w.state.input.repeat_pulse) {
      pulses.push_back(f);
      EXPECT_EQ(read, 32u);
    }
  }
  // Frame 0 is the change; frame n the n-th unchanged one.
  EXPECT_EQ(pulses, (std::vector<int>{33, 41, 49, 57}));
  // Each pulse starts from a count of 32 although the counter climbs to 38, so it must drop back
  // between pulses. That gives the spacing of 8: frames 33, 41, 49 and 57 all read 32.
  EXPECT_EQ(highest, 38u);
}

TEST_F(Bare, KeysOfADroppedSlowdownFrameCountAsHeldNextFrame) {
  script({0, keys::kShot, keys::kShot | keys::kUp});
  frame();
  // This frame still consumes its script entry and updates held_keys. The next frame must then see
  // shot as the previous key and only up as new; otherwise the same press would be seen twice.
  w.state.game_flow.slowdown_frame = 1;
  frame();
  EXPECT_EQ(w.state.input.held_keys, keys::kShot);
  EXPECT_EQ(w.state.input.previous_held_keys, 0);
  w.state.game_flow.slowdown_frame = 0;
  frame();
  EXPECT_EQ(w.state.input.previous_held_keys, keys::kShot);
  EXPECT_EQ(w.state.input.held_keys, keys::kShot | keys::kUp);
  // Past the script's end the keys are 0.
  frame();
  EXPECT_EQ(w.state.input.raw_keys, 0);
  // The count covers all four calls, including the slowdown frame and the one past the three-entry
  // script.
  EXPECT_EQ(sup.input_frames, 4u);
}

TEST_F(Bare, AMode1FadeOf60Queues59VolumesThenPauses) {
  for (std::uint8_t volume : {100, 0}) {
    // Frames here add to the queue without emptying it, so it is cleared for each pass to make the
    // count of 60 belong to one fade.
    w.state.sound.commands.clear();
    w.state.sound.bgm_volume = volume;
    w.state.sound.fade = MusicFade{1, 60, 60, 1};
    for (int f = 0; f < 70; ++f) frame();
    const auto& c = w.state.sound.commands;
    // Over 70 frames the fade queues 59 volume steps and one pause, so the frames left after the
    // pause must queue nothing more.
    ASSERT_EQ(c.size(), 60u);
    for (std::size_t i = 0; i < 59; ++i) {
      const auto* v = std::get_if<BgmCommand>(&c[i].v);
      ASSERT_TRUE(v && std::holds_alternative<BgmCommand::Volume>(v->v));
      if (volume == 0) {
        // With the music volume at 0 each step must come out at exactly -10000, whatever the
        // fade's position.
        EXPECT_EQ(std::get<BgmCommand::Volume>(v->v).volume, -10000);
      }
    }
    EXPECT_EQ(c.back(), SoundCommand::bgm({BgmCommand::SetPaused{true}}));
  }
}

TEST_F(Bare, QuitLeavesTheSceneAsItIs) {
  w.state.current_scene = 1;
  w.state.scene_request = -1;
  EXPECT_EQ(frame(), TaskResult::Quit);
  EXPECT_EQ(w.state.current_scene, 1);
  EXPECT_EQ(w.state.scene_request, -1);
  // previous_scene is still updated on a quit, while the current scene and the request stay
  // untouched.
  EXPECT_EQ(w.state.previous_scene, 1);
}

TEST_F(Bare, AnUnhandledSwitchWarnsAndIsTakenOver) {
  LogCapture log("warn");
  w.state.current_scene = 2;
  w.state.scene_request = 4;
  w.state.input.held_keys = keys::kShot;
  // A switch with no handler is not an error: the frame returns Next and the requested scene
  // number becomes current.
  EXPECT_EQ(frame(), TaskResult::Next);
  EXPECT_TRUE(log.has("unhandled scene switch 2 -> 4"));
  EXPECT_EQ(w.state.current_scene, 4);
  EXPECT_EQ(w.state.input.held_keys, 0);
}

TEST_F(Bare, TheFrameRateTextIsRebuiltEvery30FramesOfPlayback) {
  // Equal values mean no scene switch is pending, so the frames run without one.
  w.state.current_scene = w.state.scene_request = 2;
  w.state.game_flags = 0xC;
  w.state.game_flow.fps_byte = 7;
  std::vector<int> rebuilt;
  for (int f = 1; f <= 40; ++f) {
    // Cleared before each frame, so a non-empty text afterwards shows that this very frame rebuilt
    // it. The hits at 3 and 33 are 30 frames apart, and the rate 7 is padded to two characters.
    sup.fps_text.clear();
    frame();
    if (!sup.fps_text.empty()) {
      rebuilt.push_back(f);
      EXPECT_EQ(sup.fps_text, " 7");
    }
  }
  EXPECT_EQ(rebuilt, (std::vector<int>{3, 33}));
}

TEST_F(Bare, TheFadeOutCountdownStartsTheSceneFadeOut) {
  w.state.fade_out_countdown = 3;
  // The interrupt is posted to the supervisor's sprites, so at least one must exist. From 3, two
  // frames leave it unset, and the third reaches 0 and posts interrupt 1.
  sup.sprites.resize(1);
  for (int f = 0; f < 2; ++f) frame();
  EXPECT_EQ(sup.sprites[0].pending_interrupt, 0);
  frame();
  EXPECT_EQ(w.state.fade_out_countdown, 0u);
  EXPECT_EQ(sup.sprites[0].pending_interrupt, 1);
}

TEST_F(Bare, RestartKeepsTheStageOfPracticeAndExtra) {
  struct Case {
    std::uint32_t flags;
    std::int32_t difficulty;
    std::uint64_t stage;
  };
  // The game manager's own set-up would take the new-game and restart marks at once.
  w.dispatch.row(TaskKind::GameManager).setup = nullptr;
  // Starting from stage 4, only the first case goes back to stage 0. Flag 1 alone or difficulty 4
  // alone is enough to keep the stage.
  for (const Case c : {Case{0, 2, 0}, Case{1, 2, 4}, Case{0, 4, 4}}) {
    w.state.game_flags = c.flags;
    w.state.difficulty = c.difficulty;
    w.state.stage_index = 4;
    (void)restart_game_scene(sup, w);
    EXPECT_EQ(w.state.stage_index, c.stage) << c.flags << " " << c.difficulty;
    EXPECT_TRUE(w.state.new_game);
    EXPECT_TRUE(w.state.game_flow.restarted);
  }
}

TEST_F(Bare, TeardownRemovesTheSceneTasksBeforeDroppingTheObjects) {
  bool player_at_teardown = false;
  SceneKind kind_at_teardown = SceneKind::None;
  // The callback records what it can still see while teardown is running, since after the call the
  // player and the scene kind are gone either way. Dropping the objects first would leave
  // player_at_teardown false.
  w.dispatch.row(TaskKind::Scene).teardown = [&](World& world, TaskKind, bool, std::uint8_t) {
    player_at_teardown = static_cast<bool>(world.state.player);
    kind_at_teardown = world.state.scene_kind;
  };
  // With no set-up, registering the tasks below only adds the entries and leaves the hand-made
  // state alone.
  w.dispatch.row(TaskKind::Scene).setup = nullptr;
  ASSERT_TRUE(register_task(w, false, 4, 0, TaskKind::Scene).ok());
  ASSERT_TRUE(register_task(w, true, 3, 0, TaskKind::Scene).ok());
  // This task is of another kind than scene_tasks, so it is the one draw entry expected to
  // survive.
  ASSERT_TRUE(register_task(w, true, 2, 0, TaskKind::Ascii).ok());
  // Tells teardown which kind of task to remove, from the calc and the draw list alike. It must be
  // empty again afterwards.
  sup.scene_tasks = TaskKind(TaskKind::Scene);
  w.state.scene = Box<TitleMenu>(std::make_unique<TitleMenu>());
  w.state.scene_kind = SceneKind::Title;
  w.state.player.emplace();
  w.state.stage.emplace();
  w.state.game_manager.emplace();
  w.state.replay.emplace();
  teardown_scene_tasks(sup, w);
  EXPECT_TRUE(player_at_teardown);
  EXPECT_EQ(kind_at_teardown, SceneKind::Title);
  EXPECT_FALSE(sup.scene_tasks);
  EXPECT_TRUE(w.state.calc_tasks.empty());
  ASSERT_EQ(w.state.draw_tasks.size(), 1u);
  EXPECT_FALSE(w.state.player || w.state.stage || w.state.game_manager || w.state.replay);
  EXPECT_EQ(w.state.scene_kind, SceneKind::None);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w.state.scene));
}

// ---- a booted World ----

TEST(SupervisorFlow, TheLogoStays14FramesBeforeTheTitle) {
  auto session = test_session();
  World w = session.boot();
  // The title's own steps are not under test here.
  w.dispatch.row(TaskKind::Scene) = TaskRow{};
  ASSERT_TRUE(w.state.supervisor->texture_held);
  EXPECT_EQ(w.state.scene_request, 1);
  EXPECT_TRUE(w.state.ascii);
  for (int f = 1; f <= 13; ++f) {
    EXPECT_EQ(world_step(w), StepResult::Continue);
    EXPECT_EQ(w.state.scene_kind, SceneKind::None) << f;
  }
  // The 14th step builds the title. A title entered from scene 0 starts with a wait of 34, and
  // this same step already takes one off, leaving 33.
  world_step(w);
  EXPECT_EQ(w.state.scene_kind, SceneKind::Title);
  EXPECT_EQ(w.state.current_scene, 1);
  EXPECT_EQ(w.state.previous_scene, 0);
  EXPECT_EQ(w.state.supervisor->scene_tasks, TaskKind(TaskKind::Scene));
  // The title's wait from the start-up, counted down once in the same frame.
  EXPECT_EQ(w.state.countdown, 33);
  std::vector<std::uint16_t> scene_draws;
  for (const auto& e : w.state.draw_tasks)
    if (e.kind == TaskKind(TaskKind::Scene)) scene_draws.push_back(e.priority);
  EXPECT_EQ(scene_draws, (std::vector<std::uint16_t>{1, 3}));
}

TEST(SupervisorFlow, TheTitleWaitAndPictureFollowTheSceneItCameFrom) {
  struct Case {
    std::int32_t from, wait;
    bool held, logo_requested, fade_in;
  };
  // Scene 0 keeps the offset and has the longest wait, 34. Scene 2 asks for the logo and fades in
  // without holding a picture, while 8 and 3 hold one. All but scene 0 move the offset to (500,
  // 440).
  for (const Case c : {Case{0, 34, false, false, false}, Case{2, 33, false, true, true}, Case{8, 32, true, false, false},
                       Case{3, 33, true, false, false}}) {
    auto session = test_session();
    World w = session.boot();
    w.dispatch.row(TaskKind::Scene) = TaskRow{};
    Supervisor& sup = *w.state.supervisor;
    // Boot leaves the start-up picture held. Releasing it, and zeroing the offset, makes the
    // checks below show what enter_title_scene itself did.
    release_supervisor_texture(sup, w);
    sup.offset = {0, 0};
    auto fades = [&] {
      return std::count_if(w.state.calc_tasks.begin(), w.state.calc_tasks.end(),
                           [](const TaskEntry& e) { return e.kind.tag == TaskKind::ScreenEffect; });
    };
    // Counted before the call, so that effects already registered are not taken for the title's
    // fade-in.
    const auto effects = fades();
    ASSERT_TRUE(enter_title_scene(sup, w, c.from).ok()) << c.from;
    EXPECT_EQ(w.state.countdown, c.wait);
    EXPECT_EQ(w.state.scene_request, 1);
    EXPECT_EQ(w.state.scene_kind, SceneKind::Title);
    EXPECT_EQ(sup.texture_held, c.held) << c.from;
    EXPECT_EQ(sup.logo_requested, c.logo_requested);
    EXPECT_EQ(sup.offset, (c.from == 0 ? Vec2f{0, 0} : Vec2f{500, 440}));
    EXPECT_EQ(fades() > effects, c.fade_in) << c.from;
  }
}

// A World on `session` after one frame that switched from scene `from` to `to`, the shot key
// held since before the switch; the screens' own steps are not under test here.
World after_a_switch(yvex_testkit::TestSession& session, std::int32_t from, std::int32_t to) {
  World w = session.boot();
  w.dispatch.row(TaskKind::Scene) = TaskRow{};
  w.state.current_scene = from;
  w.state.scene_request = to;
  w.state.input.held_keys = keys::kShot;
  // The host reports the shot key as down for this frame too, so a held_keys of 0 afterwards comes
  // from the switch and not from the key being let go.
  session.host->inputs.push_back(InputState{0, 0, 0, keys::kShot});
  EXPECT_EQ(world_step(w), StepResult::Continue) << from << " -> " << to;
  return w;
}

TEST(SupervisorFlow, TheSwitchTableInstallsTheScenes) {
  struct Case {
    std::int32_t from, to;
    SceneKind kind;
    std::uint16_t calc_priority, draw_priority;
    std::int32_t current;
  };
  // The outcome depends on both ends of the switch: a request for 5 opens the result from scene 2
  // but the title from scene 0. Where the title is built, current becomes 1 whatever number was
  // asked for, as with 7.
  const Case cases[] = {
      {2, 5, SceneKind::Result, 16, 18, 5}, {2, 6, SceneKind::Result, 16, 18, 6}, {6, 9, SceneKind::Ending, 5, 4, 9},
      {0, 9, SceneKind::Ending, 5, 4, 9},   {0, 5, SceneKind::Title, 4, 3, 1},    {8, 1, SceneKind::Title, 4, 3, 1},
      {2, 7, SceneKind::Title, 4, 3, 1},
  };
  for (const Case& c : cases) {
    auto session = test_session();
    const World w = after_a_switch(session, c.from, c.to);
    EXPECT_EQ(w.state.scene_kind, c.kind) << c.from << " -> " << c.to;
    EXPECT_EQ(w.state.current_scene, c.current);
    EXPECT_EQ(w.state.previous_scene, c.from);
    std::vector<std::uint16_t> calc, draw;
    for (const auto& e : w.state.calc_tasks)
      if (e.kind == TaskKind(TaskKind::Scene)) calc.push_back(e.priority);
    // The title also has a Scene draw task at priority 1. Keeping only entries with value 0 leaves
    // one main draw task per scene to compare.
    for (const auto& e : w.state.draw_tasks)
      if (e.kind == TaskKind(TaskKind::Scene) && e.value == 0) draw.push_back(e.priority);
    EXPECT_EQ(calc, (std::vector<std::uint16_t>{c.calc_priority}));
    EXPECT_EQ(draw, (std::vector<std::uint16_t>{c.draw_priority}));
    EXPECT_EQ(w.state.supervisor->scene_tasks, TaskKind(TaskKind::Scene));
  }
}

// A key held over a scene switch into the result with the name entry stays held there, from
// the game or the ending; every other switch lets its new scene see it as newly pressed.
TEST(SupervisorFlow, AKeyHeldOverASwitchStaysHeldOnlyIntoTheNameEntry) {
  struct Case {
    std::int32_t from, to;
    bool kept;
  };
  const Case cases[] = {{2, 6, true},  {9, 6, true},  {2, 5, false}, {6, 9, false},
                        {0, 9, false}, {8, 1, false}, {2, 7, false}};
  for (const Case& c : cases) {
    auto session = test_session();
    const World w = after_a_switch(session, c.from, c.to);
    // A request for 7 ends in the title, scene 1; the other switches here end in the scene they
    // name.
    ASSERT_EQ(w.state.current_scene, c.to == 7 ? 1 : c.to);
    // Both masks must agree. With both set the key is no new press, and with both 0 the next frame
    // that reads the key sees it go down.
    const std::uint16_t held = c.kept ? keys::kShot : 0;
    EXPECT_EQ(w.state.input.held_keys, held) << c.from << " -> " << c.to;
    EXPECT_EQ(w.state.input.previous_held_keys, held) << c.from << " -> " << c.to;
  }
}

TEST(SupervisorFlow, AFailedSceneBuildLogsAndGoesBackToTheTitle) {
  auto session = test_session();
  World w = session.boot();
  // Back from the records the title shows result.jpg, which this game folder lacks.
  w.state.current_scene = 5;
  w.state.scene_request = 1;
  LogCapture log("warn");
  // The failure comes back as ToTitle, and current_scene keeps its old value because the switch
  // did not complete.
  EXPECT_EQ(world_step(w), StepResult::ToTitle);
  EXPECT_TRUE(log.has("scene switch failed: "));
  EXPECT_EQ(w.state.current_scene, 5);
}

// A stage file that does not parse, at a direct start: the set-up fails, the supervisor logs
// it and asks for the title. The return to the title reaches the title (the start option is
// not tried again), score.dat is written and read back with the play the set-up counted, and
// yvex.cfg stays as the boot wrote it.
TEST(SupervisorFlow, ABrokenStageFileGoesBackToTheTitleAndKeepsTheSaveFiles) {
  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  yvex_testkit::GameFolderOptions files = yvex_testkit::synthetic_game_options(spec);
  // Stage index 0 loads stage1.std, so the file name is one higher than the index given in the
  // options.
  for (auto& [name, bytes] : files.data_files) {
    if (name == "stage1.std") bytes = {1, 2, 3};
  }
  auto session = test_session(files);
  SessionOptions o;
  o.stage = 0;
  o.seed = 9;
  World w = session.boot(o);
  // A copy taken after the boot, so any later write to the file shows up as a difference at the
  // end.
  const auto config = session.host->files.at("yvex.cfg");
  LogCapture log("warn");
  StepResult r = StepResult::Continue;
  for (int f = 0; f < 4 && r == StepResult::Continue; ++f) r = world_step(w);
  ASSERT_EQ(r, StepResult::ToTitle);
  EXPECT_EQ(log.count("scene switch failed: "), 1u);
  EXPECT_TRUE(log.has("stage1.std"));
  // Drops the writes made so far, so that the list below holds only what the return to the title
  // writes.
  session.host->writes.clear();
  ASSERT_TRUE(try_return_to_title(w).ok());
  EXPECT_EQ(session.host->writes, (std::vector<std::string>{"score.dat"}));
  EXPECT_TRUE(w.state.score_record.score_file_loaded);
  EXPECT_EQ(w.state.score_record.score_data.play_stats.counts[6].plays, 1u);
  // The return does not land in the title at once; it has to be stepped there. The failure count
  // must still be 1 afterwards, which shows the broken stage was not started again.
  for (int f = 0; f < 40 && w.state.current_scene != scene::kTitle; ++f) {
    ASSERT_EQ(world_step(w), StepResult::Continue) << f;
  }
  EXPECT_EQ(w.state.current_scene, scene::kTitle);
  EXPECT_EQ(w.state.scene_kind, SceneKind::Title);
  EXPECT_EQ(log.count("scene switch failed: "), 1u);
  EXPECT_EQ(session.host->files.at("yvex.cfg"), config);
}

// A title sprite file that does not parse: the logo's switch to the title fails once, and the
// return to the title fails with it (after writing the scores) rather than trying it again.
TEST(SupervisorFlow, ABrokenTitleSpriteFileFailsTheReturnToTheTitle) {
  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  yvex_testkit::GameFolderOptions files = yvex_testkit::synthetic_game_options(spec);
  for (auto& [name, bytes] : files.data_files) {
    if (name == "title01.anm") bytes = {1, 2, 3};
  }
  auto session = test_session(files);
  World w = session.boot();
  LogCapture log("warn");
  StepResult r = StepResult::Continue;
  // The failure comes at the switch after the logo, so the loop needs many frames. The bound of
  // 600 makes a World that never fails end in the assertion below instead of hanging.
  for (int f = 0; f < 600 && r == StepResult::Continue; ++f) r = world_step(w);
  ASSERT_EQ(r, StepResult::ToTitle);
  EXPECT_EQ(log.count("scene switch failed: "), 1u);
  session.host->writes.clear();
  const auto back = try_return_to_title(w);
  ASSERT_FALSE(back.ok());
  // display gives only the outermost message, so the file at fault has to be looked for in chain,
  // which includes the causes.
  EXPECT_EQ(back.error().display(), "the title screen could not be built");
  EXPECT_NE(back.error().chain().find("title01.anm"), std::string::npos) << back.error().chain();
  EXPECT_EQ(session.host->writes, (std::vector<std::string>{"score.dat"}));
  // Calling it again gives the error again without another logged scene switch, so the count stays
  // at 1.
  EXPECT_FALSE(try_return_to_title(w).ok());
  EXPECT_EQ(log.count("scene switch failed: "), 1u);
}

TEST(SupervisorFlow, StartOptionsPickTheFirstScene) {
  struct Case {
    std::optional<std::uint64_t> stage;
    std::optional<std::int32_t> rank;
    bool replay, ending;
    std::int32_t request, difficulty;
  };
  // Stage 8 sets difficulty 4 by itself, while stage 3 uses rank 1 unless a rank is given. A
  // replay takes precedence over the stage option too: its row asks for scene 1 although stage 3
  // is set.
  const Case cases[] = {
      {8, std::nullopt, false, false, 2, 4}, {3, std::nullopt, false, false, 2, 1}, {3, 2, false, false, 2, 2},
      {3, std::nullopt, true, false, 1, 0},  // a replay with no stage to play goes to the title
      {3, std::nullopt, false, true, 9, 1},  // the ending wins over the stage
  };
  for (const Case& c : cases) {
    auto session = test_session();
    SessionOptions o;
    o.stage = c.stage;
    o.rank = c.rank;
    if (c.replay) {
      // Without a last stage the replay file still parses but offers nothing to play.
      yvex_testkit::ListedReplay none;
      none.last_stage.reset();
      session.host->files["empty.rpy"] = yvex_testkit::listed_replay_file(none);
      o.replay = "empty.rpy";
    }
    if (c.ending) o.ending = EndingRequest{EndingRequest::Route{}};
    const World w = session.boot(o);
    EXPECT_EQ(w.state.scene_request, c.request);
    EXPECT_EQ(w.state.difficulty, c.difficulty);
  }
}

// A replay named at start-up that cannot be read, parsed or played ends the boot with its error,
// so that the program shows it as it shows every start-up failure; a good one starts its game,
// and a good "demoN" plays that demo.
TEST(SupervisorFlow, AStartUpReplayThatCannotBeReadOrParsedFailsTheBoot) {
  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  yvex_testkit::GameFolderOptions files = yvex_testkit::synthetic_game_options(spec);
  const Bytes good = yvex_testkit::listed_replay_file({.spell_card = -1});
  // The count itself is the first index past the end of the card tables, so it is the smallest
  // value that must be refused. The good replay's -1 is accepted.
  const Bytes no_card = yvex_testkit::listed_replay_file({.spell_card = static_cast<std::int16_t>(yvex_formats::kSpellCardCount)});
  files.data_files.emplace_back("demorpy2.rpy", good);
  files.data_files.emplace_back("demorpy3.rpy", no_card);
  auto session = test_session(files);
  session.host->files["good.rpy"] = good;
  // Half of a good file is still recognised as a replay and fails on its checksum, whereas the
  // plain text file is refused as no replay at all.
  session.host->files["cut.rpy"] = Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  session.host->files["text.rpy"] = Bytes{'n', 'o', ' ', 'r', 'e', 'p', 'l', 'a', 'y', '\n'};
  session.host->files["card.rpy"] = no_card;
  struct Case {
    std::string_view replay, error;
  };
  // A plain name is looked up among the host's files, while demoN becomes demorpyN.rpy in the game
  // archive, so the two paths report a missing file differently. The whole error chain is
  // compared, so its wording is part of the check.
  const Case cases[] = {
      {"cut.rpy", "cut.rpy: replay checksum"},
      {"text.rpy", "text.rpy: not a yvex replay"},
      {"missing.rpy", "YVEX_REPLAY=missing.rpy: cannot be read"},
      {"demo7", "demorpy7.rpy not in archive"},
      // The card tables are indexed by the card: the replay is refused before the game starts.
      {"card.rpy", "card.rpy: replay names spell card 222, which does not exist"},
      {"demo3", "demorpy3.rpy: replay names spell card 222, which does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replay);
    SessionOptions o;
    o.replay = std::string(c.replay);
    // Called directly because it returns the error to inspect.
    auto booted = boot_world_now(session.request(o));
    ASSERT_FALSE(booted.ok());
    EXPECT_EQ(booted.error().chain(), c.error);
  }
  SessionOptions o;
  o.replay = "good.rpy";
  auto booted = boot_world_now(session.request(o));
  ASSERT_TRUE(booted.ok()) << booted.error().chain();
  EXPECT_EQ(booted->state.scene_request, 2);
  // Masking with both flags and comparing with kPlayback alone also proves that the demo flag is
  // clear.
  EXPECT_EQ(booted->state.game_flags & (replay_flag::kPlayback | replay_flag::kDemo), replay_flag::kPlayback);

  o.replay = "demo2";
  World w = session.boot(o);
  EXPECT_EQ(w.state.scene_request, 2);
  EXPECT_EQ(w.state.game_flags & (replay_flag::kPlayback | replay_flag::kDemo), replay_flag::kPlayback | replay_flag::kDemo);
  EXPECT_EQ(w.state.game_flow.demo_index, 2);
  LogCapture log("warn");
  // Both loops stop as soon as their goal is reached. Their bounds turn a World that never gets
  // there into a failed assertion after the loop.
  for (int f = 0; f < 60 && w.state.current_scene != scene::kGame; ++f) ASSERT_TRUE(step_world_frame(session, w, 0)) << f;
  ASSERT_EQ(w.state.current_scene, scene::kGame);
  ASSERT_TRUE(w.state.player);
  // The demo plays: past the stage's loading, its frames are counted towards its end.
  for (int f = 0; f < 300 && w.state.game_flow.demo_frames < 10; ++f) ASSERT_TRUE(step_world_frame(session, w, 0)) << f;
  EXPECT_EQ(w.state.current_scene, scene::kGame);
  EXPECT_NE(w.state.game_flags & replay_flag::kDemo, 0u);
  EXPECT_GE(w.state.game_flow.demo_frames, 10u);
  EXPECT_EQ(log.count("scene switch failed: "), 0u);
}

TEST(SupervisorFlow, TheAnmViewerStartsAloneWithoutTextManager) {
  auto session = test_session();
  SessionOptions o;
  o.anm = "text.anm";
  const World w = session.boot(o);
  // An ordinary boot has the text manager and asks for scene 1; with the anm option there is
  // neither.
  EXPECT_FALSE(w.state.ascii);
  EXPECT_EQ(w.state.scene_request, 0);
}

// ---- draw and emission ----

TEST(SupervisorDraw, ThePromptBlinksFromCounter2On) {
  struct Case {
    std::uint32_t counter, after;
    bool prompt;
  };
  // A counter of 1 stays put. From 3 it moves to 4 with no prompt, from 4 to 5 with one, and 64
  // falls back to 5, so the cycle repeats without returning to the idle values.
  for (const Case c : {Case{1, 1, false}, Case{3, 4, false}, Case{4, 5, true}, Case{64, 5, true}}) {
    World w;
    w.state.supervisor.emplace();
    w.state.attract_counter = c.counter;
    // Leaves one old text in the list. A draw without the prompt must end with none, which shows
    // that the list is emptied first.
    w.state.supervisor->texts.resize(1);
    (void)draw_task(w, TaskKind::Supervisor, 0);
    EXPECT_EQ(w.state.attract_counter, c.after);
    const auto& texts = w.state.supervisor->texts;
    ASSERT_EQ(texts.size(), c.prompt ? 1u : 0u) << c.counter;
    if (c.prompt) {
      EXPECT_EQ(texts[0].text, "Press Shot Button");
      EXPECT_EQ(texts[0].colour >> 24, 255u);
    }
  }
}

TEST(SupervisorDraw, TheSlotTestGivesAWideSpriteARowOfItsOwn) {
  // The 700-wide sprite goes to y 20, below the first row, and the next one starts at 20 + 50 =
  // 70. The last would need 300 + 400 = 700 of width, so it moves down to 80.
  const std::vector<Vec2f> sizes{{100, 20}, {700, 50}, {300, 10}, {400, 30}};
  EXPECT_EQ(lay_out_sprite_sheet(sizes),
            (std::vector<SheetPlacement>{{0, 0}, {0, 20}, {0, 70}, {0, 80}}));
  // 200 + 440 is exactly 640 and still fits, but one more pixel does not. The new row starts at
  // 30, the height of the tallest sprite in the row and not of the first.
  const std::vector<Vec2f> row{{200, 20}, {440, 30}, {1, 5}};
  EXPECT_EQ(lay_out_sprite_sheet(row), (std::vector<SheetPlacement>{{0, 0}, {200, 0}, {0, 30}}));
}

TEST(SupervisorDraw, TheSlotTestOfAnEmptySlotDrawsNothing) {
  World w;
  w.state.supervisor.emplace();
  w.state.supervisor->slot_test = true;
  w.state.supervisor->slot_test_slot = 7;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  // A new list may already hold commands, so the check is that the count does not change rather
  // than that it is zero.
  const std::size_t before = list.commands.size();
  emit_supervisor(w, 16, list);
  EXPECT_EQ(list.commands.size(), before);
}

TEST(SupervisorDraw, TheHeldPictureIsDrawnOverTheScreen) {
  World w;
  w.state.supervisor.emplace();
  w.state.supervisor->texture_held = true;
  w.state.supervisor->texture_slot = 3;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  // Empties the new list so that the indices below refer only to what emit_supervisor adds.
  list.commands.clear();
  emit_supervisor(w, 0, list);
  ASSERT_EQ(list.commands.size(), 2u);
  // The full-screen viewport has to come before the picture, since a viewport applies to the
  // commands that follow it.
  EXPECT_EQ(list.commands[0].payload, (yvex_out::DrawCmd::Payload{yvex_out::DrawCmd::Viewport{0, 0, 640, 480}}));
  EXPECT_EQ(list.commands[1].tag(), 13u);
}

}  // namespace
}  // namespace yvex_core
