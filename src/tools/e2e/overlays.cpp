// ---- the overlay run ----
#include "common.hpp"

namespace yvex_e2e {

namespace {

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

int distance(const Rgb& a, const Rgb& b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); }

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

}  // namespace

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

}  // namespace yvex_e2e
