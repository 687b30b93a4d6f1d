/*
 * Builds the launcher's state, feeds it window and pad events, runs its GUI pass and paints the
 * result. Events only collect input, counting navigation presses and noting that input came;
 * LauncherState::frame then runs launcher_pass, which draws the screen and lets controls change
 * the settings, and paint_launcher turns the GUI's draw data into GPU work. What the application
 * itself must do, such as play, quit or switch fullscreen, comes back as an AppAction.
 * repaint_at_time says when the next frame is due, and is empty when nothing asked for one.
 * Setting values are checked by parsing them into a throwaway configuration, and one bad value
 * blocks Play.
 */
#include "yvex_app/launcher/launcher.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>
#include <yvex/text.hpp>

#include "yvex_app/launcher/gamepad.hpp"
#include "yvex_app/launcher/notices.hpp"
#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/desktop_dialogs.hpp"
#include "yvex_app/theme/theme.hpp"

namespace yvex {

namespace {

constexpr const char* kLauncherLog = "yvex::launcher";

// ImGui calls act on a single current context. This makes the launcher's own context current for a
// block and puts the previous one back on each way out, so another GUI in the process is not
// disturbed and scopes can be nested. It cannot be copied, because a copy would restore the old
// context a second time.
class LauncherContextScope {
 public:
  explicit LauncherContextScope(ImGuiContext* c) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
  ~LauncherContextScope() { ImGui::SetCurrentContext(previous_); }
  LauncherContextScope(const LauncherContextScope&) = delete;
  LauncherContextScope& operator=(const LauncherContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// Gives the length left between two margins, never less than 1, so the scale worked out from it
// cannot be zero. 100 with margins 30 and 20 leaves 50; a first margin of 500 is cut to 99 and
// leaves 1. The sums are done in signed 64 bits because unsigned ones would wrap when the margins
// exceed the total.
std::uint32_t launcher_available(std::uint32_t total, std::uint32_t first, std::uint32_t second) {
  const std::int64_t capped = total == 0 ? 0 : std::min<std::int64_t>(first, std::int64_t{total} - 1);
  const std::int64_t v = std::int64_t{total} - capped - std::int64_t{second};
  return static_cast<std::uint32_t>(std::max<std::int64_t>(v, 1));
}

// The clipboard of the GUI is the window library's.
void launcher_set_clipboard(void*, const char* text) { SDL_SetClipboardText(text); }
// The text is copied into the caller's string because the buffer from SDL must be freed here,
// while ImGui still reads the returned pointer. It stays valid until the next paste overwrites
// that string.
const char* launcher_get_clipboard(void* user) {
  auto* keep = static_cast<std::string*>(user);
  char* text = SDL_GetClipboardText();
  *keep = text ? text : "";
  SDL_free(text);
  return keep->c_str();
}
// Where a text field's input method window goes (the toolkit gives points; close enough for
// the candidate window).
void launcher_ime_rect(int x, int y) {
  SDL_Rect r{x, y, 1, 20};
  SDL_SetTextInputRect(&r);
}

void launcher_platform_output(LauncherState& s, ImGuiIO& io) {
  if (!s.have_gui) return;
  apply_gui_cursor(ImGui::GetMouseCursor());
  const bool wants = io.WantTextInput;
  // SDL is called only when the wanted state differs from the current one, so text input is not
  // started anew in each frame while a field is being edited.
  if (wants != static_cast<bool>(SDL_IsTextInputActive())) {
    if (wants) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
}

void launcher_install_platform(LauncherState& s) {
  LauncherContextScope scope(s.gui.context.get());
  ImGuiIO& io = ImGui::GetIO();
  // ImGui keeps a bare pointer to this string, so it must outlive any launcher state. Being static
  // it does, for as long as its thread runs.
  static thread_local std::string clipboard_keep;
  io.SetClipboardTextFn = launcher_set_clipboard;
  io.GetClipboardTextFn = launcher_get_clipboard;
  io.ClipboardUserData = &clipboard_keep;
  io.ImeSetInputScreenPosFn = launcher_ime_rect;
}

// Counts presses instead of setting flags, so two quick presses of Down between frames move two
// steps. Returns false for a key that has no part in navigation.
bool launcher_nav_key(NavPresses& p, SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_DOWN: ++p.down; return true;
    case SDL_SCANCODE_UP: ++p.up; return true;
    case SDL_SCANCODE_LEFT: ++p.left; return true;
    case SDL_SCANCODE_RIGHT: ++p.right; return true;
    case SDL_SCANCODE_Z: ++p.z; return true;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: ++p.enter; return true;
    case SDL_SCANCODE_Q: ++p.q; return true;
    case SDL_SCANCODE_E: ++p.e; return true;
    case SDL_SCANCODE_ESCAPE: ++p.escape; return true;
    default: return false;
  }
}

// The event for the launcher; true when it asks for a frame.
bool take_launcher_event(LauncherState& s, const SDL_Event& e) {
  // A waiting binding takes the key before navigation and the GUI see it.
  if (capture_launcher_key(s, e)) return true;
  switch (e.type) {
    // The key is counted for navigation and then still goes to the GUI below, where a text field
    // may need it.
    case SDL_KEYDOWN:
      if (launcher_nav_key(s.presses, e.key.keysym.scancode)) (void)0;
      break;
    case SDL_DROPBEGIN:
      s.drop_hovering = true;
      return true;
    case SDL_DROPFILE:
      if (e.drop.file) {
        // SDL leaves the dropped name to the receiver, so it is copied and then freed.
        s.dropped.emplace_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      return true;
    case SDL_DROPTEXT:
      // Dropped text is not used, but its buffer belongs to the receiver all the same.
      if (e.drop.file) SDL_free(e.drop.file);
      return false;
    case SDL_DROPCOMPLETE:
      s.drop_hovering = false;
      return true;
    default:
      break;
  }
  const bool gui = gui_window_event(s.window_input, e);
  // A key-down asks for a frame even when the GUI has no use for it, because it may have added a
  // navigation press that only a frame can act on.
  return gui || e.type == SDL_KEYDOWN;
}

}  // namespace

// ---- state ----

void LauncherState::set_screen(LauncherScreen screen, std::string message) {
  // Leaving happens while screen_kind still names the old screen. Setting the same screen again
  // changes just the message and asks for a repaint.
  if (screen != screen_kind) leave_screen(*this, screen);
  screen_kind = screen;
  failure = std::move(message);
  repaint_at_time = MonoClock::now();
}

bool LauncherState::input(const SDL_Event& e) {
  const bool asks = take_launcher_event(*this, e);
  // Several events can arrive between two frames, so the flag is added to and never cleared here.
  // launcher_pass takes it and resets it.
  input_since_frame = input_since_frame || asks;
  return asks;
}

bool LauncherState::pad_event(const SDL_Event& e) {
  if (!pads) return false;
  route_pad_event(*pads, e);
  poll_pad_events(*pads);
  // Takes the presses out of the queue, so a later event does not count them again.
  const auto pressed = std::exchange(pads->pressed, {});
  pads->back_pressed = false;
  // While a pad row waits for a button, the press binds and does not also navigate.
  if (!pad_capture) {
    for (std::size_t index : pressed) pad_press_to_nav(presses, index);
  }
  // A press asks for a frame also while a pad row waits, since the binding itself is made when the
  // gamepad section is next drawn.
  input_since_frame = input_since_frame || !pressed.empty();
  return !pressed.empty();
}

PortConfig LauncherState::take_config_for_play() {
  // The report has been seen once the player moves on: it goes before the session starts.
  if (last_error && store.dirs.config_dir) remove_last_error_file(*store.dirs.config_dir);
  last_error.reset();
  // The configuration first: a value changed here enters it as the settings screen's, which
  // the next launcher's store (the failure screen after a failed start) shows and counts.
  PortConfig config = store_to_config(store);
  save_settings();
  return config;
}

void LauncherState::save_settings() {
  save_changed_settings(store);
  // Written: what the store holds now is what port.cfg holds.
  for (auto& slot : store.slots) {
    slot.saved = slot.current;
    slot.changed = false;
  }
}

void LauncherState::set_fullscreen_setting(bool on) {
  set_current_value(find_slot(store, "fullscreen"), SettingValue::of_bool(on));
  repaint_at_time = MonoClock::now();
}

void pad_press_to_nav(NavPresses& p, std::size_t index) {
  switch (index) {
    case 12: ++p.up; break;
    case 13: ++p.down; break;
    case 14: ++p.left; break;
    case 15: ++p.right; break;
    case 0: ++p.z; break;      // South
    case 4: ++p.q; break;      // LB
    case 5: ++p.e; break;      // RB
    case 9: ++p.enter; break;  // Start
    default: break;            // East is not Escape: Escape ends the program
  }
}

// Makes a state without a window, pads or GUI from the configuration alone; new_launcher_state
// adds those. Translations need a place to be stored, so they are set up only when there is a
// configuration folder.
std::unique_ptr<LauncherState> launcher_start_state(const PortConfig& config) {
  auto s = std::make_unique<LauncherState>();
  s->last_error = read_last_error_report(config.dirs.config_dir);
  s->file_faults = config.file_faults;
  s->store = store_from_config(config);
  s->store.row_mode = 2;
  s->update.state = arm_update_check(config, s->env);
  // Only the program's own launcher (new_launcher_state) asks the releases address; a state
  // made alone, as tests make it, asks nothing unless they point it somewhere.
  s->update_inputs.url.clear();
  s->saves = new_launcher_saves();
  if (config.dirs.config_dir) {
    s->translations = TranslationsState{*config.dirs.config_dir, new_translation_job(), [] {}, {}};
  }
  return s;
}

// Call this once s.gui has been filled in: both steps read from it, the context for the theme and
// the scale factor for the input.
void prepare_launcher_gui(LauncherState& s) {
  apply_theme(*s.gui.context, s.touch_device ? 48.0f : 32.0f, s.touch_device);
  s.window_input = new_gui_window_input(s.gui.scale_factor);
}

std::unique_ptr<LauncherState> new_launcher_state(App& app, yvex_render::Gfx& gfx, LauncherScreen screen,
                                                  std::string message) {
  auto s = launcher_start_state(app.config);
  // The window may have been switched since the configuration was written. The setting follows the
  // window's real state, so that the launcher does not show the wrong value.
  if (store_to_config(s->store).fullscreen != app.fullscreen) {
    set_current_value(find_slot(s->store, "fullscreen"), SettingValue::of_bool(app.fullscreen));
  }
  s->screen_kind = screen;
  s->failure = std::move(message);
  // A video export goes on while a game plays; the next launcher shows it.
  if (!app.carried_export) app.carried_export = std::make_shared<CarriedVideoExport>();
  s->carried_export = app.carried_export;
  if (!app.carried_watch) app.carried_watch = std::make_shared<CarriedWatch>();
  s->carried_watch = app.carried_watch;
  s->pads = init_gamepads();
  s->pads->bindings = pad_bindings(app.config);
  // Nothing can be drawn without a window, so its absence ends the program here instead of failing
  // inside the GUI setup.
  if (!app.window) fatal("window");
  s->gui = new_launcher_gui(app.window.get(), gfx, s->store, s->touch_device);
  prepare_launcher_gui(*s);
  s->have_gui = true;
  launcher_install_platform(*s);
  s->repaint = app_repaint_handle();
  s->update_inputs.url = std::string(kReleasesUrl);
  // The launcher state holds just a pointer to the dialogs. As a static object they outlive each
  // launcher that uses them.
  static ZenityDialogs dialogs;
  s->dialogs = &dialogs;
  return s;
}

std::unique_ptr<LauncherPayload> enter_launcher(App& app, std::unique_ptr<yvex_render::Gfx> gfx, LauncherScreen screen,
                                                std::string message) {
  // The GUI is built while gfx is still owned here; ownership of both passes to the payload at the
  // end.
  auto ui = new_launcher_state(app, *gfx, screen, std::move(message));
  if (app.suspended) yvex_render::drop_surface_binding(*gfx);
  request_redraw(app);
  return std::make_unique<LauncherPayload>(LauncherPayload{std::move(ui), std::move(gfx)});
}

std::unique_ptr<LauncherUi> new_app_launcher(App& app, yvex_render::Gfx& gfx, LauncherScreen screen, std::string message) {
  return new_launcher_state(app, gfx, screen, std::move(message));
}

// Chooses whether the launcher is shown at all on a start. It is skipped for Starting only if the
// launcher setting is off, no earlier error is waiting, the game folder is good and each setting
// parses. A single bad value leads to Main, where the player can correct it.
LauncherScreen first_launcher_screen(const SettingsStore& store, bool has_last_error) {
  const PortConfig config = store_to_config(store);
  if (config.launcher || has_last_error || !store_game_folder_ok(store)) return LauncherScreen::Main;
  for (const auto& slot : store.slots) {
    if (check_slot_value(slot)) return LauncherScreen::Main;
  }
  return LauncherScreen::Starting;
}

// ---- the frame ----

float points_scale(std::uint32_t width, std::uint32_t height, const std::array<std::uint32_t, 4>& m, float sf) {
  // A scale factor of 0 or NaN would make the zoom infinite.
  if (!(sf > 0) || !std::isfinite(sf)) sf = 1;
  const float aw = static_cast<float>(launcher_available(width, m[0], m[2]));
  const float ah = static_cast<float>(launcher_available(height, m[1], m[3]));
  // The largest scale at which a layout of 640 by 480 still fits between the margins.
  float fit = std::min(aw / 640.0f, ah / 480.0f);
  if (std::isnan(fit)) fit = aw / 640.0f;
  // Large windows enlarge the GUI by up to half. With sf 1 and no margins, 1280 by 960 gives fit
  // 2, and 2 / 1.75 is about 1.14; 1920 by 1440 gives fit 3, and 1.71 is cut to 1.5.
  const float t = std::min(std::max(fit / (sf * 1.75f), 1.0f), 1.5f);
  float ps = t * sf;
  // A small window goes below the system's scale so that the layout still fits: 640 by 480 at sf 2
  // gives 1, not 2.
  if (fit < ps) ps = fit;
  // Below half size the layout is allowed to overflow the window, since smaller text could not be
  // read.
  return std::max(ps, 0.5f);
}

std::optional<MonoInstant> repaint_deadline(MonoInstant now, double delay_seconds) {
  // Negative and NaN delays give no deadline, and neither do delays of five seconds or more: 4.9
  // rounds down to 4 and is accepted, 5.0 is not. The condition is written with "not" so that NaN
  // fails it.
  if (!(delay_seconds >= 0) || std::floor(delay_seconds) > 4) return std::nullopt;
  return now + std::chrono::duration_cast<MonoClock::duration>(std::chrono::duration<double>(delay_seconds));
}

// Turns the result of a pass into one action. An action from the screen comes first; otherwise a
// fullscreen setting that changed during the pass becomes a request to switch the window. A value
// that is not a boolean counts as off.
std::optional<AppAction> launcher_outcome(std::optional<AppAction> drawn, const SettingValue& before,
                                          const SettingValue& after) {
  if (drawn) return drawn;
  if (before == after) return std::nullopt;
  return AppAction{AppAction::Kind::Fullscreen, after.tag == SettingValue::Tag::Bool && after.on};
}

namespace {

// What a frame shows of the launcher's state beyond its controls' own looks.
struct LauncherMarks {
  LauncherScreen screen = LauncherScreen::Main;
  LauncherTab tab = LauncherTab::Settings;
  std::optional<FocusTarget> focus;
  // The comparison covers each field, so a field added here takes part in the check for a
  // follow-up frame without more code.
  bool operator==(const LauncherMarks&) const = default;
};

LauncherMarks launcher_marks(const LauncherState& s) { return {s.screen_kind, s.tab, s.focus}; }

// The launcher's own textures (the title picture) take ids that glyph pages, counting up from
// 2 across font reinstalls, never reach.
void launcher_upload_named(LauncherState& s, yvex_render::Gfx& gfx) {
  for (const auto& t : s.named_uploads) {
    s.gui.renderer->set_texture(*gfx.device, *gfx.queue, t.id, t.width, t.height, t.rgba.data());
  }
  s.named_uploads.clear();
}

void launcher_new_renderer(LauncherState& s, yvex_render::Gfx& gfx, yvex_render::gpu::TextureFormat format) {
  s.gui.renderer.reset();
  // Without a device the renderer stays empty, and paint_launcher returns before using it.
  if (gfx.device) s.gui.renderer = std::make_unique<GuiRenderer>(*gfx.device, format);
  s.gui.device_generation = gfx.generation;
  // These ids belonged to the old renderer. Freeing them in the new one could remove textures it
  // has just uploaded under the same ids.
  s.gui.pending_frees.clear();
  mark_gui_textures_lost(*s.gui.context);
  title_art_textures_lost(s);
}

}  // namespace

std::optional<AppAction> launcher_pass(LauncherState& s, std::uint32_t w, std::uint32_t h,
                                       const std::array<std::uint32_t, 4>& margins, float sf) {
  const MonoInstant now = MonoClock::now();
  if (!(sf > 0) || !std::isfinite(sf)) sf = 1;
  const float ps = points_scale(w, h, margins, sf);
  // A change of zoom alters the whole layout, so one more frame is asked for. The first pass finds
  // a zoom of 0 and has nothing to correct.
  if (ps != s.zoom) {
    if (s.zoom != 0) s.repaint_at_time = now;
    s.zoom = ps;
  }
  std::optional<AppAction> drawn;
  // Remembered before the controls run, so that launcher_outcome can tell whether this pass
  // changed it.
  const SettingValue fs_before = find_slot(s.store, "fullscreen").current;
  LauncherContextScope scope(s.gui.context.get());
  ImGuiIO& io = ImGui::GetIO();
  // The window reports positions in its own points, while the GUI works in points of size ps, and
  // sf / ps converts between them. For 1280 pixels at sf 2 and ps 1, the window is 640 points wide
  // and the GUI 1280.
  set_gui_window_size(s.window_input, static_cast<float>(w) / sf, static_cast<float>(h) / sf, sf / ps);
  (void)apply_gui_input(s.window_input, io);
  io.DisplaySize = ImVec2(static_cast<float>(w) / ps, static_cast<float>(h) / ps);
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // The first frame has no predecessor and counts as a sixtieth of a second. A fixed step, if set,
  // replaces the measured time.
  float dt = s.last_frame_at ? std::chrono::duration<float>(now - *s.last_frame_at).count() : 1.0f / 60;
  if (s.fixed_frame_seconds) dt = *s.fixed_frame_seconds;
  s.last_frame_at = now;
  // ImGui needs a time step above zero, and the upper limit of one second keeps animations from
  // jumping after a long idle spell. A value that is not finite falls back to a sixtieth.
  io.DeltaTime = std::isfinite(dt) ? std::clamp(dt, 1e-4f, 1.0f) : 1.0f / 60;
  set_gui_touch_styles(*s.gui.context, s.touch_device);

  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                      ImGuiWindowFlags_NoNav;
  // The zero padding is meant for this one window. It is popped right after Begin, so windows
  // opened inside keep the theme's padding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##launcher", nullptr, kFlags);
  ImGui::PopStyleVar();
  set_pixels_per_point(ps);
  set_paint_opacity(1);
  // Edges are rounded to 32nds of a point, so 10.04 becomes 10.03125. In the rectangle below, the
  // margins are limited to the window's size before subtracting, because the unsigned difference
  // would wrap if a margin were larger.
  const auto snap = [](float v) { return std::round(v * 32.0f) / 32.0f; };
  // The GUI lays itself out inside the safe-area margins.
  const ScreenRect screen_rect{snap(static_cast<float>(margins[0]) / ps), snap(static_cast<float>(margins[1]) / ps),
                               snap(static_cast<float>(w - std::min(w, margins[2])) / ps),
                               snap(static_cast<float>(h - std::min(h, margins[3])) / ps)};
  // Cleared before the screen is drawn, so what is found here afterwards was asked for by this
  // pass.
  s.wants_frame_in.reset();
  // A tap's release reaches the toolkit a frame after its press, with no event left to ask for
  // that frame: it counts as the next frame's input.
  const bool had_input = std::exchange(s.input_since_frame, s.window_input.release_owed);
  const LauncherMarks before = launcher_marks(s);
  drawn = launcher_screen(s, *ImGui::GetWindowDrawList(), screen_rect, static_cast<float>(ImGui::GetTime()));
  // A control paints before it acts on the input it was given (a tab's label before its click
  // switches the tab, a chip before its value steps): the frame that took input, or changed the
  // screen, the tab or the focus, is followed by one more, which shows what it changed; the one
  // after that asks nothing.
  if (had_input || launcher_marks(s) != before) s.wants_frame_in = 0;
  ImGui::End();
  ImGui::Render();
  s.text_editing = io.WantTextInput;
  launcher_platform_output(s, io);
  // The setting is looked up again, because the controls may have changed it since fs_before was
  // taken.
  const auto outcome = launcher_outcome(drawn, fs_before, find_slot(s.store, "fullscreen").current);
  const auto asked = s.wants_frame_in ? repaint_deadline(now, *s.wants_frame_in) : std::nullopt;
  // A repaint that is already due, such as the one for a changed zoom, is kept. Anything else is
  // replaced by what this pass asked for, which may be nothing at all.
  if (!(s.repaint_at_time && *s.repaint_at_time <= now)) s.repaint_at_time = asked;
  return outcome;
}

void paint_launcher(LauncherState& s, yvex_render::Gfx& gfx, const std::shared_ptr<yvex_render::gpu::TextureView>& view,
                    std::uint32_t w, std::uint32_t h, yvex_render::gpu::TextureFormat format) {
  // A new device generation gives a new renderer, which uploads every texture again.
  if (gfx.generation != s.gui.device_generation || (!s.gui.renderer && gfx.device)) launcher_new_renderer(s, gfx, format);
  // Without a device, a queue, a renderer or a view this frame is not painted. The texture changes
  // have not been taken yet at this point, so they wait for the next paint.
  if (!gfx.device || !gfx.queue || !s.gui.renderer || !view) return;
  auto encoder = gfx.device->create_command_encoder();
  {
    // An empty pass that does nothing but clear the target to black, so that the GUI can be drawn
    // over a known background.
    yvex_render::gpu::RenderPassDesc clear;
    clear.label = "launcher";
    clear.color.view = view;
    clear.color.load = yvex_render::gpu::LoadOp::Clear;
    clear.color.clear = {0, 0, 0, 1};
    auto pass = encoder.begin_render_pass(clear);
    pass.end();
  }
  // Texture updates before the pass, the frees of the frame before after it.
  GuiTextureChanges changes;
  {
    LauncherContextScope scope(s.gui.context.get());
    changes = take_gui_texture_changes(*s.gui.context);
  }
  upload_gui_textures(*s.gui.renderer, *gfx.device, *gfx.queue, changes);
  launcher_upload_named(s, gfx);
  const yvex_render::OverlayContext target{gfx.device, gfx.queue, view, w, h, 0, 0, static_cast<float>(w),
                                           static_cast<float>(h), format};
  {
    LauncherContextScope scope(s.gui.context.get());
    s.gui.renderer->render(*ImGui::GetDrawData(), target, encoder, "launcher", s.zoom);
  }
  for (auto id : s.gui.pending_frees) s.gui.renderer->free_texture(id);
  // Textures given up in this frame may still be used by the draw data just encoded, so they are
  // kept and freed in the next paint.
  s.gui.pending_frees = std::move(changes.free);
  gfx.queue->submit(encoder.finish());
}

std::optional<AppAction> LauncherState::frame(SDL_Window* window, yvex_render::Gfx& gfx) {
  const MonoInstant now = MonoClock::now();
  // 1. the surface follows the window
  auto [iw, ih] = window ? inner_size(window) : std::pair<std::uint32_t, std::uint32_t>{0, 0};
  // A window reporting no size, as it may when minimised, leaves the surface as it was.
  if (iw > 0 && ih > 0 && (iw != gfx.surface_config.width || ih != gfx.surface_config.height)) {
    yvex_render::resize_surface(gfx, iw, ih);
  }
  // The surface's size comes first, then the window's, then 1, so the later divisions and the
  // layout never see a zero.
  const std::uint32_t w = gfx.surface_config.width ? gfx.surface_config.width : std::max<std::uint32_t>(iw, 1);
  const std::uint32_t h = gfx.surface_config.height ? gfx.surface_config.height : std::max<std::uint32_t>(ih, 1);
  const float sf = window ? window_scale_factor(window) : gui.scale_factor;
  // Reset before the pass, so a time set during the pass survives.
  repaint_at_time.reset();
  // The GUI pass runs before the device is looked at. Input is therefore handled and the outcome
  // returned even in a frame that cannot be painted.
  const auto outcome = launcher_pass(*this, w, h, gfx.safe_area, sf);

  // 11-14. device and surface (the paint makes the renderer for a new device)
  yvex_render::rebuild_device(gfx);
  if (!gfx.device || !gfx.surface) return outcome;
  auto target_texture = yvex_render::acquire_surface_texture(gfx);
  if (!target_texture) {
    // No texture could be had this time, so the next frame is due at once to try again.
    repaint_at_time = now;
    return outcome;
  }
  // 15-20. paint
  paint_launcher(*this, gfx, yvex_render::create_default_view(target_texture->texture), w, h, gfx.surface_config.format);
  gfx.surface->surface->present();
  // 21. the renderer's debug device loss
  yvex_render::force_device_loss(gfx);
  return outcome;
}

// ---- targets ----

std::optional<std::string> check_slot_value(const SettingSlot& slot) {
  const auto& v = slot.current;
  // An empty number or an empty text means the setting is unset, and that is not an error.
  // Booleans are always checked.
  const bool checked = v.tag == SettingValue::Tag::Bool || (v.tag == SettingValue::Tag::Int && v.number) ||
                       ((v.tag == SettingValue::Tag::Choice || v.tag == SettingValue::Tag::Path ||
                         v.tag == SettingValue::Tag::Text) &&
                        !v.text.empty());
  if (!checked || !slot.entry) return std::nullopt;
  const std::string text = setting_value_text(v);
  // The parser writes its result into a configuration, so it is given a new one that is thrown
  // away. The check leaves the real settings untouched and returns just the error text, or nothing
  // if the value is good.
  PortConfig fresh = new_config();
  auto r = parse_entry_value(*slot.entry, fresh, trim_unicode(text));
  if (r.ok()) return std::nullopt;
  return r.error();
}

// Checks each value anew, stopping at the first bad one. saves_actions uses this, so the decision
// to start does not depend on the cache.
bool play_allowed(const LauncherState& state) {
  if (!game_folder_ok(state)) return false;
  return std::none_of(state.store.slots.begin(), state.store.slots.end(),
                      [](const SettingSlot& s) { return check_slot_value(s).has_value(); });
}

// Gives the same answer as play_allowed but parses a value again only when its text has changed,
// which makes it cheap enough to ask often. Results are kept per setting key in slot_check_cache.
bool play_allowed_cached(const LauncherState& state) {
  if (!game_folder_ok(state)) return false;
  for (const auto& slot : state.store.slots) {
    std::string text = setting_value_text(slot.current);
    auto& cached = state.slot_check_cache[slot.entry->key];
    // A new cache entry also holds an empty text together with a verdict of false. Empty texts are
    // therefore checked each time, or an unset value would match the new entry and block Play.
    if (cached.first != text || cached.first.empty()) cached = {std::move(text), !check_slot_value(slot).has_value()};
    if (!cached.second) return false;
  }
  return true;
}

// Carries out what activating a control means. Changes to the launcher's own state are made here
// and return nothing; only steps the application must take come back as an action. Play returns
// nothing while a setting or the game folder is bad.
std::optional<AppAction> saves_actions(LauncherState& s, const FocusTarget& target) {
  using K = FocusTarget::Kind;
  switch (target.kind) {
    case K::Play:
      if (play_allowed(s)) return AppAction{AppAction::Kind::Play};
      return std::nullopt;
    case K::Folder:
      pick_game_folder(s);
      return std::nullopt;
    case K::Row: {
      // A key or pad row opens for a binding: keys and pads alone can bind.
      if (is_key_row(target.text)) {
        s.pad_capture.reset();
        s.key_capture = std::string(target.text);
        return std::nullopt;
      }
      if (is_pad_row(target.text)) {
        start_pad_capture(s, target.text, MonoClock::now());
        return std::nullopt;
      }
      SettingSlot& slot = find_slot(s.store, target.text);
      const auto tag = slot.entry->kind.tag;
      // Paths are picked in a dialog, since they have no next value to step to.
      if (tag == SettingKindTag::Folder || tag == SettingKindTag::File) {
        pick_setting_path(s, target.text);
      } else {
        (void)step_value(slot, 1, true);
      }
      return std::nullopt;
    }
    case K::Developer:
      s.store.show_developer = !s.store.show_developer;
      return std::nullopt;
    case K::Reset:
      // The reset needs two activations: the first arms it and the second carries it out and
      // disarms it.
      if (!s.reset_armed) {
        s.reset_armed = true;
        return std::nullopt;
      }
      s.reset_armed = false;
      for (auto& slot : s.store.slots) {
        // The game folder keeps its value, so the player does not have to find it again after a
        // reset.
        if (slot.entry->key == "game_dir") continue;
        set_current_value(slot, parse_value_of_kind(slot.entry->kind.tag, slot.entry->default_text));
      }
      return std::nullopt;
    case K::SavesExport:
    case K::SavesImport:
      if (!s.saves || !s.dialogs) return std::nullopt;
      // A missing dialog program is reported in the saves message, because otherwise the button
      // would seem to do nothing.
      if (!dialog_can_open(s, target)) {
        s.saves_message = {SavesMessage::Kind::Error, std::string(tr(ui_language(s.store.slots, s.env), "dialog_missing"))};
      } else if (target.kind == K::SavesExport) {
        s.saves->export_saves(s);
      } else {
        s.saves->import_saves(s, s.import_settings);
      }
      s.saves_message_new = s.saves_message.kind != SavesMessage::Kind::None;
      return std::nullopt;
    case K::SavesCfg:
      s.import_settings = !s.import_settings;
      return std::nullopt;
    case K::Action:
    case K::Choice:
    case K::Replay:
    case K::Pack:
      // These kinds are only recorded here, with a step of 0; nothing is carried out in this
      // function.
      s.pending_target = target;
      s.pending_step = 0;
      return std::nullopt;
    case K::Back:
      return AppAction{AppAction::Kind::LeaveFailure};
    case K::Exit:
      return AppAction{AppAction::Kind::Quit};
  }
  return std::nullopt;
}

// Asks whether a file dialog can be shown and remembers the control that could not open one in
// dialog_missing. A later success clears that mark. With no dialogs object the answer is false and
// nothing is recorded.
bool dialog_can_open(LauncherState& s, const FocusTarget& control) {
  if (!s.dialogs) return false;
  const auto missing = s.dialogs->unavailable();
  if (!missing) {
    s.dialog_missing.reset();
    return true;
  }
  s.dialog_missing = control;
  YVEX_LOG(Warn, kLauncherLog, "no file dialog for {}: {}", focus_target_debug(control), *missing);
  return false;
}

void pick_setting_path(LauncherState& s, std::string_view key) {
  if (dialog_can_open(s, FocusTarget{FocusTarget::Kind::Row, find_slot(s.store, key).entry->key, 0})) {
    pick_font_file(*s.dialogs, s.store, key);
  }
}

std::string focus_target_debug(const FocusTarget& t) {
  using K = FocusTarget::Kind;
  // The names are indexed by the numeric value of the kind, so they must stay in the order of the
  // enum. A kind added to the enum needs its name at the same position, or the log names the wrong
  // control.
  static constexpr std::string_view kNames[] = {"Play",        "Folder",   "Row",    "Developer", "Reset",
                                                "SavesExport", "SavesImport", "SavesCfg", "Action", "Choice",
                                                "Replay",      "Back",     "Exit",   "Pack"};
  const auto name = kNames[static_cast<std::size_t>(t.kind)];
  // Only kinds that need more than their name show it: a row for "fullscreen" prints
  // Row("fullscreen"), and the replay with index 3 prints Replay(3).
  if (t.kind == K::Row || t.kind == K::Action || t.kind == K::Choice) return fmt::format("{}(\"{}\")", name, t.text);
  if (t.kind == K::Replay) return fmt::format("{}({})", name, t.index);
  if (t.kind == K::Pack) return fmt::format("{}(\"{}\", {})", name, t.text, t.index);
  return std::string(name);
}

}  // namespace yvex
