// The event loop and the App's dispatch: lifecycle, start tasks, window events and keys.
#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/desktop_dialogs.hpp"
#include "yvex_app/shell/exit_stop.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>
#include <yvex/text.hpp>

#include "yvex_app/shell/crashlog.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/game_view.hpp"
#include "yvex_app/input/overlay/hitbox_pass.hpp"
#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "yvex_app/input/overlay/touch_overlay_pass.hpp"
#include "yvex_app/shell/icon.hpp"
#include "yvex_app/input/transport.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/notices.hpp"
#include "yvex_app/portmenu/port_menu.hpp"
#include "yvex_app/portmenu/transition.hpp"
#include "yvex_app/translations/import.hpp"
#include "yvex_audio/audio.hpp"
#include "yvex_audio/bgm.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/replay.hpp"

namespace yvex {
namespace {

// Turns SDL events, redraw requests and timed wake-ups into work for the mode the App is in.
// run_app drains the events, serves at most one redraw, then lets about_to_wait choose how long to
// sleep. Start-up is a task in app.pending: about_to_wait polls it and finish_start_up turns its
// outcome into a mode. The mode's tag tells which payload may be dereferenced: the launcher in
// Launcher and Failed, the session in Game and PortMenu, the menu in PortMenu. The renderer is
// handed on by move, from start task to launcher payload to session start, and ends as the world's
// draw sink.
constexpr const char* kApp = "yvex::app";

yvex::Result<std::unique_ptr<yvex_render::Gfx>, Error> window_gfx(yvex_render::WindowHandle window, bool vsync) {
  return yvex_render::create_gfx_for_window(std::move(window), vsync);
}

// Matches the seam's signature; the window is not used, so the box has no parent.
void default_message_box(const std::string& text, SDL_Window*) { show_error_box(text); }

// std::exit runs static destructors but does not unwind the stack, so the App in run_app is not
// torn down on this path. The workers are stopped first, while the statics still exist.
void exit_with_status(int code) {
  stop_workers_before_exit();
  std::exit(code);
}

// No display, no video device or no window: what the machine lacks, not a fault of the program,
// so no crash report. One plain line on standard error (no dialog can show without a display) and the
// same in yvex.log; the run ends with status 1.
int no_display(std::string_view reason) {
  const std::string line = fmt::format("no display or video device could be opened: {}", reason);
  std::fprintf(stderr, "yvex: %s\n", line.c_str());
  app_log_record(LogLevel::Error, kApp, line);
  return 1;
}

// Why SDL's video driver cannot serve the renderer, when it cannot: only SDL_VIDEODRIVER can name
// another driver than the one whose windows the renderer draws on.
std::optional<std::string> unusable_video_driver(const char* driver) {
  // A string_view cannot be built from a null pointer, so no driver becomes an empty name, which
  // then fails the comparison like any foreign driver.
  const std::string_view name = driver ? driver : "";
  if (name == yvex_render::kWindowVideoDriver) return std::nullopt;
  return fmt::format("SDL_VIDEODRIVER={}: only {} windows can be drawn on", name, yvex_render::kWindowVideoDriver);
}

// On failure the exit code and the loop's exit flag are already set here, so app_resume only has
// to return.
bool create_window(App& app) {
  // A scale of 0 counts as 1, so the window never gets a zero size; scale 2 gives 1280x960. These
  // are window units: with the high-DPI flag the drawable can have more pixels, which is why
  // pointer positions are converted later.
  const int scale = static_cast<int>(std::max<std::uint32_t>(app.config.scale, 1));
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (app.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow("yvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                                   flags);
  if (!w) {
    app.exit_code = no_display(fmt::format("no window: {}", SDL_GetError()));
    app.loop.exit = true;
    return false;
  }
  // The icon is optional, and a missing one does not stop the start. SDL keeps its own copy, so
  // the surface can be freed at once.
  if (SDL_Surface* icon = window_icon()) {
    SDL_SetWindowIcon(w, icon);
    SDL_FreeSurface(icon);
  }
  // The handle carries its deleter. It has to be let go before SDL_Quit, which run_app sees to at
  // its end.
  app.window = yvex_render::WindowHandle(w, SDL_DestroyWindow);
  return true;
}

// Null while no session runs, which lets callers serve every mode without looking at the tag
// first.
GameSession* session_of(App& app) { return app.mode.session.get(); }

// score.dat written from a World clone, and one line that tells what became of it: saving is
// off while cheats are on, and the host may refuse or fail the write.
void save_score_from_clone(GameSession& session, std::string_view when) {
  auto& world = session.world;
  auto* host = desktop_host_of(world);
  // An entry left by an earlier write would be taken for the result of this one, so it is erased
  // before the save is attempted.
  if (host) host->last_writes.erase("score.dat");
  const auto bytes = yvex_core::save_from_clone(world);
  if (!world.state.saves_enabled) {
    YVEX_LOG(Info, kApp, "{}: score.dat not saved (cheats on)", when);
    return;
  }
  if (host) {
    // After the save the map tells three cases apart: no entry means no write was asked for, an
    // entry holding a text means the write failed for that reason, and an entry holding nothing
    // means it went through.
    const auto it = host->last_writes.find("score.dat");
    if (it == host->last_writes.end()) {
      YVEX_LOG(Info, kApp, "{}: score.dat not saved (not asked for)", when);
      return;
    }
    if (it->second) {
      YVEX_LOG(Info, kApp, "{}: score.dat not saved ({})", when, *it->second);
      return;
    }
  }
  YVEX_LOG(Info, kApp, "{}: score.dat saved from a World clone ({} bytes)", when, bytes.size());
}

void set_mode_game(App& app, std::unique_ptr<GameSession> session) {
  // The fresh AppMode drops the previous mode's payload, so no launcher or menu stays behind next
  // to the session.
  app.mode = AppMode{};
  app.mode.tag = AppModeTag::Game;
  app.mode.session = std::move(session);
}

// A failed start with a renderer goes to the failure screen when the launcher exists; until
// then it ends like one without renderer.
void show_start_failure(App& app, std::unique_ptr<yvex_render::Gfx> gfx, const std::string& message) {
  if (gfx && app.seams.new_launcher) {
    set_safe_margins(app, *gfx, app.config.screen_margin);
    // The new UI borrows the renderer while it is built, so the renderer moves into the payload
    // only afterwards.
    auto ui = app.seams.new_launcher(app, *gfx, LauncherScreen::Failed, message);
    app.mode = AppMode{};
    app.mode.tag = AppModeTag::Failed;
    app.mode.launcher = std::make_unique<LauncherPayload>(LauncherPayload{std::move(ui), std::move(gfx)});
    request_redraw(app);
    return;
  }
  // Without a launcher to draw, the renderer is let go before the box appears; the window stays,
  // because the seam is given it.
  gfx.reset();
  app.seams.message_box(fmt::format("The game could not start:\n{}", message), app.window.get());
  app.exit_code = 1;
  app.loop.exit = true;
}

void launcher_redraw(App& app) {
  auto& payload = *app.mode.launcher;
  auto action = payload.ui->frame(app.window.get(), *payload.gfx);
  // Leaves at once because the action can replace app.mode: Play moves the launcher out, and
  // payload would then refer to an object that is gone.
  if (action) return apply_port_menu_action(app, *action);
  // The countdown starts with the first frame that shows the Starting screen, so the user sees it
  // for its full 500 ms. Later frames find the time already set and do not push it back;
  // about_to_wait starts the game when it is reached.
  if (payload.ui->screen() == LauncherScreen::Starting && !app.auto_start_at) {
    app.auto_start_at = MonoClock::now() + std::chrono::milliseconds(500);
  }
}

bool is_shift(SDL_Scancode s) { return s == SDL_SCANCODE_LSHIFT || s == SDL_SCANCODE_RSHIFT; }

// Leaving the Starting screen is enough to stop the countdown: about_to_wait acts on auto_start_at
// only while that screen is shown.
void cancel_auto_start(App& app) {
  if (app.mode.launcher && app.mode.launcher->ui->screen() == LauncherScreen::Starting) {
    app.mode.launcher->ui->set_screen(LauncherScreen::Main, {});
    request_redraw(app);
  }
}

void launcher_event(App& app, const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    // Either Shift key itself counts, and so does any other key event that arrives while Shift is
    // held. The event still goes on to the UI below, which by then shows the main screen.
    if (is_shift(e.key.keysym.scancode) || (e.key.keysym.mod & KMOD_SHIFT)) cancel_auto_start(app);
  } else if (e.type == SDL_FINGERDOWN) {
    cancel_auto_start(app);
  }
  if (app.mode.launcher->ui->input(e)) request_redraw(app);
}

// The back key in a running game: one press of pause in a stage, else bomb (the menus' cancel).
void game_back(GameSession& session) {
  const GameView v = view_of(session.world);
  // Pause applies in a stage with no continue screen, and needs either the pause menu already open
  // (so back closes it the same way) or a player present. In all other cases the tap is the menus'
  // cancel.
  const bool pause = v.scene == 2 && !v.continue_screen && (v.pause_menu || session.world.state.player);
  auto* host = desktop_host_of(session.world);
  // The press is dropped while touch is suspended or when four taps already wait; with three
  // waiting it is still queued.
  if (!host || host->touch_input.suspended || host->touch_input.taps.count > 3) return;
  queue_tap(host->touch_input, pause ? 8 : 2);
}

// Window pixels of the window library's pointer events, scaled to the drawable's.
Vec2 drawable_point(SDL_Window* window, float x, float y) {
  int ww = 0, wh = 0, pw = 0, ph = 0;
  if (window) {
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GL_GetDrawableSize(window, &pw, &ph);
  }
  // With no window, or a size of zero, the point is returned unscaled, which also keeps the
  // division below from a zero divisor. Otherwise a 640 wide window with a 1280 wide drawable
  // turns x = 100 into 200.
  if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0) return {x, y};
  return {x * static_cast<float>(pw) / static_cast<float>(ww), y * static_cast<float>(ph) / static_cast<float>(wh)};
}

// SDL gives finger positions as fractions of the window, so they are multiplied by the drawable
// size directly: 0.5 on a 1280 pixel width is 640. Without a window the result is (0, 0).
Vec2 finger_point(SDL_Window* window, float nx, float ny) {
  int pw = 0, ph = 0;
  if (window) SDL_GL_GetDrawableSize(window, &pw, &ph);
  return {nx * static_cast<float>(std::max(pw, 0)), ny * static_cast<float>(std::max(ph, 0))};
}

// Callers pass finger events only, so whatever is neither down nor up is motion.
TouchPhase finger_phase(Uint32 type) {
  if (type == SDL_FINGERDOWN) return TouchPhase::Start;
  if (type == SDL_FINGERUP) return TouchPhase::End;
  return TouchPhase::Move;
}

// The pointer, the mouse and fingers in a running game: transport buttons first, then the touch
// controls (the mouse only while it acts as a finger).
void game_pointer(App& app, GameSession& session, const SDL_Event& e) {
  auto* host = desktop_host_of(session.world);
  TouchInput* touch = host ? &host->touch_input : nullptr;
  const bool mouse_touch = touch && touch->mouse_as_touch;
  const auto now = MonoClock::now();
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      const Vec2 p = drawable_point(app.window.get(), static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      // Kept for every motion, even when the mouse does not act as a finger: the button case below
      // tests the transport buttons at this stored position, which is already in drawable pixels.
      session.last_pointer_x = p.x;
      session.last_pointer_y = p.y;
      if (mouse_touch) track_pointer_move(*touch, p.x, p.y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Clicks that SDL makes out of touches are skipped, since the finger events themselves are
      // handled below and would otherwise count twice.
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
      const bool pressed = e.type == SDL_MOUSEBUTTONDOWN;
      // A press on a transport button is used up by it and does not start a touch. A release is
      // not tested against the buttons and always ends the touch.
      if (pressed && mouse_touch) {
        if (auto c = transport_button_at(session, session.last_pointer_x, session.last_pointer_y)) {
          transport_command(session, *c, now);
          break;
        }
      }
      if (mouse_touch) set_touch_active(*touch, pressed);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      const Vec2 p = finger_point(app.window.get(), e.tfinger.x, e.tfinger.y);
      // A parked touch overlay returns with the first finger that touches the screen. This comes
      // before the finger is handled, so the controls are back from that same touch.
      if (e.type == SDL_FINGERDOWN && session.parked_touch_overlay) {
        renderer_gfx(session.world).touch_overlay_pass = std::move(session.parked_touch_overlay);
      }
      if (e.type == SDL_FINGERDOWN) {
        if (auto c = transport_button_at(session, p.x, p.y)) {
          transport_command(session, *c, now);
          break;
        }
      }
      // Fingers steer the game only with the touch overlay in mode 1 or with the mouse acting as a
      // finger. The finger's id is passed along so that several fingers can be told apart.
      if (touch && (touch->mouse_as_touch || touch->overlay_mode == 1)) {
        handle_touch_event(*touch, static_cast<std::uint64_t>(e.tfinger.fingerId), finger_phase(e.type), p.x, p.y);
      }
      break;
    }
    default:
      break;
  }
}

// Keys of a running game, after the fullscreen keys.
void game_key(App& app, GameSession& session, const SDL_KeyboardEvent& k) {
  const bool pressed = k.type == SDL_KEYDOWN;
  const bool first = pressed && k.repeat == 0;
  // A scancode without a name gives an empty optional, which equals none of the names compared
  // below, so such a key falls through to the bindable keys at the end.
  const auto name = scancode_name(k.keysym.scancode);
  if (name == "F1") {
    if (first) open_port_menu(app);
    return;
  }
  static constexpr std::pair<std::string_view, TransportCommand> kTransportKeys[] = {
      {"F5", TransportCommand::TogglePause},
      {"F6", TransportCommand::Step},
      {"F7", TransportCommand::Slower},
      {"F8", TransportCommand::Faster},
  };
  for (const auto& [key, command] : kTransportKeys) {
    if (name != key) continue;
    // F6 steps on every press, repeats included; the others on the first press.
    if (pressed && (first || command == TransportCommand::Step)) transport_command(session, command, MonoClock::now());
    // Releases and ignored repeats end here too, so a transport key never reaches the game's key
    // map.
    return;
  }
  if (name == "F3") {
    if (first) {
      if (auto* pass = hitbox_pass_of(renderer_gfx(session.world))) cycle_hitbox_mode(*pass);
      request_redraw(app);
    }
    return;
  }
  if (name == "F12") {
    if (first) start_screenshot(app, session);
    return;
  }
  // The back key may be recognised by its scancode name or by its key symbol, so both are tested.
  if (name == "BrowserBack" || k.keysym.sym == SDLK_AC_BACK) {
    if (first) {
      YVEX_LOG(Info, kApp, "back: key {}", "BrowserBack");
      go_back(app);
    }
    return;
  }
  // Presses and releases are both passed on: the key map tracks held keys, and without the release
  // a key would stay down.
  if (auto code = bindable_code(k.keysym.scancode)) {
    if (auto* host = desktop_host_of(session.world)) set_key(host->key_map, *code, pressed);
  }
}

void game_focus(App& app, GameSession& session, bool focused) {
  session.repaint_pending = true;
  if (auto* host = desktop_host_of(session.world)) {
    host->key_map.ignored = !focused;
    // The release of a key let go in another window never arrives here, so held keys are cleared
    // when focus is lost; otherwise they would still be down on return.
    if (!focused) host->key_map.held = 0;
    suspend_touch(host->touch_input, !focused);
  }
  // Losing focus opens the port menu only during a stage, only if the setting asks for it, and
  // never in a tool run, where nobody could close it again.
  if (!focused && session.session_config.pause_unfocused && !is_tool_run(session.session_config) &&
      view_of(session.world).scene == 2) {
    open_port_menu(app);
  }
}

void port_menu_redraw(App& app) {
  auto& session = *app.mode.session;
  auto& menu = *app.mode.menu;
  // Comes before the menu's frame, so the notice is part of the picture drawn below. While a
  // screenshot is still under way, another redraw is requested so that this function runs again
  // and collects it.
  if (auto msg = take_screenshot(session)) {
    menu.set_notice(std::move(msg->text));
  } else if (session.screenshot) {
    request_redraw(app);
  }
  auto* host = desktop_host_of(session.world);
  menu.set_pad_line(host ? connected_pad_name(host->pad_context) : std::nullopt);
  auto action = menu.frame(app.window.get(), renderer_gfx(session.world));
  // Asked after the frame, since the frame is where the menu handles its input. The changed rows
  // are applied before audio_hold_update, which reads the mute setting from the session's config.
  const bool changed = menu.take_settings_changed();
  if (changed) apply_menu_settings(app, session, menu.row_texts());
  if (auto layout = menu.take_saved_layout()) store_saved_touch_layout(app, session, std::move(*layout));
  if (changed) audio_hold_update(app);
  // Comes last because the action can close the menu: a resume destroys it, and the reference
  // above would then dangle.
  if (action) apply_port_menu_action(app, *action);
}

// The port menu's keys: navigation presses for the menu's queue (repeats too), the rest for its
// GUI window input.
void port_menu_input(App& app, const SDL_Event& e) {
  auto& menu = *app.mode.menu;
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
    // With the touch editor open, navigation keys are not queued but go on to the menu's own
    // input. Without it they end here, releases included, so the GUI does not see the same key a
    // second time.
    if (auto nav = menu_nav_of_key(e.key.keysym.scancode, shift)) {
      if (e.type == SDL_KEYDOWN && !menu.touch_editor_open()) {
        menu.push_nav(*nav);
        request_redraw(app);
      }
      if (!menu.touch_editor_open()) return;
    }
  }
  if (menu.input(e)) request_redraw(app);
}

// Handles a window event in two passes: first what holds in every mode (safe area, refresh rate,
// focus), then what depends on the mode. The second pass can rely on app.focused being up to date.
void window_event(App& app, const SDL_WindowEvent& w, const SDL_Event& raw) {
  if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    const auto [pw, ph] = window_pixel_size(app.window.get());
    YVEX_LOG(Info, kApp, "window: {}x{} pixels (the window library says {}x{})", pw, ph, w.data1, w.data2);
  }
  switch (w.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      update_safe_area(app, true);
      update_refresh_rate(app);
      // A page drawn on demand (the paused menu) is laid out again for the new size.
      request_redraw(app);
      break;
    case SDL_WINDOWEVENT_MOVED:
      update_refresh_rate(app);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Must be set before audio_hold_update, which leads to the muting decision that reads it.
      app.focused = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      if (app.focused) update_safe_area(app, true);
      audio_hold_update(app);
      break;
    default:
      break;
  }
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      if (w.event == SDL_WINDOWEVENT_CLOSE) {
        close_request(app);
      } else if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        const auto [pw, ph] = window_pixel_size(app.window.get());
        // The surface gets its new size before the UI sees the event, so a frame drawn in answer
        // to it fits the window.
        yvex_render::resize_surface(*app.mode.launcher->gfx, pw, ph);
        launcher_event(app, raw);
      } else if (w.event == SDL_WINDOWEVENT_EXPOSED) {
        request_redraw(app);
      } else {
        launcher_event(app, raw);
      }
      break;
    case AppModeTag::Loading:
      // While loading there are no scores and no launcher settings to save, so closing just ends
      // the loop.
      if (w.event == SDL_WINDOWEVENT_CLOSE) app.loop.exit = true;
      break;
    case AppModeTag::Game: {
      auto& session = *app.mode.session;
      if (w.event == SDL_WINDOWEVENT_CLOSE) {
        close_request(app);
      } else if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        const auto [pw, ph] = window_pixel_size(app.window.get());
        yvex_render::resize_surface(renderer_gfx(session.world), pw, ph);
        session.repaint_pending = true;
        // A wake time of now makes about_to_wait request a redraw on its next turn instead of
        // sleeping until the game's next frame is due.
        session.wake_at = MonoClock::now();
      } else if (w.event == SDL_WINDOWEVENT_FOCUS_GAINED || w.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        game_focus(app, session, w.event == SDL_WINDOWEVENT_FOCUS_GAINED);
      } else if (w.event == SDL_WINDOWEVENT_EXPOSED || w.event == SDL_WINDOWEVENT_SHOWN) {
        // No longer occluded: present the last picture again.
        session.repaint_pending = true;
        session.wake_at = MonoClock::now();
      }
      break;
    }
    case AppModeTag::PortMenu:
      if (w.event == SDL_WINDOWEVENT_CLOSE) {
        close_request(app);
      } else {
        port_menu_input(app, raw);
      }
      break;
  }
}

void key_event(App& app, const SDL_KeyboardEvent& k, const SDL_Event& raw) {
  app.alt_held = (k.keysym.mod & KMOD_ALT) != 0;
  const bool pressed = k.type == SDL_KEYDOWN;
  const auto s = k.keysym.scancode;
  const bool enter = s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER;
  // Alt+Enter and F11 are handled before the modes, so they work even while loading. Repeats are
  // swallowed without toggling; a key held down would otherwise flip the window back and forth.
  if (pressed && ((enter && app.alt_held) || s == SDL_SCANCODE_F11)) {
    if (k.repeat == 0) set_fullscreen(app, !app.fullscreen);
    return;
  }
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      launcher_event(app, raw);
      break;
    case AppModeTag::Loading:
      break;
    case AppModeTag::Game:
      game_key(app, *app.mode.session, k);
      break;
    case AppModeTag::PortMenu: {
      // Only the first press acts on the special keys below. Their repeats and releases go to the
      // menu's input like any other key.
      const bool first = pressed && k.repeat == 0;
      if (first && s == SDL_SCANCODE_F12) {
        start_screenshot(app, *app.mode.session);
      } else if (first && s == SDL_SCANCODE_F1) {
        // The menu shows no dialog of its own, so F1 always closes it.
        YVEX_LOG(Info, kApp, "port menu: close key {}", scancode_name(s).value_or("?"));
        resume_from_port_menu(app);
      } else if (first && (s == SDL_SCANCODE_ESCAPE || s == SDL_SCANCODE_AC_BACK || k.keysym.sym == SDLK_AC_BACK)) {
        YVEX_LOG(Info, kApp, "back: key {}", scancode_name(s).value_or("?"));
        go_back(app);
      } else {
        port_menu_input(app, raw);
      }
      break;
    }
  }
}

void pointer_event(App& app, const SDL_Event& e) {
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      launcher_event(app, e);
      break;
    case AppModeTag::PortMenu:
      port_menu_input(app, e);
      break;
    case AppModeTag::Game:
      game_pointer(app, *app.mode.session, e);
      break;
    default:
      break;
  }
}

// The window library has one event queue for every gamepad context: its controller events go
// to the context in use, the launcher's or the running session's host.
void pad_event(App& app, const SDL_Event& e) {
  // The launcher has its own gamepad context, so its events stop here. While loading there is
  // neither launcher nor session, and the event is dropped.
  if ((app.mode.tag == AppModeTag::Launcher || app.mode.tag == AppModeTag::Failed) && app.mode.launcher) {
    if (app.mode.launcher->ui->pad_event(e)) request_redraw(app);
    return;
  }
  if (auto* session = session_of(app)) {
    if (auto* host = desktop_host_of(session->world)) route_pad_event(host->pad_context, e);
  }
}

void mixer_volumes(GameSession& session, float master, float music, float effects) {
  if (!session.mixer) return;
  // The session holds the mixer without its type, and static_pointer_cast checks nothing: whatever
  // is stored in session.mixer must be a SharedMixer.
  yvex_audio::set_volumes(*std::static_pointer_cast<yvex_audio::SharedMixer>(session.mixer), master, music, effects);
}

}  // namespace

// Shared by arrow keys and the game's own Z and X keys. Shift matters for Tab alone, which it
// turns from Down to Up. Escape gives nothing here; for the port menu key_event catches it earlier
// and calls go_back.
std::optional<MenuNav> menu_nav_of_key(SDL_Scancode s, bool shift) {
  switch (s) {
    case SDL_SCANCODE_UP: return MenuNav::Up;
    case SDL_SCANCODE_DOWN: return MenuNav::Down;
    case SDL_SCANCODE_LEFT: return MenuNav::Left;
    case SDL_SCANCODE_RIGHT: return MenuNav::Right;
    case SDL_SCANCODE_TAB: return shift ? MenuNav::Up : MenuNav::Down;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_Z: return MenuNav::Confirm;
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_X: return MenuNav::Back;
    case SDL_SCANCODE_Q:
    case SDL_SCANCODE_PAGEUP: return MenuNav::PrevTab;
    case SDL_SCANCODE_E:
    case SDL_SCANCODE_PAGEDOWN: return MenuNav::NextTab;
    default: return std::nullopt;
  }
}

// Maps an index from the pad's list of pressed buttons to a menu move, so 12 gives Up and 0 gives
// Confirm. An index without a move gives nothing, and about_to_wait skips it.
std::optional<MenuNav> pad_menu_nav(std::size_t index) {
  switch (index) {
    case 12: return MenuNav::Up;
    case 13: return MenuNav::Down;
    case 14: return MenuNav::Left;
    case 15: return MenuNav::Right;
    case 0: return MenuNav::Confirm;
    case 1: return MenuNav::Back;
    case 4: return MenuNav::PrevTab;
    case 5: return MenuNav::NextTab;
    default: return std::nullopt;
  }
}

void go_back(App& app) {
  note_input_time();
  switch (app.mode.tag) {
    case AppModeTag::Game:
      game_back(*app.mode.session);
      break;
    case AppModeTag::PortMenu:
      // The menu answers true when it handled the step back itself; false means there was nothing
      // left to go back to, and the menu closes.
      if (app.mode.menu->go_back()) {
        request_redraw(app);
      } else {
        resume_from_port_menu(app);
      }
      break;
    default:
      break;
  }
}

// A value that is refused is logged and left out; the remaining rows are still applied.
void apply_row_setting(PortConfig& config, std::string_view key, std::string_view value) {
  if (auto r = apply_named_setting(config, ValueSource::SettingsScreen, key, value); !r.ok()) {
    YVEX_LOG(Warn, kApp, "port menu: {} = {}: {}", key, value, r.error());
  }
}

void apply_menu_settings(App& app, GameSession& session, const std::vector<std::pair<std::string, std::string>>& rows) {
  // The rows go into two configs: the session's, which the running game reads, and the App's,
  // which outlives the session and is used for later starts.
  for (const auto& [k, v] : rows) apply_row_setting(session.session_config, k, v);
  for (const auto& [k, v] : rows) apply_row_setting(app.config, k, v);
  const auto& c = session.session_config;
  auto& gfx = renderer_gfx(session.world);
  // The renderer keeps its own copies of these settings, so a change in the config shows only once
  // it is written here. finish_start_up fills in the same fields for a new session, and a new
  // field belongs in both places.
  gfx.brightness = c.brightness;
  gfx.color_filter = c.color_filter;
  gfx.scale_filter = c.scale_filter;
  gfx.integer_scale = c.integer_scale;
  gfx.render_scale_setting = {c.render_scale.automatic, c.render_scale.factor};
  if (session.mixer && app.seams.set_volumes) app.seams.set_volumes(session, c.volume_master, c.volume_bgm, c.volume_se);
  if (auto* host = desktop_host_of(session.world)) host->touch_input.opacity = c.touch_opacity;
}

AppSeams default_app_seams() {
  AppSeams s;
  s.new_gfx = window_gfx;
  s.session = default_session_seams();
  s.message_box = default_message_box;
  s.exit_process = exit_with_status;
  s.new_port_menu = new_port_menu;
  s.new_launcher = new_app_launcher;
  s.set_volumes = mixer_volumes;
  return s;
}

App new_app(std::shared_ptr<yvex_core::GameSource> source, PortConfig config, bool show_launcher, AppSeams seams) {
  App app;
  // Read before config is moved away on the next line.
  app.fullscreen = config.fullscreen;
  app.config = std::move(config);
  app.direct_source = std::move(source);
  app.show_launcher = show_launcher;
  app.seams = std::move(seams);
  // Only these four seams get a default. An empty new_launcher or new_port_menu stays empty and
  // switches that screen off: open_port_menu then does nothing, and a failed start shows the
  // message box.
  if (!app.seams.new_gfx) app.seams.new_gfx = window_gfx;
  if (!app.seams.message_box) app.seams.message_box = default_message_box;
  if (!app.seams.exit_process) app.seams.exit_process = exit_with_status;
  if (!app.seams.set_volumes) app.seams.set_volumes = mixer_volumes;
  return app;
}

// Only sets a flag, so any number of requests before the next serve_redraw cost one frame.
void request_redraw(App& app) { app.loop.redraw = true; }

std::uint32_t app_repaint_event() {
  // SDL_RegisterEvents hands out a new type on each call, so the first result is kept; sender and
  // receiver would otherwise compare different numbers.
  static const std::uint32_t type = SDL_RegisterEvents(1);
  return type;
}

// Gives out a callback that can wake the loop from another thread: SDL_PushEvent may be called
// from any thread and ends a running SDL_WaitEvent. The type is captured here, so the callback
// itself registers nothing. handle_sdl_event answers it in the launcher and failure modes only.
std::function<void()> app_repaint_handle() {
  const std::uint32_t type = app_repaint_event();
  return [type] {
    SDL_Event e{};
    e.type = type;
    (void)SDL_PushEvent(&e);
  };
}

// Serves both the first start and each return from the background. The first call makes the window
// and starts the renderer task; later calls bind the surface again and bring pacer and sound back.
void app_resume(App& app) {
  if (!app.window && !create_window(app)) return;
  if (!app.display_handle) {
    app.display_handle = true;
    app.pending = renderer_start(app.window, app.config.vsync, app.seams.new_gfx);
    // finish_start_up compares this count with the current one to learn whether the app went to
    // the background while the task ran.
    app.suspend_count_at_start = app.suspend_count;
    poll_session_start(app);
    return;
  }
  // A resume without a suspend before it changes nothing.
  if (!app.suspended) return;
  app.suspended = false;
  YVEX_LOG(Info, kApp, "lifecycle: resumed");
  // Coming back to the foreground is the user's doing: its way to the next picture is measured.
  note_input_time();
  auto bind = [&](yvex_render::Gfx& gfx) {
    if (auto r = yvex_render::bind_window_surface(gfx, app.window); !r.ok()) {
      YVEX_LOG(Error, kApp, "surface: {}", r.error());
    }
  };
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      bind(*app.mode.launcher->gfx);
      break;
    case AppModeTag::Game:
    case AppModeTag::PortMenu: {
      auto& session = *app.mode.session;
      bind(renderer_gfx(session.world));
      if (app.mode.tag == AppModeTag::Game) {
        session.repaint_pending = true;
        // A game in progress comes back behind the port menu, so play does not run on before the
        // user is ready; open_port_menu keeps the pacer paused. Otherwise the deadline is set from
        // now, so that the time spent in the background is not made up for.
        if (game_in_progress(view_of(session.world)) && app.seams.new_port_menu) {
          open_port_menu(app);
        } else {
          session.pacer.paused = false;
          reset_deadline(session.pacer, MonoClock::now());
        }
      }
      break;
    }
    case AppModeTag::Loading:
      break;
  }
  // Needs app.suspended cleared and the mode settled, since both decide how the sound is held.
  audio_hold_update(app);
  if (app.mode.tag == AppModeTag::Game) {
    mark_transition("background-resume to game", app.menu_renderer);
  } else if (app.mode.tag == AppModeTag::PortMenu) {
    mark_transition("background-resume to menu", app.menu_renderer);
  }
  update_safe_area(app, true);
  request_redraw(app);
}

void app_suspend(App& app) {
  YVEX_LOG(Info, kApp, "lifecycle: suspended");
  // Set before audio_hold_update at the end, which holds the sound because of it.
  app.suspended = true;
  app.suspend_count += 1;
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      // The renderer lives on without a surface until app_resume binds the window again.
      yvex_render::drop_surface_binding(*app.mode.launcher->gfx);
      break;
    case AppModeTag::PortMenu:
      // The menu's settings are saved first, then the session under the menu is treated like a
      // running game.
      app.mode.menu->save_changed_settings();
      [[fallthrough]];
    case AppModeTag::Game: {
      auto& session = *app.mode.session;
      session.pacer.paused = true;
      yvex_render::drop_surface_binding(renderer_gfx(session.world));
      // Scores are written now because a mobile system may end a background process without
      // sending another event.
      save_score_from_clone(session, "suspend");
      break;
    }
    case AppModeTag::Loading:
      break;
  }
  audio_hold_update(app);
}

void poll_session_start(App& app) {
  // The task is taken out of app.pending before it is polled, because finishing it can start the
  // next one: finish_start_up may call begin_session, which stores a new task there. An unfinished
  // task is put back, and the loop keeps polling.
  auto task = std::move(app.pending);
  if (!task) return;
  auto outcome = task->poll();
  if (!outcome) {
    app.pending = std::move(task);
    app.loop.rule = WakeRule::Poll;
    return;
  }
  // Set before finish_start_up, which may start another task and set the rule back to Poll.
  app.loop.rule = WakeRule::Wait;
  finish_start_up(app, std::move(*outcome));
}

void about_to_wait(App& app) {
  // Until the start task is done nothing else decides the wait.
  if (app.pending) return poll_session_start(app);
  const auto now = MonoClock::now();
  // Turns an optional time into a wait rule: no time sleeps until an event, a future time sleeps
  // until then, and a time already reached requests a redraw, which run_app serves without
  // sleeping.
  auto wait_for = [&](std::optional<MonoInstant> at) {
    if (!at) {
      app.loop.rule = WakeRule::Wait;
    } else if (*at > now) {
      app.loop.rule = WakeRule::WaitUntil;
      app.loop.until = *at;
    } else {
      request_redraw(app);
      app.loop.rule = WakeRule::Wait;
    }
  };
  switch (app.mode.tag) {
    case AppModeTag::Loading:
      break;
    case AppModeTag::Game: {
      auto& session = *app.mode.session;
      if (session.wake_at && *session.wake_at <= now) {
        // Cleared once it is due, so that one wake time gives one redraw.
        session.wake_at.reset();
        request_redraw(app);
        app.loop.rule = WakeRule::Wait;
      } else if (session.wake_at) {
        app.loop.rule = WakeRule::WaitUntil;
        app.loop.until = *session.wake_at;
      } else {
        app.loop.rule = WakeRule::Wait;
      }
      break;
    }
    case AppModeTag::Launcher:
    case AppModeTag::Failed: {
      auto& ui = *app.mode.launcher->ui;
      // While the Starting screen is up, the countdown decides the wait and the UI's own repaint
      // time is not looked at.
      if (app.auto_start_at && ui.screen() == LauncherScreen::Starting) {
        if (*app.auto_start_at > now) {
          app.loop.rule = WakeRule::WaitUntil;
          app.loop.until = *app.auto_start_at;
        } else {
          start_game_from_launcher(app);
        }
        break;
      }
      wait_for(ui.repaint_at());
      break;
    }
    case AppModeTag::PortMenu: {
      auto& session = *app.mode.session;
      auto* host = desktop_host_of(session.world);
      auto& menu = *app.mode.menu;
      if (!host || !connected_pad_name(host->pad_context)) {
        wait_for(menu.repaint_at());
        break;
      }
      auto& pad = host->pad_context;
      poll_pad_events(pad);
      // The flag is cleared even when the touch editor keeps the press from acting, so the press
      // does not close the menu later.
      if (std::exchange(pad.back_pressed, false) && !menu.touch_editor_open()) {
        note_input_time(now);
        resume_from_port_menu(app);
        // Leaves at once: the resume destroyed the menu, and the reference to it must not be used
        // any more.
        break;
      }
      // The list is taken out whole, so each press is handled once. Presses made while the touch
      // editor is open are dropped, not kept for afterwards.
      auto pressed = std::exchange(pad.pressed, {});
      bool any = false;
      for (std::size_t index : pressed) {
        const auto nav = pad_menu_nav(index);
        if (!nav || menu.touch_editor_open()) continue;
        menu.push_nav(*nav);
        any = true;
      }
      if (any) {
        note_input_time(now);
        request_redraw(app);
      }
      // A connected pad is polled at least every 50 ms.
      MonoInstant t = now + std::chrono::milliseconds(50);
      // The menu's own repaint time wins when it is earlier: due in 16 ms, the loop wakes after 16
      // and not after 50. A time already past requests a redraw below.
      if (auto at = menu.repaint_at(); at && *at < t) t = *at;
      if (t > now) {
        app.loop.rule = WakeRule::WaitUntil;
        app.loop.until = t;
      } else {
        request_redraw(app);
        app.loop.rule = WakeRule::Wait;
      }
      break;
    }
  }
}

// Tells what became of the window surface while a start task ran. Still in the background: drop
// it. Suspended and resumed meanwhile (count 0 at the start, 1 now): bind it again. The first test
// has to come first, because the count differs in that case too.
SurfaceChange surface_change(const App& app) {
  if (app.suspended) return SurfaceChange::Drop;
  if (app.suspend_count != app.suspend_count_at_start) return SurfaceChange::Rebind;
  return SurfaceChange::None;
}

void finish_start_up(App& app, StartOutcome outcome) {
  const SurfaceChange change = surface_change(app);
  if (auto* ready = std::get_if<SessionReady>(&outcome)) {
    auto session = std::move(ready->session);
    auto& world = session->world;
    auto& gfx = renderer_gfx(world);
    attach_window_surface(app, gfx, change);
    if (world.audio_sink) world.audio_sink->open_stream();
    yvex_core::set_world_windowed(world, !app.fullscreen);
    const auto& c = session->session_config;
    // Game time starts here, so the time spent loading does not count as frames to catch up on.
    restart_pacer_clock(session->pacer, MonoClock::now());
    set_safe_margins(app, gfx, app.config.screen_margin);
    gfx.brightness = c.brightness;
    gfx.color_filter = c.color_filter;
    gfx.scale_filter = c.scale_filter;
    gfx.integer_scale = c.integer_scale;
    gfx.render_scale_setting = {c.render_scale.automatic, c.render_scale.factor};
    const UiLanguage language = session_language(*session);
    // Values above 2 are treated as 2, so a 7 in the config cannot become an enum value out of
    // range.
    attach_overlay_gui(gfx, static_cast<HitboxMode>(std::min<std::uint8_t>(c.hitboxes, 2)));
    gfx.port_hud_pass = new_port_hud_pass(language, c.font, c.now_playing);
    if (c.touch == 1 || c.touch_mouse) gfx.touch_overlay_pass = std::make_unique<TouchOverlayPass>(language, c.font);
    // A session that finished loading in the background stays paused and undrawn; app_resume sets
    // it going.
    if (app.suspended) {
      session->pacer.paused = true;
    } else {
      request_redraw(app);
    }
    // The mode comes before audio_hold_update, which does nothing for the sink until the tag says
    // Game.
    set_mode_game(app, std::move(session));
    update_refresh_rate(app);
    audio_hold_update(app);
    return;
  }
  if (auto* ready = std::get_if<RendererReady>(&outcome)) {
    auto gfx = std::move(ready->gfx);
    attach_window_surface(app, *gfx, change);
    update_refresh_rate(app);
    set_safe_margins(app, *gfx, app.config.screen_margin);
    if (app.show_launcher && app.seams.new_launcher) {
      const LauncherScreen screen = first_launcher_screen(store_from_config(app.config),
                                                          read_last_error_report(app.config.dirs.config_dir).has_value());
      auto ui = app.seams.new_launcher(app, *gfx, screen, {});
      app.mode = AppMode{};
      app.mode.tag = AppModeTag::Launcher;
      app.mode.launcher = std::make_unique<LauncherPayload>(LauncherPayload{std::move(ui), std::move(gfx)});
      request_redraw(app);
      return;
    }
    // Without a launcher the game can come only from the source given to new_app, so a missing one
    // ends the program here.
    if (!app.direct_source) fatal("direct start has a source");
    PortConfig config = app.config;
    // A direct start shows the launcher's loading panel while the session boots.
    std::unique_ptr<LauncherUi> shown;
    if (!is_tool_run(config) && app.seams.new_launcher) shown = app.seams.new_launcher(app, *gfx, LauncherScreen::Loading, {});
    begin_session(app, std::move(gfx), std::move(shown), std::move(config), app.direct_source);
    return;
  }
  auto& failed = std::get<StartFailed>(outcome);
  // The renderer is null when creating it was what failed; then there is no surface to attach and
  // no failure screen to draw.
  if (failed.gfx) attach_window_surface(app, *failed.gfx, change);
  report_start_failure(app, std::move(failed.gfx), failed.message);
}

void report_start_failure(App& app, std::unique_ptr<yvex_render::Gfx> gfx, const std::string& message) {
  // The report is what finish_start_up looks for when it picks the launcher's first screen. A
  // failure to write it is ignored, since the message still reaches the user through end_start.
  if (!is_tool_run(app.config)) (void)write_error_report("start-up failure", message, std::nullopt);
  end_start(app, std::move(gfx), message);
}

void end_start(App& app, std::unique_ptr<yvex_render::Gfx> gfx, const std::string& message) {
  if (is_tool_run(app.config)) {
    app.seams.exit_process(1);
    // The default seam does not return from the line above. A replaced one can, and then the loop
    // ends here.
    app.loop.exit = true;
    return;
  }
  show_start_failure(app, std::move(gfx), message);
}

// Takes the renderer out of a world so that it can outlive the session; null when the world draws
// to something else. The caller owns the result.
std::unique_ptr<yvex_render::Gfx> take_renderer(yvex_core::World& world) {
  if (!world.draw_sink || !yvex_out::sink_as<yvex_render::Gfx>(*world.draw_sink)) return nullptr;
  // The type check above is what makes this cast valid, and release() gives up the world's
  // ownership, so the renderer has one owner throughout. The passes dropped below were built for
  // the old session; the next one makes its own.
  std::unique_ptr<yvex_render::Gfx> gfx(static_cast<yvex_render::Gfx*>(world.draw_sink.release()));
  gfx->touch_overlay_pass.reset();
  gfx->port_hud_pass.reset();
  gfx->hitbox_pass.reset();
  return gfx;
}

void begin_session(App& app, std::unique_ptr<yvex_render::Gfx> gfx, std::unique_ptr<LauncherUi> shown,
                   PortConfig config, std::shared_ptr<yvex_core::GameSource> source) {
  if (!app.window) fatal("window");
  // Every game starts here, directly or from the launcher: a save folder that another copy holds
  // keeps the game from starting, before anything is read or written there. The run did not
  // fail, so no report of it is left for the next launcher.
  if (auto refusal = session_save_folder_refusal(config)) {
    shown.reset();
    app.mode = AppMode{};
    app.auto_start_at.reset();
    end_start(app, std::move(gfx), *refusal);
    return;
  }
  set_safe_margins(app, *gfx, config.screen_margin);
  // The loading panel is drawn once, by hand, because serve_redraw draws nothing while loading. In
  // the background there is no surface to draw on, so it is left out.
  if (shown && !app.suspended) (void)shown->frame(app.window.get(), *gfx);
  shown.reset();
  app.mode = AppMode{};
  app.auto_start_at.reset();
  app.loop.rule = WakeRule::Wait;
  if (!app.display_handle) fatal("display handle");
  // Copied out first: config is moved into the same call, and the order in which arguments are
  // evaluated is not fixed.
  const bool vsync = config.vsync;
  app.pending = session_start(std::move(config), std::move(source), std::move(gfx), app.window, vsync,
                              app.seams.session, app.seams.new_gfx);
  app.suspend_count_at_start = app.suspend_count;
  poll_session_start(app);
}

void start_game_from_launcher(App& app) {
  // Taken out before the mode is reset, which would otherwise destroy the UI and the renderer
  // still needed below.
  auto payload = std::move(app.mode.launcher);
  app.mode = AppMode{};
  PortConfig config = payload->ui->take_config_for_play();
  app.loop.rule = WakeRule::Wait;
  // The renderer is reused for the game, so a changed vsync setting has to be applied to its
  // existing surface.
  if (config.vsync != app.config.vsync) {
    payload->gfx->surface_config.present_mode = yvex_render::present_mode_for(config.vsync);
    yvex_render::configure_surface(*payload->gfx);
  }
  // The window is resized only when the scale changed, so a size the user dragged is otherwise
  // kept. It is restored first, since a maximized window does not take a new size. Scale 3 gives
  // 1920x1440.
  if (config.scale != app.config.scale && !config.fullscreen && app.window) {
    const int s = static_cast<int>(std::max<std::uint32_t>(config.scale, 1));
    SDL_RestoreWindow(app.window.get());
    SDL_SetWindowSize(app.window.get(), 640 * s, 480 * s);
  }
  std::shared_ptr<yvex_core::GameSource> source = app.direct_source;
  if (!source) {
    if (!config.game_dir) fatal("Play needs a game folder");
    source = yvex_core::folder_source(config.game_dir->string());
  }
  payload->ui->set_screen(LauncherScreen::Loading, {});
  // Copied before config is moved: finish_start_up reads the screen margin from app.config once
  // the session is ready.
  app.config = config;
  begin_session(app, std::move(payload->gfx), std::move(payload->ui), std::move(config), std::move(source));
}

// Saves what the current mode could lose, then ends the loop. The port menu's settings are written
// before the scores of the session beneath it.
void close_request(App& app) {
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      // Settings changed in the launcher are kept however it is left, not only by Play.
      app.mode.launcher->ui->save_settings();
      app.loop.exit = true;
      break;
    case AppModeTag::Loading:
      app.loop.exit = true;
      break;
    case AppModeTag::PortMenu:
      app.mode.menu->save_changed_settings();
      save_on_close(app, *app.mode.session);
      break;
    case AppModeTag::Game:
      save_on_close(app, *app.mode.session);
      break;
  }
}

void save_on_close(App& app, GameSession& session) {
  // A replay asked for in a running stage is written before the scores.
  if (session.world.state.replay_save_request != 0 && view_of(session.world).scene == 2) {
    yvex_core::save_replay_on_exit(session.world);
  }
  // Tool runs leave score.dat alone.
  if (!is_tool_run(session.session_config)) {
    save_score_from_clone(session, "close");
  }
  app.loop.exit = true;
}

void open_port_menu(App& app) {
  // Callers need not check the mode: outside a running game, or without a menu seam, the call does
  // nothing.
  if (app.mode.tag != AppModeTag::Game || !app.seams.new_port_menu) return;
  YVEX_LOG(Info, kApp, "port menu: open");
  const MonoInstant t0 = MonoClock::now();
  auto& session = *app.mode.session;
  // The game is stopped and its input cut off before the menu is built, so neither time nor keys
  // reach the stage meanwhile.
  session.pacer.paused = true;
  if (auto* host = desktop_host_of(session.world)) {
    host->key_map.ignored = true;
    host->key_map.held = 0;
    suspend_touch(host->touch_input, true);
  }
  const MonoInstant t1 = MonoClock::now();
  auto menu = app.seams.new_port_menu(app, session);
  // Remembered so that resume_from_port_menu can tell whether the overlays have to be rebuilt.
  app.menu_language = session_language(session);
  app.menu_now_playing = session.session_config.now_playing;
  app.menu_renderer = session.session_config.declarative_ui ? kDeclarativeRenderer : kImmediateRenderer;
  const MonoInstant t2 = MonoClock::now();
  mark_transition(fmt::format("menu-open {}", menu_open_temperature()), app.menu_renderer, t2);
  // The tag is set before sync_audio_focus, which holds the sound because the mode is PortMenu.
  app.mode.tag = AppModeTag::PortMenu;
  app.mode.menu = std::move(menu);
  app.audio_single_step = false;
  sync_audio_focus(app);
  const MonoInstant t3 = MonoClock::now();
  const auto us = [](MonoInstant a, MonoInstant b) {
    return std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
  };
  YVEX_LOG(Info, kApp, "port menu: opened: input and pacer {} us, menu state {} us, audio {} us", us(t0, t1), us(t1, t2),
           us(t2, t3));
  request_redraw(app);
}

void resume_from_port_menu(App& app) {
  if (app.mode.tag != AppModeTag::PortMenu) return;
  app.mode.menu->save_changed_settings();
  auto& session = *app.mode.session;
  const UiLanguage language = session_language(session);
  const bool now_playing = session.session_config.now_playing;
  if (language != app.menu_language || now_playing != app.menu_now_playing) {
    // The overlays' texts follow a language or now-playing change made in the menu.
    auto& gfx = renderer_gfx(session.world);
    const auto& c = session.session_config;
    gfx.port_hud_pass = new_port_hud_pass(language, c.font, c.now_playing);
    if (language != app.menu_language) {
      // Only overlays that exist are rebuilt, whether shown or parked, so a language change does
      // not bring up touch controls that were not there.
      if (gfx.touch_overlay_pass) gfx.touch_overlay_pass = std::make_unique<TouchOverlayPass>(language, c.font);
      if (session.parked_touch_overlay) session.parked_touch_overlay = std::make_unique<TouchOverlayPass>(language, c.font);
    }
  }
  log_declarative_statistics();
  // The declarative page is parked for the next opening (a page still parked is dropped).
  session.parked_menu_page = app.mode.menu->take_declarative_page();
  app.mode.menu.reset();
  // In the background the pacer stays paused; app_resume takes over, because the mode is Game by
  // then. Otherwise the deadline starts from now, so the time spent in the menu is not caught up
  // on.
  if (!app.suspended) {
    session.pacer.paused = false;
    reset_deadline(session.pacer, MonoClock::now());
  }
  session.repaint_pending = true;
  if (auto* host = desktop_host_of(session.world)) {
    host->key_map.ignored = false;
    suspend_touch(host->touch_input, false);
  }
  YVEX_LOG(Info, kApp, "port menu: resume");
  mark_transition("menu-resume", app.menu_renderer);
  // The tag changes before sync_audio_focus, which would otherwise keep holding the sound for the
  // menu. A pacer in single step still holds it.
  app.mode.tag = AppModeTag::Game;
  app.audio_single_step = session.pacer.single_step;
  sync_audio_focus(app);
  app.loop.rule = WakeRule::Wait;
  request_redraw(app);
}

// The layout goes to three places: the live touch input, the session's config and the App's
// config, and then to the settings file. The text is made before the last of them takes the layout
// by move.
void store_saved_touch_layout(App& app, GameSession& session, TouchLayout layout) {
  if (auto* host = desktop_host_of(session.world)) host->touch_input.layout = layout;
  session.session_config.touch_layout = layout;
  std::string text = touch_layout_text(layout, app.config.touch_side == 1);
  YVEX_LOG(Info, kApp, "touch layout saved: {}", text);
  app.config.touch_layout = std::move(layout);
  // An empty text is passed as no value rather than as an empty one.
  const SettingChange change{"touch_layout", text.empty() ? std::nullopt : std::optional<std::string>(std::move(text))};
  save_port_cfg(app.config.dirs, std::span(&change, 1));
}

// Serves the launcher's actions as well as the port menu's. An action that does not fit the mode
// is mostly ignored. Play and Resume destroy the UI that returned them, so callers must not touch
// it afterwards.
void apply_port_menu_action(App& app, const AppAction& a) {
  using K = AppAction::Kind;
  switch (a.kind) {
    case K::Play:
      start_game_from_launcher(app);
      break;
    case K::Quit:
      if (app.mode.tag == AppModeTag::Launcher || app.mode.tag == AppModeTag::Failed) {
        close_request(app);
      } else {
        app.loop.exit = true;
      }
      break;
    case K::LeaveFailure:
      if (app.mode.tag == AppModeTag::Failed) {
        app.mode.launcher->ui->set_screen(LauncherScreen::Main, {});
        // The failure screen is the same launcher under another tag, so its payload stays and only
        // screen and tag change.
        app.mode.tag = AppModeTag::Launcher;
        request_redraw(app);
      }
      break;
    case K::Resume:
      resume_from_port_menu(app);
      break;
    case K::Screenshot:
      if (app.mode.tag == AppModeTag::PortMenu) start_screenshot(app, *app.mode.session);
      break;
    case K::Speed:
      if (app.mode.tag == AppModeTag::PortMenu) {
        apply_speed_choice(*app.mode.session, a.num, a.den, session_language(*app.mode.session), MonoClock::now());
        app.mode.menu->refresh_speed(*app.mode.session);
        request_redraw(app);
      }
      break;
    case K::QuitToTitle:
    case K::Retry:
      if (app.mode.tag == AppModeTag::PortMenu) {
        YVEX_LOG(Info, kApp, "port menu: {}", a.kind == K::Retry ? "Retry" : "Title");
        auto& q = app.mode.session->quit;
        // The request is stored before the menu closes, so it is in place when the game runs
        // again. The third field is 1 for a retry and 0 for the title.
        q = QuitRequest{0, 0, static_cast<std::uint8_t>(a.kind == K::Retry ? 1 : 0), 0};
        resume_from_port_menu(app);
      }
      break;
    case K::Fullscreen:
      set_fullscreen(app, a.on);
      break;
  }
}

// Never returns without a renderer: a missing sink or one of another type ends the program.
// take_renderer is the variant that answers null.
yvex_render::Gfx& renderer_gfx(yvex_core::World& world) {
  auto* gfx = world.draw_sink ? yvex_out::sink_as<yvex_render::Gfx>(*world.draw_sink) : nullptr;
  if (!gfx) fatal("app renderer is Gfx");
  return *gfx;
}

void sync_audio_focus(App& app) {
  auto* session = session_of(app);
  if (!session || !session->world.audio_sink) return;
  auto& sink = *session->world.audio_sink;
  sink.set_muted(!app.focused && session->session_config.mute_unfocused);
  // Background comes before the menu and single step: suspended gives 2 even with the menu open,
  // menu or single step gives 1, and 0 lets the sound run.
  std::uint8_t hold = 0;
  if (app.suspended) {
    hold = 2;
  } else if (app.mode.tag == AppModeTag::PortMenu || app.audio_single_step) {
    hold = 1;
  }
  sink.set_hold(hold);
}

// Brings audio_single_step in line with the pacer first, as sync_audio_focus reads it. With the
// menu open it is false, and the menu itself holds the sound.
void audio_hold_update(App& app) {
  app.audio_single_step = app.mode.tag == AppModeTag::Game && app.mode.session ? app.mode.session->pacer.single_step : false;
  if (app.mode.tag == AppModeTag::Game || app.mode.tag == AppModeTag::PortMenu) sync_audio_focus(app);
}

void serve_redraw(App& app) {
  if (!app.loop.redraw) return;
  // Cleared before drawing, so a redraw requested during the frame is kept for the next turn.
  app.loop.redraw = false;
  update_safe_area(app, false);
  switch (app.mode.tag) {
    case AppModeTag::Launcher:
    case AppModeTag::Failed:
      launcher_redraw(app);
      break;
    case AppModeTag::Game:
      game_frame(app, *app.mode.session);
      log_transition();
      break;
    case AppModeTag::PortMenu:
      port_menu_redraw(app);
      break;
    case AppModeTag::Loading:
      break;
  }
  // The frame may have switched single step or left the mode, so both are looked at again here;
  // the sink is told only when the state really changed.
  if (app.mode.tag == AppModeTag::Game && app.mode.session &&
      app.mode.session->pacer.single_step != app.audio_single_step) {
    app.audio_single_step = app.mode.session->pacer.single_step;
    sync_audio_focus(app);
  }
}

void handle_sdl_event(App& app, const SDL_Event& e) {
  // Marks when the user acted, for measuring the way to the next picture. Pure motion is left out.
  if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERDOWN ||
      e.type == SDL_FINGERUP) {
    note_input_time();
  }
  switch (e.type) {
    case SDL_QUIT:
      close_request(app);
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      app_suspend(app);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      app_resume(app);
      break;
    case SDL_WINDOWEVENT:
      window_event(app, e.window, e);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key_event(app, e.key, e);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      pointer_event(app, e);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      pad_event(app, e);
      break;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
      if ((app.mode.tag == AppModeTag::Launcher || app.mode.tag == AppModeTag::Failed) && app.mode.launcher) {
        launcher_event(app, e);
      } else if (app.mode.tag == AppModeTag::PortMenu && e.type == SDL_TEXTINPUT) {
        port_menu_input(app, e);
      } else if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) {
        // The string of a drop event belongs to the receiver, so a drop that has no use in this
        // mode is freed here; otherwise it would leak.
        SDL_free(e.drop.file);
      }
      break;
    default:
      // The type is registered at run time, so it cannot be a case label. Other modes ignore it.
      if (e.type == app_repaint_event() &&
          (app.mode.tag == AppModeTag::Launcher || app.mode.tag == AppModeTag::Failed)) {
        request_redraw(app);
      }
      break;
  }
}

int run_app(std::shared_ptr<yvex_core::GameSource> source, PortConfig config, bool show_launcher, AppSeams seams) {
  // Fingers and the mouse stay apart: the `touch_mouse` setting alone makes the mouse a finger.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // SDL is asked for the renderer's driver unless SDL_VIDEODRIVER names one: without a display it
  // would otherwise fall back to its offscreen driver, whose windows have nothing to draw on, and
  // the start fail later without SDL's reason.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, yvex_render::kWindowVideoDriver);
  // SDL's error text is put into the message before SDL_Quit is called, and the DISPLAY value is
  // added to show what was tried.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const char* display = std::getenv("DISPLAY");
    const int code = no_display(fmt::format("{} ({})", SDL_GetError(),
                                            display && *display ? fmt::format("DISPLAY={}", excerpt_as_written(display))
                                                                : std::string("DISPLAY is not set")));
    SDL_Quit();
    return code;
  }
  if (const auto unusable = unusable_video_driver(SDL_GetCurrentVideoDriver())) {
    SDL_Quit();
    return no_display(*unusable);
  }
  int exit_code = 0;
  {
    // The App lives in an inner block, so its destructor runs before SDL_Quit and its exit code
    // has to be copied out.
    App app = new_app(std::move(source), std::move(config), show_launcher, std::move(seams));
    // The loop's start is the first resume.
    app_resume(app);
    SDL_Event e;
    // A failed first resume has already set exit, so the loop is then not entered. Exit is tested
    // after each stage because any of them can set it.
    while (!app.loop.exit) {
      while (!app.loop.exit && SDL_PollEvent(&e)) handle_sdl_event(app, e);
      if (app.loop.exit) break;
      serve_redraw(app);
      if (app.loop.exit) break;
      about_to_wait(app);
      // A redraw that is already due is served before any sleep; waiting first would delay it
      // until the next event.
      if (app.loop.exit || app.loop.redraw) continue;
      switch (app.loop.rule) {
        case WakeRule::Poll:
          break;
        case WakeRule::Wait:
          if (SDL_WaitEvent(&e)) handle_sdl_event(app, e);
          break;
        case WakeRule::WaitUntil: {
          const auto left = app.loop.until - MonoClock::now();
          // Fractions are cut off: with 16.7 ms left it waits 16, and below 1 ms it does not sleep
          // but goes round until the time is reached. The cap keeps a distant time within SDL's
          // int.
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
          if (ms > 0 && SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(ms, 1 << 30)))) {
            handle_sdl_event(app, e);
          }
          break;
        }
      }
    }
    // The session (and its renderer) goes before the window, the window before SDL.
    app.pending.reset();
    app.mode = AppMode{};
    app.window.reset();
    exit_code = app.exit_code;
  }
  SDL_Quit();
  return exit_code;
}

}  // namespace yvex
