#pragma once
// The port menu's model: one `MenuState` that both renderers draw and that only
// `apply_menu_input` changes. Every key press, pad press, click, touch, drag and frame tick
// becomes a `MenuInput`; the reducer answers with the actions the application carries out.
// Also here: the settings-page rows with the two-press page reset, the pause-card items and
// their order, visible row texts and scroll snapping.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yvex_app/settings/settings_store.hpp"

namespace yvex {

enum class PortMenuItem : std::uint8_t {
  Resume = 0,
  Hitboxes = 1,
  Volume = 2,
  Speed = 3,
  Screenshot = 4,
  TouchLayout = 5,
  Settings = 6,
  Retry = 7,
  Quit = 8,
};
inline constexpr std::uint8_t kPortMenuItemCount = 9;

// A game speed the pause card offers, as a ratio.
struct SpeedOption {
  std::uint32_t numerator = 1;
  std::uint32_t denominator = 1;
  bool operator==(const SpeedOption&) const = default;
};
// The Speed item's choices, in order.
inline constexpr SpeedOption kSpeedChoices[] = {{1, 1}, {3, 4}, {1, 2}};

// One navigation press of the keyboard, the pad or the shell's queue: the same byte everywhere
// (the pad's codes 0–7 are these values).
enum class MenuNav : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, Confirm = 4, Back = 5, PrevTab = 6, NextTab = 7 };
// A byte from outside as a press; bytes above 7 are none.
std::optional<MenuNav> menu_nav_of(std::uint8_t byte);
// The presses the shell appended since the last menu frame.
using MenuNavQueue = std::vector<MenuNav>;

struct PortMenuAction {
  static constexpr std::uint8_t kResume = 0, kQuitToTitle = 1, kRetry = 2, kScreenshot = 3, kSpeed = 4, kHitboxes = 5,
                                kTouchLayout = 6, kSettingsChanged = 7, kScrollToTop = 8, kHoverChanged = 9;
  std::uint8_t kind = kResume;
  SpeedOption speed;            // kind 4
  std::uint8_t hitbox_mode = 0; // kind 5
  bool operator==(const PortMenuAction&) const = default;
  static PortMenuAction of(std::uint8_t kind) { return PortMenuAction{kind, {}, 0}; }
};
using PortMenuActions = std::vector<PortMenuAction>;

// What the application offers this frame; copied into the state by `find_menu_item`.
struct MenuOptions {
  std::span<const SpeedOption> speed_choices = kSpeedChoices;
  std::optional<SpeedOption> speed;  // present: the Speed item is offered, at this ratio
  bool touch_layout_offered = false;
  bool touch_device = false;
  bool retry_quit_offered = false;
  bool card_layout = false;
  std::uint8_t hitbox_mode = 0;  // 0 off, 1 player, 2 all
};

struct HoverTarget {
  static constexpr std::uint8_t kItem = 0, kRow = 1, kAnswer = 2, kNothing = 255;
  std::uint8_t kind = kNothing;
  std::uint8_t value = 0;  // the item (kItem); 0 keep playing, 1 act (kAnswer)
  std::size_t row = 0;     // kRow
  bool operator==(const HoverTarget& other) const;
};

enum class ConfirmKind : std::uint8_t { Retry = 0, Quit = 1, None = 2 };
enum class InputMode : std::uint8_t { Pointer = 0, Keys = 1, Touch = 2 };

// The value change a chooser reports: the settings store's own input.
using ValueChange = ValueInput;

struct MenuInput {
  enum class Tag : std::uint8_t {
    Key = 0, Command = 1, Change = 2, SetInputMode = 3, Hover = 4, CommitHover = 5, SetGeometry = 6, Wheel = 7,
    StopFling = 8, Drag = 9, Release = 10, Tick = 11, KeepSelectionVisible = 12, SetOffset = 13, JumpTo = 14,
  };
  enum class Command : std::uint8_t { ActivateItem = 0, ActivateRow = 1, Answer = 2, SelectTab = 3, Back = 4 };
  static constexpr std::uint8_t kTargetItem = 0, kTargetRow = 1;

  Tag tag = Tag::CommitHover;
  MenuNav key = MenuNav::Up;             // Key
  Command command = Command::Back;       // Command
  std::uint8_t item = 0;                 // Command (item or answer), Change (item)
  std::size_t index = 0;                 // Command (row or tab), Change (row)
  std::uint8_t target = kTargetItem;     // Change
  ValueChange change;                    // Change
  bool touch = false;                    // SetInputMode
  HoverTarget hover;                     // Hover
  std::vector<float> stops;              // SetGeometry
  float amount = 0;                      // SetGeometry viewport, Wheel delta, Drag distance, offsets
  float seconds = 0;                     // Drag, Tick

  static MenuInput of_key(MenuNav key);
  static MenuInput of_command(Command command, std::uint8_t item = 0, std::size_t index = 0);
  static MenuInput of_item_change(PortMenuItem item, ValueChange change);
  static MenuInput of_row_change(std::size_t row, ValueChange change);
  static MenuInput of_tag(Tag tag, float amount = 0, float seconds = 0);
  static MenuInput of_hover(HoverTarget hover);
  static MenuInput of_geometry(std::vector<float> stops, float viewport_height);
};

struct MenuState {
  std::optional<std::size_t> selected_row;  // position on the tab; the tab's row count is its reset line
  SettingsStore store;
  std::vector<float> row_stops;  // top of each row, then the content's end
  float viewport_height = 0;
  MenuOptions options;
  HoverTarget hover;
  HoverTarget pending_hover;
  std::size_t tab = 0;  // index into settings_page_tabs
  float scroll_offset = 0;
  float drag_velocity = 0;
  float fling_velocity = 0;
  bool settings_open = false;
  bool act_answer = false;  // in an open confirmation the act answer has the focus
  bool reset_armed = false;
  bool key_navigated = false;  // a key arrived this frame; the frame clears it
  bool scroll_reset_requested = false;
  bool dragging = false;
  ConfirmKind confirmation = ConfirmKind::None;
  InputMode input_mode = InputMode::Keys;
  PortMenuItem focused = PortMenuItem::Resume;
};

// The state of a menu that just opened over `store`.
MenuState new_menu_state(SettingsStore store, bool touch_controls);

// The one writer of the state; the actions of the input, then ScrollToTop, then SettingsChanged.
PortMenuActions apply_menu_input(MenuState& state, MenuInput input);

// The offered items in display order (list or card layout).
std::vector<PortMenuItem> menu_item_order(const MenuState& state);
// Stores the options; a focused item no longer offered gives the focus to Resume.
void find_menu_item(MenuState& state, const MenuOptions& options);

// Pages with at least one visible row: sound, display, accessibility, touch, language, then the rest.
std::vector<std::uint8_t> settings_page_tabs(const SettingsStore& store);
std::vector<std::string_view> page_row_indices(const SettingsStore& store, std::uint8_t page);
// The keys of the current tab's rows (empty when the tab is past the list).
std::vector<std::string_view> current_tab_rows(const MenuState& state);

std::optional<std::pair<std::string_view, std::string>> row_text_item(const SettingsStore& store, std::string_view key);
std::vector<std::pair<std::string_view, std::string>> visible_row_texts(const MenuState& state);
float nearest_value(std::span<const float> values, float x);
// The largest scroll offset of a list with these stops in a viewport of this height.
float largest_scroll_offset(std::span<const float> stops, float viewport_height);
void activate_row(MenuState& state, std::size_t index);
std::optional<PortMenuAction> page_action(MenuState& state, PortMenuItem item, std::int32_t step);
std::optional<PortMenuAction> page_key_action(MenuState& state, PortMenuItem item);
std::vector<PortMenuItem> concat3(std::span<const PortMenuItem> a, std::span<const PortMenuItem> b,
                                  std::span<const PortMenuItem> c);

}  // namespace yvex
