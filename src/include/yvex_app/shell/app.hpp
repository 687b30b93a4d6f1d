#pragma once
// The App: the one window, its event loop on SDL2, the five modes with their payloads, the
// start tasks, the game frame and the window's state. Everything runs on the event-loop thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <SDL2/SDL.h>

#include "yvex_app/shell/pacer.hpp"
#include "yvex_app/shell/session_start.hpp"
#include "yvex_app/settings/menu_model.hpp"
#include "yvex_app/settings/settings.hpp"

namespace yvex {

enum class WakeRule : std::uint8_t { Poll, Wait, WaitUntil };

// What the App asks of the event loop.
struct LoopControl {
  WakeRule rule = WakeRule::Wait;
  MonoInstant until{};
  bool exit = false;
  bool redraw = false;  // SDL has no redraw events: a request sets this, the loop serves it
};

enum class AppModeTag : std::uint8_t { Launcher = 0, Loading = 1, Game = 2, PortMenu = 3, Failed = 4 };
// Main; Starting: the game starts on its own after a short wait unless Shift is pressed;
// Loading: the session boots; Failed: the start failed (the text comes with it).
enum class LauncherScreen : std::uint8_t { Main, Starting, Loading, Failed };
enum class SurfaceChange : std::uint8_t { None = 0, Drop = 1, Rebind = 2 };

// The launcher's and port menu's requests.
struct AppAction {
  enum class Kind : std::uint8_t {
    Play = 0, Quit = 1, LeaveFailure = 2, Resume = 3, Screenshot = 4, Speed = 5, QuitToTitle = 6, Retry = 7,
    Fullscreen = 8,
  };
  Kind kind = Kind::Quit;
  bool on = false;
  std::uint32_t num = 1, den = 1;
};

// ---- seams of the launcher and the port menu ----

class LauncherUi {
 public:
  virtual ~LauncherUi() = default;
  virtual std::optional<AppAction> frame(SDL_Window* window, yvex_render::Gfx& gfx) = 0;
  virtual LauncherScreen screen() const = 0;
  virtual void set_screen(LauncherScreen screen, std::string message) = 0;
  virtual std::optional<MonoInstant> repaint_at() const = 0;
  // The event for the GUI input; true when it wants a repaint.
  virtual bool input(const SDL_Event& event) = 0;
  // Play: the configuration of its settings store, after writing its changes.
  virtual PortConfig take_config_for_play() = 0;
  // The program ends from the launcher: its settings store's changes are written to port.cfg.
  virtual void save_settings() {}
  // The window went fullscreen or back: the store's unsaved `fullscreen` value follows.
  virtual void set_fullscreen_setting(bool on) { (void)on; }
  // A controller event for the launcher's own pad context; true when it wants a repaint.
  virtual bool pad_event(const SDL_Event& event) {
    (void)event;
    return false;
  }
};

struct DeclarativeMenu;
class PortMenuUi {
 public:
  virtual ~PortMenuUi() = default;
  virtual std::optional<AppAction> frame(SDL_Window* window, yvex_render::Gfx& gfx) = 0;
  // An event for the menu's GUI window input; true when it wants a repaint.
  virtual bool input(const SDL_Event& event) = 0;
  virtual void save_changed_settings() = 0;
  // A layout the touch layout editor saved since the last call, taken out of the menu.
  virtual std::optional<TouchLayout> take_saved_layout() { return std::nullopt; }
  // When the menu wants its next frame without an input; none while it is idle.
  virtual std::optional<MonoInstant> repaint_at() const { return std::nullopt; }
  // Whether a shown setting changed since the last call (the flag is cleared).
  virtual bool take_settings_changed() { return false; }
  // The (key, value text) pairs of every row the settings pages can show.
  virtual std::vector<std::pair<std::string, std::string>> row_texts() const { return {}; }
  // The notice line under the items (the last screenshot's message) and the gamepad's name.
  virtual void set_notice(std::optional<std::string> text) { (void)text; }
  virtual void set_pad_line(std::optional<std::string> name) { (void)name; }
  // One navigation press from the keys or the pad, for the next frame.
  virtual void push_nav(MenuNav nav) { (void)nav; }
  virtual bool touch_editor_open() const { return false; }
  // After a speed choice: the speed shown and the slow-motion flag as the session now has them.
  virtual void refresh_speed(GameSession& session) { (void)session; }
  // The back key: closes the settings page or the confirmation and answers true; false when
  // the caller resumes the game.
  virtual bool go_back() { return false; }
  // The declarative page's session, taken out at the close so that the next opening reuses it.
  virtual std::shared_ptr<DeclarativeMenu> take_declarative_page() { return nullptr; }
};

struct App;
struct CarriedVideoExport;
struct CarriedWatch;
struct AppSeams {
  GfxFactory new_gfx;
  SessionSeams session;
  // The launcher on the renderer; when empty (tests) `show_launcher` takes the direct branch
  // and a failed start shows the message box.
  std::function<std::unique_ptr<LauncherUi>(App&, yvex_render::Gfx&, LauncherScreen, std::string)> new_launcher;
  // The port menu over the paused game; when empty (tests) F1 and focus loss do not open it.
  std::function<std::unique_ptr<PortMenuUi>(App&, GameSession&)> new_port_menu;
  // The box of a failed start without renderer; tests record it.
  std::function<void(const std::string& text, SDL_Window* window)> message_box;
  // The process end of a failed developer run (exit status 1).
  std::function<void(int code)> exit_process;
  // The mixer's volumes after a settings change in the port menu; tests record them.
  std::function<void(GameSession& session, float master, float music, float effects)> set_volumes;
};
AppSeams default_app_seams();

struct LauncherPayload {
  std::unique_ptr<LauncherUi> ui;
  std::unique_ptr<yvex_render::Gfx> gfx;
};
struct PortMenuPayload {
  std::unique_ptr<GameSession> session;
  std::unique_ptr<PortMenuUi> menu;
};

struct AppMode {
  AppModeTag tag = AppModeTag::Loading;
  std::unique_ptr<LauncherPayload> launcher;  // Launcher, Failed
  std::unique_ptr<GameSession> session;       // Game, PortMenu
  std::unique_ptr<PortMenuUi> menu;           // PortMenu
};

struct App {
  PortConfig config;
  RefreshReport last_refresh;
  AppMode mode;
  std::optional<MonoInstant> auto_start_at;
  std::optional<MonoInstant> safe_area_at;
  yvex_render::WindowHandle window;
  std::unique_ptr<StartTask> pending;
  std::shared_ptr<yvex_core::GameSource> direct_source;
  std::uint32_t suspend_count = 0;
  std::uint32_t suspend_count_at_start = 0;
  bool focused = true;
  bool alt_held = false;
  bool fullscreen = false;
  // The window's size (window-library units) before it went fullscreen, restored after.
  std::optional<std::pair<int, int>> windowed_size;
  bool display_handle = false;
  bool show_launcher = false;
  bool suspended = false;
  bool audio_single_step = false;

  LoopControl loop;
  AppSeams seams;
  // What the open port menu was built with: a change made in it rebuilds the overlays' texts.
  UiLanguage menu_language = UiLanguage::English;
  bool menu_now_playing = false;
  std::string_view menu_renderer = "immediate";
  // Logic frames stepped and frames presented in this process (the end-to-end driver reads them
  // from the log).
  bool first_present_logged = false;
  // The program's exit status: 1 after a start that failed without a failure screen.
  int exit_code = 0;
  MonoInstant started_at = MonoClock::now();
  // A replay video export started in a launcher, kept while the game the player went on to
  // plays (made by the first launcher).
  std::shared_ptr<CarriedVideoExport> carried_export;
  // The last start a Watch asked for, so that its failure screen gives the `replay` setting back
  // (made by the first launcher).
  std::shared_ptr<CarriedWatch> carried_watch;
};

App new_app(std::shared_ptr<yvex_core::GameSource> source, PortConfig config, bool show_launcher, AppSeams seams);
// The event loop; returns the program's exit status when the App asked it to exit.
int run_app(std::shared_ptr<yvex_core::GameSource> source, PortConfig config, bool show_launcher,
             AppSeams seams = default_app_seams());

// ---- dispatch and lifecycle ----

// The first resume creates the window (`window` may be handed in by tests).
void app_resume(App& app);
void app_suspend(App& app);
void about_to_wait(App& app);
void poll_session_start(App& app);
void handle_sdl_event(App& app, const SDL_Event& event);
void serve_redraw(App& app);
void request_redraw(App& app);
// The event type that asks the loop for a launcher frame (registered once).
std::uint32_t app_repaint_event();
// Callable from any thread: pushes that event, so a waiting loop wakes and redraws.
std::function<void()> app_repaint_handle();

// ---- start-up and sessions ----

void finish_start_up(App& app, StartOutcome outcome);
// Starts a game's session, the launcher `shown` until then; first the claim of the save folder,
// whose refusal ends the start as `end_start` does (the failure screen, or the box).
void begin_session(App& app, std::unique_ptr<yvex_render::Gfx> gfx, std::unique_ptr<LauncherUi> shown,
                   PortConfig config, std::shared_ptr<yvex_core::GameSource> source);
void start_game_from_launcher(App& app);
SurfaceChange surface_change(const App& app);
// A game that cannot go on as it started (no World, or no title to return to): in a tool run
// the process ends with 1; otherwise the report is written and the failure screen, or without
// one the message box, shows the message.
void report_start_failure(App& app, std::unique_ptr<yvex_render::Gfx> gfx, const std::string& message);
// The same without the report: a start refused before it began (the save folder is another
// copy's), which is no failure of the run.
void end_start(App& app, std::unique_ptr<yvex_render::Gfx> gfx, const std::string& message);
// The session's renderer taken out of its World for the failure screen, without the game's
// overlay passes; none when the World's sink is another.
std::unique_ptr<yvex_render::Gfx> take_renderer(yvex_core::World& world);

// ---- window events, keys, the game frame ----

// A close request in any mode (window close, SDL_QUIT from SIGTERM, SIGINT or logout).
void close_request(App& app);
void game_frame(App& app, GameSession& session);
void save_on_close(App& app, GameSession& session);
void start_screenshot(App& app, GameSession& session);
// A finished screenshot's message (`saved` when the file was written), or none.
struct ScreenshotMessage {
  std::string text;
  bool saved = false;
};
std::optional<ScreenshotMessage> take_screenshot(GameSession& session);
void open_port_menu(App& app);
// The back key: in a game one press of pause or bomb; in the port menu it closes the settings
// page or the confirmation, else resumes.
void go_back(App& app);
// A key of the port menu's navigation (Tab with Shift is Up), or none.
std::optional<MenuNav> menu_nav_of_key(SDL_Scancode scancode, bool shift);
// A pad button index of the port menu's navigation, or none.
std::optional<MenuNav> pad_menu_nav(std::size_t index);
// One settings row into a configuration; a refused value is logged and the old one stays.
void apply_row_setting(PortConfig& config, std::string_view key, std::string_view value);
// The shown rows of the menu into the session's and the App's configuration, then the renderer,
// the mixer's volumes and the touch opacity.
void apply_menu_settings(App& app, GameSession& session, const std::vector<std::pair<std::string, std::string>>& rows);
void resume_from_port_menu(App& app);
void apply_port_menu_action(App& app, const AppAction& action);
// A layout saved by the touch layout editor: into the configuration, the session's and its touch
// input, and the `touch_layout` row of port.cfg (removed when it is the side's default).
void store_saved_touch_layout(App& app, GameSession& session, TouchLayout layout);
yvex_render::Gfx& renderer_gfx(yvex_core::World& world);
void audio_hold_update(App& app);
void sync_audio_focus(App& app);

// The session's UI language: the setting, else the system's.
UiLanguage session_language(const GameSession& session);

// ---- window state ----

// The window's drawable size in pixels (its size when the drawable reports none).
std::pair<std::uint32_t, std::uint32_t> inner_size(SDL_Window* window);

std::uint32_t safe_margin(float scale_factor, std::uint32_t screen_margin);
float window_scale_factor(SDL_Window* window);
// The window's size in pixels as it really is (the surface and the picture follow it).
std::pair<std::uint32_t, std::uint32_t> window_pixel_size(SDL_Window* window);
void update_safe_area(App& app, bool force);
void set_safe_margins(App& app, yvex_render::Gfx& gfx, std::uint32_t screen_margin);
void attach_window_surface(App& app, yvex_render::Gfx& gfx, SurfaceChange change);
void set_fullscreen(App& app, bool on);
void update_refresh_rate(App& app);
// The refresh rate of the window's display from the display mode; none when 0 or unknown.
std::optional<double> window_refresh_rate(SDL_Window* window);

}  // namespace yvex
