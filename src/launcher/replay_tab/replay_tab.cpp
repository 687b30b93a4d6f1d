/*
 * Draws the launcher's list of replay files and carries out what its controls ask for: import,
 * sort, watch, video export, copy and delete. Once per frame replays_tab draws the toolbar, the
 * notice, the export progress and the list, then a modal on top if one is open. Rows are first
 * measured by rp_layout_row and then drawn by rp_draw_row, which returns the wanted action for
 * replays_tab to carry out. Controls talk through shared launcher state: clearing replays_cached
 * asks for a new scan, replays_notice holds the message to show, and a pending focus action is
 * consumed by the control it names. A running video export can outlive the tab's state, since
 * destruction hands it to a carrier from which the next state takes it back.
 */
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include <yvex/text.hpp>

#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_app/shell/save_lock.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kRpNormal{196, 188, 203}, kRpFocus{252, 252, 252}, kRpSecondary{182, 174, 191},
    kRpError{236, 192, 195}, kRpInfo{140, 134, 152}, kRpEmpty{154, 147, 166}, kRpDisabled{95, 88, 102},
    kRpTouchBackdrop{58, 34, 38};

// The focus highlight reaches this far left of the texts, so that its marker stays clear of them.
constexpr float kRpMarkerRoom = 10;
// Below kRpNarrow a touch list shows the buttons and details of the selected row alone.
// kRpTouchMargin is the strip kept free at the right of such collapsed rows for their cursor mark.
constexpr float kRpToolbarHeight = 47, kRpButtonGap = 31.2f, kRpNarrow = 420, kRpTouchMargin = 28;

// Either sign is enough: a touch device keeps the large layout even while the focus mode is
// another one.
bool rp_touch_layout(const LauncherState& s) { return s.focus_mode == FocusMode::Touch || s.touch_device; }

// A frameless text button clickable in its text's box grown by 6 points.
struct RpTextButton {
  bool clicked = false, hovered = false;
  float width = 0;
};
// The area is registered before the text is painted, so hovering changes the colour in the same
// frame. The returned width is that of the text without the 6 points on either side.
RpTextButton rp_text_button(ImDrawList& painter, std::string_view id, std::string_view text, float x, float y,
                            float size, GuiFamily family, ThemeColour colour, bool lit, bool interactive = true) {
  const PaintedText m = measure_text(text, size, family);
  const AreaState a = interact_area(ImGui::GetID(id.data(), id.data() + id.size()), x - 6, y - 6, x + m.width + 6,
                                    y + m.height + 6, interactive);
  paint_text_outlined(painter, text, x, y, size, family, (a.hovered || lit) ? kRpFocus : colour, false);
  return {a.clicked, a.hovered, m.width};
}

// The heading with its rule under it; its height.
float rp_section_heading(ImDrawList& painter, std::string_view text, float x, float y, float width) {
  const PaintedText m = measure_text(text, 19.5f, GuiFamily::Serif, std::max(width, 10.0f));
  paint_text_outlined(painter, text, x, y, 19.5f, GuiFamily::Serif, kRpFocus, false, std::max(width, 10.0f));
  // The rule spans the real width, while the text is wrapped at 10 points or more. Of the 14
  // points added to the height, 6 lie above the rule and 8 below it.
  paint_rule(painter, x, x + width, y + m.height + 6);
  return m.height + 14;
}

// The label of a value of a settings row by its index in the row's value list.
std::string rp_row_value_label(std::string_view key, std::size_t index, UiLanguage lang) {
  const SettingEntry& row = setting_row(key);
  // The index comes from a replay's header and may lie past this table's end, or its choice may
  // have no label. Both cases fall through to a visible placeholder, such as "?7" for index 7.
  if (index < row.kind.choices.size()) {
    if (auto label = tr_value_label(lang, row, row.kind.choices[index])) return *label;
  }
  return fmt::format("?{}", index);
}

// ---- one row ----

enum class RpAction : std::uint8_t { Watch = 0, Video = 1, Export = 2, Delete = 3 };

// The position is relative to the row's left edge and the top of its button block. The width
// includes the padding around the text, so it is also the width of the clickable box.
struct RpButton {
  RpAction action;
  std::string text;
  bool enabled = true;
  float x = 0, y = 0, w = 0;
};

// The measured contents of one row, with nothing in it tied to a place on the screen. A damaged
// file leaves score and detail empty, and the drawing code tests for that instead of looking at
// the header again.
struct RpRowLayout {
  std::string title, score, subtitle, detail;
  ThemeColour subtitle_colour = kRpSecondary;
  PaintedText title_m, score_m, subtitle_m, detail_m;
  float title_wrap = 40, sub_wrap = 40;
  bool details = true;
  std::vector<RpButton> buttons;
  float line_h = 30.4f;
  std::uint32_t lines = 0;
  float height = 0;
};

// Measures without drawing or registering anything, so it can also run for rows out of sight. The
// cached heights and the drawn rows both come from here and must be asked for with the same
// arguments, or rows would overlap or leave gaps.
RpRowLayout rp_layout_row(const ReplayListEntry& e, UiLanguage lang, float width, bool touch, bool details,
                          bool may_start, bool exporting) {
  RpRowLayout r;
  const ReplayHeader* h = entry_header(e);
  r.details = details;
  // A readable replay without a name shows "-", while a damaged one shows its file name, the one
  // thing still known about it.
  r.title = h ? (h->name.empty() ? std::string("-") : h->name) : e.file_name;
  const float margin = (touch && !details) ? kRpTouchMargin : 0;
  if (h) {
    r.score = group_replay_score(h->score);
    r.score_m = measure_text(r.score, 16, GuiFamily::Proportional);
  }
  // The title wraps before the score and a gap of 16. With width 400, a score 90 wide and the
  // touch margin of 28, the title gets 400 - 106 - 28 = 266 points. The floor of 40 keeps the wrap
  // width positive in a tiny window.
  r.title_wrap = std::max(width - (h ? r.score_m.width + 16 : 0) - margin, 40.0f);
  r.sub_wrap = std::max(width - margin, 40.0f);
  r.title_m = measure_text(r.title, 20, GuiFamily::Serif, r.title_wrap);
  if (h) {
    r.subtitle = replay_subtitle(*h, lang);
  } else {
    r.subtitle = tr(lang, "rp_damaged");
    r.subtitle_colour = kRpError;
  }
  r.subtitle_m = measure_text(r.subtitle, 14, GuiFamily::Proportional, r.sub_wrap);
  if (h && details) {
    const std::string slow = fmt::format("{:.2f}", h->slowdown);
    const std::pair<std::string_view, std::string_view> p[] = {{"file", e.file_name}, {"date", h->date}, {"slow", slow}};
    r.detail = tr_fill(lang, "rp_detail", p);
    r.detail_m = measure_text(r.detail, 13, GuiFamily::Proportional, r.sub_wrap);
  }
  // Without details there are no buttons and lines stays 0, so the button block adds nothing to
  // the height.
  if (details) {
    static constexpr std::string_view kKeys[] = {"rp_watch", "rp_video", "rp_export"};
    for (const ReplayRowButton& b : replay_row_buttons(e, may_start, exporting)) {
      const auto action = static_cast<RpAction>(b.action);
      // Delete must be singled out before the table is read, because kKeys ends at action 2 and
      // Delete is 3.
      r.buttons.push_back({action,
                           action == RpAction::Delete ? fmt::format("{}…", tr(lang, "rp_delete"))
                                                      : std::string(tr(lang, kKeys[b.action])),
                           b.enabled});
    }
    r.line_h = touch ? 48 : 30.4f;
    float taken = 0;
    std::uint32_t on_line = 0;
    r.lines = 1;
    for (auto& b : r.buttons) {
      b.text = fix_ellipsis(b.text);
      const float tw = measure_text(b.text, 16, GuiFamily::Proportional).width;
      b.w = tw + (touch ? 38.4f : 22.4f);
      // A button that does not fit moves to a new line. The on_line test keeps the first button
      // where it is however wide it may be, since otherwise it would leave an empty line above
      // itself.
      if (on_line > 0 && taken + tw + (touch ? 28 : 0) > width) {
        ++r.lines;
        taken = 0;
        on_line = 0;
      }
      b.x = taken;
      b.y = static_cast<float>(r.lines - 1) * r.line_h;
      taken += b.w;
      ++on_line;
    }
  }
  // These terms up to the 4 must agree with the sum for top in rp_draw_row. With title 24,
  // subtitle 17, detail 16 and one line of 30.4, the height is 24 + 12 + 17 + 18 + 4 + 30.4 + 6 =
  // 111.4.
  r.height = r.title_m.height + 10 + 2 + r.subtitle_m.height + (r.detail.empty() ? 0 : r.detail_m.height + 2) + 4 +
             static_cast<float>(r.lines) * r.line_h + 6;
  return r;
}

// Draws one row (interactive unless a modal is up); the action it asks for.
std::optional<RpAction> rp_draw_row(LauncherState& s, ImDrawList& painter, const ReplayListEntry& e, std::size_t index,
                                    const RpRowLayout& r, float x0, float x1, float y, bool interactive,
                                    bool may_start, bool narrow) {
  const FocusTarget target{FocusTarget::Kind::Replay, {}, index};
  const bool touch = rp_touch_layout(s);
  // The top of the button block, built from the same terms as the height in rp_layout_row. A
  // change to one spacing has to be made in both places.
  const float top = y + r.title_m.height + 10 + 2 + r.subtitle_m.height + (r.detail.empty() ? 0 : r.detail_m.height + 2) + 4;
  // The buttons take the pointer before the row under them.
  std::optional<RpAction> clicked;
  // Remembered from this first pass because the buttons are painted in a second one, after the
  // row's highlight, which would otherwise cover them.
  std::vector<bool> hovered(r.buttons.size(), false);
  for (std::size_t i = 0; i < r.buttons.size(); ++i) {
    const RpButton& b = r.buttons[i];
    // The id holds the row index and the action, so equal captions in different rows do not share
    // one interaction state.
    const std::string id = fmt::format("rp row {} button {}", index, static_cast<int>(b.action));
    const AreaState a = interact_area(ImGui::GetID(id.c_str()), x0 + b.x, top + b.y, x0 + b.x + b.w, top + b.y + r.line_h,
                                      interactive && b.enabled);
    hovered[i] = a.hovered;
    if (a.clicked) clicked = b.action;
  }
  bool activated = false;
  // Under a modal the row registers no focus target, so neither the pointer nor the keys can
  // activate it.
  if (interactive) {
    const AreaState a = focus_target_widget(s, painter, {x0 - kRpMarkerRoom, y, x1, y + r.height}, target);
    activated = a.clicked;
    // Step 0 means the row was activated by the keys. Any other step is taken as well but has no
    // effect on a row.
    if (auto step = take_focus_action(s, target); step && *step == 0) activated = true;
    if (a.hovered && touch) s.hover = target;
  }
  // The outlined look belongs to key navigation. With the pointer or touch the focused row keeps
  // its plain title.
  const bool focused = interactive && is_focused(s, target) && s.focus_mode == FocusMode::Keys;
  const ThemeColour title_colour = focused ? kRpFocus : kRpNormal;
  if (focused) {
    paint_text_outlined(painter, r.title, x0, y, 20, GuiFamily::Serif, title_colour, false, r.title_wrap);
  } else {
    paint_text(painter, r.title, x0, y, 20, GuiFamily::Serif, title_colour, r.title_wrap);
  }
  const float right = x1 - (touch && !r.details ? kRpTouchMargin : 0);
  if (!r.score.empty()) {
    paint_text_shadowed(painter, r.score, right - r.score_m.width, y + 2, 16, GuiFamily::Proportional, title_colour);
  }
  float ty = y + r.title_m.height + 10 + 2;
  paint_text(painter, r.subtitle, x0, ty, 14, GuiFamily::Proportional, r.subtitle_colour, r.sub_wrap);
  ty += r.subtitle_m.height;
  if (!r.detail.empty()) {
    paint_text(painter, r.detail, x0, ty + 2, 13, GuiFamily::Proportional, kRpInfo, r.sub_wrap);
  }
  for (std::size_t i = 0; i < r.buttons.size(); ++i) {
    const RpButton& b = r.buttons[i];
    // Colours are chosen in order of strength: the action gives the base colour, hovering replaces
    // it, and a disabled button stays dim even if its area reports hovering.
    ThemeColour c = b.action == RpAction::Watch ? kRpNormal : b.action == RpAction::Delete ? kRpError : kRpSecondary;
    if (!b.enabled) {
      c = kRpDisabled;
    } else if (hovered[i]) {
      c = kRpFocus;
      if (touch) {
        painter.AddRectFilled(ImVec2(x0 + b.x - 14, top + b.y + 4), ImVec2(x0 + b.x + b.w + 14, top + b.y + r.line_h - 4),
                              theme_colour(kRpTouchBackdrop), 6);
      }
    }
    const PaintedText m = measure_text(b.text, 16, GuiFamily::Proportional);
    paint_text_shadowed(painter, b.text, x0 + b.x + (b.w - m.width) / 2, top + b.y + (r.line_h - m.height) / 2, 16,
                        GuiFamily::Proportional, c);
  }
  if (touch && !r.details) paint_cursor_mark(painter, x1 - 6, y + r.height / 2, 20, kRpSecondary);
  // A button's click wins over the row's own activation, so pressing Delete cannot also start the
  // replay.
  if (clicked) return clicked;
  // Activating the row itself means Watch, provided the replay is readable and play is allowed. On
  // a narrow touch list it yields no action, and watching goes through the button of the expanded
  // row.
  if (activated && may_start && entry_header(e) && !narrow) return RpAction::Watch;
  return std::nullopt;
}

// ---- the toolbar ----

void rp_set_order(LauncherState& s, ReplaysTabState& t, bool by_score) {
  // Choosing the current order again must not raise the generation, which would throw away the
  // measured row heights for nothing.
  if (t.sort_by_score == by_score) return;
  // The order is stored even when no list is cached, because the next scan sorts by this flag.
  t.sort_by_score = by_score;
  if (s.replays_cached) {
    sort_replays(t.replays, by_score);
    // Row heights are kept by position, so a new order makes them stale. The generation is part of
    // their cache key and forces a new measurement.
    ++t.list_generation;
  }
}

// The tab's notice when a control found no dialog program.
void rp_no_dialog(LauncherState& s, UiLanguage lang) { s.replays_notice = {1, std::string(tr(lang, "dialog_missing"))}; }

void rp_import(LauncherState& s, UiLanguage lang) {
  if (!s.dialogs) return;
  // Asked before opening, so a system without a usable dialog gives a notice instead of a control
  // that seems to do nothing.
  if (!dialog_can_open(s, {FocusTarget::Kind::Action, "rp_import", 0})) return rp_no_dialog(s, lang);
  static constexpr std::string_view kExt[] = {"rpy", "RPY"};
  FileDialog d = dialog_with_filter(FileDialog{std::string(tr(lang, "rp_import")), {}, std::nullopt, {}}, "rpy", kExt);
  const auto picked = s.dialogs->open_files(d);
  // A cancelled dialog returns no files and leaves the present notice untouched.
  if (picked.empty()) return;
  import_replays(s, picked, lang);
}

// Returns its fixed height whether or not it is interactive, so opening a modal does not shift the
// list.
float rp_toolbar(LauncherState& s, ReplaysTabState& t, ImDrawList& painter, float x0, float x1, float y,
                 UiLanguage lang, bool interactive) {
  // The whole toolbar is a single focus target: sideways steps change the sort order and
  // activation starts the import.
  const FocusTarget sort{FocusTarget::Kind::Choice, "rp_sort", 0};
  bool row_focused = false;
  const std::string import_text = fix_ellipsis(tr(lang, "rp_import"));
  const std::string_view refresh_text = tr(lang, "rp_refresh");
  const PaintedText im = measure_text(import_text, 17, GuiFamily::Serif);
  const float ty = y + (kRpToolbarHeight - im.height) / 2;
  // The buttons and the selector come before the row's own area so that they take the pointer.
  const float refresh_x = x0 + im.width + kRpButtonGap;
  const PaintedText rm = measure_text(refresh_text, 17, GuiFamily::Serif);
  const float sel_x = refresh_x + rm.width + kRpButtonGap;
  row_focused = interactive && s.focus_mode == FocusMode::Keys && s.focus && *s.focus == sort;
  // The row's highlight goes under its texts, though it is registered after them.
  painter.ChannelsSplit(2);
  // Channel 1 holds the texts and channel 0 the highlight. Merging puts channel 0 underneath,
  // whatever the order of the calls.
  painter.ChannelsSetCurrent(1);
  const auto imp = rp_text_button(painter, "rp toolbar import", import_text, x0, ty, 17, GuiFamily::Serif, kRpNormal,
                                  row_focused, interactive);
  const auto ref = rp_text_button(painter, "rp toolbar refresh", refresh_text, refresh_x, ty, 17, GuiFamily::Serif,
                                  kRpNormal, false, interactive);
  ValueChooser chooser{ValueChooser::Kind::Options,
                       {std::string(tr(lang, "rp_sort_date")), std::string(tr(lang, "rp_sort_score"))},
                       t.sort_by_score ? 1u : 0u, {}, {}, 0};
  SelectorStyle style;
  style.touch = rp_touch_layout(s);
  style.align_right = true;
  SelectorAction picked;
  // The selector is left out when fewer than 40 points remain for it. The order can still be
  // changed by keys, as that is handled below without it.
  if (sel_x + 40 < x1) {
    picked = selector_row(painter, ImGui::GetID("rp toolbar sort"), sel_x, y, x1, y + kRpToolbarHeight, chooser,
                          row_focused, style);
  }
  painter.ChannelsSetCurrent(0);
  if (interactive) (void)focus_target_widget(s, painter, {x0 - kRpMarkerRoom, y, x1, y + kRpToolbarHeight}, sort);
  painter.ChannelsMerge();
  if (!interactive) return kRpToolbarHeight;
  // The toolbar runs before the scan in replays_tab, so Refresh takes effect within the same
  // frame.
  if (ref.clicked) s.replays_cached = false;
  if (picked.kind == SelectorAction::Kind::Pick) rp_set_order(s, t, picked.index == 1);
  // The sign alone decides: a positive step selects score and a negative one date. Repeating a
  // step therefore stays at that end and does not wrap around.
  if (picked.kind == SelectorAction::Kind::Step && picked.step != 0) rp_set_order(s, t, picked.step > 0);
  const auto step = take_focus_action(s, sort);
  if (step && *step != 0) rp_set_order(s, t, *step > 0);
  if (imp.clicked || (step && *step == 0)) rp_import(s, lang);
  return kRpToolbarHeight;
}

// ---- the notice ----

// The notice's place, kept when there is no notice: one line at least, so that a notice of one
// line (most of them) appears without moving the rows under the pointer that asked for it.
float rp_notice(LauncherState& s, ImDrawList& painter, float x0, float y, float w) {
  // The line height is measured from a sample with an ascender and a descender, so it does not
  // depend on the notice's own letters.
  const float line = measure_text("Ag", 14, GuiFamily::Proportional).height;
  if (s.replays_notice.text.empty()) return line + 6;
  const ThemeColour c = s.replays_notice.kind == 1 ? kRpError : kRpInfo;
  const PaintedText m = paint_text_shadowed(painter, tilde_paths_in_text(s.replays_notice.text, s.env), x0, y, 14,
                                            GuiFamily::Proportional, c, std::max(w, 10.0f));
  return std::max(m.height, line) + 6;
}

// ---- the delete confirmation ----

struct RpModalFrame {
  float x0, y0, x1, y1;
};

// True in the frame in which the left button goes down outside the frame. A press exactly on the
// edge counts as inside.
bool rp_clicked_outside(const RpModalFrame& f) {
  if (!ImGui::IsMouseClicked(0)) return false;
  const ImVec2 p = ImGui::GetIO().MousePos;
  return p.x < f.x0 || p.x > f.x1 || p.y < f.y0 || p.y > f.y1;
}

// Must be called with pending_delete set, since it is dereferenced at once. Either answer clears
// it, which closes the modal.
void rp_delete_confirmation(LauncherState& s, ReplaysTabState& t, ImDrawList& painter, const ScreenRect& area,
                            UiLanguage lang) {
  const std::string file = utf8_lossy(t.pending_delete->filename().native());
  const std::string text = tab_text_filled(lang, "rp_delete_confirm", "file", file);
  // At most 460 points wide with 8 left free on each side: an area of 800 gives 460, and one of
  // 400 gives 384.
  const float w = std::min(area.width() - 16, 460.0f), pad = 20;
  const PaintedText m = measure_text(text, 16, GuiFamily::Proportional, w - 2 * pad);
  const float h = pad + m.height + 12 + 40 + pad;
  // When the box is taller than the area it starts at the top edge, so its text stays readable
  // from the beginning.
  const float x0 = area.x0 + (area.width() - w) / 2, y0 = area.y0 + std::max((area.height() - h) / 2, 0.0f);
  const RpModalFrame f{x0, y0, x0 + w, y0 + h};
  painter.AddRectFilled(ImVec2(f.x0, f.y0), ImVec2(f.x1, f.y1), theme_colour(palette::kPanelFill), 6);
  painter.AddRect(ImVec2(f.x0, f.y0), ImVec2(f.x1, f.y1), theme_colour(palette::kEdgeInner), 6, 0, 2 * pixel_size());
  paint_text(painter, text, x0 + pad, y0 + pad, 16, GuiFamily::Proportional, kRpNormal, w - 2 * pad);
  const float by = y0 + pad + m.height + 12;
  const FocusTarget del{FocusTarget::Kind::Action, "rp_delete", 0}, cancel{FocusTarget::Kind::Action, "cancel", 0};
  const std::string_view del_text = tr(lang, "rp_delete"), cancel_text = tr(lang, "cancel");
  const float dw = measure_text(del_text, 17, GuiFamily::Serif).width + 24;
  const float cw = measure_text(cancel_text, 17, GuiFamily::Serif).width + 24;
  // The toolbar and the rows register no targets while the modal is up, so these two take their
  // place for the keys.
  const AreaState da = focus_target_widget(s, painter, {x0 + pad, by, x0 + pad + dw, by + 40}, del);
  const AreaState ca = focus_target_widget(s, painter, {x0 + pad + dw + 24, by, x0 + pad + dw + 24 + cw, by + 40}, cancel);
  const bool df = da.hovered || is_focused(s, del), cf = ca.hovered || is_focused(s, cancel);
  paint_text_outlined(painter, del_text, x0 + pad + 12, by + 8, 17, GuiFamily::Serif, df ? kRpFocus : kRpError, false);
  paint_text_outlined(painter, cancel_text, x0 + pad + dw + 36, by + 8, 17, GuiFamily::Serif, cf ? kRpFocus : kRpNormal,
                      false);
  const auto dstep = take_focus_action(s, del);
  const auto cstep = take_focus_action(s, cancel);
  if (da.clicked || (dstep && *dstep == 0)) {
    // The file is deleted before pending_delete is reset, because the path lives in it. The
    // result, good or bad, becomes the notice.
    s.replays_notice = delete_replay_file(*t.pending_delete, replay_folder(s.store), lang);
    t.pending_delete.reset();
    // The list has already been drawn in this frame, so the new scan happens in the next one. It
    // is asked for even after a failure, as the folder may have changed.
    s.replays_cached = false;
    // The delete target is gone with the modal, so the focus moves to the toolbar, which is there
    // even when the list has become empty.
    s.focus = FocusTarget{FocusTarget::Kind::Choice, "rp_sort", 0};
    return;
  }
  if (ca.clicked || (cstep && *cstep == 0) || rp_clicked_outside(f)) {
    t.pending_delete.reset();
    s.focus = FocusTarget{FocusTarget::Kind::Choice, "rp_sort", 0};
  }
}

// Accepts direct children alone: a file in a subfolder has another parent and fails the
// comparison. An error at any step counts as no.
bool rp_is_regular_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is seen as a link and refused, even if it
  // points to a regular file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::error_code ec;
  // Both folders are resolved before comparing, so two spellings such as "/a/replay" and
  // "/a/./replay" count as the same place. The file's own name stays out of this, so that a link
  // in it is not followed.
  const auto parent = std::filesystem::weakly_canonical(path.parent_path(), ec);
  if (ec) return false;
  const auto base = std::filesystem::weakly_canonical(folder, ec);
  return !ec && parent == base;
}

// A worker told to stop ends within moments; waiting for it (a little) keeps it from running on
// into the program's exit.
void stop_video_export(const VideoExportHandle& h) {
  // The flag is a request. The loop then looks for a result up to 300 times at 10 ms apart, about
  // 3 seconds, and returns even if none has come.
  h.cancel->store(true);
  for (int i = 0; i < 300; ++i) {
    {
      // The inner block releases the mutex before sleeping, so the worker can store its result in
      // the meantime.
      std::lock_guard lock(h.job->mutex);
      if (h.job->result) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// Reached with a handle still inside when no new tab state has taken the export back, so the
// worker is stopped here.
CarriedVideoExport::~CarriedVideoExport() {
  if (handle) stop_video_export(*handle);
}

// With a carrier present the export goes on and merely changes its holder. Without one nobody
// could follow it any longer, so it is stopped, which may block for the time stop_video_export
// waits.
ReplaysTabState::~ReplaysTabState() {
  if (!export_job) return;
  if (carry) {
    carry->handle = std::move(export_job);
    return;
  }
  stop_video_export(*export_job);
}

ReplaysTabState& replays_tab_state(LauncherState& s) {
  if (!s.replays_tab) {
    s.replays_tab = std::make_shared<ReplaysTabState>();
    s.replays_tab->carry = s.carried_export;
    // The exchange empties the carrier, so its destructor will not stop an export that now belongs
    // to the tab.
    if (s.carried_export) s.replays_tab->export_job = std::exchange(s.carried_export->handle, std::nullopt);
  }
  return *s.replays_tab;
}

// Reads the state without creating it, unlike replays_tab_state, so it can be asked before the tab
// was ever shown.
bool replays_modal_open(const LauncherState& s) {
  return s.replays_tab && (s.replays_tab->pending_delete || s.replays_tab->video_dialog);
}

// Closes the modal without carrying out its action. Nothing happens before the tab has a state,
// and the focus then stays where it is.
void close_replays_modal(LauncherState& s) {
  if (!s.replays_tab) return;
  if (s.replays_tab->video_dialog) {
    s.replays_tab->video_dialog.reset();
  } else {
    s.replays_tab->pending_delete.reset();
  }
  // The modal's targets go with it: the keys go on from the toolbar.
  s.focus = FocusTarget{FocusTarget::Kind::Choice, "rp_sort", 0};
}

std::string group_replay_score(std::uint64_t v) {
  std::string digits = std::to_string(v), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits still to come is a multiple of three. 1234567 has
    // 6 left at i = 1 and 3 left at i = 4, giving 1,234,567. The i > 0 test keeps 123456 from
    // starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string replay_subtitle(const ReplayHeader& h, UiLanguage lang) {
  // The stage is optional in the header, and a replay without one shows "-" so the parts keep
  // their places.
  const std::string stage = h.stage ? rp_row_value_label("stage", *h.stage, lang) : std::string("-");
  std::string text = fmt::format("{} · {} · {}", rp_row_value_label("player", h.player, lang),
                                 rp_row_value_label("rank", h.rank, lang), stage);
  if (h.practice) text = fmt::format("{} · {}", text, tr(lang, "rp_practice"));
  return text;
}

// The numbers are the values of RpAction and must follow that enum, since rp_layout_row casts them
// back.
std::vector<ReplayRowButton> replay_row_buttons(const ReplayListEntry& e, bool may_start, bool exporting) {
  // A damaged file can neither be played nor exported here, so deleting it is all that is offered.
  if (!entry_header(e)) return {{3, true}};
  // A second video export cannot start while one runs. Copying and deleting need no game start, so
  // they stay enabled.
  return {{0, may_start}, {1, may_start && !exporting}, {2, true}, {3, true}};
}

bool replay_start_allowed(const LauncherState& s) { return play_allowed_cached(s); }

ReplaysNotice delete_replay_file(const std::filesystem::path& path, const std::optional<std::filesystem::path>& folder,
                                 UiLanguage lang) {
  const std::string file = utf8_lossy(path.filename().native());
  // Only a regular file that sits in the replay folder itself is removed: a name that became a
  // link, or a path from elsewhere, is refused.
  struct stat st {};
  // Checked first so that a file already gone is reported with the system's own message and not as
  // a file from elsewhere.
  if (::lstat(path.c_str(), &st) != 0) return {1, fmt::format("{}: {}", utf8_lossy(path.native()), std::strerror(errno))};
  if (!folder || !rp_is_regular_inside(path, *folder)) {
    return {1, fmt::format("{}: {}", utf8_lossy(path.native()), "not a replay file in the replay folder")};
  }
  // The replay folder is the save folder's "replay": another running copy's folder keeps its files.
  if (auto refused = save_folder_refusal_notice(folder->parent_path(), lang)) return {1, std::move(*refused)};
  if (::unlink(path.c_str()) != 0) {
    return {1, fmt::format("{}: {}", utf8_lossy(path.native()), std::strerror(errno))};
  }
  // Kind 0 marks plain information, while the failures above use kind 1, which rp_notice paints in
  // the error colour.
  return {0, tab_text_filled(lang, "rp_deleted", "file", file)};
}

void watch_replay(LauncherState& s, const std::filesystem::path& path) {
  SettingSlot& slot = find_slot(s.store, "replay");
  // A full copy of the slot, made before the change, since slot is a reference and would show the
  // new value afterwards.
  const SettingSlot before = slot;
  set_current_value(slot, parse_value_of_kind(slot.entry->kind.tag, utf8_lossy(path.native())));
  // Keeps the slot's value as it stands after parsing. end_watched_start compares against exactly
  // this, so comparing with the raw path could miss.
  if (s.carried_watch) s.carried_watch->start = WatchedStart{before, slot.current};
}

void end_watched_start(LauncherState& s) {
  if (!s.carried_watch) return;
  // Taking the record out makes the restoration happen once; a second call finds nothing and
  // changes nothing.
  const auto start = std::exchange(s.carried_watch->start, std::nullopt);
  if (!start) return;
  // The failure screen's store came from the failed start's configuration, which still names
  // the watched replay: left as it is, every later Play would start that replay again. A value
  // that is not the watched one is the player's own and stays.
  SettingSlot& slot = find_slot(s.store, "replay");
  if (slot.current == start->watched) slot = start->before;
}

// Hands the pending key action to the control it was meant for and clears it, so it cannot fire
// twice. Callers must tell an empty result, meaning no action, from a step of 0, which means
// activation.
std::optional<std::int32_t> take_focus_action(LauncherState& s, const FocusTarget& t) {
  if (!s.pending_target || !(*s.pending_target == t)) return std::nullopt;
  s.pending_target.reset();
  return std::exchange(s.pending_step, 0);
}

std::string tab_text_filled(UiLanguage lang, std::string_view key, std::string_view name, std::string_view value) {
  const std::pair<std::string_view, std::string_view> p[] = {{name, value}};
  return tr_fill(lang, key, p);
}

float label_job(ImDrawList& painter, std::string_view text, float x, float y, float width) {
  return paint_text(painter, text, x, y, 14, GuiFamily::Proportional, kRpEmpty, std::max(width, 10.0f)).height;
}

// Returns a Play action in the frame in which a replay is chosen for watching, and nothing
// otherwise. The order of the parts matters, as earlier ones change state that later ones read.
std::optional<AppAction> replays_tab(LauncherState& s, ImDrawList& painter, const ScreenRect& area, UiLanguage lang) {
  ReplaysTabState& t = replays_tab_state(s);
  // Read once at the start, so a modal opened by a row in this frame blocks the other controls
  // from the next frame on.
  const bool modal = t.pending_delete || t.video_dialog;
  const float x0 = area.x0, x1 = area.x1, w = area.width();
  float y = area.y0;
  y += rp_toolbar(s, t, painter, x0, x1, y, lang, !modal);
  // An ended export becomes the notice before the notice is drawn.
  settle_replay_export(s, t, lang);
  // A copy, compared at the end of the frame to find out whether a control has replaced the notice
  // after it was drawn.
  const ReplaysNotice drawn_notice = s.replays_notice;
  y += rp_notice(s, painter, x0, y, w);
  y += draw_replay_export_progress(s, t, painter, x0, x1, y, lang, !modal);

  // The list: scanned only on entry, import, delete and Refresh.
  const auto folder = replay_folder(s.store);
  if (!s.replays_cached) {
    t.replays = folder ? scan_replays(*folder) : std::vector<ReplayListEntry>{};
    sort_replays(t.replays, t.sort_by_score);
    s.replays_cached = true;
    ++t.list_generation;
  }
  const std::string count = std::to_string(t.replays.size());
  y += rp_section_heading(painter, fmt::format("{} · {}", tr(lang, "tab_replays"), count), x0, y, w);

  const float list_top = y, list_bottom = area.y1;
  // The choice is kept until the end, so the frame is drawn in full before the replay setting
  // changes and Play is returned.
  std::optional<std::filesystem::path> watch;
  if (t.replays.empty()) {
    const std::string dir = folder ? tilde_path(utf8_lossy(folder->native()), s.env) : std::string();
    paint_text(painter, tab_text_filled(lang, "rp_none", "dir", dir), x0, y, 14, GuiFamily::Proportional, kRpEmpty,
               std::max(w, 10.0f));
  } else if (list_bottom > list_top) {
    const bool may_start = replay_start_allowed(s);
    const bool touch = rp_touch_layout(s);
    const bool narrow = touch && w < kRpNarrow;
    const bool exporting = t.export_job.has_value();
    // The wheel over the list scrolls it; the focused row is kept in sight.
    if (!modal && ImGui::IsMouseHoveringRect(ImVec2(x0, list_top), ImVec2(x1, list_bottom), false)) {
      t.scroll -= ImGui::GetIO().MouseWheel * 60;
    }
    ImGui::PushClipRect(ImVec2(x0 - 4, list_top), ImVec2(x1 + 4, list_bottom), true);
    float ry = list_top - t.scroll, content = 0;
    // Without a focused row this is the list's size, an index no row has, so no row counts as
    // selected.
    const std::size_t selected_at =
        s.focus && s.focus->kind == FocusTarget::Kind::Replay ? s.focus->index : t.replays.size();
    // Names what the row heights depend on. The selection counts on a narrow list alone, where it
    // decides which row is expanded. On a wide list it is written as 0, so moving the focus does
    // not measure all rows again.
    const std::string key = fmt::format("{} {} {} {} {} {} {} {}", t.list_generation, w, touch, narrow ? selected_at : 0,
                                        may_start, exporting, static_cast<int>(lang), t.replays.size());
    if (key != t.row_heights_key || t.row_heights.size() != t.replays.size()) {
      t.row_heights.clear();
      for (std::size_t i = 0; i < t.replays.size(); ++i) {
        t.row_heights.push_back(
            rp_layout_row(t.replays[i], lang, w, touch, !narrow || i == selected_at, may_start, exporting).height);
      }
      t.row_heights_key = key;
    }
    for (std::size_t i = 0; i < t.replays.size(); ++i) {
      const ReplayListEntry& e = t.replays[i];
      const FocusTarget target{FocusTarget::Kind::Replay, {}, i};
      const bool selected = i == selected_at;
      const bool details = !narrow || selected;
      const float row_h = t.row_heights[i];
      if (selected && s.scroll_to_focus) {
        // ry was fixed from the old scroll, so this moves the rows in the next frame. For a list
        // from 100 to 600, a row at 80 scrolls back by 20, and a row at 560 with height 100
        // scrolls on by 60.
        if (ry < list_top) t.scroll -= list_top - ry;
        if (ry + row_h > list_bottom) t.scroll += ry + row_h - list_bottom;
      }
      // Rows out of sight are not laid out or drawn, which keeps long lists cheap. Their cached
      // heights still advance the position below.
      if (ry + row_h >= list_top && ry <= list_bottom) {
        const RpRowLayout r = rp_layout_row(e, lang, w, touch, details, may_start, exporting);
        const auto action = rp_draw_row(s, painter, e, i, r, x0, x1, ry, !modal, may_start, narrow);
        if (action) {
          switch (*action) {
            case RpAction::Watch:
              // Tested again although the row has checked it, so a start never rests on the button
              // state alone.
              if (may_start && entry_header(e)) watch = e.path;
              break;
            case RpAction::Video:
              if (may_start && entry_header(e) && !exporting) open_video_dialog(s, e.path);
              break;
            case RpAction::Export:
              if (!s.dialogs) break;
              if (!dialog_can_open(s, target)) {
                rp_no_dialog(s, lang);
              } else {
                auto picked = s.dialogs->pick_folder(FileDialog{std::string(tr(lang, "rp_export")), {}, std::nullopt, {}});
                if (picked) {
                  auto copied = copy_replay_into(e.path, *picked);
                  s.replays_notice = copied ? ReplaysNotice{0, tab_text_filled(lang, "rp_exported", "path",
                                                                         utf8_lossy(copied->native()))}
                                            : ReplaysNotice{1, tab_text_filled(lang, "rp_export_failed", "err", copied.error())};
                }
              }
              break;
            case RpAction::Delete:
              // Nothing is deleted yet: the path opens the confirmation, which is drawn later in
              // this frame.
              t.pending_delete = e.path;
              // The focus starts on cancel, so pressing the activation key again by reflex keeps
              // the file.
              s.focus = FocusTarget{FocusTarget::Kind::Action, "cancel", 0};
              break;
          }
        }
      } else if (!modal) {
        s.targets.push_back(target);  // still reachable by keys
        // An empty area goes in with each such target, so the two lists stay the same length and
        // their entries keep matching.
        s.target_areas.emplace_back();
      }
      ry += row_h;
      content += row_h;
    }
    ImGui::PopClipRect();
    // One clamp after the loop covers the wheel, the focus scroll and a list that has become
    // shorter. Content of 900 in a view of 500 allows 0 to 400, and content that fits allows 0
    // alone.
    t.scroll = std::clamp(t.scroll, 0.0f, std::max(content - (list_bottom - list_top), 0.0f));
  }

  // Drawn after the clip rectangle is popped and on the foreground list, so the modal lies over
  // the rows and is not cut off at the list's edges.
  if (t.pending_delete) {
    rp_delete_confirmation(s, t, *ImGui::GetForegroundDrawList(), area, lang);
  } else if (t.video_dialog) {
    video_export_dialog(s, t, *ImGui::GetForegroundDrawList(), area, lang);
  }
  // A notice set by a control of this frame is drawn by the next one, which must not wait for
  // the pointer to move.
  if (s.replays_notice.kind != drawn_notice.kind || s.replays_notice.text != drawn_notice.text) s.wants_frame_in = 0;
  if (watch) {
    watch_replay(s, *watch);
    return AppAction{AppAction::Kind::Play};
  }
  return std::nullopt;
}

}  // namespace yvex
