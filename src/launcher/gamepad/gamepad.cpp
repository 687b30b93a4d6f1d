/*
 * Draws the launcher's gamepad rows and binds pad buttons to them, using the chip and note helpers
 * of the keyboard rows. A wait for a button is a row key with its start time in pad_capture.
 * start_pad_capture opens it, and pad_capture_frame, called once per drawn frame with the pad's
 * button bits, ends it on a new press or when the time runs out. last_pad_buttons carries the
 * previous bits between the two, so that only buttons pressed since then count. The lists
 * themselves are stored in the settings as text, as the key rows are.
 */
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "yvex_app/launcher/gamepad.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/pacer.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kPadWaiting{202, 194, 209, 255}, kPadLabelFocus{252, 252, 252, 255}, kPadLabel{196, 188, 203, 255}, kPadPlain{196, 188, 203, 255},
    kPadStripe{255, 255, 255, 10};

// Returns null for an index that is not in the table; the drawing code then shows "?" in place of
// a label or a name.
const BindablePadButton* pad_button_row(std::size_t bit) {
  for (const auto& b : BINDABLE_PAD_BUTTONS) {
    if (b.index == bit) return &b;
  }
  return nullptr;
}

// Text that does not parse counts as no buttons. A button bound to such a row therefore replaces
// the unreadable text instead of being added to it.
PadButtonList pad_parsed_or_empty(std::string_view text) {
  auto parsed = parse_pad_buttons(text);
  return parsed.ok() ? std::move(parsed).value() : PadButtonList{};
}

}  // namespace

// A pad row borrows the label of the key row with the matching name, so the two sections call the
// same control the same thing: "pad_x" looks for "key_x". If no entry has exactly that key, the
// row's own label is used.
std::string pad_row_label(UiLanguage lang, const SettingEntry& row) {
  std::string key(row.key);
  if (const auto at = key.find("pad_"); at != std::string::npos) key.replace(at, 4, "key_");
  if (const SettingEntry* twin = find_setting_row(key); twin && twin->key == key) {
    return std::string(tr_lookup(lang, fmt::format("entry.{}.label", twin->key), twin->label));
  }
  return std::string(tr_lookup(lang, fmt::format("entry.{}.label", row.key), row.label));
}

std::vector<PadButtonList> pad_row_lists(const SettingsStore& store, std::span<const std::size_t> rows) {
  std::vector<PadButtonList> out;
  for (std::size_t i : rows) out.push_back(pad_parsed_or_empty(setting_value_text(store.slots.at(i).current)));
  return out;
}

// Compares by position, so the lists must come in the order of PAD_DEFAULTS. Only as many rows as
// both sides have are compared, and no rows at all count as being at the defaults.
bool pad_rows_at_defaults(std::span<const PadButtonList> lists) {
  const std::size_t n = std::min<std::size_t>(lists.size(), PAD_DEFAULTS.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (lists[i] != pad_parsed_or_empty(PAD_DEFAULTS[i].text)) return false;
  }
  return true;
}

std::uint32_t pad_capture_seconds_left(double elapsed) {
  const double left = std::max(kPadCaptureSeconds - std::max(elapsed, 0.0), 0.0);
  // The very first instant would read 11: the count starts at 10.
  return std::min<std::uint32_t>(static_cast<std::uint32_t>(std::floor(left)) + 1, 10);
}

void pad_capture_frame(LauncherState& s, std::uint32_t buttons, MonoInstant now) {
  // The time limit is checked before the buttons, so a press that arrives with the time already up
  // binds nothing.
  if (s.pad_capture && seconds_since(s.pad_capture->second, now) >= kPadCaptureSeconds) s.pad_capture.reset();
  // Keeps the bits that are down now and were not down before: 0110 after 0010 gives 0100. The
  // bits are stored even when no row waits, so a button held for long does not look new later.
  const std::uint32_t fresh = buttons & ~s.last_pad_buttons;
  s.last_pad_buttons = buttons;
  if (!s.pad_capture) return;
  const std::uint32_t bindable = fresh & kBindablePadMask;
  if (bindable == 0) return;
  // If several buttons go down together, the lowest bit wins: 1100 gives index 2. Zero has been
  // ruled out above, where the count would have been the full width of the type.
  const auto bit = static_cast<std::size_t>(std::countr_zero(bindable));
  // The key is moved out first because the reset on the next line destroys the string it lives in.
  const std::string key = std::move(s.pad_capture->first);
  s.pad_capture.reset();
  SettingSlot& slot = find_slot(s.store, key);
  PadButtonList list = pad_parsed_or_empty(setting_value_text(slot.current));
  // The wait is already over at this point, so a button the row has, or one too many for it, ends
  // the wait and leaves the setting as it was.
  if (std::find(list.begin(), list.end(), bit) != list.end() || list.size() >= kMaxPadButtonsPerRow) return;
  list.push_back(bit);
  set_current_value(slot, SettingValue::of_text(SettingValue::Tag::Text, pad_button_text(list)));
}

void start_pad_capture(LauncherState& s, std::string_view key, MonoInstant now) {
  s.key_capture.reset();
  // The buttons held at this moment become the baseline. Without it, the press that opened the row
  // would be bound to it in the next frame.
  s.last_pad_buttons = s.pads ? read_pad_state(*s.pads).buttons : 0;
  s.pad_capture.emplace(std::string(key), now);
}

void apply_pad_defaults(LauncherState& s) {
  // Ends a wait first, so a later press does not add to the defaults just restored.
  s.pad_capture.reset();
  for (const auto& d : PAD_DEFAULTS) {
    set_current_value(find_slot(s.store, d.key), SettingValue::of_text(SettingValue::Tag::Text, std::string(d.text)));
  }
}

void draw_gamepad_section(LayoutRegion& region, LauncherState& s, std::span<const std::size_t> rows, UiLanguage lang,
                          float indent, float width) {
  ImDrawList* painter = region.painter ? region.painter : ImGui::GetWindowDrawList();
  const MonoInstant now = MonoClock::now();
  const float x = region.left + indent, lc = s.label_column_width;
  // 1-2. time-out, redraws while waiting (and to notice a pad plugged in), the pad's presses
  std::optional<std::string> name;
  if (s.pads) {
    const PadState st = read_pad_state(*s.pads);
    name = connected_pad_name(*s.pads);
    // This runs before the lists are read below, so a button bound in this frame already shows as
    // a chip.
    pad_capture_frame(s, st.buttons, now);
  } else if (s.pad_capture && seconds_since(s.pad_capture->second, now) >= kPadCaptureSeconds) {
    // Without pad support pad_capture_frame is not called, so the time limit has to be applied
    // here.
    s.pad_capture.reset();
  }
  // A waiting row is redrawn about 33 times a second to catch presses and keep the countdown
  // moving; otherwise twice a second is enough.
  const double again = s.pad_capture ? 0.03 : 0.5;
  // The smaller delay wins, so an earlier request for an immediate frame is kept.
  s.wants_frame_in = s.wants_frame_in ? std::min(*s.wants_frame_in, again) : again;
  // 3. connection line
  std::string connection;
  if (name) {
    const std::pair<std::string_view, std::string_view> fill[] = {{"name", *name}};
    connection = tr_fill(lang, "pad_connected", fill);
  } else {
    connection = std::string(tr(lang, "pad_none"));
  }
  note_text(region, x, width, connection, 15, kPadPlain);
  // 4-5. mapping line
  const std::vector<PadButtonList> lists = pad_row_lists(s.store, rows);
  note_text(region, x, width, tr(lang, pad_rows_at_defaults(lists) ? "pad_mode_cfg" : "pad_mode_port"), 14,
            palette::kTextNote);
  region.space(4);
  // 7. the rows
  std::vector<std::vector<std::size_t>> wide(lists.begin(), lists.end());
  std::vector<std::string> labels;
  for (std::size_t i : rows) labels.push_back(pad_row_label(lang, *s.store.slots[i].entry));
  const std::vector<std::string> notes = shared_binding_notes(wide, labels);
  // The chips below change this copy, and the real wait is brought into line after the last row.
  std::optional<std::pair<std::string, MonoInstant>> capture = s.pad_capture;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SettingSlot& slot = s.store.slots[rows[r]];
    const std::string_view key = slot.entry->key;
    const FocusTarget target{FocusTarget::Kind::Row, key, 0};
    const float y0 = region.y;
    // Decided once per row and used for both measuring and drawing, so a click on a chip of this
    // row cannot change its layout halfway through.
    const bool waiting = capture && capture->first == key;
    const std::uint32_t left = waiting ? pad_capture_seconds_left(seconds_since(capture->second, now)) : 0;
    const std::string seconds = std::to_string(left);
    const std::pair<std::string_view, std::string_view> press_fill[] = {{"s", seconds}};
    const std::string press = waiting ? tr_fill(lang, "pad_press", press_fill) : std::string();
    const auto none_word = tr_value_label(lang, *slot.entry, "none");
    const std::string none_text = none_word ? *none_word : std::string("none");
    std::vector<std::string> captions;
    std::vector<float> widths;
    for (std::size_t b : lists[r]) {
      const auto* row = pad_button_row(b);
      captions.push_back(fmt::format("{}  ×", row ? row->label : std::string_view("?")));
      widths.push_back(binding_chip_width(captions.back()));
    }
    if (lists[r].empty()) widths.push_back(binding_label_width(none_text));
    if (waiting) {
      widths.push_back(binding_label_width(press));
      widths.push_back(binding_chip_width(tr(lang, "cancel")));
    } else if (lists[r].size() < kMaxPadButtonsPerRow) {
      widths.push_back(binding_chip_width("+"));
    }
    const float y1 = std::max(y0 + kSettingsRowHeight, y0 + 6 + binding_run_height(widths, x + lc, x + width) + 8);
    // Painted before the row's contents so that the stripe on each second row lies beneath them.
    if (r % 2 == 1) painter->AddRectFilled(ImVec2(x, y0), ImVec2(x + width, y1), theme_colour(kPadStripe));
    (void)focus_target_widget(s, *painter, {region.left + 2, y0, region.right, y1}, target);
    const bool focused = is_focused(s, target);
    target_label(*painter, {x, y0 + 6, x + lc - 12, y0 + 6 + kBindingChipHeight}, labels[r], 19.5f, GuiFamily::Serif,
                 focused ? kPadLabelFocus : kPadLabel, focused);
    BindingRun run = binding_run(painter, x + lc, x + width, y0 + 6);
    std::optional<std::size_t> removed;
    for (std::size_t k = 0; k < lists[r].size(); ++k) {
      const auto* row = pad_button_row(lists[r][k]);
      if (binding_chip(run, fmt::format("launcher pad {} {}", key, k), captions[k], row ? row->name : std::string_view("?"))) {
        removed = k;
      }
    }
    if (lists[r].empty()) binding_label(run, none_text, kPadPlain);
    if (waiting) {
      binding_label(run, press, kPadWaiting);
      if (binding_chip(run, fmt::format("launcher pad cancel {}", key), tr(lang, "cancel"), {})) capture.reset();
    } else if (lists[r].size() < kMaxPadButtonsPerRow) {
      if (binding_chip(run, fmt::format("launcher pad add {}", key), "+", tr(lang, "pad_add"))) {
        capture.emplace(std::string(key), now);
      }
    }
    binding_row_notes(run, slot, notes[r], lang);
    if (removed) {
      PadButtonList list = lists[r];
      // The list is a copy taken from this frame's snapshot, so the position of the clicked chip
      // still fits it.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*removed));
      set_current_value(slot, SettingValue::of_text(SettingValue::Tag::Text, pad_button_text(list)));
    }
    region.y = std::max(y1, run.bottom + 8);
  }
  // 4. the frame's copy: none ends the wait, the same row keeps its start, another row starts anew
  if (!capture) {
    s.pad_capture.reset();
  } else if (!(s.pad_capture && s.pad_capture->first == capture->first)) {
    // Going through start_pad_capture also ends a keyboard wait and takes a fresh baseline of the
    // held buttons.
    start_pad_capture(s, capture->first, now);
  }
  // 5. the direction rows
  static constexpr std::pair<std::string_view, std::string_view> kDirections[] = {
      {"key_up", "↑"}, {"key_down", "↓"}, {"key_left", "←"}, {"key_right", "→"}};
  // The direction rows have no chips and are not focus targets. They only show that the stick and
  // the D-pad move in that direction, under the label of the matching key row.
  for (const auto& [key, arrow] : kDirections) {
    const SettingEntry& row = setting_row(key);
    const ScreenRect band = region.claim(kBindingChipHeight + 8);
    target_label(*painter, {x, band.y0 + 4, x + lc - 12, band.y0 + 4 + kBindingChipHeight},
                 tr_lookup(lang, fmt::format("entry.{}.label", key), row.label), 19.5f, GuiFamily::Serif, kPadLabel, false);
    const std::string text = fmt::format("{} {}   {} {}", tr(lang, "pad_stick"), arrow, tr(lang, "pad_dpad"), arrow);
    const PaintedText m = measure_text(text, 15, GuiFamily::Proportional);
    paint_text_shadowed(*painter, text, x + lc, band.y0 + 4 + (kBindingChipHeight - m.height) / 2, 15,
                        GuiFamily::Proportional, kPadPlain);
  }
  region.space(6);
  const ScreenRect defaults = region.claim(kBindingChipHeight + 8);
  BindingRun run = binding_run(painter, x, x + width, defaults.y0);
  // Clicked defaults show up in the next frame, since the lists drawn above were read before this
  // point.
  if (binding_chip(run, "launcher pad defaults", tr(lang, "pad_defaults"), {})) apply_pad_defaults(s);
  note_text(region, x, width, tr(lang, "pad_hint"), 14, palette::kTextNote);
}

}  // namespace yvex
