// One redraw of a running game: pace, step, draw, present, and the screenshots.
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>

#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/game_view.hpp"
#include "yvex_app/input/overlay/hitbox_pass.hpp"
#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "yvex_app/input/overlay/touch_overlay_pass.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/shell/screenshot.hpp"
#include "yvex_app/input/transport.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_core/hidden_frame.hpp"

namespace yvex {

std::pair<std::uint32_t, std::uint32_t> inner_size(SDL_Window* w) {
  int pw = 0, ph = 0;
  if (w) SDL_GL_GetDrawableSize(w, &pw, &ph);
  if (w && (pw <= 0 || ph <= 0)) SDL_GetWindowSize(w, &pw, &ph);
  return {static_cast<std::uint32_t>(std::max(pw, 0)), static_cast<std::uint32_t>(std::max(ph, 0))};
}

namespace {

constexpr const char* kFrameTarget = "yvex::app";

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

void show_message_toast(GameSession& session, ScreenshotMessage msg, MonoInstant now) {
  // The port HUD has two slots; a screenshot message takes the save-failure one, a saved file
  // in the notice style.
  session.save_failure_toast = Toast{std::move(msg.text), now + std::chrono::seconds(5), msg.saved};
  session.repaint_pending = true;
}

void fixed_frame_shot(App& app, GameSession& session, yvex_render::Gfx& gfx) {
  const auto& size = session.session_config.shot_size;
  auto picture = yvex_render::render_to_target(gfx, session.world.draw_list, size);
  RgbaPicture p{picture.width, picture.height, std::move(picture.pixels)};
  if (auto r = write_shot_file(session.shot_path, p); !r.ok()) {
    // The run's one product is missing: the run failed, as a failed start does.
    YVEX_LOG(Error, kFrameTarget, "save shot: {}", r.error());
    app.exit_code = 1;
  } else {
    // The run's one answer, so it is seen even when the log shows errors only.
    const std::string line =
        fmt::format("shot: frame {} written to {}", session.world.state.frame_counter, session.shot_path.string());
    if (log_enabled(LogLevel::Info, kFrameTarget)) {
      YVEX_LOG(Info, kFrameTarget, "{}", line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  app.loop.exit = true;
}

// The HUD view of this redraw; true when it changed (nothing without the HUD pass).
bool update_hud(App& app, GameSession& session, MonoInstant now) {
  auto& gfx = renderer_gfx(session.world);
  auto* hud = port_hud_pass_of(gfx);
  if (!hud) return false;
  const auto [w, h] = window_pixel_size(app.window.get());
  const HudWindow window{w, h, window_scale_factor(app.window.get()), gfx.safe_area};
  return update_toasts(session, hud->view, window, session_language(session), now);
}

void feed_touch_geometry(App& app, yvex_render::Gfx& gfx, TouchInput& touch, std::uint32_t w, std::uint32_t h) {
  const float ww = static_cast<float>(std::max<std::uint32_t>(w, 1));
  const float wh = static_cast<float>(std::max<std::uint32_t>(h, 1));
  const auto& a = gfx.safe_area;  // left, top, right, bottom insets
  const float left = std::min(static_cast<float>(a[0]), ww - 1), top = std::min(static_cast<float>(a[1]), wh - 1);
  const float uw = std::max(ww - static_cast<float>(a[0]) - static_cast<float>(a[2]), 1.0f);
  const float uh = std::max(wh - static_cast<float>(a[1]) - static_cast<float>(a[3]), 1.0f);
  const auto vp = yvex_render::compute_game_viewport(gfx, w, h);
  set_screen_geometry(touch, {ww, wh}, {left, top}, {uw, uh}, window_scale_factor(app.window.get()), vp.width);
}

// The game's own pause menu drives a quit or retry asked for in the port menu.
void quit_request_step(GameSession& session, DesktopHost* host) {
  auto& q = session.quit;
  const GameView v = view_of(session.world);
  const bool pending = host && taps_pending(host->touch_input);
  if (q.frames > 599) {
    YVEX_LOG(Warn, "yvex::platform::quittitle", "{}: the pause menu did not answer", q.kind == 1 ? "Retry" : "Title");
    q.phase = 2;
    return;
  }
  if (v.scene != 2) {
    q.phase = 2;
    return;
  }
  if (q.phase == 1 && !v.pause_menu) {
    if (!pending) {
      q.phase = 2;
      return;
    }
    q.frames += 1;
    if (q.countdown > 0) q.countdown -= 1;
    return;
  }
  q.frames += 1;
  if (q.countdown > 0) q.countdown -= 1;
  if (q.countdown != 0 || pending) return;
  const std::uint16_t key = !v.pause_menu ? 8 : q.kind == 1 ? 16384 : 512;
  q.countdown = 30;
  if (v.pause_menu) q.phase = 1;
  if (host && !host->touch_input.suspended && host->touch_input.taps.count <= 3) queue_tap(host->touch_input, key);
}

// A playback starting or ending sets the transport once; demos never count.
void replay_transitions(GameSession& session, MonoInstant now) {
  const GameView v = view_of(session.world);
  const bool playing = replay_playing(v);
  const bool demo = (v.flags & game_flags::kDemo) != 0;
  if (playing && !demo && !session.replay_active) {
    session.rate_index = std::min<std::uint8_t>(session.session_config.replay_rate, 6);
    session.transport_paused = false;
    if (session.rate_index != kRealTimeRate) session.label_until = now + std::chrono::milliseconds(1500);
    update_replay_transport(session, now);
  } else if (session.replay_active && (demo || !playing)) {
    YVEX_LOG(Info, kFrameTarget, "replay: playback ended, score {}", session.replay_score);
    session.rate_index = kRealTimeRate;
    session.transport_paused = false;
    session.label_until.reset();
    update_replay_transport(session, now);
  }
  session.replay_active = playing && !demo;
}

bool in_practice_game(const GameView& v) {
  const bool scene = v.scene == 2 || v.scene == 3 || v.scene == 10 || v.scene == 11;
  return scene && (v.flags & (game_flags::kPractice | game_flags::kSpellPractice)) != 0 &&
         (v.flags & game_flags::kReplay) == 0;
}

void slow_motion_end(GameSession& session, MonoInstant now) {
  if (session.slow_motion_index == 0 || in_practice_game(view_of(session.world))) return;
  YVEX_LOG(Info, kFrameTarget, "practice slow motion: off (practice left)");
  session.slow_motion_index = 0;
  update_replay_transport(session, now);
}

// A fixed-frame shot ends the rounds at its frame (with turbo on, or when frames late to the
// present run together): no step runs from there.
bool at_shot_frame(const GameSession& session, std::uint64_t frame) {
  const auto& c = session.session_config;
  return c.shot && frame >= *c.shot;
}

// Further rounds run only while a replay that is not a demo plays, or at speed 1/1 without
// single-step.
bool rounds_go_on(const GameSession& session) {
  const GameView v = view_of(session.world);
  const bool replay = replay_playing(v) && (v.flags & game_flags::kDemo) == 0;
  const auto& p = session.pacer;
  return replay || (p.speed_num == 1 && p.speed_den == 1 && !p.single_step);
}

// One world step; false when the frame ended inside (quit, title). A step that is not shown
// emits nothing, in its step as in its draw pass, which follows at once; the shown step's
// draw is the frame's own.
bool run_step(App& app, GameSession& session, bool shown) {
  auto& world = session.world;
  auto* host = desktop_host_of(world);
  // The touch controls count as in play only while they are shown: without them (keyboard or
  // pad play, or the overlay parked for a pad) their auto-fire would hold Shot by itself.
  if (host) {
    const bool shown = touch_overlay_pass_of(renderer_gfx(world)) != nullptr;
    set_game_context(host->touch_input, shown ? touch_game_context(world) : std::nullopt);
  }
  if (session.quit.phase != 2) quit_request_step(session, host);
  std::optional<yvex_core::HiddenFrame> hidden;
  if (!shown) hidden = yvex_core::begin_hidden_frame(world);
  const auto r = yvex_core::world_step(world);
  if (session.stats) track_run_stats(*session.stats, world);
  if (host && host->clock.fixed_step) host->clock.step_count += 1;
  if (hidden) yvex_core::end_hidden_frame(world, *hidden, r);
  if (r == yvex_core::StepResult::Quit) {
    yvex_core::save_on_exit(world);
    app.loop.exit = true;
    return false;
  }
  if (r == yvex_core::StepResult::ToTitle) {
    if (auto t = yvex_core::try_return_to_title(world); !t.ok()) {
      YVEX_LOG(Error, kFrameTarget, "restart failed: {:#}", t.error());
      // No title to come back to: the game cannot go on, as if it had not started. The
      // failure screen takes the renderer and ends the session; without that screen the
      // session keeps its renderer until the loop ends.
      auto gfx = app.seams.new_launcher ? take_renderer(world) : nullptr;
      report_start_failure(app, std::move(gfx), fmt::format("{:#}", t.error()));
      return false;
    }
    // The window follows the game's own windowed option, which its options screen may have
    // changed before asking for the return.
    set_fullscreen(app, world.state.config.window_mode == 0);
    request_redraw(app);
    return false;
  }
  return true;
}

// The rounds of world steps; false when the frame ended inside (quit, title). Which step is
// the last, the one shown, is decided before it runs, from the state then: each step counts
// one frame, and whether rounds go on is asked before a round's last step.
bool run_rounds(App& app, GameSession& session, const PaceRun& run) {
  auto& world = session.world;
  for (std::uint32_t round = 1; round <= run.steps; ++round) {
    bool last = false;
    for (std::uint32_t f = 1; f <= run.frames_per_step && !last; ++f) {
      if (at_shot_frame(session, world.state.frame_counter)) {
        last = true;
        break;
      }
      last = at_shot_frame(session, world.state.frame_counter + 1) ||
             (f == run.frames_per_step && (round == run.steps || !rounds_go_on(session)));
      // A shot run draws every frame into the picture, unseen: a frame copies parts of the
      // picture before it into its sprites (the loading screen, the stage's transition), which a
      // turbo run that skips their drawing would copy from a picture never drawn.
      const bool drawn_unseen = !last && session.session_config.shot.has_value();
      if (!run_step(app, session, last || drawn_unseen)) return false;
      if (drawn_unseen) {
        yvex_core::draw_world(world);
        yvex_render::draw_to_target(renderer_gfx(world), world.draw_list);
      }
    }
    if (rounds_go_on(session)) {
      if (const auto* p = world.state.player.get()) session.replay_score = p->score * 10;
    }
    if (last) break;
  }
  return true;
}

void run_frame(App& app, GameSession& session, const PaceRun& run, MonoInstant now) {
  auto& world = session.world;
  auto& gfx = renderer_gfx(world);
  const auto& c = session.session_config;
  if (auto* host = desktop_host_of(world)) {
    const auto [gw, gh] = c.shot_size ? *c.shot_size : window_pixel_size(app.window.get());
    feed_touch_geometry(app, gfx, host->touch_input, gw, gh);
  }
  if (!run_rounds(app, session, run)) return;
  const auto [w, h] = window_pixel_size(app.window.get());
  yvex_render::resize_surface(gfx, w, h);
  if (auto* touch = touch_overlay_pass_of(gfx); touch && desktop_host_of(world)) {
    touch->frame = touch_rects(desktop_host_of(world)->touch_input);
  }
  update_hud(app, session, now);
  if (auto* hitboxes = hitbox_pass_of(gfx)) collect_hitboxes(world, hitboxes->mode, hitboxes->shapes);
  yvex_core::draw_world(world);
  if (c.shot && world.state.frame_counter >= *c.shot) return fixed_frame_shot(app, session, gfx);
  note_logic_time(session.pacer, seconds_since(now, MonoClock::now()),
                  static_cast<std::uint64_t>(run.frames_per_step) * run.steps);
  yvex_core::submit_draw_list(world);
  if (!app.first_present_logged) {
    app.first_present_logged = true;
    YVEX_LOG(Info, kFrameTarget, "first present after {:.3f} s", seconds_since(app.started_at, MonoClock::now()));
  }
  if (c.present_hz) {
    const double d = present_grid_delay(session.present_epoch, *c.present_hz, MonoClock::now());
    std::this_thread::sleep_for(std::chrono::duration<double>(d));
  }
  log_pace(session.pacer, MonoClock::now(), c.present_hz.has_value());
  yvex_out::CaptureRequest capture;  // the sprite scripts set it; none asks yet
  yvex_out::queue_frame_capture(capture, world.draw_list);
  request_redraw(app);
}

// After every outcome: Select in a stage opens the port menu.
void pad_check(App& app, GameSession& session) {
  auto* host = desktop_host_of(session.world);
  if (!host) return;
  auto& pads = host->pad_context;
  poll_pad_events(pads);
  const bool back = (view_of(session.world).scene == 2 && pads.back_pressed) || take_menu_request(host->touch_input);
  const bool used = pads.pad_used;
  pads.back_pressed = false;
  pads.pad_used = false;
  auto& gfx = renderer_gfx(session.world);
  if (used && gfx.touch_overlay_pass) {
    session.parked_touch_overlay = std::move(gfx.touch_overlay_pass);
    YVEX_LOG(Info, kFrameTarget, "gamepad in use: touch overlay hidden");
  }
  if (back) open_port_menu(app);
}

}  // namespace

UiLanguage session_language(const GameSession& s) {
  return resolve_ui_language(s.session_config.language);
}

void game_frame(App& app, GameSession& session) {
  const MonoInstant now = MonoClock::now();
  session.wake_at.reset();
  if (auto msg = take_screenshot(session)) show_message_toast(session, std::move(*msg), now);
  replay_transitions(session, now);
  slow_motion_end(session, now);
  presence_text(session.presence, session.world);
  const PaceOutcome outcome = pace_frame(session.pacer, now);
  std::visit(Overload{
                 [&](const PaceRun& run) { run_frame(app, session, run, now); },
                 [&](const PaceIdle&) {
                   const bool changed = update_hud(app, session, now);
                   const bool repaint = changed || session.repaint_pending;
                   if (!changed) session.repaint_pending = false;
                   if (repaint && !yvex_render::redraw_last_frame(renderer_gfx(session.world))) {
                     session.repaint_pending = true;
                   }
                   session.wake_at = now + std::chrono::milliseconds(200);
                 },
                 [&](const PaceWait& wait) {
                   const WaitPlan plan = plan_wait(session.pacer, wait.seconds, now);
                   if (const auto* s = std::get_if<SleepThenRedraw>(&plan)) {
                     std::this_thread::sleep_for(std::chrono::duration<double>(s->seconds));
                     request_redraw(app);
                   } else {
                     session.wake_at = std::get<WakeAt>(plan).at;
                   }
                 },
                 [&](const PacePaused&) {},
             },
             outcome);
  if (app.loop.exit || app.mode.session.get() != &session) return;
  pad_check(app, session);
}

void start_screenshot(App& app, GameSession& session) {
  if (!session.screenshot) {
    auto& gfx = renderer_gfx(session.world);
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    if (session.session_config.screenshot_size == 1) size = window_pixel_size(app.window.get());
    session.screenshot = PendingScreenshot{yvex_render::snapshot_frame(gfx, size)};
  }
  if (app.mode.tag == AppModeTag::Game) {
    if (auto msg = take_screenshot(session)) show_message_toast(session, std::move(*msg), MonoClock::now());
  }
  request_redraw(app);
}

std::optional<ScreenshotMessage> take_screenshot(GameSession& session) {
  if (!session.screenshot) return std::nullopt;
  auto& gfx = renderer_gfx(session.world);
  gfx.device->poll(true);
  auto& snap = session.screenshot->snapshot;
  const std::uint8_t status = snap.status ? snap.status->load() : 2;
  if (status == 0) return std::nullopt;
  Result<RgbaPicture, std::string> picture = err(std::string("the frame could not be read back"));
  if (status == 1) {
    if (snap.pitch == 0) fatal("screenshot row pitch");
    auto img = yvex_render::snapshot_pixels(snap);
    const std::uint64_t need = std::uint64_t{snap.width} * snap.height * 4;
    if (img.pixels.empty() || img.pixels.size() != need || need == 0) {
      picture = err(std::string("bad frame size"));
    } else {
      picture = RgbaPicture{img.width, img.height, std::move(img.pixels)};
    }
  }
  session.screenshot.reset();
  const auto folder = save_dir_of_config(session.session_config);
  const UiLanguage lang = session_language(session);
  Result<std::string, std::string> written = picture.ok() ? write_screenshot_png(picture.value(), folder, local_date_time_now())
                                                          : Result<std::string, std::string>(err(picture.error()));
  if (written.ok()) {
    YVEX_LOG(Info, kFrameTarget, "screenshot: {}", written.value());
    // The home folder reads "~" here as in every other path the program shows.
    return ScreenshotMessage{fill_placeholder(tr(lang, "screenshot_saved"), "path", tilde_path(written.value())), true};
  }
  YVEX_LOG(Warn, kFrameTarget, "screenshot failed: {}", written.error());
  return ScreenshotMessage{fill_placeholder(tr(lang, "screenshot_failed"), "err", written.error()), false};
}

}  // namespace yvex
