/*
 * Draws one frame of the launcher and returns the action it led to, if any. Input is settled
 * first: dropped files, focus mode, Escape for an open Replays dialog, then key navigation over
 * the controls recorded in the last frame. After that the target list is emptied and refilled as
 * the controls are drawn, from the header down to the tab body. The window height picks one of
 * three header layouts, and the help line and hints are placed from the bottom up, leaving the
 * body what remains. Screens other than the main one go to the start panel.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include <yvex/fatal.hpp>
#include <yvex/text.hpp>

#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"
#include "yvex_ui/wrap.hpp"

namespace yvex {

namespace {

constexpr std::string_view kVersion = "0.1.6";
constexpr ThemeColour kHeading{252, 252, 252, 255}, kHelp{182, 174, 191, 255}, kDeviceWord{154, 147, 166, 255},
    kPlayOff{95, 88, 102, 255}, kPlayTouchBand{44, 24, 27, 255}, kFolderPath{182, 174, 191, 255},
    kStatusFound{140, 134, 152, 255}, kStatusMissing{236, 192, 195, 255}, kOtherTab{154, 147, 166, 255},
    kUnderline{202, 194, 209, 255};

// Key caps and the hint row describe keyboard use, so touch mode and touch devices do without
// them. The help line then moves down into the freed space.
bool hints_hidden(const LauncherState& s) { return s.focus_mode == FocusMode::Touch || s.touch_device; }

std::string version_text(UiLanguage lang) {
  const std::pair<std::string_view, std::string_view> p[] = {{"version", kVersion}};
  return tr_fill(lang, "version", p);
}

// Filled in two steps: the version phrase is translated first, then set into the caption as its
// own "version" value.
std::string caption_text(UiLanguage lang) {
  const std::string v = version_text(lang);
  const std::pair<std::string_view, std::string_view> p[] = {{"version", v}};
  return tr_fill(lang, "launcher_caption", p);
}

// The control the help line speaks of, when it is one of the controls drawn: the focus kept
// from another tab describes nothing the player sees.
std::optional<FocusTarget> help_target(const LauncherState& s, std::span<const FocusTarget> drawn) {
  std::optional<FocusTarget> t;
  if (s.focus_mode == FocusMode::Keys || s.focus_mode == FocusMode::Touch || s.touch_device) {
    t = s.focus;
  } else if (s.focus_mode == FocusMode::Pointer && s.last_hover) {
    // The hover of the current frame is not known yet when the help line is laid out, since
    // update_focus_mode clears it, so the one kept by hover_changed is used. It is an optional
    // inside an optional: the outer one tells whether a hover was ever recorded, the inner whether
    // a control was under the pointer.
    t = *s.last_hover;
  }
  if (t && std::find(drawn.begin(), drawn.end(), *t) == drawn.end()) t.reset();
  return t;
}

}  // namespace

// The lower bound belongs to the taller class: 419 is compact, 420 to just under 800 is medium,
// and 800 is tall.
LayoutClass layout_class(float height) {
  if (height < 420) return LayoutClass::Compact;
  if (height < 800) return LayoutClass::Medium;
  return LayoutClass::Tall;
}

// Fits the column to the widest piece that cannot be wrapped, within limits taken from the content
// width cw. For cw 600 the base is 252; a widest piece of 250 asks for 274, which stands because
// the cap is 300.
float label_column_width(const SettingsStore& store, UiLanguage language, float cw) {
  float widest = 0;
  bool any = false;
  for (const auto& slot : store.slots) {
    // Hidden developer settings must not widen the column for rows that are not shown.
    if (!store.show_developer && slot.entry->flags.developer) continue;
    any = true;
    const auto texts = entry_texts(store.slots, slot.entry->key, language);
    // The label's unbreakable pieces: words, and phrases where a label has no spaces.
    for (std::string_view piece : yvex_ui::wrap_lines_trimmed(texts.label)) {
      widest = std::max(widest, measure_text(piece, 19.5f, GuiFamily::Serif).width);
    }
  }
  const float base = std::min(0.42f * cw, 262.0f);
  // With no visible setting the base alone counts, with a floor of 24. The cap of half the content
  // width comes last and wins over both.
  const float w = any ? std::max(widest + 24, base) : std::max(base, 24.0f);
  return std::min(w, 0.5f * cw);
}

std::string help_line(const LauncherState& s, const FocusTarget& t, UiLanguage lang) {
  using K = FocusTarget::Kind;
  std::string text;
  switch (t.kind) {
    // Play's line also describes the open tab, but a missing game folder comes first because it
    // has to be settled before playing.
    case K::Play:
      if (!game_folder_ok(s)) {
        text = tr(lang, "select_folder_first");
      } else if (s.tab == LauncherTab::Statistics) {
        text = tr(lang, "help_tab_stats");
      } else if (s.tab == LauncherTab::Replays) {
        text = tr(lang, "help_tab_replays");
      } else {
        text = tr(lang, "help_play");
      }
      break;
    case K::Folder: text = entry_texts(s.store.slots, "game_dir", lang).help; break;
    case K::Row:
      (void)find_slot(s.store, t.text);  // a key without a slot is a broken invariant
      text = entry_texts(s.store.slots, t.text, lang).help;
      break;
    case K::Developer: text = tr(lang, "developer_hint"); break;
    case K::Reset: text = tr(lang, "help_reset"); break;
    case K::SavesExport:
    case K::SavesImport: text = tr(lang, "saves_hint"); break;
    case K::SavesCfg: text = tr(lang, "saves_port_cfg_hint"); break;
    case K::Action:
    // The text of these targets doubles as the translation key of their help.
    case K::Pack: text = tr(lang, t.text); break;
    case K::Choice: text = t.text == "rp_sort" ? tr(lang, "rp_hint") : tr(lang, t.text); break;
    case K::Replay: text = tr(lang, "rp_hint"); break;
    case K::Back: text = tr(lang, "help_error_back"); break;
    case K::Exit: text = tr(lang, "help_error_quit"); break;
  }
  // A first word with a full stop (port.cfg) keeps its case.
  const std::string_view trimmed = trim_unicode(text);
  std::size_t end = 0;
  while (end < trimmed.size()) {
    const auto c = decode_utf8_at(trimmed, end);
    if (c.len != 0 && is_unicode_space(c.cp)) break;
    // An undecodable byte reports length 0; stepping over it as one byte keeps the loop moving to
    // its end.
    end += c.len == 0 ? 1 : c.len;
  }
  if (trimmed.substr(0, end).find('.') != std::string_view::npos) return text;
  return capitalize_first(text);
}

bool draw_play_bar(LauncherState& s, ImDrawList& painter, const ScreenRect& label, const ScreenRect& band,
                   UiLanguage lang) {
  const FocusTarget play = FocusTarget::of(FocusTarget::Kind::Play);
  // Once keys are in use, even a touch device drops the touch look, so the key highlight is what
  // marks the bar.
  const bool touch_style = (s.focus_mode == FocusMode::Touch || s.touch_device) && s.focus_mode != FocusMode::Keys;
  const bool enabled = play_allowed_cached(s);
  if (enabled && touch_style) {
    painter.AddRectFilled(ImVec2(band.x0, band.y0), ImVec2(band.x1, band.y1), theme_colour(kPlayTouchBand));
  }
  // Registered even while Play is disabled, so the keys can still reach it and the help line can
  // say what is needed. The click is discarded in that case by the early return.
  const AreaState a = focus_target_widget(s, painter, band, play);
  const std::string text = fix_ellipsis(tr(lang, "play"));
  if (!enabled) {
    target_label(painter, label, text, 28, GuiFamily::Serif, kPlayOff, false);
    return false;
  }
  const bool halo = (s.focus_mode == FocusMode::Keys && s.focus == play) || is_focused(s, play) || touch_style;
  target_label(painter, label, text, 28, GuiFamily::Serif, kHeading, halo);
  return a.clicked;
}

// Draws the label, path and status, and opens the folder picker. The clicked argument carries a
// click on the surrounding row, which the caller has already registered as a focus target.
void draw_game_folder_panel(LauncherState& s, ImDrawList& painter, const ScreenRect& r, UiLanguage lang, bool clicked) {
  const bool focused = is_focused(s, FocusTarget::of(FocusTarget::Kind::Folder));
  const ThemeColour text_colour = focused ? palette::kTextFocus : palette::kTextNormal;
  const float W = r.width();
  float lw = 0;
  // Below 480 there is no room for a label, so lw stays 0 and the path starts at the left edge.
  if (W >= 480) {
    const float cap = std::min(0.3f * W, 262.0f);
    // A settings column taking more than half the row is replaced by the cap: with W 600 and a
    // column of 310, 620 exceeds 600 and the label gets 180.
    lw = (2 * s.label_column_width > W || s.medium_layout) ? cap : s.label_column_width;
  }
  if (lw > 0) {
    std::string label(tr(lang, "game_folder"));
    // Peels off one trailing mark per pass, either a one-byte colon or the whole three-byte
    // sequence, so no partial UTF-8 is left behind: "Folder::" ends as "Folder".
    for (;;) {
      if (!label.empty() && label.back() == ':') {
        label.pop_back();
      } else if (label.size() >= 3 && label.ends_with("\xEF\xBC\x9A")) {
        label.resize(label.size() - 3);
      } else {
        break;
      }
    }
    target_label(painter, {r.x0, r.y0, r.x0 + lw, r.y1}, label, 20.5f, GuiFamily::Serif, text_colour, focused);
  }
  const bool ok = game_folder_ok(s);
  std::string path;
  if (s.shipped_files) {
    for (const auto& n : *s.shipped_files) path += (path.empty() ? "" : ", ") + n;
    if (path.empty()) path = tr(lang, "no_files");
  } else {
    path = tilde_path(setting_value_text(find_slot(s.store, "game_dir").current), s.env);
    if (path.empty()) path = tr(lang, "folder_hint");
  }
  const std::string change = fix_ellipsis(tr(lang, "change"));
  const PaintedText change_m = measure_text(change, 19.5f, GuiFamily::Serif);
  // With shipped files there is no Change… label, so the path may use its space as well.
  const float change_w = s.shipped_files ? 0 : change_m.width + 16;
  const float avail = r.x1 - (r.x0 + lw) - change_w;
  const std::string shown = shorten_path(path, avail);
  const PaintedText path_m = measure_text(shown, 14, GuiFamily::Proportional);
  // After Change… found no dialog program, the status line says so in place of the data's state.
  const bool notice = s.dialog_missing == FocusTarget::of(FocusTarget::Kind::Folder) && !s.shipped_files;
  const std::string status = capitalize_first(tr(lang, notice ? "dialog_missing" : ok ? "dat_found" : "dat_missing"));
  const float status_wrap = std::max(avail, 20.0f);
  const PaintedText status_m = measure_text(status, 13, GuiFamily::Proportional, status_wrap);
  const float yc = (r.y0 + r.y1) / 2;
  // Path and status are centred as one block, so a status wrapped over several lines pushes the
  // path up instead of running out of the row.
  const float top = yc - (path_m.height + 2 + status_m.height) / 2;
  paint_text_shadowed(painter, shown, r.x0 + lw, top, 14, GuiFamily::Proportional, kFolderPath);
  paint_text_shadowed(painter, status, r.x0 + lw, top + path_m.height + 2, 13, GuiFamily::Proportional,
                      ok && !notice ? kStatusFound : kStatusMissing, status_wrap);
  // Shipped files leave nothing to choose: clicks on the row are ignored too, not just the label.
  if (s.shipped_files) return;
  const float cx = r.x1 - change_m.width, cy = yc - change_m.height / 2;
  paint_text_outlined(painter, change, cx, cy, 19.5f, GuiFamily::Serif, text_colour, false);
  const AreaState a = interact_area(ImGui::GetID("game folder change"), cx - 8, cy - 8, cx + change_m.width + 8,
                                    cy + change_m.height + 8);
  // Either the label or the row around it opens the picker. The row allows overlap, so the label,
  // registered later, can take the pointer inside it.
  if (a.clicked || clicked) pick_game_folder(s);
}

void draw_tab_bar(LauncherState& s, ImDrawList& painter, float x, float y, UiLanguage lang) {
  const float mid = y + measure_text("Ag", 19.5f, GuiFamily::Serif).height / 2;
  const float x_first = x;
  float bottom = y;
  const bool caps = !hints_hidden(s);
  if (caps) x += paint_key_cap(painter, x, mid, "Q", 14) + 16;
  static constexpr std::string_view kTabs[3] = {"tab_settings", "tab_replays", "tab_stats"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view label = tr(lang, kTabs[i]);
    const bool current = static_cast<std::size_t>(s.tab) == i;
    const PaintedText m = measure_text(label, 19.5f, GuiFamily::Serif);
    paint_text_outlined(painter, label, x, y, 19.5f, GuiFamily::Serif, current ? kHeading : kOtherTab, false);
    if (current) {
      painter.AddLine(ImVec2(x, y + m.height + 8), ImVec2(x + m.width, y + m.height + 8), theme_colour(kUnderline), 2);
    }
    const std::string id = std::string("launcher tab ") + std::string(kTabs[i]);
    // The clickable area reaches past the text and is also stored in s.tab_areas, indexed like
    // kTabs. That order must match the LauncherTab values, since the index is cast to one below.
    const TargetArea& area = s.tab_areas[i] = {x - 6, y - 8, x + m.width + 6, y + m.height + 10};
    const AreaState a = interact_area(ImGui::GetID(id.c_str()), area.x0, area.y0, area.x1, area.y1);
    // Takes effect at once: the body is drawn after the bar, so it already shows the new tab in
    // this frame.
    if (a.clicked && !current) switch_tab(s, static_cast<LauncherTab>(i));
    bottom = std::max(bottom, area.y1);
    x += m.width + 28;
  }
  // x now stands one gap of 28 past the last label; taking it back and adding 6 gives the right
  // edge of the last tab's area.
  float right = x - 28 + 6;
  // Starting at x - 12 leaves 16 between the last label and the cap, the same gap as after the Q
  // cap.
  if (caps) right = x - 12 + paint_key_cap(painter, x - 12, mid, "E", 14);
  s.tab_bar_area = {x_first, y - 8, right, bottom};
}

std::optional<AppAction> draw_launcher(LauncherState& s, ImDrawList& painter, const ScreenRect& screen_in) {
  std::optional<AppAction> outcome;
  const UiLanguage lang = ui_language(s.store.slots, s.env);
  // Dropped files: the hint shows from drop-begin to drop-complete, as the window library
  // reports no files hovering before the drop.
  if (s.drop_hovering) {
    drop_hint(screen_in, lang);
    s.wants_frame_in = 0;  // a new pop-up is measured in its first frame and shown in the next
  }
  if (!s.dropped.empty()) {
    // Emptying the list while taking it ensures that a drop is imported once, not again in the
    // next frame.
    auto paths = std::exchange(s.dropped, {});
    switch_tab(s, LauncherTab::Replays);
    import_replays(s, paths, lang);
  }
  // Has to run before any control is drawn: it clears the hover that focus_target_widget then
  // sets, and it fixes the mode the widgets are drawn in.
  update_focus_mode(s);
  set_touch_style(s);
  // Escape closes the Replays tab's confirmation or dialog rather than the launcher.
  if (s.presses.escape && s.tab == LauncherTab::Replays && replays_modal_open(s)) {
    // Consumed before navigate_focus runs, which would turn the same press into a Quit.
    s.presses.escape = 0;
    close_replays_modal(s);
  }
  // Must come before s.targets is emptied, because arrow keys move through the order the last
  // frame recorded.
  if (auto nav = navigate_focus(s)) outcome = nav;
  const ScreenRect screen = screen_in;
  const TitlePanel panel = draw_title_panel(s, painter, screen, screen);
  const float cl = panel.content_left, cr = panel.content_right, cw = cr - cl, sr = screen.x1;
  if (!s.focus) {
    // Without a focus, as on the first frame or after drop_focus_off_screen, Play is chosen and
    // key mode makes that visible.
    s.focus = FocusTarget::of(FocusTarget::Kind::Play);
    s.focus_mode = FocusMode::Keys;
  }
  // The controls of the last frame: the help line's guess of what this frame draws, until the
  // body has been drawn.
  const std::vector<FocusTarget> drawn_before = std::exchange(s.targets, {});
  // Cleared together with the targets: focus_target_widget appends one entry to each list, and
  // their indexes must agree.
  s.target_areas.clear();
  const float H = screen.height(), T = screen.y0;
  const LayoutClass cls = layout_class(H);
  const std::string play_text = fix_ellipsis(tr(lang, "play"));
  const float play_w = std::max(measure_text(play_text, 28, GuiFamily::Serif).width + 48, 0.2f * cw);
  s.compact_layout = cls == LayoutClass::Compact;
  s.medium_layout = cls == LayoutClass::Medium;
  s.label_column_width = label_column_width(s.store, lang, cw);

  const FocusTarget folder = FocusTarget::of(FocusTarget::Kind::Folder);
  // The arguments run in opposite orders: folder_row takes the band first, play_row the label
  // first. Both are ScreenRects, so a swap compiles without complaint. The band is the highlighted
  // and clickable strip, the label the part holding the text.
  auto folder_row = [&](const ScreenRect& band, const ScreenRect& label) {
    const AreaState a = focus_target_widget(s, painter, band, folder);
    draw_game_folder_panel(s, painter, label, lang, a.clicked);
  };
  auto play_row = [&](const ScreenRect& label, const ScreenRect& band) {
    // A click on Play replaces whatever key navigation had returned for this frame.
    if (draw_play_bar(s, painter, label, band, lang)) outcome = AppAction{AppAction::Kind::Play};
  };
  float body_top = 0;
  if (cls == LayoutClass::Tall) {
    (void)paint_heading(painter, cl, T + 26, tr(lang, "launcher_title"), caption_text(lang), 31, 13.5f, cw);
    // The band runs from the title panel to the window's edge, while the text keeps to the content
    // column.
    play_row({cl, T + 112, cl + cw, T + 166}, {panel.panel_right + 6, T + 112, sr, T + 166});
    folder_row({panel.panel_right + 6, T + 172, sr, T + 230}, {cl, T + 172, cl + cw, T + 230});
    paint_separator(painter, cl, cr, T + 236);
    draw_tab_bar(s, painter, cl, T + 252, lang);
    paint_separator(painter, cl, cr, T + 294);
    body_top = T + 304;
  } else {
    const bool compact = cls == LayoutClass::Compact;
    const float y0 = T + 8, b = compact ? 54.0f : 44.0f;
    const std::string_view title = tr(lang, "launcher_title");
    const PaintedText tm = measure_text(title, 22.32f, GuiFamily::Serif);
    const float title_y = y0 + (b - tm.height) / 2 - 4;
    // Starts at minus one gap because the loop adds 28 after each tab: three labels of 100 give
    // 356, not 384.
    float tabs_w = -28;
    for (auto key : {"tab_settings", "tab_replays", "tab_stats"}) {
      tabs_w += measure_text(tr(lang, key), 19.5f, GuiFamily::Serif).width + 28;
    }
    if (!hints_hidden(s)) tabs_w += key_cap_width("Q", 14) + key_cap_width("E", 14) + 4;
    const float avail = (compact ? cr - play_w - 16 : cr) - cl;
    float tab_x = cl;
    // The title is left out when it would crowd the tabs, which then start at the left edge: a
    // title of 180 and tabs of 400 need 616, so 600 is too little.
    if (avail >= 36 + tm.width + tabs_w) {
      paint_text_outlined(painter, title, cl, title_y, 22.32f, GuiFamily::Serif, kHeading, false);
      tab_x = cl + tm.width + 36;
    }
    draw_tab_bar(s, painter, tab_x, y0 + (b - 25.35f) / 2 - 4, lang);
    if (compact) play_row({cr - play_w + 18, y0, cr + 18, y0 + 54}, {cr - play_w - 14, y0, sr, y0 + 54});
    const float y1 = y0 + b + 6;
    paint_separator(painter, cl, cr, y1);
    if (compact) {
      body_top = y1 + 6;
    } else {
      const float y2 = y1 + 6;
      // In the medium layout Play and the folder share a row; the folder's band begins 12 past the
      // end of Play's, so the two click areas do not overlap.
      play_row({cl, y2, cl + play_w, y2 + 56}, {panel.panel_right + 6, y2, cl + play_w, y2 + 56});
      folder_row({cl + play_w + 12, y2, sr, y2 + 56}, {cl + play_w + 24, y2, cl + cw, y2 + 56});
      paint_separator(painter, cl, cr, y2 + 62);
      body_top = y2 + 68;
    }
  }

  // Help line and hint row.
  const bool tall = cls == LayoutClass::Tall;
  const auto target = help_target(s, drawn_before);
  std::string help = target ? help_line(s, *target, lang) : std::string();
  // An empty or short help text still reserves 18.2, so the separator above it does not jump when
  // the help comes and goes.
  const float help_h = std::max(measure_text(help, 14, GuiFamily::Proportional, std::max(cw, 10.0f)).height, 18.2f);
  const float bottom = screen.y1;
  const float hint_top = bottom - (tall ? 34 : 28);
  const bool hidden = hints_hidden(s);
  // Worked out upwards from the window's bottom, so a longer help text takes its height from the
  // tab body and not from the hints.
  const float help_y = hidden ? bottom - help_h - 10 : hint_top - help_h - (tall ? 20 : 10);
  const float sep_y = help_y - (tall ? 14 : 8);
  paint_separator(painter, cl, cr, sep_y);

  // The tab body scrolls in its own area; the compact settings tab shows the folder row first.
  const ScreenRect body_area{panel.panel_right + 4, body_top, sr, sep_y - 2};
  // This tab bypasses the shared scroll area. A focus scroll still pending after it is discarded,
  // or the next tab's list would pick it up.
  if (s.tab == LauncherTab::Replays) {
    // The Replays tab keeps its rows in view itself (its list scrolls by the wheel and the focus).
    if (body_top + 4 < sep_y - 12) {
      if (auto start = replays_tab(s, painter, {cl, body_top + 4, cr, sep_y - 12}, lang)) outcome = start;
    }
    (void)take_focus_scroll();
  } else if (auto body = tab_body_area(s, body_area, [&](LayoutRegion& region) -> std::optional<AppAction> {
        switch (s.tab) {
          case LauncherTab::Settings:
            return draw_saves_section(s, region, cl, cw, lang);
          case LauncherTab::Replays:
            break;
          case LauncherTab::Statistics:
            region.space(16);
            stats_tab(s, region, cl, cw, lang);
            break;
        }
        return std::nullopt;
      })) {
    // An action from the tab body takes precedence over one from the keys or the Play bar.
    outcome = body;
  }

  // A tab switched in this frame draws other controls than the last frame did: the help line
  // follows what was drawn, and the next frame lays the line out for it.
  if (const auto drawn = help_target(s, s.targets); drawn != target) {
    help = drawn ? help_line(s, *drawn, lang) : std::string();
    s.wants_frame_in = 0;
  }
  paint_text_shadowed(painter, help, cl, help_y, 14, GuiFamily::Proportional, kHelp, std::max(cw, 10.0f));
  s.help_text = help;
  if (!hidden) {
    const LauncherKeyHint hints[] = {{"↑↓", std::string(tr(lang, "hint_move"))},
                             {"←→", std::string(tr(lang, "hint_change"))},
                             {"Q E", std::string(tr(lang, "hint_tabs"))},
                             {"Z", std::string(tr(lang, "hint_select"))},
                             {"Esc", std::string(tr(lang, "hint_quit"))}};
    const float hw = paint_hint_row(painter, cl, hint_top, hints, cw);
    const std::string_view device = tr(lang, "device_keyboard");
    const float dw = measure_text(device, 14, GuiFamily::Proportional).width;
    // The device word gives way when it would come within 24 of the hints.
    if (cw >= hw + 24 + dw) paint_text_shadowed(painter, device, cr - dw, hint_top, 14, GuiFamily::Proportional, kDeviceWord);
  }
  // Cleared after the last control, since any control drawn in this frame may be the focused one
  // that has to scroll into view.
  s.scroll_to_focus = false;
  // Stores this frame's hover for the next frame's navigation and help line, and asks for that
  // frame when the hover changed.
  if (hover_changed(s)) s.wants_frame_in = 0;
  return outcome;
}

// The focus is cleaned up on any change of screen, whereas the watched start ends just when the
// player goes back from the failure screen to the main one.
void leave_screen(LauncherState& s, LauncherScreen next) {
  drop_focus_off_screen(s, next);
  if (s.screen_kind == LauncherScreen::Failed && next == LauncherScreen::Main) end_watched_start(s);
}

std::optional<AppAction> launcher_screen(LauncherState& s, ImDrawList& painter, const ScreenRect& screen, float time) {
  switch (s.screen_kind) {
    case LauncherScreen::Starting: {
      // The starting panel lists the active developer settings, gathered from the slots again in
      // each frame.
      const auto rows = collect_dev_rows(s.store.slots);
      StartView view{StartView::Kind::Starting, active_developer_settings(ui_language(s.store.slots, s.env), rows), {}};
      return draw_start_panel(s, painter, screen, view, time);
    }
    case LauncherScreen::Loading:
      return draw_start_panel(s, painter, screen, StartView{StartView::Kind::Loading, std::nullopt, {}}, time);
    case LauncherScreen::Failed: {
      // A local copy keeps the message independent of s.failure while the panel, which receives s
      // by mutable reference, is drawn.
      const std::string message = s.failure;
      return draw_start_panel(s, painter, screen, StartView{StartView::Kind::Error, std::nullopt, message}, time);
    }
    case LauncherScreen::Main:
      break;
  }
  return draw_launcher(s, painter, screen);
}

}  // namespace yvex
