#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>

#include "yvex_app/shell/app.hpp"
#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/portmenu/port_menu.hpp"
#include "yvex_app/portmenu/transition.hpp"
#include "yvex_app/shell/crashlog.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/save_lock.hpp"
#include "yvex_app/input/transport.hpp"
#include "yvex/file.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/child_process.hpp"
#include "yvex_testkit/env.hpp"
#include "yvex_testkit/fidelity.hpp"
#include "yvex_testkit/ipc_peer.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/virtual_pad.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

using yvex_testkit::read_text;

struct SdlVideo {
  SdlVideo() { SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
  ~SdlVideo() { SDL_Quit(); }
};

struct AppHarness {
  SdlVideo sdl;
  yvex_testkit::TempDir dir{"app"};
  yvex_testkit::TestSession game = yvex_testkit::test_session();
  std::vector<std::string> boxes;
  std::optional<int> exited;
  App app;

  explicit AppHarness(std::function<void(PortConfig&)> adjust = {}, std::shared_ptr<yvex_core::GameSource> source = {},
                      std::function<void(AppSeams&)> adjust_seams = {}) {
    PortConfig c = new_config();
    apply_defaults(c);
    c.save_dir = dir.path() / "save";
    c.dirs.config_dir = dir.path() / "config";
    if (adjust) adjust(c);
    AppSeams seams;
    seams.new_gfx = [](yvex_render::WindowHandle, bool) -> Result<std::unique_ptr<yvex_render::Gfx>, Error> {
      return yvex_testkit::headless_gfx();
    };
    seams.message_box = [this](const std::string& t, SDL_Window*) { boxes.push_back(t); };
    seams.exit_process = [this](int code) { exited = code; };
    if (adjust_seams) adjust_seams(seams);
    app = new_app(source ? source : game.folder, std::move(c), false, std::move(seams));
    app.window = yvex_render::WindowHandle(SDL_CreateWindow("yvex", 0, 0, 640, 480, SDL_WINDOW_HIDDEN), SDL_DestroyWindow);
  }
  ~AppHarness() {
    app.pending.reset();
    app.mode = AppMode{};
    app.window.reset();
  }
  // The loop's turns until no start task is pending. The start runs on a worker thread, which
  // on a loaded machine can take seconds: a fixed number of turns left some tests without a
  // session.
  void settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.pending && std::chrono::steady_clock::now() < end) {
      about_to_wait(app);
      if (app.pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(app.pending) << "the session start did not finish";
  }
  void start() {
    app_resume(app);
    settle();
  }
  GameSession& session() { return *app.mode.session; }
};

SDL_Event key(SDL_Scancode s, bool down, bool repeat, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.type = e.type;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = s;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event window_event(Uint8 kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  return e;
}

// The pointer moved onto a touch control and the left button pressed there; answers the press.
SDL_Event press_mouse_on(App& app, const TouchInput& touch, TouchControlKind kind) {
  TouchRect at{};
  for (const auto& r : touch_controls_for_screen(touch)) {
    if (r.kind == kind) at = r;
  }
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = static_cast<Sint32>(at.x);
  motion.motion.y = static_cast<Sint32>(at.y);
  handle_sdl_event(app, motion);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  handle_sdl_event(app, press);
  return press;
}

TEST(App, ADirectStartReachesTheGameAndClosingSavesFirst) {
  AppHarness h;
  yvex_testkit::LogCapture log("info");
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
  EXPECT_TRUE(h.app.loop.redraw);
  EXPECT_TRUE(desktop_host_of(h.session().world));
  SDL_Event quit{};
  quit.type = SDL_QUIT;  // SIGTERM, SIGINT or logout
  handle_sdl_event(h.app, quit);
  EXPECT_TRUE(h.app.loop.exit);
  EXPECT_TRUE(fs::exists(h.dir.path() / "save" / "score.dat"));
  EXPECT_TRUE(log.contains("close: score.dat saved from a World clone ("));
}

// The close line tells what became of score.dat: nothing is written while cheats are on, and
// a write that fails is not reported as saved.
TEST(App, TheCloseLineTellsWhetherScoreDatWasWritten) {
  struct Case {
    const char* name;
    bool invuln, save_dir_is_a_file;
    const char* line;
  };
  for (const Case& c : {Case{"invulnerable", true, false, "close: score.dat not saved (cheats on)"},
                        Case{"a file where the save folder goes", false, true, "close: score.dat not saved ("}}) {
    SCOPED_TRACE(c.name);
    AppHarness h([&c](PortConfig& config) { config.invuln = c.invuln; });
    if (c.save_dir_is_a_file) std::ofstream(h.dir.path() / "save") << "x";
    yvex_testkit::LogCapture log("info");
    h.start();
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    handle_sdl_event(h.app, quit);
    EXPECT_TRUE(h.app.loop.exit);
    EXPECT_FALSE(fs::exists(h.dir.path() / "save" / "score.dat"));
    EXPECT_TRUE(log.contains(c.line));
    EXPECT_FALSE(log.contains("score.dat saved"));
  }
}

// Another running copy holds the save folder: no game starts, so nothing is read or written
// there. Without a launcher the box says why and the program ends with 1; a tool run given that
// folder ends with 1 as its failed starts do.
TEST(App, ADirectStartOnASaveFolderAnotherCopyHoldsStartsNoGame) {
  for (const bool tool_run : {false, true}) {
    SCOPED_TRACE(tool_run ? "a tool run" : "a game");
    AppHarness h([&](PortConfig& c) {
      if (tool_run) c.shot = 30;
    });
    const fs::path save = h.dir.path() / "save";
    SaveLockAttempt other = lock_save_folder(save);
    ASSERT_EQ(other.status, SaveLockStatus::Held);
    h.start();
    EXPECT_NE(h.app.mode.tag, AppModeTag::Game);
    EXPECT_TRUE(h.app.loop.exit);
    const std::string why = "save folder " + save.string() + ": in use by another running copy of yvex; this copy writes nothing there";
    if (tool_run) {
      EXPECT_EQ(h.exited, 1);
      EXPECT_TRUE(h.boxes.empty());
    } else {
      EXPECT_EQ(h.app.exit_code, 1);
      EXPECT_EQ(h.boxes, std::vector<std::string>{"The game could not start:\n" + why});
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{std::string(kSaveLockName)});
  }
}

TEST(App, ACloseWhileLoadingExitsAtOnce) {
  AppHarness h;
  app_resume(h.app);  // renderer made, the session start pending
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Loading);
  ASSERT_TRUE(h.app.pending);
  handle_sdl_event(h.app, window_event(SDL_WINDOWEVENT_CLOSE));
  EXPECT_TRUE(h.app.loop.exit);
  EXPECT_FALSE(fs::exists(h.dir.path() / "save" / "score.dat"));
}

TEST(App, ASuspendDuringCreationRebindsOneInForceDrops) {
  {
    AppHarness h;
    yvex_testkit::LogCapture log("info");
    app_resume(h.app);
    app_suspend(h.app);
    app_resume(h.app);
    h.settle();
    EXPECT_EQ(h.app.mode.tag, AppModeTag::Game);
    EXPECT_TRUE(log.contains("lifecycle: the window changed during start-up; new surface"));
    EXPECT_FALSE(h.session().pacer.paused);
  }
  {
    AppHarness h;
    app_resume(h.app);
    app_suspend(h.app);
    h.app.loop.redraw = false;
    h.settle();
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
    EXPECT_TRUE(h.session().pacer.paused);
    EXPECT_FALSE(h.app.loop.redraw);
    EXPECT_FALSE(renderer_gfx(h.session().world).surface);
  }
}

TEST(App, SuspendInAGameSavesAndHoldsTheAudio) {
  AppHarness h;
  yvex_testkit::LogCapture log("info");
  h.start();
  app_suspend(h.app);
  EXPECT_TRUE(h.session().pacer.paused);
  EXPECT_TRUE(log.contains("suspend: score.dat saved from a World clone ("));
  app_resume(h.app);
  EXPECT_FALSE(h.session().pacer.paused);  // a menu screen: no port menu, a fresh deadline
  // A resume without a suspend changes nothing.
  log.clear();
  app_resume(h.app);
  EXPECT_FALSE(log.contains("lifecycle"));
}

// The game's windowed option starts as the window is, whatever yvex.cfg held.
TEST(App, TheGamesWindowedOptionStartsAsTheWindowIs) {
  for (const bool fullscreen : {false, true}) {
    AppHarness h([fullscreen](PortConfig& c) { c.fullscreen = fullscreen; });
    h.start();
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
    EXPECT_EQ(h.session().world.state.config.window_mode, fullscreen ? 0 : 1) << fullscreen;
  }
}

// After a return to the title the window follows the game's windowed option, which the
// game's options screen may have changed before asking for the return.
TEST(App, AfterAReturnToTheTitleTheWindowFollowsTheGamesOption) {
  AppHarness h([](PortConfig& c) { c.turbo = 8; });
  h.start();
  auto& s = h.session();
  ASSERT_FALSE(h.app.fullscreen);
  s.world.state.config.window_mode = 0;
  // The plain test folder cannot build the title: from the records (not the logo) the failed
  // switch answers back-to-title, and the return itself succeeds.
  s.world.state.current_scene = 5;
  s.world.state.scene_request = 1;
  game_frame(h.app, s);
  EXPECT_FALSE(h.app.loop.exit);
  EXPECT_TRUE(h.app.fullscreen);
  EXPECT_EQ(s.world.state.current_scene, 0);
}

// The title cannot be built: the first failure of the logo's switch ends the game with the
// start-up failure (report and message box), instead of a return to the logo that fails again.
TEST(App, AnUnreachableTitleShowsTheStartUpFailure) {
  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  yvex_testkit::GameFolderOptions files = yvex_testkit::synthetic_game_options(spec);
  for (auto& [name, bytes] : files.data_files) {
    if (name == "title01.anm") bytes = {1, 2, 3};
  }
  const yvex_testkit::TestSession broken = yvex_testkit::test_session(files);
  AppHarness h([](PortConfig& c) { c.turbo = 8; }, broken.folder);
  yvex_testkit::LogCapture log("error");
  reset_log_state();
  open_log_file(h.dir.path() / "config");
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
  for (int i = 0; i < 200 && !h.app.loop.exit; ++i) game_frame(h.app, h.session());
  EXPECT_TRUE(h.app.loop.exit);
  EXPECT_EQ(log.count("scene switch failed: "), 1u);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_TRUE(h.boxes[0].starts_with("The game could not start:\nthe title screen could not be built")) << h.boxes[0];
  EXPECT_NE(read_text(h.dir.path() / "config" / "last_error.txt").find("start-up failure:\n"), std::string::npos);
  reset_log_state();
}

// Closing the window in a stage writes the replay asked for before the scores; without a
// request no replay is written.
TEST(App, ClosingInAStageWritesTheRequestedReplay) {
  const yvex_testkit::FidelityScenario scenario = yvex_testkit::fidelity_scenarios().at(0);
  for (const bool requested : {true, false}) {
    AppHarness h(
        [](PortConfig& c) {
          c.stage = 0;
          c.turbo = 8;
        },
        yvex_testkit::synthetic_game_session(scenario.game).folder);
    h.start();
    auto& s = h.session();
    for (int i = 0; i < 100 && !(s.world.state.current_scene == 2 && s.world.state.score_record.replay_record); ++i) {
      game_frame(h.app, s);
    }
    ASSERT_EQ(s.world.state.current_scene, 2);
    ASSERT_TRUE(s.world.state.score_record.replay_record);
    s.world.state.replay_save_request = requested ? 1 : 0;
    s.world.state.replay_save_slot = 4;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    handle_sdl_event(h.app, quit);
    EXPECT_TRUE(h.app.loop.exit);
    EXPECT_EQ(fs::exists(h.dir.path() / "save" / "replay" / "yvx_04.rpy"), requested) << requested;
    EXPECT_TRUE(fs::exists(h.dir.path() / "save" / "score.dat"));
  }
}

TEST(App, AltEnterHeldTogglesOnce) {
  AppHarness h;
  h.start();
  h.app.window.reset();
  h.app.window = yvex_render::WindowHandle(SDL_CreateWindow("yvex", 0, 0, 640, 480, SDL_WINDOW_HIDDEN), SDL_DestroyWindow);
  handle_sdl_event(h.app, key(SDL_SCANCODE_RETURN, true, false, KMOD_LALT));
  handle_sdl_event(h.app, key(SDL_SCANCODE_RETURN, true, true, KMOD_LALT));
  handle_sdl_event(h.app, key(SDL_SCANCODE_RETURN, true, true, KMOD_LALT));
  EXPECT_TRUE(h.app.fullscreen);
  EXPECT_NE(read_text(h.dir.path() / "config" / "port.cfg").find("fullscreen = on"), std::string::npos);
  EXPECT_EQ(h.session().world.state.config.window_mode, 0);
  handle_sdl_event(h.app, key(SDL_SCANCODE_F11, true, false, KMOD_SHIFT));
  EXPECT_FALSE(h.app.fullscreen);
  EXPECT_EQ(h.session().world.state.config.window_mode, 1);
  // Keys the game reads reach the key map; the consumed fullscreen key does not.
  auto* host = desktop_host_of(h.session().world);
  handle_sdl_event(h.app, key(SDL_SCANCODE_Z, true, false));
  EXPECT_EQ(key_map_bits(host->key_map), 1);
  handle_sdl_event(h.app, window_event(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_EQ(key_map_bits(host->key_map), 0);
}

namespace {
// A pacer in catch-up, four steps behind with three extra ones allowed: the next redraw runs four.
void four_steps_due(FramePacer& p) {
  p.catching_up = true;
  p.avg_redraw_interval = 1.0 / 20;
  p.start = MonoClock::now() - std::chrono::seconds(1);
  p.deadline = 1.0 - 4.0 / 60;
  p.last_redraw = 1.0 - 1.0 / 20;
}

// What a task step saw of the emission: the emit flag, the list's suppress flag, its commands.
struct Seen {
  bool emit = false;
  bool suppress = false;
  std::size_t commands = 0;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seen& s) {
  return o << "emit " << s.emit << " suppress " << s.suppress << " commands " << s.commands;
}
}  // namespace

TEST(App, CatchUpStepsRunTogetherWithOnePresent) {
  AppHarness h;
  h.start();
  auto& s = h.session();
  const auto frames = s.world.state.frame_counter;
  four_steps_due(s.pacer);
  const auto presents = s.pacer.presents;
  h.app.first_present_logged = false;
  game_frame(h.app, s);
  EXPECT_EQ(s.world.state.frame_counter - frames, 4u);
  EXPECT_EQ(s.pacer.presents - presents, 1u);
  EXPECT_TRUE(h.app.first_present_logged);
  EXPECT_TRUE(s.world.draw_list.commands.empty());  // the one picture went to the renderer
  EXPECT_FALSE(s.world.draw_list.suppress);
}

// Only the last step of a redraw is shown: the others emit nothing, in their logic step as in
// their draw pass, so the shown step finds the list as the redraw began. The last step is the
// last of a catch-up, or the one that reaches a fixed-frame shot inside a turbo's round.
TEST(App, OnlyTheShownStepOfARedrawEmits) {
  for (const bool shot : {false, true}) {
    SCOPED_TRACE(shot ? "a shot's frame inside a round" : "catch-up");
    AppHarness h([shot](PortConfig& c) {
      if (!shot) return;
      c.turbo = 8;
      c.shot = 5;
    });
    h.start();
    auto& s = h.session();
    s.shot_path = h.dir.path() / "shot.png";
    std::vector<Seen> calcs, draws;
    auto& row = s.world.dispatch.row(yvex_core::TaskKind::Supervisor);
    auto seen = [](const yvex_core::World& w) { return Seen{w.emit, w.draw_list.suppress, w.draw_list.commands.size()}; };
    row.calc = [&calcs, seen, calc = row.calc](yvex_core::World& w, yvex_core::TaskKind k, std::uint8_t v) {
      calcs.push_back(seen(w));
      return calc(w, k, v);
    };
    row.draw = [&draws, seen, draw = row.draw](yvex_core::World& w, yvex_core::TaskKind k, std::uint8_t v) {
      draws.push_back(seen(w));
      return draw(w, k, v);
    };
    s.world.state.blank_frames = 0;
    ASSERT_LT(s.world.state.frame_counter, 3u);  // so that some steps are hidden
    const std::size_t steps = shot ? 5 - s.world.state.frame_counter : 4;
    if (!shot) four_steps_due(s.pacer);
    const std::size_t at_start = s.world.draw_list.commands.size();
    game_frame(h.app, s);
    // One calc entry of the supervisor a step, and some draw entries a draw pass.
    ASSERT_EQ(calcs.size(), steps);
    ASSERT_EQ(draws.size() % steps, 0u);
    const std::size_t per_pass = draws.size() / steps;
    ASSERT_GT(per_pass, 0u);
    // A shot run draws its steps before the shot too, unseen: their lists go to the picture
    // step by step (a step's list starts empty), so that what they copy of it is there.
    const Seen hidden{false, true, at_start};
    for (std::size_t i = 0; i + 1 < steps; ++i) {
      if (shot) {
        EXPECT_TRUE(calcs[i].emit && !calcs[i].suppress) << "step " << i;
      } else {
        EXPECT_EQ(calcs[i], hidden) << "step " << i;
      }
    }
    for (std::size_t i = 0; i < (steps - 1) * per_pass; ++i) {
      if (shot) {
        EXPECT_TRUE(draws[i].emit && !draws[i].suppress) << "draw entry " << i;
      } else {
        EXPECT_EQ(draws[i], hidden) << "draw entry " << i;
      }
    }
    if (shot) {
      EXPECT_TRUE(calcs.back().emit && !calcs.back().suppress);
    } else {
      EXPECT_EQ(calcs.back(), (Seen{true, false, at_start}));
    }
    for (std::size_t i = (steps - 1) * per_pass; i < draws.size(); ++i) {
      EXPECT_TRUE(draws[i].emit && !draws[i].suppress) << "draw entry " << i;
    }
    EXPECT_EQ(h.app.loop.exit, shot);
  }
}

TEST(App, AFixedFrameShotStopsExactlyAtItsFrame) {
  // The run passes the title, which the plain test folder cannot build.
  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  AppHarness h(
      [](PortConfig& c) {
        c.shot = 600;
        c.turbo = 8;
      },
      yvex_testkit::test_session(yvex_testkit::synthetic_game_options(spec)).folder);
  h.start();
  auto& s = h.session();
  s.shot_path = h.dir.path() / "shot.png";
  for (int i = 0; i < 200 && !h.app.loop.exit; ++i) game_frame(h.app, s);
  EXPECT_TRUE(h.app.loop.exit);
  EXPECT_EQ(s.world.state.frame_counter, 600u);
  EXPECT_TRUE(fs::exists(s.shot_path));
}

// Without turbo as well: steps due together on a slow machine stop at the shot's frame.
TEST(App, AFixedFrameShotStopsAtItsFrameInACatchUp) {
  AppHarness h([](PortConfig& c) { c.shot = 3; });
  h.start();
  auto& s = h.session();
  s.shot_path = h.dir.path() / "shot.png";
  ASSERT_LT(s.world.state.frame_counter, 3u);  // so that the four steps due would pass it
  four_steps_due(s.pacer);
  game_frame(h.app, s);
  EXPECT_EQ(s.world.state.frame_counter, 3u);
  EXPECT_TRUE(fs::exists(s.shot_path));
  EXPECT_TRUE(h.app.loop.exit);
}

// The shot run says where its picture goes: in the option's help, and in one line on standard
// error once written, whether the log shows information or errors only.
TEST(App, AShotRunSaysWhereItWrites) {
  const std::string help = command_line_help({});
  const auto row = help.find("--shot <");
  ASSERT_NE(row, std::string::npos);
  const std::string entry = help.substr(row, help.find("--", help.find('\n', row)) - row);  // up to the next option
  EXPECT_NE(entry.find("/tmp/yvex_shot.png"), std::string::npos) << entry;
  for (const bool info : {true, false}) {
    SCOPED_TRACE(info ? "information shown" : "errors only");
    AppHarness h([](PortConfig& c) {
      c.shot = 3;
      c.turbo = 8;
    });
    h.start();
    auto& s = h.session();
    s.shot_path = h.dir.path() / "shot.png";
    const std::string line = "shot: frame 3 written to " + s.shot_path.string();
    std::optional<yvex_testkit::LogCapture> log;
    if (info) log.emplace("info");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20 && !h.app.loop.exit; ++i) game_frame(h.app, s);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(fs::exists(s.shot_path));
    if (info) {
      EXPECT_EQ(log->count(line), 1u);
      EXPECT_EQ(err.find(line), std::string::npos);
    } else {
      EXPECT_NE(err.find(line + "\n"), std::string::npos);
    }
  }
}

// TMPDIR as the test sets it, put back as it was when the test ends.
struct TmpdirAs {
  std::optional<std::string> before;
  explicit TmpdirAs(const fs::path& folder) {
    if (const char* v = std::getenv("TMPDIR")) before = v;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TmpdirAs() {
    if (before) {
      ::setenv("TMPDIR", before->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TmpdirAs(const TmpdirAs&) = delete;
  TmpdirAs& operator=(const TmpdirAs&) = delete;
};

// The shot run's status tells whether its picture is there: 0 with the PNG in TMPDIR, 1 with
// the error logged when it cannot be written (TMPDIR names a plain file).
TEST(App, AShotRunEndsWithStatusOneWhenItsPictureCannotBeWritten) {
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "a folder" : "a plain file");
    yvex_testkit::TempDir tmp("shot-tmpdir");
    const fs::path folder = writable ? tmp.path() : tmp.path() / "plain";
    if (!writable) std::ofstream(folder) << "not a folder";
    yvex_testkit::LogCapture log("error");
    AppHarness h([](PortConfig& c) {
      c.shot = 3;
      c.turbo = 8;
    });
    // Only for the session: the test's own folders are made under the real temporary folder.
    const TmpdirAs env(folder);
    h.start();
    auto& s = h.session();
    ASSERT_EQ(s.shot_path, folder / "yvex_shot.png");
    for (int i = 0; i < 20 && !h.app.loop.exit; ++i) game_frame(h.app, s);
    EXPECT_TRUE(h.app.loop.exit);
    EXPECT_EQ(h.app.exit_code, writable ? 0 : 1);
    EXPECT_EQ(fs::is_regular_file(s.shot_path), writable);
    if (writable) {
      EXPECT_EQ(read_text(s.shot_path).substr(1, 3), "PNG");
    } else {
      EXPECT_TRUE(log.has("save shot: " + s.shot_path.string() + ": Not a directory")) << testing::PrintToString(log.target_lines());
    }
  }
}

// A damaged archive: the box names the file, and the program ends with status 1.
TEST(App, AFailedStartWithoutLauncherShowsTheBoxAndEnds) {
  auto damaged = std::make_shared<yvex_testkit::MemoryFolder>();
  damaged->put("yvex.dat", {'P', 'B', 'G', 'Z', 0, 0, 0, 0});
  AppHarness h({}, damaged);
  yvex_testkit::LogCapture log("error");
  reset_log_state();
  open_log_file(h.dir.path() / "config");
  h.start();
  EXPECT_TRUE(h.app.loop.exit);
  EXPECT_EQ(h.app.exit_code, 1);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_TRUE(h.boxes[0].starts_with("The game could not start:\nyvex.dat: ")) << h.boxes[0];
  EXPECT_NE(read_text(h.dir.path() / "config" / "last_error.txt").find("start-up failure:\n"), std::string::npos);
  reset_log_state();
}

TEST(App, AFailedToolRunEndsWithStatusOneAndNoReport) {
  auto empty = std::make_shared<yvex_testkit::MemoryFolder>();
  AppHarness h([](PortConfig& c) { c.shot = 5; }, empty);
  yvex_testkit::LogCapture log("error");
  reset_log_state();
  open_log_file(h.dir.path() / "config");
  h.start();
  EXPECT_EQ(h.exited, 1);
  EXPECT_TRUE(h.boxes.empty());
  EXPECT_FALSE(fs::exists(h.dir.path() / "config" / "last_error.txt"));
  reset_log_state();
}

TEST(App, ScreenshotOfTheRedFrame) {
  AppHarness h;
  h.start();
  auto& s = h.session();
  auto& gfx = renderer_gfx(s.world);
  auto list = yvex_testkit::frame_list();
  yvex_out::push_cmd_solid_rect(list, 0, 0, 640, 480, 0xff0000ffu);
  yvex_testkit::end_frame(list);
  gfx.render_frame(list);
  // The save folder lies in the harness's folder: with that as the home folder, the message
  // names it "~" as every path shown does.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", h.dir.path().c_str(), 1);
  start_screenshot(h.app, s);
  std::optional<std::string> msg;
  bool notice = false;
  if (s.save_failure_toast) {
    msg = s.save_failure_toast->text;
    notice = s.save_failure_toast->notice;
  }
  for (int i = 0; i < 20 && !msg; ++i) {
    if (auto m = take_screenshot(s)) {
      msg = m->text;
      notice = m->saved;
    }
  }
  ::setenv("HOME", home.c_str(), 1);
  ASSERT_TRUE(msg);
  EXPECT_TRUE(notice) << "a saved screenshot is news, shown in the notice style";
  EXPECT_TRUE(msg->starts_with("Screenshot saved: ~/")) << *msg;
  const fs::path file = h.dir.path().string() + msg->substr(std::string("Screenshot saved: ~").size());
  auto img = yvex_render::decode_image(yvex::read_file_bytes(file).value());
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img.value().pixels[0], 255);
  EXPECT_EQ(img.value().pixels[2], 0);
}

}  // namespace

TEST(App, TheMouseAsAFingerPressesTheShotControl) {
  AppHarness h([](PortConfig& c) { c.touch_mouse = true; });
  h.start();
  auto* host = desktop_host_of(h.session().world);
  ASSERT_TRUE(host);
  SDL_Event press = press_mouse_on(h.app, host->touch_input, TouchControlKind::Shot);
  EXPECT_EQ(host->read_input().keys & 1, 1);
  press.type = SDL_MOUSEBUTTONUP;
  handle_sdl_event(h.app, press);
  EXPECT_TRUE(host->touch_input.touches.empty());
  // Focus loss suspends the touch controls; the right button never reaches them.
  handle_sdl_event(h.app, window_event(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_TRUE(host->touch_input.suspended);
}

// Auto-fire belongs to the touch controls: in keyboard play (no touch overlay) they are never
// in play, so Shot is held only by its key; with the overlay shown they are.
TEST(App, TouchAutoFireHoldsShotOnlyWhileTheTouchControlsAreShown) {
  for (const bool overlay : {false, true}) {
    SCOPED_TRACE(overlay ? "touch overlay" : "keyboard play");
    AppHarness h([overlay](PortConfig& c) { c.touch_mouse = overlay; });
    h.start();
    auto& s = h.session();
    ASSERT_EQ(renderer_gfx(s.world).touch_overlay_pass != nullptr, overlay);
    s.world.state.current_scene = s.world.state.scene_request = 2;
    s.world.state.player.emplace();
    four_steps_due(s.pacer);
    game_frame(h.app, s);
    auto* host = desktop_host_of(s.world);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->touch_input.in_play, overlay);
    EXPECT_EQ(host->read_input().keys & 1, overlay ? 1 : 0);
  }
}

TEST(App, TransportKeysActOnlyInAReplay) {
  AppHarness h;
  h.start();
  auto& s = h.session();
  handle_sdl_event(h.app, key(SDL_SCANCODE_F8, true, false));
  EXPECT_EQ(s.rate_index, kRealTimeRate);
  s.replay_active = true;
  handle_sdl_event(h.app, key(SDL_SCANCODE_F8, true, false));
  handle_sdl_event(h.app, key(SDL_SCANCODE_F8, true, true));  // a repeat: nothing
  EXPECT_EQ(s.rate_index, 4);
  EXPECT_EQ(s.pacer.speed_num, 2u);
  handle_sdl_event(h.app, key(SDL_SCANCODE_F6, true, false));
  handle_sdl_event(h.app, key(SDL_SCANCODE_F6, true, true));  // F6 repeats step
  EXPECT_TRUE(s.transport_paused);
  EXPECT_TRUE(s.pacer.step_requested);
  EXPECT_TRUE(desktop_host_of(s.world)->clock.fixed_step);
  // The transport keys never reach the game's key map.
  EXPECT_EQ(key_map_bits(desktop_host_of(s.world)->key_map), 0);
}

// A stage of the synthetic game recorded live and played from the start-up replay option: the
// program sees the playback begin, and the transport keys pause it, step it by one frame and
// double its speed.
TEST(App, TheTransportDrivesAPlayingReplay) {
  const yvex_testkit::FidelityScenario scenario = yvex_testkit::fidelity_scenarios().at(1);
  const yvex_testkit::TestSession recorder = yvex_testkit::synthetic_game_session(scenario.game);
  yvex_core::SessionOptions options = scenario.options;
  options.input = scenario.input;
  yvex_core::World live = recorder.boot(options);
  for (int i = 0; i < 700; ++i) {
    (void)yvex_core::world_step(live);
    yvex_core::draw_world(live);
  }
  live.state.saves_enabled = true;
  yvex_core::write_replay_file(live, 1, {'T', 'E', 'S', 'T', 0, 0, 0, 0});
  const std::vector<std::uint8_t> replay = recorder.host->files.at("replay/yvx_01.rpy");

  AppHarness h(
      [&](PortConfig& c) {
        c.replay = "replay/yvx_01.rpy";
        c.turbo = 8;  // eight frames a redraw, unpaced, until the transport pauses
        fs::create_directories(*c.save_dir / "replay");
        std::ofstream(*c.save_dir / "replay" / "yvx_01.rpy", std::ios::binary)
            .write(reinterpret_cast<const char*>(replay.data()), static_cast<std::streamsize>(replay.size()));
      },
      yvex_testkit::synthetic_game_session(scenario.game).folder);
  h.start();
  auto& s = h.session();
  for (int i = 0; i < 400 && !s.replay_active; ++i) game_frame(h.app, s);
  ASSERT_TRUE(s.replay_active);
  const auto& frames = s.world.state.frame_counter;
  // Paused, a redraw runs no frame: the pacer waits for a step.
  handle_sdl_event(h.app, key(SDL_SCANCODE_F5, true, false));
  ASSERT_TRUE(s.transport_paused);
  const auto paused_at = frames;
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    game_frame(h.app, s);
  }
  EXPECT_EQ(frames, paused_at);
  // F6 runs exactly one frame (the step waits for its 1/60 s deadline).
  handle_sdl_event(h.app, key(SDL_SCANCODE_F6, true, false));
  for (int i = 0; i < 100 && frames == paused_at; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    game_frame(h.app, s);
  }
  EXPECT_EQ(frames, paused_at + 1);
  for (int i = 0; i < 5; ++i) game_frame(h.app, s);
  EXPECT_EQ(frames, paused_at + 1);
  // Resumed at 2×: each redraw runs two steps of the turbo's eight frames.
  handle_sdl_event(h.app, key(SDL_SCANCODE_F5, true, false));
  handle_sdl_event(h.app, key(SDL_SCANCODE_F8, true, false));
  EXPECT_FALSE(s.transport_paused);
  EXPECT_EQ(s.rate_index, 4);
  const auto before = frames;
  game_frame(h.app, s);
  EXPECT_EQ(frames, before + 16);
  EXPECT_TRUE(s.replay_active);
}

TEST(App, ControllerEventsGoToTheSessionsPads) {
  AppHarness h;
  h.start();
  auto* host = desktop_host_of(h.session().world);
  ASSERT_TRUE(host);
  if (!host->pad_context.pads) GTEST_SKIP() << "no game-controller subsystem here";
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_BACK;
  handle_sdl_event(h.app, e);
  poll_pad_events(host->pad_context);
  EXPECT_EQ(host->pad_context.pressed, (std::vector<std::size_t>{8}));
  EXPECT_TRUE(host->pad_context.back_pressed);
  // The game frame reads and clears the flags after its outcome.
  game_frame(h.app, h.session());
  EXPECT_FALSE(host->pad_context.back_pressed);
  EXPECT_FALSE(host->pad_context.pad_used);
}

// A gamepad's stick and the mouse on the SHOT control, through the event loop's routing, are
// the keys the game holds in its next frame.
TEST(App, APadAndTheMouseAsAFingerReachTheGamesKeys) {
  // The harness's window is hidden and never has the focus, without which pads are not heard.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  AppHarness h([](PortConfig& c) { c.touch_mouse = true; });
  yvex_testkit::VirtualPads pads;
  SDL_Joystick* j = pads.attach("app pad");
  ASSERT_TRUE(j) << SDL_GetError();
  h.start();
  auto& s = h.session();
  auto* host = desktop_host_of(s.world);
  ASSERT_TRUE(host);
  if (!host->pad_context.pads) GTEST_SKIP() << "no game-controller subsystem here";
  const auto pump = [&] {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_sdl_event(h.app, e);
  };
  pump();
  game_frame(h.app, s);  // a redraw polls the pads: the new pad is opened
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  pump();
  press_mouse_on(h.app, host->touch_input, TouchControlKind::Shot);
  const auto frames = s.world.state.frame_counter;
  for (int i = 0; i < 100 && s.world.state.frame_counter == frames; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    game_frame(h.app, s);
  }
  ASSERT_GT(s.world.state.frame_counter, frames);
  EXPECT_EQ(s.world.state.input.stick_y, -1000);
  EXPECT_EQ(s.world.state.input.held_keys & (yvex_core::keys::kShot | yvex_core::keys::kUp),
            yvex_core::keys::kShot | yvex_core::keys::kUp);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

TEST(App, TheBackKeyQueuesOneTap) {
  AppHarness h;
  h.start();
  auto* host = desktop_host_of(h.session().world);
  SDL_Event back = key(SDL_SCANCODE_AC_BACK, true, false);
  for (int i = 0; i < 5; ++i) handle_sdl_event(h.app, back);
  EXPECT_EQ(host->touch_input.taps.count, 4);  // the fifth is dropped
}

TEST(App, AGamepadInUseHidesTheTouchOverlayUntilTheNextTouch) {
  AppHarness h([](PortConfig& c) { c.touch_mouse = true; });
  h.start();
  auto& s = h.session();
  auto& gfx = renderer_gfx(s.world);
  ASSERT_TRUE(gfx.touch_overlay_pass);
  ASSERT_TRUE(gfx.port_hud_pass);
  ASSERT_TRUE(gfx.hitbox_pass);
  yvex_testkit::LogCapture log;
  desktop_host_of(s.world)->pad_context.pad_used = true;
  game_frame(h.app, s);
  EXPECT_FALSE(gfx.touch_overlay_pass);
  EXPECT_TRUE(s.parked_touch_overlay);
  EXPECT_TRUE(log.contains("gamepad in use: touch overlay hidden"));
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.5f;
  handle_sdl_event(h.app, finger);
  EXPECT_TRUE(gfx.touch_overlay_pass);
  EXPECT_FALSE(s.parked_touch_overlay);
}

namespace {

// A port menu whose layout editor has saved `layout` once.
class SavedLayoutMenu final : public PortMenuUi {
 public:
  explicit SavedLayoutMenu(TouchLayout l) : layout(std::move(l)) {}
  std::optional<AppAction> frame(SDL_Window*, yvex_render::Gfx&) override { return std::nullopt; }
  bool input(const SDL_Event&) override { return false; }
  void save_changed_settings() override {}
  std::optional<TouchLayout> take_saved_layout() override { return std::exchange(layout, std::nullopt); }
  std::optional<TouchLayout> layout;
};

}  // namespace

TEST(App, ALayoutSavedByTheEditorGoesEverywhereAndIntoPortCfg) {
  TouchLayout edited = default_touch_layout();
  edited.landscape[2].x = 0.5f;
  AppHarness h;
  h.app.seams.new_port_menu = [&](App&, GameSession&) { return std::make_unique<SavedLayoutMenu>(edited); };
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
  open_port_menu(h.app);
  ASSERT_EQ(h.app.mode.tag, AppModeTag::PortMenu);
  yvex_testkit::LogCapture log("info");
  serve_redraw(h.app);
  const std::string text = touch_layout_text(edited, false);
  EXPECT_TRUE(log.contains("touch layout saved: " + text));
  EXPECT_TRUE(touch_layout_eq(h.app.config.touch_layout, edited));
  EXPECT_TRUE(touch_layout_eq(h.session().session_config.touch_layout, edited));
  EXPECT_TRUE(touch_layout_eq(desktop_host_of(h.session().world)->touch_input.layout, edited));
  EXPECT_EQ(read_text(h.dir.path() / "config" / "port.cfg"), "touch_layout = " + text + "\n");
  // Saving the side's default again removes the row.
  store_saved_touch_layout(h.app, h.session(), default_touch_layout());
  EXPECT_EQ(read_text(h.dir.path() / "config" / "port.cfg"), "");
}

// ---- the port menu's keys, back key and settings ----

namespace {

// A port menu that records what the shell hands it.
class RecordingMenu final : public PortMenuUi {
 public:
  std::vector<MenuNav>* navs;
  explicit RecordingMenu(std::vector<MenuNav>* n) : navs(n) {}
  std::optional<AppAction> frame(SDL_Window*, yvex_render::Gfx&) override { return std::nullopt; }
  bool input(const SDL_Event&) override { return false; }
  void save_changed_settings() override {}
  void push_nav(MenuNav nav) override { navs->push_back(nav); }
};

}  // namespace

// A background resume counts as an input and measures its way to the next picture: into the
// game on a menu screen, or into the port menu it opens over a stage in progress.
TEST(App, ABackgroundResumeMeasuresItsWayToTheNextPicture) {
  for (const bool in_stage : {false, true}) {
    std::vector<MenuNav> navs;
    AppHarness h;
    h.app.seams.new_port_menu = [&](App&, GameSession&) { return std::make_unique<RecordingMenu>(&navs); };
    h.start();
    if (in_stage) h.session().world.state.current_scene = 2;
    yvex_testkit::LogCapture log("info");
    reset_transition_state();
    app_suspend(h.app);
    app_resume(h.app);
    ASSERT_EQ(h.app.mode.tag, in_stage ? AppModeTag::PortMenu : AppModeTag::Game);
    ASSERT_TRUE(log_transition());
    const std::string line = fmt::format("input→present: background-resume to {} ui={} ", in_stage ? "menu" : "game",
                                         h.app.menu_renderer);
    EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_TRUE(log.contains("origin=input")) << in_stage;
  }
}

TEST(App, PortMenuKeysPushTheirNavigation) {
  std::vector<MenuNav> navs;
  AppHarness h;
  h.app.seams.new_port_menu = [&](App&, GameSession&) { return std::make_unique<RecordingMenu>(&navs); };
  h.start();
  open_port_menu(h.app);
  ASSERT_EQ(h.app.mode.tag, AppModeTag::PortMenu);
  struct Case {
    SDL_Scancode key;
    Uint16 mod;
    MenuNav nav;
  };
  const Case cases[] = {
      {SDL_SCANCODE_UP, 0, MenuNav::Up},          {SDL_SCANCODE_DOWN, 0, MenuNav::Down},
      {SDL_SCANCODE_LEFT, 0, MenuNav::Left},      {SDL_SCANCODE_RIGHT, 0, MenuNav::Right},
      {SDL_SCANCODE_TAB, 0, MenuNav::Down},       {SDL_SCANCODE_TAB, KMOD_LSHIFT, MenuNav::Up},
      {SDL_SCANCODE_RETURN, 0, MenuNav::Confirm}, {SDL_SCANCODE_KP_ENTER, 0, MenuNav::Confirm},
      {SDL_SCANCODE_SPACE, 0, MenuNav::Confirm},  {SDL_SCANCODE_Z, 0, MenuNav::Confirm},
      {SDL_SCANCODE_BACKSPACE, 0, MenuNav::Back}, {SDL_SCANCODE_X, 0, MenuNav::Back},
      {SDL_SCANCODE_Q, 0, MenuNav::PrevTab},      {SDL_SCANCODE_PAGEUP, 0, MenuNav::PrevTab},
      {SDL_SCANCODE_E, 0, MenuNav::NextTab},      {SDL_SCANCODE_PAGEDOWN, 0, MenuNav::NextTab},
  };
  for (const auto& c : cases) {
    navs.clear();
    h.app.loop.redraw = false;
    handle_sdl_event(h.app, key(c.key, true, false, c.mod));
    handle_sdl_event(h.app, key(c.key, true, true, c.mod));  // repeats count
    handle_sdl_event(h.app, key(c.key, false, false, c.mod));  // releases do not
    EXPECT_EQ(navs, (std::vector<MenuNav>{c.nav, c.nav})) << SDL_GetScancodeName(c.key);
    EXPECT_TRUE(h.app.loop.redraw);
  }
  navs.clear();
  handle_sdl_event(h.app, key(SDL_SCANCODE_A, true, false));
  EXPECT_TRUE(navs.empty());
  // Pad buttons by index.
  EXPECT_EQ(pad_menu_nav(4), MenuNav::PrevTab);
  EXPECT_EQ(static_cast<int>(*pad_menu_nav(4)), 6);
  EXPECT_EQ(pad_menu_nav(12), MenuNav::Up);
  EXPECT_EQ(pad_menu_nav(0), MenuNav::Confirm);
  EXPECT_FALSE(pad_menu_nav(2));
  EXPECT_FALSE(pad_menu_nav(99));
}

TEST(App, EscapeClosesTheSettingsPageThenResumesAndF1ResumesAtOnce) {
  AppHarness h;
  h.app.seams.new_port_menu = new_port_menu;
  h.start();
  yvex_testkit::LogCapture log("info");
  for (SDL_Scancode close : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1}) {
    open_port_menu(h.app);
    ASSERT_EQ(h.app.mode.tag, AppModeTag::PortMenu);
    // Resume, Hit boxes, Volume, Screenshot, Settings: four down, then Confirm.
    for (int i = 0; i < 4; ++i) handle_sdl_event(h.app, key(SDL_SCANCODE_DOWN, true, false));
    handle_sdl_event(h.app, key(SDL_SCANCODE_RETURN, true, false));
    serve_redraw(h.app);
    handle_sdl_event(h.app, key(close, true, false));
    if (close == SDL_SCANCODE_F1) {
      EXPECT_EQ(h.app.mode.tag, AppModeTag::Game);
      EXPECT_TRUE(log.contains("port menu: close key F1"));
      continue;
    }
    EXPECT_EQ(h.app.mode.tag, AppModeTag::PortMenu);
    EXPECT_TRUE(log.contains("back: key Escape"));
    // Back on the pause page with Settings focused: Confirm opens the page again.
    handle_sdl_event(h.app, key(SDL_SCANCODE_RETURN, true, false));
    serve_redraw(h.app);
    handle_sdl_event(h.app, key(SDL_SCANCODE_ESCAPE, true, false));
    EXPECT_EQ(h.app.mode.tag, AppModeTag::PortMenu);
    handle_sdl_event(h.app, key(SDL_SCANCODE_ESCAPE, true, false));
    EXPECT_EQ(h.app.mode.tag, AppModeTag::Game);
  }
}

// F1 opens the port menu on every screen of the game, a page of the title (the records here) as
// much as a stage; a lost focus opens it only over a stage. Its card has the one heading over
// both, and over the records, where no run goes on, neither a stage line nor Retry and Quit.
TEST(App, F1OpensThePortMenuOverTheRecordsAsOverAStage) {
  struct Case {
    std::int32_t scene;
    bool in_run;
  };
  for (const Case& c : {Case{5, false}, Case{2, true}}) {
    SCOPED_TRACE(c.scene);
    AppHarness h([](PortConfig& config) {
      config.declarative_ui = true;
      config.pause_unfocused = true;
    });
    h.app.seams.new_port_menu = new_port_menu;
    h.start();
    auto& state = h.session().world.state;
    state.current_scene = state.scene_request = c.scene;
    handle_sdl_event(h.app, key(SDL_SCANCODE_F1, true, false));
    ASSERT_EQ(h.app.mode.tag, AppModeTag::PortMenu);
    serve_redraw(h.app);
    const std::shared_ptr<DeclarativeMenu> page = h.app.mode.menu->take_declarative_page();
    ASSERT_TRUE(page);
    const auto& card = page->root->card();
    EXPECT_EQ(card.title.get(), "Game paused");
    EXPECT_EQ(card.stage_line.get().empty(), !c.in_run) << card.stage_line.get();
    EXPECT_EQ(card.exit_rows.get()->size(), c.in_run ? 2u : 0u);
    handle_sdl_event(h.app, key(SDL_SCANCODE_F1, true, false));
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
    handle_sdl_event(h.app, window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(h.app.mode.tag, c.in_run ? AppModeTag::PortMenu : AppModeTag::Game);
  }
}

TEST(App, TheDeclarativePageIsParkedAtTheResumeAndReusedAtTheNextOpening) {
  AppHarness h([](PortConfig& c) { c.declarative_ui = true; });
  h.app.seams.new_port_menu = new_port_menu;
  h.start();
  yvex_testkit::LogCapture log("info");
  EXPECT_FALSE(h.session().parked_menu_page);
  open_port_menu(h.app);
  serve_redraw(h.app);
  EXPECT_EQ(log.count("declarative session created in"), 1u);
  handle_sdl_event(h.app, key(SDL_SCANCODE_ESCAPE, true, false));
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
  EXPECT_TRUE(log.contains("port menu: resume"));
  // The statistics of the pages, in order, then the GPU line.
  const auto messages = log.messages();
  const auto at = [&](std::string_view text) {
    return std::find_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.starts_with(text); }) -
           messages.begin();
  };
  EXPECT_LT(at("render: n="), at("pass: n=1"));
  EXPECT_LT(at("pass: n=1"), at("present: n="));
  EXPECT_LT(at("present: n="), at("frame: n="));
  EXPECT_LT(at("frame: n="), static_cast<std::ptrdiff_t>(messages.size()));
  EXPECT_TRUE(log.contains("gpu: "));
  ASSERT_TRUE(h.session().parked_menu_page);
  open_port_menu(h.app);
  EXPECT_FALSE(h.session().parked_menu_page);
  serve_redraw(h.app);
  EXPECT_EQ(log.count("declarative session created in"), 1u);
  EXPECT_EQ(log.count("first declarative pass"), 2u);
}

TEST(App, AChangedVolumeRowReachesTheMixerOnceAndPortCfg) {
  std::vector<float> masters;
  AppHarness h;
  h.app.seams.new_port_menu = new_port_menu;
  h.app.seams.set_volumes = [&](GameSession&, float master, float, float) { masters.push_back(master); };
  h.start();
  h.session().mixer = std::make_shared<int>(0);
  open_port_menu(h.app);
  handle_sdl_event(h.app, key(SDL_SCANCODE_DOWN, true, false));
  handle_sdl_event(h.app, key(SDL_SCANCODE_DOWN, true, false));
  handle_sdl_event(h.app, key(SDL_SCANCODE_LEFT, true, false));
  serve_redraw(h.app);
  ASSERT_EQ(masters.size(), 1u);
  EXPECT_FLOAT_EQ(masters[0], 0.95f);
  EXPECT_FLOAT_EQ(h.session().session_config.volume_master, 0.95f);
  EXPECT_FLOAT_EQ(h.app.config.volume_master, 0.95f);
  serve_redraw(h.app);  // nothing changed since
  EXPECT_EQ(masters.size(), 1u);
  handle_sdl_event(h.app, key(SDL_SCANCODE_ESCAPE, true, false));
  EXPECT_EQ(h.app.mode.tag, AppModeTag::Game);
  EXPECT_EQ(read_text(h.dir.path() / "config" / "port.cfg"), "volume_master = 95\n");
}

// A speed choice shows in the menu at once, so that the next press steps on from it: from every
// speed of a practice run to both ends of the chooser and back, and in a replay.
TEST(App, ASpeedChoiceShowsAtOnceAndStepsOnFromIt) {
  AppHarness h;
  h.app.seams.new_port_menu = new_port_menu;
  h.start();
  const auto press = [&](SDL_Scancode code) {
    handle_sdl_event(h.app, key(code, true, false));
    serve_redraw(h.app);
  };
  const std::size_t last = std::size(kSpeedChoices) - 1;
  for (const bool replay : {false, true}) {
    for (std::size_t start = 0; start <= last; ++start) {
      SCOPED_TRACE(testing::Message() << (replay ? "replay" : "practice") << " from " << start);
      GameSession& s = h.session();
      s.world.state.current_scene = 2;
      s.world.state.game_flags = replay ? 8 : 1;
      s.replay_active = replay;
      const auto rate_of = [&](std::size_t choice) {
        const SpeedRate r{kSpeedChoices[choice].numerator, kSpeedChoices[choice].denominator};
        const auto& table = replay ? std::span<const SpeedRate>(REPLAY_RATES) : std::span<const SpeedRate>(SLOW_MOTION_RATES);
        return static_cast<std::uint8_t>(std::find(table.begin(), table.end(), r) - table.begin());
      };
      const auto shown = [&] { return replay ? s.rate_index : s.slow_motion_index; };
      (replay ? s.rate_index : s.slow_motion_index) = rate_of(start);
      open_port_menu(h.app);
      ASSERT_EQ(h.app.mode.tag, AppModeTag::PortMenu);
      // Resume, Hit boxes, Volume, Speed.
      for (int i = 0; i < 3; ++i) press(SDL_SCANCODE_DOWN);
      std::size_t at = start;
      for (; at < last; ++at) {
        press(SDL_SCANCODE_RIGHT);
        EXPECT_EQ(shown(), rate_of(at + 1));
      }
      press(SDL_SCANCODE_RIGHT);
      EXPECT_EQ(shown(), rate_of(last));
      for (; at > 0; --at) {
        press(SDL_SCANCODE_LEFT);
        EXPECT_EQ(shown(), rate_of(at - 1));
      }
      press(SDL_SCANCODE_LEFT);
      EXPECT_EQ(shown(), rate_of(0));
      for (; at < start; ++at) press(SDL_SCANCODE_RIGHT);
      EXPECT_EQ(shown(), rate_of(start));
      // Slow motion in practice stops the saving, and the menu knows it at once.
      if (!replay && start < last) {
        EXPECT_TRUE(desktop_host_of(s.world)->slow_motion_used);
      }
      press(SDL_SCANCODE_ESCAPE);
      ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
    }
  }
}

TEST(App, ARefusedRowIsLoggedAndTheOldValueStays) {
  PortConfig c = new_config();
  apply_defaults(c);
  yvex_testkit::LogCapture log;
  const float before = c.volume_master;
  apply_row_setting(c, "volume_master", "900");
  EXPECT_EQ(c.volume_master, before);
  EXPECT_TRUE(log.contains("port menu: volume_master = 900: "));
}

namespace {

// The child's part of the test below, in a process of its own: SDL's video system is not
// started there by any other test, and the environment is changed where no other thread runs.
[[noreturn]] void resume_where_no_window_opens(const std::vector<std::string>& notes) {
  if (notes.size() != 1) std::exit(2);
  // SDL starts its video system for the window itself, on a driver that finds no display here.
  ::unsetenv("DISPLAY");
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  open_log_file(fs::path(notes[0]));
  install_panic_hook();
  PortConfig c = new_config();
  apply_defaults(c);
  c.dirs.config_dir = fs::path(notes[0]);
  App app = new_app(nullptr, std::move(c), true, {});
  app_resume(app);
  const bool ended = app.exit_code == 1 && app.loop.exit && !app.window && !app.pending;
  std::exit(ended ? 0 : 3);
}

}  // namespace

// A window that cannot be opened ends the run with status 1 and SDL's reason, not a panic and
// its crash report.
TEST(App, AWindowThatCannotBeOpenedEndsTheRunWithSdlsReason) {
  if (const auto notes = yvex_testkit::child_notes()) resume_where_no_window_opens(*notes);
  yvex_testkit::TempDir dir("app-no-window");
  const auto end = yvex_testkit::run_this_test_in_child({dir.path().string()});
  EXPECT_TRUE(yvex_testkit::child_exited_with(end, 0));
  EXPECT_NE(end.output.find("yvex: no display or video device could be opened: no window: x11 not available"),
            std::string::npos)
      << end.output;
  EXPECT_FALSE(fs::exists(dir.path() / "last_error.txt"));
  EXPECT_NE(read_text(dir.path() / "yvex.log").find("no window: x11 not available"), std::string::npos);
}

// Chat presence: the first game frame's status reaches the chat client, also while the pacer
// is paused; the session's end clears it. Off, or in a tool run, nothing connects.
TEST(App, TheFirstGameFrameShowsThePresenceAndTheSessionsEndClearsIt) {
  yvex_testkit::TempDir runtime("app-presence");
  yvex_testkit::IpcPeer peer((runtime.path() / "discord-ipc-0").string());
  const auto point_at_runtime = [&](AppSeams& s) {
    s.session.presence.env = yvex_testkit::fake_env({{"XDG_RUNTIME_DIR", runtime.path().string()}});
  };
  std::size_t seen = 0;
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    {
      AppHarness h([](PortConfig& c) { c.discord = true; }, {}, point_at_runtime);
      h.start();
      ASSERT_EQ(h.app.mode.tag, AppModeTag::Game);
      h.session().pacer.paused = paused;
      game_frame(h.app, h.session());
      ASSERT_TRUE(peer.wait_frames(seen + 2, std::chrono::seconds(10)));
      const auto frames = peer.frames();
      EXPECT_EQ(frames[seen].opcode, 0u);
      EXPECT_NE(frames[seen + 1].payload.find(R"("details":"In the menu")"), std::string::npos) << frames[seen + 1].payload;
    }
    ASSERT_TRUE(peer.wait_frames(seen + 4, std::chrono::seconds(5)));
    EXPECT_NE(peer.frames()[seen + 2].payload.find(R"("activity":null)"), std::string::npos);
    EXPECT_EQ(peer.frames()[seen + 3].opcode, 2u);
    seen += 4;
  }
  const std::function<void(PortConfig&)> quiet[] = {
      [](PortConfig& c) { c.discord = false; },
      [](PortConfig& c) {
        c.discord = true;
        c.shot = 1'000'000;
      },
  };
  for (const auto& adjust : quiet) {
    AppHarness h(adjust, {}, point_at_runtime);
    h.start();
    for (int i = 0; i < 3; ++i) game_frame(h.app, h.session());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(peer.connections(), 2);
}
