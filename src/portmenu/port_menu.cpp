/*
 * Runs the port menu frame by frame with one of two renderers, the declarative pages or the ImGui
 * pages. port_menu_frame sizes the surface, computes the layout and tries the declarative path
 * first; with the touch editor open, or after a failed setup, it builds an ImGui pass, applies its
 * actions and draws it over the game picture. Both paths share PortMenuState, drain its navigation
 * queue and hand their actions to apply_menu_actions, which returns at most one AppAction. A
 * redraw flag collects reasons for another frame, and ImmediatePortMenu turns it into the next
 * deadline.
 */
#include "yvex_app/portmenu/port_menu.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>
#include <yvex_audio/audio.hpp>

#include "yvex_app/input/overlay/hitbox_pass.hpp"
#include "yvex_app/input/transport.hpp"
#include "yvex_app/menuhost/card.hpp"
#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/menuhost/settings_page.hpp"
#include "yvex_app/portmenu/pages.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/shell/game_view.hpp"
#include "yvex_app/shell/platform.hpp"
#include "yvex_app/theme/theme.hpp"

namespace yvex {
namespace {

constexpr const char* kPortMenuTarget = "yvex::platform::portmenu";

// from must not be later than to: a negative count would wrap to a huge unsigned value.
std::uint64_t micros_since(MonoInstant from, MonoInstant to) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// Makes the context current for the scope and restores the one before.
class ContextScope {
 public:
  // previous_ may be null when no context was current; ImGui takes null on restore as well.
  explicit ContextScope(ImGuiContext* c) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(c); }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// The window's insets come back on every way out of a frame.
class InsetSwap {
 public:
  // saved_ copies the insets before the body replaces them. The destructor writes them back even
  // when swap is false, so a change made to safe_area inside the scope is lost.
  InsetSwap(yvex_render::Gfx& gfx, const std::array<std::uint32_t, 4>& insets, bool swap) : gfx_(gfx), saved_(gfx.safe_area) {
    if (swap) gfx_.safe_area = insets;
  }
  ~InsetSwap() { gfx_.safe_area = saved_; }
  InsetSwap(const InsetSwap&) = delete;
  InsetSwap& operator=(const InsetSwap&) = delete;

 private:
  yvex_render::Gfx& gfx_;
  std::array<std::uint32_t, 4> saved_;
};

// v.stage points into s, so the view must not outlive the state or a reset of s.stage.
MenuView view_of_state(const PortMenuState& s, std::uint8_t hitbox_mode) {
  MenuView v;
  v.active_developer_settings = s.active_developer_settings;
  v.gamepad_name = s.gamepad_name;
  v.extra_notice = s.extra_notice;
  v.stage = s.stage ? &*s.stage : nullptr;
  v.speed = s.speed;
  v.touch = s.touch_config.has_value();
  v.slow_motion_used = s.slow_motion_used;
  v.retry_quit_offered = s.retry_quit_offered;
  v.hitbox_mode = hitbox_mode;
  return v;
}

// The order of the tests is the precedence: an open editor hides everything else, and settings win
// over a pending confirmation.
MenuScreen screen_of(const PortMenuState& s) {
  if (s.editor) return MenuScreen::Layout;
  if (s.menu.settings_open) return MenuScreen::Settings;
  if (s.menu.confirmation != ConfirmKind::None) return MenuScreen::Confirm;
  return MenuScreen::Card;
}

// What a frame shows of the menu's state beyond its controls' own looks: the page, the settings
// tab, the focused item, row or answer, the armed reset.
struct MenuMarks {
  MenuScreen screen = MenuScreen::Card;
  std::size_t tab = 0;
  std::optional<std::size_t> selected_row;
  PortMenuItem focused = PortMenuItem::Resume;
  bool act_answer = false;
  bool reset_armed = false;
  // Compares every field, so a field added here counts towards owes_frame once menu_marks fills
  // it.
  bool operator==(const MenuMarks&) const = default;
};

// Fills MenuMarks by position, so the order here must match the order of its fields.
MenuMarks menu_marks(const PortMenuState& s) {
  const MenuState& m = s.menu;
  return {screen_of(s), m.tab, m.selected_row, m.focused, m.act_answer, m.reset_armed};
}

// The editor uses pixels per point without the window's scale: 3 pixels per point at scale 2 gives
// 1.5. A zero, negative, infinite or NaN result falls back to 1, because build_menu_pass divides
// by the zoom.
float pass_zoom(const PortMenuState& s, const MenuLayout& layout) {
  if (!s.editor) return menu_zoom(layout);
  const float z = layout.pixels_per_point / layout.window_scale;
  return z > 0 && std::isfinite(z) ? z : 1.0f;
}

}  // namespace

// Makes the state that both renderers use. Without a window the scale is 1, and parked may be
// null, in which case the first declarative frame creates a session.
std::unique_ptr<PortMenuState> build_immediate_menu(SDL_Window* window, const PortConfig& config,
                                                    std::optional<PortConfig> touch_config,
                                                    std::shared_ptr<DeclarativeMenu> parked) {
  const MonoInstant t0 = MonoClock::now();
  auto s = std::make_unique<PortMenuState>();
  s->opened_at = t0;
  s->context = new_menu_context(config);
  apply_theme(*s->context, 32, false);
  const MonoInstant t1 = MonoClock::now();
  s->window_input = new_gui_window_input(window ? window_scale_factor(window) : 1.0f);
  const MonoInstant t2 = MonoClock::now();
  const bool touch = touch_config.has_value();
  s->menu = new_menu_state(store_from_config(config), touch);
  const MonoInstant t3 = MonoClock::now();
  YVEX_LOG(Info, kPortMenuTarget, "port menu built: GUI context {} us, window input {} us, settings model {} us",
           micros_since(t0, t1), micros_since(t1, t2), micros_since(t2, t3));
  s->language = resolve_ui_language(config.language);
  s->now_playing = config.now_playing;
  s->touch_config = std::move(touch_config);
  // Has to be read before the next line moves parked away and leaves it null.
  s->declarative_carried = parked != nullptr;
  s->declarative_menu = std::move(parked);
  return s;
}

// Goes through the actions in order; the last one that maps to an AppAction wins, so Resume
// followed by Retry returns Retry. The others change the state or the hitbox pass directly. redraw
// is only ever raised here, so a true set earlier by the caller survives.
std::optional<AppAction> apply_menu_actions(PortMenuState& s, const PortMenuActions& actions, yvex_render::Gfx* gfx,
                                            bool& redraw) {
  std::optional<AppAction> out;
  using K = AppAction::Kind;
  for (const auto& a : actions) {
    switch (a.kind) {
      case PortMenuAction::kResume: out = AppAction{K::Resume}; break;
      case PortMenuAction::kQuitToTitle: out = AppAction{K::QuitToTitle}; break;
      case PortMenuAction::kRetry: out = AppAction{K::Retry}; break;
      case PortMenuAction::kScreenshot: out = AppAction{K::Screenshot}; break;
      case PortMenuAction::kSpeed: out = AppAction{K::Speed, false, a.speed.numerator, a.speed.denominator}; break;
      case PortMenuAction::kHitboxes:
        // Without a Gfx or a hitbox pass the action changes nothing, but still asks for a redraw.
        if (auto* pass = gfx ? hitbox_pass_of(*gfx) : nullptr) {
          // Modes above 2 are held at 2, so a 7 becomes 2. Clearing the shapes keeps those
          // gathered under the old mode out of the new one.
          pass->mode = static_cast<HitboxMode>(std::min<std::uint8_t>(a.hitbox_mode, 2));
          pass->shapes.clear();
        }
        break;
      case PortMenuAction::kTouchLayout:
        // From the next frame on, the open editor makes port_menu_frame take the ImGui path, even
        // when the declarative pages are in use.
        if (s.touch_config) s.editor = new_touch_editor(*s.touch_config);
        break;
      case PortMenuAction::kSettingsChanged: s.settings_changed = true; break;
      // continue skips the redraw line below, which a break would reach.
      default: continue;  // scroll and hover reports ask for nothing
    }
    redraw = true;
  }
  return out;
}

// Runs one whole ImGui frame without touching the GPU. Input goes in before NewFrame, navigation
// is reduced before the page is drawn, and the draw data stays in the context for
// render_menu_pass. The caller still has to apply the returned actions.
MenuPass build_menu_pass(PortMenuState& s, const MenuLayout& layout, std::uint32_t width, std::uint32_t height,
                         const std::array<std::uint32_t, 4>& window_insets, float delta_seconds) {
  MenuPass pass;
  const float zoom = pass_zoom(s, layout);
  pass.zoom = zoom;
  ContextScope scope(s.context.get());
  ImGuiIO& io = ImGui::GetIO();
  const float ws = layout.window_scale;
  // The size is given in window points along with the factor from points to display units. At 1920
  // pixels, window scale 2 and zoom 3, that is 960 points and a factor of 2/3, which gives 640,
  // the same as DisplaySize.x below.
  set_gui_window_size(s.window_input, static_cast<float>(width) / ws, static_cast<float>(height) / ws, ws / zoom);
  const float pinch = apply_gui_input(s.window_input, io);
  io.DisplaySize = ImVec2(static_cast<float>(width) / zoom, static_cast<float>(height) / zoom);
  io.DisplayFramebufferScale = ImVec2(1, 1);
  // ImGui needs a step above zero. A step of 0 becomes 0.1 ms, a five second pause counts as one
  // second, and a non-finite value becomes 1/60.
  io.DeltaTime = std::isfinite(delta_seconds) ? std::clamp(delta_seconds, 1e-4f, 1.0f) : 1.0f / 60;
  io.MouseDragThreshold = 6;

  MenuOptions options;
  options.speed = s.speed;
  options.touch_layout_offered = s.touch_config.has_value();
  options.touch_device = layout.touch;
  options.retry_quit_offered = s.retry_quit_offered;
  options.card_layout = layout.kind == LayoutKind::SidePanels;
  options.hitbox_mode = s.menu.options.hitbox_mode;
  find_menu_item(s.menu, options);
  const MenuView view = view_of_state(s, options.hitbox_mode);

  auto queued = std::move(s.nav_queue);
  // A moved-from vector has no promised content, so the clear makes sure no navigation is handled
  // twice.
  s.nav_queue.clear();
  // Reduced before drawing, so the page already shows the result of this frame's keys. The page
  // then receives the same action list.
  pass.actions = reduce_inputs(s.menu, queued);
  // Read after navigation but before drawing: it names the page this pass draws, even if a click
  // during drawing opens another.
  pass.screen = screen_of(s);
  // Taken at the same point, so a later difference comes from the drawing itself, that is from
  // pointer input.
  const MenuMarks before = menu_marks(s);
  // A Language change inside the menu shows on the next frame, not at the next opening.
  const UiLanguage language = ui_language(s.menu.store.slots);

  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##port menu", nullptr, kFlags);
  // Begin has already read the padding, so popping here limits the zero padding to this window.
  ImGui::PopStyleVar();
  set_pixels_per_point(zoom);
  set_paint_opacity(1);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (s.editor) {
    pass.editor = touch_layout_editor(*s.editor, zoom, language, pinch);
  } else {
    const PageRects rects = page_rects(layout, width, height, window_insets, zoom);
    const bool touch_input = s.window_input.touch_frame || s.window_input.finger_count > 0;
    pass.hover_changed = draw_menu_page(pass.actions, painter, view, s.menu, layout, rects, language,
                                        pointer_input_kind(touch_input, s.window_input.pointer_frame, layout.touch));
  }
  set_paint_opacity(1);
  ImGui::End();
  // Finishes the draw data, which GetDrawData returns until the next NewFrame on this context.
  ImGui::Render();
  pass.cursor = ImGui::GetMouseCursor();
  // A click handled while drawing can change state after parts of the page are painted. If it
  // moves the tab from 0 to 1, the marks differ and one more frame shows the new tab in full.
  pass.owes_frame = s.window_input.release_owed || menu_marks(s) != before;
  // The flag lasts for one pass only.
  s.menu.key_navigated = false;
  return pass;
}

// Must follow build_menu_pass on the same state, before another pass is built. Textures go up
// before the draw that uses them, and those ImGui gives up are kept until the next call.
void render_menu_pass(PortMenuState& s, const MenuPass& pass, const yvex_render::OverlayContext& target,
                      yvex_render::gpu::CommandEncoder& encoder) {
  ContextScope scope(s.context.get());
  // A renderer is tied to one target format. A new one holds no textures, so they are all marked
  // lost for a fresh upload, and the pending ids are dropped because they belong to the old
  // renderer.
  if (!s.renderer || s.renderer->format() != target.format) {
    s.renderer = std::make_unique<GuiRenderer>(*target.device, target.format);
    mark_gui_textures_lost(*s.context);
    s.pending_frees.clear();
  }
  // These ids were retired by the previous call, whose draw data could still refer to them; that
  // frame has been recorded by now.
  for (auto id : s.pending_frees) s.renderer->free_texture(id);
  s.pending_frees.clear();
  GuiTextureChanges changes = take_gui_texture_changes(*s.context);
  upload_gui_textures(*s.renderer, *target.device, *target.queue, changes);
  s.renderer->render(*ImGui::GetDrawData(), target, encoder, "port menu", pass.zoom);
  s.pending_frees = std::move(changes.free);
}

// With a null target or encoder the pass is built but not drawn; the menu state still advances and
// the actions are still returned.
MenuPass run_menu_pass(PortMenuState& s, const MenuLayout& layout, std::uint32_t width, std::uint32_t height,
                       const std::array<std::uint32_t, 4>& window_insets, const yvex_render::OverlayContext* target,
                       yvex_render::gpu::CommandEncoder* encoder, float delta_seconds) {
  MenuPass pass = build_menu_pass(s, layout, width, height, window_insets, delta_seconds);
  if (target && encoder) render_menu_pass(s, pass, *target, *encoder);
  return pass;
}

namespace {

// The next frame's deadline of the declarative pages: the menu runtime's next timer, if any.
// Nothing in the menu animates, so it never asks for a frame every 16 ms.
void declarative_deadline(PortMenuState& s) {
  // Run first, so that the query below doesn't report a timer that has already expired.
  menu::run_due_timers();
  s.next_frame_at.reset();
  if (auto due = menu::next_timer_due()) {
    auto* platform = menu::installed_platform();
    // Without a platform clock the due time stands in for now, which makes the wait zero.
    const auto now_ms = platform ? platform->now() : *due;
    // The two clocks may count from different origins, so only the difference is carried over. A
    // timer due at 5000 ms with the clock at 4800 gives a deadline 200 ms ahead; an overdue one
    // gives now.
    s.next_frame_at = MonoClock::now() + (*due > now_ms ? *due - now_ms : std::chrono::milliseconds{0});
  }
}

}  // namespace

// The outer optional is empty when the pages could not be set up and the caller must change
// renderer. An empty inner one means the frame ran and asks nothing of the app. Failure returns
// before the navigation queue is taken, so queued input is kept for the ImGui pages.
std::optional<std::optional<AppAction>> declarative_menu_frame(PortMenuState& s, yvex_render::Gfx& gfx,
                                                               const MenuLayout& layout, std::uint32_t w,
                                                               std::uint32_t h, bool& redraw) {
  PassStats& stats = pass_stats();
  stats.present = 0;
  stats.render = 0;
  const MonoInstant frame_start = MonoClock::now();
  if (!s.declarative_started) {
    YVEX_LOG(Info, kPortMenuTarget, "port menu: first declarative pass {} us after the opening",
             micros_since(s.opened_at, frame_start));
  }
  // Comes first so that the generation compared below is that of the current device.
  yvex_render::rebuild_device(gfx);
  // A session's GPU objects belong to the device they were made on, so a session from another
  // generation, parked ones included, is dropped and made anew. The new one is no longer a carried
  // one.
  if (s.declarative_menu && s.declarative_menu->device_generation != gfx.generation) {
    s.declarative_menu.reset();
    s.declarative_carried = false;
  }
  if (!s.declarative_menu) {
    const MonoInstant t0 = MonoClock::now();
    auto made = create_declarative_menu(GpuHandles{gfx.instance, gfx.device, gfx.queue}, gfx.generation);
    if (!made.ok()) {
      YVEX_LOG(Error, kPortMenuTarget,
               "port menu: the declarative pages could not be set up ({}); the immediate-mode pages take over",
               made.error().display());
      return std::nullopt;
    }
    s.declarative_menu = std::move(made).value();
    YVEX_LOG(Info, kPortMenuTarget, "port menu: declarative session created in {} us",
             micros_since(t0, MonoClock::now()));
  }
  DeclarativeMenu& dm = *s.declarative_menu;
  // Once per opening: a session carried over from an earlier opening may still hold that opening's
  // pointer state.
  if (!s.declarative_started) {
    s.declarative_started = true;
    if (s.declarative_carried) reset_carried_pointer(dm);
  }
  const MenuFrameGeometry geometry{gfx.safe_area[0], gfx.safe_area[1], gfx.safe_area[2], gfx.safe_area[3], w, h, layout};
  // apply_menu_actions writes the mode to the pass, so the menu reads it back from there each
  // frame.
  if (auto* pass = hitbox_pass_of(gfx)) s.menu.options.hitbox_mode = static_cast<std::uint8_t>(pass->mode);
  const MenuView view = view_of_state(s, s.menu.options.hitbox_mode);
  const UiLanguage language = ui_language(s.menu.store.slots);
  std::vector<MenuNav> nav = std::move(s.nav_queue);
  s.nav_queue.clear();
  menu::PortMenu& root = *dm.root;

  PortMenuActions actions;
  std::string_view label;
  const char* pass_label = "card";
  bool draw = true;
  // Handled once and then cleared. A touch layout counts as touch whatever the last pointer was.
  if (dm.pointer_input) {
    MenuInput mode = MenuInput::of_tag(MenuInput::Tag::SetInputMode);
    mode.touch = *dm.pointer_input || layout.touch;
    (void)apply_menu_input(s.menu, mode);
    dm.pointer_input.reset();
  }
  if (s.menu.settings_open) {
    pass_label = "settings";
    SettingsPageHost& page = *dm.settings_page;
    find_menu_item(s.menu, card_menu_options(view, s.menu, layout));
    const SettingsTexts texts = settings_page_texts(language, s.gamepad_name, layout.touch);
    bool switched = false;
    // shown_page is 1 for settings and 0 for the card. The screen is set and old events are reset
    // only on a change, before this frame's events are forwarded.
    if (dm.shown_page != 1) {
      dm.shown_page = 1;
      root.screen.set(1);
      reset_page_events(root, *page.queue, layout.touch);
      switched = true;
    }
    // Stored before the test below, since calling it inside the || would skip the text update
    // whenever the page was just switched.
    const bool texts_changed = update_settings_texts(page, texts);
    forward_declarative_events(root, *dm.window_adapter, geometry);
    if (switched || texts_changed) update_settings_page(page, s.menu.tab, s.menu.store, language);
    actions = run_settings_page(page, s.menu, std::move(nav), language);
    root.update();
    declarative_deadline(s);
    // The page closed itself during this frame while root still shows settings. Drawing is
    // skipped, and the redraw brings the card through the other branch.
    if (!s.menu.settings_open) {
      redraw = true;
      draw = false;
    }
    label = "settings";
  } else {
    CardPage& page = *dm.card_page;
    if (dm.shown_page != 0) {
      dm.shown_page = 0;
      root.screen.set(0);
      reset_card_events(page);
    }
    actions = update_card_page(page, view, s.menu, geometry, std::move(nav));
    // The card is still drawn in this frame; the settings page follows in the next.
    if (s.menu.settings_open) redraw = true;
    root.update();
    declarative_deadline(s);
    label = s.menu.confirmation != ConfirmKind::None ? "confirm" : "card";
  }

  if (draw) {
    const MonoInstant start = MonoClock::now();
    yvex_render::rebuild_device(gfx);
    std::optional<yvex_render::gpu::SurfaceTexture> frame;
    if (gfx.device && gfx.surface) frame = yvex_render::acquire_surface_texture(gfx);
    // No surface texture this time: nothing is drawn, but the actions below are still applied and
    // another frame is asked for.
    if (!frame) {
      redraw = true;
    } else {
      auto view_of_frame = yvex_render::create_default_view(frame->texture);
      auto encoder = gfx.device->create_command_encoder();
      {
        // The layout's insets place the game picture only. The scope ends before the overlay,
        // whose geometry was taken with the window's own insets.
        InsetSwap swap(gfx, layout.insets, true);
        yvex_render::encode_post_pass(gfx, encoder, view_of_frame, w, h);
      }
      MenuRenderState& rs = dm.render_state;
      rs.current.label = std::string(label);
      rs.current.tab = label == "settings" ? std::optional<std::uint64_t>(s.menu.tab) : std::nullopt;
      // Recorded into the same encoder after the post pass, so the menu lies on top of the
      // picture.
      render_declarative_overlay(rs, OverlayTarget{view_of_frame, w, h, gfx.surface_config.format}, encoder);
      gfx.queue->submit(encoder.finish());
      gfx.surface->surface->present();
      yvex_render::force_device_loss(gfx);
      record_pass_sample(start);
      note_menu_screen(s.screen, screen_of(s), s.menu.tab, kDeclarativeRenderer);
    }
  }
  auto outcome = apply_menu_actions(s, actions, &gfx, redraw);
  log_declarative_pass(pass_label, frame_start);
  return outcome;
}

std::optional<AppAction> port_menu_frame(PortMenuState& s, SDL_Window* window, yvex_render::Gfx& gfx, bool& redraw) {
  const MonoInstant now = MonoClock::now();
  auto [w, h] = inner_size(window);
  // A zero size, as a minimised window can report, leaves the surface as it is.
  if (w > 0 && h > 0 && (w != gfx.surface_config.width || h != gfx.surface_config.height)) {
    yvex_render::resize_surface(gfx, w, h);
  }
  // The layout follows the size the surface really has; the window's size serves only while the
  // surface has none.
  w = gfx.surface_config.width ? gfx.surface_config.width : w;
  h = gfx.surface_config.height ? gfx.surface_config.height : h;
  const float scale = window ? window_scale_factor(window) : 1.0f;
  const MenuLayout layout = compute_menu_layout(w, h, gfx.safe_area, scale, gfx.integer_scale, s.touch_config.has_value());
  if (window) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    // Surface pixels per window unit: 2560 pixels in a 1280 wide window give 2. The input method
    // passes it on with pointer events for the declarative pages.
    if (ww > 0) s.pointer_pixel_ratio = static_cast<float>(w) / static_cast<float>(ww);
  }
  if (s.declarative && !s.editor) {
    if (auto outcome = declarative_menu_frame(s, gfx, layout, w, h, redraw)) return *outcome;
    // Setup failed, so this frame draws nothing and the redraw brings in the ImGui path, which
    // stays in use for this menu.
    s.declarative = false;
    redraw = true;
    return std::nullopt;
  }
  const float zoom = pass_zoom(s, layout);
  // A zoom of 0 means no pass has run yet, so the first value is stored without asking for a
  // redraw.
  if (zoom != s.zoom) {
    if (s.zoom != 0) redraw = true;
    s.zoom = zoom;
  }
  if (auto* pass = hitbox_pass_of(gfx)) s.menu.options.hitbox_mode = static_cast<std::uint8_t>(pass->mode);
  if (s.editor) {
    // The last pair is the size left inside the insets. The min keeps the unsigned subtraction
    // from wrapping: 1000 wide with 40 and 60 leaves 900, while insets wider than the window leave
    // 0.
    set_screen_geometry(s.editor->input, {static_cast<float>(w), static_cast<float>(h)},
                        {static_cast<float>(gfx.safe_area[0]), static_cast<float>(gfx.safe_area[1])},
                        {static_cast<float>(w - std::min(w, gfx.safe_area[0] + gfx.safe_area[2])),
                         static_cast<float>(h - std::min(h, gfx.safe_area[1] + gfx.safe_area[3]))},
                        scale, layout.game_width);
  }
  // The renderer and the pending ids belong to the old device; render_menu_pass makes a new
  // renderer when it finds none.
  if (gfx.generation != s.device_generation) {
    s.renderer.reset();
    mark_gui_textures_lost(*s.context);
    s.pending_frees.clear();
    s.device_generation = gfx.generation;
  }
  // The first frame has no predecessor and counts as 1/60 second.
  const float dt = s.last_frame_at ? std::chrono::duration<float>(now - *s.last_frame_at).count() : 1.0f / 60;
  s.last_frame_at = now;
  const std::array<std::uint32_t, 4> window_insets = gfx.safe_area;
  MenuPass pass = build_menu_pass(s, layout, w, h, window_insets, dt);
  auto outcome = apply_menu_actions(s, pass.actions, &gfx, redraw);
  // The help line follows the pointer: a new hover target is drawn by a frame of its own, as is
  // what the pass owes the next frame.
  if (pass.hover_changed || pass.owes_frame) redraw = true;
  if (pass.editor.kind == EditorOutcome::Kind::Cancelled) {
    s.editor.reset();
    redraw = true;
  } else if (pass.editor.kind == EditorOutcome::Kind::Saved) {
    // Copied here before the next line moves the layout out, so reopening the editor starts from
    // the saved layout. The moved one waits for take_saved_layout.
    if (s.touch_config) s.touch_config->touch_layout = pass.editor.layout;
    s.saved_touch_layout = std::move(pass.editor.layout);
    s.editor.reset();
    redraw = true;
  }
  if (window) apply_gui_cursor(pass.cursor);
  {
    // The picture under the editor keeps the window's own insets.
    InsetSwap swap(gfx, layout.insets, pass.screen != MenuScreen::Layout);
    std::optional<yvex_render::gpu::SurfaceTexture> frame;
    if (gfx.device && gfx.surface) frame = yvex_render::acquire_surface_texture(gfx);
    if (!frame) {
      redraw = true;
    } else {
      auto view = yvex_render::create_default_view(frame->texture);
      auto encoder = gfx.device->create_command_encoder();
      yvex_render::encode_post_pass(gfx, encoder, view, w, h);
      yvex_render::OverlayContext target{gfx.device, gfx.queue, view, w, h, layout.game_x, layout.game_y,
                                         layout.game_width, layout.game_height, gfx.surface_config.format};
      render_menu_pass(s, pass, target, encoder);
      gfx.queue->submit(encoder.finish());
      gfx.surface->surface->present();
      yvex_render::force_device_loss(gfx);
    }
  }
  // The pages' own deadline: a fling runs on frame by frame; an idle menu wants no frame.
  s.next_frame_at.reset();
  // About 60 frames a second while something moves or the editor is open. ImmediatePortMenu::frame
  // replaces this deadline with now when a redraw is owed.
  if (s.menu.fling_velocity != 0 || s.editor) s.next_frame_at = now + std::chrono::milliseconds(16);
  // pass.screen names the page just drawn, even if an action has since opened the editor or a save
  // has closed it.
  note_menu_screen(s.screen, pass.screen, s.menu.tab, s.declarative && !s.editor ? kDeclarativeRenderer : kImmediateRenderer);
  s.first_frame = false;
  return outcome;
}

// ---- the shell's port menu ----

std::optional<StageInfo> menu_stage_info(const GameView& v) {
  // Nine labels go with the stage > 8 limit below, which must pass before the array is indexed;
  // stage 3 gives "4A". A new label needs a new limit.
  static constexpr std::string_view kLabels[] = {"1", "2", "3", "4A", "4B", "5", "6A", "6B", "Extra"};
  const std::uint64_t stage = v.tally_stage.value_or(v.stage);
  if (v.scene != 2 || stage > 8 || v.difficulty < 0 || v.difficulty > 4) return std::nullopt;
  return StageInfo{std::string(kLabels[stage]), static_cast<std::uint8_t>(v.difficulty), v.shot};
}

// The speed is cleared first, so none is offered outside the two cases below. A running replay
// takes precedence over slow motion.
void refresh_speed_display(PortMenuState& state, GameSession& session) {
  const GameView v = view_of(session.world);
  state.speed.reset();
  if (session.replay_active) {
    // An index past the end picks the last rate. The table must not be empty, or size() - 1 would
    // wrap.
    const auto& r = REPLAY_RATES[std::min<std::size_t>(session.rate_index, REPLAY_RATES.size() - 1)];
    state.speed = SpeedOption{r.first, r.second};
  } else if ((v.flags & (1u | 16384u)) != 0 && v.scene == 2 && (v.flags & 8u) == 0) {
    // Reached in scene 2 with flag bit 1 or 16384 set and bit 8 clear: flags 1 pass, flags 9 do
    // not.
    const auto& r = SLOW_MOTION_RATES[std::min<std::size_t>(session.slow_motion_index, SLOW_MOTION_RATES.size() - 1)];
    state.speed = SpeedOption{r.first, r.second};
  }
  const auto* host = desktop_host_of(session.world);
  state.slow_motion_used = host && host->slow_motion_used;
}

namespace {

class ImmediatePortMenu final : public PortMenuUi {
 public:
  // row_texts reads s_, so s_ has to stay declared before shown_, as members are initialised in
  // order of declaration.
  explicit ImmediatePortMenu(std::unique_ptr<PortMenuState> state) : s_(std::move(state)), shown_(row_texts()) {}

  std::optional<AppAction> frame(SDL_Window* window, yvex_render::Gfx& gfx) override {
    bool redraw = false;
    auto out = port_menu_frame(*s_, window, gfx, redraw);
    // Overrides the deadline the frame has set, so a pending redraw happens at once.
    if (redraw) s_->next_frame_at = MonoClock::now();
    return out;
  }
  bool input(const SDL_Event& event) override {
    // Mirrors the choice of path in port_menu_frame. Until a session exists, events go to the
    // ImGui input.
    if (s_->declarative && s_->declarative_menu && !s_->editor) {
      return forward_pointer_event(*s_->declarative_menu, event, s_->pointer_pixel_ratio);
    }
    return gui_window_event(s_->window_input, event);
  }
  // Gives the session away and leaves the pointer null; a further declarative frame would have to
  // create a new one.
  std::shared_ptr<DeclarativeMenu> take_declarative_page() override { return std::move(s_->declarative_menu); }
  void save_changed_settings() override { yvex::save_changed_settings(s_->menu.store); }
  std::optional<TouchLayout> take_saved_layout() override {
    auto out = std::move(s_->saved_touch_layout);
    // A moved-from optional still counts as holding a value, so without the reset the layout would
    // be handed out twice.
    s_->saved_touch_layout.reset();
    return out;
  }
  std::optional<MonoInstant> repaint_at() const override { return s_->next_frame_at; }
  // Reports a change once and clears the flag. Rows whose name and text pair was not in the last
  // snapshot are logged, so a row going from Off to On appears once with its new text, and a row
  // that vanished is not logged.
  bool take_settings_changed() override {
    if (!std::exchange(s_->settings_changed, false)) return false;
    auto rows = row_texts();
    for (const auto& row : rows) {
      if (std::find(shown_.begin(), shown_.end(), row) == shown_.end()) {
        YVEX_LOG(Info, kPortMenuTarget, "port menu: {} = {}", row.first, row.second);
      }
    }
    shown_ = std::move(rows);
    return true;
  }
  std::vector<std::pair<std::string, std::string>> row_texts() const override {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [k, v] : visible_row_texts(s_->menu)) out.emplace_back(std::string(k), std::move(v));
    return out;
  }
  void set_notice(std::optional<std::string> text) override { s_->extra_notice = std::move(text); }
  void set_pad_line(std::optional<std::string> name) override { s_->gamepad_name = std::move(name); }
  void push_nav(MenuNav nav) override { s_->nav_queue.push_back(nav); }
  bool touch_editor_open() const override { return s_->editor.has_value(); }
  void refresh_speed(GameSession& session) override { refresh_speed_display(*s_, session); }
  // False on the plain card, which has no page to go back from, so the caller can tell that
  // nothing was done.
  bool go_back() override {
    auto& m = s_->menu;
    if (!m.settings_open && m.confirmation == ConfirmKind::None) return false;
    apply_menu_input(m, MenuInput::of_command(MenuInput::Command::Back));
    return true;
  }

 private:
  std::unique_ptr<PortMenuState> s_;
  std::vector<std::pair<std::string, std::string>> shown_;  // as the last change left them
};

}  // namespace

std::unique_ptr<PortMenuUi> new_port_menu(App& app, GameSession& session) {
  auto& gfx = renderer_gfx(session.world);
  std::optional<PortConfig> touch_config;
  auto* host = desktop_host_of(session.world);
  // Having a touch config is what makes the menu offer its touch parts. The layout in use replaces
  // the configured one, so the editor starts from what the player sees.
  if (gfx.touch_overlay_pass) {
    touch_config = session.session_config;
    if (host) touch_config->touch_layout = host->touch_input.layout;
  }
  // Drops presses recorded before the opening, so they don't carry over into the menu.
  if (host) host->pad_context.pressed.clear();
  // The parked session moves from the game session into the menu; take_declarative_page is the way
  // to get it back.
  auto parked = std::move(session.parked_menu_page);
  session.parked_menu_page.reset();
  auto state =
      build_immediate_menu(app.window.get(), session.session_config, std::move(touch_config), std::move(parked));
  const GameView v = view_of(session.world);
  // Needs quit phase 2, scene 2, no continue screen, and flag bits 2 and 8 both clear: flags 1
  // pass, flags 3 do not.
  state->retry_quit_offered = session.quit.phase == 2 && v.scene == 2 && (v.flags & (2u | 8u)) == 0 && !v.continue_screen;
  state->active_developer_settings = active_cheats(session.session_config);
  state->stage = menu_stage_info(v);
  refresh_speed_display(*state, session);
  // Copied once, so a change of this setting while the menu is open counts from the next opening.
  state->declarative = session.session_config.declarative_ui;
  return std::make_unique<ImmediatePortMenu>(std::move(state));
}

}  // namespace yvex
