// ---- the launcher's notices: the last run's report and the update card ----
#include "common.hpp"
#include "launcher_render.hpp"
#include "yvex/file.hpp"

namespace yvex_e2e {

namespace {

// The layout the shell writes after a failed run: header, kind line, text, the two sections.
const std::string kNoticesReport =
    "yvex last error\ntime: 2026-12-18 07:00:00 UTC\nversion: 0.1.6\nplatform: linux x86_64\n\n"
    "panic:\nthe stage script ran past its end at frame 1200\n\nbacktrace:\n  0: yvex::run_stage\n  1: main\n\n"
    "last warnings:\n  audio: no device\n";

std::optional<PictureArea> notices_area(const LauncherReference& ref, const std::string& name) {
  for (const auto& t : ref.targets) {
    if (t.name == name && !t.empty()) return t;
  }
  return std::nullopt;
}

// The rows [y0, y1) of a picture, twice as wide and high (nearest neighbour): with the
// reading's own doubling, the 14-point card texts come out at a size tesseract reads whole.
Grab notices_band(const Grab& g, int y0, int y1) {
  y0 = std::clamp(y0, 0, static_cast<int>(g.height));
  y1 = std::clamp(y1, y0, static_cast<int>(g.height));
  Grab out{g.width * 2, static_cast<std::uint32_t>(y1 - y0) * 2, {}};
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const auto* from = &g.rgba[((std::size_t{y / 2} + static_cast<std::size_t>(y0)) * g.width + x / 2) * 4];
      std::copy(from, from + 4, &out.rgba[(std::size_t{y} * out.width + x) * 4]);
    }
  }
  return out;
}

void notices_click(Display* d, Window w, const PictureArea& a) { click_at(d, w, (a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2); }

// What the clipboard holds, as another program reads it (bounded: the owner might not answer).
std::string notices_clipboard() {
  return yvex::run_for_output({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}, 1 << 20).value_or("");
}

// A stand-in for the desktop's opener on PATH: it writes its arguments, one a line, to `record`.
std::string notices_opener_path(const fs::path& bin, const fs::path& record) {
  fs::create_directories(bin);
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << record.string() << ".part'\nmv '" << record.string()
           << ".part' '" << record.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  return "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin");
}

void notices_set(std::vector<std::string>& env, const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('=') + 1);
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
  env.push_back(entry);
}

// The launcher's window up, or the program stopped and no window.
Window notices_launcher_up(Display* d, pid_t pid, const std::string& what) {
  const Window w = wait_window(d, pid, Clock::now());
  const bool up = w && wait_until(pid, std::chrono::seconds(60), [&] {
    const Grab g = grab(d, w);
    return !g.rgba.empty() && holds_colour(g, kLauncherPanel) && !uniform(g);
  });
  check(up, what + ": the launcher is up");
  if (up) return w;
  if (pid > 0) ::kill(pid, SIGTERM);
  if (pid > 0) (void)wait_exit(pid, std::chrono::seconds(20));
  return 0;
}

// The window until it matches the reference (the title picture arrives a few frames late).
Grab notices_matching(Display* d, Window w, pid_t pid, const Grab& reference) {
  Grab g;
  (void)wait_until(pid, std::chrono::seconds(20), [&] {
    g = grab(d, w);
    return compare_pictures(g, reference, kFrameTolerance, kFrameShare).same;
  });
  return g;
}

void notices_end(pid_t pid, const std::string& what) {
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, what + ": exit status 0 after SIGTERM");
}

// A report in the configuration folder with `launcher` off: the launcher waits on its main
// screen with the notice; Copy report, Dismiss and Play do what they say, and the next start
// begins the game by itself.
void notices_report_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                        std::vector<std::string> env) {
  const fs::path root = work / "notices", cfg = root / "config", save = root / "save", record = root / "opened.txt";
  const fs::path folder = cfg / "yvex", report = folder / "last_error.txt";
  fs::create_directories(folder);
  check(yvex::write_file_safely(folder / "port.cfg", "launcher = off\nupdate_check = off\n").ok() &&
            yvex::write_file_safely(report, kNoticesReport).ok(),
        "notices: port.cfg with the launcher off and last_error.txt written");
  notices_set(env, "XDG_CONFIG_HOME=" + cfg.string());
  notices_set(env, notices_opener_path(root / "bin", record));
  const std::vector<std::string> args{demo.string(), "--save-dir", save.string()};
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());

  pointer_away(d);
  const fs::path err = root / "run.err";
  const pid_t pid = spawn(argv, env, err);
  const Window w = notices_launcher_up(d, pid, "notices");
  if (!w) return;
  Grab g = grab(d, w);
  // The two states off screen: with the report, and without it (the file away for a moment;
  // the program read it when its launcher began).
  const yvex::PortConfig config = reference_config(args, env);
  const LauncherReference with = launcher_reference(config, yvex::LauncherTab::Settings, g.width, g.height, env);
  fs::rename(report, root / "away.txt");
  const LauncherReference without = launcher_reference(config, yvex::LauncherTab::Settings, g.width, g.height, env);
  fs::rename(root / "away.txt", report);
  const auto copy = notices_area(with, "Action(\"copy_report\")"), dismiss = notices_area(with, "Action(\"dismiss\")");
  check(copy && dismiss && notices_area(with, "Action(\"open_folder\")"),
        "notices: the off-screen render reports Copy report, Open folder and Dismiss " + with.error);
  check(!notices_area(without, "Action(\"copy_report\")"), "notices: without the file the render has no notice");

  g = notices_matching(d, w, pid, with.picture);
  (void)yvex::write_shot_file(root / "launcher-report.png", yvex::RgbaPicture{g.width, g.height, g.rgba});
  const PictureMatch m = match_reference(g, with.picture, root, "notices-report", kFrameTolerance, kFrameShare);
  check(m.same, "notices: the window matches the off-screen render with the notice (" + m.what() + ")");
  const PictureMatch other = compare_pictures(g, without.picture, kFrameTolerance, kFrameShare);
  check(!other.same, "notices: and not the one without it (" + other.what() + ")");
  check(read_text(err).find("first present after ") == std::string::npos, "notices: the game did not start by itself");
  if (!copy || !dismiss) {
    notices_end(pid, "notices");
    return;
  }

  notices_click(d, w, *copy);
  std::string pasted;
  (void)wait_until(pid, std::chrono::seconds(10), [&] { return (pasted = notices_clipboard()) == kNoticesReport; });
  check(pasted == kNoticesReport, "notices: Copy report puts the whole file on the clipboard (" +
                                      std::to_string(pasted.size()) + " of " + std::to_string(kNoticesReport.size()) +
                                      " bytes read back)");
  notices_click(d, w, *dismiss);
  check(wait_until(pid, std::chrono::seconds(10), [&] { return !fs::exists(report); }), "notices: Dismiss deletes the file");

  // Keys from here: the pointer away, the focus back on Play (the clicked Dismiss is gone), Enter.
  // The first arrow takes the focus to what the pointer last stood over: the frame that shows
  // the pointer gone (its highlight off the row that moved up under it) comes first.
  pointer_away(d);
  (void)wait_pictures(d, w, pid, 1);
  for (int i = 0; i < 3; ++i) {
    send_key(d, w, XK_Up, true);
    send_key(d, w, XK_Up, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  check(press_until_logged(d, w, pid, err, XK_Return, "first present after ", 10),
        "notices: Enter on Play starts the game (first present logged)");
  notices_end(pid, "notices");
  check(!fs::exists(report), "notices: the report stays deleted");

  const fs::path err2 = root / "run-next.err";
  const pid_t next = spawn(argv, env, err2);
  const bool started = wait_until(next, std::chrono::seconds(90),
                                  [&] { return read_text(err2).find("first present after ") != std::string::npos; });
  check(started, "notices: the next start begins the game by itself");
  notices_end(next, "notices, next start");
}

// A newer release named by YVEX_UPDATE_JSON: the card with What is new and Download; Download
// hands the release page to the desktop's opener.
void notices_update_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                        std::vector<std::string> env) {
  const fs::path root = work / "notices-update", cfg = root / "config", save = root / "save", record = root / "opened.txt";
  const std::string page = "https://releases.example/yvex/tag/v0.1.7";
  fs::create_directories(root);
  // The other system's program is among the assets; here the page is what Download opens.
  const std::string doc = R"({"tag_name":"v0.1.7","html_url":")" + page +
                          R"(","assets":[{"name":"yvex-0.1.7-windows-exe.exe","browser_download_url":"https://releases.example/yvex/dl/yvex.exe"}]})";
  check(yvex::write_file_safely(root / "release.json", doc).ok(), "update card: the release document written");
  notices_set(env, "XDG_CONFIG_HOME=" + cfg.string());
  notices_set(env, "YVEX_UPDATE_JSON=" + (root / "release.json").string());
  notices_set(env, notices_opener_path(root / "bin", record));
  const std::vector<std::string> args{demo.string(), "--save-dir", save.string()};
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());

  pointer_away(d);
  const pid_t pid = spawn(argv, env, root / "run.err");
  const Window w = notices_launcher_up(d, pid, "update card");
  if (!w) return;
  Grab g = grab(d, w);
  const LauncherReference ref =
      launcher_reference(reference_config(args, env), yvex::LauncherTab::Settings, g.width, g.height, env);
  const auto notes = notices_area(ref, "Action(\"update_notes\")"), download = notices_area(ref, "Action(\"update_download\")");
  check(notes && download && !notices_area(ref, "Action(\"update_install\")"),
        "update card: the off-screen render reports What is new and Download, no Update " + ref.error);
  g = notices_matching(d, w, pid, ref.picture);
  (void)yvex::write_shot_file(root / "launcher-update.png", yvex::RgbaPicture{g.width, g.height, g.rgba});
  const PictureMatch m = match_reference(g, ref.picture, root, "notices-update", kFrameTolerance, kFrameShare);
  check(m.same, "update card: the window matches the off-screen render with the card (" + m.what() + ")");
  // The card's band alone: the launcher's other texts around it only confuse the reading.
  const std::string words = notes ? read_words(notices_band(g, notes->y0 - 12, notes->y1 + 12), root / "words.png", true) : "";
  const auto missing = missing_words(words, {"Version 0.1.7 is available", "What is new", "Download"});
  check(missing.empty(), "update card: the window reads the card's words" +
                             (missing.empty() ? std::string() : " (" + joined(missing) + " missing in: " + words + ")"));
  if (download) {
    notices_click(d, w, *download);
    const bool opened = wait_until(pid, std::chrono::seconds(10), [&] { return fs::exists(record); });
    check(opened && read_text(record) == page + "\n", "update card: Download opens the release page: " + read_text(record));
  }
  notices_end(pid, "update card");
}

}  // namespace

void notices_runs(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  std::vector<std::string> env) {
  notices_report_run(d, program, demo, work, env);
  notices_update_run(d, program, demo, work, env);
}

}  // namespace yvex_e2e
