// What every end-to-end run shares: starting the program with its environment, finding and
// grabbing its window, waiting on its log and pictures, and sending keys and clicks through XTest.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/desktop_dialogs.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "yvex_app/shell/screenshot.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/input/overlay/touch_overlay_pass.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/demo_folder.hpp"
#include "yvex_testkit/ipc_peer.hpp"
#include "yvex_testkit/presentation_pack.hpp"
#include "yvex_testkit/render.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_core/config.hpp"
#include "yvex_core/result.hpp"
#include "yvex_formats/scoredat.hpp"
#include "yvex_core/hidden_frame.hpp"
#include "yvex_testkit/world.hpp"
#include "yvex_testkit/export_replay.hpp"
#include "yvex_app/videoexport/replay_export.hpp"
#include "yvex_formats/replay.hpp"

// Last: the X11 headers define macros (None, Success, ...) that clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


namespace yvex_e2e {

inline int failures = 0;

inline void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

using yvex_testkit::read_text;

inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& err_file) {
  // The run's own variables replace those of the same name (the first of two would win).
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra_env) replaced |= name_of(x) == name_of(entry);
    if (!replaced) env_store.push_back(entry);
  }
  for (const auto& e : extra_env) env_store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

inline std::optional<int> wait_exit(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return std::nullopt;
}

inline Window find_named(Display* d, Window w, const char* name) {
  char* got = nullptr;
  if (XFetchName(d, w, &got) && got) {
    const bool same = std::string(got) == name;
    XFree(got);
    XWindowAttributes a{};
    if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_named(d, kids[i], name);
  if (kids) XFree(kids);
  return found;
}

struct Grab {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

inline Grab grab(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  Grab g{static_cast<std::uint32_t>(a.width), static_cast<std::uint32_t>(a.height), {}};
  XImage* img = XGetImage(d, w, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
  if (!img) return {};
  g.rgba.resize(std::size_t{g.width} * g.height * 4);
  for (std::uint32_t y = 0; y < g.height; ++y) {
    for (std::uint32_t x = 0; x < g.width; ++x) {
      const unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
      auto* o = &g.rgba[(std::size_t{y} * g.width + x) * 4];
      o[0] = static_cast<std::uint8_t>((p & img->red_mask) >> 16);
      o[1] = static_cast<std::uint8_t>((p & img->green_mask) >> 8);
      o[2] = static_cast<std::uint8_t>(p & img->blue_mask);
      o[3] = 255;
    }
  }
  XDestroyImage(img);
  return g;
}

inline bool uniform(const Grab& g) {
  for (std::size_t i = 4; i + 3 < g.rgba.size(); i += 4) {
    if (g.rgba[i] != g.rgba[0] || g.rgba[i + 1] != g.rgba[1] || g.rgba[i + 2] != g.rgba[2]) return false;
  }
  return true;
}

inline bool holds_colour(const Grab& g, const std::uint8_t (&c)[3]) {
  for (std::size_t i = 0; i + 3 < g.rgba.size(); i += 4) {
    if (std::abs(g.rgba[i] - c[0]) <= 6 && std::abs(g.rgba[i + 1] - c[1]) <= 6 && std::abs(g.rgba[i + 2] - c[2]) <= 6) {
      return true;
    }
  }
  return false;
}

inline bool audio_not_silent(const fs::path& p) {
  const std::string bytes = read_text(p);
  for (char c : bytes) {
    if (c != 0) return true;
  }
  return false;
}

// Whether the program has ended; its status stays for wait_exit.
inline bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

inline Window wait_window(Display* d, pid_t pid, Clock::time_point t0) {
  Window w = 0;
  while (pid > 0 && !w && !has_ended(pid) && Clock::now() - t0 < std::chrono::seconds(60)) {
    w = find_named(d, DefaultRootWindow(d), "yvex");
    if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return w;
}

// The window's picture once the program has presented a frame and the picture shows what
// `ready` looks for. The "first present" line on standard error says a frame went out; the
// window's contents can trail it, and the first frames may come before what is looked for, so
// the window is grabbed until `ready` holds. (A fixed wait failed under load, when the first
// present came after it.)
struct Shown {
  Grab picture;
  bool presented = false, ready = false;
};

inline Shown wait_for_picture(Display* d, Window w, pid_t pid, const fs::path& err, const std::function<bool(const Grab&)>& ready,
                       std::chrono::seconds limit = std::chrono::seconds(90)) {
  Shown out;
  const auto end = Clock::now() + limit;
  while (Clock::now() < end && !has_ended(pid)) {
    if (!out.presented) out.presented = read_text(err).find("first present after ") != std::string::npos;
    if (out.presented) {
      out.picture = grab(d, w);
      if (!out.picture.rgba.empty() && ready(out.picture)) {
        out.ready = true;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return out;
}

using Rgb = std::array<int, 3>;

inline Rgb at(const std::vector<std::uint8_t>& rgba, std::uint32_t width, int x, int y) {
  const auto* p = &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
  return {p[0], p[1], p[2]};
}

constexpr int kTolerance = 6;

inline bool close(const Rgb& a, const Rgb& b, int tolerance = kTolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

inline std::string text(const Rgb& c) { return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")"; }

// One press and release of a key, through the server as if typed.
inline void press(Display* d, KeySym key) {
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

inline bool differs(const Grab& a, const Grab& b) {
  if (a.width != b.width || a.height != b.height) return true;
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) + std::abs(a.rgba[i + 2] - b.rgba[i + 2]) > 24) {
      ++changed;
    }
  }
  return changed > a.rgba.size() / 4 / 20;  // more than 5 % of the pixels
}

inline std::size_t count_in(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Waits until `done` holds, polling every 50 ms; false when the time ran out or the program ended.
inline bool wait_until(pid_t pid, std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    if (has_ended(pid)) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

inline void send_key(Display* d, Window w, KeySym key, bool down) {
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), down ? True : False, 0);
  XFlush(d);
}

// A key held down in the window through the X test extension, as the keyboard would, until
// `done` holds (at most `limit`), then let go; whether `done` came. The game reads keys once a
// logic frame, so a key must stay down until the game has shown that it saw it.
inline bool hold_key_until(Display* d, Window w, pid_t pid, KeySym key, std::chrono::seconds limit,
                    const std::function<bool()>& done) {
  send_key(d, w, key, true);
  const bool ok = wait_until(pid, limit, done);
  send_key(d, w, key, false);
  return ok;
}

// True once the window has shown two new pictures since it was made: the second comes from a
// logic frame that ran after the key went down.
inline std::function<bool()> two_new_pictures(Display* d, Window w) {
  return [d, w, last = grab(d, w), seen = 0]() mutable {
    Grab now = grab(d, w);
    if (now.rgba != last.rgba) {
      ++seen;
      last = std::move(now);
    }
    return seen >= 2;
  };
}

// A left click at a point of the window: the pointer there, a moment, press and release.
inline void click_at(Display* d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Presses the key, one press at a time, until the log holds `line` once more than before (at
// most `tries` presses); a press the game does not take yet (a menu that waits a few frames
// before it listens) is repeated.
inline bool press_until_logged(Display* d, Window w, pid_t pid, const fs::path& err, KeySym key, std::string_view line,
                        int tries) {
  const std::size_t before = count_in(read_text(err), line);
  auto logged = [&] { return count_in(read_text(err), line) > before; };
  for (int i = 0; i < tries && !logged(); ++i) {
    auto shown = two_new_pictures(d, w);
    (void)hold_key_until(d, w, pid, key, std::chrono::seconds(2), [&] { return logged() || shown(); });
    (void)wait_until(pid, std::chrono::seconds(2), [&] { return logged() || shown(); });
  }
  return logged();
}

// The share of pixels whose colour differs by more than 48 (summed over the channels).
inline double changed_share(const Grab& a, const Grab& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 1.0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    const int diff = std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                     std::abs(a.rgba[i + 2] - b.rgba[i + 2]);
    if (diff > 48) ++changed;
  }
  return static_cast<double>(changed) / static_cast<double>(a.rgba.size() / 4);
}

inline Shown wait_for_moving_picture(Display* d, Window w, pid_t pid, const fs::path& err, std::chrono::seconds limit) {
  Grab last;
  return wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    const bool moving = !last.rgba.empty() && changed_share(last, g) > 0.0;
    last = g;
    return moving;
  }, limit);
}

// What tesseract reads in the picture scaled by 2 (nearest neighbour), as a person would read
// the window from a little closer: lower case, runs of blanks and line breaks as one blank.
// With `lifted`, the picture's levels go through a square root first. The eye's answer to light
// is far from linear: a menu entry tinted to a third of white over black reads plainly to a
// person, while tesseract's one threshold for the whole picture, set between black and the
// white entries, drops it.
inline std::string read_words(const Grab& g, const fs::path& png, bool lifted) {
  std::array<std::uint8_t, 256> level{};
  for (int v = 0; v < 256; ++v) {
    level[static_cast<std::size_t>(v)] =
        static_cast<std::uint8_t>(lifted ? std::lround(255.0 * std::sqrt(v / 255.0)) : v);
  }
  yvex::RgbaPicture big{g.width * 2, g.height * 2, std::vector<std::uint8_t>(std::size_t{g.width} * g.height * 16)};
  for (std::uint32_t y = 0; y < big.height; ++y) {
    for (std::uint32_t x = 0; x < big.width; ++x) {
      const auto* from = &g.rgba[(std::size_t{y / 2} * g.width + x / 2) * 4];
      auto* to = &big.pixels[(std::size_t{y} * big.width + x) * 4];
      for (int c = 0; c < 3; ++c) to[c] = level[from[c]];
      to[3] = from[3];
    }
  }
  if (!yvex::write_shot_file(png, big).ok()) return {};
  const auto out = yvex::run_for_output({"tesseract", png.string(), "stdout", "--loglevel", "ERROR"}, 1 << 16);
  std::string words;
  for (char c : out.value_or("")) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool blank = l == ' ' || l == '\n' || l == '\t' || l == '\r';
    if (blank && (words.empty() || words.back() == ' ')) continue;
    words.push_back(blank ? ' ' : l);
  }
  return words;
}

// A word is found as it is, or with the blanks left out on both sides: the lines the game writes
// in its fixed-width font come out of tesseract with a blank here and there inside a word
// ("ni ght owl").
inline std::vector<std::string> missing_words(const std::string& read, const std::vector<std::string>& words) {
  const auto no_blanks = [](std::string t) {
    std::erase(t, ' ');
    return t;
  };
  const std::string packed = no_blanks(read);
  std::vector<std::string> out;
  for (const auto& w : words) {
    std::string lower;
    for (char c : w) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (read.find(lower) == std::string::npos && packed.find(no_blanks(lower)) == std::string::npos) out.push_back(w);
  }
  return out;
}

inline std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "\"" : ", \"") + w + "\"";
  return out;
}

// Waits until the window has shown `n` new pictures (frames of a screen that moves).
inline bool wait_pictures(Display* d, Window w, pid_t pid, int n) {
  return wait_until(pid, std::chrono::seconds(20), [d, w, last = grab(d, w), seen = 0, n]() mutable {
    Grab now = grab(d, w);
    if (now.rgba != last.rgba) {
      ++seen;
      last = std::move(now);
    }
    return seen >= n;
  });
}

// A damaged yvex.dat: the failure names the file; the box that tells it can be ended by SIGTERM
// and by its OK, and either way the program ends with status 1.
inline Window find_box(Display* d, Window w) {
  XClassHint hint{};
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && XGetClassHint(d, w, &hint)) {
    const bool box = std::string(hint.res_class ? hint.res_class : "") == "Zenity";
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (box) return w;
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_box(d, kids[i]);
  if (kids) XFree(kids);
  return found;
}

// The launcher's panel background.
constexpr std::uint8_t kLauncherPanel[3] = {23, 12, 13};

}  // namespace yvex_e2e
