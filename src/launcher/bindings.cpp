/*
 * Lays out and runs the launcher's key binding rows, and supplies the chips, labels and notes that
 * the gamepad rows are drawn with too. Pieces are placed through a BindingRun, a cursor that wraps
 * at the right edge and remembers the lowest point reached, so a row's height can be counted first
 * and the row drawn afterwards by the same steps. Bindings live in the SettingsStore as text: a
 * row is parsed to a list, changed, and written back as text. A row waiting for a key is named in
 * key_capture, and capture_launcher_key takes key presses for it before anything else in the
 * launcher sees them.
 */
#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "yvex_app/launcher/bindings.hpp"
#include "yvex_app/settings/i18n.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kKeysChipFill{34, 18, 20, 255}, kKeysChipHover{58, 34, 38, 255}, kKeysChipEdge{90, 64, 56, 255},
    kKeysChipText{196, 188, 203, 255}, kKeysWaiting{202, 194, 209, 255}, kKeysConflict{232, 207, 180, 255},
    kKeysError{236, 192, 195, 255}, kKeysLabelFocus{252, 252, 252, 255}, kKeysLabel{196, 188, 203, 255};
constexpr float kKeysChipTextSize = 15.6f, kKeysChipPad = 10, kKeysChipGap = 6;

bool keys_prefix_longer(std::string_view name, std::string_view prefix, std::size_t longer_than) {
  return name.size() > longer_than && name.starts_with(prefix);
}

// A piece that does not fit moves to a new line, unless it already stands at the line's start: one
// wider than the whole run stays there and sticks out, since wrapping would only add an empty
// line. With x0 0, x1 100, x at 56 and w 50, the end would be 106, so the piece moves to x 0 and 6
// below the lowest point so far.
void keys_wrap_line(BindingRun& run, float w) {
  if (run.x > run.x0 && run.x + w > run.x1) {
    run.x = run.x0;
    run.y = run.bottom + kKeysChipGap;
  }
}

}  // namespace

float binding_chip_width(std::string_view text) {
  return measure_text(text, kKeysChipTextSize, GuiFamily::Proportional).width + 2 * kKeysChipPad;
}

float binding_label_width(std::string_view text) { return measure_text(text, kKeysChipTextSize, GuiFamily::Proportional).width; }

// Repeats the wrapping and advancing of binding_chip and binding_label without drawing, so a
// change to their spacing must be made here as well. The run starts at y 0, so its bottom is the
// height. Two widths of 50 in a run 100 wide take two lines: twice the chip height plus the gap of
// 6. No widths give 0.
float binding_run_height(std::span<const float> widths, float x0, float x1) {
  BindingRun run = binding_run(nullptr, x0, x1, 0);
  for (float w : widths) {
    keys_wrap_line(run, w);
    run.bottom = std::max(run.bottom, run.y + kBindingChipHeight);
    run.x += w + kKeysChipGap;
  }
  return run.bottom;
}

// Shortens a key's name to fit a chip: "KeyZ" becomes "Z", "Digit1" becomes "1", "ArrowUp" becomes
// "Up" and "Numpad4" becomes "Num4". Names without a rule are shown whole, and a code without a
// name shows "?".
std::string key_caption(KeyCode code) {
  const auto name = key_name(code);
  if (!name) return "?";
  const std::string_view n = *name;
  if (keys_prefix_longer(n, "Key", 2)) return std::string(n.substr(3));
  if (n.size() >= 5 && (n.starts_with("Digit") || n.starts_with("Arrow"))) return std::string(n.substr(5));
  if (keys_prefix_longer(n, "Numpad", 5)) return "Num" + std::string(n.substr(6));
  static constexpr std::pair<std::string_view, std::string_view> kShort[] = {{"Escape", "Esc"},
                                                                             {"ShiftLeft", "LShift"},
                                                                             {"ShiftRight", "RShift"},
                                                                             {"ControlLeft", "LCtrl"},
                                                                             {"ControlRight", "RCtrl"}};
  for (const auto& [from, to] : kShort) {
    if (n == from) return std::string(to);
  }
  return std::string(n);
}

// Gives each row the labels of the other rows that share a binding with it, and an empty string
// where nothing is shared. Another row is named once however many bindings it shares. For rows A
// {1, 2}, B {2} and C {3} the notes are "B", "A" and "". Values are plain numbers, so key codes
// and pad button indices both work.
std::vector<std::string> shared_binding_notes(std::span<const std::vector<std::size_t>> lists,
                                              std::span<const std::string> labels) {
  std::vector<std::string> out(lists.size());
  for (std::size_t r = 0; r < lists.size(); ++r) {
    for (std::size_t o = 0; o < lists.size(); ++o) {
      if (o == r) continue;
      const bool shares = std::any_of(lists[r].begin(), lists[r].end(), [&](std::size_t v) {
        return std::find(lists[o].begin(), lists[o].end(), v) != lists[o].end();
      });
      if (!shares) continue;
      if (!out[r].empty()) out[r] += ", ";
      out[r] += o < labels.size() ? labels[o] : std::string();
    }
  }
  return out;
}

// Text that does not parse yields an empty list instead of being skipped, so that entry r of the
// result still belongs to entry r of rows. The callers index both with the same number.
std::vector<KeyList> key_row_lists(const SettingsStore& store, std::span<const std::size_t> rows) {
  std::vector<KeyList> out;
  for (std::size_t i : rows) {
    auto parsed = parse_key_list(setting_value_text(store.slots.at(i).current));
    out.push_back(parsed.ok() ? std::move(parsed).value() : KeyList{});
  }
  return out;
}

void apply_key_preset(LauncherState& s, bool wasd) {
  // A row still waiting would add the next key on top of the preset just applied.
  s.key_capture.reset();
  for (const auto& p : KEY_PRESETS) {
    set_current_value(find_slot(s.store, p.key),
                      SettingValue::of_text(SettingValue::Tag::Text, std::string(wasd ? p.keys_wasd : p.keys_original)));
  }
}

bool is_key_row(std::string_view key) {
  return std::any_of(KEY_PRESETS.begin(), KEY_PRESETS.end(), [&](const KeyPreset& p) { return p.key == key; });
}

bool is_pad_row(std::string_view key) {
  return std::any_of(PAD_DEFAULTS.begin(), PAD_DEFAULTS.end(), [&](const PadDefault& p) { return p.key == key; });
}

bool capture_launcher_key(LauncherState& s, const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN) return false;
  // While a row waits, each key-down is swallowed, also one that binds nothing, so no key meant
  // for the binding moves the focus or types into a field.
  if (s.key_capture) {
    const auto code = static_cast<std::uint32_t>(e.key.keysym.scancode);
    // Repeats come from a key that is already held, such as the one that opened the row, and must
    // not bind it. Codes of 256 and above are ignored, and the row goes on waiting.
    if (e.key.repeat == 0 && code < 256) capture_key_binding(s.key_capture, s.store, static_cast<KeyCode>(code));
    s.wants_frame_in = 0;
    return true;
  }
  // A wait for a pad button takes only Escape from the keyboard, as its cancel. Other keys go on
  // to navigation and the GUI.
  if (s.pad_capture && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
    s.pad_capture.reset();
    s.wants_frame_in = 0;
    return true;
  }
  return false;
}

// The right edge is kept at least 1 past the left one, so a very narrow window still gives a run
// with a positive width. The painter may be null for a run that only measures.
BindingRun binding_run(ImDrawList* painter, float x0, float x1, float y) {
  return BindingRun{painter, x0, std::max(x1, x0 + 1), x0, y, y};
}

// Draws one button of a run and returns whether it was clicked in this frame. The id must be
// unique within the window, which is why callers build the row's key and the chip's position into
// it. Without a painter the chip still takes input and moves the cursor.
bool binding_chip(BindingRun& run, std::string_view id, std::string_view text, std::string_view tooltip) {
  const PaintedText m = measure_text(text, kKeysChipTextSize, GuiFamily::Proportional);
  const float w = m.width + 2 * kKeysChipPad;
  keys_wrap_line(run, w);
  const float x0 = run.x, y0 = run.y, x1 = x0 + w, y1 = y0 + kBindingChipHeight;
  const std::string sid(id);
  const AreaState a = interact_area(ImGui::GetID(sid.c_str()), x0, y0, x1, y1);
  if (run.painter) {
    run.painter->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), theme_colour(a.hovered ? kKeysChipHover : kKeysChipFill), 4);
    run.painter->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), theme_colour(kKeysChipEdge), 4, 0, pixel_size());
    paint_text_shadowed(*run.painter, text, x0 + kKeysChipPad, (y0 + y1 - m.height) / 2, kKeysChipTextSize,
                        GuiFamily::Proportional, kKeysChipText);
  }
  // The length is passed along because a string_view need not end in a zero byte, and the fixed
  // format keeps percent signs in the tooltip from being read as format codes.
  if (a.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  run.x = x1 + kKeysChipGap;
  run.bottom = std::max(run.bottom, y1);
  return a.clicked;
}

void binding_label(BindingRun& run, std::string_view text, ThemeColour colour) {
  const PaintedText m = measure_text(text, kKeysChipTextSize, GuiFamily::Proportional);
  keys_wrap_line(run, m.width);
  if (run.painter) {
    paint_text_shadowed(*run.painter, text, run.x, run.y + (kBindingChipHeight - m.height) / 2, kKeysChipTextSize,
                        GuiFamily::Proportional, colour);
  }
  run.x += m.width + kKeysChipGap;
  run.bottom = std::max(run.bottom, run.y + kBindingChipHeight);
}

// A note starts below everything drawn so far, spans the full width and wraps inside it.
// Afterwards the cursor stands at the left edge below the note. Empty text leaves the run
// untouched.
void binding_note(BindingRun& run, std::string_view text, ThemeColour colour) {
  if (text.empty()) return;
  const float wrap = std::max(run.x1 - run.x0, 10.0f);
  const PaintedText m = measure_text(text, 14, GuiFamily::Proportional, wrap);
  const float y = run.bottom + 2;
  if (run.painter) paint_text_shadowed(*run.painter, text, run.x0, y, 14, GuiFamily::Proportional, colour, wrap);
  run.x = run.x0;
  run.y = run.bottom = y + m.height;
}

// These notes are not part of the height counted by binding_run_height, so a caller must read
// run.bottom afterwards to find where the row really ends.
void binding_row_notes(BindingRun& run, const SettingSlot& slot, std::string_view shared, UiLanguage lang) {
  if (!shared.empty()) {
    const std::pair<std::string_view, std::string_view> fill[] = {{"list", shared}};
    binding_note(run, tr_fill(lang, "keys_conflict", fill), kKeysConflict);
  }
  if (auto error = check_slot_value(slot)) binding_note(run, *error, kKeysError);
}

void draw_keyboard_section(LayoutRegion& region, LauncherState& s, std::span<const std::size_t> rows, std::uint8_t,
                           UiLanguage lang, float indent, float width) {
  ImDrawList* painter = region.painter ? region.painter : ImGui::GetWindowDrawList();
  const float x = region.left + indent, lc = s.label_column_width;
  const std::vector<KeyList> lists = key_row_lists(s.store, rows);
  std::vector<std::vector<std::size_t>> wide(lists.size());
  std::vector<std::string> labels;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    wide[r].assign(lists[r].begin(), lists[r].end());
    labels.emplace_back(entry_texts(s.store.slots, s.store.slots[rows[r]].entry->key, lang).label);
  }
  const std::vector<std::string> notes = shared_binding_notes(wide, labels);
  // The rows work on a copy of the wait, which is stored only after the loop. Clicking "+" in
  // another row replaces the name in it, so at most one row waits.
  std::optional<std::string> capture = s.key_capture;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SettingSlot& slot = s.store.slots[rows[r]];
    const std::string_view key = slot.entry->key;
    const FocusTarget target{FocusTarget::Kind::Row, key, 0};
    const float y0 = region.y;
    // The band is registered before the buttons inside it, so their lines are counted first.
    std::vector<float> widths;
    // The widths must follow the same order and the same conditions as the drawing below. A piece
    // counted differently would give the band a wrong height and put its click area out of step
    // with the chips.
    for (KeyCode c : lists[r]) widths.push_back(binding_chip_width(fmt::format("{}  ×", key_caption(c))));
    const auto none_word = tr_value_label(lang, *slot.entry, "none");
    const std::string none_text = none_word ? *none_word : std::string("none");
    if (lists[r].empty()) widths.push_back(binding_label_width(none_text));
    if (capture && *capture == key) {
      widths.push_back(binding_label_width(tr(lang, "keys_press")));
      widths.push_back(binding_chip_width(tr(lang, "cancel")));
    } else if (lists[r].size() < kMaxKeysPerRow) {
      widths.push_back(binding_chip_width("+"));
    }
    // The band has 6 above its pieces and 8 below, and is never lower than a standard row. Two
    // lines of chips come to 6 + two chip heights + 6 + 8.
    const float y1 = std::max(y0 + kSettingsRowHeight, y0 + 6 + binding_run_height(widths, x + lc, x + width) + 8);
    const AreaState band = focus_target_widget(s, *painter, {region.left + 2, y0, region.right, y1}, target);
    const bool focused = is_focused(s, target);
    target_label(*painter, {x, y0 + 6, x + lc - 12, y0 + 6 + kBindingChipHeight}, labels[r], 19.5f, GuiFamily::Serif,
                 focused ? kKeysLabelFocus : kKeysLabel, focused);
    BindingRun run = binding_run(painter, x + lc, x + width, y0 + 6);
    // Only the position is noted here. The list is changed after the row is drawn, so the chips
    // that follow keep their places and ids for this frame.
    std::optional<std::size_t> removed;
    for (std::size_t k = 0; k < lists[r].size(); ++k) {
      const KeyCode c = lists[r][k];
      const auto name = key_name(c);
      if (binding_chip(run, fmt::format("launcher key {} {}", key, k), fmt::format("{}  ×", key_caption(c)),
                       name ? *name : std::string_view("?"))) {
        removed = k;
      }
    }
    if (lists[r].empty()) binding_label(run, none_text, kKeysChipText);
    bool opened = false;
    if (capture && *capture == key) {
      binding_label(run, tr(lang, "keys_press"), kKeysWaiting);
      if (binding_chip(run, fmt::format("launcher key cancel {}", key), tr(lang, "cancel"), {})) capture.reset();
    } else if (lists[r].size() < kMaxKeysPerRow) {
      if (binding_chip(run, fmt::format("launcher key add {}", key), "+", tr(lang, "keys_add"))) {
        capture = std::string(key);
        opened = true;
      }
    }
    binding_row_notes(run, slot, notes[r], lang);
    if (removed) {
      KeyList keys = lists[r];
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(*removed));
      set_current_value(slot, SettingValue::of_text(SettingValue::Tag::Text, key_list_text(keys)));
    } else if (band.clicked && !opened && !(capture && *capture == key)) {
      s.focus = target;
    }
    // Notes may reach below the counted height, so the next row starts under whichever is lower.
    region.y = std::max(y1, run.bottom + 8);
  }
  // Keyboard and pad waits exclude each other, or one row's wait could stay open behind the
  // other's.
  if (capture) s.pad_capture.reset();
  s.key_capture = std::move(capture);
  // Presets and the hint.
  region.space(6);
  const ScreenRect presets = region.claim(kBindingChipHeight + 8);
  BindingRun run = binding_run(painter, x, x + width, presets.y0);
  // Both chips are drawn before either result is used. With the calls inside the condition, a
  // click on the first would skip drawing the second.
  const bool original = binding_chip(run, "launcher keys original", tr(lang, "keys_original"), {});
  const bool wasd = binding_chip(run, "launcher keys wasd", tr(lang, "keys_wasd"), {});
  // This comes after the wait has been written back, so the reset inside apply_key_preset is not
  // undone by the copy.
  if (original || wasd) apply_key_preset(s, wasd);
  region.y = std::max(region.y, run.bottom + 8);
  note_text(region, x, width, tr(lang, "keys_hint"), 14, palette::kTextNote);
}

}  // namespace yvex
