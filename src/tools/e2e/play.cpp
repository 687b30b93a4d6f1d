// ---- the demo played as a person plays it ----
#include "common.hpp"

namespace yvex_e2e {

namespace {

std::size_t distinct_colours(const Grab& g) {
  std::vector<std::uint32_t> c;
  c.reserve(g.rgba.size() / 4);
  for (std::size_t i = 0; i + 3 < g.rgba.size(); i += 4) {
    c.push_back(std::uint32_t{g.rgba[i]} << 16 | std::uint32_t{g.rgba[i + 1]} << 8 | g.rgba[i + 2]);
  }
  std::sort(c.begin(), c.end());
  return static_cast<std::size_t>(std::unique(c.begin(), c.end()) - c.begin());
}

// The window's picture once the game stands still (two grabs 100 ms apart alike: a menu over a
// stopped game) and `ready` holds for it.
Shown wait_for_still_picture(Display* d, Window w, pid_t pid, const fs::path& err,
                             const std::function<bool(const Grab&)>& ready,
                             std::chrono::seconds limit = std::chrono::seconds(30)) {
  Grab last;
  return wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    const bool still = !last.rgba.empty() && changed_share(last, g) == 0.0;
    last = g;
    return still && ready(g);
  }, limit);
}

// The menus' words as the demo folder paints them. The title's locked entries (Extra Start and
// Spell Practice, on a fresh record) are drawn in the menu's dark grey and are not read.
const std::vector<std::string> kTitleMenuWords{"Start", "Practice Start", "Replay", "Records", "Music Room", "Options", "Quit"};
const std::vector<std::string> kPauseMenuWords{"Paused", "Resume game", "Return to title", "Restart"};

const std::vector<std::string> kContinueMenuWords{"Continue?", "Yes, continue", "No, give up"};

// Reads the window until the words are all there (the menu fades in) or 20 s have passed; the
// last picture and what was read are kept in the work folder.
void check_legible(Display* d, Window w, pid_t pid, const fs::path& err, const fs::path& work, const std::string& name,
                   const std::vector<std::string>& words) {
  std::vector<std::string> missing = words;
  std::string read;
  Grab last;
  (void)wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    last = g;
    // A word counts when either reading holds it: the plain one keeps bright words on bright
    // parts of a picture, the lifted one the dimmed entries on dark parts.
    read = read_words(g, work / (name + "-x2.png"), false);
    missing = missing_words(read, words);
    if (missing.empty()) return true;
    const std::string lifted = read_words(g, work / (name + "-x2-lifted.png"), true);
    read += " | " + lifted;
    missing = missing_words(lifted, missing);
    return missing.empty();
  }, std::chrono::seconds(20));
  if (!last.rgba.empty()) (void)yvex::write_shot_file(work / (name + ".png"), yvex::RgbaPicture{last.width, last.height, last.rgba});
  std::ofstream(work / (name + ".txt")) << read << "\n";
  check(missing.empty(), "the " + name + " read by tesseract holds " + joined(words) +
                             (missing.empty() ? "" : " (missing " + joined(missing) + "; it read \"" + read + "\")"));
}

// F11 without a window manager: the window cannot become fullscreen and keeps its size, and the
// picture must keep following the window (not be drawn for the screen's size); a second F11
// gives the window back as it was.
void check_fullscreen_keys(Display* d, Window w, pid_t pid, const fs::path& err) {
  const Grab before = grab(d, w);
  for (const bool on : {true, false}) {
    const std::string state = on ? "on" : "off";
    const std::size_t lines = count_in(read_text(err), "yvex::app] window: ");
    const bool seen = hold_key_until(d, w, pid, XK_F11, std::chrono::seconds(20), [&] {
      return count_in(read_text(err), "yvex::app] window: ") > lines;
    });
    check(seen, "F11 (" + state + "): the window's size change reached the program");
    const Shown s = wait_for_picture(d, w, pid, err, [&](const Grab& g) { return changed_share(before, g) < 0.1; },
                                     std::chrono::seconds(10));
    check(s.picture.width == before.width && s.picture.height == before.height,
          "F11 (" + state + "): the window keeps its size " + std::to_string(before.width) + " x " +
              std::to_string(before.height));
    check(s.ready, "F11 (" + state + "): the picture still fills the window as before (" +
                       std::to_string(static_cast<int>(changed_share(before, s.picture) * 100)) + "% changed)");
  }
  const std::string log = read_text(err);
  const auto last = log.rfind("yvex::app] window: ");
  check(last != std::string::npos && log.substr(last, log.find('\n', last) - last).ends_with(
                                         "says " + std::to_string(before.width) + "x" + std::to_string(before.height) + ")"),
        "after the second F11 the window library has the window's size again");
}

// The 60-byte yvex.cfg of the defaults with one life: the first death ends the game.
void write_one_life_config(const fs::path& folder) {
  fs::create_directories(folder);
  yvex_core::GameConfig c = yvex_core::default_game_config(false);
  c.lives = 0;
  const auto record = yvex_core::encode_config_record(c);
  std::ofstream(folder / "yvex.cfg", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
}

// Shooting all the way from the middle of the field, until the ship is hit: the chain of enemies
// that crosses the field above it is shot down, and brings the score into the high-score table.
bool shoot_until_death(Display* d, Window w, pid_t pid, const fs::path& err) {
  send_key(d, w, XK_z, true);
  const bool died = wait_until(pid, std::chrono::seconds(120), [&] {
    return read_text(err).find("yvex_core::player] player death at frame") != std::string::npos;
  });
  send_key(d, w, XK_z, false);
  return died;
}

// One press of a key on a screen that changes every frame (the name grid's cursor pulses): down
// until two new pictures have come, so that a logic frame saw it down, then up until two more,
// so that the next press of the same key is a new one. Held this briefly it never repeats (the
// game repeats a key held for half a second).
bool tap_key(Display* d, Window w, pid_t pid, KeySym key) {
  const bool seen = hold_key_until(d, w, pid, key, std::chrono::seconds(3), two_new_pictures(d, w));
  (void)wait_until(pid, std::chrono::seconds(3), two_new_pictures(d, w));
  return seen;
}

// The keys from one cell of the name grid to another, the fewest, found with the game's own
// moves of the grid's cursor (rows wrap, the blank cell is passed over).
std::vector<KeySym> grid_path(int from, int to) {
  constexpr std::array<KeySym, 4> kKeys{XK_Up, XK_Down, XK_Left, XK_Right};
  std::array<int, 96> came{}, by{};
  came.fill(-1);
  came[static_cast<std::size_t>(from)] = from;
  std::vector<int> queue{from};
  for (std::size_t at = 0; at < queue.size(); ++at) {
    for (int dir = 0; dir < 4; ++dir) {
      const int next = yvex_core::name_grid_move(queue[at], dir);
      if (next < 0 || next > 95 || came[static_cast<std::size_t>(next)] >= 0) continue;
      came[static_cast<std::size_t>(next)] = queue[at];
      by[static_cast<std::size_t>(next)] = dir;
      queue.push_back(next);
    }
  }
  std::vector<KeySym> keys;
  for (int c = to; c != from && came[static_cast<std::size_t>(c)] >= 0; c = came[static_cast<std::size_t>(c)]) {
    keys.insert(keys.begin(), kKeys[static_cast<std::size_t>(by[static_cast<std::size_t>(c)])]);
  }
  return keys;
}

// The grid cell the game last logged for its name entry's cursor ("cursor on cell N").
std::optional<int> grid_cell(const std::string& log) {
  static const std::string kText = ", cursor on cell ";
  const auto at = log.rfind(kText);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(log.c_str() + at + kText.size());
}

// Types a name on the name grid, the cursor standing on `cell`: to each letter's cell of the
// game's grid and Z.
void type_on_grid(Display* d, Window w, pid_t pid, const std::string& name, int cell) {
  for (const char c : name) {
    const auto at = std::find(yvex_core::kNameGrid.begin(), yvex_core::kNameGrid.end(), c);
    const int to = static_cast<int>(at - yvex_core::kNameGrid.begin());
    for (const KeySym k : grid_path(cell, to)) (void)tap_key(d, w, pid, k);
    (void)tap_key(d, w, pid, XK_z);
    cell = to;
  }
}

// The entry the title menu's cursor stands on, as the game last logged it after `from`.
std::optional<int> title_cursor(const std::string& log, std::size_t from) {
  static const std::string kLine = "yvex_core::menu] title menu: cursor on entry ";
  const auto at = log.rfind(kLine);
  if (at == std::string::npos || at < from) return std::nullopt;
  return std::atoi(log.c_str() + at + kLine.size());
}

// The title's "Replay" entry (its fifth): the entries before it that the records lock (Extra
// Start, Spell Practice) are passed over by the cursor, so the keys to it are found by stepping
// down and reading where the game says the cursor went.
constexpr int kReplayEntry = 4;

// The name the player enters in the high-score table; the replay takes it over.
const std::string kPlayerName = "NIGHTOWL";

// From the title after the game: Down to "Replay", Z, and the replay list read.
void check_replay_listed(Display* d, Window w, pid_t pid, const fs::path& err, const fs::path& work, std::size_t from) {
  std::optional<int> cursor;
  check(wait_until(pid, std::chrono::seconds(30), [&] { return (cursor = title_cursor(read_text(err), from)).has_value(); }),
        "the title menu says where its cursor stands");
  std::string path = cursor ? std::to_string(*cursor) : "?";
  for (int moves = 0; cursor && *cursor != kReplayEntry && moves < 9; ++moves) {
    (void)press_until_logged(d, w, pid, err, XK_Down, "yvex_core::menu] title menu: cursor on entry ", 4);
    cursor = title_cursor(read_text(err), from);
    path += " -> " + (cursor ? std::to_string(*cursor) : "?");
  }
  check(cursor == kReplayEntry, "Down moves the title's cursor to \"Replay\" (entries " + path + ")");
  check(press_until_logged(d, w, pid, err, XK_z, "yvex_core::menu] replay list: ", 8), "Z on \"Replay\" opens the replay list");
  const std::string log = read_text(err);
  const auto at = log.rfind("yvex_core::menu] replay list: ");
  const int listed = at == std::string::npos ? 0 : std::atoi(log.c_str() + at + std::strlen("yvex_core::menu] replay list: "));
  check(listed == 1, "the replay list holds the saved replay (" + std::to_string(listed) + " listed)");
  check_legible(d, w, pid, err, work, "replay list", {"Name", "Date", "Player", "No.01", kPlayerName, "Normal"});
}

// The high-score entry: the name typed on the grid, the table read while it shows the name, the
// entry closed on its end key, and the final page read for the table that must have gone.
void enter_high_score_name(Display* d, Window w, pid_t pid, const fs::path& err, const fs::path& work) {
  check(wait_until(pid, std::chrono::seconds(30),
                   [&] { return read_text(err).find("yvex_core::result] high-score entry opened") != std::string::npos; }),
        "the game's score enters the high-score table: the name entry opens");
  // The entry listens after ten frames; its cursor starts where the game says.
  (void)wait_pictures(d, w, pid, 20);
  const Grab empty = grab(d, w);
  if (!empty.rgba.empty()) (void)yvex::write_shot_file(work / "name-entry.png", yvex::RgbaPicture{empty.width, empty.height, empty.rgba});
  type_on_grid(d, w, pid, kPlayerName, grid_cell(read_text(err)).value_or(0));
  check_legible(d, w, pid, err, work, "name entry", {kPlayerName});
  // Eight letters put the cursor on the end key.
  const bool entered =
      press_until_logged(d, w, pid, err, XK_z, "yvex_core::result] high-score entry closed: name \"" + kPlayerName + "\"", 4);
  const std::string log = read_text(err);
  const auto closed = log.rfind("high-score entry closed: ");
  check(entered, "the name typed on the grid is entered: \"" + kPlayerName + "\" (the log has " +
                     (closed == std::string::npos ? std::string("none") : log.substr(closed, log.find('\n', closed) - closed)) + ")");
  const Shown page = wait_for_picture(d, w, pid, err, [&](const Grab& g) { return changed_share(empty, g) > 0.05; },
                                      std::chrono::seconds(10));
  (void)wait_pictures(d, w, pid, 30);
  const Grab final_page = grab(d, w);
  if (!final_page.rgba.empty()) {
    (void)yvex::write_shot_file(work / "final-page.png", yvex::RgbaPicture{final_page.width, final_page.height, final_page.rgba});
    const std::string read = read_words(final_page, work / "final-page-x2.png", false);
    std::ofstream(work / "final-page.txt") << read << "\n";
    check(page.ready && !missing_words(read, {"Score"}).size() && missing_words(read, {kPlayerName}).size() == 1,
          "the final page shows alone: its rows read, the score table with the name gone (read \"" + read + "\")");
  }
}

}  // namespace

// Title, Z into the first stage, Escape: the pause menu; Z resumes; shooting until a death ends
// the one life, the continue menu shows and Z answers it; the score enters the high-score table
// under a typed name, the replay is saved, and the title's "Replay" lists it. The menus are read
// with OCR, F11 is tried at the title, and the stage's picture must be a real one (many colours).
void play_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
              std::vector<std::string> env) {
  const fs::path cfg = work / "config-play", save = work / "save-play", err = work / "run-play.err";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  write_one_life_config(save);
  const auto t0 = Clock::now();
  const pid_t pid = spawn({program, demo.string(), "--no-launcher", "--save-dir", save.string()}, env, err);
  check(pid > 0, "play run: program started");
  const Window w = pid > 0 ? wait_window(d, pid, t0) : 0;
  check(w != 0, "play run: its window found");
  if (w) {
    check(wait_until(pid, std::chrono::seconds(60), [&] { return read_text(err).find("scene 0 -> 1 ") != std::string::npos; }),
          "the title screen is reached");
    check_legible(d, w, pid, err, work, "title menu", kTitleMenuWords);
    check_fullscreen_keys(d, w, pid, err);

    check(press_until_logged(d, w, pid, err, XK_z, "yvex_core::gamemgr] stage 0 start", 8),
          "Z from the title starts the first stage");
    // The stage is on screen once the picture moves on from the loading screen (which shows the
    // team choice it copied) and keeps moving: a second of new pictures.
    const Grab loading = grab(d, w);
    int moving = 0;
    Grab last_seen = loading;
    const Shown stage = wait_for_picture(d, w, pid, err, [&](const Grab& g) {
      if (g.rgba != last_seen.rgba) ++moving;
      last_seen = g;
      return moving >= 30 && changed_share(loading, g) > 0.2 && distinct_colours(g) > 64;
    }, std::chrono::seconds(30));
    if (!stage.picture.rgba.empty()) {
      (void)yvex::write_shot_file(work / "stage.png", yvex::RgbaPicture{stage.picture.width, stage.picture.height, stage.picture.rgba});
    }
    check(stage.ready, "the stage's picture has more than 64 colours (" + std::to_string(distinct_colours(stage.picture)) + ")");

    const Grab before = grab(d, w);
    check(press_until_logged(d, w, pid, err, XK_Escape, "yvex_core::ascii] pause menu opened", 8),
          "Escape in the stage opens the pause menu");
    const Shown paused = wait_for_still_picture(d, w, pid, err, [&](const Grab& g) { return changed_share(before, g) > 0.01; });
    check(paused.ready, "the game stops and the picture differs from the frame before (the pause menu shows)");
    check_legible(d, w, pid, err, work, "pause menu", kPauseMenuWords);
    check(press_until_logged(d, w, pid, err, XK_z, "yvex_core::ascii] pause menu closed: resume", 8),
          "Z in the pause menu resumes the game");
    check(wait_for_moving_picture(d, w, pid, err, std::chrono::seconds(30)).ready, "the game moves again");

    check(shoot_until_death(d, w, pid, err), "the player dies (the stage's enemies fire)");
    check(wait_until(pid, std::chrono::seconds(30),
                     [&] { return read_text(err).find("yvex_core::ascii] continue menu opened") != std::string::npos; }),
          "the one life lost: the continue menu opens");
    const Shown asked = wait_for_still_picture(d, w, pid, err, [](const Grab&) { return true; });
    if (!asked.picture.rgba.empty()) {
      (void)yvex::write_shot_file(work / "continue.png", yvex::RgbaPicture{asked.picture.width, asked.picture.height, asked.picture.rgba});
    }
    check(asked.ready, "the continue menu stands over the stopped game");
    check_legible(d, w, pid, err, work, "continue menu", kContinueMenuWords);
    // The menu opens on its second entry, "No, give up": giving up ends the game without a
    // continue, whose replay can be saved. The menu takes keys after half a second; until then
    // Z is pressed again.
    check(press_until_logged(d, w, pid, err, XK_z, "yvex_core::ascii] continue menu closed: give up", 8),
          "Z answers the continue menu on its lit entry, \"No, give up\"");
    check(wait_until(pid, std::chrono::seconds(30),
                     [&] { return read_text(err).find("yvex_core::supervisor] scene 2 -> 6 ") != std::string::npos; }),
          "the game ends on the result screen");
    enter_high_score_name(d, w, pid, err, work);
    // Z on the final page, on the save question's lit "Yes" and on the first slot; the replay's
    // name entry starts with the name just entered: its cursor goes to the end key (cell 95),
    // which Z takes.
    check(press_until_logged(d, w, pid, err, XK_z, "yvex_core::result] replay save: slot 1 chosen", 24),
          "Z leaves the final page, answers the save question and takes the first slot");
    (void)wait_pictures(d, w, pid, 40);  // the replay's name entry listens after 30 frames
    for (const KeySym k : grid_path(grid_cell(read_text(err)).value_or(0), 95)) (void)tap_key(d, w, pid, k);
    check(press_until_logged(d, w, pid, err, XK_z, "yvex_core::replay] replay saved to replay/yvx_01.rpy", 4),
          "the cursor on the end key, Z ends the replay's name entry: the replay is saved");
    check(fs::exists(save / "replay" / "yvx_01.rpy"), "the replay file is in the save folder");
    std::optional<std::size_t> back;
    check(wait_until(pid, std::chrono::seconds(30), [&] {
            const std::string log = read_text(err);
            const auto at = log.find("yvex_core::supervisor] scene 6 -> 1 ");
            if (at != std::string::npos) back = at;
            return back.has_value();
          }),
          "the result screen returns to the title");
    if (back) check_replay_listed(d, w, pid, err, work, *back);
  }
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "play run: exit status 0 after SIGTERM");
  const std::string stats = read_text(save / "stats.jsonl");
  check(stats.find("\"ev\":\"death\"") != std::string::npos, "stats.jsonl records the death");
  // The records kept: the name in the stored high-score table.
  const std::string stored = read_text(save / "score.dat");
  const auto scores = yvex_formats::read_score_file(
      std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()), std::nullopt);
  bool named = false;
  std::uint32_t points = 0;
  for (const auto& r : scores.ok() ? scores.value().high_scores : std::vector<yvex_formats::HighScoreRecord>{}) {
    if (yvex_formats::is_real_high_score(r) && yvex_formats::high_score_name(r).starts_with(kPlayerName)) {
      named = true;
      points = yvex_formats::high_score_value(r);
    }
  }
  check(named, "score.dat's high-score table holds \"" + kPlayerName + "\" (" + std::to_string(points) + " points)");
  std::printf("figure: play run took %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
}

void damaged_archive_runs(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                          std::vector<std::string> env) {
  const fs::path bad = work / "damaged", cfg = work / "config-damaged";
  fs::create_directories(bad);
  fs::copy_file(demo / "lyrix.dat", bad / "lyrix.dat", fs::copy_options::overwrite_existing);
  std::ofstream(bad / "yvex.dat", std::ios::binary) << "PBGZ" << std::string(60, '\x5a');
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  for (const bool by_signal : {true, false}) {
    const std::string how = by_signal ? "SIGTERM" : "OK";
    const fs::path err = work / (std::string("run-damaged-") + (by_signal ? "term" : "ok") + ".err");
    const pid_t pid = spawn({program, bad.string(), "--no-launcher"}, env, err);
    // A start that fails with a renderer shows the launcher's failure screen, not a box.
    const Window w = wait_window(d, pid, Clock::now());
    const bool shown = w && wait_until(pid, std::chrono::seconds(60), [&] {
      return fs::exists(cfg / "yvex" / "last_error.txt") && holds_colour(grab(d, w), kLauncherPanel);
    });
    check(shown, "damaged yvex.dat (" + how + "): the failure screen is up");
    check(find_box(d, DefaultRootWindow(d)) == 0, "damaged yvex.dat (" + how + "): no error box");
    const std::string report = read_text(cfg / "yvex" / "last_error.txt");
    check(report.find((bad / "yvex.dat").string() + ": bad PBGZ header") != std::string::npos,
          "damaged yvex.dat: the report names the file");
    if (by_signal) {
      if (pid > 0) ::kill(pid, SIGTERM);
    } else if (w) {
      // The failure screen's Quit. Under load the first press can come before the window takes
      // keys, so it is pressed again until the program ends.
      (void)wait_until(pid, std::chrono::seconds(20), [&] {
        send_key(d, w, XK_Escape, true);
        send_key(d, w, XK_Escape, false);
        return wait_until(pid, std::chrono::seconds(2), [&] { return has_ended(pid); });
      });
    }
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
    check(code.has_value(), "damaged yvex.dat (" + how + "): the program ends");
    check(code && *code == 0, "damaged yvex.dat (" + how + "): exit status 0 after the failure screen");
  }
}

}  // namespace yvex_e2e
