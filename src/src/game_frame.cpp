// One redraw of a running game: pace, step, draw, present, and the screenshots.
#include <thread>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>

#include "yvex/app.hpp"
#include "yvex/desktop_host.hpp"
#include "yvex/game_view.hpp"
#include "yvex/i18n.hpp"
#include "yvex/screenshot.hpp"

namespace yvex {
namespace {

constexpr const char* kApp = "yvex::app";

// Joins the lambdas in game_frame into one callable for std::visit, with one overload for each
// pacing outcome.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Prefers the drawable size in pixels, which differs from the window size on high-density
// displays, and falls back to the window size when that is not positive. Without a window the
// result is 0 by 0.
std::pair<std::uint32_t, std::uint32_t> inner_size(SDL_Window* w) {
  int pw = 0, ph = 0;
  if (w) SDL_GL_GetDrawableSize(w, &pw, &ph);
  if (w && (pw <= 0 || ph <= 0)) SDL_GetWindowSize(w, &pw, &ph);
  return {static_cast<std::uint32_t>(std::max(pw, 0)), static_cast<std::uint32_t>(std::max(ph, 0))};
}

// The configured language wins, then the system's, then English.
UiLanguage session_language(const GameSession& s) {
  if (s.session_config.language) return *s.session_config.language;
  const auto sys = system_ui_language();
  return sys ? ui_language_from_locale(*sys) : UiLanguage::English;
}

// Replaces only the first placeholder: with the name "path" the key is "{path}". A text without it
// comes back unchanged, and braces inside the value are not looked at again.
std::string fill(std::string_view text, std::string_view name, std::string_view value) {
  std::string out(text);
  const std::string key = fmt::format("{{{}}}", name);
  if (auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), value);
  return out;
}

void show_message_toast(GameSession& session, std::string text, MonoInstant now) {
  // The port HUD has two slots; a screenshot message takes the save-failure one.
  session.save_failure_toast = Toast{std::move(text), now + std::chrono::seconds(5)};
  // An idle game redraws nothing by itself, so without this flag the message would not show until
  // the next real frame.
  session.repaint_pending = true;
}

// Renders the draw list that run_frame has just built at shot_size, whatever the window's size.
// The program exits afterwards even if the file could not be written.
void fixed_frame_shot(App& app, GameSession& session, yvex_render::Gfx& gfx) {
  const auto& size = session.session_config.shot_size;
  auto picture = yvex_render::render_to_target(gfx, session.world.draw_list, size);
  RgbaPicture p{picture.width, picture.height, std::move(picture.pixels)};
  if (auto r = write_shot_file(session.shot_path, p); !r.ok()) {
    YVEX_LOG(Error, kApp, "save shot: {}", r.error());
  } else {
    YVEX_LOG(Info, kApp, "shot: frame {} written to {}", session.world.state.frame_counter, session.shot_path.string());
  }
  app.loop.exit = true;
}

// The rounds of world steps; false when the frame ended inside (quit, title, shot limit).
bool run_rounds(App& app, GameSession& session, const PaceRun& run) {
  auto& world = session.world;
  const auto& c = session.session_config;
  auto* host = desktop_host_of(world);
  for (std::uint32_t round = 1; round <= run.steps; ++round) {
    for (std::uint32_t f = 1; f <= run.frames_per_step; ++f) {
      // With turbo on, no step goes past the wanted frame: for shot 100 stepping stops once the
      // counter reads 100. Without turbo the counter may run past it, which is why run_frame tests
      // for at least that frame.
      if (c.shot && world.state.frame_counter >= *c.shot && c.turbo != 0) break;
      const auto r = yvex_core::world_step(world);
      // Follows every step and comes before the result is examined, so a step that quits is still
      // recorded.
      if (session.stats) track_run_stats(*session.stats, world);
      if (host && host->clock.fixed_step) host->clock.step_count += 1;
      if (r == yvex_core::StepResult::Quit) {
        // Saved while the world is still whole; returning false then keeps run_frame from drawing
        // or presenting.
        yvex_core::save_on_exit(world);
        app.loop.exit = true;
        return false;
      }
      if (r == yvex_core::StepResult::ToTitle) {
        if (auto t = return_to_title(world); !t.ok()) {
          YVEX_LOG(Error, kApp, "restart failed: {:#}", t.error());
          app.loop.exit = true;
          return false;
        }
        set_fullscreen(app, app.fullscreen);
        request_redraw(app);
        return false;
      }
    }
    const GameView v = view_of(world);
    const bool replay = replay_playing(v) && (v.flags & game_flags::kDemo) == 0;
    const bool normal_speed = session.pacer.speed_num == 1 && session.pacer.speed_den == 1 && !session.pacer.single_step;
    // Away from normal speed, extra rounds are for replays only. With the speed at 2/1 and three
    // steps asked for, a live game stops after the first round, while a replay runs all three. A
    // demo does not count as a replay here.
    if (!replay && !normal_speed) break;
    // The last round is left to run_frame, which draws it with the picture on.
    if (round == run.steps) break;
    // Animations advance between rounds without building a picture.
    const bool emit = world.emit;
    const bool suppress = world.draw_list.suppress;
    world.emit = false;
    world.draw_list.suppress = true;
    draw_world(world);
    // The former values are put back rather than fixed ones, so a caller that had already
    // suppressed drawing keeps it that way.
    world.emit = emit;
    world.draw_list.suppress = suppress;
  }
  return true;
}

// The order matters: the world is stepped, the surface takes the window's current size, and only
// then is the picture built. The early returns ask for no further redraw here.
void run_frame(App& app, GameSession& session, const PaceRun& run, MonoInstant now) {
  auto& world = session.world;
  auto& gfx = renderer_gfx(world);
  const auto& c = session.session_config;
  if (!run_rounds(app, session, run)) return;
  const auto [w, h] = inner_size(app.window.get());
  yvex_render::resize_surface(gfx, w, h);
  draw_world(world);
  // A shot ends the frame before presenting, so its time does not enter the pacer's figures.
  if (c.shot && world.state.frame_counter >= *c.shot) return fixed_frame_shot(app, session, gfx);
  // Measured before the list is submitted, so stepping and drawing count but presenting does not.
  // Two frames per step and three steps are passed as 6, widened first so the product is formed in
  // 64 bits.
  note_logic_time(session.pacer, seconds_since(now, MonoClock::now()),
                  static_cast<std::uint64_t>(run.frames_per_step) * run.steps);
  submit_draw_list(world);
  if (!app.first_present_logged) {
    app.first_present_logged = true;
    YVEX_LOG(Info, kApp, "first present after {:.3f} s", seconds_since(app.started_at, MonoClock::now()));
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

}  // namespace

void draw_world(yvex_core::World& world) { (void)yvex_core::run_task_list(world, true); }

void submit_draw_list(yvex_core::World& world) {
  // A suppressed list gets no end mark, but the sink, if there is one, is still called with it.
  if (!world.draw_list.suppress) yvex_out::push_cmd(world.draw_list, yvex_out::DrawCmd{yvex_out::DrawCmd::EndFrame{}});
  if (world.draw_sink) world.draw_sink->render_frame(world.draw_list);
}

yvex::Result<void, Error> return_to_title(yvex_core::World&) {
  return yvex::err(Error("the title screen is not available"));
}

// Called for each redraw; the pacer decides whether this one steps the game, idles, waits or does
// nothing.
void game_frame(App& app, GameSession& session) {
  const MonoInstant now = MonoClock::now();
  // Cleared first, so a wake time from an earlier outcome cannot linger; only the idle and waiting
  // branches set a new one.
  session.wake_at.reset();
  // Done before pacing, so a message that has just arrived can set repaint_pending in time for the
  // idle branch of the same call.
  if (auto msg = take_screenshot(session)) show_message_toast(session, std::move(*msg), now);
  const PaceOutcome outcome = pace_frame(session.pacer, now);
  std::visit(Overload{
                 [&](const PaceRun& run) { run_frame(app, session, run, now); },
                 [&](const PaceIdle&) {
                   const bool repaint = session.repaint_pending;
                   session.repaint_pending = false;
                   if (repaint && !yvex_render::redraw_last_frame(renderer_gfx(session.world))) {
                     // The last frame could not be redrawn, so the request is put back and tried
                     // again on the next idle call, due in 200 ms.
                     session.repaint_pending = true;
                   }
                   session.wake_at = now + std::chrono::milliseconds(200);
                 },
                 [&](const PaceWait& wait) {
                   // A wait takes one of two forms: sleep on this thread and redraw at once, or
                   // note a time and return. std::get throws for any other alternative, so a new
                   // kind of plan needs its own branch here.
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
}

void start_screenshot(App& app, GameSession& session) {
  // While a screenshot is pending a second request takes no new snapshot; it only gives the first
  // another chance to finish.
  if (!session.screenshot) {
    auto& gfx = renderer_gfx(session.world);
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    // Only the setting 1 asks for the window's size; otherwise snapshot_frame receives no size.
    if (session.session_config.screenshot_size == 1) size = inner_size(app.window.get());
    session.screenshot = PendingScreenshot{yvex_render::snapshot_frame(gfx, size)};
  }
  // In other modes the snapshot stays pending here, to be collected by a later take_screenshot.
  if (app.mode.tag == AppModeTag::Game) {
    if (auto msg = take_screenshot(session)) show_message_toast(session, std::move(*msg), MonoClock::now());
  }
  request_redraw(app);
}

// Returns nothing both when no screenshot is pending and when it is not ready yet. Otherwise it
// returns the message to show, for success and failure alike.
std::optional<std::string> take_screenshot(GameSession& session) {
  if (!session.screenshot) return std::nullopt;
  auto& gfx = renderer_gfx(session.world);
  gfx.device->poll(true);
  auto& snap = session.screenshot->snapshot;
  // A snapshot without a status counts as 2, a failed one, so it cannot stay pending forever.
  const std::uint8_t status = snap.status ? snap.status->load() : 2;
  if (status == 0) return std::nullopt;
  // Starts as a failure, so a status other than 1 reaches the message below without a branch of
  // its own.
  Result<RgbaPicture, std::string> picture = err(std::string("the frame could not be read back"));
  if (status == 1) {
    if (snap.pitch == 0) fatal("screenshot row pitch");
    auto img = yvex_render::snapshot_pixels(snap);
    // Four bytes per pixel, widened before multiplying: 1280 by 960 needs 4915200. A size of 0 is
    // refused as well, even though an empty buffer would match it.
    const std::uint64_t need = std::uint64_t{snap.width} * snap.height * 4;
    if (img.pixels.empty() || img.pixels.size() != need || need == 0) {
      picture = err(std::string("bad frame size"));
    } else {
      picture = RgbaPicture{img.width, img.height, std::move(img.pixels)};
    }
  }
  // Ends the life of snap, so it must follow the last use of the pixels. Coming before the write,
  // it also frees the place for the next screenshot when writing fails.
  session.screenshot.reset();
  const auto folder = save_dir_of_config(session.session_config);
  const UiLanguage lang = session_language(session);
  // A failed picture skips the write and carries its error along, so both kinds of failure share
  // one log line and one message.
  Result<std::string, std::string> written = picture.ok() ? write_screenshot_png(picture.value(), folder, local_stamp_now())
                                                          : Result<std::string, std::string>(err(picture.error()));
  if (written.ok()) {
    YVEX_LOG(Info, kApp, "screenshot: {}", written.value());
    return fill(tr(lang, "screenshot_saved"), "path", written.value());
  }
  YVEX_LOG(Warn, kApp, "screenshot failed: {}", written.error());
  return fill(tr(lang, "screenshot_failed"), "err", written.error());
}

}  // namespace yvex
