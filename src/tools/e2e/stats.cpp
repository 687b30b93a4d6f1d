// ---- the Stats tab after a game ----
#include "common.hpp"
#include "launcher_render.hpp"

namespace yvex_e2e {

// A game started from the title, played a few seconds and closed leaves its start and its end
// (reason quit) in stats.jsonl; the launcher started next on that save folder shows the run on
// its Stats tab, which the statistics view read from the same files counts.
void stats_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
               std::vector<std::string> env) {
  const fs::path cfg = work / "config-stats", save = work / "save-stats", err = work / "run-stats-game.err";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  const pid_t game = spawn({program, demo.string(), "--no-launcher", "--save-dir", save.string()}, env, err);
  const Window gw = game > 0 ? wait_window(d, game, Clock::now()) : 0;
  check(gw != 0, "stats run: the game's window found");
  if (gw) {
    check(wait_until(game, std::chrono::seconds(60), [&] { return read_text(err).find("scene 0 -> 1 ") != std::string::npos; }),
          "stats run: the title screen is reached");
    check(press_until_logged(d, gw, game, err, XK_z, "yvex_core::gamemgr] stage 0 start", 8),
          "stats run: Z from the title starts the first stage");
    check(wait_for_moving_picture(d, gw, game, err, std::chrono::seconds(30)).ready, "stats run: the stage moves");
    check(wait_pictures(d, gw, game, 120), "stats run: a few seconds of play");
  }
  if (game > 0) ::kill(game, SIGTERM);
  const auto code = game > 0 ? wait_exit(game, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "stats run: the game closed by SIGTERM exits with status 0");
  const std::string lines = read_text(save / "stats.jsonl");
  check(count_in(lines, "\"ev\":\"start\"") == 1 && count_in(lines, "\"ev\":\"end\"") == 1 &&
            lines.find("\"reason\":\"quit\"") != std::string::npos,
        "stats run: stats.jsonl holds one start and one end with reason quit");
  yvex::StatsSources sources;
  sources.save_dir = save;
  sources.game_dir = demo;
  const yvex::StatsView view = yvex::load_stats_from(sources);
  const bool one_run = view.run_count == 1 && view.last_runs.size() == 1 && view.last_runs[0].end == 3 &&
                       view.total_frames > 0 && view.total_frames == view.last_runs[0].frames;
  check(one_run, "stats run: the statistics view counts one closed run with its play time (" +
                     std::to_string(view.run_count) + " runs, " + std::to_string(view.total_frames) + " frames)");
  if (one_run) {
    std::printf("figure: the run scored %s in %s\n", yvex::group_digits(view.last_runs[0].score).c_str(),
                yvex::play_time_text(view.total_frames).c_str());
  }

  const fs::path err2 = work / "run-stats-launcher.err";
  pointer_away(d);
  const std::vector<std::string> args{demo.string(), "--save-dir", save.string()};
  const pid_t pid = spawn({program, args[0], args[1], args[2]}, env, err2);
  const Window w = pid > 0 ? wait_window(d, pid, Clock::now()) : 0;
  Grab g;
  const bool up = w && wait_until(pid, std::chrono::seconds(60), [&] {
    g = grab(d, w);
    return !g.rgba.empty() && holds_colour(g, kLauncherPanel) && !uniform(g);
  });
  check(up, "stats run: the launcher is up");
  if (up) {
    // E twice: Settings, Replays, Statistics. The launcher draws a frame for each key.
    for (int i = 0; i < 2; ++i) {
      const Grab before = grab(d, w);
      send_key(d, w, XK_e, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      send_key(d, w, XK_e, false);
      (void)wait_until(pid, std::chrono::seconds(5), [&] { return changed_share(before, grab(d, w)) > 0.001; });
    }
    // The launcher logs no first present: its picture is read as it stands, until the words are
    // all there or 20 s have passed.
    // (The run count's "1" reads as "l" in the serif face; the play time reads true.)
    const std::vector<std::string> words{"Play time " + yvex::play_time_text(view.total_frames), "Refresh",
                                         "Runs by character and difficulty", "Deaths and bombs per stage"};
    std::vector<std::string> missing = words;
    std::string read;
    (void)wait_until(pid, std::chrono::seconds(20), [&] {
      g = grab(d, w);
      read = read_words(g, work / "stats-tab-x2.png", false);
      missing = missing_words(read, words);
      return missing.empty();
    });
    (void)yvex::write_shot_file(work / "stats-tab.png", yvex::RgbaPicture{g.width, g.height, g.rgba});
    check(missing.empty(), "stats run: the Stats tab read by tesseract holds " + joined(words) +
                               (missing.empty() ? "" : " (missing " + joined(missing) + "; it read \"" + read + "\")"));
    // The tab drawn off screen from the same files: the window shows the same frame.
    const LauncherReference ref =
        launcher_reference(reference_config(args, env), yvex::LauncherTab::Statistics, g.width, g.height, env);
    check(!ref.picture.rgba.empty(), "stats run: the off-screen render of the Stats tab was made " + ref.error);
    PictureMatch m;
    (void)wait_until(pid, std::chrono::seconds(10), [&] {
      g = grab(d, w);
      m = compare_pictures(g, ref.picture, kFrameTolerance, kFrameShare);
      return m.same;
    });
    m = match_reference(g, ref.picture, work, "stats-tab", kFrameTolerance, kFrameShare);
    check(m.same, "stats run: the window's Stats tab matches its off-screen render (" + m.what() + ")");
    std::printf("figure: the Stats tab against its off-screen render: %s\n", m.what().c_str());
  }
  if (w) {
    send_key(d, w, XK_Escape, true);
    send_key(d, w, XK_Escape, false);
  }
  const auto code2 = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code2 && *code2 == 0, "stats run: Escape ends the launcher with status 0");
}

}  // namespace yvex_e2e
