/*
 * Draws one page of settings as rows and turns clicks and edits into new slot values.
 * draw_settings_rows refreshes the installed packs, asks settings_page_rows which slots belong on
 * the page, and hands the keyboard and gamepad pages to their own sections. On other pages it
 * claims a band for each slot, paints the label and lets the path, text or selector row fill in
 * the rest. The widgets are immediate mode, so a row is painted and its input handled in the same
 * call. Rows are indexes into the store's slots, which must not be reordered meanwhile.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include <yvex/fatal.hpp>

#include "yvex_app/launcher/bindings.hpp"
#include "yvex_app/launcher/gamepad.hpp"
#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/launcher/translations.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kRowsLabelFocus{252, 252, 252, 255}, kRowsLabel{196, 188, 203, 255}, kRowsDefaultWord{108, 100, 116, 255},
    kRowsPathText{182, 174, 191, 255}, kRowsValueError{236, 192, 195, 255}, kRowsChanged{202, 194, 209, 255},
    kRowsSetBy{232, 207, 180, 255}, kRowsWeak{140, 134, 152, 255};
constexpr float kRowsLabelSize = 19.5f;

std::string rows_id(std::string_view what, std::string_view key) { return fmt::format("{} {}", what, key); }

SelectorStyle rows_selector_style(float x, float width, float label_column) {
  SelectorStyle st;
  st.text_size = 19.5f;
  st.value_text_size = 15.6f;
  st.max_value_width = selector_value_width(x, width, label_column);
  st.min_value_width = 70;
  st.chip_padding = 21.45f;
  st.touch_target_height = 48;
  return st;
}

// Draws the setting as a chooser right of the label column and applies what was picked or stepped.
// A click on the row that the chooser did not turn into a change advances the value by one
// instead, so one click cannot do both.
void selector_setting_row(LauncherState& s, ImDrawList& painter, SettingSlot& slot, const ScreenRect& row, float x,
                          float width, UiLanguage lang, std::span<const ExtraChoice> extras, const AreaState& area) {
  const std::string_view key = slot.entry->key;
  const FocusTarget target{FocusTarget::Kind::Row, key, 0};
  const RowValue chooser = row_value_text(lang, slot, extras);
  const float lc = s.label_column_width;
  const std::string id = rows_id("launcher ctl", key);
  const SelectorAction a = selector_row(painter, ImGui::GetID(id.c_str()), x + lc, row.y0, x + width, row.y1, chooser,
                                        is_focused(s, target), rows_selector_style(x, width, lc));
  if (auto change = selector_value_change(a)) {
    s.focus = target;
    std::vector<std::string> values;
    for (const auto& e : extras) values.push_back(e.value);
    set_value_from_ui(slot, *change, values);
  } else if (area.clicked) {
    (void)step_value(slot, 1, true);
  }
  if (s.store.show_developer) paint_row_provenance(painter, {x + width - 140, row.y0, x + width, row.y1}, slot, lang);
}

// Lays the row out from the right edge inwards: the change word, the default word if a path is
// set, then the value in what is left. With x 20, width 600 and a change word 60 wide, cx is 560
// and R 544; a default word 100 wide then starts at 444 and R drops to 428. With a label column of
// 200 the path gets 208.
void path_setting_row(LauncherState& s, ImDrawList& painter, SettingSlot& slot, const ScreenRect& row, float x, float width,
                      UiLanguage lang, const AreaState& area) {
  const std::string_view key = slot.entry->key;
  const FocusTarget target{FocusTarget::Kind::Row, key, 0};
  const bool focused = is_focused(s, target);
  const float lc = s.label_column_width, mid = (row.y0 + row.y1) / 2;
  const std::string value = setting_value_text(slot.current);
  const std::string change = fix_ellipsis(tr(lang, "change"));
  const PaintedText cm = measure_text(change, kRowsLabelSize, GuiFamily::Serif);
  const float cx = x + width - cm.width;
  paint_text_outlined(painter, change, cx, mid - cm.height / 2, kRowsLabelSize, GuiFamily::Serif, focused ? kRowsLabelFocus : kRowsLabel,
                      false);
  float R = cx - 16;
  bool default_clicked = false;
  std::string shown;
  float wrap = 0;
  if (!value.empty()) {
    const std::string_view word = tr(lang, "use_default");
    const PaintedText dm = measure_text(word, kRowsLabelSize, GuiFamily::Serif);
    const float dx = R - dm.width, dy = mid - dm.height / 2;
    paint_text_outlined(painter, word, dx, dy, kRowsLabelSize, GuiFamily::Serif, kRowsDefaultWord, false);
    const std::string id = rows_id("path default", key);
    default_clicked = interact_area(ImGui::GetID(id.c_str()), dx - 8, dy - 8, dx + dm.width + 8, dy + dm.height + 8).clicked;
    R = dx - 16;
    shown = shorten_path(tilde_path(value, s.env), std::max(R - (x + lc), 20.0f));
  } else {
    auto label = tr_value_label(lang, *slot.entry, "");
    shown = label ? *label : std::string(tr(lang, "not_set"));
    wrap = std::max(R - (x + lc), 20.0f);
    wrap = fit_text_size(shown, 14, GuiFamily::Proportional, wrap);
  }
  const PaintedText pm = measure_text(shown, 14, GuiFamily::Proportional, wrap);
  paint_text_shadowed(painter, shown, x + lc, mid - pm.height / 2, 14, GuiFamily::Proportional, kRowsPathText, wrap);
  // Under the value: why Change… opened nothing, else why the value is refused.
  std::optional<std::string> note;
  if (s.dialog_missing == target) {
    note = std::string(tr(lang, "dialog_missing"));
  } else {
    note = check_slot_value(slot);
  }
  if (note) {
    const PaintedText em = measure_text(*note, 13, GuiFamily::Proportional);
    paint_text_shadowed(painter, *note, x + lc, row.y1 - em.height, 13, GuiFamily::Proportional, kRowsValueError);
  }
  // The default word lies inside the row's own band, so it is tested first: a click reported by
  // both must clear the path and not open the picker.
  if (default_clicked) {
    s.focus = target;
    SettingValue empty = slot.current;
    empty.text.clear();
    set_current_value(slot, std::move(empty));
  } else if (area.clicked) {
    s.focus = target;
    pick_setting_path(s, key);
  }
}

// The field is refilled from the slot on each frame and writes edits back through
// set_current_value, so the slot stays the source of the text. Provenance, when shown, and then
// any error follow to its right.
void text_setting_row(LauncherState& s, ImDrawList& painter, SettingSlot& slot, const ScreenRect& row, float x, float width,
                      UiLanguage lang) {
  const std::string_view key = slot.entry->key;
  const float lc = s.label_column_width;
  const ScreenRect field{x + lc, row.y0 + 8, x + width, row.y1 - 8};
  // A copy of the value in a buffer the field edits; every keystroke is stored as it is.
  std::string text = setting_value_text(slot.current);
  // Shared by the text rows, which works because it is overwritten before each use; ImGui keeps
  // its own copy for the field being edited.
  static thread_local std::vector<char> buffer;
  constexpr std::size_t kFieldBytes = 4096;
  buffer.assign(kFieldBytes, '\0');
  // At most 4095 of the 4096 bytes are copied, so a zero written by assign still ends the string.
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), kFieldBytes - 1));
  const float field_w = std::min(220.0f, std::max(field.width(), 40.0f));
  const float field_h = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(field.x0, (field.y0 + field.y1 - field_h) / 2));
  ImGui::SetNextItemWidth(field_w);
  const std::string id = "##" + rows_id("text field", key);
  const std::string hint(slot.entry->kind.hint);
  if (ImGui::InputTextWithHint(id.c_str(), hint.c_str(), buffer.data(), buffer.size())) {
    const std::string edited(buffer.data());
    if (edited != text) {
      SettingValue v = slot.current;
      v.text = edited;
      set_current_value(slot, std::move(v));
    }
  }
  float after = field.x0 + field_w + 8;
  if (s.store.show_developer) {
    if (auto p = row_provenance(slot, lang)) {
      const PaintedText m = measure_text(p->text, 14, GuiFamily::Proportional);
      paint_text_shadowed(painter, p->text, after, (row.y0 + row.y1 - m.height) / 2, 14, GuiFamily::Proportional, p->colour);
      after += m.width + 8;
    }
  }
  if (auto error = check_slot_value(slot)) {
    const float wrap = std::max(x + width - after, 40.0f);
    const PaintedText m = measure_text(*error, 13, GuiFamily::Proportional, wrap);
    paint_text_shadowed(painter, *error, after, (row.y0 + row.y1 - m.height) / 2, 13, GuiFamily::Proportional, kRowsValueError,
                        wrap);
  }
}

}  // namespace

// x cancels out: this is width minus label column minus 150, held between 80 and 230. Width 600
// with a column of 200 gives 250, cut to 230; width 500 gives 150.
float selector_value_width(float x, float width, float label_column) {
  return std::clamp((x + width) - (x + label_column) - 150, 80.0f, 230.0f);
}

// Returns slot indexes in store order, which is also the order the plain pages draw them in.
// Hidden settings keep their slots and values; they just get no row.
std::vector<std::size_t> settings_page_rows(const SettingsStore& store, std::uint8_t page) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < store.slots.size(); ++i) {
    const SettingEntry& e = *store.slots[i].entry;
    if (e.flags.page != page || e.key == "game_dir" || !(e.flags.platforms & 1)) continue;
    if (e.flags.developer && !store.show_developer) continue;
    // Mode 2 lets the remaining entries through. Otherwise the entry must be in the menu, and on
    // page 7 the mode must be 1 as well: an in_menu entry of page 7 shows in mode 1 but not in
    // mode 0.
    if (store.row_mode != 2 && !(e.flags.in_menu && (page != 7 || store.row_mode == 1))) continue;
    out.push_back(i);
  }
  return out;
}

// Builds the game_text choices that come from packs. "ja" is never added here, and with several
// packs for one language only the first in scan order is listed, so its title is the one
// displayed.
std::vector<ExtraChoice> game_text_extras(const LauncherState& s, UiLanguage lang) {
  std::vector<ExtraChoice> out;
  const auto listed = [&](std::string_view v) {
    return std::any_of(out.begin(), out.end(), [&](const ExtraChoice& e) { return e.value == v; });
  };
  for (const auto& p : s.installed_packs) {
    if (p.language == "ja" || listed(p.language)) continue;
    out.push_back({p.language, p.title.empty() ? p.language : p.language + " — " + p.title});
  }
  // A chosen language whose pack is gone still gets an entry, so the chooser has something to show
  // for it. With only a "de" pack and a current "fr", the list ends with "fr" labelled through
  // tr_missing.
  const std::string current = setting_value_text(find_slot(s.store, "game_text").current);
  if (!current.empty() && current != "ja" && current != "follow" && !listed(current)) {
    const std::pair<std::string_view, std::string_view> fill[] = {{"code", current}};
    out.push_back({current, tr_fill(lang, "tr_missing", fill)});
  }
  return out;
}

void draw_settings_rows(LauncherState& s, LayoutRegion& region, std::uint8_t page, float x, float width, UiLanguage lang) {
  // Must come before the rows, because game_text_extras reads s.installed_packs. It is cheap to
  // repeat for each page, as an unchanged key returns early.
  draw_pack_info(s);
  const std::vector<std::size_t> rows = settings_page_rows(s.store, page);
  // An empty page leaves without a heading, and on the Language page without the translations
  // panel too.
  if (rows.empty()) return;
  section_heading(region, x, width, group_title(lang, page));
  if (page == static_cast<std::uint8_t>(SettingsPage::Keyboard)) {
    // The rows' focus bands span the whole region; the cells start at the indent.
    draw_keyboard_section(region, s, rows, page, lang, x - region.left, width);
    return;
  }
  if (page == static_cast<std::uint8_t>(SettingsPage::Gamepad)) {
    draw_gamepad_section(region, s, rows, lang, x - region.left, width);
    return;
  }
  std::vector<ExtraChoice> extras;
  ImDrawList& painter = region.painter ? *region.painter : *ImGui::GetWindowDrawList();
  for (std::size_t index : rows) {
    if (index >= s.store.slots.size()) fatal("settings row outside the store");
    SettingSlot& slot = s.store.slots[index];
    const std::string_view key = slot.entry->key;
    const ScreenRect row = region.claim(kSettingsRowHeight);
    const ScreenRect band{region.left + 2, row.y0, region.right, row.y1};
    const FocusTarget target{FocusTarget::Kind::Row, key, 0};
    const auto tag = slot.entry->kind.tag;
    const bool path = tag == SettingKindTag::Folder || tag == SettingKindTag::File;
    const bool text = tag == SettingKindTag::Text;
    AreaState area;
    if (text) {
      const std::string id = rows_id("text row", key);
      area = interact_area(ImGui::GetID(id.c_str()), band.x0, band.y0, band.x1, band.y1);
    } else {
      area = focus_target_widget(s, painter, band, target);
    }
    const bool focused = is_focused(s, target);
    const std::string_view label = entry_texts(s.store.slots, key, lang).label;
    target_label(painter, {x, row.y0, x + s.label_column_width - 12, row.y0 + kSettingsRowHeight}, label, kRowsLabelSize,
                 GuiFamily::Serif, focused ? kRowsLabelFocus : kRowsLabel, focused);
    if (path) {
      path_setting_row(s, painter, slot, row, x, width, lang, area);
    } else if (text) {
      text_setting_row(s, painter, slot, row, x, width, lang);
    } else {
      if (key == "game_text") extras = game_text_extras(s, lang);
      // Other settings get an empty span, even after game_text has filled extras, so pack
      // languages cannot leak into their choices.
      selector_setting_row(s, painter, slot, row, x, width, lang, key == "game_text" ? std::span<const ExtraChoice>(extras)
                                                                                      : std::span<const ExtraChoice>(),
                           area);
    }
  }
  // The translations panel follows the Language page's rows, in the page's section frame:
  // indented to the heading, as wide as the rows.
  if (page == static_cast<std::uint8_t>(SettingsPage::Language) && s.store.row_mode == 2) {
    indented_section(region, x - region.left, width,
                     [&](LayoutRegion& inner) { translations_tab(s, inner, width, lang); });
  }
}

// Says where a value came from, or nothing for a plain default. The changed flag is tested first,
// so an edited value reads as changed even if its source is still the environment or the command
// line.
std::optional<ProvenanceLabel> row_provenance(const SettingSlot& slot, UiLanguage lang) {
  const SettingEntry& e = *slot.entry;
  if (slot.changed) return ProvenanceLabel{std::string(tr(lang, "changed")), kRowsChanged};
  switch (slot.source) {
    case ValueSource::Default: return std::nullopt;
    case ValueSource::Bundled: return ProvenanceLabel{std::string(tr(lang, "bundled")), kRowsWeak};
    case ValueSource::PortCfg: return ProvenanceLabel{"port.cfg", kRowsWeak};
    case ValueSource::Env: {
      const std::pair<std::string_view, std::string_view> fill[] = {{"source", e.env}};
      return ProvenanceLabel{tr_fill(lang, "set_by", fill), kRowsSetBy};
    }
    case ValueSource::CommandLine: {
      // Rebuilds the option's spelling from the key: "game_dir" becomes "--game_dir" and then
      // "--game-dir".
      std::string option = "--" + std::string(e.key);
      std::replace(option.begin(), option.end(), '_', '-');
      const std::pair<std::string_view, std::string_view> fill[] = {{"source", option}};
      return ProvenanceLabel{tr_fill(lang, "set_by", fill), kRowsSetBy};
    }
    case ValueSource::SettingsScreen: return ProvenanceLabel{std::string(tr(lang, "changed")), kRowsChanged};
  }
  return std::nullopt;
}

// The text is right-aligned to the end of the band, so one wider than the band runs out to the
// left.
void paint_row_provenance(ImDrawList& painter, const ScreenRect& band, const SettingSlot& slot, UiLanguage lang) {
  const auto p = row_provenance(slot, lang);
  if (!p) return;
  const PaintedText m = measure_text(p->text, 14, GuiFamily::Proportional);
  paint_text_shadowed(painter, p->text, band.x1 - m.width, (band.y0 + band.y1 - m.height) / 2, 14, GuiFamily::Proportional,
                      p->colour);
}

}  // namespace yvex
