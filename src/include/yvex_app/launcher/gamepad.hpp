#pragma once
// The gamepad page of the Settings tab: whether a pad is connected and which mapping the game
// uses, the eight pad rows as bound buttons with remove and add controls, the ten-second
// capture of a pressed button, the notes on shared buttons, the direction rows and Defaults.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "yvex_app/launcher/bindings.hpp"

namespace yvex {

inline constexpr std::uint32_t kBindablePadMask = 0x3F0EFF;
inline constexpr double kPadCaptureSeconds = 10;

// "Shot" for pad_shot: the label of the key row of the same input.
std::string pad_row_label(UiLanguage language, const SettingEntry& row);
// Whether the first eight rows hold their default buttons in order.
bool pad_rows_at_defaults(std::span<const PadButtonList> lists);
std::vector<PadButtonList> pad_row_lists(const SettingsStore& store, std::span<const std::size_t> rows);
// The countdown shown while a pad row waits: 10 right after the start, 1 in the last second.
std::uint32_t pad_capture_seconds_left(double elapsed_seconds);
// One frame of the capture: the time-out, then a newly pressed bindable button (the lowest)
// ends the wait and joins the row unless it holds it or is full.
void pad_capture_frame(LauncherState& state, std::uint32_t buttons, MonoInstant now);
// Starts a wait on the row, ending a key wait; buttons already held do not count.
void start_pad_capture(LauncherState& state, std::string_view key, MonoInstant now);
// Puts the eight rows back to their defaults and ends a pad wait.
void apply_pad_defaults(LauncherState& state);

void draw_gamepad_section(LayoutRegion& region, LauncherState& state, std::span<const std::size_t> rows,
                          UiLanguage language, float indent, float width);

}  // namespace yvex
