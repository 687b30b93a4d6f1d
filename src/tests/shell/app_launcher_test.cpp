#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/notices.hpp"
#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/crashlog.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/save_lock.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

struct LaunchSdl {
  LaunchSdl() { SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
  ~LaunchSdl() { SDL_Quit(); }
};

// The App with the real launcher on a headless renderer and a hidden window.
struct LaunchHarness {
  LaunchSdl sdl;
  yvex_testkit::TempDir dir{"app-launcher"};
  std::vector<std::string> boxes;
  App app;

  explicit LaunchHarness(std::shared_ptr<yvex_core::GameSource> source, bool show_launcher) {
    PortConfig c = new_config();
    apply_defaults(c);
    c.save_dir = dir.path() / "save";
    c.dirs.config_dir = dir.path() / "config";
    c.dirs.save_dir = dir.path() / "save";
    AppSeams seams;
    seams.new_gfx = [](yvex_render::WindowHandle, bool) -> Result<std::unique_ptr<yvex_render::Gfx>, Error> {
      return yvex_testkit::headless_gfx();
    };
    seams.message_box = [this](const std::string& t, SDL_Window*) { boxes.push_back(t); };
    seams.exit_process = [](int) {};
    seams.new_launcher = new_app_launcher;
    app = new_app(std::move(source), std::move(c), show_launcher, std::move(seams));
    app.window = yvex_render::WindowHandle(SDL_CreateWindow("yvex", 0, 0, 640, 480, SDL_WINDOW_HIDDEN), SDL_DestroyWindow);
  }
  ~LaunchHarness() {
    app.pending.reset();
    app.mode = AppMode{};
    app.window.reset();
  }
  void start() {
    app_resume(app);
    finish_start();
  }
  // Polls a session start to its end (a game, or the failure screen).
  void finish_start() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.pending && std::chrono::steady_clock::now() < end) {
      about_to_wait(app);
      if (app.pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  LauncherState& launcher() { return dynamic_cast<LauncherState&>(*app.mode.launcher->ui); }
};

// Game data that fails the session's start: an archive cut short after its tag.
std::shared_ptr<yvex_testkit::MemoryFolder> damaged_game() {
  auto damaged = std::make_shared<yvex_testkit::MemoryFolder>();
  damaged->put("yvex.dat", {'P', 'B', 'G', 'Z', 0, 0, 0, 0});
  return damaged;
}

// Opens the writing end of a FIFO whenever a reader opens it and closes it at once, so that a
// reader blocked in its open goes on to an empty read: a start that reads the FIFO, which it
// must not, fails its case instead of hanging the test.
class FifoReleaser {
 public:
  explicit FifoReleaser(fs::path fifo) : fifo_(std::move(fifo)), thread_([this] { run(); }) {}
  FifoReleaser(const FifoReleaser&) = delete;
  FifoReleaser& operator=(const FifoReleaser&) = delete;
  ~FifoReleaser() {
    stop_ = true;
    // A reader of our own, held until the thread has gone, lets its waiting open through.
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    if (reader >= 0) ::close(reader);
  }

 private:
  void run() {
    while (!stop_) {
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
      } else if (errno != EINTR) {
        return;
      }
    }
  }

  fs::path fifo_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(AppLauncher, TheLauncherPathWithoutAFolderOpensMain) {
  LaunchHarness h(nullptr, true);
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
  EXPECT_EQ(h.app.mode.launcher->ui->screen(), LauncherScreen::Main);
  serve_redraw(h.app);
  h.app.loop.redraw = true;
  serve_redraw(h.app);
  EXPECT_FALSE(h.app.loop.exit);
  EXPECT_TRUE(h.boxes.empty());
}

TEST(AppLauncher, AFailedStartWithARendererShowsTheFailureScreen) {
  const auto damaged = damaged_game();
  LaunchHarness h(damaged, false);
  reset_log_state();
  h.start();
  EXPECT_TRUE(h.boxes.empty());
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Failed);
  EXPECT_EQ(h.app.mode.launcher->ui->screen(), LauncherScreen::Failed);
  EXPECT_EQ(h.app.exit_code, 0);
  reset_log_state();
}

// A developer row set in the launcher goes into the game's configuration as the settings
// screen's: the failure screen after a start that fails still shows the row and its label.
TEST(AppLauncher, ARowChangedInTheLauncherKeepsItsSourceOnTheFailureScreen) {
  const auto damaged = damaged_game();
  LaunchHarness h(damaged, true);
  reset_log_state();
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
  EXPECT_FALSE(h.launcher().store.show_developer);
  set_current_value(find_slot(h.launcher().store, "seed"), SettingValue::of_int(1234));
  start_game_from_launcher(h.app);
  h.finish_start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Failed);
  const LauncherState& failed = h.launcher();
  const SettingSlot& seed = find_slot(failed.store, "seed");
  EXPECT_EQ(seed.current, SettingValue::of_int(1234));
  EXPECT_EQ(seed.source, ValueSource::SettingsScreen);
  EXPECT_TRUE(failed.store.show_developer);
  const auto label = row_provenance(seed, UiLanguage::English);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, tr(UiLanguage::English, "changed"));
  reset_log_state();
}

TEST(AppLauncher, FullscreenInTheLauncherChangesOnlyTheStore) {
  LaunchHarness h(nullptr, true);
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
  set_fullscreen(h.app, true);
  EXPECT_TRUE(find_slot(h.launcher().store, "fullscreen").current.on);
  EXPECT_FALSE(fs::exists(h.dir.path() / "config" / "port.cfg"));
  set_fullscreen(h.app, false);
}

// A setting changed in the launcher is kept when the launcher is left by Escape or by closing
// the window, as it is by Play.
TEST(AppLauncher, AChangedSettingIsKeptWhenTheLauncherIsLeft) {
  for (const bool escape : {true, false}) {
    LaunchHarness h(nullptr, true);
    h.start();
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
    h.app.loop.redraw = true;
    serve_redraw(h.app);
    ASSERT_TRUE(step_value(find_slot(h.launcher().store, "volume_bgm"), -1, false));
    SDL_Event e{};
    if (escape) {
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      e.key.keysym.sym = SDLK_ESCAPE;
      handle_sdl_event(h.app, e);
      e.type = SDL_KEYUP;
      handle_sdl_event(h.app, e);
      h.app.loop.redraw = true;
      serve_redraw(h.app);
    } else {
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      handle_sdl_event(h.app, e);
    }
    ASSERT_TRUE(h.app.loop.exit) << (escape ? "Escape" : "close");
    EXPECT_EQ(yvex_testkit::read_text(h.dir.path() / "config" / "port.cfg"), "volume_bgm = 95\n") << (escape ? "Escape" : "close");
  }
}

TEST(AppLauncher, TypedTextAndDropsReachTheLauncher) {
  LaunchHarness h(nullptr, true);
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, "ab");
  handle_sdl_event(h.app, e);
  EXPECT_EQ(h.launcher().window_input.text, "ab");
  for (const char* name : {"/none/one.rpy", "/none/two.rpy"}) {
    e = SDL_Event{};
    e.type = SDL_DROPFILE;
    e.drop.file = static_cast<char*>(SDL_malloc(std::strlen(name) + 1));
    std::strcpy(e.drop.file, name);
    handle_sdl_event(h.app, e);
  }
  EXPECT_EQ(h.launcher().dropped.size(), 2u);
  h.app.loop.redraw = true;
  serve_redraw(h.app);  // both imported (and refused: they do not exist)
  EXPECT_TRUE(h.launcher().dropped.empty());
  EXPECT_EQ(h.launcher().tab, LauncherTab::Replays);
  EXPECT_NE(h.launcher().replays_notice.text.find("one.rpy"), std::string::npos);
  EXPECT_NE(h.launcher().replays_notice.text.find("two.rpy"), std::string::npos);
}

TEST(AppLauncher, ARepaintFromAnotherThreadWakesAWaitingLoop) {
  LaunchHarness h(nullptr, true);
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  h.app.loop.redraw = false;
  auto repaint = app_repaint_handle();
  std::thread([repaint] { repaint(); }).join();
  SDL_Event e{};
  bool woke = false;
  for (int i = 0; i < 50 && !woke; ++i) {
    if (SDL_WaitEventTimeout(&e, 100) && e.type == app_repaint_event()) woke = true;
  }
  ASSERT_TRUE(woke);
  handle_sdl_event(h.app, e);
  EXPECT_TRUE(h.app.loop.redraw);
}

TEST(AppLauncher, PadButtonsMoveAndActivateInTheLauncher) {
  LaunchHarness h(nullptr, true);
  h.start();
  ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
  auto& s = h.launcher();
  if (!s.pads || !s.pads->pads) GTEST_SKIP() << "no game-controller subsystem here";
  h.app.loop.redraw = true;
  serve_redraw(h.app);  // the first frame records the targets, the focus on Play
  const auto press = [&](SDL_GameControllerButton b) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = static_cast<Uint8>(b);
    handle_sdl_event(h.app, e);
    e.type = SDL_CONTROLLERBUTTONUP;
    handle_sdl_event(h.app, e);
  };
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_TRUE(h.app.loop.redraw);
  serve_redraw(h.app);
  EXPECT_EQ(s.focus, FocusTarget::of(FocusTarget::Kind::Folder));
  press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  serve_redraw(h.app);
  EXPECT_EQ(s.tab, LauncherTab::Replays);
  press(SDL_CONTROLLER_BUTTON_B);  // East: no quit
  serve_redraw(h.app);
  EXPECT_FALSE(h.app.loop.exit);
}

// A replay named at start-up that cannot be read or parsed fails the start: the failure screen
// shows its error, as it shows a damaged archive's, whether the launcher was shown first or not.
// The path is read as the launcher reads replay files: a FIFO or a file beyond the size cap is
// refused without being read. A good one starts the game.
TEST(AppLauncher, AStartUpReplayThatCannotBeReadFailsTheStart) {
  const yvex_testkit::TempDir files("app-replay");
  const std::vector<std::uint8_t> good = yvex_testkit::listed_replay_file({});
  yvex_testkit::write_bytes(files.path() / "good.rpy", good);
  yvex_testkit::write_bytes(files.path() / "cut.rpy", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
  // One byte over the cap, without its bytes on the disk.
  { std::ofstream(files.path() / "big.rpy", std::ios::binary).seekp(static_cast<std::streamoff>(kReplayFileLimit)).put('x'); }
  const fs::path fifo = files.path() / "pipe.rpy";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string replay, error;  // the setting; the failure screen's text (none: the game starts)
  };
  const auto at = [&](std::string_view name) { return (files.path() / name).string(); };
  const Case cases[] = {
      {at("cut.rpy"), at("cut.rpy") + ": replay checksum"},
      {at("missing.rpy"), "YVEX_REPLAY=" + at("missing.rpy") + ": No such file or directory"},
      {at("pipe.rpy"), "YVEX_REPLAY=" + at("pipe.rpy") + ": not a regular file"},
      {at("big.rpy"), "YVEX_REPLAY=" + at("big.rpy") + ": larger than 16 MiB"},
      {"demo7", "demorpy7.rpy not in archive"},
      {at("good.rpy"), ""},
  };
  for (const bool show_launcher : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.replay + (show_launcher ? " from the launcher" : " without the launcher"));
      const FifoReleaser releaser(fifo);
      LaunchHarness h(yvex_testkit::minimal_game_folder(), show_launcher);
      h.app.config.replay = c.replay;
      reset_log_state();
      h.start();
      if (show_launcher) {
        ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
        set_current_value(find_slot(h.launcher().store, "replay"), SettingValue::of_text(SettingValue::Tag::Text, c.replay));
        start_game_from_launcher(h.app);
        h.finish_start();
      }
      EXPECT_TRUE(h.boxes.empty());
      if (c.error.empty()) {
        EXPECT_EQ(h.app.mode.tag, AppModeTag::Game);
      } else {
        ASSERT_EQ(h.app.mode.tag, AppModeTag::Failed);
        EXPECT_EQ(h.launcher().failure, c.error);
      }
      reset_log_state();
    }
  }
}

// Another running copy holds the save folder: a game started directly or by Play does not start.
// The failure screen says why, in the class of a folder in use; the start left no report of a
// failed run for the next launcher and nothing in the folder but its lock's file. Once the other
// copy has gone, Back and Play start the game.
TEST(AppLauncher, ASaveFolderAnotherCopyHoldsKeepsTheGameFromStarting) {
  for (const bool show_launcher : {false, true}) {
    SCOPED_TRACE(show_launcher ? "by Play" : "directly");
    LaunchHarness h(yvex_testkit::minimal_game_folder(), show_launcher);
    const fs::path save = h.dir.path() / "save";
    SaveLockAttempt other = lock_save_folder(save);
    ASSERT_EQ(other.status, SaveLockStatus::Held);
    reset_log_state();
    h.start();
    if (show_launcher) {
      ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
      start_game_from_launcher(h.app);
      h.finish_start();
    }
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Failed);
    EXPECT_EQ(h.launcher().failure,
              "save folder " + save.string() + ": in use by another running copy of yvex; this copy writes nothing there");
    EXPECT_EQ(error_class_key(h.launcher().failure), "err_in_use");
    // The game folder was not at fault: no Choose folder; Back is the button lit first.
    h.app.loop.redraw = true;
    serve_redraw(h.app);
    const auto& drawn = h.launcher().targets;
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FocusTarget::of(FocusTarget::Kind::Folder)), 0);
    EXPECT_EQ(h.launcher().focus, FocusTarget::of(FocusTarget::Kind::Back));
    EXPECT_TRUE(h.boxes.empty());
    EXPECT_FALSE(read_last_error_report(h.app.config.dirs.config_dir));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{std::string(kSaveLockName)});

    other.lock = SaveFolderLock();
    apply_port_menu_action(h.app, AppAction{AppAction::Kind::LeaveFailure});
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
    start_game_from_launcher(h.app);
    h.finish_start();
    EXPECT_EQ(h.app.mode.tag, AppModeTag::Game);
    EXPECT_EQ(lock_save_folder(save).status, SaveLockStatus::InUse);  // this copy's now
    reset_log_state();
  }
}

// A Watch whose start fails: the replay's path was for that start, so Back on the failure screen
// gives the `replay` setting back as it stood before the Watch, and Play then starts what the
// player had set (the plain game when nothing). A replay the player set himself and started with
// Play stays through its failure.
TEST(AppLauncher, BackAfterAFailedWatchGivesTheReplaySettingBack) {
  const yvex_testkit::TempDir files("app-watch");
  const std::vector<std::uint8_t> good = yvex_testkit::listed_replay_file({});
  const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  yvex_testkit::write_bytes(files.path() / "good.rpy", good);
  yvex_testkit::write_bytes(files.path() / "cut.rpy", cut);
  struct Case {
    const char* name;
    std::string own;    // the player's own `replay` value before the start; empty: none
    bool watch;         // the start is a Watch of a replay that fails it, else Play
    AppModeTag second;  // what Play after Back comes to
  };
  const Case cases[] = {
      {"a Watch with no replay set", "", true, AppModeTag::Game},
      {"a Watch over a replay the player set", (files.path() / "good.rpy").string(), true, AppModeTag::Game},
      {"Play of a replay the player set", (files.path() / "cut.rpy").string(), false, AppModeTag::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchHarness h(yvex_testkit::minimal_game_folder(), true);
    // The launcher's folder check looks for the data's name on disk; the game comes from memory.
    const fs::path game = h.dir.path() / "game", folder = h.dir.path() / "save" / "replay";
    fs::create_directories(game);
    yvex_testkit::write_bytes(game / "yvex.dat", std::vector<std::uint8_t>{'x'});
    ASSERT_TRUE(apply_named_setting(h.app.config, ValueSource::CommandLine, "game_dir", game.string()));
    fs::create_directories(folder);
    yvex_testkit::write_bytes(folder / "run.rpy", good);
    reset_log_state();
    h.start();
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
    if (!c.own.empty()) {
      set_current_value(find_slot(h.launcher().store, "replay"), SettingValue::of_text(SettingValue::Tag::Text, c.own));
    }
    const std::string before = setting_value_text(find_slot(h.launcher().store, "replay").current);
    if (c.watch) {
      switch_tab(h.launcher(), LauncherTab::Replays);
      h.app.loop.redraw = true;
      serve_redraw(h.app);  // the list is read while the replay is whole
      ASSERT_EQ(h.launcher().replays_tab->replays.size(), 1u);
      yvex_testkit::write_bytes(folder / "run.rpy", cut);
      const FocusTarget row{FocusTarget::Kind::Replay, {}, 0};
      h.launcher().focus = row;
      h.launcher().pending_target = row;
      h.launcher().pending_step = 0;
      h.app.loop.redraw = true;
      serve_redraw(h.app);  // Watch: the start is asked for and carried out
      ASSERT_NE(h.app.mode.tag, AppModeTag::Launcher);
    } else {
      start_game_from_launcher(h.app);
    }
    h.finish_start();
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Failed);
    EXPECT_NE(h.launcher().failure.find("replay checksum"), std::string::npos) << h.launcher().failure;
    apply_port_menu_action(h.app, AppAction{AppAction::Kind::LeaveFailure});
    ASSERT_EQ(h.app.mode.tag, AppModeTag::Launcher);
    ASSERT_EQ(h.app.mode.launcher->ui->screen(), LauncherScreen::Main);
    EXPECT_EQ(setting_value_text(find_slot(h.launcher().store, "replay").current), before);
    start_game_from_launcher(h.app);
    h.finish_start();
    EXPECT_EQ(h.app.mode.tag, c.second);
    reset_log_state();
  }
}
