#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "yvex_core/game.hpp"
#include "yvex_core/hidden_frame.hpp"
#include "yvex_core/worldhash.hpp"
#include "yvex_testkit/fidelity.hpp"
#include "yvex_testkit/playfield.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::test_session;

// A booted World whose supervisor draw step counts the passes of the draw list.
struct DrawCounted : ::testing::Test {
  yvex_testkit::TestSession session = test_session();
  World w;
  int draw_calls = 0;
  void SetUp() override {
    SessionOptions o;
    o.seed = 7;
    w = session.boot(o);
    w.dispatch.row(TaskKind::Supervisor).draw = [this](World&, TaskKind, std::uint8_t) {
      ++draw_calls;
      return TaskResult::Next;
    };
  }
  // Whether this call ran the draw list.
  bool drew() {
    const int before = draw_calls;
    draw_world(w);
    return draw_calls != before;
  }
};

std::size_t tag_count(const yvex_out::DrawFrame& f, std::uint32_t tag) {
  std::size_t n = 0;
  for (const auto& c : f.commands) n += c.tag() == tag ? 1 : 0;
  return n;
}

TEST_F(DrawCounted, AfterAReturnToTheTitleDrawingResumesOnTheFourthFifthOrSixthCall) {
  struct Case {
    std::uint8_t interval;
    int first_draw;  // normal call after the two blank frames
  };
  for (const Case c : {Case{0, 4}, Case{1, 5}, Case{2, 6}}) {
    ASSERT_TRUE(try_return_to_title(w).ok());
    w.state.config.draw_interval = c.interval;
    yvex_out::return_frame(w.draw_list, yvex_out::take_frame(w.draw_list));
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(drew()) << "blank frame " << i;
    const auto blank = yvex_out::take_frame(w.draw_list);
    EXPECT_EQ(tag_count(blank, 2), 2u);
    EXPECT_EQ(tag_count(blank, 9), 2u);
    EXPECT_EQ(w.state.blank_frames, 0);
    int first = 0;
    for (int call = 1; call <= 8 && first == 0; ++call) {
      if (drew()) first = call;
    }
    EXPECT_EQ(first, c.first_draw) << "interval " << int(c.interval);
    // From there the interval holds: every call for 0 and 1, every second call for 2.
    const bool next = drew();
    EXPECT_EQ(next, c.interval < 2) << "interval " << int(c.interval);
    if (c.interval == 2) {
      EXPECT_TRUE(drew());
    }
  }
}

// A game draws at its run's interval (a replay's own), the screens around it at the
// configuration's.
TEST_F(DrawCounted, TheIntervalIsTheRunsInAGameAndTheConfigurationsElsewhere) {
  w.state.blank_frames = 0;
  w.state.draw_skip = 0;
  w.state.config.draw_interval = 0;
  w.state.run_config[35] = 2;
  EXPECT_TRUE(drew());
  EXPECT_TRUE(drew());
  w.state.game_manager.emplace();
  EXPECT_FALSE(drew());
  EXPECT_TRUE(drew());
  EXPECT_FALSE(drew());
}

TEST_F(DrawCounted, BlankFramesWaitWhileASceneIsCurrent) {
  w.state.blank_frames = 2;
  w.state.current_scene = 2;
  EXPECT_TRUE(drew());
  EXPECT_EQ(w.state.blank_frames, 2);
}

TEST_F(DrawCounted, UnlockPictureFadesInAndOutWithoutTheDrawList) {
  w.state.blank_frames = 0;
  w.state.notice_mode = 1;
  w.state.notice_slot = 5;
  (void)yvex_out::take_frame(w.draw_list);
  struct Case {
    std::int32_t counter;
    std::optional<std::uint32_t> alpha;
  };
  for (const Case c : {Case{0, 255}, Case{19, 12}, Case{20, std::nullopt}, Case{5979, std::nullopt},
                       Case{5980, 0}, Case{6000, 255}}) {
    w.state.notice_counter = c.counter;
    const std::int8_t skip = w.state.draw_skip;
    EXPECT_FALSE(drew());
    EXPECT_EQ(w.state.draw_skip, skip);
    const auto f = yvex_out::take_frame(w.draw_list);
    ASSERT_GE(f.commands.size(), 2u);
    EXPECT_EQ(std::get<yvex_out::DrawCmd::SlotAt>(f.commands[1].payload).slot, 5u);
    if (!c.alpha) {
      EXPECT_EQ(f.commands.size(), 2u) << c.counter;
      continue;
    }
    ASSERT_EQ(f.commands.size(), 3u) << c.counter;
    const auto& rect = std::get<yvex_out::DrawCmd::SolidRect>(f.commands[2].payload);
    EXPECT_EQ(rect, (yvex_out::DrawCmd::SolidRect{0, 0, 639, 479, *c.alpha << 24})) << c.counter;
  }
}

TEST_F(DrawCounted, SubmitClosesTheFrameAndHandsItOverEvenWhenSuppressed) {
  session.draw->frames.clear();
  w.draw_list.last_viewport = {32, 16, 384, 448};
  submit_draw_list(w);
  ASSERT_EQ(session.draw->frames.size(), 1u);
  EXPECT_EQ(session.draw->frames[0].commands.back().tag(), 18u);
  EXPECT_EQ(w.draw_list.last_viewport, (std::array<float, 4>{0, 0, 640, 480}));
  w.draw_list.suppress = true;
  submit_draw_list(w);
  ASSERT_EQ(session.draw->frames.size(), 2u);
  EXPECT_TRUE(session.draw->frames[1].commands.empty());
}

yvex_out::DrawLog vector_log(std::uint64_t from, std::uint64_t to, std::uint8_t mode) {
  yvex_out::DrawLog log;
  log.from = from;
  log.to = to;
  log.range_mode = mode;
  return log;
}

const std::vector<std::string>& log_texts(const World& w) {
  return std::get<std::vector<std::string>>(w.draw_log->sink);
}

TEST_F(DrawCounted, DrawLogRangeTenToTwelveWritesThreeFrames) {
  w.state.blank_frames = 0;
  w.draw_log = vector_log(10, 12, 0);
  for (int i = 0; i < 20; ++i) draw_world(w);
  const auto& texts = log_texts(w);
  ASSERT_EQ(texts.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(texts[i].rfind(fmt::format("F {} 0 {} ", 10 + i, 10 + i), 0), 0u);
  EXPECT_EQ(w.draw_log->frame, 20u);
}

TEST_F(DrawCounted, DemoRangeCountsDemoFramesOnlyDuringADemo) {
  w.state.blank_frames = 0;
  w.draw_log = vector_log(100, 100, 1);
  w.state.game_flow.demo_index = 3;
  for (std::uint32_t frames : {99u, 100u, 101u}) {
    w.state.game_flow.demo_frames = frames;
    draw_world(w);  // no demo yet
    w.state.game_flags = 2;
    draw_world(w);
    w.state.game_flags = 0;
  }
  const auto& texts = log_texts(w);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("F 4 0 4 0 3 100 0000 0\n", 0), 0u) << texts[0];
}

TEST_F(DrawCounted, FrameLineReadsTheGameKeysInTheGameAndTheHeldKeysElsewhere) {
  w.state.game_frame = 77;
  w.state.play_keys = 0x21;
  w.state.input.held_keys = 0x1001;
  const auto title = draw_frame_info(w.state);
  EXPECT_EQ(title.game_frame, 0u);
  EXPECT_EQ(title.input_word, 0x1001);
  w.state.current_scene = 2;
  const auto game = draw_frame_info(w.state);
  EXPECT_EQ(game.game_frame, 77u);
  EXPECT_EQ(game.input_word, 0x21);
}

// A log whose writes all fail changes nothing: the frames and the game state go on as without.
TEST(DrawLog, UnwritableLogIsIgnored) {
  std::shared_ptr<std::FILE> full(std::fopen("/dev/full", "wb"), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full.get(), nullptr, _IONBF, 0);
  const auto session = test_session();
  SessionOptions o;
  o.seed = 3;
  World logged = session.boot(o);
  World plain = session.boot(o);
  yvex_out::DrawLog log;
  int writes = 0;
  log.sink = yvex_out::DrawLogWriter([full, &writes](std::string_view t) {
    ++writes;
    EXPECT_EQ(std::fwrite(t.data(), 1, t.size(), full.get()), 0u);
  });
  logged.draw_log = std::move(log);
  for (int i = 0; i < 8; ++i) {
    for (World* x : {&logged, &plain}) {
      world_step(*x);
      draw_world(*x);
    }
  }
  EXPECT_EQ(writes, 8);
  EXPECT_EQ(logged.state, plain.state);
}

// The draw steps run on frames that are not shown, so a run with emission off keeps the same
// state as one with it on.
TEST(DrawWorld, EmissionOffLeavesTheSameState) {
  yvex_testkit::PlayfieldOptions o;
  o.seed = 0x2468;
  yvex_testkit::SpriteScriptShape shape;
  shape.random = true;
  o.etama_scripts = yvex_testkit::effect_scripts(shape);
  auto shown = yvex_testkit::boot_playfield(o);
  auto hidden = yvex_testkit::boot_playfield(o);
  hidden.world.emit = false;
  // A draw step that takes random numbers, as the HUD's and the stage's do.
  for (auto* p : {&shown, &hidden}) {
    p->world.dispatch.row(TaskKind::Supervisor).draw = [](World& w, TaskKind, std::uint8_t) {
      rng_next(w.state.rng);
      return TaskResult::Next;
    };
  }
  const std::uint32_t draws_before = shown.world.state.rng.total_calls;
  std::size_t shown_commands = 0, hidden_commands = 0;
  for (int i = 0; i < 40; ++i) {
    for (auto* p : {&shown, &hidden}) {
      auto& s = p->world.state;
      if (i % 10 == 0) start_effect_in_ring(s.effects, s.anm_manager, s.rng, 1, Vec3f{192, 224, 0});
      (p == &shown ? shown_commands : hidden_commands) += yvex_testkit::step_playfield(p->world).commands.size();
    }
    ASSERT_EQ(take_state_snapshot(shown.world.state), take_state_snapshot(hidden.world.state)) << "frame " << i;
  }
  EXPECT_EQ(hidden_commands, 0u);
  EXPECT_GT(shown_commands, 0u);
  EXPECT_GE(shown.world.state.rng.total_calls - draws_before, 40u * 3u);
  EXPECT_EQ(shown.world.state, hidden.world.state);
}

// The commands of a frame, without its texture jobs: jobs queued while a frame is hidden stay
// in the list for the renderer, as they must.
std::string command_text(yvex_out::DrawFrame frame) {
  frame.texture_jobs.clear();
  return draw_frame_text(frame);
}

// A stage of the synthetic game played twice, once with 0 to 3 hidden frames before every
// shown one and once showing every frame: each shown frame's list holds that frame's commands
// alone (the steps of hidden frames emit nothing either), and the states agree (by their hash:
// each session holds its own copy of the files the states share).
TEST(HiddenFrame, HiddenFramesEmitNothingAndKeepTheStateOfShownOnes) {
  const yvex_testkit::FidelityScenario scenario = yvex_testkit::fidelity_scenarios().at(1);
  SessionOptions options = scenario.options;
  options.input = scenario.input;
  const auto hidden_session = yvex_testkit::synthetic_game_session(scenario.game);
  const auto shown_session = yvex_testkit::synthetic_game_session(scenario.game);
  World hidden = hidden_session.boot(options);
  World shown = shown_session.boot(options);
  auto show = [](World& w) {
    const StepResult r = world_step(w);
    draw_world(w);
    return r;
  };
  for (int cycle = 0; cycle < 240; ++cycle) {
    for (int i = 0; i < cycle % 4; ++i) {
      ASSERT_EQ(step_hidden_frame(hidden), StepResult::Continue);
      ASSERT_EQ(show(shown), StepResult::Continue);
      (void)yvex_out::take_frame(shown.draw_list);
    }
    ASSERT_TRUE(hidden.emit);
    ASSERT_FALSE(hidden.draw_list.suppress);
    ASSERT_EQ(show(hidden), StepResult::Continue);
    ASSERT_EQ(show(shown), StepResult::Continue);
    const std::string drawn = command_text(yvex_out::take_frame(hidden.draw_list));
    ASSERT_EQ(drawn, command_text(yvex_out::take_frame(shown.draw_list))) << "frame " << shown.state.frame_counter;
    ASSERT_EQ(world_hash(hidden.state), world_hash(shown.state)) << "frame " << shown.state.frame_counter;
  }
  EXPECT_GT(shown.state.bullets ? shown.state.bullets->live_count : 0u, 0u);
}

// Emission that was already off (a run that never draws a picture) stays off after a hidden
// frame, and a step that leaves the game has no draw pass.
TEST_F(DrawCounted, AHiddenFramePutsBackTheEmissionItFoundAndDrawsOnlyAContinuingStep) {
  w.state.blank_frames = 0;
  w.emit = false;
  EXPECT_EQ(step_hidden_frame(w), StepResult::Continue);
  EXPECT_FALSE(w.emit);
  EXPECT_FALSE(w.draw_list.suppress);
  const int drawn = draw_calls;
  EXPECT_GT(drawn, 0);
  w.emit = true;
  for (const StepResult r : {StepResult::Quit, StepResult::ToTitle}) {
    const HiddenFrame before = begin_hidden_frame(w);
    EXPECT_FALSE(w.emit);
    EXPECT_TRUE(w.draw_list.suppress);
    end_hidden_frame(w, before, r);
    EXPECT_TRUE(w.emit);
    EXPECT_FALSE(w.draw_list.suppress);
  }
  EXPECT_EQ(draw_calls, drawn);
}

}  // namespace
}  // namespace yvex_core
