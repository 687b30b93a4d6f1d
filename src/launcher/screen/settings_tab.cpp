/*
 * Draws the whole settings tab from top to bottom: the game folder panel in compact layout, the
 * start panel, the settings pages, the save actions after page 0, and the developer and reset rows
 * at the end. draw_saves_section runs through this and returns the action the start panel asked
 * for, if any. Rows are claimed from a shared region that moves downwards, so the order of the
 * calls is the order on screen. Choices live in the launcher state, where the developer switch
 * also decides which rows the pages show.
 */
#include <imgui.h>

#include <utility>

#include <fmt/format.h>

#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/launcher/notices.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kSavesLabelFocus{252, 252, 252, 255}, kSavesLabel{196, 188, 203, 255}, kSavesInfo{140, 134, 152, 255},
    kSavesError{236, 192, 195, 255}, kSavesResetArmed{246, 193, 193, 255};

SelectorStyle saves_switch_style() {
  SelectorStyle st;
  st.text_size = 19.5f;
  st.value_text_size = 19.5f;
  st.max_value_width = 0;
  st.min_value_width = 0;
  st.chip_padding = 21.45f;
  st.touch_target_height = 48;
  return st;
}

// An Off / On selector; the index picked in this frame, if any.
std::optional<bool> saves_off_on_selector(ImDrawList& painter, const char* id, const ScreenRect& r, bool on, bool focused,
                                    UiLanguage lang) {
  ValueChooser chooser;
  chooser.kind = ValueChooser::Kind::Options;
  // Off must stay at index 0 and On at 1: current and the pick below rely on it.
  chooser.options = {std::string(tr(lang, "word_off")), std::string(tr(lang, "word_on"))};
  chooser.current = on ? 1 : 0;
  const SelectorAction a = selector_row(painter, ImGui::GetID(id), r.x0, r.y0, r.x1, r.y1, chooser, focused, saves_switch_style());
  if (a.kind == SelectorAction::Kind::Pick) return a.index == 1;
  // A step sets a direction rather than toggling: a positive one gives On even if the switch is On
  // already.
  if (a.kind == SelectorAction::Kind::Step && a.step != 0) return a.step > 0;
  return std::nullopt;
}

struct SavesTabRow {
  ScreenRect row;
  AreaState area;
  bool focused = false;
};

// Claims one row and makes its full band react to input, not just the part from x onwards where
// the label is drawn.
SavesTabRow saves_claim_row(LauncherState& s, LayoutRegion& region, ImDrawList& painter, FocusTarget::Kind kind) {
  SavesTabRow out;
  out.row = region.claim(kSettingsRowHeight);
  const FocusTarget target = FocusTarget::of(kind);
  out.area = focus_target_widget(s, painter, {region.left + 2, out.row.y0, region.right, out.row.y1}, target);
  out.focused = is_focused(s, target);
  return out;
}

void saves_note_line(LayoutRegion& region, float x, float width, std::string_view text, ThemeColour colour) {
  indented_section(region, x - region.left, width,
                   [&](LayoutRegion& inner) { note_text(inner, inner.left, width, text, 14, colour); });
}

void saves_part(LauncherState& s, LayoutRegion& region, ImDrawList& painter, float x, float width, UiLanguage lang) {
  using K = FocusTarget::Kind;
  section_heading(region, x, width, tr(lang, "saves_title"));
  const float lc = s.label_column_width;
  const std::pair<K, std::string_view> rows[] = {
      {K::SavesExport, "saves_export"}, {K::SavesImport, "saves_import"}, {K::SavesCfg, "saves_port_cfg"}};
  for (const auto& [kind, key] : rows) {
    const SavesTabRow r = saves_claim_row(s, region, painter, kind);
    const bool cfg = kind == K::SavesCfg;
    // Only the cfg row shares its line with a switch, so its label stops 12 short of that column.
    const ScreenRect box{x, r.row.y0, cfg ? x + lc - 12 : x + width, r.row.y1};
    target_label(painter, box, tr(lang, key), 19.5f, GuiFamily::Serif, r.focused ? kSavesLabelFocus : kSavesLabel, r.focused);
    if (cfg) {
      if (auto on = saves_off_on_selector(painter, "launcher saves cfg switch", {x + lc, r.row.y0, x + width, r.row.y1},
                                    s.import_settings, r.focused, lang)) {
        s.focus = FocusTarget::of(K::SavesCfg);
        s.import_settings = *on;
        // The switch has handled the input; going on could run saves_actions for the same click.
        continue;
      }
    }
    if (r.area.clicked) {
      s.focus = FocusTarget::of(kind);
      (void)saves_actions(s, FocusTarget::of(kind));
    }
  }
  if (s.saves_message.kind != SavesMessage::Kind::None) {
    // Taken before the note moves region.y, so the rectangle to reveal spans the note from top to
    // bottom.
    const float top = region.y;
    saves_note_line(region, x, width, tilde_paths_in_text(s.saves_message.text, s.env),
                    s.saves_message.kind == SavesMessage::Kind::Error ? kSavesError : kSavesInfo);
    // The flag is cleared as it is read, so a message is revealed once and not again on each later
    // frame.
    if (std::exchange(s.saves_message_new, false)) reveal_notice(s, {x, top, x + width, region.y});
  }
}

void more_part(LauncherState& s, LayoutRegion& region, ImDrawList& painter, float x, float width, UiLanguage lang) {
  using K = FocusTarget::Kind;
  section_heading(region, x, width, tr(lang, "more_title"));
  const float lc = s.label_column_width;
  const SavesTabRow dev = saves_claim_row(s, region, painter, K::Developer);
  target_label(painter, {x, dev.row.y0, x + lc, dev.row.y1}, tr(lang, "developer"), 19.5f, GuiFamily::Serif,
               dev.focused ? kSavesLabelFocus : kSavesLabel, dev.focused);
  // The switch's answer comes before the row click, so one click cannot set the value and flip it
  // back. The pages were drawn earlier in the frame, so their developer rows follow in the next
  // one.
  if (auto on = saves_off_on_selector(painter, "launcher developer switch", {x + lc, dev.row.y0, x + width, dev.row.y1},
                                s.store.show_developer, dev.focused, lang)) {
    s.store.show_developer = *on;
  } else if (dev.area.clicked) {
    s.store.show_developer = !s.store.show_developer;
  }
  const SavesTabRow reset = saves_claim_row(s, region, painter, K::Reset);
  target_label(painter, {x, reset.row.y0, x + width, reset.row.y1}, reset_label(lang, s.reset_armed), 19.5f,
               GuiFamily::Serif, s.reset_armed ? kSavesResetArmed : kSavesError, reset.focused);
  if (reset.area.clicked) {
    // Focus moves first, because the test at the end clears reset_armed whenever focus is
    // elsewhere.
    s.focus = FocusTarget::of(K::Reset);
    (void)saves_actions(s, FocusTarget::of(K::Reset));
  }
  // Moving off the row cancels a pending reset; a finger has no focus, so there the focus
  // target decides.
  const bool on_row = s.focus_mode == FocusMode::Touch ? s.focus && *s.focus == FocusTarget::of(K::Reset)
                                                        : is_focused(s, FocusTarget::of(K::Reset));
  if (!on_row) s.reset_armed = false;
}

}  // namespace

std::string reset_label(UiLanguage lang, bool armed) { return std::string(tr(lang, "reset")) + (armed ? "?" : "…"); }

// Looks at the slots without regard to visibility, so the warning can concern a setting that
// currently has no row.
bool any_invalid_setting(const SettingsStore& store) {
  for (const auto& slot : store.slots) {
    if (check_slot_value(slot)) return true;
  }
  return false;
}

std::optional<AppAction> draw_saves_section(LauncherState& s, LayoutRegion& region, float x, float width, UiLanguage lang) {
  ImDrawList& painter = region.painter ? *region.painter : *ImGui::GetWindowDrawList();
  region.space(4);
  if (s.compact_layout) {
    const ScreenRect row = region.claim(58);
    const AreaState a = focus_target_widget(s, painter, {region.left + 2, row.y0, region.right, row.y1},
                                            FocusTarget::of(FocusTarget::Kind::Folder));
    draw_game_folder_panel(s, painter, {x, row.y0, x + width, row.y1}, lang, a.clicked);
  }
  // Kept until the end instead of returned at once, so the rest of the tab is still drawn in this
  // frame.
  const std::optional<AppAction> request = start_panel(s, lang, region, x, width);
  for (std::uint8_t page = 0; page < kSettingsPageCount; ++page) {
    draw_settings_rows(s, region, page, x, width, lang);
    if (page == 0) saves_part(s, region, painter, x, width, lang);
  }
  more_part(s, region, painter, x, width, lang);
  // Comes after the rows, so values edited in this frame are already judged.
  if (any_invalid_setting(s.store)) saves_note_line(region, x, width, tr(lang, "fix_values"), kSavesError);
  region.space(12);
  return request;
}

}  // namespace yvex
