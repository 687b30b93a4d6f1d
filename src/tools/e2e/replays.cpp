// ---- the Replays tab: a video export and Watch ----
#include "common.hpp"
#include "launcher_render.hpp"

namespace yvex_e2e {

namespace {

// The box of the window's pixels in the error colour's pink (its anti-aliased edges too).
std::optional<std::array<int, 4>> pink_box(const Grab& g) {
  std::optional<std::array<int, 4>> box;
  for (int y = 0; y < static_cast<int>(g.height); ++y) {
    for (int x = 0; x < static_cast<int>(g.width); ++x) {
      const Rgb p = at(g.rgba, g.width, x, y);
      if (!(p[0] > 120 && p[0] - p[2] > 25 && p[0] - p[1] > 25)) continue;
      if (!box) box = std::array<int, 4>{x, y, x, y};
      auto& b = *box;
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
  }
  return box;
}

// The left edges of the runs of text in the rows [y0, y1]: columns holding a bright pixel,
// runs split by a gap wider than 12 pixels.
std::vector<int> text_runs(const Grab& g, int y0, int y1) {
  std::vector<int> starts;
  int last = -100;
  for (int x = 0; x < static_cast<int>(g.width); ++x) {
    bool lit = false;
    for (int y = std::max(y0, 0); y <= std::min<int>(y1, static_cast<int>(g.height) - 1) && !lit; ++y) {
      const Rgb p = at(g.rgba, g.width, x, y);
      lit = std::max({p[0], p[1], p[2]}) > 90;
    }
    if (!lit) continue;
    if (x - last > 12) starts.push_back(x);
    last = x;
  }
  return starts;
}

void paced_press(Display* d, Window w, KeySym key) {
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  press(d, key);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

}  // namespace

void replays_tab_run(Display* d, const std::string& program, const fs::path& work, std::vector<std::string> env) {
  const fs::path root = work / "replays-tab", save = root / "save", out = root / "videos", bin = root / "bin";
  fs::create_directories(root);
  fs::create_directories(save / "replay");
  fs::create_directories(out);
  fs::create_directories(bin);
  auto game = yvex_testkit::write_export_replay_game(root, 240, {.count_playback = true});
  check(game.ok(), "replays tab: the game folder and its replay written");
  if (!game.ok()) return;
  yvex_testkit::write_bytes(save / "replay" / "run.rpy", game.value().replay_bytes);
  // The save dialog's stand-in: it prints the chosen file (without an extension: the tab adds
  // it) and leaves a mark that it was asked.
  const fs::path chosen = out / "run", marker = root / "asked.txt";
  {
    std::ofstream z(bin / "zenity");
    z << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\necho '" << chosen.string() << "'\n";
  }
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  env.push_back("PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + (root / "config").string();
  }
  const fs::path err = root / "run.err";
  const pid_t pid = spawn({program, game.value().folder.string(), "--save-dir", save.string()}, env, err);
  const Window w = wait_window(d, pid, Clock::now());
  check(w != 0, "replays tab: window found");
  const bool up = w && wait_until(pid, std::chrono::seconds(60), [&] {
    const Grab g = grab(d, w);
    return !g.rgba.empty() && holds_colour(g, kLauncherPanel) && !uniform(g);
  });
  check(up, "replays tab: the launcher is up");
  if (!up) {
    if (pid > 0) ::kill(pid, SIGTERM);
    return;
  }
  paced_press(d, w, XK_e);  // the next tab: Replays
  // The row's Delete… button is the only text in the error colour; Export video… is the first
  // text in the secondary colour on its line.
  std::optional<std::array<int, 4>> del;
  std::vector<int> runs;
  Grab g;
  (void)wait_until(pid, std::chrono::seconds(20), [&] {
    g = grab(d, w);
    del = pink_box(g);
    if (del) runs = text_runs(g, (*del)[1], (*del)[3]);
    return del && runs.size() >= 4;
  });
  if (!g.rgba.empty()) (void)yvex::write_shot_file(root / "replays-tab.png", yvex::RgbaPicture{g.width, g.height, g.rgba});
  check(del && runs.size() >= 4, "replays tab: the row and its four buttons are shown");
  if (!(del && runs.size() >= 4)) {
    if (pid > 0) ::kill(pid, SIGTERM);
    return;
  }
  click_at(d, w, runs[1] + 8, ((*del)[1] + (*del)[3]) / 2);  // Watch, Export video…, Export…, Delete…
  (void)wait_pictures(d, w, pid, 2);
  // The pointer stands over a row of the dialog, which it highlights, and the first arrow would
  // take the focus there: away from the window it leaves the dialog's own focus.
  pointer_away(d);
  (void)wait_pictures(d, w, pid, 1);
  g = grab(d, w);
  (void)yvex::write_shot_file(root / "video-dialog.png", yvex::RgbaPicture{g.width, g.height, g.rgba});
  // The dialog opens on its Size row; the first arrow after the pointer only shows the focus,
  // three more reach Save as….
  for (int i = 0; i < 4; ++i) paced_press(d, w, XK_Down);
  paced_press(d, w, XK_Return);
  const bool asked = wait_until(pid, std::chrono::seconds(20), [&] { return fs::exists(marker); });
  check(asked, "replays tab: Save as… asks for the video file");
  const fs::path video_file = out / "run.mp4";
  bool shown_done = false;
  std::string words;
  (void)wait_until(pid, std::chrono::seconds(240), [&] {
    if (!fs::exists(video_file)) return false;
    g = grab(d, w);
    words = read_words(g, root / "notice.png", true);
    shown_done = words.find("video saved") != std::string::npos;
    return shown_done;
  });
  check(shown_done, "replays tab: the done notice is shown (" + words + ")");
  const std::uint64_t expected = game.value().played_frames;
  const auto probe = yvex::run_for_output({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                           "-show_entries", "stream=nb_read_frames", "-of", "default=noprint_wrappers=1",
                                           video_file.string()},
                                          1 << 12);
  // The video holds every frame the replay's playback plays, as Watch shows it.
  std::uint64_t counted = 0;
  if (probe && probe->starts_with("nb_read_frames=")) counted = std::strtoull(probe->c_str() + 15, nullptr, 10);
  std::printf("figure: the video holds %llu frames; the replay plays %llu\n", static_cast<unsigned long long>(counted),
              static_cast<unsigned long long>(expected));
  check(expected > 0 && counted == expected,
        "replays tab: ffprobe counts the played frames in the video (" + probe.value_or("no answer") + ")");
  // Watch: the row under the toolbar, confirmed, starts the game on the replay.
  paced_press(d, w, XK_Down);
  check(press_until_logged(d, w, pid, err, XK_Return, "first present after ", 10),
        "replays tab: Watch starts the game (first present logged)");
  check(press_until_logged(d, w, pid, err, XK_F5, "replay transport: ", 10),
        "replays tab: F5 in the game started by Watch changes the replay transport");
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "replays tab: exit status 0 after SIGTERM");
}

}  // namespace yvex_e2e
