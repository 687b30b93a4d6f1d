#pragma once
// The keyboard page of the Settings tab: the twelve key rows as bound keys with remove and add
// controls, the notes on keys two rows share, the presets, and the capture of a pressed key
// while a row waits. The gamepad page shares the row look (`BindingRun`).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/launcher/settings_tab.hpp"

union SDL_Event;

namespace yvex {

// "W", "Up", "Num8", "Esc", "LShift", "Enter"; "?" for a code no row can hold.
std::string key_caption(KeyCode code);
// For each row, the labels of the other rows sharing an element with it, joined with ", ".
std::vector<std::string> shared_binding_notes(std::span<const std::vector<std::size_t>> lists,
                                              std::span<const std::string> labels);
// The lists of the key rows; a text that does not parse counts as empty.
std::vector<KeyList> key_row_lists(const SettingsStore& store, std::span<const std::size_t> rows);
// Sets the twelve key rows to the original or the WASD preset and ends a key wait.
void apply_key_preset(LauncherState& state, bool wasd);
// Whether the key or pad row is a binding row, opened for capture by its activation.
bool is_key_row(std::string_view key);
bool is_pad_row(std::string_view key);

// The launcher's keys while a binding waits: a pressed key goes to the key capture (a repeat is
// swallowed), and with no key row waiting, Escape ends a pad wait. True when the key was taken.
bool capture_launcher_key(LauncherState& state, const SDL_Event& event);

// A wrapped run of small buttons and labels inside a cell.
struct BindingRun {
  ImDrawList* painter = nullptr;
  float x0 = 0, x1 = 0;
  float x = 0, y = 0;
  float bottom = 0;  // of the last line
};
inline constexpr float kBindingChipHeight = 30;
BindingRun binding_run(ImDrawList* painter, float x0, float x1, float y);
float binding_chip_width(std::string_view text);
float binding_label_width(std::string_view text);
// The height a run of items of these widths takes between x0 and x1.
float binding_run_height(std::span<const float> widths, float x0, float x1);
// A button; answers whether it was clicked. A tooltip shows while the pointer rests on it.
bool binding_chip(BindingRun& run, std::string_view id, std::string_view text, std::string_view tooltip);
void binding_label(BindingRun& run, std::string_view text, ThemeColour colour);
// A note under the run on a line of its own.
void binding_note(BindingRun& run, std::string_view text, ThemeColour colour);

// Under a binding row: the rows it shares a binding with, then its value's error.
void binding_row_notes(BindingRun& run, const SettingSlot& slot, std::string_view shared, UiLanguage language);

void draw_keyboard_section(LayoutRegion& region, LauncherState& state, std::span<const std::size_t> rows, std::uint8_t page,
                           UiLanguage language, float indent, float width);

}  // namespace yvex
