#pragma once
// The four globals of the port menu: what the host writes each frame, what the screens read and
// bind to, and the callbacks through which the user's actions leave the menu. They are created
// with the `PortMenu` that owns them (see port_menu.hpp), in the order CardScreenState,
// SettingsScreenState, MenuStyle, MenuMetrics, and each keeps a weak link to the shared block
// (menu_shared.hpp) so that the palette can reach the window.
//
// Writes: plain properties with `set` (an equal value wakes nothing), the records with
// `record_property_set` (field by field), whole models by swapping the handle.
#include <cstdint>
#include <memory>
#include <string>

#include "yvex_menu/element.hpp"
#include "yvex_menu/model.hpp"
#include "yvex_menu/property.hpp"
#include "yvex_menu/records.hpp"

namespace yvex::menu {

struct MenuShared;

// One menu row as the row components show it and hand it whole to their value editor.
struct MenuEntry {
  std::string caption;  // the game's own caption (Japanese UI only: Resume, Retry, Quit)
  std::string help;     // stays empty
  std::string label;    // phrase-joined
  std::string text;     // the value of a value control as text
  std::string suffix;   // the dimmer second text after it
  std::string plain_value;  // a settings row's value shown as plain text (kind 2)
  ModelHandle<std::string> lines = empty_model<std::string>();    // the label's wrap lines
  ModelHandle<std::string> choices = empty_model<std::string>();  // each phrase-joined
  float fraction = 0;                                             // 0 … 1 for a value control
  std::int32_t kind = 0;      // 0 choices, 1 value control, 2 plain text
  std::int32_t selected = 0;   // index into `choices`, negative for none
  bool reset_line = false;     // the settings list's reset line
  bool operator==(const MenuEntry&) const = default;
};

// One row of the settings page as the host builds it.
struct RowModelEntry {
  std::string key, label, help, value, unit;
  std::int32_t kind = 0;  // 0 toggle, 1 stepper or slider, 2 choice list, 3 reset line
  bool changed = false;
  bool operator==(const RowModelEntry&) const = default;
};

// The card screen's geometry of a frame, logical pixels; 25 four-byte fields in this order,
// `mode` the 18th. A field a mode does not use is 0.
struct CardLayout {
  float band_left = 0, band_right = 0, bottom = 0, overlay_limit = 0, game_height = 0, game_x = 0,
        game_right = 0, game_y = 0, overlay_hints_y = 0, playfield_height = 0, playfield_width = 0,
        playfield_x = 0, playfield_y = 0, right_band_left = 0, right_band_right = 0,
        right_panel_width = 0, right_panel_x = 0;
  std::int32_t mode = 0;
  float overlay_list_height = 0, overlay_box_width = 0, overlay_box_x = 0, overlay_top = 0, top = 0,
        panel_width = 0, panel_x = 0;
  bool operator==(const CardLayout&) const = default;
};

// The settings screen's geometry of a frame (8 lengths).
struct SettingsLayout {
  float bottom = 0, panel_x = 0, side_width = 0, game_x = 0, left_margin = 0, top = 0, content_width = 0,
        content_x = 0;
  bool operator==(const SettingsLayout&) const = default;
};

// What both layouts are computed from: the window's logical size, the insets the host reports,
// the rectangle of the 640 × 480 game picture and the layout mode (0 right panel, 1 over the
// play field, 2 panels on both sides).
struct MenuFrameLayout {
  float window_width = 0, window_height = 0;
  float inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
  float game_x = 0, game_y = 0, game_width = 0, game_height = 0;
  std::int32_t mode = 0;
};

// Both records field by field; a length that comes out NaN, infinite or negative is 0 (the
// screens lay such a value out as 0 anyway).
CardLayout card_layout(const MenuFrameLayout& frame);
SettingsLayout settings_layout(const MenuFrameLayout& frame);
// The same rule applied to records the host wrote itself.
CardLayout sane_layout(CardLayout layout);
SettingsLayout sane_layout(SettingsLayout layout);

// Every global keeps a weak link to the shared block of its menu.
struct MenuGlobal {
  std::weak_ptr<MenuShared> shared;
};

struct MenuStyle : MenuGlobal {
  Property<bool> show_focus{true};
  Property<bool> hide_focus{false};
  Property<float> ui_scale{1.0f};
  Property<bool> russian_text{false};
  Property<bool> wide_targets{false};
  Property<float> target_size{40};
  Property<bool> large_metrics{false};
  // 0 keys or pad, 1 pointer, 2 touch; written by the host.
  Property<std::uint8_t> input_mode{0};

  // `show-focus` = not `hide-focus`; `target-size` = 48 × `ui-scale` while large, else 40.
  void install_bindings();
};

struct MenuMetrics : MenuGlobal {
  Property<Brush> background;
  Property<std::uint8_t> color_scheme{0};  // 0 none reported, 1 dark, 2 light
  Property<bool> dark{false};
  Property<Brush> foreground;

  // `color-scheme` from the window (through the shared block), the rest from it.
  void install_bindings();
};

struct CardScreenState : MenuGlobal {
  Property<std::string> confirm_act;
  Property<std::int32_t> confirming{0};
  Property<std::string> stage_line;
  Property<ModelHandle<MenuEntry>> exit_rows{empty_model<MenuEntry>()};
  Property<std::string> device_word;
  Property<std::string> device_line;
  Property<std::int32_t> current_row{-1};
  Property<CardLayout> layout;
  Property<std::string> title;
  Property<std::string> help_text;
  Property<ModelHandle<HintEntry>> hints_first{empty_model<HintEntry>()};
  Property<ModelHandle<HintEntry>> hints_rest{empty_model<HintEntry>()};
  Property<std::int32_t> hovered_row{-1};
  Property<std::int32_t> hovered_answer{-1};
  Property<std::string> keep_text;
  Property<ModelHandle<MenuEntry>> list_rows{empty_model<MenuEntry>()};
  Property<std::string> confirm_note;
  Property<ModelHandle<std::string>> notice_lines{empty_model<std::string>()};
  Property<std::string> confirm_question;
  Property<ModelHandle<MenuEntry>> quick_rows{empty_model<MenuEntry>()};
  Property<std::string> quick_heading;
  Property<MenuEntry> resume_row;
  Property<MenuEntry> settings_row;
  Property<std::string> version_text;
  Property<bool> act_focused{false};

  Callback<std::int32_t> activate;                     // row
  Callback<bool> answer;                               // the prompt's flag
  Callback<std::int32_t, std::int32_t> choose;         // row, option
  Callback<std::int32_t, float> slide;                 // row, position 0 … 1
  Callback<std::int32_t, std::int32_t> step;           // row, delta

  // current-row, hovered-row and hovered-answer start at -1.
  void apply_initial_values();
};

struct SettingsScreenState : MenuGlobal {
  Property<bool> expand_choices{false};
  Property<std::string> reset_question;
  Property<std::string> back_glyph;
  Property<std::string> paused_title;
  Property<std::string> caption;
  Property<float> list_viewport_y{0};  // the row list binds it two-way
  Property<std::int32_t> current_row{0};
  Property<std::string> device_line;
  Property<SettingsLayout> layout;
  Property<std::string> heading;
  Property<std::int32_t> help_row{-1};
  Property<ModelHandle<HintEntry>> hints_first{empty_model<HintEntry>()};
  Property<ModelHandle<HintEntry>> hints_rest{empty_model<HintEntry>()};
  Property<std::int32_t> hovered_row{-1};
  Property<ModelHandle<std::string>> row_texts{empty_model<std::string>()};
  Property<std::string> next_tab_glyph;
  Property<std::string> prev_tab_glyph;
  Property<ModelHandle<RowModelEntry>> rows{empty_model<RowModelEntry>()};
  Property<float> scroll_offset{0};
  Property<float> list_height{0};
  Property<std::int32_t> current_tab{0};
  Property<ModelHandle<std::string>> tabs{empty_model<std::string>()};
  // The host's rows of the current tab in the card rows' record (the last one the reset line,
  // kind 3 with `reset_line` set), and whether the reset line waits for its second press.
  Property<ModelHandle<MenuEntry>> row_entries{empty_model<MenuEntry>()};
  Property<bool> reset_armed{false};

  Callback<std::int32_t, std::int32_t> step;    // row, delta
  Callback<std::int32_t, std::int32_t> choose;  // row, option
  Callback<std::int32_t, float> slide;          // row, position
  Callback<std::int32_t> activate;              // row
  Callback<> back;
  Callback<std::int32_t> select_tab;            // tab index

  // current-row 0; help-row and hovered-row -1.
  void apply_initial_values();
};

// The palette's colours.
inline constexpr std::uint32_t kLightBackground = 0xFAFAFA, kDarkBackground = 0x1C1C1C;
inline constexpr std::uint32_t kLightForeground = 0xE6000000, kDarkForeground = 0xFFFFFF;

}  // namespace yvex::menu
