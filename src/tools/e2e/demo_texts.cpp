// ---- the demo's words: a bomb's name and the records' statistics, read from the window ----
#include <regex>

#include "common.hpp"

namespace yvex_e2e {

namespace {

// A built-in text's key where words belong ("[stats.run_time]", "[bomb.0.bomb]"): dotted words
// in brackets (tesseract reads a bracket as one of a few marks).
std::string text_key_in(const std::string& read) {
  static const std::regex key(R"([\[\(\{|] ?[a-z0-9_]+(\.[a-z0-9_]+)+ ?[\]\)\}|])");
  std::smatch m;
  return std::regex_search(read, m, key) ? m.str() : std::string();
}

struct Session {
  pid_t pid = -1;
  Window w = 0;
};

Session start_demo(Display* d, const std::string& program, const fs::path& demo, const fs::path& save,
                   const std::vector<std::string>& env, const fs::path& err) {
  Session s;
  s.pid = spawn({program, demo.string(), "--no-launcher", "--language", "en", "--save-dir", save.string()}, env, err);
  s.w = s.pid > 0 ? wait_window(d, s.pid, Clock::now()) : 0;
  const bool title = s.w && wait_until(s.pid, std::chrono::seconds(60), [&] {
    return read_text(err).find("scene 0 -> 1 ") != std::string::npos;
  });
  check(title, "demo texts: the title screen is reached");
  check(read_text(err).find("pack yvex-demo-en (en) mounted") != std::string::npos,
        "demo texts: the English session mounts the demo's pack from the game folder's packs");
  return s;
}

void stop(Session& s) {
  if (s.pid > 0) ::kill(s.pid, SIGTERM);
  if (s.pid > 0) (void)wait_exit(s.pid, std::chrono::seconds(20));
}

// Reads the window until `words` are read (or `limit` has passed, or `pictures` have been read
// when that is not 0); the picture and what was read are kept; fails on any text key read on
// the way.
void read_until(Display* d, const Session& s, const fs::path& err, const fs::path& work, const std::string& name,
                const std::vector<std::string>& words, int pictures = 0) {
  std::vector<std::string> missing = words;
  std::string read, key;
  Grab last;
  int seen = 0;
  (void)wait_for_picture(d, s.w, s.pid, err, [&](const Grab& g) {
    if (!last.rgba.empty() && g.rgba == last.rgba) return false;
    last = g;
    ++seen;
    read = read_words(g, work / (name + "-x2.png"), false);
    if (key.empty()) key = text_key_in(read);
    missing = missing_words(read, missing);
    return missing.empty() && (pictures == 0 || seen >= pictures);
  }, std::chrono::seconds(20));
  if (!last.rgba.empty()) (void)yvex::write_shot_file(work / (name + ".png"), yvex::RgbaPicture{last.width, last.height, last.rgba});
  check(missing.empty(), "demo texts: the " + name + " reads " + joined(words) + " (read: " + read + ")");
  check(key.empty(), "demo texts: no text key on the " + name + (key.empty() ? "" : " (read \"" + key + "\")"));
}

// The pictures the window shows next, each new one kept as it comes, until `n` are kept (or the
// program ends, or a minute has passed).
std::vector<Grab> keep_new_pictures(Display* d, const Session& s, std::size_t n) {
  std::vector<Grab> kept{grab(d, s.w)};
  (void)wait_until(s.pid, std::chrono::seconds(60), [&] {
    Grab now = grab(d, s.w);
    if (!now.rgba.empty() && now.rgba != kept.back().rgba) kept.push_back(std::move(now));
    return kept.size() > n;
  });
  kept.erase(kept.begin());
  return kept;
}

// Reads kept pictures until one reads every one of `words`: every `stride`-th first, then the
// others; the last picture read is kept; fails on any text key read on the way.
void read_kept(const std::vector<Grab>& pictures, std::size_t stride, const fs::path& work, const std::string& name,
               const std::vector<std::string>& words) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < pictures.size(); i += stride) order.push_back(i);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (i % stride != 0) order.push_back(i);
  }
  std::vector<std::string> missing = words;
  std::string read, key;
  const Grab* last = nullptr;
  for (std::size_t i : order) {
    last = &pictures[i];
    read = read_words(*last, work / (name + "-x2.png"), false);
    if (key.empty()) key = text_key_in(read);
    missing = missing_words(read, words);
    if (missing.empty()) break;
  }
  if (last) (void)yvex::write_shot_file(work / (name + ".png"), yvex::RgbaPicture{last->width, last->height, last->rgba});
  check(!pictures.empty() && missing.empty(),
        "demo texts: the " + name + " reads " + joined(words) + " (read: " + read + ")");
  check(key.empty(), "demo texts: no text key on the " + name + (key.empty() ? "" : " (read \"" + key + "\")"));
}

}  // namespace

// The demo folder as a newcomer plays it: the first stage, one bomb, whose name the window
// shows under the ship; then the title's Records and their Statistics page. Both read by
// tesseract, with words where the built-in texts would show their keys.
void demo_texts_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                    const std::vector<std::string>& env) {
  const fs::path save = work / "save-demo-texts";
  {
    const fs::path err = work / "run-demo-bomb.err";
    Session s = start_demo(d, program, demo, save, env, err);
    if (s.w) {
      check(press_until_logged(d, s.w, s.pid, err, XK_z, "yvex_core::gamemgr] stage 0 start", 8),
            "demo texts: Z from the title starts the first stage");
      check(wait_for_moving_picture(d, s.w, s.pid, err, std::chrono::seconds(30)).ready, "demo texts: the stage moves");
      // At once, by the game's own word that the bomb started: on a loaded machine the window
      // shows fewer of the game's frames, and a wait counted in pictures ran into the boss's
      // dialogue, where X bombs nothing.
      check(press_until_logged(d, s.w, s.pid, err, XK_x, "yvex_core::player] bomb ", 8), "demo texts: X bombs");
      // The bomb's name under the ship ("… Sign "…""). It shows for a few seconds of the game,
      // and on a loaded machine a reading takes seconds of its own: the pictures are kept as
      // they come and read afterwards.
      read_kept(keep_new_pictures(d, s, 48), 6, work, "bomb", {"Sign"});
    }
    stop(s);
  }
  {
    const fs::path err = work / "run-demo-records.err";
    Session s = start_demo(d, program, demo, save, env, err);
    if (s.w) {
      // Down to Records: the entries the records lock are passed over.
      const auto cursor = [&] {
        const std::string log = read_text(err);
        const std::string mark = "title menu: cursor on entry ";
        const auto at = log.rfind(mark);
        return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + mark.size());
      };
      bool on_records = false;
      for (int i = 0; i < 8 && !on_records; ++i) {
        (void)press_until_logged(d, s.w, s.pid, err, XK_Down, "title menu: cursor on entry", 4);
        on_records = cursor() == 5;
      }
      check(on_records, "demo texts: the title's cursor on Records");
      check(press_until_logged(d, s.w, s.pid, err, XK_z, "scene 1 -> 5 ", 8), "demo texts: Z opens the records");
      read_until(d, s, err, work, "records menu", {"High Scores", "Statistics"});
      // Statistics is two entries down. The menu takes keys a moment after it shows: each key
      // is pressed again until the picture changes (the cursor's entry lit).
      const auto press_until_changed = [&](KeySym key) {
        for (int i = 0; i < 8; ++i) {
          const Grab before = grab(d, s.w);
          if (hold_key_until(d, s.w, s.pid, key, std::chrono::seconds(2),
                             [&] { return changed_share(before, grab(d, s.w)) > 0.002; })) {
            return true;
          }
        }
        return false;
      };
      check(press_until_changed(XK_Down) && press_until_changed(XK_Down) && press_until_changed(XK_z),
            "demo texts: Down, Down and Z open the statistics");
      read_until(d, s, err, work, "statistics page", {"Total running time", "Talvi & Oresse", "Practice plays"});
    }
    stop(s);
  }
}

}  // namespace yvex_e2e
