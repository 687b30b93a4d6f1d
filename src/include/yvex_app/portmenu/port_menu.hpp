#pragma once
// The open port menu: its state from the opening to the close, the frame driver that lays it out
// against the game picture, runs the page of the immediate-mode renderer over the last game
// frame and turns the page's actions into one request for the application, and the
// `PortMenuUi` the shell holds while the menu is open.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "yvex_app/input/overlay/gui_input.hpp"
#include "yvex_app/input/overlay/layout_editor.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/portmenu/items.hpp"
#include "yvex_app/portmenu/menu_layout.hpp"
#include "yvex_app/portmenu/transition.hpp"
#include "yvex_app/shell/app.hpp"
#include "yvex_app/shell/game_view.hpp"

namespace yvex {

// The declarative pages' session (src/menuhost), carried from one opening to the next.
struct DeclarativeMenu;

struct PortMenuState {
  GuiWindowInput window_input;
  MenuState menu;
  std::vector<std::string_view> active_developer_settings;
  MenuNavQueue nav_queue;
  std::optional<std::string> gamepad_name;
  std::optional<std::string> extra_notice;
  // A copy of the configuration with the touch layout (present when the touch controls are on).
  std::optional<PortConfig> touch_config;
  std::optional<TouchEditor> editor;
  std::optional<TouchLayout> saved_touch_layout;
  std::unique_ptr<GuiRenderer> renderer;
  std::optional<MonoInstant> next_frame_at;
  MonoInstant opened_at;
  GuiContextHandle context;
  std::uint32_t device_generation = 0;
  std::vector<std::uint64_t> pending_frees;
  std::optional<StageInfo> stage;
  std::optional<SpeedOption> speed;
  UiLanguage language = UiLanguage::English;
  bool now_playing = false;
  bool settings_changed = false;
  bool retry_quit_offered = false;
  bool slow_motion_used = false;
  bool declarative = false;
  bool first_frame = true;
  // The declarative pages: the session, whether it came from an earlier opening, whether this
  // opening drew its first declarative frame, and the window's pixels per window-library unit
  // (the pointer's positions are scaled by it).
  std::shared_ptr<DeclarativeMenu> declarative_menu;
  bool declarative_carried = false;
  bool declarative_started = false;
  float pointer_pixel_ratio = 1;
  float zoom = 0;
  std::optional<MonoInstant> last_frame_at;
  ScreenReport screen;
};

// The state at an opening: the GUI context, its window input, the settings model of the
// configuration; the three steps are timed into one record. A declarative session parked at the
// last close is carried into the new state.
std::unique_ptr<PortMenuState> build_immediate_menu(SDL_Window* window, const PortConfig& config,
                                                    std::optional<PortConfig> touch_config,
                                                    std::shared_ptr<DeclarativeMenu> parked = nullptr);

// The request a frame's actions make, in order; the settings-changed flag, the hit-box mode and
// the touch editor are carried out on the way. Every action but ScrollToTop and HoverChanged
// asks for a redraw (`redraw`).
std::optional<AppAction> apply_menu_actions(PortMenuState& state, const PortMenuActions& actions,
                                            yvex_render::Gfx* gfx, bool& redraw);

// One frame of the declarative pages (the surface size and layout settled). None when the
// session could not be set up: the caller falls back to the immediate-mode pages.
std::optional<std::optional<AppAction>> declarative_menu_frame(PortMenuState& state, yvex_render::Gfx& gfx,
                                                               const MenuLayout& layout, std::uint32_t width,
                                                               std::uint32_t height, bool& redraw);

// One frame of the open menu. `redraw` is set when the frame wants another one at once.
std::optional<AppAction> port_menu_frame(PortMenuState& state, SDL_Window* window, yvex_render::Gfx& gfx, bool& redraw);

// The GUI pass of one menu frame: the toolkit's frame with the page's actions, then its meshes
// drawn into `target` over what it holds (`run_menu_pass` does both).
struct MenuPass {
  PortMenuActions actions;
  MenuScreen screen = MenuScreen::Card;
  EditorOutcome editor;  // the touch layout editor's, while it is open
  bool hover_changed = false;
  // What the pass changed is drawn only by the next frame, which no event may ask for: a tap's
  // release the pages see a frame after its press, or a page, tab or focus the pass changed.
  bool owes_frame = false;
  int cursor = 0;  // the toolkit's cursor shape for the window
  float zoom = 1;
};
MenuPass build_menu_pass(PortMenuState& state, const MenuLayout& layout, std::uint32_t width, std::uint32_t height,
                         const std::array<std::uint32_t, 4>& window_insets, float delta_seconds);
void render_menu_pass(PortMenuState& state, const MenuPass& pass, const yvex_render::OverlayContext& target,
                      yvex_render::gpu::CommandEncoder& encoder);
MenuPass run_menu_pass(PortMenuState& state, const MenuLayout& layout, std::uint32_t width, std::uint32_t height,
                       const std::array<std::uint32_t, 4>& window_insets, const yvex_render::OverlayContext* target,
                       yvex_render::gpu::CommandEncoder* encoder, float delta_seconds);

// The speed shown in the menu and its slow-motion flag, from the session: at the opening and
// after every speed choice.
void refresh_speed_display(PortMenuState& state, GameSession& session);

// The stage line's stage, difficulty and team, while a game scene runs.
std::optional<StageInfo> menu_stage_info(const GameView& v);

// The shell's port menu over a running session.
std::unique_ptr<PortMenuUi> new_port_menu(App& app, GameSession& session);

}  // namespace yvex
