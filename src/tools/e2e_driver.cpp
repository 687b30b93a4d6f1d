// The end-to-end run of the program under Xvfb: a demo folder, the program started on it, its
// window found and grabbed, closed with SIGTERM, and what it leaves behind checked; a run with
// the input display and the mouse as a finger, whose overlays are checked in the window against
// the same passes drawn off screen; the port menu over a stage driven by injected keys; then the
// fixed-frame shot run and a start-up failure.
//   yvex-e2e PROGRAM WORK-FOLDER
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "yvex_app/shell/screenshot.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_app/input/overlay/touch_overlay_pass.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/demo_folder.hpp"
#include "yvex_testkit/render.hpp"

// Last: the X11 headers define macros (None, Success, ...) that clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

using yvex_testkit::read_text;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, const fs::path& err_file) {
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

std::optional<int> wait_exit(pid_t pid, std::chrono::seconds limit) {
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

Window find_named(Display* d, Window w, const char* name) {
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

Grab grab(Display* d, Window w) {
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

bool uniform(const Grab& g) {
  for (std::size_t i = 4; i + 3 < g.rgba.size(); i += 4) {
    if (g.rgba[i] != g.rgba[0] || g.rgba[i + 1] != g.rgba[1] || g.rgba[i + 2] != g.rgba[2]) return false;
  }
  return true;
}

bool holds_colour(const Grab& g, const std::uint8_t (&c)[3]) {
  for (std::size_t i = 0; i + 3 < g.rgba.size(); i += 4) {
    if (std::abs(g.rgba[i] - c[0]) <= 6 && std::abs(g.rgba[i + 1] - c[1]) <= 6 && std::abs(g.rgba[i + 2] - c[2]) <= 6) {
      return true;
    }
  }
  return false;
}

bool audio_not_silent(const fs::path& p) {
  const std::string bytes = read_text(p);
  for (char c : bytes) {
    if (c != 0) return true;
  }
  return false;
}

// Whether the program has ended; its status stays for wait_exit.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

Window wait_window(Display* d, pid_t pid, Clock::time_point t0) {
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

Shown wait_for_picture(Display* d, Window w, pid_t pid, const fs::path& err, const std::function<bool(const Grab&)>& ready) {
  Shown out;
  const auto end = Clock::now() + std::chrono::seconds(90);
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

// ---- the overlay run ------------------------------------------------------------------------

// What the overlay run's options make the program paint over a W × H window outside a game,
// found by the program's own functions: the command line read as it reads it, the usable area
// inside the screen margin (the scale factor is 1 on X11), the input panel in its corner and
// the touch controls live in the menus.
struct OverlayPlan {
  yvex::PortHudView hud;
  yvex::TouchOverlayFrame touch;
  std::array<float, 4> panel{};
};

std::optional<OverlayPlan> plan_overlays(const std::vector<std::string>& args, std::uint32_t w, std::uint32_t h) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  auto parsed = yvex::parse_command_line(std::move(c), args);
  if (!parsed.ok() || !parsed.value().input_display) return std::nullopt;
  c = std::move(parsed.value());
  const std::uint32_t m = yvex::safe_margin(1, c.screen_margin);
  const auto area = yvex::hud_usable_area(yvex::HudWindow{w, h, 1, {m, m, m, m}});
  OverlayPlan p;
  const auto system = yvex::system_ui_language();
  p.hud.language = c.language ? *c.language : system ? yvex::ui_language_from_locale(*system) : yvex::UiLanguage::English;
  p.hud.input_corner = *c.input_display;
  p.hud.input_opacity = c.input_display_opacity;
  p.hud.area = area;
  p.panel = yvex::input_panel_rect(*c.input_display, area);
  yvex::TouchInput t = yvex::new_touch_input(c);
  yvex::set_screen_geometry(t, {static_cast<float>(w), static_cast<float>(h)}, {area[0], area[1]}, {area[2], area[3]}, 1,
                            static_cast<float>(w));
  p.touch = yvex::touch_rects(t);
  return p;
}

// The program's overlay passes drawn off screen with the plan over black and over white. Their
// blending is linear in what lies below, so the two pictures give, for each pixel, the colour
// the window must show over any background: dark + (light - dark) × background / 255.
struct Reference {
  yvex_render::RgbaImage dark, light;
};

std::optional<Reference> draw_reference(const OverlayPlan& plan, std::uint32_t w, std::uint32_t h) {
  auto gfx = yvex_testkit::headless_gfx();
  if (!gfx) return std::nullopt;
  gfx->touch_overlay_pass = std::make_unique<yvex::TouchOverlayPass>(plan.hud.language);
  auto hud = std::make_unique<yvex::PortHudPass>(plan.hud.language);
  hud->view = plan.hud;
  gfx->port_hud_pass = std::move(hud);
  auto over = [&](std::uint8_t v) {
    yvex::touch_overlay_pass_of(*gfx)->frame = plan.touch;  // one frame per redraw
    auto list = yvex_testkit::frame_list();
    yvex_out::push_cmd_solid_rect(list, 0, 0, 640, 480, yvex_testkit::rgba(v, v, v));
    yvex_testkit::end_frame(list);
    return yvex_render::render_to_target(*gfx, list, std::pair{w, h});
  };
  Reference r{over(0), over(255)};
  if (r.dark.width != w || r.light.width != w) return std::nullopt;
  return r;
}

using Rgb = std::array<int, 3>;

Rgb at(const std::vector<std::uint8_t>& rgba, std::uint32_t width, int x, int y) {
  const auto* p = &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
  return {p[0], p[1], p[2]};
}

struct OverlayCheck {
  bool ok = false;
  std::string what;
};

class OverlayJudge {
 public:
  OverlayJudge(const Grab& g, const Reference& r) : g_(g), r_(r) {}

  bool inside(int x, int y) const {
    return x >= 0 && y >= 0 && static_cast<std::uint32_t>(x) < g_.width && static_cast<std::uint32_t>(y) < g_.height;
  }
  // No pass paints this pixel: what the window shows there is the game's own picture.
  bool bare(int x, int y) const {
    const Rgb d = at(r_.dark.pixels, r_.dark.width, x, y), l = at(r_.light.pixels, r_.light.width, x, y);
    return d == Rgb{0, 0, 0} && l == Rgb{255, 255, 255};
  }
  Rgb window(int x, int y) const { return at(g_.rgba, g_.width, x, y); }
  // The colour the passes give this pixel over `below`.
  Rgb expected(int x, int y, const Rgb& below) const {
    const Rgb d = at(r_.dark.pixels, r_.dark.width, x, y), l = at(r_.light.pixels, r_.light.width, x, y);
    Rgb e{};
    for (int c = 0; c < 3; ++c) e[c] = d[c] + ((l[c] - d[c]) * below[c] + 127) / 255;
    return e;
  }

 private:
  const Grab& g_;
  const Reference& r_;
};

constexpr int kTolerance = 6;

bool close(const Rgb& a, const Rgb& b, int tolerance = kTolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  }
  return true;
}

int distance(const Rgb& a, const Rgb& b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); }

std::string text(const Rgb& c) { return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")"; }

// The panel's four edges: 2 pixels inside each, the window holds the passes' colour over the
// bare picture 2 pixels outside it, where the panel visibly changes that picture. Samples are
// taken along each edge away from the rounded corners; those whose outside is painted by
// another control are left out.
OverlayCheck check_panel(const OverlayJudge& j, const std::array<float, 4>& p) {
  struct Edge {
    const char* name;
    bool vertical;
    float at;
    int outward;
  };
  const Edge edges[4] = {{"left", true, p[0], -1},
                         {"right", true, p[0] + p[2], 1},
                         {"top", false, p[1], -1},
                         {"bottom", false, p[1] + p[3], 1}};
  OverlayCheck out{true, ""};
  for (const Edge& e : edges) {
    const float from = (e.vertical ? p[1] : p[0]) + 10, to = (e.vertical ? p[1] + p[3] : p[0] + p[2]) - 10;
    int seen = 0, bad = 0;
    std::string first_bad;
    for (float s = from; s <= to; s += 2) {
      const int in = static_cast<int>(std::floor(e.at - 2.0f * static_cast<float>(e.outward)));
      const int out_at = static_cast<int>(std::floor(e.at + 2.0f * static_cast<float>(e.outward)));
      const int along = static_cast<int>(std::floor(s));
      const int ix = e.vertical ? in : along, iy = e.vertical ? along : in;
      const int ox = e.vertical ? out_at : along, oy = e.vertical ? along : out_at;
      if (!j.inside(ix, iy) || !j.inside(ox, oy) || !j.bare(ox, oy)) continue;
      const Rgb below = j.window(ox, oy);
      const Rgb want = j.expected(ix, iy, below);
      if (distance(want, below) < 4 * kTolerance) continue;  // the panel barely shows over this
      ++seen;
      if (!close(j.window(ix, iy), want)) {
        if (bad++ == 0) first_bad = " at " + std::to_string(ix) + "," + std::to_string(iy) + " " + text(j.window(ix, iy)) + " for " + text(want);
      }
    }
    out.ok = out.ok && seen >= 2 && bad == 0;
    out.what += std::string(out.what.empty() ? "" : ", ") + e.name + " " + std::to_string(seen - bad) + "/" + std::to_string(seen) + first_bad;
  }
  return out;
}

// A round control's centre: the window holds the passes' colour there over one of the colours
// of the bare picture around the control (a ring just outside it; a patterned picture gives
// several), and the control visibly changes that colour.
OverlayCheck check_control(const OverlayJudge& j, const yvex::TouchRect& r, const std::string& name) {
  const int cx = static_cast<int>(std::floor(r.x)), cy = static_cast<int>(std::floor(r.y));
  OverlayCheck out{false, name + " at " + std::to_string(cx) + "," + std::to_string(cy)};
  if (!j.inside(cx, cy)) return {false, out.what + ": outside the window"};
  std::vector<Rgb> around;
  for (int k = 0; k < 32; ++k) {
    const double a = 2 * 3.14159265358979 * k / 32;
    const int x = static_cast<int>(std::floor(r.x + (r.hw + 4) * std::cos(a)));
    const int y = static_cast<int>(std::floor(r.y + (r.hw + 4) * std::sin(a)));
    if (j.inside(x, y) && j.bare(x, y)) around.push_back(j.window(x, y));
  }
  if (around.size() < 4) return {false, out.what + ": no bare picture around it"};
  const Rgb got = j.window(cx, cy);
  const Rgb* best = &around[0];
  for (const Rgb& below : around) {
    if (distance(j.expected(cx, cy, below), got) < distance(j.expected(cx, cy, *best), got)) best = &below;
  }
  const Rgb want = j.expected(cx, cy, *best);
  out.ok = close(got, want) && distance(want, *best) >= 3 * kTolerance;
  out.what += " shows " + text(got) + " for " + text(want) + " over " + text(*best);
  return out;
}

std::vector<OverlayCheck> check_overlays(const Grab& g, const OverlayPlan& plan, const Reference& ref) {
  const OverlayJudge j(g, ref);
  std::vector<OverlayCheck> out;
  auto panel = check_panel(j, plan.panel);
  panel.what = "the input panel at its rectangle (" + panel.what + ")";
  out.push_back(std::move(panel));
  for (const auto& c : plan.touch.controls) {
    const auto kind = c.rect.kind;
    if (kind == yvex::TouchControlKind::Move || kind == yvex::TouchControlKind::Stick) continue;
    const std::string label(yvex::tr(plan.hud.language, yvex::touch_label_key(kind, plan.touch.label_mode)));
    out.push_back(check_control(j, c.rect, "the touch button \"" + label + "\""));
  }
  return out;
}

bool all_ok(const std::vector<OverlayCheck>& checks) {
  return std::all_of(checks.begin(), checks.end(), [](const OverlayCheck& c) { return c.ok; });
}

// The program with the input display in the top-left corner and the mouse as a finger: the
// input panel and the touch buttons are checked in its window until they show (or the time
// runs out), then it is closed like the first run.
void overlay_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                 std::vector<std::string> env) {
  const fs::path cfg = work / "config-overlays", err = work / "run-overlays.err";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  const std::vector<std::string> argv{program, demo.string(), "--no-launcher", "--save-dir", (work / "save-overlays").string(),
                                      "--input-display", "top-left", "--touch-mouse"};
  const auto t0 = Clock::now();
  const pid_t pid = spawn(argv, env, err);
  check(pid > 0, "program started with --input-display top-left --touch-mouse");
  const Window w = pid > 0 ? wait_window(d, pid, t0) : 0;
  check(w != 0, "its window found");
  // The layouts are those of the window the program opened, its arguments as the program got them.
  struct Expected {
    std::uint32_t width = 0, height = 0;
    OverlayPlan plan;
    Reference reference;
  };
  std::optional<Expected> expected;
  auto judge = [&](const Grab& g) -> std::optional<std::vector<OverlayCheck>> {
    if (!expected || expected->width != g.width || expected->height != g.height) {
      expected.reset();
      auto plan = plan_overlays({argv.begin() + 1, argv.end()}, g.width, g.height);
      auto reference = plan ? draw_reference(*plan, g.width, g.height) : std::nullopt;
      if (!reference) return std::nullopt;
      expected = Expected{g.width, g.height, std::move(*plan), std::move(*reference)};
    }
    return check_overlays(g, expected->plan, expected->reference);
  };
  if (w) {
    const Shown s = wait_for_picture(d, w, pid, err, [&](const Grab& g) {
      const auto checks = judge(g);
      return checks && all_ok(*checks);
    });
    const Grab& g = s.picture;
    if (!g.rgba.empty()) (void)yvex::write_shot_file(work / "window-overlays.png", yvex::RgbaPicture{g.width, g.height, g.rgba});
    check(s.presented, "a frame presented");
    const auto checks = g.rgba.empty() ? std::nullopt : judge(g);
    check(checks.has_value(), "the overlays' layout and their off-screen reference");
    if (checks) {
      for (const auto& c : *checks) check(c.ok, c.what);
    }
  }
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "exit status 0 after SIGTERM");
  const std::string log = read_text(cfg / "yvex" / "yvex.log");
  check(!log.empty() && log.find(" ERROR ") == std::string::npos, "its yvex.log without errors");
}

// ---- the port menu run ----

// Waits until the program's standard error holds `text` (from `from` on); the position after it.
std::optional<std::size_t> wait_log(const fs::path& err, pid_t pid, const std::string& text, std::size_t from = 0) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < end && !has_ended(pid)) {
    const std::string log = read_text(err);
    if (auto at = log.find(text, std::min(from, log.size())); at != std::string::npos) return at + text.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// One press and release of a key, through the server as if typed.
void press(Display* d, KeySym key) {
  const KeyCode code = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

bool differs(const Grab& a, const Grab& b) {
  if (a.width != b.width || a.height != b.height) return true;
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) + std::abs(a.rgba[i + 2] - b.rgba[i + 2]) > 24) {
      ++changed;
    }
  }
  return changed > a.rgba.size() / 4 / 20;  // more than 5 % of the pixels
}

// The port menu over a stage of the demo, driven by keys as a player would: open it with F1,
// turn the volume down, open the settings page and close it with Escape, resume with a second
// Escape (the change is in port.cfg), open it again and quit to the title through the confirmation.
void port_menu_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                   std::vector<std::string> env) {
  const fs::path cfg = work / "config-menu", err = work / "run-menu.err";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  fs::create_directories(cfg);
  const std::vector<std::string> argv{program, demo.string(), "--no-launcher", "--stage", "1", "--save-dir",
                                      (work / "save-menu").string()};
  const auto t0 = Clock::now();
  const pid_t pid = spawn(argv, env, err);
  check(pid > 0, "program started with --no-launcher --stage 1");
  const Window w = pid > 0 ? wait_window(d, pid, t0) : 0;
  check(w != 0, "its window found");
  if (!w) {
    if (pid > 0) ::kill(pid, SIGTERM);
    return;
  }
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  XTestFakeMotionEvent(d, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XFlush(d);
  const Shown stage = wait_for_picture(d, w, pid, err, [](const Grab& g) { return !uniform(g); });
  check(stage.ready, "the stage shows");
  // The stage fades in from white; the menu opens over the faded-in picture.
  const auto mean_level = [](const Grab& g) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 3 < g.rgba.size(); i += 4) sum += g.rgba[i] + g.rgba[i + 1] + g.rgba[i + 2];
    return g.rgba.empty() ? 255.0 : static_cast<double>(sum) / static_cast<double>(g.rgba.size() / 4 * 3);
  };
  const Shown runs = wait_for_picture(d, w, pid, err, [&](const Grab& g) { return differs(g, stage.picture) && mean_level(g) < 128; });
  check(runs.ready, "the stage runs on, faded in (its picture changes and darkens)");
  const Grab before = grab(d, w);
  if (!before.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-stage.png", yvex::RgbaPicture{before.width, before.height, before.rgba});
  }
  press(d, XK_F1);
  const auto opened = wait_log(err, pid, "port menu: open");
  check(opened.has_value(), "F1 logs \"port menu: open\"");
  // The game under the menu stands still: the menu's picture differs from the stage's and stays.
  std::vector<std::uint8_t> last;
  const Shown menu = wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    const bool still = differs(g, before) && g.rgba == last;
    last = g.rgba;
    return still;
  });
  check(menu.ready, "the window shows the menu over the still picture (it differs from the one before)");
  if (!menu.picture.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-menu.png", yvex::RgbaPicture{menu.picture.width, menu.picture.height, menu.picture.rgba});
  }
  press(d, XK_Down);
  press(d, XK_Down);
  press(d, XK_Left);
  const auto volume = wait_log(err, pid, "port menu: volume_master = 95", opened.value_or(0));
  check(volume.has_value(), "Down twice and Left turn the volume to 95");
  const Grab volume_shot = grab(d, w);
  if (!volume_shot.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-menu-volume.png", yvex::RgbaPicture{volume_shot.width, volume_shot.height, volume_shot.rgba});
  }
  // Down to Settings, opened and shown; the first Escape closes the page, the second resumes.
  press(d, XK_Down);
  press(d, XK_Down);
  press(d, XK_Return);
  const Shown settings = wait_for_picture(d, w, pid, err, [&](const Grab& g) { return differs(g, volume_shot); });
  check(settings.ready, "Down twice and Confirm show the settings page");
  if (!settings.picture.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-menu-settings.png",
                                yvex::RgbaPicture{settings.picture.width, settings.picture.height, settings.picture.rgba});
  }
  press(d, XK_Escape);
  const auto closed = wait_log(err, pid, "back: key Escape", volume.value_or(0));
  check(closed.has_value(), "Escape closes the settings page (\"back: key Escape\" logged)");
  press(d, XK_Escape);
  const auto resumed = wait_log(err, pid, "port menu: resume", closed.value_or(0));
  check(resumed.has_value(), "Escape logs \"port menu: resume\"");
  const std::string port_cfg = read_text(cfg / "yvex" / "port.cfg");
  check(port_cfg.find("volume_master = 95") != std::string::npos, "port.cfg holds volume_master = 95");

  press(d, XK_F1);
  const auto again = wait_log(err, pid, "port menu: open", resumed.value_or(0));
  check(again.has_value(), "F1 opens the menu again");
  for (int i = 0; i < 12; ++i) press(d, XK_Down);  // the list ends at Quit
  press(d, XK_Return);
  press(d, XK_Down);
  const Grab confirm_shot = grab(d, w);
  if (!confirm_shot.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-menu-quit.png", yvex::RgbaPicture{confirm_shot.width, confirm_shot.height, confirm_shot.rgba});
  }
  press(d, XK_Return);
  const auto title = wait_log(err, pid, "port menu: Title", again.value_or(0));
  check(title.has_value(), "Quit, Confirm, Down, Confirm logs \"port menu: Title\"");
  // The title art's colour at full strength or at half: under Xvfb the title screen a stage goes
  // back to has been seen held at half strength.
  const auto scene = wait_log(err, pid, "scene 2 -> 1", title.value_or(0));
  check(scene.has_value(), "the game goes back to its title (\"scene 2 -> 1\" logged)");
  const Shown back = wait_for_picture(d, w, pid, err, [](const Grab& g) {
    const std::uint8_t half[3] = {yvex_testkit::kDemoTitleColour[0] / 2, yvex_testkit::kDemoTitleColour[1] / 2,
                                  yvex_testkit::kDemoTitleColour[2] / 2};
    return (holds_colour(g, yvex_testkit::kDemoTitleColour) || holds_colour(g, half)) && !uniform(g);
  });
  check(back.ready, "the title screen shows again");
  if (!back.picture.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-menu-title.png", yvex::RgbaPicture{back.picture.width, back.picture.height, back.picture.rgba});
  }
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "exit status 0 after SIGTERM");
  const std::string log = read_text(cfg / "yvex" / "yvex.log");
  check(log.find(" ERROR ") == std::string::npos, "its yvex.log without errors");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: yvex-e2e PROGRAM WORK-FOLDER [--expect-title | --port-menu-only]\n");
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
  check(yvex_testkit::write_demo_folder(demo.string()), "demo folder written");

  const std::vector<std::string> env{"XDG_CONFIG_HOME=" + cfg.string(), "SDL_AUDIODRIVER=disk",
                                     "SDL_DISKAUDIOFILE=" + (work / "audio.raw").string(), "YVEX_LOG=info",
                                     "SDL_VIDEODRIVER=x11"};
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // A window that goes while it is grabbed answers with an X error, which is no reason to stop.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // --port-menu-only runs the port menu's run alone.
  if (argc > 3 && std::string(argv[3]) == "--port-menu-only") {
    port_menu_run(d, program, demo, work, env);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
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
  port_menu_run(d, program, demo, work, env);

  // The fixed-frame shot: frame 120 rendered off screen into /tmp/yvex_shot.png.
  fs::remove(yvex::kShotPath, ec);
  const pid_t shot = spawn({program, demo.string(), "--shot", "120"}, env, work / "run2.err");
  const auto shot_code = shot > 0 ? wait_exit(shot, std::chrono::seconds(60)) : std::nullopt;
  check(shot_code && *shot_code == 0, "--shot 120 exits 0");
  check(fs::exists(yvex::kShotPath) && fs::file_size(yvex::kShotPath, ec) > 0, "/tmp/yvex_shot.png written");
  check(read_text(work / "run2.err").find(std::string("shot: frame 120 written to ") + yvex::kShotPath) != std::string::npos,
        "the shot run says where it wrote");

  // An explicit folder without game data: exit 1 and a start-up failure report.
  const pid_t bad = spawn({program, empty.string()}, env, work / "run3.err");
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
