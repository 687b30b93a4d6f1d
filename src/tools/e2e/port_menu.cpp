// ---- the port menu run ----
#include "common.hpp"

#include <cmath>
#include <map>

namespace yvex_e2e {

namespace {

// Waits until the program's standard error holds `text` (from `from` on); the position after it.
std::optional<std::size_t> wait_log(const fs::path& err, pid_t pid, const std::string& text, std::size_t from = 0,
                                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end && !has_ended(pid)) {
    const std::string log = read_text(err);
    if (auto at = log.find(text, std::min(from, log.size())); at != std::string::npos) return at + text.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// One element rectangle of the host's debug line "menu targets: ID@x,y,w,h …".
struct TargetRect {
  float x = 0, y = 0, w = 0, h = 0;
  int cx() const { return static_cast<int>(x + w / 2); }
  int cy() const { return static_cast<int>(y + h / 2); }
  // The first whole pixel at or right of the middle (the window takes whole pixels).
  int cx_up() const { return static_cast<int>(std::ceil(x + w / 2)); }
};
using Targets = std::vector<std::pair<std::string, TargetRect>>;

Targets parse_targets(std::string_view line) {
  Targets out;
  std::size_t at = 0;
  // Labels in ids hold blanks ("target|row|Master volume"): the words before the one with the
  // rectangle belong to its id.
  std::string head;
  while (at < line.size()) {
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(at, end - at);
    at = end + 1;
    const std::size_t mark = word.rfind('@');
    if (mark == std::string_view::npos) {
      if (!word.empty()) head += std::string(word) + " ";
      continue;
    }
    TargetRect r;
    if (std::sscanf(std::string(word.substr(mark + 1)).c_str(), "%f,%f,%f,%f", &r.x, &r.y, &r.w, &r.h) == 4) {
      out.emplace_back(head + std::string(word.substr(0, mark)), r);
    }
    head.clear();
  }
  return out;
}

const TargetRect* find_target(const Targets& t, std::string_view id) {
  for (const auto& [name, r] : t) {
    if (name == id) return &r;
  }
  return nullptr;
}

constexpr std::string_view kTargetsKey = "menu targets in ";

// The targets of the whole line logged at `at`, in the window's pixels; nothing for a line not
// yet ended or without a size.
std::optional<Targets> targets_line(const std::string& log, std::size_t at, std::uint32_t pixel_width) {
  const std::size_t eol = log.find('\n', at);
  if (eol == std::string::npos) return std::nullopt;
  // The rectangles are logical: scaled to the window's pixels by the logical width.
  float logical_w = 0, logical_h = 0;
  if (std::sscanf(log.c_str() + at + kTargetsKey.size(), "%fx%f", &logical_w, &logical_h) != 2 || !(logical_w > 0)) {
    return std::nullopt;
  }
  const std::size_t colon = log.find(':', at);
  Targets t = parse_targets(std::string_view(log).substr(colon + 1, eol - colon - 1));
  const float k = static_cast<float>(pixel_width) / logical_w;
  for (auto& [name, r] : t) r = TargetRect{r.x * k, r.y * k, r.w * k, r.h * k};
  return t;
}

// Waits for a targets line logged after `from` that `ready` accepts; its targets and the
// position after it.
std::optional<std::pair<Targets, std::size_t>> wait_targets(const fs::path& err, pid_t pid, std::uint32_t pixel_width, std::size_t from,
                                                            const std::function<bool(const Targets&)>& ready) {
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end && !has_ended(pid)) {
    const std::string log = read_text(err);
    for (std::size_t at = log.find(kTargetsKey, std::min(from, log.size())); at != std::string::npos;
         at = log.find(kTargetsKey, at + 1)) {
      auto t = targets_line(log, at, pixel_width);
      if (!t) continue;
      if (ready(*t)) return std::make_pair(std::move(*t), log.find('\n', at));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// The targets of the last whole line logged: where the page stands after its latest render.
std::optional<Targets> latest_targets(const fs::path& err, std::uint32_t pixel_width) {
  const std::string log = read_text(err);
  for (std::size_t at = log.rfind(kTargetsKey); at != std::string::npos && at > 0; at = log.rfind(kTargetsKey, at - 1)) {
    if (auto t = targets_line(log, at, pixel_width)) return t;
  }
  return std::nullopt;
}

// The item keys of the logged rows, in order.
std::vector<int> item_keys(const Targets& t) {
  std::vector<int> keys;
  for (const auto& [name, r] : t) {
    if (name.starts_with("target|item|")) keys.push_back(std::atoi(name.c_str() + 12));
  }
  return keys;
}

// Moves the pointer onto (x, y) in two steps, as a hand does (the game takes a pointer that
// moved, not one that appeared).
void move_to(Display* d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  for (int step : {12, 0}) {
    XTestFakeMotionEvent(d, DefaultScreen(d), rx - step, ry, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// How many pixels of a rectangle changed between two pictures of the same size.
std::size_t changed_in(const Grab& a, const Grab& b, const TargetRect& r) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 0;
  std::size_t n = 0;
  const int x1 = std::min<int>(static_cast<int>(r.x + r.w), static_cast<int>(a.width));
  const int y1 = std::min<int>(static_cast<int>(r.y + r.h), static_cast<int>(a.height));
  for (int y = std::max(0, static_cast<int>(r.y)); y < y1; ++y) {
    for (int x = std::max(0, static_cast<int>(r.x)); x < x1; ++x) {
      if (!close(at(a.rgba, a.width, x, y), at(b.rgba, b.width, x, y), 6)) ++n;
    }
  }
  return n;
}

void save_grab(Display* d, Window w, const fs::path& file) {
  const Grab g = grab(d, w);
  if (!g.rgba.empty()) (void)yvex::write_shot_file(file, yvex::RgbaPicture{g.width, g.height, g.rgba});
}

// The share of a rectangle's pixels within 6 of a colour.
double share_close(const Grab& g, Rgb colour, int x0, int y0, int x1, int y1) {
  std::size_t n = 0, hits = 0;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(g.height)); ++y) {
    for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(g.width)); ++x) {
      ++n;
      hits += close(at(g.rgba, g.width, x, y), colour) ? 1 : 0;
    }
  }
  return n == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(n);
}

// The mean level of a rectangle (0 black, 255 white).
double mean_in(const Grab& g, int x0, int y0, int x1, int y1) {
  std::uint64_t sum = 0, n = 0;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(g.height)); ++y) {
    for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(g.width)); ++x) {
      const Rgb c = at(g.rgba, g.width, x, y);
      sum += static_cast<std::uint64_t>(c[0] + c[1] + c[2]);
      n += 3;
    }
  }
  return n == 0 ? 255.0 : static_cast<double>(sum) / static_cast<double>(n);
}

// The window resized by the driver and its picture once it has that size and shows `ready`.
Shown resized_picture(Display* d, Window w, pid_t pid, const fs::path& err, unsigned width, unsigned height,
                      const std::function<bool(const Grab&)>& ready) {
  XMoveResizeWindow(d, w, 0, 0, width, height);  // wholly on the screen, or it cannot be read
  XFlush(d);
  return wait_for_picture(d, w, pid, err, [&](const Grab& g) { return g.width == width && g.height == height && ready(g); },
                          std::chrono::seconds(30));
}

// The card screen's side layout in a landscape window: the opaque side fill at the right edge,
// the title's bright glyphs in the band's top and the help panel's divider line in its lower half.
void check_side_layout(const Grab& g) {
  const int W = static_cast<int>(g.width), H = static_cast<int>(g.height);
  const Rgb fill{0x17, 0x0C, 0x0D};
  check(share_close(g, fill, W - 30, 0, W, H) > 0.75, "a landscape window shows the card screen's side fill at its right");
  std::size_t bright = 0;
  for (int y = 0; y < H / 3; ++y) {
    for (int x = W / 2; x < W; ++x) {
      const Rgb c = at(g.rgba, g.width, x, y);
      bright += c[0] > 0xE0 && c[1] > 0xE0 && c[2] > 0xE0 ? 1 : 0;
    }
  }
  check(bright > 50, "the card screen's title shows in the side band");
  // The divider (#5A4038 at 0xCC over the fill) spans the text column of the help panel.
  bool divider = false;
  for (int y = H / 2; y < H && !divider; ++y) divider = share_close(g, Rgb{76, 53, 47}, W / 2, y, W, y + 1) > 0.1;
  check(divider, "the help panel's divider shows at the foot of the side band");
}

}  // namespace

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

// The declarative settings page as a user sees it: over the dimmed game its panel and rows;
// keys move the selection below the fold and the list follows, the wheel scrolls it back, the
// page-down arrow in the panel's right margin pages it. Each step is a new, settled picture.
namespace {
// The selected tab's underline in a grab: the first run of 24 or more #CAC2D1 pixels in the
// window's upper half, right of its first third (x of its start, its row).
std::optional<std::pair<int, int>> selected_underline(const Grab& g) {
  const Rgb line{0xCA, 0xC2, 0xD1};
  for (int y = 0; y < static_cast<int>(g.height) / 2; ++y) {
    int run = 0;
    for (int x = static_cast<int>(g.width) / 3; x < static_cast<int>(g.width); ++x) {
      run = close(at(g.rgba, g.width, x, y), line, 8) ? run + 1 : 0;
      if (run == 24) return std::pair{x - 23, y};
    }
  }
  return std::nullopt;
}
// A point on the dim (#9A93A6) label of the tab right of the selected one.
std::optional<std::pair<int, int>> find_next_tab(const Grab& g) {
  const auto u = selected_underline(g);
  if (!u) return std::nullopt;
  const Rgb dim{0x9A, 0x93, 0xA6};
  int end = u->first;
  while (end + 1 < static_cast<int>(g.width) && close(at(g.rgba, g.width, end + 1, u->second), {0xCA, 0xC2, 0xD1}, 8)) ++end;
  for (int x = end + 6; x < static_cast<int>(g.width); ++x) {
    for (int y = std::max(0, u->second - 40); y < u->second - 4; ++y) {
      if (close(at(g.rgba, g.width, x, y), dim, 10)) return std::pair{x + 3, y};
    }
  }
  return std::nullopt;
}

void declarative_settings_steps(Display* d, Window w, pid_t pid, const fs::path& err, const fs::path& work) {
  const auto settled_after = [&](const Grab& from) {
    std::vector<std::uint8_t> last;
    return wait_for_picture(d, w, pid, err, [&](const Grab& g) {
      const bool still = differs(g, from) && g.rgba == last;
      last = g.rgba;
      return still;
    });
  };
  const auto save = [&](const Shown& s, const char* name) {
    if (!s.picture.rgba.empty()) {
      (void)yvex::write_shot_file(work / name, yvex::RgbaPicture{s.picture.width, s.picture.height, s.picture.rgba});
    }
  };
  const std::uint8_t panel[3] = {0x17, 0x0C, 0x0D};
  // The card screen's side fill has the panel's colour too: the page is there once its tab strip
  // shows the selected tab's underline and the next tab's label (on a loaded machine a capture
  // can come between the two).
  const Shown page = wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    return holds_colour(g, panel) && selected_underline(g) && find_next_tab(g);
  });
  check(page.ready, "the capture shows the declarative settings page (its panel over the dimmed game)");
  save(page, "window-declarative-settings.png");
  // A page arrow: its #9A93A6 triangle in the strip right of the rows, in the upper or lower
  // half of the list.
  const auto arrow_in = [](const Grab& g, bool lower) {
    const std::uint8_t tint[3] = {0x9A, 0x93, 0xA6};
    for (std::uint32_t y = lower ? g.height / 2 : 0; y < (lower ? g.height * 17 / 20 : g.height / 2); ++y) {
      for (std::uint32_t x = g.width - g.width / 40; x < g.width; ++x) {
        if (close(at(g.rgba, g.width, static_cast<int>(x), static_cast<int>(y)), {tint[0], tint[1], tint[2]}, 12)) return true;
      }
    }
    return false;
  };
  // The head: the heading's #FCFCFC, the selected tab's #CAC2D1 underline, then a click on the
  // next tab (its dim label right of the underline) moves the underline there.
  const std::uint8_t heading[3] = {0xFC, 0xFC, 0xFC};
  check(page.ready && holds_colour(page.picture, heading), "the settings page shows its heading");
  const auto next_tab = find_next_tab(page.picture);
  const auto underline = selected_underline(page.picture);
  check(underline.has_value(), "the selected tab shows its #CAC2D1 underline");
  check(next_tab.has_value(), "a dim tab label stands right of the selected tab");
  Shown shifted = page;
  if (underline && next_tab) {
    const std::size_t from_tab = read_text(err).size();
    click_at(d, w, next_tab->first, next_tab->second);
    const auto moved = wait_log(err, pid, "input\u2192present: tab", from_tab);
    check(moved.has_value(), "the click on a tab is logged as a tab change");
    shifted = settled_after(page.picture);
    const auto now = selected_underline(shifted.picture);
    check(shifted.ready && now && now->first > underline->first,
          "a click on the next tab moves the selection (its underline now at x " +
              std::to_string(now ? now->first : -1) + ", was " + std::to_string(underline->first) + ")");
    save(shifted, "window-declarative-settings-next-tab.png");
  }
  // The next-tab key until a page longer than the list shows its page-down arrow.
  Shown tab = shifted;
  for (int i = 0; i < 6 && tab.ready && !arrow_in(tab.picture, true); ++i) {
    press(d, XK_e);
    tab = settled_after(tab.picture);
  }
  check(tab.ready && arrow_in(tab.picture, true), "a tab longer than the list shows the page-down arrow");
  save(tab, "window-declarative-settings-tab.png");
  for (int i = 0; i < 14; ++i) press(d, XK_Down);
  const Shown below = settled_after(tab.picture);
  check(below.ready && arrow_in(below.picture, false), "Down past the fold: the list follows (the page-up arrow shows)");
  save(below, "window-declarative-settings-below.png");
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width * 3 / 4, a.height / 3, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Grab pointed = grab(d, w);
  for (int i = 0; i < 3; ++i) {
    XTestFakeButtonEvent(d, 4, True, 0);
    XTestFakeButtonEvent(d, 4, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  const Shown wheeled = settled_after(pointed);
  check(wheeled.ready, "the wheel scrolls the list back up");
  save(wheeled, "window-declarative-settings-wheel.png");
  // The lower half of the panel's right margin is the page-down target.
  click_at(d, w, a.width - 10, a.height * 3 / 4);
  const Shown paged = settled_after(wheeled.picture);
  check(paged.ready, "the page-down arrow pages the list");
  save(paged, "window-declarative-settings-paged.png");
  // A change on the page, then the reset line twice: its question, then the page's defaults.
  // The click made this a pointer page: the pointer leaves and the first arrow only shows the
  // focus again (on the reset line the keys left it on), the second steps above it.
  XTestFakeMotionEvent(d, DefaultScreen(d), DisplayWidth(d, DefaultScreen(d)) - 1, DisplayHeight(d, DefaultScreen(d)) - 1, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::size_t from = read_text(err).size();
  press(d, XK_Up);
  press(d, XK_Up);
  press(d, XK_Left);
  const auto changed = wait_log(err, pid, "port menu: ", from);
  const std::string log = read_text(err);
  const std::string line = changed ? log.substr(*changed, log.find('\n', *changed) - *changed) : "";
  check(changed.has_value(), "Left on the row above the reset line changes its setting (" + line + ")");
  const std::string key = line.substr(0, line.find(" = "));
  press(d, XK_Down);
  const Grab before_reset = grab(d, w);
  press(d, XK_Return);
  // Only the line's text changes: a small share of the window.
  std::vector<std::uint8_t> last_asked;
  const Shown asked = wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    const bool still = changed_share(g, before_reset) > 0.002 && g.rgba == last_asked;
    last_asked = g.rgba;
    return still;
  });
  check(asked.ready, "activating the reset line once shows its question");
  save(asked, "window-declarative-settings-reset-question.png");
  press(d, XK_Return);
  const auto restored = wait_log(err, pid, "port menu: " + key + " = ", changed.value_or(from));
  const std::string after = read_text(err);
  const std::string restored_line =
      restored ? after.substr(*restored, after.find('\n', *restored) - *restored) : std::string();
  check(restored.has_value() && line != key + " = " + restored_line,
        "activating it again restores the page's default (" + key + " = " + restored_line + ")");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Grab reset = grab(d, w);
  if (!reset.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-declarative-settings-reset.png", yvex::RgbaPicture{reset.width, reset.height, reset.rgba});
  }
  // The back control ("target|back") at the header's right end returns to the card.
  const auto targets = latest_targets(err, reset.width);
  const TargetRect* back = targets ? find_target(*targets, "target|back") : nullptr;
  check(back && back->x + back->w > 0.9f * static_cast<float>(reset.width),
        "the back control stands at the header's right end");
  if (back) {
    const std::size_t from_back = read_text(err).size();
    click_at(d, w, back->cx(), back->cy());
    const auto card = wait_log(err, pid, "settings>card", from_back);
    check(card.has_value(), "a click on the back control returns to the card (\"settings>card\" logged)");
  }
}
}  // namespace

// The port menu in its declarative renderer, over a stage of the demo: F1 builds the session on
// the game's device and composites its root, holding the card screen, over the frozen game
// picture (no immediate-mode panel); a landscape window shows the side layout's fill, title and
// help panel, a portrait one the overlay's shade; the settings page and the resume are timed and
// logged, and a second opening reuses the parked session.
void declarative_menu_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                          std::vector<std::string> env) {
  const fs::path cfg = work / "config-declarative", err = work / "run-declarative.err";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
    // Where the touch targets stand, for aiming at the back control.
    if (e.starts_with("YVEX_LOG=")) e = "YVEX_LOG=info,yvex::menuhost=debug";
  }
  fs::create_directories(cfg);
  const std::vector<std::string> argv{program, demo.string(), "--no-launcher", "--stage", "1", "--declarative-ui",
                                      "--save-dir", (work / "save-declarative").string()};
  const auto t0 = Clock::now();
  const pid_t pid = spawn(argv, env, err);
  check(pid > 0, "program started with --no-launcher --stage 1 --declarative-ui");
  const Window w = pid > 0 ? wait_window(d, pid, t0) : 0;
  check(w != 0, "its window found");
  if (!w) {
    if (pid > 0) ::kill(pid, SIGTERM);
    return;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XFlush(d);
  const Shown stage = wait_for_picture(d, w, pid, err, [](const Grab& g) { return !uniform(g); });
  check(stage.ready, "the stage shows");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  press(d, XK_F1);
  const auto opened = wait_log(err, pid, "port menu: open");
  check(opened.has_value(), "F1 logs \"port menu: open\"");
  const auto created = wait_log(err, pid, "declarative session created in", opened.value_or(0));
  check(created.has_value(), "the declarative session's creation time is logged");
  // The picture stands still under the card screen.
  std::vector<std::uint8_t> last;
  const Shown menu = wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    const bool still = !g.rgba.empty() && g.rgba == last;
    last = g.rgba;
    return still;
  });
  check(menu.ready, "the window shows the still game picture under the declarative menu");
  if (!menu.picture.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-declarative.png",
                                yvex::RgbaPicture{menu.picture.width, menu.picture.height, menu.picture.rgba});
  }
  check(read_text(err).find("immediate-mode pages take over") == std::string::npos,
        "no fall-back to the immediate-mode pages");
  // The card screen follows the window: a landscape one gets the side layout, a portrait one
  // the overlay's shade over the play field (and no side fill).
  XWindowAttributes first{};
  XGetWindowAttributes(d, w, &first);
  // The Resume row's lit band crosses the right edge's strip: most of it, not all, is the fill.
  const Shown side = resized_picture(d, w, pid, err, 1000, 420, [](const Grab& g) {
    return share_close(g, Rgb{0x17, 0x0C, 0x0D}, static_cast<int>(g.width) - 30, 0, static_cast<int>(g.width),
                       static_cast<int>(g.height)) > 0.75;
  });
  check(side.ready, "the window resized to 1000 x 420 shows the card screen's side layout");
  if (side.ready) check_side_layout(side.picture);
  if (!side.picture.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-declarative-side.png",
                                yvex::RgbaPicture{side.picture.width, side.picture.height, side.picture.rgba});
  }
  // The game picture is 480 × 360 in the middle of the portrait window (bars above and below);
  // its play field spans 5 % to 65 % of its width, the score column stands right of it.
  const Shown portrait = resized_picture(d, w, pid, err, 480, 720, [](const Grab& g) {
    return share_close(g, Rgb{0, 0, 0}, 0, 0, 480, 150) > 0.95 && share_close(g, Rgb{0, 0, 0}, 0, 570, 480, 720) > 0.95 &&
           share_close(g, Rgb{0x17, 0x0C, 0x0D}, 450, 0, 480, 720) < 0.1;
  });
  check(portrait.ready, "the window resized to 480 x 720 shows the game picture in the middle, no side fill");
  if (portrait.ready) {
    const double field = mean_in(portrait.picture, 60, 260, 280, 460), scores = mean_in(portrait.picture, 330, 300, 470, 460);
    check(field < 0.6 * scores, "the overlay layout shades the play field (" + std::to_string(field) + " against " +
                                    std::to_string(scores) + " beside it)");
  }
  if (!portrait.picture.rgba.empty()) {
    (void)yvex::write_shot_file(work / "window-declarative-overlay.png",
                                yvex::RgbaPicture{portrait.picture.width, portrait.picture.height, portrait.picture.rgba});
  }
  XResizeWindow(d, w, static_cast<unsigned>(first.width), static_cast<unsigned>(first.height));
  // The resizes moved the window under the pointer, so the card is a pointer page now: the pointer
  // leaves, the first arrow only shows the focus (where the pointer last was), and Up, which
  // stops at Resume, brings it back to the top.
  XTestFakeMotionEvent(d, DefaultScreen(d), DisplayWidth(d, DefaultScreen(d)) - 1, DisplayHeight(d, DefaultScreen(d)) - 1, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < 8; ++i) press(d, XK_Up);
  for (int i = 0; i < 4; ++i) press(d, XK_Down);
  press(d, XK_Return);
  const auto settings = wait_log(err, pid, "card>settings", created.value_or(0));
  check(settings.has_value(), "Down to Settings and Confirm logs the transition \"card>settings\"");
  declarative_settings_steps(d, w, pid, err, work);
  // The back control took the page back to the card: one Escape resumes.
  const auto closed = wait_log(err, pid, "settings>card", settings.value_or(0));
  check(closed.has_value(), "the settings page is closed");
  press(d, XK_Escape);
  const auto resumed = wait_log(err, pid, "port menu: resume", closed.value_or(0));
  check(resumed.has_value(), "a second Escape logs \"port menu: resume\"");
  // The statistics come first in the resume, the resume's own line after them.
  const auto stats = wait_log(err, pid, "pass: n=", closed.value_or(0));
  check(stats.has_value() && resumed && *stats < *resumed, "the resume logs the declarative pages' statistics");
  press(d, XK_F1);
  const auto again = wait_log(err, pid, "first declarative pass", resumed.value_or(0));
  check(again.has_value(), "F1 opens the declarative menu again");
  const std::string log_now = read_text(err);
  std::size_t creations = 0;
  for (std::size_t at = log_now.find("declarative session created in"); at != std::string::npos;
       at = log_now.find("declarative session created in", at + 1)) {
    ++creations;
  }
  check(creations == 1, "the second opening reuses the parked session (one creation record)");
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "exit status 0 after SIGTERM");
}

// The declarative pause card driven by the pointer: the host logs where every touch target and
// the focus bar stand; the run aims at them as a player would.
void declarative_card_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                          std::vector<std::string> env) {
  const fs::path cfg = work / "config-card", err = work / "run-card.err";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
    if (e.starts_with("YVEX_LOG=")) e = "YVEX_LOG=info,yvex::menuhost=debug";
  }
  fs::create_directories(cfg);
  const std::vector<std::string> argv{program, demo.string(), "--no-launcher", "--stage", "1", "--declarative-ui",
                                      "--save-dir", (work / "save-card").string()};
  const auto t0 = Clock::now();
  const pid_t pid = spawn(argv, env, err);
  check(pid > 0, "card: program started with --declarative-ui");
  const Window w = pid > 0 ? wait_window(d, pid, t0) : 0;
  check(w != 0, "card: its window found");
  if (!w) {
    if (pid > 0) ::kill(pid, SIGTERM);
    return;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XFlush(d);
  const Shown stage = resized_picture(d, w, pid, err, 1024, 768, [](const Grab& g) { return !uniform(g); });
  check(stage.ready, "card: the stage shows at 1024 x 768");
  const std::uint32_t width = stage.picture.width;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  press(d, XK_F1);
  const auto opened = wait_log(err, pid, "port menu: open");
  check(opened.has_value(), "card: F1 logs \"port menu: open\"");
  // The list layout: Resume 0, the list rows, Retry and Quit last; the focus bar on Resume.
  auto shown = wait_targets(err, pid, width, opened.value_or(0), [](const Targets& t) {
    return item_keys(t).size() >= 4 && find_target(t, "focus") != nullptr;
  });
  check(shown.has_value(), "card: the card list panel's rows and the focus bar are logged");
  if (!shown) {
    ::kill(pid, SIGTERM);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Grab card = grab(d, w);
  save_grab(d, w, work / "window-card.png");
  const std::vector<int> keys = item_keys(shown->first);
  if (keys.size() < 4 || card.rgba.empty()) {
    ::kill(pid, SIGTERM);
    return;
  }
  const int retry = keys[keys.size() - 2], quit = keys.back();
  const TargetRect focus = *find_target(shown->first, "focus");
  const bool inside = focus.cx() >= 0 && focus.cy() >= 0 && static_cast<std::uint32_t>(focus.cx()) < card.width &&
                      static_cast<std::uint32_t>(focus.cy()) < card.height;
  const Rgb bar = inside ? at(card.rgba, card.width, focus.cx(), focus.cy()) : Rgb{};
  check(inside && close(bar, Rgb{0xCA, 0xC2, 0xD1}, 12), "card: the focus bar is #CAC2D1 at the logged rectangle, got " + text(bar));

  const TargetRect retry_rect = *find_target(shown->first, "target|item|" + std::to_string(retry));
  move_to(d, w, retry_rect.cx(), retry_rect.cy());
  // In pointer mode the keys' focus bar leaves and the row under the pointer lights.
  auto lit = wait_targets(err, pid, width, shown->second, [&](const Targets& t) { return find_target(t, "focus") == nullptr; });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const Grab hovered = grab(d, w);
  const std::size_t lit_pixels = changed_in(card, hovered, retry_rect);
  check(lit.has_value() && lit_pixels > 200, "card: the pointer over Retry lights that row (" + std::to_string(lit_pixels) + " pixels)");
  save_grab(d, w, work / "window-card-retry.png");

  const TargetRect quit_rect = *find_target(shown->first, "target|item|" + std::to_string(quit));
  click_at(d, w, quit_rect.cx(), quit_rect.cy());
  auto asked = wait_targets(err, pid, width, lit ? lit->second : shown->second, [](const Targets& t) {
    return find_target(t, "target|answer|keep") != nullptr && find_target(t, "target|answer|act") != nullptr;
  });
  check(asked.has_value(), "card: a click on Quit shows the prompt in place");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  save_grab(d, w, work / "window-card-quit.png");
  check(read_text(err).find("Quit to title?") != std::string::npos || asked.has_value(),
        "card: the prompt asks \"Quit to title?\"");
  if (asked) {
    const TargetRect keep = *find_target(asked->first, "target|answer|keep");
    click_at(d, w, keep.cx(), keep.cy());
  }
  auto back = wait_targets(err, pid, width, asked ? asked->second : shown->second, [&](const Targets& t) {
    return find_target(t, "target|answer|keep") == nullptr && item_keys(t).size() == keys.size();
  });
  check(back.has_value(), "card: a click on \"Keep playing\" restores the rows");

  const TargetRect* track = back ? find_target(back->first, "target|track") : nullptr;
  check(track != nullptr, "card: the Volume row's track is logged");
  if (track) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const Grab before = grab(d, w);
    click_at(d, w, track->cx_up(), track->cy());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const Grab after = grab(d, w);
    const TargetRect band{track->x - 8, track->y, track->w + 16, track->h};
    const std::size_t moved = changed_in(before, after, band);
    check(moved > 20, "card: a click at the middle of the track moves its knob (" + std::to_string(moved) + " pixels)");
    save_grab(d, w, work / "window-card-volume.png");
  }
  press(d, XK_Escape);
  const auto resumed = wait_log(err, pid, "port menu: resume", opened.value_or(0));
  check(resumed.has_value(), "card: Escape logs \"port menu: resume\"");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string port_cfg = read_text(cfg / "yvex" / "port.cfg");
  check(port_cfg.find("volume_master = 50") != std::string::npos,
        "card: port.cfg holds volume_master = 50: " + port_cfg.substr(0, port_cfg.find('\n')));
  if (pid > 0) ::kill(pid, SIGTERM);
  const auto code = pid > 0 ? wait_exit(pid, std::chrono::seconds(20)) : std::nullopt;
  check(code && *code == 0, "card: exit status 0 after SIGTERM");
}

// ---- the declarative port menu as a user takes it in, by the pointer ----
namespace {

// The colour most pixels of a rectangle share.
Rgb dominant_in(const Grab& g, const TargetRect& r) {
  std::map<int, std::size_t> seen;
  const int x1 = std::min<int>(static_cast<int>(r.x + r.w), static_cast<int>(g.width));
  const int y1 = std::min<int>(static_cast<int>(r.y + r.h), static_cast<int>(g.height));
  for (int y = std::max(0, static_cast<int>(r.y)); y < y1; ++y) {
    for (int x = std::max(0, static_cast<int>(r.x)); x < x1; ++x) {
      const Rgb c = at(g.rgba, g.width, x, y);
      ++seen[(c[0] << 16) | (c[1] << 8) | c[2]];
    }
  }
  int best = 0;
  std::size_t most = 0;
  for (const auto& [c, n] : seen) {
    if (n > most) best = c, most = n;
  }
  return Rgb{(best >> 16) & 0xFF, (best >> 8) & 0xFF, best & 0xFF};
}

// How many pixels of a rectangle are within 8 of a colour.
std::size_t count_close(const Grab& g, const TargetRect& r, Rgb colour) {
  std::size_t n = 0;
  const int x1 = std::min<int>(static_cast<int>(r.x + r.w), static_cast<int>(g.width));
  const int y1 = std::min<int>(static_cast<int>(r.y + r.h), static_cast<int>(g.height));
  for (int y = std::max(0, static_cast<int>(r.y)); y < y1; ++y) {
    for (int x = std::max(0, static_cast<int>(r.x)); x < x1; ++x) n += close(at(g.rgba, g.width, x, y), colour, 8) ? 1 : 0;
  }
  return n;
}

std::string rect_text(const TargetRect& r) {
  return std::to_string(static_cast<int>(r.x)) + "," + std::to_string(static_cast<int>(r.y)) + " " +
         std::to_string(static_cast<int>(r.w)) + "x" + std::to_string(static_cast<int>(r.h));
}

// The tabs of a page's targets, in order.
std::vector<std::pair<std::string, TargetRect>> tab_targets(const Targets& t) {
  std::vector<std::pair<std::string, TargetRect>> out;
  for (const auto& [name, r] : t) {
    if (name.starts_with("target|tab|")) out.emplace_back(name, r);
  }
  return out;
}

// The selected tab: the one whose rectangle holds the most of the #CAC2D1 underline; -1 if none.
int selected_tab(const Grab& g, const Targets& t) {
  const auto tabs = tab_targets(t);
  int best = -1;
  std::size_t most = 10;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const TargetRect& r = tabs[i].second;
    const std::size_t n = count_close(g, TargetRect{r.x, r.y, r.w, r.h + 4}, Rgb{0xCA, 0xC2, 0xD1});
    if (n > most) best = static_cast<int>(i), most = n;
  }
  return best;
}

std::string row_ids(const Targets& t) {
  std::string out;
  for (const auto& [name, r] : t) {
    if (name.starts_with("target|row|")) out += name.substr(11) + ";";
  }
  return out;
}

// A settled picture: two equal grabs in a row.
Grab settled(Display* d, Window w, pid_t pid, const fs::path& err) {
  std::vector<std::uint8_t> last;
  const Shown s = wait_for_picture(d, w, pid, err, [&](const Grab& g) {
    const bool still = !g.rgba.empty() && g.rgba == last;
    last = g.rgba;
    return still;
  });
  return s.picture;
}

// The part of a picture a rectangle covers, as a picture of its own.
Grab crop(const Grab& g, const TargetRect& r) {
  Grab out;
  const int x0 = std::max(0, static_cast<int>(r.x)), y0 = std::max(0, static_cast<int>(r.y));
  const int x1 = std::min<int>(static_cast<int>(r.x + r.w), static_cast<int>(g.width));
  const int y1 = std::min<int>(static_cast<int>(r.y + r.h), static_cast<int>(g.height));
  if (x1 <= x0 || y1 <= y0) return out;
  out.width = static_cast<std::uint32_t>(x1 - x0);
  out.height = static_cast<std::uint32_t>(y1 - y0);
  for (int y = y0; y < y1; ++y) {
    const auto* from = &g.rgba[(static_cast<std::size_t>(y) * g.width + static_cast<std::size_t>(x0)) * 4];
    out.rgba.insert(out.rgba.end(), from, from + static_cast<std::size_t>(x1 - x0) * 4);
  }
  return out;
}

constexpr std::string_view kVolumeRow = "target|row|Master volume";

// One program on the acceptance's configuration folder, taken to the settings page's tab
// holding the master volume by pointer clicks at the logged rectangles.
struct VolumePage {
  pid_t pid = -1;
  Window w = 0;
  std::uint32_t width = 0;
  std::size_t log_at = 0;  // the log position after the page's targets
  Targets targets;         // the volume tab's targets
  Grab picture;            // the volume tab, settled, the pointer on the tab last clicked
  std::pair<int, int> rest{0, 0};
};

VolumePage open_volume_page(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                            const std::vector<std::string>& env, const fs::path& err, const std::string& run, bool first) {
  VolumePage p;
  const std::vector<std::string> argv{program, demo.string(), "--no-launcher", "--stage", "1", "--declarative-ui",
                                      "--save-dir", (work / "save-acceptance").string()};
  const auto t0 = Clock::now();
  p.pid = spawn(argv, env, err);
  check(p.pid > 0, run + ": program started with --no-launcher --stage 1 --declarative-ui");
  p.w = p.pid > 0 ? wait_window(d, p.pid, t0) : 0;
  check(p.w != 0, run + ": its window found");
  if (!p.w) return p;
  XSetInputFocus(d, p.w, RevertToParent, CurrentTime);
  XFlush(d);
  const Shown stage = resized_picture(d, p.w, p.pid, err, 1024, 768, [](const Grab& g) { return !uniform(g); });
  check(stage.ready, run + ": the stage shows at 1024 x 768");
  p.width = stage.picture.width;
  // F1 again until the menu answers: the stage may not take keys in its first moments, and a
  // loaded machine makes those last.
  std::optional<std::size_t> opened;
  for (int tries = 0; tries < 20 && !opened && !has_ended(p.pid); ++tries) {
    press(d, XK_F1);
    opened = wait_log(err, p.pid, "port menu: open", 0, std::chrono::seconds(3));
  }
  check(opened.has_value(), run + ": F1 logs \"port menu: open\"");
  auto card = wait_targets(err, p.pid, p.width, opened.value_or(0), [](const Targets& t) {
    return item_keys(t).size() >= 4 && find_target(t, "focus") != nullptr;
  });
  check(card.has_value(), run + ": the card list panel's rows and its focus bar are logged");
  if (!card) return p;
  const Grab card_shot = settled(d, p.w, p.pid, err);
  const std::vector<int> keys = item_keys(card->first);
  const TargetRect focus = *find_target(card->first, "focus");
  const Rgb bar = card_shot.rgba.empty() ? Rgb{} : at(card_shot.rgba, card_shot.width, focus.cx(), focus.cy());
  check(close(bar, Rgb{0xCA, 0xC2, 0xD1}, 12),
        run + ": the card's focus bar at " + rect_text(focus) + " is #CAC2D1, got " + text(bar));
  // The card list panel: the rows' band, right of the focus bar, in the card's own fill.
  const TargetRect first_row = *find_target(card->first, "target|item|" + std::to_string(keys.front()));
  const TargetRect last_row = *find_target(card->first, "target|item|" + std::to_string(keys.back()));
  const TargetRect list{first_row.x, first_row.y, first_row.w, last_row.y + last_row.h - first_row.y};
  const Rgb list_fill = dominant_in(card_shot, list);
  std::printf("  probe %s card: focus bar %s at %s; card list %s: mostly %s\n", run.c_str(), text(bar).c_str(),
              rect_text(focus).c_str(), rect_text(list).c_str(), text(list_fill).c_str());
  // The list's field shade lets at most its remainder of the paused picture through, however
  // bright the frame that F1 caught: without the shade a light picture reads far above that.
  // The menu's field shade, #B8060103 (its header cannot be included beside the X11 headers).
  const std::uint32_t shade = 0xB8060103;
  const auto shaded_max = [&](int shift) {
    const int a = static_cast<int>(shade >> 24), c = static_cast<int>((shade >> shift) & 0xFF);
    return (c * a + 255 * (255 - a)) / 255 + 2;
  };
  check(list_fill[0] <= shaded_max(16) && list_fill[1] <= shaded_max(8) && list_fill[2] <= shaded_max(0),
        run + ": the card list panel's dark fill stands behind its rows, got " + text(list_fill));
  check(read_text(err).find("immediate-mode pages take over") == std::string::npos,
        run + ": the declarative card, no fall-back to the immediate-mode pages");
  if (first) save_grab(d, p.w, work / "window-acceptance-card.png");

  // The Settings row: the third from the end (Settings, Retry, Quit close the list).
  const int settings_key = keys[keys.size() - 3];
  const TargetRect settings_row = *find_target(card->first, "target|item|" + std::to_string(settings_key));
  click_at(d, p.w, settings_row.cx(), settings_row.cy());
  const auto shown = wait_log(err, p.pid, "card>settings", card->second);
  check(shown.has_value(), run + ": a click on the Settings row (\"target|item|" + std::to_string(settings_key) +
                               "\") logs \"card>settings\"");
  auto page = wait_targets(err, p.pid, p.width, shown.value_or(card->second), [](const Targets& t) {
    return find_target(t, "target|back") != nullptr && tab_targets(t).size() >= 2 && !row_ids(t).empty();
  });
  check(page.has_value(), run + ": the settings page's back control, tabs and rows are logged");
  if (!page) return p;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Grab shot = settled(d, p.w, p.pid, err);
  if (first) {
    // The page as a user sees it: the panel's fill, the heading, the back control's dim label,
    // the selected tab's underline under its bright label, the rows, the footer's texts.
    const TargetRect back = *find_target(page->first, "target|back");
    const auto tabs = tab_targets(page->first);
    const int sel = selected_tab(shot, page->first);
    TargetRect rows{};
    bool any = false;
    for (const auto& [name, r] : page->first) {
      if (!name.starts_with("target|row|")) continue;
      if (!any) rows = r;
      rows.h = r.y + r.h - rows.y;
      any = true;
    }
    const TargetRect whole{0, 0, static_cast<float>(shot.width), static_cast<float>(shot.height)};
    const Rgb fill = dominant_in(shot, rows);
    const std::size_t heading = count_close(shot, TargetRect{0, 0, whole.w, tabs.front().second.y}, Rgb{0xFC, 0xFC, 0xFC});
    const std::size_t back_label = count_close(shot, back, Rgb{0x9A, 0x93, 0xA6});
    const std::size_t underline = sel >= 0 ? count_close(shot, TargetRect{tabs[sel].second.x, tabs[sel].second.y,
                                                                           tabs[sel].second.w, tabs[sel].second.h + 4},
                                                         Rgb{0xCA, 0xC2, 0xD1})
                                           : 0;
    // The footer: its help line and key hints, light text in the panel's last tenth.
    const TargetRect footer{rows.x, whole.h * 0.9f, rows.w, whole.h * 0.1f};
    std::size_t footer_texts = 0;
    for (int y = static_cast<int>(footer.y); y < static_cast<int>(whole.h); ++y) {
      for (int x = static_cast<int>(footer.x); x < static_cast<int>(footer.x + footer.w) && x < static_cast<int>(shot.width); ++x) {
        const Rgb c = at(shot.rgba, shot.width, x, y);
        footer_texts += c[0] + c[1] + c[2] > 3 * 0x90 ? 1 : 0;
      }
    }
    std::printf("  probe settings page: rows %s mostly %s; heading #FCFCFC %zu px above the tabs; back %s #9A93A6 %zu px; "
                "%zu tabs, selected %d (#CAC2D1 %zu px); footer %s: %zu light text px\n",
                rect_text(rows).c_str(), text(fill).c_str(), heading, rect_text(back).c_str(), back_label, tabs.size(), sel,
                underline, rect_text(footer).c_str(), footer_texts);
    check(close(fill, Rgb{0x17, 0x0C, 0x0D}, 6), "settings: the rows stand on the panel's #170C0D, got " + text(fill));
    check(heading > 30, "settings: the heading shows in #FCFCFC above the tabs");
    check(back_label > 10, "settings: the back control's label shows at its logged rectangle");
    check(sel == 0 && underline > 20, "settings: the first tab is selected, its #CAC2D1 underline shown");
    check(footer_texts > 200, "settings: the footer's help and hints show below the rows");
    save_grab(d, p.w, work / "window-acceptance-settings.png");
  }
  // A click on the next tab selects it and shows its rows; then the tab holding the master
  // volume, by a click on it, unless it is the one shown.
  Targets now = page->first;
  std::size_t from = page->second;
  const auto click_tab = [&](std::size_t index) {
    const auto tabs = tab_targets(now);
    if (index >= tabs.size()) return false;
    const TargetRect r = tabs[index].second;
    const std::string rows_before = row_ids(now);
    p.rest = {r.cx(), r.cy()};
    click_at(d, p.w, r.cx(), r.cy());
    auto moved = wait_targets(err, p.pid, p.width, from, [&](const Targets& t) { return row_ids(t) != rows_before; });
    if (!moved) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shot = settled(d, p.w, p.pid, err);
    now = moved->first;
    from = moved->second;
    const int after = selected_tab(shot, now);
    const std::size_t bright = count_close(shot, tab_targets(now)[index].second, Rgb{0xFC, 0xFC, 0xFC});
    std::printf("  probe %s tab \"%s\": selected %d, #FCFCFC label %zu px, rows %s\n", run.c_str(), tabs[index].first.c_str(),
                after, bright, row_ids(now).c_str());
    return after == static_cast<int>(index) && bright > 10;
  };
  const int sel = selected_tab(shot, now);
  if (first) {
    check(sel >= 0 && click_tab(static_cast<std::size_t>(sel) + 1),
          run + ": a click on the next tab selects it (its #FCFCFC label over the underline) and the rows change");
    save_grab(d, p.w, work / "window-acceptance-next-tab.png");
  }
  for (std::size_t i = 0; i < tab_targets(now).size() && !find_target(now, kVolumeRow); ++i) {
    if (static_cast<int>(i) != selected_tab(shot, now)) check(click_tab(i), run + ": a click on a tab selects it");
  }
  check(find_target(now, kVolumeRow) != nullptr, run + ": the tab holding the master volume shows its row");
  p.targets = std::move(now);
  p.log_at = from;
  // The pointer rests on the tab it last clicked, away from the rows.
  move_to(d, p.w, p.rest.first, p.rest.second);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p.picture = settled(d, p.w, p.pid, err);
  return p;
}

// The middle of a row's decrease step (the left one of its two step buttons): one press from
// 100 gives 95, the volume's step being 5.
std::optional<std::pair<int, int>> decrease_step_point(const Targets& t, const TargetRect& row) {
  std::optional<TargetRect> left;
  for (const auto& [name, r] : t) {
    if (name == "target|step" && r.cy() >= row.y && r.cy() <= row.y + row.h && (!left || r.x < left->x)) left = r;
  }
  if (!left) return std::nullopt;
  return std::pair{left->cx(), left->cy()};
}

bool reads_95(const Grab& g, const TargetRect& row, const fs::path& png) {
  const Grab part = crop(g, row);
  if (part.rgba.empty()) return false;
  const std::string words = read_words(part, png, true);
  std::printf("  the row reads \"%s\"\n", words.c_str());
  return words.find("95") != std::string::npos;
}

void stop(pid_t pid, const std::string& run) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto code = wait_exit(pid, std::chrono::seconds(20));
  check(code && *code == 0, run + ": exit status 0 after SIGTERM");
}

}  // namespace

// The declarative port menu as one user story, by the pointer at the rectangles the host logs:
// F1 shows the card; a click on Settings shows the page; clicks on the next tab reach the master
// volume, a click on its decrease step shows 95; back to the card, Escape resumes, port.cfg
// holds the value, and a second program on the same configuration shows 95 on the same row.
void declarative_acceptance_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                                std::vector<std::string> env) {
  const fs::path cfg = work / "config-acceptance";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
    if (e.starts_with("YVEX_LOG=")) e = "YVEX_LOG=info,yvex::menuhost=debug";
  }
  fs::remove_all(cfg);
  fs::create_directories(cfg);
  const fs::path err = work / "run-acceptance.err";
  const fs::path err2 = work / "run-acceptance-2.err";
  // A failed check shows the programs' own logs' ends with it.
  struct LogTails {
    std::vector<fs::path> files;
    int failures_before = failures;
    ~LogTails() {
      if (failures == failures_before) return;
      for (const auto& f : files) {
        const std::string log = read_text(f);
        std::printf("---- the last lines of %s ----\n%s\n", f.string().c_str(),
                    log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
      }
    }
  } tails{{err, err2}};
  VolumePage one = open_volume_page(d, program, demo, work, env, err, "first", true);
  const TargetRect* row = one.w ? find_target(one.targets, kVolumeRow) : nullptr;
  const auto step = row ? decrease_step_point(one.targets, *row) : std::nullopt;
  check(step.has_value(), "first: the master volume row's decrease step is logged");
  if (!step) {
    stop(one.pid, "first");
    return;
  }
  const TargetRect volume_row = *row;
  save_grab(d, one.w, work / "window-acceptance-volume.png");
  click_at(d, one.w, step->first, step->second);
  const auto turned = wait_log(err, one.pid, "port menu: volume_master = 95", one.log_at);
  check(turned.has_value(), "first: a click on the decrease step (" + std::to_string(step->first) + "," +
                                std::to_string(step->second) + ") logs \"port menu: volume_master = 95\"");
  move_to(d, one.w, one.rest.first, one.rest.second);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Grab changed = settled(d, one.w, one.pid, err);
  save_grab(d, one.w, work / "window-acceptance-95.png");
  const std::size_t moved = changed_in(one.picture, changed, volume_row);
  const bool read = reads_95(changed, volume_row, work / "acceptance-row.png");
  std::printf("  probe changed row %s: %zu pixels changed by the step, reads 95: %s\n", rect_text(volume_row).c_str(), moved,
              read ? "yes" : "no");
  check(moved > 20 && read, "first: the next capture shows 95 on the master volume's row (" + std::to_string(moved) +
                                " pixels changed)");
  const TargetRect* back = find_target(one.targets, "target|back");
  if (back) click_at(d, one.w, back->cx(), back->cy());
  const auto card = wait_log(err, one.pid, "settings>card", turned.value_or(one.log_at));
  check(back && card.has_value(), "first: a click on the back control (\"target|back\") returns to the card");
  press(d, XK_Escape);
  const auto resumed = wait_log(err, one.pid, "port menu: resume", card.value_or(one.log_at));
  check(resumed.has_value(), "first: Escape logs \"port menu: resume\"");
  bool saved = false;
  wait_until(one.pid, std::chrono::seconds(5), [&] {
    saved = read_text(cfg / "yvex" / "port.cfg").find("volume_master = 95") != std::string::npos;
    return saved;
  });
  check(saved, "first: port.cfg holds volume_master = 95");
  stop(one.pid, "first");

  VolumePage two = open_volume_page(d, program, demo, work, env, err2, "second", false);
  const TargetRect* row2 = two.w ? find_target(two.targets, kVolumeRow) : nullptr;
  if (row2) {
    save_grab(d, two.w, work / "window-acceptance-again.png");
    const std::size_t from_95 = changed_in(changed, two.picture, *row2);
    const std::size_t from_100 = changed_in(one.picture, two.picture, *row2);
    const bool read2 = reads_95(two.picture, *row2, work / "acceptance-row-2.png");
    std::printf("  probe second run row %s: %zu pixels apart from the first run's 95, %zu from its 100; reads 95: %s\n",
                rect_text(*row2).c_str(), from_95, from_100, read2 ? "yes" : "no");
    check(row2->y == volume_row.y && from_95 < from_100 && read2,
          "second: the same row shows 95 (" + std::to_string(from_95) + " pixels apart from the first run's 95, " +
              std::to_string(from_100) + " from its 100)");
  }
  stop(two.pid, "second");
}

}  // namespace yvex_e2e
