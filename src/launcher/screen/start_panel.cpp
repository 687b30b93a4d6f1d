#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <yvex/text.hpp>

#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/settings/i18n.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kStartHeading{252, 252, 252, 255}, kStartMessage{196, 188, 203, 255}, kStartHelp{182, 174, 191, 255},
    kStartDetails{154, 147, 166, 255}, kStartDetailsHeading{140, 134, 152, 255}, kStartCheats{232, 207, 180, 255},
    kStartTrack{74, 58, 63, 255}, kStartSegment{150, 108, 168, 255};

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

}  // namespace

std::string_view error_class_key(std::string_view message) {
  const std::string lower = full_lower(message);
  struct Class {
    std::string_view key;
    std::initializer_list<std::string_view> words;
  };
  // The pack container's own texts ("not a ZOPU pack", "pack manifest hash mismatch") are
  // damaged data as much as the archive's.
  static const Class kClasses[] = {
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
  if (error) update_focus_mode(s);
  const std::string folder_before = setting_value_text(find_slot(s.store, "game_dir").current);
  if (error) {
    outcome = navigate_focus(s);
  } else {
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
    const float y_t = T + 0.42f * H;
    paint_text_outlined(painter, text, cl, y_t - m.height, 28, GuiFamily::Serif, kStartMessage, false, std::max(cw, 10.0f));
    const float y_p = y_t + 18;
    painter.AddLine(ImVec2(cl, y_p), ImVec2(cl + tw, y_p), theme_colour(kStartTrack), 1);
    const float f = 0.6f * time - std::floor(0.6f * time);
    const float seg = 0.18f * tw, a = (tw + seg) * f + cl - seg;
    painter.AddLine(ImVec2(std::max(a, cl), y_p), ImVec2(std::min(a + seg, cl + tw), y_p), theme_colour(kStartSegment), 2);
    s.wants_frame_in = 1.0 / 60;
    float y = y_p + 22;
    if (view.kind == StartView::Kind::Starting && !hidden) {
      const float cap = paint_key_cap(painter, cl, y + 9, "Shift", 14);
      paint_text_shadowed(painter, tr(lang, "waiting_hint"), cl + cap + 6, y, 14, GuiFamily::Proportional, kStartHelp);
      y += 30.8f;
    }
    if (view.kind == StartView::Kind::Starting && view.notice) {
      paint_text_shadowed(painter, *view.notice, cl, y, 14, GuiFamily::Proportional, kStartCheats, tw);
    }
    return std::nullopt;
  }

  std::vector<StartButton> buttons;
  if (!s.shipped_files) buttons.push_back({FocusTarget::of(FocusTarget::Kind::Folder), "choose_folder"});
  buttons.push_back({FocusTarget::of(FocusTarget::Kind::Back), "back"});
  buttons.push_back({FocusTarget::of(FocusTarget::Kind::Exit), "quit"});
  if (!s.focus || std::none_of(buttons.begin(), buttons.end(), [&](const StartButton& b) { return b.target == *s.focus; })) {
    s.focus = buttons.front().target;
    s.focus_mode = FocusMode::Keys;
  }
  // Help line, as on the main screen; the folder button has its own text.
  std::optional<FocusTarget> target;
  if (s.focus_mode == FocusMode::Keys || s.focus_mode == FocusMode::Touch || s.touch_device) {
    target = s.focus;
  } else if (s.last_hover) {
    target = *s.last_hover;
  }
  std::string help;
  if (target) help = target->kind == FocusTarget::Kind::Folder ? std::string(tr(lang, "help_choose_folder")) : help_line(s, *target, lang);
  const bool tall = H >= 800;
  const float help_h = std::max(measure_text(help, 14, GuiFamily::Proportional, std::max(cw, 10.0f)).height, 18.2f);
  const float hint_top = screen.y1 - (tall ? 34 : 28);
  const float help_y = hidden ? screen.y1 - help_h - 10 : hint_top - help_h - (tall ? 20 : 10);
  const float sep_y = help_y - (tall ? 14 : 8);
  paint_separator(painter, cl, cr, sep_y);
  s.targets.clear();
  s.target_areas.clear();

  // The body: the class text, the details with the home folder as "~", the buttons.
  const std::string_view class_text = tr(lang, error_class_key(view.message));
  const std::string details = tilde_path(view.message, s.env);
  float y = head_y + head_h + (tall ? 28 : 14);
  const float class_size = H < 420 ? 16 : 19.5f;
  const PaintedText cm = measure_text(class_text, class_size, GuiFamily::Serif, tw);
  paint_text_outlined(painter, class_text, cl, y, class_size, GuiFamily::Serif, kStartMessage, false, tw);
  y += cm.height + 10;
  const std::string_view heading = tr(lang, "err_details");
  const PaintedText hm = measure_text(heading, 13, GuiFamily::Proportional);
  paint_text_shadowed(painter, heading, cl, y, 13, GuiFamily::Proportional, kStartDetailsHeading);
  const PaintedText dm = paint_text_shadowed(painter, details, cl, y + hm.height + 2, 14, GuiFamily::Proportional,
                                             kStartDetails, tw);
  y += hm.height + 2 + dm.height + (H < 420 ? 8 : 14);
  paint_separator(painter, cl, cr, y);
  y += 6;
  const float row_h = H < 420 ? 44 : 47;
  for (const auto& b : buttons) {
    if (y + row_h > sep_y - 2) break;
    const ScreenRect band{panel.panel_right + 6, y, sr, y + row_h};
    const AreaState a = focus_target_widget(s, painter, band, b.target);
    const bool focused = is_focused(s, b.target);
    const std::string label = fix_ellipsis(tr(lang, b.key));
    const PaintedText lm = measure_text(label, 20.5f, GuiFamily::Serif);
    paint_text_outlined(painter, label, cl, y + (row_h - lm.height) / 2, 20.5f, GuiFamily::Serif,
                        focused ? kStartHeading : kStartMessage, focused);
    if (a.clicked) {
      switch (b.target.kind) {
        case FocusTarget::Kind::Folder:
          pick_game_folder(s);
          outcome = setting_value_text(find_slot(s.store, "game_dir").current) != folder_before
                        ? std::optional<AppAction>(AppAction{AppAction::Kind::LeaveFailure})
                        : std::nullopt;
          break;
        case FocusTarget::Kind::Back: outcome = AppAction{AppAction::Kind::LeaveFailure}; break;
        default: outcome = AppAction{AppAction::Kind::Quit}; break;
      }
    }
    y += row_h;
  }
  paint_text_shadowed(painter, help, cl, help_y, 14, GuiFamily::Proportional, kStartHelp, std::max(cw, 10.0f));
  if (!hidden) {
    const LauncherKeyHint hints[] = {{"↑↓", std::string(tr(lang, "hint_move"))},
                             {"Z", std::string(tr(lang, "hint_select"))},
                             {"Esc", std::string(tr(lang, "hint_quit"))}};
    (void)paint_hint_row(painter, cl, hint_top, hints, cw);
  }
  s.scroll_to_focus = false;
  if (hover_changed(s)) s.wants_frame_in = 0;
  return outcome;
}

}  // namespace yvex
