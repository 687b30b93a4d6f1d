// The game manager: the stage set-up with its random draws and its errors, the flow of a frame
// (stage end, continues, slow mode, demo, the frame's clear), the score display and the
// game-over settlement.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <yvex_core/game.hpp>
#include <yvex_core/gamemgr.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/end_writer.hpp>
#include <yvex_testkit/player_kit.hpp>
#include <yvex_testkit/stage_kit.hpp>
#include <yvex_testkit/synthetic_game.hpp>
#include <yvex_testkit/world.hpp>

namespace {

using namespace yvex_core;
namespace tk = yvex_testkit;

// ---- the stage set-up ----

struct SetupWorld {
  tk::TestSession session;
  World w;
  explicit SetupWorld(const tk::GameFolderOptions& files) : session(tk::test_session(files)), w(session.boot()) {
    w.state.shot_type = 0;
    w.state.difficulty = 1;
    w.state.stage_index = 0;
    w.state.scene_request = 2;
  }
};

std::uint32_t draws_of(World& w, const auto& step) {
  tk::RngDrawCounter counter(w.state.rng);
  step();
  return counter.draws();
}

TEST(GameManagerSetup, DrawsBeforeTheShotFilesAreRead) {
  struct Case {
    const char* what;
    bool new_game;
    std::uint32_t flags;
    std::uint32_t draws;
  };
  // The shot file is missing, so the set-up stops right where the files are read.
  for (const Case& c : {Case{"new game", true, 0, 80}, Case{"replay playback", true, game_flag::kReplay, 76},
                        Case{"next stage", false, 0, 8}}) {
    SetupWorld sw(tk::stage_setup_files_without("ply00a.sht"));
    sw.w.state.new_game = c.new_game;
    sw.w.state.game_flags = c.flags;
    bool failed = false;
    const std::uint32_t n = draws_of(sw.w, [&] { failed = !new_game_manager(sw.w).ok(); });
    EXPECT_TRUE(failed) << c.what;
    EXPECT_EQ(n, c.draws) << c.what;
  }
}

TEST(GameManagerSetup, ANewGameStartsEveryObjectOfTheStageInOrder) {
  SetupWorld sw(tk::stage_setup_files());
  WorldState& s = sw.w.state;
  s.new_game = true;
  auto r = new_game_manager(sw.w);
  ASSERT_TRUE(r.ok()) << fmt::format("{:#}", r.error());
  EXPECT_EQ(r.value(), TaskKind(TaskKind::GameManager));
  ASSERT_TRUE(s.game_manager && s.player && s.stage && s.bullets && s.enemies && s.hud && s.gui && s.replay);
  const std::vector<TaskKind> kinds{TaskKind::Player, TaskKind::Stage, TaskKind::Bullets, TaskKind::Enemies,
                                    TaskKind::Effects, TaskKind::Hud,   TaskKind::Gui,     TaskKind::Replay};
  EXPECT_EQ(s.game_manager->tasks, kinds);
  // The stage is made before the bullets, the bullets before the enemies.
  auto serial_of = [&](TaskKind k) -> std::uint64_t {
    for (const TaskEntry& e : s.calc_tasks) {
      if (e.kind == k) return e.serial;
    }
    return ~0ull;
  };
  EXPECT_LT(serial_of(TaskKind::Player), serial_of(TaskKind::Stage));
  EXPECT_LT(serial_of(TaskKind::Stage), serial_of(TaskKind::Bullets));
  EXPECT_LT(serial_of(TaskKind::Bullets), serial_of(TaskKind::Enemies));
  EXPECT_LT(serial_of(TaskKind::Enemies), serial_of(TaskKind::Effects));
  const Player& p = *s.player;
  EXPECT_EQ(p.lives, 2.0f);  // the configuration's lives
  EXPECT_EQ(p.bombs, 3.0f);
  EXPECT_EQ(p.point_value, 100000);
  EXPECT_EQ(p.time_threshold, 2500);
  EXPECT_FALSE(s.new_game);
  EXPECT_EQ(s.game_flow.stages_started, 1u);
  EXPECT_NE(s.game_flags & game_flag::kActive, 0u);
  EXPECT_EQ(s.game_flow.stage_transition, 1);
  EXPECT_EQ(s.blank_frames, 2);
  const auto& counts = s.score_record.score_data.play_stats.counts;
  EXPECT_EQ(counts[1].plays, 1u);
  EXPECT_EQ(counts[6].plays_per_shot[0], 1u);
  EXPECT_GE(s.game_manager->transition_end, 31u);
  EXPECT_EQ(s.game_manager->popup_reset_frame, s.game_manager->transition_end + 1 - 28);
}

TEST(GameManagerSetup, AFixedSeedGivesTheSameGeneratorAfterTheSetUp) {
  std::vector<GameRng> after;
  for (int run = 0; run < 2; ++run) {
    tk::TestSession session = tk::test_session(tk::stage_setup_files());
    SessionOptions options;
    options.seed = 0x1234;
    World w = session.boot(options);
    w.state.new_game = true;
    w.state.difficulty = 1;
    ASSERT_TRUE(new_game_manager(w).ok());
    after.push_back(w.state.rng);
  }
  EXPECT_EQ(after[0], after[1]);
}

TEST(GameManagerSetup, TheNextStageKeepsTheCarriedState) {
  SetupWorld sw(tk::stage_setup_files());
  WorldState& s = sw.w.state;
  CarriedState c;
  c.score = 123450;
  c.lives = 4.0f;
  c.bombs = 1.0f;
  c.night_clock = 3;
  s.score_record.carried = c;
  auto r = new_game_manager(sw.w);
  ASSERT_TRUE(r.ok()) << fmt::format("{:#}", r.error());
  const Player& p = *s.player;
  EXPECT_EQ(p.score, 123450u);
  EXPECT_EQ(p.score_shown, 123450u);
  EXPECT_EQ(p.lives, 4.0f);
  EXPECT_EQ(p.bombs, 1.0f);
  EXPECT_EQ(p.night_clock, 3);
  EXPECT_EQ(s.score_record.carried, CarriedState{});
  EXPECT_EQ(s.score_record.score_data.play_stats.counts[6].plays, 0u);
}

// The game's continue count, read after the game by the replay save and the high score,
// starts again only with a new game; the next stage of a continued game keeps it.
TEST(GameManagerSetup, TheContinueCountStartsAtZeroOnlyInANewGame) {
  for (const bool new_game : {true, false}) {
    SetupWorld sw(tk::stage_setup_files());
    WorldState& s = sw.w.state;
    s.new_game = new_game;
    s.continues_used = 2;
    CarriedState c;
    c.continues = 2;
    s.score_record.carried = c;
    auto r = new_game_manager(sw.w);
    ASSERT_TRUE(r.ok()) << fmt::format("{:#}", r.error());
    EXPECT_EQ(s.continues_used, new_game ? 0 : 2) << new_game;
    EXPECT_EQ(s.player->continues, new_game ? 0 : 2) << new_game;
  }
}

TEST(GameManagerSetup, MissingOrBrokenFilesAreSetUpErrors) {
  const Bytes broken{1, 2, 3};
  for (const char* name : {"ply00a.sht", "ply00as.sht", "player00.anm", "stage1.std", "ecldata1.ecl", "etama.anm",
                           "eff01.anm", "front.anm", "msg1a.dat"}) {
    for (bool missing : {true, false}) {
      tk::GameFolderOptions files = tk::stage_setup_files_without(name);
      if (!missing) files.data_files.emplace_back(name, broken);
      SetupWorld sw(files);
      sw.w.state.new_game = true;
      auto r = new_game_manager(sw.w);
      ASSERT_FALSE(r.ok()) << name << (missing ? " missing" : " broken");
      EXPECT_NE(fmt::format("{:#}", r.error()).find(name), std::string::npos) << fmt::format("{:#}", r.error());
    }
  }
}

// ---- the frame ----

struct FlowWorld {
  World w;
  GameManager gm;
  FlowWorld() {
    w.state.player.emplace();
    w.state.game_flow.stage_transition = 0;
  }
  Player& player() { return *w.state.player; }
  TaskResult calc(std::uint16_t keys = 0) {
    w.state.input.previous_held_keys = w.state.input.held_keys;
    w.state.input.held_keys = keys;
    return game_manager_calc(gm, w);
  }
};

TEST(GameManagerCalc, StageThreeLeadsToTheRouteOfTheShotType) {
  struct Case {
    std::uint64_t from;
    std::uint8_t shot;
    std::uint32_t flags;
    std::uint64_t to;
  };
  for (const Case& c : {Case{0, 0, 0, 1}, Case{2, 0, 0, 4}, Case{2, 1, 0, 3}, Case{2, 10, 0, 4}, Case{4, 0, 0, 5},
                        Case{5, 0, 0, 6}, Case{5, 0, 1u << 11, 7}}) {
    FlowWorld f;
    f.w.state.stage_index = c.from;
    f.w.state.shot_type = c.shot;
    f.w.state.game_flags = 0x40u | c.flags;
    f.calc();
    EXPECT_EQ(f.w.state.stage_index, c.to) << c.from << " " << int(c.shot);
    EXPECT_EQ(f.w.state.scene_request, 3u);
    EXPECT_EQ((f.w.state.game_flags >> 5) & 3u, 3u);
    EXPECT_EQ(f.w.state.second_clear[c.shot][0], 1u << c.from);
    EXPECT_EQ(f.w.state.first_clear[12][0], 1u << c.from);
  }
}

TEST(GameManagerCalc, PlaybackGoesOnToTheNextRecordedStage) {
  for (bool more : {true, false}) {
    FlowWorld f;
    f.w.state.game_flags = 0x40u | game_flag::kReplay;
    f.w.state.stage_index = 1;
    auto& record = f.w.state.score_record.replay_record.emplace();
    record.stages[1].emplace();
    if (more) record.stages[4].emplace();
    EXPECT_EQ(f.calc(), TaskResult::Stop);
    EXPECT_EQ(f.w.state.scene_request, more ? 3u : 7u);
    EXPECT_EQ(f.w.state.stage_index, more ? 4u : 1u);
    // Playback records no clears.
    EXPECT_EQ(f.w.state.second_clear[0][0], 0u);
  }
}

TEST(GameManagerCalc, TwelveContinuesLeadToTheEnding) {
  FlowWorld f;
  f.player().night_clock = 12;
  f.player().continues = 1;
  f.w.state.game_flags = 0x40u | game_flag::kCleared;
  EXPECT_EQ(f.calc(), TaskResult::Stop);
  EXPECT_EQ(f.w.state.game_flow.next_scene, 9);
  EXPECT_EQ(f.w.state.first_clear[0][0], 0u);  // continued: only the cleared table
  EXPECT_EQ(f.w.state.second_clear[0][0], 1u);
  EXPECT_EQ(f.w.state.game_flags & game_flag::kCleared, 0u);
  EXPECT_EQ(f.calc(), TaskResult::Stop);  // waits for a key
  EXPECT_NE(f.w.state.scene_request, 9u);
  EXPECT_EQ(f.calc(keys::kShot), TaskResult::Stop);
  EXPECT_EQ(f.w.state.scene_request, 9u);
}

TEST(GameManagerCalc, ThousandPointsShowInThirtyThreeFrames) {
  Player p;
  p.score = 1000;
  std::vector<std::uint64_t> steps;
  for (int i = 0; i < 40 && p.score_shown != p.score; ++i) {
    const std::uint64_t before = p.score_shown;
    score_display_step(p);
    steps.push_back(p.score_shown - before);
  }
  ASSERT_EQ(steps.size(), 33u);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(steps[i], 31u);
  EXPECT_EQ(steps[32], 8u);
  EXPECT_EQ(p.stage_word_b, 1000u);  // the high score follows the shown score
}

// The stage's end shows the whole score at once and the score step waits with it, so the high
// score follows the shown score there as the step would: a record set in the stage stands at the
// score for the whole tally, with this game's continue digit, and a stored best above it stays.
TEST(GameManagerCalc, TheStageEndShowsTheWholeScoreWithTheRecordItSets) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint8_t continues;
    std::uint64_t high;  // the panel's, following the shown score until the end
    std::uint64_t shown_high;
    std::uint8_t shown_digit;
  };
  constexpr std::uint64_t kScore = 1271322, kShown = 1271074;
  const Case cases[] = {
      {"a practice stage's record", game_flag::kPractice, 0, kShown, kScore, 0},
      {"a game's record after a continue", 0, 2, kShown, kScore, 2},
      {"below the stored best", game_flag::kPractice, 0, 2000000, 2000000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowWorld f;
    Player& p = f.player();
    p.continues = c.continues;
    p.score = kScore;
    p.score_shown = kShown;
    p.stage_word_b = c.high;
    p.high_score_digit = c.high == kShown ? c.continues : 1;
    f.w.state.game_flags = 0x40u | c.flags;
    f.calc();
    ASSERT_EQ((f.w.state.game_flags >> 5) & 3u, 3u) << "the stage end";
    EXPECT_EQ(p.score_shown, kScore);
    EXPECT_EQ(p.stage_word_b, c.shown_high);
    EXPECT_EQ(p.high_score_digit, c.shown_digit);
    // The wait that follows leaves both where they are.
    for (int n = 0; n < 10; ++n) f.calc();
    EXPECT_EQ(p.stage_word_b, c.shown_high);
  }
}

TEST(GameManagerCalc, SlowModeDropsFramesByTheBulletCount) {
  struct Case {
    std::uint64_t bullets;
    std::vector<int> dropped;  // frames 1..12
  };
  for (const Case& c : {Case{300, {4, 8, 12}}, Case{330, {3, 6, 9, 12}}, Case{150, {5, 10}}, Case{100, {}}}) {
    FlowWorld f;
    f.w.state.run_config[37] = 1;
    f.w.state.bullets.emplace();
    f.w.state.bullets->live_count = c.bullets;
    std::vector<int> dropped;
    for (int i = 1; i <= 12; ++i) {
      if (f.calc() == TaskResult::Stop) dropped.push_back(i);
    }
    EXPECT_EQ(dropped, c.dropped) << c.bullets;
    EXPECT_EQ(f.w.state.game_frame, 12u - c.dropped.size());
    if (c.bullets < 128) {
      EXPECT_EQ(f.w.state.game_flow.slow_counter, 0u);
    }
  }
}

TEST(GameManagerCalc, APauseDuringADroppedSlowFrameIsIgnored) {
  FlowWorld f;
  f.w.state.game_flow.slowdown_frame = 1;
  f.calc(keys::kPause);
  EXPECT_EQ(f.w.state.pause_state, 0);
  FlowWorld g;
  EXPECT_EQ(g.calc(keys::kPause), TaskResult::Stop);
  EXPECT_EQ(g.w.state.pause_state, 1);
  EXPECT_EQ(g.player().pause_count, 1);
}

TEST(GameManagerCalc, TheFrameClearIsPushedOnlyIntoAShownList) {
  for (bool emit : {true, false}) {
    FlowWorld f;
    f.w.emit = emit;
    for (int i = 0; i < 5; ++i) f.calc();
    EXPECT_EQ(f.w.draw_list.commands.size(), emit ? 10u : 0u);
  }
}

TEST(GameManagerCalc, DemoOneFadesAtItsEndFrameAndReturnsToTheTitle) {
  FlowWorld f;
  f.w.state.game_flags = game_flag::kDemo;
  f.w.state.game_flow.demo_index = 1;
  f.w.state.game_flow.demo_frames = 4798;
  EXPECT_EQ(f.calc(), TaskResult::Next);
  EXPECT_TRUE(f.w.state.effects.pending_screen_effects.empty());
  EXPECT_EQ(f.calc(), TaskResult::Next);  // frame 4800
  ASSERT_EQ(f.w.state.effects.pending_screen_effects.size(), 1u);
  f.w.state.game_flow.demo_frames = 4919;
  EXPECT_EQ(f.calc(), TaskResult::Stop);
  EXPECT_EQ(f.w.state.scene_request, 1u);
  FlowWorld k;
  k.w.state.game_flags = game_flag::kDemo;
  k.calc(keys::kBomb);
  EXPECT_EQ(k.w.state.scene_request, 1u);
}

TEST(GameManagerCalc, AContinueDuringPlaybackCountsNoStatistics) {
  for (bool replay : {false, true}) {
    FlowWorld f;
    f.w.state.game_flags = replay ? game_flag::kReplay : 0;
    f.w.state.game_flow.start_lives = 3;
    f.player().score = 5000;
    f.player().lives = 0;
    f.w.state.continue_resume = 1;
    tk::RngDrawCounter counter(f.w.state.rng);
    f.calc();
    EXPECT_EQ(counter.draws(), 8u);
    EXPECT_EQ(f.player().continues, 1);
    EXPECT_EQ(f.w.state.continues_used, 1);
    EXPECT_EQ(f.player().score, 1u);
    EXPECT_EQ(f.player().lives, 3.0f);
    EXPECT_EQ(f.w.state.score_record.score_data.play_stats.counts[6].continues, replay ? 0u : 1u);
  }
}

TEST(GameManagerCalc, TheGamesContinueCountStopsAtItsLargestValue) {
  FlowWorld f;
  f.w.state.continues_used = 255;
  f.w.state.continue_resume = 1;
  f.calc();
  EXPECT_EQ(f.w.state.continues_used, 255);  // not round to 0, which would read as no continue
}

TEST(GameManagerCalc, TheTransitionEndsAtItsLengthAndResetsThePopups) {
  FlowWorld f;
  f.w.state.game_flow.stage_transition = 1;
  f.gm.transition_end = 31;
  f.gm.popup_reset = 1;
  f.gm.popup_reset_frame = 4;
  int frames = 0;
  while (f.w.state.game_flow.stage_transition != 0 && frames < 100) {
    EXPECT_EQ(f.calc(), TaskResult::Stop);
    ++frames;
    if (frames == 4) {
      EXPECT_EQ(f.gm.popup_reset, 0);
    }
  }
  EXPECT_EQ(frames, 31);
  EXPECT_EQ(f.w.state.hud_state.timer, 60);
  EXPECT_EQ(f.calc(), TaskResult::Next);
}

// ---- the stage-end wait, through the switch to the next stage ----

// A live game booted into one stage of the synthetic folder, stepped as the program steps it.
struct StageEndRun {
  tk::TestSession session;
  World w;
  StageEndRun(std::uint64_t stage, std::int32_t difficulty)
      : session(tk::test_session(files())), w(session.boot(options(stage, difficulty))) {}
  // The stages played and those that follow them, and the ending the final stage leads to.
  static tk::GameFolderOptions files() {
    tk::SyntheticGameSpec spec;
    spec.stages = {0, 1, 3, 5, 6, 7, tk::kSyntheticExtraStage};
    tk::GameFolderOptions o = tk::synthetic_game_options(spec);
    o.data_files.emplace_back("end00b.end", tk::write_end({"first line (skipped)", "the end", "@w 4 0", "@z"}));
    return o;
  }
  static SessionOptions options(std::uint64_t stage, std::int32_t difficulty) {
    SessionOptions o;
    o.stage = stage;
    o.rank = difficulty;
    o.player = 0;
    o.seed = 0x1234;
    o.invuln = true;
    return o;
  }
  std::uint32_t phase() const { return (w.state.game_flags >> 5) & 3u; }
  bool in_play() const { return w.state.current_scene == 2 && w.state.game_flow.stage_transition == 0; }
  void step(std::uint16_t keys) { ASSERT_TRUE(tk::step_world_frame(session, w, keys)); }
  // Into the stage's play, then its end asked for as its tally asks once it has counted up.
  bool end_the_stage(std::uint16_t held) {
    for (int n = 0; n < 600 && !in_play(); ++n) step(held);
    if (!in_play()) return false;
    for (int n = 0; n < 30; ++n) step(held);
    w.state.game_flags = (w.state.game_flags & ~0x20u) | 0x40u;
    return true;
  }
};

// Each stage up to stage 5 waits at its tally for a new press of the shot key, with no key or
// with the key held over its end, also once the next stage has been set up behind it; the
// final and the Extra stage go on by themselves into the ending and the result.
TEST(GameManagerCalc, TheStageEndWaitsForANewPressUpToStageFive) {
  struct Case {
    std::uint64_t stage;
    std::int32_t difficulty;
    std::uint64_t next;  // waits, with this stage set up behind the tally
    std::int32_t scene;  // goes on by itself into this scene (0: waits)
  };
  for (const Case& c : {Case{0, 1, 1, 0}, Case{3, 1, 5, 0}, Case{5, 1, 6, 0}, Case{6, 1, 6, 9},
                        Case{tk::kSyntheticExtraStage, 4, tk::kSyntheticExtraStage, 6}}) {
    for (const std::uint16_t held : {std::uint16_t{0}, keys::kShot}) {
      SCOPED_TRACE(fmt::format("stage index {}, key held {}", c.stage, held));
      StageEndRun run(c.stage, c.difficulty);
      ASSERT_TRUE(run.end_the_stage(held));
      std::vector<std::int32_t> asked;
      for (int n = 0; n < 240; ++n) {
        run.step(held);
        if (asked.empty() || asked.back() != run.w.state.scene_request) asked.push_back(run.w.state.scene_request);
      }
      if (c.scene != 0) {
        EXPECT_EQ(run.phase(), 0u);
        EXPECT_NE(std::find(asked.begin(), asked.end(), c.scene), asked.end()) << fmt::format("{}", fmt::join(asked, " "));
        continue;
      }
      EXPECT_NE(run.phase(), 0u) << "the tally went on without a new press";
      EXPECT_EQ(run.w.state.stage_index, c.next);
      EXPECT_EQ(run.w.state.current_scene, 2);
      EXPECT_NE(run.w.state.game_flow.stage_transition, 0);
      // A new press ends the wait, and the next stage's play begins.
      run.step(0);
      run.step(keys::kShot);
      EXPECT_EQ(run.phase(), 0u);
      for (int n = 0; n < 60 && !run.in_play(); ++n) run.step(0);
      EXPECT_TRUE(run.in_play());
      EXPECT_EQ(run.w.state.stage_index, c.next);
    }
  }
}

// Each stage's clear pays its bonus once, whether its tally's next step, the stage's end or the
// game's end comes first: the final stages' dialogue asks for the clear and the end in the same
// frame, and their end stops the frames that the tally would have run in; and a game left in the
// frame of a clear (the pause menu's quit closing the menu in the frame where the stage goes on
// to its clear) is gone before its tally ever runs. The tally shows that stage's own Total from
// the frame of the clear, not the one its panel kept, and the game's end keeps the score with
// the bonus in it.
TEST(GameManagerCalc, EachStagePaysItsClearBonusOnceAndTheGamesEndKeepsIt) {
  enum class After {
    Plays,        // the tally, then the next stage
    EndsTheGame,  // the stage's own end, into the ending or the result
    QuitInItsFrame,  // the pause menu's quit, taking effect in the frame of the clear
  };
  struct Case {
    std::uint64_t stage;
    std::int32_t difficulty;
    // The stage's base and the final stages' lives, bombs and night terms, before the rank's
    // factor; the lives, bombs and clock are the player's from the stage's play on.
    std::int32_t base_and_terms;
    std::int32_t rank_times_ten;
    After after;
  };
  constexpr float kLives = 3, kBombs = 2;
  constexpr std::int32_t kClock = 4;
  constexpr std::int32_t kLivesAndBombs = 3 * 2500000 + 2 * 500000;
  const Case cases[] = {
      {0, 1, 1000000, 10, After::Plays},
      {5, 1, 3000000, 10, After::Plays},
      {6, 1, 4000000 + kLivesAndBombs, 10, After::EndsTheGame},
      {7, 1, 6000000 + kLivesAndBombs + (12 - kClock) * 2000000, 10, After::EndsTheGame},
      {tk::kSyntheticExtraStage, 4, 6660000 + kLivesAndBombs, 20, After::EndsTheGame},
      {6, 1, 4000000 + kLivesAndBombs, 10, After::QuitInItsFrame},
  };
  constexpr std::int32_t kKeptTotal = 1234560;  // what the previous stage's panel would bring
  const auto into_play = [&](StageEndRun& run) {
    for (int n = 0; n < 600 && !run.in_play(); ++n) run.step(keys::kShot);
    if (!run.in_play()) return false;
    Player& p = *run.w.state.player;
    p.lives = kLives;
    p.bombs = kBombs;
    p.night_clock = kClock;
    run.w.state.hud->bonus = kKeptTotal;
    return true;
  };
  const auto cleared = [](const StageEndRun& run) { return (run.w.state.game_flags & replay_flag::kStageCleared) != 0; };
  // The stage played with the shot held, up to the frame of its clear request: the frames it took.
  const auto play_to_the_clear = [&](StageEndRun& run) {
    int n = 0;
    for (; n < 3000 && !cleared(run); ++n) run.step(keys::kShot);
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("stage index {}, after {}", c.stage, static_cast<int>(c.after)));
    tk::LogCapture log("info");
    StageEndRun run(c.stage, c.difficulty);
    ASSERT_TRUE(into_play(run));
    const bool quits = c.after == After::QuitInItsFrame;
    if (quits) {
      // The same play once more finds the frame of the clear. This one pauses in that frame, so
      // that the stage stands one step short of its clear, and quits: the closing menu lets the
      // frame go on, the stage asks for its clear, and the next frame leaves the game.
      StageEndRun probe(c.stage, c.difficulty);
      ASSERT_TRUE(into_play(probe));
      const int frames = play_to_the_clear(probe);
      ASSERT_TRUE(cleared(probe)) << "the stage never asked for its clear";
      for (int n = 0; n < frames - 1; ++n) run.step(keys::kShot);
      run.step(keys::kShot | keys::kPause);
      ASSERT_NE(run.w.state.pause_state, 0);
      ASSERT_FALSE(cleared(run));
      run.step(keys::kShot | keys::kQuit);
      for (int n = 0; n < 60 && run.w.state.scene_request == 2; ++n) run.step(keys::kShot);
      ASSERT_EQ(run.w.state.scene_request, 1) << "the pause menu's quit";
      ASSERT_EQ(run.w.state.current_scene, 2);
    } else {
      play_to_the_clear(run);
    }
    ASSERT_TRUE(cleared(run)) << "the stage never asked for its clear";
    Player& p = *run.w.state.player;
    const std::uint64_t score_before = p.score;
    const HudTask& hud = *run.w.state.hud;
    ASSERT_EQ(hud.tally_state, 1);
    EXPECT_EQ(p.lives, kLives);
    EXPECT_EQ(p.bombs, kBombs);
    const std::int32_t counted = hud.time_points * 100 + hud.point_items * 5000 + hud.graze * 50;
    const std::int32_t bonus = (counted + c.base_and_terms) * c.rank_times_ten / 10;
    const std::string total = fmt::format("Total = {:>8}0", bonus);
    // The frame's HUD texts, as the text manager's second layer draws them.
    const auto total_drawn = [&] {
      const auto& texts = run.w.state.ascii->texts[1];
      return std::any_of(texts.begin(), texts.end(), [&](const ScreenText& t) { return t.text == total; });
    };
    // A frame that leaves the game draws no play field.
    if (!quits) {
      EXPECT_TRUE(total_drawn()) << "the clear's own Total, in the frame of its request";
    }
    // On into the ending, the result or the title, or through the tally up to its wait for a
    // new press.
    for (int n = 0; n < 120 && run.w.state.current_scene == 2; ++n) {
      run.step(keys::kShot);
      if (run.w.state.current_scene == 2 && run.w.state.hud && run.w.state.hud->tally_state != 2) {
        EXPECT_TRUE(total_drawn()) << "frame " << n;
      }
    }
    EXPECT_EQ(log.count("clear bonus"), 1u) << fmt::format("{}", fmt::join(log.messages(), "\n"));
    EXPECT_TRUE(log.contains(fmt::format("clear bonus {}: score ", bonus))) << fmt::format("{}", fmt::join(log.messages(), "\n"));
    if (c.after == After::Plays) {
      EXPECT_EQ(run.w.state.current_scene, 2);
      EXPECT_EQ(run.w.state.hud->bonus, bonus);
      continue;
    }
    // The end comes first in the frame after the clear, before anything else can score.
    const std::uint64_t paid = score_before + static_cast<std::uint64_t>(bonus / 10 * 10);
    EXPECT_TRUE(log.contains(fmt::format("clear bonus {}: score {}", bonus, paid)));
    EXPECT_NE(run.w.state.current_scene, 2) << "the game did not end";
    if (quits) {
      EXPECT_EQ(run.w.state.current_scene, 1) << "the title";
    }
    EXPECT_EQ(run.w.state.last_game.score, paid) << "what the result, the replay and the score file read";
  }
}

// ---- the settlement ----

TEST(GameManagerTeardown, PlayTimeRollsOverIntoHours) {
  tk::TestSession session = tk::test_session();
  World w = session.boot();
  w.state.game_manager.emplace();
  w.state.player.emplace();
  w.state.player->score = 2'000'000'000;
  auto& stats = w.state.score_record.score_data.play_stats;
  stats.game_time = {0, 59, 59, 500};
  const yvex_formats::PlayTime running_time = stats.total_time;
  auto& play = w.state.score_record.play_clock.play;
  play = {true, w.host->clock_ms() - 700};
  w.state.game_flow.slowdown_frame = 1;
  settle_game_over(w);
  EXPECT_EQ(w.state.game_flow.slowdown_frame, 0);
  EXPECT_EQ(stats.game_time, (yvex_formats::PlayTime{1, 0, 0, 200}));
  EXPECT_EQ(stats.total_time, running_time);  // the running time goes on by its own clock
  EXPECT_FALSE(play.running);
  EXPECT_EQ(w.state.score_record.carried.score, 999'999'999u);
  EXPECT_EQ(w.state.countdown, 1);
}

TEST(GameManagerTeardown, RemovesTheStageTasksWhenTheManagerGoes) {
  SetupWorld sw(tk::stage_setup_files());
  sw.w.state.new_game = true;
  ASSERT_TRUE(new_game_manager(sw.w).ok());
  remove_tasks_of_kind(sw.w, TaskKind::GameManager);
  // Only the tasks that outlive a stage are left: the supervisor's and the text manager's.
  for (const TaskEntry& e : sw.w.state.calc_tasks) {
    EXPECT_TRUE(e.kind == TaskKind(TaskKind::Supervisor) || e.kind == TaskKind(TaskKind::Ascii)) << e.kind.tag;
  }
  EXPECT_TRUE(sw.w.state.game_manager->tasks.empty());
}

TEST(GameManagerBomb, ALastMomentBombSpendsEveryBomb) {
  for (float bombs : {1.5f, 3.0f}) {
    World w = tk::player_world(0);
    Player& p = *w.state.player;
    p.death_flag = 1;
    p.active_char = 0;
    p.bombs = bombs;
    Sys sys = tk::player_sys(w);
    tk::RngDrawCounter counter(w.state.rng);
    update_game_from_player(p, w.state.anm_manager, sys);
    EXPECT_EQ(counter.draws(), 4u);
    EXPECT_EQ(p.bombs_spent, static_cast<std::int32_t>(bombs));
    EXPECT_EQ(p.bombs, 0.0f);
    EXPECT_EQ(p.bomb_kind, 3u);
  }
}

}  // namespace
