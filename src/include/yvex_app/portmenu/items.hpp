#pragma once
// The pause card's items as the pages show them: labels, help lines, value choosers and rows,
// and the texts around them (stage line, no-save notices, device and version line, key hints).
// Both renderers call these, so the menu reads the same in each.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "yvex_app/settings/menu_model.hpp"
#include "yvex_app/shell/crashlog.hpp"

namespace yvex {

struct StageInfo {
  std::string name;          // "1" … "6", "Extra"
  std::uint8_t rank = 0;     // 0 easy … 4 extra
  std::uint8_t player = 0;   // index into the `player` setting's values
};

// What the pages draw of the running game.
struct MenuView {
  std::span<const std::string_view> active_developer_settings;
  std::optional<std::string> gamepad_name;
  std::optional<std::string> extra_notice;  // the last screenshot's message
  const StageInfo* stage = nullptr;
  std::optional<SpeedOption> speed;         // present: offered
  bool touch = false;
  bool slow_motion_used = false;
  bool retry_quit_offered = false;
  std::uint8_t hitbox_mode = 0;
};

enum class RowKind : std::uint32_t { Chooser = 0, Slider = 1, Opens = 2, Confirms = 3, Action = 4 };

struct MenuItemRow {
  std::string label;
  std::string caption;  // Japanese only: the English words under Resume, Retry and Quit
  std::vector<std::string> options;
  std::string value_text, unit_text;
  RowKind kind = RowKind::Action;
  std::int32_t current = -1;
  float value = 0;
};

struct KeyHint {
  std::string glyph;
  std::string_view word;
};
enum class HintMode : std::uint8_t { Card = 0, Confirm = 1, Settings = 2 };

std::string item_label(UiLanguage language, PortMenuItem item);
// The game's own English words shown under Resume, Retry and Quit in Japanese; empty otherwise.
std::string_view item_caption(UiLanguage language, PortMenuItem item);
std::string_view item_help(const MenuState& state, UiLanguage language);
// Every help line the pointer can bring up on the pause page: the two answers' while a
// confirmation is open, else the offered items'.
std::vector<std::string_view> pointer_helps(const MenuState& state, UiLanguage language);
ValueChooser item_chooser(PortMenuItem item, const MenuView& view, const SettingsStore& store, UiLanguage language);
MenuItemRow menu_item_row(PortMenuItem item, const MenuView& view, const SettingsStore& store, UiLanguage language);
std::string stage_line(UiLanguage language, const StageInfo* stage, bool with_player);
std::vector<std::string> nosave_notice(UiLanguage language, const MenuView& view);
// The version text up to its first blank, "+" or "-".
std::string_view short_version(std::string_view version);
std::string device_version_line(UiLanguage language, const std::optional<std::string>& gamepad, bool touch,
                                std::string_view version = kProgramVersion);
std::vector<KeyHint> key_hints(UiLanguage language, const std::optional<std::string>& gamepad, bool touch, HintMode mode);

// Feeds navigation presses to the reducer one at a time; the actions of each, in order.
PortMenuActions reduce_inputs(MenuState& state, std::span<const MenuNav> presses);

}  // namespace yvex
