/*
 * Runs the whole program start against a fake system: folders inside a temporary directory, a
 * scripted folder picker, recorded messages and an App replaced by a function that keeps its
 * request. A test prepares game folders, port.cfg and environment entries first, then calls start
 * and examines the exit status, the request and the files left behind. Together the cases fix
 * which source of a setting wins and when the launcher, the picker or an error ends the search for
 * a game folder. The last tests call the folder functions directly.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "yvex_app/shell/crashlog.hpp"
#include "yvex_app/shell/startup.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

using yvex_testkit::read_text;

// The content is arbitrary, because has_game_data goes by the name and by the entry being a file.
void make_game(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "yvex.dat") << "data";
}

// Plays back prepared picks in order. An empty queue acts like a cancelled dialog, so a test that
// expects no picker can leave answers alone and check that shown stayed at 0.
class FakeDialogs final : public DialogService {
 public:
  std::deque<std::optional<fs::path>> answers;
  int shown = 0;
  std::optional<fs::path> open_file(const FileDialog&) override { return std::nullopt; }
  std::optional<fs::path> save_file(const FileDialog&) override { return std::nullopt; }
  std::optional<fs::path> pick_folder(const FileDialog& d) override {
    ++shown;
    EXPECT_EQ(d.title, kFolderDialogTitle);
    if (answers.empty()) return std::nullopt;
    // Copied out before pop_front, which destroys the element.
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

// The callbacks capture this and sys points at dialogs, so a Harness has to stay where it was
// built and must not be copied or moved. The folder is declared first because the constructor
// derives the other paths from it.
struct Harness {
  yvex_testkit::TempDir dir{"startup"};
  FakeDialogs dialogs;
  std::map<std::string, std::string> env;
  std::vector<std::string> errors, boxes;
  std::optional<RunRequest> ran;
  int run_status = 0;  // what the App answers
  StartupSystem sys;

  Harness() {
    sys.known = KnownFolders{dir.path() / "home", dir.path() / "roaming", dir.path() / "local"};
    sys.exe_folder = dir.path() / "bin";
    sys.dialogs = &dialogs;
    sys.message_box = [this](const std::string& t) { boxes.push_back(t); };
    sys.print_error = [this](const std::string& t) { errors.push_back(t); };
    sys.print_out = [](const std::string&) {};
    // Stands in for the App. An empty ran after a start therefore means the program ended before
    // reaching it.
    sys.run = [this](RunRequest r) {
      ran = std::move(r);
      return run_status;
    };
  }
  // Logging state outlives a single start, so it is reset here for the next test. The destructor
  // body runs before the members are destroyed, while the temporary folder still exists.
  ~Harness() { reset_log_state(); }
  fs::path config_dir() const { return dir.path() / "roaming" / "yvex"; }
  // Replaces the whole file on each call and has to come before start, which reads it.
  void port_cfg(std::string_view text) {
    fs::create_directories(config_dir());
    std::ofstream(config_dir() / "port.cfg") << text;
  }
  // Builds the environment anew on each call, so entries added to env between two starts count. It
  // does not clear ran, which is why tests that start twice reset it themselves.
  int start(std::vector<std::string> args) {
    sys.env = yvex_testkit::fake_env(env);
    return start_program(args, sys);
  }
};

TEST(Startup, DeveloperRowsRebuildWithoutPortCfgAndSkipTheLauncher) {
  Harness h;
  make_game(h.dir.path() / "game1");
  h.port_cfg("volume_master = 0.25\nlauncher = on\n");
  h.env["YVEX_INPUT"] = "keys.txt";
  EXPECT_EQ(h.start({(h.dir.path() / "game1").string()}), 0);
  ASSERT_TRUE(h.ran);
  // The 0.25 from port.cfg is gone and the default of 1 is back, because YVEX_INPUT makes the
  // start ignore that file. Its "launcher = on" is ignored in the same way.
  EXPECT_EQ(h.ran->config.volume_master, 1.0f);
  EXPECT_FALSE(h.ran->show_launcher);
  EXPECT_TRUE(h.ran->source);
}

TEST(Startup, LauncherSettingAndItsSources) {
  {
    Harness h;
    make_game(h.dir.path() / "g");
    h.port_cfg("launcher = off\n");
    EXPECT_EQ(h.start({(h.dir.path() / "g").string()}), 0);
    EXPECT_TRUE(h.ran->show_launcher);  // off in port.cfg: the App decides
  }
  {
    Harness h;
    make_game(h.dir.path() / "g");
    EXPECT_EQ(h.start({(h.dir.path() / "g").string(), "--no-launcher"}), 0);
    // Unlike the setting in port.cfg, the option settles the matter before the App is asked.
    EXPECT_FALSE(h.ran->show_launcher);
  }
}

TEST(Startup, AShippedGameFolderBeatsPortCfgButNotTheCommandLine) {
  Harness h;
  // The folder "game" beside the executable is the shipped one, since the harness sets exe_folder
  // to "bin".
  make_game(h.dir.path() / "bin" / "game");
  make_game(h.dir.path() / "other");
  make_game(h.dir.path() / "cli");
  h.port_cfg("game_dir = " + (h.dir.path() / "other").string() + "\n");
  EXPECT_EQ(h.start({}), 0);
  EXPECT_EQ(h.ran->config.game_dir, h.dir.path() / "bin" / "game");
  h.ran.reset();
  EXPECT_EQ(h.start({(h.dir.path() / "cli").string()}), 0);
  EXPECT_EQ(h.ran->config.game_dir, h.dir.path() / "cli");
}

TEST(Startup, TheLauncherPathFindsTheFolderItselfWithoutADialog) {
  Harness h;
  fs::create_directories(h.dir.path() / "empty");
  make_game(h.dir.path() / "game");
  // The key is present with an empty value, which must count as no folder rather than as a path.
  h.port_cfg("game_dir =\n");
  EXPECT_EQ(h.start({}), 0);  // no folder anywhere
  ASSERT_TRUE(h.ran);
  EXPECT_TRUE(h.ran->show_launcher);
  EXPECT_FALSE(h.ran->source);
  h.ran.reset();
  EXPECT_EQ(h.start({(h.dir.path() / "empty").string()}), 0);  // a folder without data: shown as such
  ASSERT_TRUE(h.ran);
  EXPECT_FALSE(h.ran->source);
  EXPECT_EQ(h.ran->config.game_dir, h.dir.path() / "empty");
  h.ran.reset();
  EXPECT_EQ(h.start({(h.dir.path() / "game").string()}), 0);
  EXPECT_FALSE(h.ran->source);  // Play opens the folder of the launcher's settings
  EXPECT_EQ(h.ran->config.game_dir, h.dir.path() / "game");
  EXPECT_EQ(h.dialogs.shown, 0);
  EXPECT_TRUE(h.boxes.empty());
}

TEST(Startup, GameDataNamesIgnoreCaseAndMustBeFiles) {
  yvex_testkit::TempDir dir("startup-data");
  const std::pair<std::string, bool> cases[] = {{"YVEX.DAT", true}, {"yvex.pak", true}, {"yvex.dat.bak", false},
                                                {"yvex.da", false}};
  for (const auto& [name, ok] : cases) {
    // Each name gets a folder of its own, so a file from one case cannot satisfy another.
    const fs::path folder = dir.path() / ("f-" + name);
    fs::create_directories(folder);
    std::ofstream(folder / name) << "x";
    EXPECT_EQ(has_game_data(folder), ok) << name;
  }
  // A directory carries the right name here, which is not enough.
  fs::create_directories(dir.path() / "dirpak" / "yvex.pak");
  EXPECT_FALSE(has_game_data(dir.path() / "dirpak"));
  EXPECT_FALSE(has_game_data(""));
}

TEST(Startup, AnEmptyFolderOnTheCommandLineIsAStartUpFailure) {
  Harness h;
  fs::create_directories(h.dir.path() / "empty");
  // With the launcher off there is nowhere to show the empty folder, so the start fails with
  // status 1. The picker is not a way out either: its cancelled answer would have ended with
  // status 0.
  EXPECT_EQ(h.start({(h.dir.path() / "empty").string(), "--no-launcher"}), 1);
  EXPECT_FALSE(h.ran);
  const std::string msg = (h.dir.path() / "empty").string() + ": no yvex.dat or yvex.pak in this folder";
  EXPECT_EQ(h.errors, std::vector<std::string>{msg});
  const std::string report = read_text(h.config_dir() / "last_error.txt");
  // The same message goes to standard error and into the report, which is kept in the
  // configuration folder.
  EXPECT_NE(report.find("start-up failure:\n" + msg + "\n"), std::string::npos);
}

TEST(Startup, TheProgramEndsWithTheAppsStatus) {
  Harness h;
  make_game(h.dir.path() / "game");
  h.run_status = 1;  // a start that failed behind the message box
  EXPECT_EQ(h.start({(h.dir.path() / "game").string()}), 1);
  EXPECT_TRUE(h.ran);
}

TEST(Startup, ACancelledDialogEndsWithTheUsageLineAndSavesNothing) {
  Harness h;
  yvex_testkit::LogCapture log("info");
  // No answers are queued, so the picker returns nothing. Cancelling is a normal end with status
  // 0, even though the App was not run.
  EXPECT_EQ(h.start({"--no-launcher"}), 0);
  EXPECT_FALSE(h.ran);
  EXPECT_EQ(h.errors, std::vector<std::string>{"no game folder selected (usage: yvex <game dir>, see --help)"});
  EXPECT_FALSE(fs::exists(h.config_dir() / "port.cfg"));
  EXPECT_TRUE(log.contains("folder dialog cancelled or unavailable"));
}

TEST(Startup, ABadPickShowsTheBoxThenThePickerAgain) {
  Harness h;
  fs::create_directories(h.dir.path() / "nothing");
  make_game(h.dir.path() / "good");
  // The first pick has no game data and leads to the box, the second is accepted. Two dialogs and
  // one box show that the loop asks again after a bad pick and stops at a good one.
  h.dialogs.answers = {h.dir.path() / "nothing", h.dir.path() / "good"};
  EXPECT_EQ(h.start({"--no-launcher"}), 0);
  EXPECT_EQ(h.dialogs.shown, 2);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], (h.dir.path() / "nothing").string() +
                            " has no yvex.dat or yvex.pak (and lyrix.dat or lyrix.pak for the music).\n"
                            "Select the Vesperhollow folder.");
  ASSERT_TRUE(h.ran);
  // An accepted pick is written to port.cfg, so the next start can find the folder without asking.
  EXPECT_NE(read_text(h.config_dir() / "port.cfg").find("game_dir = " + (h.dir.path() / "good").string()),
            std::string::npos);
}

TEST(Startup, CommandLineErrorsAndHelp) {
  Harness h;
  // Status 2 is kept for a command line that cannot be parsed, apart from the 1 of a failed start.
  EXPECT_EQ(h.start({"--no-such-option"}), 2);
  EXPECT_EQ(h.start({"--help"}), 0);
  EXPECT_FALSE(h.ran);
}

// Files named on the command line that cannot be used are said once, on standard error and in
// yvex.log, and the run goes on with the defaults, which the launcher's notice is handed too.
TEST(Startup, NamedFilesThatCannotBeUsedAreSaidAndTheirDefaultsTaken) {
  Harness h;
  make_game(h.dir.path() / "g");
  const std::string font = (h.dir.path() / "none.ttf").string(), soundfont = (h.dir.path() / "none.sf2").string();
  // The program's sink for yvex.log, as its start installs it, for this test alone.
  const LogSink before = set_log_sink(app_log_record);
  yvex_testkit::LogCapture log("error");
  EXPECT_EQ(h.start({(h.dir.path() / "g").string(), "--font", font, "--soundfont", soundfont}), 0);
  // Restored ahead of the first ASSERT, which returns from the test on failure and would leave the
  // sink installed for later tests.
  set_log_sink(before);
  ASSERT_TRUE(h.ran);
  EXPECT_FALSE(h.ran->config.font);
  EXPECT_FALSE(h.ran->config.soundfont);
  // The file name is part of the searched text on purpose: "font=" alone would also match inside
  // the "soundfont=" line and spoil the count of one.
  for (const std::string& said : {"font=" + font + ": missing", "soundfont=" + soundfont + ": missing"}) {
    EXPECT_EQ(log.count(said), 1u) << said;
    EXPECT_NE(read_text(h.config_dir() / "yvex.log").find(said), std::string::npos) << said;
  }
  EXPECT_EQ(h.ran->config.file_faults.size(), 2u);
}

// Without known folders there is no configuration folder and saves go beside the executable. With
// them, "yvex" is appended to the second path, so /h/.config gives /h/.config/yvex for both
// settings and saves.
TEST(Startup, FoldersWithoutTheKnownFolders) {
  const PortDirs dirs = startup_dirs(std::nullopt, fs::path("/opt/yvex"));
  EXPECT_EQ(dirs.soundfonts.size(), 7u);
  EXPECT_FALSE(dirs.config_dir);
  EXPECT_EQ(dirs.save_dir, fs::path("/opt/yvex"));
  const PortDirs with = startup_dirs(KnownFolders{"/h", "/h/.config", "/h/.local/share"}, std::nullopt);
  EXPECT_EQ(with.config_dir, fs::path("/h/.config/yvex"));
  EXPECT_EQ(with.save_dir, with.config_dir);
}

TEST(Startup, BundledFolderCandidates) {
  yvex_testkit::TempDir dir("bundled");
  make_game(dir.path() / "app" / "usr/share/yvex/game");
  const auto env = yvex_testkit::fake_env({{"APPDIR", (dir.path() / "app").string()}});
  EXPECT_EQ(find_bundled_game_folder(dir.path() / "bin", env), dir.path() / "app" / "usr/share/yvex/game");
  // The same executable folder without APPDIR finds nothing, so the hit above came through the
  // variable.
  EXPECT_FALSE(find_bundled_game_folder(dir.path() / "bin", yvex_testkit::fake_env({})));
}

}  // namespace
