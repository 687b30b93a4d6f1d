// The window and the renderer's view of it: safe-area margins, the surface after a start task,
// fullscreen and the display's refresh rate.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>

#include "yvex_app/shell/app.hpp"
#include "yvex_core/menu.hpp"

namespace yvex {
namespace {

// Keeps the window and the renderer in step when the scale, surface, fullscreen state or display
// changes. current_gfx picks the renderer that the current mode draws with, and update_safe_area
// writes margins into it and asks for a redraw only when they differ. set_fullscreen switches the
// window, remembers its windowed size in the App and passes the new state to the launcher or to
// the settings file and the running world. update_refresh_rate hands the session's pacer either a
// configured rate or the display's own.
constexpr const char* kWindowTarget = "yvex::app";

// Gives null while loading or without a launcher, so callers must check. In Game and PortMenu the
// session is dereferenced and must be set.
yvex_render::Gfx* current_gfx(App& app) {
  switch (app.mode.tag) {
    case AppModeTag::Loading:
      return nullptr;
    case AppModeTag::Game:
    case AppModeTag::PortMenu:
      return &renderer_gfx(app.mode.session->world);
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      return app.mode.launcher ? app.mode.launcher->gfx.get() : nullptr;
  }
  return nullptr;
}

}  // namespace

std::uint32_t safe_margin(float scale_factor, std::uint32_t screen_margin) {
  const double m = std::round(static_cast<double>(scale_factor) * screen_margin);
  // Written as a negation so that NaN also ends here. Otherwise 1.5 times 5 gives 7.5, rounded to
  // 8.
  if (!(m > 0)) return 0;
  if (m >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(m);
}

float window_scale_factor(SDL_Window* window) {
  if (!window) return 1.0f;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GL_GetDrawableSize(window, &pw, &ph);
  // A missing width on either side would give a zero or infinite scale, so 1 stands in. A 2560
  // pixel drawable in a window 1280 wide gives 2.
  if (w <= 0 || pw <= 0) return 1.0f;
  return static_cast<float>(pw) / static_cast<float>(w);
}

void set_safe_margins(App& app, yvex_render::Gfx& gfx, std::uint32_t screen_margin) {
  const std::uint32_t m = safe_margin(window_scale_factor(app.window.get()), screen_margin);
  gfx.safe_area = {m, m, m, m};
}

void update_safe_area(App& app, bool force) {
  const auto now = MonoClock::now();
  if (!app.window) return;
  if (!force && app.safe_area_at && now < *app.safe_area_at + std::chrono::seconds(1)) return;
  // Stamped before the renderer is looked up, so a call during loading also uses up the second;
  // pass force when a new margin must show at once.
  app.safe_area_at = now;
  const std::uint32_t m = safe_margin(window_scale_factor(app.window.get()), app.config.screen_margin);
  yvex_render::Gfx* gfx = current_gfx(app);
  if (!gfx) return;
  const std::array<std::uint32_t, 4> area{m, m, m, m};
  if (gfx->safe_area == area) return;
  YVEX_LOG(Info, kWindowTarget, "safe area SafeArea {{ left: {}, top: {}, right: {}, bottom: {} }}", m, m, m, m);
  gfx->safe_area = area;
  request_redraw(app);
}

void attach_window_surface(App& app, yvex_render::Gfx& gfx, SurfaceChange change) {
  switch (change) {
    case SurfaceChange::None:
      return;
    case SurfaceChange::Drop:
      yvex_render::drop_surface_binding(gfx);
      return;
    case SurfaceChange::Rebind:
      YVEX_LOG(Info, kWindowTarget, "lifecycle: the window changed during start-up; new surface");
      // The old binding goes first, before the new one is made for the same renderer. A failed
      // bind is logged and leaves this function normally.
      yvex_render::drop_surface_binding(gfx);
      if (!app.window) fatal("window");
      if (auto r = yvex_render::bind_window_surface(gfx, app.window); !r.ok()) {
        YVEX_LOG(Error, kWindowTarget, "surface: {}", r.error());
      }
      return;
  }
}

void set_fullscreen(App& app, bool on) {
  if (!app.window) fatal("window");
  SDL_Window* window = app.window.get();
  const bool was = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  // The size is taken only on the step from window to fullscreen. A repeated "on" would otherwise
  // store the screen's size as the size to return to.
  if (on && !was) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w > 0 && h > 0) app.windowed_size = {w, h};
  }
  app.fullscreen = on;
  SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // Back in a window, the size it had: without a window manager the window library keeps the
  // screen's size it assumed for fullscreen as the window's own.
  if (!on && was && app.windowed_size) SDL_SetWindowSize(window, app.windowed_size->first, app.windowed_size->second);
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      // An unsaved change of the launcher's settings, written with the others at Play.
      if (app.mode.launcher) app.mode.launcher->ui->set_fullscreen_setting(on);
      request_redraw(app);
      break;
    case AppModeTag::Loading:
    case AppModeTag::Game:
    case AppModeTag::PortMenu: {
      const SettingChange change{"fullscreen", std::string(on ? "on" : "off")};
      save_port_cfg(app.config.dirs, std::span(&change, 1));
      // While loading, the choice goes to the settings file alone, since this mode has no world to
      // tell.
      if (app.mode.tag != AppModeTag::Loading && app.mode.session) {
        yvex_core::set_world_windowed(app.mode.session->world, !on);
      }
      break;
    }
  }
}

std::optional<double> window_refresh_rate(SDL_Window* window) {
  if (!window) return std::nullopt;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) return std::nullopt;
  SDL_DisplayMode mode{};
  // SDL reports 0 for a rate it does not know, which becomes nullopt here.
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return std::nullopt;
  return static_cast<double>(mode.refresh_rate);
}

void update_refresh_rate(App& app) {
  if (!app.window) return;
  std::optional<double> rate = window_refresh_rate(app.window.get());
  (void)report_refresh_rate(app.last_refresh, rate);
  if ((app.mode.tag == AppModeTag::Game || app.mode.tag == AppModeTag::PortMenu) && app.mode.session) {
    auto& s = *app.mode.session;
    // A configured present_hz replaces the measured rate only after that was reported, so
    // last_refresh follows the display and the pacer follows the setting.
    if (s.session_config.present_hz) rate = static_cast<double>(*s.session_config.present_hz);
    s.pacer.refresh_hz = rate;
  }
}

}  // namespace yvex
