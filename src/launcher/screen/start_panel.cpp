/*
 * Draws what the launcher shows while the game loads or starts, and the error view when that
 * fails. Each frame runs in a fixed order: input first, then the title panel, which paints the
 * background, then either a progress line or the error view. The error view is laid out from the
 * bottom up, so that the scrolled body gets the height left over by the help and hint lines. One
 * button list drives drawing and the focus check, and what the user chose comes back as an
 * optional AppAction for the caller to carry out.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <yvex/text.hpp>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kStartHeading{252, 252, 252, 255}, kStartMessage{196, 188, 203, 255}, kStartHelp{182, 174, 191, 255},
    kStartDetails{154, 147, 166, 255}, kStartDetailsHeading{140, 134, 152, 255}, kStartCheats{232, 207, 180, 255},
    kStartTrack{74, 58, 63, 255}, kStartSegment{150, 108, 168, 255};

// Two fills in a row: the number goes into the "version" text, and that result goes into the
// caption. The second array only views the first result, so that string has to stay alive until
// the last call.
std::string start_caption(UiLanguage lang) {
  const std::pair<std::string_view, std::string_view> v[] = {{"version", "0.1.6"}};
  const std::string version = tr_fill(lang, "version", v);
  const std::pair<std::string_view, std::string_view> c[] = {{"version", version}};
  return tr_fill(lang, "launcher_caption", c);
}

struct StartButton {
  FocusTarget target;
  std::string_view key;
};

// What the error view's scrolled body draws, worked out by the panel.
struct ErrorDetails {
  // Lives for one draw call only: buttons and folder_before are references to locals of
  // draw_start_panel.
  std::string_view class_text;
  std::string details;
  const std::vector<StartButton>& buttons;
  float content_left, content_width, content_right, panel_right, screen_right, text_width, height;
  UiLanguage language;
  const std::string& folder_before;
};

// Choose folder (unless the build ships its game files, or the game folder was not the fault: a
// save folder another copy holds), Back and Quit: never empty.
std::vector<StartButton> error_view_buttons(const LauncherState& s) {
  std::vector<StartButton> buttons;
  if (!s.shipped_files && error_class_key(s.failure) != "err_in_use") {
    buttons.push_back({FocusTarget::of(FocusTarget::Kind::Folder), "choose_folder"});
  }
  buttons.push_back({FocusTarget::of(FocusTarget::Kind::Back), "back"});
  buttons.push_back({FocusTarget::of(FocusTarget::Kind::Exit), "quit"});
  return buttons;
}

// The folder button's help, or why no folder dialog came up.
std::string folder_button_help(const LauncherState& s, UiLanguage lang) {
  const bool missing = s.dialog_missing == FocusTarget::of(FocusTarget::Kind::Folder);
  return std::string(tr(lang, missing ? "dialog_missing" : "help_choose_folder"));
}

// pick_game_folder reports nothing back, so a pick is noticed by comparing the setting with its
// text from the start of the frame. Cancelling, or picking the same folder again, leaves the text
// equal and the error view stays up.
std::optional<AppAction> activate_start_button(LauncherState& s, const FocusTarget& target, const std::string& folder_before) {
  switch (target.kind) {
    case FocusTarget::Kind::Folder:
      pick_game_folder(s);
      if (setting_value_text(find_slot(s.store, "game_dir").current) != folder_before) {
        return AppAction{AppAction::Kind::LeaveFailure};
      }
      return std::nullopt;
    case FocusTarget::Kind::Back: return AppAction{AppAction::Kind::LeaveFailure};
    default: return AppAction{AppAction::Kind::Quit};
  }
}

// The class text, "Details" with the message, a separator and one row per button, top-down in
// the scrolled region; every button is drawn (and so reachable) whatever the message's length.
std::optional<AppAction> draw_error_details(LauncherState& s, LayoutRegion& r, const ErrorDetails& d) {
  std::optional<AppAction> outcome;
  ImDrawList& painter = *r.painter;
  const float cl = d.content_left, tw = d.text_width;
  const float class_size = d.height < 420 ? 16 : 19.5f;
  const PaintedText cm = measure_text(d.class_text, class_size, GuiFamily::Serif, tw);
  const ScreenRect class_band = r.claim(cm.height + 10);
  paint_text_outlined(painter, d.class_text, cl, class_band.y0, class_size, GuiFamily::Serif, kStartMessage, false, tw);
  const std::string_view heading = tr(d.language, "err_details");
  const PaintedText hm = measure_text(heading, 13, GuiFamily::Proportional);
  const PaintedText dm = measure_text(d.details, 14, GuiFamily::Proportional, tw);
  // One band holds both texts: the heading, a gap of 2, the message at its wrapped height, then 8
  // or 14 of space below.
  const ScreenRect details_band = r.claim(hm.height + 2 + dm.height + (d.height < 420 ? 8 : 14));
  paint_text_shadowed(painter, heading, cl, details_band.y0, 13, GuiFamily::Proportional, kStartDetailsHeading);
  paint_text_shadowed(painter, d.details, cl, details_band.y0 + hm.height + 2, 14, GuiFamily::Proportional, kStartDetails,
                      tw);
  paint_separator(painter, cl, d.content_right, r.claim(6).y0);
  const float row_h = d.height < 420 ? 44 : 47;
  for (const auto& b : d.buttons) {
    const ScreenRect row = r.claim(row_h);
    // The target reaches from the panel's edge to the screen's edge, wider than the label, so a
    // click beside the words counts too.
    const ScreenRect band{d.panel_right + 6, row.y0, d.screen_right, row.y1};
    const AreaState a = focus_target_widget(s, painter, band, b.target);
    const bool focused = is_focused(s, b.target);
    target_label(painter, {cl, row.y0, cl + d.content_width, row.y1}, tr(d.language, b.key), 20.5f, GuiFamily::Serif,
                 focused ? kStartHeading : kStartMessage, focused);
    // No early exit on a click: the remaining rows must still be drawn in this frame.
    if (a.clicked) outcome = activate_start_button(s, b.target, d.folder_before);
  }
  r.space(8);
  return outcome;
}

}  // namespace

// Builds the list afresh from the same rule the drawing uses, so focus can't rest on a button that
// isn't shown.
bool error_view_has(const LauncherState& s, const FocusTarget& target) {
  const auto buttons = error_view_buttons(s);
  return std::any_of(buttons.begin(), buttons.end(), [&](const StartButton& b) { return b.target == target; });
}

// Picks the text key for a failure by searching the lowercased message for known phrases, which
// must therefore be lowercase themselves. The first class with a hit wins: "Pack not found" gives
// err_missing, though "pack" is also a word of err_damaged. The closing bracket in "os error 2)"
// keeps "os error 20)" from matching.
std::string_view error_class_key(std::string_view message) {
  const std::string lower = full_lower(message);
  struct Class {
    std::string_view key;
    std::initializer_list<std::string_view> words;
  };
  // The pack container's own texts ("not a ZOPU pack", "pack manifest hash mismatch") are
  // damaged data as much as the archive's. A save folder held by another copy comes first: its
  // message names a folder, whose name may hold any of the other words.
  static const Class kClasses[] = {
      {"err_in_use", {"in use by another running copy"}},
      {"err_missing", {"os error 2)", "no such file", "cannot find", "not found"}},
      {"err_denied", {"os error 13", "os error 5)", "permission denied", "access is denied"}},
      {"err_damaged", {"pbgz", "archive", "truncated", "missing or short", "zopu", "pack"}},
  };
  for (const auto& c : kClasses) {
    for (auto w : c.words) {
      if (lower.find(w) != std::string::npos) return c.key;
    }
  }
  return "start_failed_body";
}

std::optional<AppAction> draw_start_panel(LauncherState& s, ImDrawList& painter, const ScreenRect& screen,
                                          const StartView& view, float time) {
  const UiLanguage lang = ui_language(s.store.slots, s.env);
  const bool error = view.kind == StartView::Kind::Error;
  std::optional<AppAction> outcome;
  if (error) {
    update_focus_mode(s);
    set_touch_style(s);
  }
  // Taken before navigate_focus, which can itself set off the folder button; taken later, the
  // comparison below would miss that change.
  const std::string folder_before = setting_value_text(find_slot(s.store, "game_dir").current);
  if (error) {
    outcome = navigate_focus(s);
  } else {
    // Nothing can be chosen while loading or starting, so presses are dropped rather than kept for
    // a later view.
    s.presses = {};
  }
  if (error && setting_value_text(find_slot(s.store, "game_dir").current) != folder_before) {
    outcome = AppAction{AppAction::Kind::LeaveFailure};
  }
  const TitlePanel panel = draw_title_panel(s, painter, screen, screen);
  const float cl = panel.content_left, cr = panel.content_right, cw = cr - cl, sr = screen.x1;
  const float H = screen.height(), T = screen.y0;
  const float head_y = T + (H >= 800 ? 26 : 12);
  const float title_size = H < 420 ? 24.8f : 31.0f;
  const float head_h = paint_heading(painter, cl, head_y, tr(lang, error ? "start_failed" : "launcher_title"),
                                     error ? std::string() : start_caption(lang), title_size, 13.5f, cw);
  const float tw = std::min(cw, 532.0f);
  const bool hidden = s.focus_mode == FocusMode::Touch || s.touch_device;

  if (!error) {
    const std::string text = fix_ellipsis(tr(lang, view.kind == StartView::Kind::Loading ? "loading" : "starting"));
    const PaintedText m = measure_text(text, 28, GuiFamily::Serif, std::max(cw, 10.0f));
    // The text's bottom edge sits at 42% of the height, so a wrapped text grows upward and the
    // line below stays put. With H = 600 the text ends at T + 252 and the line lies at T + 270.
    const float y_t = T + 0.42f * H;
    paint_text_outlined(painter, text, cl, y_t - m.height, 28, GuiFamily::Serif, kStartMessage, false, std::max(cw, 10.0f));
    const float y_p = y_t + 18;
    painter.AddLine(ImVec2(cl, y_p), ImVec2(cl + tw, y_p), theme_colour(kStartTrack), 1);
    // The fraction of 0.6 * time runs from 0 to 1 about every 1.67 seconds. The segment starts
    // wholly left of the track and ends wholly right of it, and the clamps below cut off what
    // sticks out. With tw = 500 it is 90 long, and at f = 0.5 it covers cl + 205 to cl + 295.
    const float f = 0.6f * time - std::floor(0.6f * time);
    const float seg = 0.18f * tw, a = (tw + seg) * f + cl - seg;
    painter.AddLine(ImVec2(std::max(a, cl), y_p), ImVec2(std::min(a + seg, cl + tw), y_p), theme_colour(kStartSegment), 2);
    // The animation needs new frames without any input. This replaces the slower 0.1 that
    // poll_title_art may have asked for.
    s.wants_frame_in = 1.0 / 60;
    float y = y_p + 22;
    if (view.kind == StartView::Kind::Starting && !hidden) {
      const float cap = paint_key_cap(painter, cl, y + 9, "Shift", 14);
      paint_text_shadowed(painter, tr(lang, "waiting_hint"), cl + cap + 6, y, 14, GuiFamily::Proportional, kStartHelp);
      // Moves down only when the hint was drawn; on touch the notice takes its place.
      y += 30.8f;
    }
    if (view.kind == StartView::Kind::Starting && view.notice) {
      paint_text_shadowed(painter, *view.notice, cl, y, 14, GuiFamily::Proportional, kStartCheats, tw);
    }
    return std::nullopt;
  }

  const std::vector<StartButton> buttons = error_view_buttons(s);
  // Focus may be unset or name a target this view doesn't offer. front() relies on the list
  // holding at least Back and Quit.
  if (!s.focus || !error_view_has(s, *s.focus)) {
    s.focus = buttons.front().target;
    s.focus_mode = FocusMode::Keys;
    // The highlighted button is in view even under a long message.
    s.scroll_to_focus = true;
  }
  // Help line, as on the main screen; the folder button has its own text.
  std::optional<FocusTarget> target;
  // With keys or touch the help follows the focus, with the mouse the last hovered target; with
  // neither it stays empty.
  if (s.focus_mode == FocusMode::Keys || s.focus_mode == FocusMode::Touch || s.touch_device) {
    target = s.focus;
  } else if (s.last_hover) {
    target = *s.last_hover;
  }
  std::string help;
  if (target) help = target->kind == FocusTarget::Kind::Folder ? folder_button_help(s, lang) : help_line(s, *target, lang);
  const bool tall = H >= 800;
  const float row_h = H < 420 ? 44 : 47;
  const float body_top = head_y + head_h + (tall ? 28 : 14);
  // The minimum of 18.2 holds the separator in place when there is no help text.
  const float help_h = std::max(measure_text(help, 14, GuiFamily::Proportional, std::max(cw, 10.0f)).height, 18.2f);
  // Stacked upward from the bottom edge. With H = 600, y1 = 600 and help 18.2 high: hints at 572,
  // help at 543.8, separator at 535.8, and the body ends at 533.8.
  const float hint_top = screen.y1 - (tall ? 34 : 28);
  const float help_y = hidden ? screen.y1 - help_h - 10 : hint_top - help_h - (tall ? 20 : 10);
  const float sep_y = help_y - (tall ? 14 : 8);
  // A window too short for a button row under the help line gives the body the whole height.
  const bool footer = sep_y - 2 - body_top >= row_h;
  // Emptied after navigate_focus has run and before the body draws, so no entry from the last
  // frame survives in either list.
  s.targets.clear();
  s.target_areas.clear();

  // The body scrolls: the class text, the details with the home folder as "~", the buttons.
  ErrorDetails details{tr(lang, error_class_key(view.message)), tilde_paths_in_text(view.message, s.env), buttons,
                       cl, cw, cr, panel.panel_right, sr, tw, H, lang, folder_before};
  const ScreenRect body{panel.panel_right + 4, body_top, sr, footer ? sep_y - 2 : screen.y1};
  // The callback runs inside this call, so capturing locals by reference holds. A click replaces
  // the outcome of key navigation; without one that outcome stands.
  if (auto acted = scroll_body_area(s, "launcher start error", body,
                                    [&](LayoutRegion& region) { return draw_error_details(s, region, details); })) {
    outcome = acted;
  }
  if (footer) {
    paint_separator(painter, cl, cr, sep_y);
    painter.PushClipRect(ImVec2(panel.panel_right + 4, sep_y), ImVec2(sr, screen.y1), true);
    paint_text_shadowed(painter, help, cl, help_y, 14, GuiFamily::Proportional, kStartHelp, std::max(cw, 10.0f));
    if (!hidden) {
      const LauncherKeyHint hints[] = {{"↑↓", std::string(tr(lang, "hint_move"))},
                                       {"Z", std::string(tr(lang, "hint_select"))},
                                       {"Esc", std::string(tr(lang, "hint_quit"))}};
      (void)paint_hint_row(painter, cl, hint_top, hints, cw);
    }
    painter.PopClipRect();
  }
  // The request counts for one frame; left set, it would keep pulling the view back to the focused
  // button.
  s.scroll_to_focus = false;
  // The help was chosen before the buttons were drawn, so a new hover needs another frame at once
  // to show its text.
  if (hover_changed(s)) s.wants_frame_in = 0;
  return outcome;
}

}  // namespace yvex
