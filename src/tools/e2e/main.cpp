// The end-to-end run of the program under Xvfb: a demo folder, the program started on it, its
// window found and grabbed, closed with SIGTERM, and what it leaves behind checked; then each
// run of runs.hpp (the overlays, play, the launcher and its tabs, the port menu, ...), the
// fixed-frame shot run and a start-up failure. One run alone: its option from kSingleRuns.
//   yvex-e2e PROGRAM WORK-FOLDER [--expect-title | --RUN-only]
#include "runs.hpp"

using namespace yvex_e2e;

namespace {

struct RunArgs {
  Display* d;
  const std::string& program;
  const fs::path& demo;
  const fs::path& work;
  const std::vector<std::string>& env;
};

struct SingleRun {
  const char* option;
  void (*run)(const RunArgs&);
};

// The runs that can run alone, each under its option.
const SingleRun kSingleRuns[] = {
    {"--packs-only", [](const RunArgs& a) { pack_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--port-menu-only", [](const RunArgs& a) { port_menu_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--declarative-menu-only", [](const RunArgs& a) { declarative_menu_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--declarative-card-only", [](const RunArgs& a) { declarative_card_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--declarative-acceptance-only",
     [](const RunArgs& a) { declarative_acceptance_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--launcher-only", [](const RunArgs& a) { launcher_runs(a.d, a.program, a.demo, a.work, a.env); }},
    {"--settings-only", [](const RunArgs& a) { settings_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--stats-only", [](const RunArgs& a) { stats_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--replays-only", [](const RunArgs& a) { replays_tab_run(a.d, a.program, a.work, a.env); }},
    {"--presence-only", [](const RunArgs& a) { presence_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--play-only", [](const RunArgs& a) { play_run(a.d, a.program, a.demo, a.work, a.env); }},
    {"--notices-only", [](const RunArgs& a) { notices_runs(a.d, a.program, a.demo, a.work, a.env); }},
    {"--demo-texts-only", [](const RunArgs& a) { demo_texts_run(a.d, a.program, a.demo, a.work, a.env); }},
};

const SingleRun* find_single_run(std::string_view option) {
  for (const auto& r : kSingleRuns) {
    if (option == r.option) return &r;
  }
  return nullptr;
}

std::string single_run_options() {
  std::string out;
  for (const auto& r : kSingleRuns) out += std::string(" | ") + r.option;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each check's line as it is made
  // tesseract's OpenMP threads spin against a loaded machine (a second per picture becomes a
  // minute): one thread reads a screen well within the time.
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  if (argc < 3) {
    std::fprintf(stderr, "usage: yvex-e2e PROGRAM WORK-FOLDER [--expect-title%s]\n", single_run_options().c_str());
    return 2;
  }
  const std::string program = argv[1];
  const fs::path work = argv[2];
  // The World shows the title art once the title screen draws it, with its music; until then
  // the supervisor's start-up logo picture stands alone, and the check is that it is shown.
  const bool expect_title = argc > 3 && std::string(argv[3]) == "--expect-title";
  std::error_code ec;
  fs::remove_all(work, ec);
  const fs::path demo = work / "demo", save = work / "save", cfg = work / "config", empty = work / "empty";
  fs::create_directories(empty);
  fs::create_directories(work / "tmp");
  check(yvex_testkit::write_demo_folder(demo.string()), "demo folder written");

  const std::vector<std::string> env{"XDG_CONFIG_HOME=" + cfg.string(), "SDL_AUDIODRIVER=disk",
                                     "SDL_DISKAUDIOFILE=" + (work / "audio.raw").string(), "YVEX_LOG=info",
                                     "SDL_VIDEODRIVER=x11", "TMPDIR=" + (work / "tmp").string()};
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // A window that goes while it is grabbed answers with an X error, which is no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (argc > 3) {
    if (const auto* run = find_single_run(argv[3])) {
      // Whatever ends the run says so on the output that ctest shows.
      try {
        run->run({d, program, demo, work, env});
      } catch (const std::exception& e) {
        check(false, std::string("the run ended early: ") + e.what());
      }
      XCloseDisplay(d);
      std::printf("%s: %d failed checks\n", argv[3], failures);
      return failures == 0 ? 0 : 1;
    }
  }
  const auto t0 = Clock::now();
  const pid_t pid = spawn({program, demo.string(), "--no-launcher", "--save-dir", save.string()}, env, work / "run1.err");
  check(pid > 0, "program started");
  const Window w = wait_window(d, pid, t0);
  const double shown = std::chrono::duration<double>(Clock::now() - t0).count();
  check(w != 0, "window \"yvex\" found");
  std::printf("figure: window shown after %.3f s (aim 2 s)\n", shown);
  if (w) {
    const Shown s = wait_for_picture(d, w, pid, work / "run1.err", [&](const Grab& g) {
      return holds_colour(g, yvex_testkit::kDemoTitleColour) && (!expect_title || !uniform(g));
    });
    const Grab& g = s.picture;
    check(s.presented, "a frame presented (\"first present\" logged)");
    check(g.width == 640 && g.height == 480, "window is 640 x 480");
    yvex::RgbaPicture pic{g.width, g.height, g.rgba};
    if (!g.rgba.empty()) (void)yvex::write_shot_file(work / "window.png", pic);
    if (expect_title) {
      check(s.ready, "the picture holds the title art's colour and is not one uniform colour");
    } else {
      check(s.ready, "the window shows the start-up logo");
    }
  }
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "exit status 0 after SIGTERM");
  check(fs::exists(save / "score.dat"), "score.dat written");
  const std::string log = read_text(cfg / "yvex" / "yvex.log");
  check(fs::exists(cfg / "yvex" / "yvex.log") && log.find(" ERROR ") == std::string::npos, "yvex.log without errors");
  check(!fs::exists(cfg / "yvex" / "last_error.txt"), "no last_error.txt");
  const std::string err1 = read_text(work / "run1.err");
  if (auto at = err1.find("first present after "); at != std::string::npos) {
    std::printf("figure: %s\n", err1.substr(at, err1.find('\n', at) - at).c_str());
  }
  if (expect_title) check(audio_not_silent(work / "audio.raw"), "the music is heard");

  overlay_run(d, program, demo, work, env);
  play_run(d, program, demo, work, env);
  damaged_archive_runs(d, program, demo, work, env);
  launcher_runs(d, program, demo, work, env);
  replays_tab_run(d, program, work, env);
  ship_runs(program, demo, work, env);
  port_menu_run(d, program, demo, work, env);

  // The fixed-frame shot: frame 120 rendered off screen into the run's own temporary folder.
  const fs::path shot_file = work / "tmp" / "yvex_shot.png";
  fs::remove(shot_file, ec);
  const pid_t shot = spawn({program, demo.string(), "--shot", "120"}, env, work / "run2.err");
  const auto shot_code = shot > 0 ? wait_exit(shot, std::chrono::seconds(60)) : std::nullopt;
  check(shot_code && *shot_code == 0, "--shot 120 exits 0");
  check(fs::exists(shot_file) && fs::file_size(shot_file, ec) > 0, "yvex_shot.png written in TMPDIR");
  check(read_text(work / "run2.err").find(std::string("shot: frame 120 written to ") + shot_file.string()) != std::string::npos,
        "the shot run says where it wrote");

  // An explicit folder without game data on a direct start: exit 1 and a start-up failure
  // report (the launcher shows such a folder in its folder panel instead).
  const pid_t bad = spawn({program, empty.string(), "--no-launcher"}, env, work / "run3.err");
  const auto bad_code = bad > 0 ? wait_exit(bad, std::chrono::seconds(20)) : std::nullopt;
  check(bad_code && *bad_code == 1, "an empty folder exits 1");
  const std::string report = read_text(cfg / "yvex" / "last_error.txt");
  check(report.find("start-up failure:\n") != std::string::npos &&
            report.find("no yvex.dat or yvex.pak in this folder") != std::string::npos,
        "last_error.txt reports the start-up failure");
  check(read_text(work / "run3.err").find(": no yvex.dat or yvex.pak in this folder") != std::string::npos,
        "the message is on standard error");

  // The PNG encode of a 1280 x 960 screenshot (it blocks one redraw).
  std::vector<std::uint8_t> rgb(1280 * 960 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  const auto e0 = Clock::now();
  const auto png = yvex::encode_png(rgb, 1280, 960, 3);
  std::printf("figure: PNG encode of 1280 x 960 in %.1f ms (aim 60 ms)\n",
              std::chrono::duration<double, std::milli>(Clock::now() - e0).count());
  check(png.ok(), "PNG encoded");
  XCloseDisplay(d);
  return failures == 0 ? 0 : 1;
}
