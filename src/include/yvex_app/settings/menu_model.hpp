#pragma once
// The port menu's model as far as the settings operations use it, and those operations:
// settings-page rows with the two-press page reset, pause-card items, visible row texts and
// scroll snapping.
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

// A game speed the pause card offers, as a ratio.
struct SpeedOption {
  std::uint32_t numerator = 1;
  std::uint32_t denominator = 1;
  bool operator==(const SpeedOption&) const = default;
};

struct PortMenuAction {
  static constexpr std::uint8_t kResume = 0, kScreenshot = 3, kSpeed = 4, kHitboxes = 5, kTouchLayout = 6,
                                kNone = 255;
  std::uint8_t kind = kNone;
  SpeedOption speed;            // kind 4
  std::uint8_t hitbox_mode = 0; // kind 5
  bool operator==(const PortMenuAction&) const = default;
};

struct PortMenuModel {
  std::optional<std::size_t> selected_row;
  SettingsStore store;
  std::size_t tab = 0;  // index into settings_page_tabs
  bool reset_prompt = false;
  std::uint8_t hitbox_mode = 0;  // 0 off, 1 player, 2 all
  bool speed_offered = false;
  std::vector<SpeedOption> speed_options;
  SpeedOption speed;
  PortMenuItem focused = PortMenuItem::Resume;
  bool settings_open = false;
  std::uint8_t confirmation = 2;  // 0 retry, 1 quit, 2 none
  bool confirm_second = false;    // false: the first choice is highlighted
  float scroll_offset = 0;
  float scroll_speed = 0;
  bool scroll_into_view = false;
  std::vector<float> scroll_stops;
};

// Pages with at least one visible row: sound, display, accessibility, touch, language, then the rest.
std::vector<std::uint8_t> settings_page_tabs(const SettingsStore& store);
std::vector<std::string_view> page_row_indices(const SettingsStore& store, std::uint8_t page);

std::optional<std::pair<std::string_view, std::string>> row_text_item(const SettingsStore& store, std::string_view key);
std::vector<std::pair<std::string_view, std::string>> visible_row_texts(const PortMenuModel& model);
float nearest_value(std::span<const float> values, float x);
void activate_row(PortMenuModel& model, std::size_t index);
std::optional<PortMenuAction> page_action(PortMenuModel& model, PortMenuItem item, std::int32_t step);
std::optional<PortMenuAction> page_key_action(PortMenuModel& model, PortMenuItem item);
std::vector<PortMenuItem> concat3(std::span<const PortMenuItem> a, std::span<const PortMenuItem> b,
                                  std::span<const PortMenuItem> c);

}  // namespace yvex
