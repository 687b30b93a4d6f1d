// ---- the launcher's settings tab ----
#include "common.hpp"
#include "launcher_render.hpp"

namespace yvex_e2e {

namespace {

// Where the launcher's keys lead: the focus targets of the launcher's off-screen frame from the
// same arguments, in focus order (the window opens at 640 × 480 points).
std::vector<std::string> settings_focus_order(const fs::path& demo, const fs::path& save, const std::vector<std::string>& env) {
  const auto ref = launcher_reference(reference_config({demo.string(), "--save-dir", save.string()}, env),
                                      yvex::LauncherTab::Settings, 640, 480, env);
  std::vector<std::string> out;
  for (const auto& t : ref.targets) out.push_back(t.name);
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

}  // namespace

// Keys alone: the scale row stepped from 1 to 2 and a key bound to Shot on the keyboard page,
// then Play writes both into port.cfg at once and the game's window opens at twice the size.
void settings_run(Display* d, const std::string& program, const fs::path& demo, const fs::path& work,
                  std::vector<std::string> env) {
  const fs::path cfg = work / "config-settings", save = work / "save-settings";
  for (auto& e : env) {
    if (e.starts_with("XDG_CONFIG_HOME=")) e = "XDG_CONFIG_HOME=" + cfg.string();
  }
  const auto order = settings_focus_order(demo, save, env);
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

}  // namespace yvex_e2e
