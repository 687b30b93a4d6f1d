// ---- the launcher ----
#include "common.hpp"
#include "launcher_render.hpp"

namespace yvex_e2e {

// The launcher on the demo folder: its panel at known points, Enter on Play starts the game
// (its first present follows); without a game folder it opens on its main screen, no dialog.
void launcher_runs(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                   std::vector<std::string> env) {
  const fs::path err = work / "run-launcher.err";
  // The pointer off the window: the window's frames and the off-screen one show no hover.
  pointer_away(d);
  const std::vector<std::string> args{demo.string(), "--save-dir", (work / "save-launcher").string()};
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = spawn(argv, env, err);
  const Window w = wait_window(d, pid, Clock::now());
  check(w != 0, "launcher: window found");
  Grab g;
  const bool up = w && wait_until(pid, std::chrono::seconds(60), [&] {
    g = grab(d, w);
    return !g.rgba.empty() && holds_colour(g, kLauncherPanel) && !uniform(g);
  });
  check(up, "launcher: the window shows the launcher");
  if (up) {
    // The same frame off screen, from the same settings and folders: the tab bar as drawn
    // (tight), and the whole window (the title picture arrives some frames after the first).
    const LauncherReference ref =
        launcher_reference(reference_config(args, env), yvex::LauncherTab::Settings, g.width, g.height, env);
    check(!ref.picture.rgba.empty(), "launcher: the off-screen render was made " + ref.error);
    check(!ref.tab_bar.empty(), "launcher: the off-screen render reports the tab bar's rectangle");
    PictureMatch bar, whole;
    (void)wait_until(pid, std::chrono::seconds(20), [&] {
      g = grab(d, w);
      bar = compare_pictures(g, ref.picture, kFrameTolerance, kTabBarShare, ref.tab_bar);
      whole = compare_pictures(g, ref.picture, kFrameTolerance, kFrameShare);
      return bar.same && whole.same;
    });
    bar = match_reference(g, ref.picture, work, "launcher-tabbar", kFrameTolerance, kTabBarShare, ref.tab_bar);
    whole = match_reference(g, ref.picture, work, "launcher-frame", kFrameTolerance, kFrameShare);
    check(bar.same, "launcher: the tab bar matches the off-screen render (" + bar.what() + ")");
    check(whole.same, "launcher: the window matches the off-screen render (" + whole.what() + ")");
    std::printf("figure: launcher window against its off-screen render: tab bar %s, whole %s\n", bar.what().c_str(),
                whole.what().c_str());
    std::printf("figure: the title picture came %.0f ms after the launcher's first frame (off screen, %s)\n",
                ref.title_wait_ms, ref.error.empty() ? "shown" : ref.error.c_str());
    const bool play_listed = !ref.targets.empty() && ref.targets.front().name == "Play" && !ref.targets.front().empty();
    check(play_listed, "launcher: the off-screen render's first focus target is Play with its rectangle");

    yvex::RgbaPicture pic{g.width, g.height, g.rgba};
    (void)yvex::write_shot_file(work / "launcher.png", pic);
    // The panel right of the picture column: near the right edge, halfway down, and under the
    // tab bar's row at the bottom right.
    const Rgb right = at(g.rgba, g.width, static_cast<int>(g.width) - 4, static_cast<int>(g.height) / 2);
    const Rgb low = at(g.rgba, g.width, static_cast<int>(g.width) - 4, static_cast<int>(g.height) - 4);
    const Rgb panel{kLauncherPanel[0], kLauncherPanel[1], kLauncherPanel[2]};
    check(close(right, panel) && close(low, panel), "launcher: the panel colour at known points " + text(right) + text(low));
    check(read_text(err).find("first present after ") == std::string::npos, "launcher: no game before Play");
  }
  check(w && press_until_logged(d, w, pid, err, XK_Return, "first present after ", 10),
        "launcher: Enter on Play starts the game (first present logged)");
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "launcher: exit status 0 after SIGTERM");

  const fs::path cfg = work / "config-nofolder";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  const fs::path err2 = work / "run-launcher-nofolder.err";
  const pid_t bare = spawn({program}, env, err2);
  const Window w2 = wait_window(d, bare, Clock::now());
  Grab g2;
  const bool main_up = w2 && wait_until(bare, std::chrono::seconds(60), [&] {
    g2 = grab(d, w2);
    return !g2.rgba.empty() && holds_colour(g2, kLauncherPanel) && !uniform(g2);
  });
  check(main_up, "launcher without a game folder: the main screen is up");
  check(find_box(d, DefaultRootWindow(d)) == 0, "launcher without a game folder: no dialog");
  if (main_up) {
    yvex::RgbaPicture pic{g2.width, g2.height, g2.rgba};
    (void)yvex::write_shot_file(work / "launcher-nofolder.png", pic);
  }
  if (w2) {
    send_key(d, w2, XK_Escape, true);
    send_key(d, w2, XK_Escape, false);
  }
  const auto code2 = bare > 0 ? wait_exit(bare, std::chrono::seconds(20)) : std::nullopt;
  check(code2 && *code2 == 0, "launcher without a game folder: Escape ends it with status 0");
}

}  // namespace yvex_e2e
