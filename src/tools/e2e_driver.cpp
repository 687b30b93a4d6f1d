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

Shown wait_for_picture(Display* d, Window w, pid_t pid, const fs::path& err, const std::function<bool(const Grab&)>& ready,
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
// another control, or where the picture is not flat around the outer pixel, are left out.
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
      // Only where the picture is flat across the edge (no star or letter of the title just
      // outside), so that what lies under the inner pixel is what the outer one shows.
      const int fx = e.vertical ? out_at + e.outward * 2 : along, fy = e.vertical ? along : out_at + e.outward * 2;
      const int sx = e.vertical ? out_at : along + 2, sy = e.vertical ? along + 2 : out_at;
      const int tx = e.vertical ? out_at : along - 2, ty = e.vertical ? along - 2 : out_at;
      bool flat = true;
      for (const auto& [x, y] : {std::pair{fx, fy}, std::pair{sx, sy}, std::pair{tx, ty}}) {
        flat = flat && j.inside(x, y) && j.bare(x, y) && close(j.window(x, y), below, 2);
      }
      if (!flat) continue;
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

// ---- the chat presence run ----

// The program with chat presence on and the chat client's socket in a runtime folder of its
// own: the handshake, the menu's status with the program's pid, and at SIGTERM the clear and
// close frames. A second client accepts and never answers: the game shows as usual and still
// ends promptly.
void presence_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  const std::vector<std::string>& base_env) {
  for (const bool silent : {false, true}) {
    const std::string tag = silent ? "presence-silent" : "presence";
    const fs::path runtime = work / ("runtime-" + tag), err = work / ("run-" + tag + ".err");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    yvex_testkit::IpcPeer peer((runtime / "discord-ipc-0").string(),
                               silent ? yvex_testkit::IpcPeerBehaviour::Silent : yvex_testkit::IpcPeerBehaviour::Answer);
    auto env = base_env;
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("YVEX_DISCORD=on");
    const auto t0 = Clock::now();
    const pid_t pid = spawn({program, demo.string(), "--no-launcher", "--save-dir", (work / ("save-" + tag)).string()}, env, err);
    check(pid > 0, tag + ": program started with the presence setting on");
    const Window w = pid > 0 ? wait_window(d, pid, t0) : 0;
    check(w != 0, tag + ": its window found");
    if (w) check(wait_for_picture(d, w, pid, err, [](const Grab&) { return true; }).presented, tag + ": a frame presented");
    const bool greeted = peer.wait_frames(silent ? 1 : 2, std::chrono::milliseconds(20'000));
    const auto frames = peer.frames();
    check(greeted && frames.at(0).opcode == 0 && frames[0].payload.find("\"v\":1") != std::string::npos,
          tag + ": the handshake with \"v\":1");
    if (!silent) {
      const bool menu = greeted && frames.at(1).payload.find("\"details\":\"In the menu\"") != std::string::npos &&
                        frames[1].payload.find("\"pid\":" + std::to_string(pid) + "}") != std::string::npos;
      check(menu, tag + ": the status \"In the menu\" with the program's pid");
    }
    if (pid > 0) ::kill(pid, SIGTERM);
    const auto t_term = Clock::now();
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
    const double took = std::chrono::duration<double>(Clock::now() - t_term).count();
    check(code && *code == 0, tag + ": exit status 0 after SIGTERM");
    std::printf("figure: %s: exit %.3f s after SIGTERM (aim 2 s)\n", tag.c_str(), took);
    if (silent) {
      check(took < 2.0, tag + ": ended within 2 s of SIGTERM");
    } else {
      const bool cleared = peer.wait_frames(4, std::chrono::milliseconds(5000));
      const auto all = peer.frames();
      check(cleared && all.at(2).payload.find("\"activity\":null") != std::string::npos && all.at(3).opcode == 2,
            tag + ": the clear frame and the close frame at the end");
    }
  }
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

// ---- the demo played as a person plays it ---------------------------------------------------

std::size_t count_in(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Waits until `done` holds, polling every 50 ms; false when the time ran out or the program ended.
bool wait_until(pid_t pid, std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    if (has_ended(pid)) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

void send_key(Display* d, Window w, KeySym key, bool down) {
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), down ? True : False, 0);
  XFlush(d);
}

// A key held down in the window through the X test extension, as the keyboard would, until
// `done` holds (at most `limit`), then let go; whether `done` came. The game reads keys once a
// logic frame, so a key must stay down until the game has shown that it saw it.
bool hold_key_until(Display* d, Window w, pid_t pid, KeySym key, std::chrono::seconds limit,
                    const std::function<bool()>& done) {
  send_key(d, w, key, true);
  const bool ok = wait_until(pid, limit, done);
  send_key(d, w, key, false);
  return ok;
}

// True once the window has shown two new pictures since it was made: the second comes from a
// logic frame that ran after the key went down.
std::function<bool()> two_new_pictures(Display* d, Window w) {
  return [d, w, last = grab(d, w), seen = 0]() mutable {
    Grab now = grab(d, w);
    if (now.rgba != last.rgba) {
      ++seen;
      last = std::move(now);
    }
    return seen >= 2;
  };
}

// Presses the key, one press at a time, until the log holds `line` once more than before (at
// most `tries` presses); a press the game does not take yet (a menu that waits a few frames
// before it listens) is repeated.
bool press_until_logged(Display* d, Window w, pid_t pid, const fs::path& err, KeySym key, std::string_view line,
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
double changed_share(const Grab& a, const Grab& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 1.0;
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    const int diff = std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                     std::abs(a.rgba[i + 2] - b.rgba[i + 2]);
    if (diff > 48) ++changed;
  }
  return static_cast<double>(changed) / static_cast<double>(a.rgba.size() / 4);
}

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

Shown wait_for_moving_picture(Display* d, Window w, pid_t pid, const fs::path& err, std::chrono::seconds limit) {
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
std::string read_words(const Grab& g, const fs::path& png, bool lifted) {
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
std::vector<std::string> missing_words(const std::string& read, const std::vector<std::string>& words) {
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

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "\"" : ", \"") + w + "\"";
  return out;
}

// The menus' words as the demo folder paints them.
const std::vector<std::string> kTitleMenuWords{"Start",  "Extra Start", "Spell Practice", "Practice Start", "Replay",
                                               "Records", "Music Room", "Options",        "Quit"};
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

// Waits until the window has shown `n` new pictures (frames of a screen that moves).
bool wait_pictures(Display* d, Window w, pid_t pid, int n) {
  return wait_until(pid, std::chrono::seconds(20), [d, w, last = grab(d, w), seen = 0, n]() mutable {
    Grab now = grab(d, w);
    if (now.rgba != last.rgba) {
      ++seen;
      last = std::move(now);
    }
    return seen >= n;
  });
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

// A damaged yvex.dat: the failure names the file; the box that tells it can be ended by SIGTERM
// and by its OK, and either way the program ends with status 1.
Window find_box(Display* d, Window w) {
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
      send_key(d, w, XK_Escape, true);  // the failure screen's Quit
      send_key(d, w, XK_Escape, false);
    }
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
    check(code.has_value(), "damaged yvex.dat (" + how + "): the program ends");
    check(code && *code == 0, "damaged yvex.dat (" + how + "): exit status 0 after the failure screen");
  }
}

// ---- the launcher --------------------------------------------------------------------------

// The launcher on the demo folder: its panel at known points, Enter on Play starts the game
// (its first present follows); without a game folder it opens on its main screen, no dialog.
void launcher_runs(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                   std::vector<std::string> env) {
  const fs::path err = work / "run-launcher.err";
  const pid_t pid = spawn({program, demo.string(), "--save-dir", (work / "save-launcher").string()}, env, err);
  const Window w = wait_window(d, pid, Clock::now());
  check(w != 0, "launcher: window found");
  Grab g;
  const bool up = w && wait_until(pid, std::chrono::seconds(60), [&] {
    g = grab(d, w);
    return !g.rgba.empty() && holds_colour(g, kLauncherPanel) && !uniform(g);
  });
  check(up, "launcher: the window shows the launcher");
  if (up) {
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

// ---- the launcher's settings tab ----------------------------------------------------------

// Where the launcher's keys lead: the targets of one headless pass over the same settings, in
// focus order (the window opens at 640 × 480 points).
std::vector<std::string> settings_focus_order(const fs::path& demo, const fs::path& save) {
  yvex::PortConfig config = yvex::new_config();
  (void)yvex::apply_named_setting(config, yvex::ValueSource::CommandLine, "game_dir", demo.string());
  (void)yvex::apply_named_setting(config, yvex::ValueSource::CommandLine, "save_dir", save.string());
  auto s = yvex::launcher_start_state(config);
  s->gui.context = yvex::new_launcher_context(s->store, false);
  s->window_input = yvex::new_gui_window_input(1);
  (void)yvex::launcher_pass(*s, 640, 480, {0, 0, 0, 0}, 1);
  std::vector<std::string> out;
  for (const auto& t : s->targets) out.push_back(yvex::focus_target_debug(t));
  ImGui::SetCurrentContext(nullptr);
  return out;
}

// One key press that the launcher has drawn: the picture changes (or a moment passes).
void launcher_key(Display* d, Window w, pid_t pid, KeySym key) {
  const Grab before = grab(d, w);
  send_key(d, w, key, true);
  send_key(d, w, key, false);
  (void)wait_until(pid, std::chrono::seconds(3), [&] { return differs(before, grab(d, w)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// Down or Up until the launcher logs the focus on the target.
bool focus_on(Display* d, Window w, pid_t pid, const fs::path& err, KeySym key, const std::string& target, int most) {
  const std::string line = "focus " + target;
  for (int i = 0; i < most; ++i) {
    const std::string log = read_text(err);
    const auto at = log.rfind("] focus ");
    if (at != std::string::npos && log.compare(at + 2, line.size(), line) == 0 &&
        (log.size() == at + 2 + line.size() || log[at + 2 + line.size()] == '\n')) {
      return true;
    }
    (void)press_until_logged(d, w, pid, err, key, "] focus ", 3);
  }
  return false;
}

// Keys alone: the scale row stepped from 1 to 2 and a key bound to Shot on the keyboard page,
// then Play writes both into port.cfg at once and the game's window opens at twice the size.
void settings_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  std::vector<std::string> env) {
  const fs::path cfg = work / "config-settings", save = work / "save-settings";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  const auto order = settings_focus_order(demo, save);
  const auto index_of = [&](std::string_view name) {
    const auto it = std::find(order.begin(), order.end(), name);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  };
  const int scale = index_of("Row(\"scale\")"), shot = index_of("Row(\"key_shot\")");
  check(scale > 0 && shot > scale, "settings: the scale row and the Shot key row are focus targets");
  for (auto& e : env) {
    if (e.starts_with("YVEX_LOG=")) e = "YVEX_LOG=info,yvex::launcher=debug";
  }
  const fs::path err = work / "run-settings.err";
  const pid_t pid = spawn({program, demo.string(), "--save-dir", save.string()}, env, err);
  const Window w = wait_window(d, pid, Clock::now());
  check(w != 0, "settings: window found");
  const bool up = w && wait_until(pid, std::chrono::seconds(60), [&] {
    const Grab g = grab(d, w);
    return !g.rgba.empty() && holds_colour(g, kLauncherPanel) && !uniform(g);
  });
  check(up, "settings: the launcher is up");
  if (!up || scale <= 0 || shot <= scale) {
    if (pid > 0) ::kill(pid, SIGTERM);
    if (pid > 0) (void)wait_exit(pid, std::chrono::seconds(20));
    return;
  }
  {
    const Grab g = grab(d, w);
    yvex::RgbaPicture pic{g.width, g.height, g.rgba};
    (void)yvex::write_shot_file(work / "launcher-settings-top.png", pic);
  }
  // The pointer off the window, so the keys alone lead.
  XTestFakeMotionEvent(d, -1, DisplayWidth(d, DefaultScreen(d)) - 1, DisplayHeight(d, DefaultScreen(d)) - 1, CurrentTime);
  XFlush(d);
  check(focus_on(d, w, pid, err, XK_Down, "Row(\"scale\")", scale + 4), "settings: Down leads to the scale row");
  launcher_key(d, w, pid, XK_Right);  // 1 → 2
  check(focus_on(d, w, pid, err, XK_Down, "Row(\"key_shot\")", shot - scale + 4), "settings: Down leads to the Shot row");
  launcher_key(d, w, pid, XK_Return);  // the Shot row waits for a key
  launcher_key(d, w, pid, XK_j);
  const auto shot_file = [&](const char* name) {
    const Grab g = grab(d, w);
    yvex::RgbaPicture pic{g.width, g.height, g.rgba};
    (void)yvex::write_shot_file(work / name, pic);
  };
  shot_file("launcher-settings-keys.png");
  check(focus_on(d, w, pid, err, XK_Down, "Row(\"pad_bomb\")", 40), "settings: Down leads to the gamepad rows");
  shot_file("launcher-settings-pad.png");
  check(focus_on(d, w, pid, err, XK_Up, "Play", static_cast<int>(order.size()) + 4), "settings: Up leads back to Play");
  check(press_until_logged(d, w, pid, err, XK_Return, "first present after ", 10),
        "settings: Enter on Play starts the game");
  const fs::path port_cfg = cfg / "yvex" / "port.cfg";
  const std::string written = read_text(port_cfg);
  check(written.find("scale = 2") != std::string::npos || written.find("scale=2") != std::string::npos,
        "settings: port.cfg holds the new scale line: " + written);
  check(written.find("KeyZ,KeyJ") != std::string::npos, "settings: port.cfg holds the bound key in the same write");
  XWindowAttributes a{};
  const bool sized = wait_until(pid, std::chrono::seconds(20), [&] {
    XGetWindowAttributes(d, w, &a);
    return a.width == 1280 && a.height == 960;
  });
  check(sized, "settings: the game's window opens at 1280 x 960 (" + std::to_string(a.width) + " x " +
                   std::to_string(a.height) + ")");
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "settings: exit status 0 after SIGTERM");
}

// ---- the Stats tab after a game -------------------------------------------------------------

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
  const pid_t pid = spawn({program, demo.string(), "--save-dir", save.string()}, env, err2);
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
  }
  if (w) {
    send_key(d, w, XK_Escape, true);
    send_key(d, w, XK_Escape, false);
  }
  const auto code2 = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code2 && *code2 == 0, "stats run: Escape ends the launcher with status 0");
}

// ---- the Replays tab: a video export and Watch -------------------------------------------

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

void click_at(Display* d, Window w, int x, int y) {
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

void paced_press(Display* d, Window w, KeySym key) {
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  press(d, key);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

void replays_tab_run(Display* d, const std::string& program, const fs::path& work, std::vector<std::string> env) {
  const fs::path root = work / "replays-tab", save = root / "save", out = root / "videos", bin = root / "bin";
  fs::create_directories(root);
  fs::create_directories(save / "replay");
  fs::create_directories(out);
  fs::create_directories(bin);
  auto game = yvex_testkit::write_export_replay_game(root, 240);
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
  auto record = yvex_formats::read_replay(game.value().replay_bytes, std::nullopt);
  std::uint64_t expected = 0;
  if (record.ok()) {
    yvex::VideoExportOptions o;
    if (auto n = yvex::frames_in_range(record.value(), o); n.ok()) expected = n.value();
  }
  const auto probe = yvex::run_for_output({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                           "-show_entries", "stream=nb_read_frames", "-of", "default=noprint_wrappers=1",
                                           video_file.string()},
                                          1 << 12);
  // The export plays the replay until its playback ends, which may run on past its recorded
  // frames: the video holds at least those.
  std::uint64_t counted = 0;
  if (probe && probe->starts_with("nb_read_frames=")) counted = std::strtoull(probe->c_str() + 15, nullptr, 10);
  std::printf("figure: the video holds %llu frames; the replay records %llu\n", static_cast<unsigned long long>(counted),
              static_cast<unsigned long long>(expected));
  check(expected > 0 && counted >= expected,
        "replays tab: ffprobe counts the replay's frames in the video (" + probe.value_or("no answer") + ")");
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

// ---- the player's ship where the game has the player --------------------------------------

// The player's position (play-field coordinates) at frame `frame` of a World run as the program
// runs it with these arguments: the command line read as the program reads it, the same boot
// options, every frame stepped with its draw pass; no keys from a host, the input script plays.
std::optional<std::pair<float, float>> player_at(const fs::path& demo, const std::vector<std::string>& args,
                                                 std::uint64_t frame) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  auto parsed = yvex::parse_command_line(std::move(c), args);
  if (!parsed.ok()) return std::nullopt;
  yvex_core::BootRequest r;
  r.options = yvex::session_options_from_config(parsed.value());
  auto host = std::make_shared<yvex_testkit::HostState>();
  host->has_save_folder = true;
  r.host = std::make_unique<yvex_testkit::FakeHost>(host);
  r.audio_sink = std::make_unique<yvex_testkit::RecordingAudioSink>(std::make_shared<yvex_testkit::AudioLog>());
  r.draw_sink = std::make_unique<yvex_testkit::RecordingDrawSink>(std::make_shared<yvex_testkit::DrawLogState>());
  r.source = yvex_core::folder_source(demo.string());
  auto booted = yvex_core::boot_world_now(std::move(r));
  if (!booted.ok()) return std::nullopt;
  yvex_core::World world = std::move(booted).value();
  while (world.state.frame_counter < frame) {
    if (yvex_core::step_hidden_frame(world) != yvex_core::StepResult::Continue) return std::nullopt;
  }
  const auto* p = world.state.player.get();
  if (!p) return std::nullopt;
  return std::pair{p->position.x, p->position.y};
}

std::optional<yvex_render::DecodedImage> read_png(const fs::path& path) {
  const std::string bytes = read_text(path);
  auto image = yvex_render::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!image.ok() || image.value().width != 640 || image.value().height != 480) return std::nullopt;
  return std::move(image).value();
}

// The ship is where the game has the player: two shot runs of the first stage at one frame, the
// ship left alone in one and steered left in the other, differ where the ship was and where it
// went (the rest of the stage is the same in both); the middle of the differing pixels around
// each position the game gives is that position (play field origin 32, 16) within 3 pixels.
// Both runs are turbo runs that reach the shot before any frame is presented; a third run of
// the first script, paced, must give the same picture (the turbo run skipped the drawing of the
// frames before the shot, and the copies of the picture they make came out blank).
void ship_runs(const std::string& program, const fs::path& demo, const fs::path& work, const std::vector<std::string>& env) {
  constexpr std::uint64_t kFrame = 150;
  const std::vector<std::string> scripts{"1:0", "60:0,40:64", "1:0"};
  std::vector<yvex_render::DecodedImage> shots;
  std::vector<std::pair<float, float>> at;
  std::error_code ec;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const fs::path save = work / ("save-ship" + std::to_string(i));
    fs::create_directories(save);
    const std::string turbo = i < 2 ? std::to_string(kFrame + 100) : "0";
    const std::vector<std::string> args{demo.string(), "--stage", "1", "--seed", "7", "--shot", std::to_string(kFrame),
                                        "--turbo", turbo, "--input", scripts[i], "--save-dir", save.string()};
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    fs::remove(yvex::kShotPath, ec);
    const pid_t pid = spawn(argv, env, work / ("run-ship" + std::to_string(i) + ".err"));
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(60)) : std::nullopt;
    const auto shot = read_png(yvex::kShotPath);
    fs::copy_file(yvex::kShotPath, work / ("ship" + std::to_string(i) + ".png"), fs::copy_options::overwrite_existing, ec);
    const auto pos = player_at(demo, {args.begin(), args.end()}, kFrame);
    check(code == 0 && shot && pos, "ship run " + std::to_string(i) + ": the shot and the game's player position");
    if (!shot || !pos) return;
    shots.push_back(std::move(*shot));
    at.push_back(*pos);
  }
  check(shots[0].pixels == shots[2].pixels, "a shot inside a turbo run is the picture of the paced run");
  shots.pop_back();
  at.pop_back();
  const float apart = std::hypot(at[0].first - at[1].first, at[0].second - at[1].second);
  check(apart > 60, "the steered ship moved " + std::to_string(static_cast<int>(apart)) + " pixels");
  for (std::size_t i = 0; i < at.size(); ++i) {
    const float cx = 32 + at[i].first, cy = 16 + at[i].second;
    double sx = 0, sy = 0, n = 0;
    for (int y = static_cast<int>(cy) - 28; y <= static_cast<int>(cy) + 28; ++y) {
      for (int x = static_cast<int>(cx) - 28; x <= static_cast<int>(cx) + 28; ++x) {
        if (x < 0 || y < 0 || x >= 640 || y >= 480 || std::hypot(x - cx, y - cy) > 28) continue;
        const auto* a = &shots[0].pixels[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4];
        const auto* b = &shots[1].pixels[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4];
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 48) continue;
        sx += x;
        sy += y;
        n += 1;
      }
    }
    const double mx = n > 0 ? sx / n : -1, my = n > 0 ? sy / n : -1;
    const bool there = n >= 40 && std::abs(mx - cx) <= 3 && std::abs(my - cy) <= 3;
    check(there, "ship " + std::to_string(i) + ": drawn at " + std::to_string(static_cast<int>(std::lround(mx))) + "," +
                     std::to_string(static_cast<int>(std::lround(my))) + " (" + std::to_string(static_cast<int>(n)) +
                     " pixels) where the game has the player, " + std::to_string(static_cast<int>(std::lround(cx))) + "," +
                     std::to_string(static_cast<int>(std::lround(cy))));
  }
}

}  // namespace

// ---- the presentation pack run ----------------------------------------------------------------

// A pack in the configuration folder's "packs" whose language is the screen language: its
// title picture replaces the game's, so the window shows the pack's colour where the title's
// own top colour was; without the pack the game's colour comes back.
void pack_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
              std::vector<std::string> env) {
  const fs::path cfg = work / "pack-config";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  env.push_back("LANGUAGE=en");
  constexpr std::uint8_t kPackColour[3] = {20, 190, 60};
  const fs::path pack = cfg / "yvex" / "packs" / "lang_en";
  yvex_testkit::PresentationPack p;
  p.add_text("pack.toml", yvex_testkit::pack_toml_text("lang_en", "en"));
  p.add_text("text/msg.json", yvex_testkit::text_table_json({{"msg/msg1a.dat/0/0", "Pack line"}}));
  p.add("title00.png", yvex_testkit::encode_png(640, 480, yvex_testkit::solid_rgba(640, 480, {20, 190, 60, 255})));
  yvex_testkit::write_pack_folder(pack, p);
  // Two places of the title picture's top colour (no stars, no name there): the top-left
  // corner, and one below the start-up logo, which shows the same colour in its own corner.
  auto corner_is = [](const std::uint8_t (&c)[3]) {
    return [&c](const Grab& g) {
      if (g.width < 16 || g.height < 160) return false;
      for (std::size_t y : {10u, 150u}) {
        const std::uint8_t* px = &g.rgba[(y * g.width + 10) * 4];
        if (std::abs(px[0] - c[0]) > 6 || std::abs(px[1] - c[1]) > 6 || std::abs(px[2] - c[2]) > 6) return false;
      }
      return true;
    };
  };
  for (int run = 0; run < 2; ++run) {
    const bool with_pack = run == 0;
    if (!with_pack) fs::remove_all(pack);
    const fs::path err = work / (with_pack ? "pack1.err" : "pack2.err");
    const auto t0 = Clock::now();
    const pid_t pid = spawn({program, demo.string(), "--no-launcher", "--save-dir", (work / "pack-save").string()}, env, err);
    const Window w = wait_window(d, pid, t0);
    check(w != 0, with_pack ? "pack run: window found" : "pack removed: window found");
    if (w) {
      const Shown s = wait_for_picture(d, w, pid, err, corner_is(with_pack ? kPackColour : yvex_testkit::kDemoTitleColour));
      yvex::RgbaPicture pic{s.picture.width, s.picture.height, s.picture.rgba};
      if (!s.picture.rgba.empty()) (void)yvex::write_shot_file(work / (with_pack ? "pack1.png" : "pack2.png"), pic);
      check(s.ready, with_pack ? "the title picture has the pack image's colour" : "without the pack the game's own colour is back");
    }
    if (pid > 0) ::kill(pid, SIGTERM);
    const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
    check(code && *code == 0, "pack run: exit status 0 after SIGTERM");
    const std::string text = read_text(err);
    const bool mounted = text.find("pack lang_en (en) mounted: 1 texts, 1 images, 0 pack fonts") != std::string::npos;
    check(with_pack == mounted, with_pack ? "\"pack lang_en (en) mounted: 1 texts, 1 images, 0 pack fonts\" logged"
                                          : "nothing mounted without the pack");
  }
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each check's line as it is made
  // tesseract's OpenMP threads spin against a loaded machine (a second per picture becomes a
  // minute): one thread reads a screen well within the time.
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  if (argc < 3) {
    std::fprintf(stderr, "usage: yvex-e2e PROGRAM WORK-FOLDER [--expect-title | --port-menu-only | --packs-only | --play-only | --settings-only | --stats-only | --replays-only | --presence-only]\n");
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
  // --packs-only runs the presentation pack's run alone.
  if (argc > 3 && std::string(argv[3]) == "--packs-only") {
    pack_run(d, program, demo, work, env);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
  }
  // --port-menu-only runs the port menu's run alone.
  if (argc > 3 && std::string(argv[3]) == "--port-menu-only") {
    port_menu_run(d, program, demo, work, env);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
  }
  // --settings-only runs the launcher's settings run alone.
  if (argc > 3 && std::string(argv[3]) == "--settings-only") {
    settings_run(d, program, demo, work, env);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
  }
  // --stats-only runs the Stats tab's run alone.
  if (argc > 3 && std::string(argv[3]) == "--stats-only") {
    stats_run(d, program, demo, work, env);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
  }
  // --replays-only runs the Replays tab's run alone.
  if (argc > 3 && std::string(argv[3]) == "--replays-only") {
    replays_tab_run(d, program, work, env);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
  }
  // --presence-only runs the chat presence run alone.
  if (argc > 3 && std::string(argv[3]) == "--presence-only") {
    presence_run(d, program, demo, work, env);
    XCloseDisplay(d);
    return failures == 0 ? 0 : 1;
  }
  // --play-only runs the play run alone.
  if (argc > 3 && std::string(argv[3]) == "--play-only") {
    play_run(d, program, demo, work, env);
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
  play_run(d, program, demo, work, env);
  damaged_archive_runs(d, program, demo, work, env);
  launcher_runs(d, program, demo, work, env);
  replays_tab_run(d, program, work, env);
  ship_runs(program, demo, work, env);
  port_menu_run(d, program, demo, work, env);

  // The fixed-frame shot: frame 120 rendered off screen into /tmp/yvex_shot.png.
  fs::remove(yvex::kShotPath, ec);
  const pid_t shot = spawn({program, demo.string(), "--shot", "120"}, env, work / "run2.err");
  const auto shot_code = shot > 0 ? wait_exit(shot, std::chrono::seconds(60)) : std::nullopt;
  check(shot_code && *shot_code == 0, "--shot 120 exits 0");
  check(fs::exists(yvex::kShotPath) && fs::file_size(yvex::kShotPath, ec) > 0, "/tmp/yvex_shot.png written");
  check(read_text(work / "run2.err").find(std::string("shot: frame 120 written to ") + yvex::kShotPath) != std::string::npos,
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
