#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include <yvex/fatal.hpp>
#include <yvex/log.hpp>

#include "yvex_app/launcher/screen.hpp"

namespace yvex {

namespace {

// The list scroll asked for the next scrollable list; one per frame of the event-loop thread.
thread_local std::optional<float> g_focus_scroll;

std::optional<std::size_t> focus_position(const std::vector<FocusTarget>& targets, const std::optional<FocusTarget>& f) {
  if (!f) return std::nullopt;
  const auto it = std::find(targets.begin(), targets.end(), *f);
  if (it == targets.end()) return std::nullopt;
  return static_cast<std::size_t>(it - targets.begin());
}

void focus_step_vertical(LauncherState& s, const std::vector<FocusTarget>& targets, bool down) {
  const auto at = focus_position(targets, s.focus);
  if (targets.empty()) {
    s.focus.reset();
  } else if (at && *at == (down ? targets.size() - 1 : 0)) {
    // No wrap-around: the list scrolls on instead.
    request_focus_scroll(down ? 94.0f : -94.0f);
  } else if (!at) {
    s.focus = targets.front();
  } else {
    s.focus = targets[down ? *at + 1 : *at - 1];
  }
  s.scroll_to_focus = true;
}

void focus_step_value(LauncherState& s, std::int32_t step) {
  if (!s.focus) return;
  using K = FocusTarget::Kind;
  switch (s.focus->kind) {
    case K::Row:
      (void)step_value(find_slot(s.store, s.focus->text), step, false);
      break;
    case K::Developer:
      s.store.show_developer = step > 0;
      break;
    case K::Choice:
      s.pending_target = s.focus;
      s.pending_step = step;
      break;
    default:
      break;
  }
}

}  // namespace

void request_focus_scroll(float amount) { g_focus_scroll = amount; }
std::optional<float> take_focus_scroll() { return std::exchange(g_focus_scroll, std::nullopt); }

void switch_tab(LauncherState& s, LauncherTab tab) {
  if (s.tab == tab) return;
  s.tab = tab;
  // The tab shown next loads its list and its figures afresh.
  s.replays_cached = false;
  s.stats_view.reset();
}

std::optional<AppAction> navigate_focus(LauncherState& s) {
  NavPresses p = std::exchange(s.presses, {});
  if (s.text_editing || s.key_capture) return std::nullopt;
  std::optional<AppAction> outcome;
  if (p.any_entering() && s.focus_mode != FocusMode::Keys) {
    s.focus_mode = FocusMode::Keys;
    if (s.last_hover) {
      if (*s.last_hover) s.focus = **s.last_hover;
      s.scroll_to_focus = true;
      // The first arrow press only shows the highlight.
      p.down = p.up = p.left = p.right = 0;
    }
  }
  const std::vector<FocusTarget> targets = s.targets;
  const std::optional<FocusTarget> before = s.focus;
  if (p.down) focus_step_vertical(s, targets, true);
  if (p.up) focus_step_vertical(s, targets, false);
  if (s.focus != before) YVEX_LOG(Debug, "yvex::launcher", "focus {}", s.focus ? focus_target_debug(*s.focus) : "none");
  // The focus outlives a tab switch, so it may name a control the screen does not show (a
  // settings row seen from the Stats tab): a key changes only what the player sees.
  if (focus_position(targets, s.focus)) {
    if (p.left) focus_step_value(s, -1);
    if (p.right) focus_step_value(s, +1);
    if (p.z || p.enter) outcome = saves_actions(s, *s.focus);
  }
  if (p.q) {
    s.focus_mode = FocusMode::Keys;
    switch_tab(s, static_cast<LauncherTab>((static_cast<int>(s.tab) + 2) % 3));
  }
  if (p.e) {
    s.focus_mode = FocusMode::Keys;
    switch_tab(s, static_cast<LauncherTab>((static_cast<int>(s.tab) + 1) % 3));
  }
  if (p.escape) outcome = AppAction{AppAction::Kind::Quit};
  return outcome;
}

bool screen_draws(const LauncherState& s, LauncherScreen screen, const FocusTarget& t) {
  switch (screen) {
    case LauncherScreen::Failed: return error_view_has(s, t);
    case LauncherScreen::Main: return t.kind != FocusTarget::Kind::Back && t.kind != FocusTarget::Kind::Exit;
    case LauncherScreen::Starting:
    case LauncherScreen::Loading: return false;
  }
  return false;
}

void drop_focus_off_screen(LauncherState& s, LauncherScreen next) {
  // A focus on a control the new screen lacks would keep that screen's own default (Play on the
  // main screen) from applying, and the keys would find nothing to act on.
  if (s.focus && !screen_draws(s, next, *s.focus)) s.focus.reset();
  if (s.pending_target && !screen_draws(s, next, *s.pending_target)) {
    s.pending_target.reset();
    s.pending_step = 0;
  }
  // What the pointer was over and the targets' order are the old screen's layout: the keys of
  // the new screen's first frame must not move over the old buttons, nor the first key press
  // take the focus to a button under the pointer that is gone.
  s.hover.reset();
  s.last_hover.reset();
  s.targets.clear();
  s.target_areas.clear();
}

bool is_focused(const LauncherState& s, const FocusTarget& t) {
  if (s.focus_mode == FocusMode::Keys) return s.focus && *s.focus == t;
  if (s.focus_mode == FocusMode::Pointer) return s.hover && *s.hover == t;
  return false;
}

bool hover_changed(LauncherState& s) {
  const bool changed = !s.last_hover || *s.last_hover != s.hover;
  s.last_hover = s.hover;
  return changed;
}

namespace {

bool touch_look(const LauncherState& s, FocusMode mode) { return mode == FocusMode::Touch || s.touch_device; }

}  // namespace

void update_focus_mode(LauncherState& s) {
  const auto& in = s.window_input;
  if (in.touch_frame || in.finger_count > 0) {
    s.mode_after_press = FocusMode::Touch;
  } else if (in.pointer_frame) {
    s.mode_after_press = s.touch_device ? FocusMode::Touch : FocusMode::Pointer;
  }
  // The toolkit takes a press where it went down and its release where it comes up, both against
  // the layout drawn then: a change between the touch look and the others moves the controls, so
  // it waits until the press has ended, and a tap acts on what the person saw when touching.
  const ImGuiIO& io = ImGui::GetIO();
  const bool pressing = io.MouseDown[0] || io.MouseReleased[0];
  if (s.mode_after_press &&
      (!pressing || touch_look(s, *s.mode_after_press) == touch_look(s, s.focus_mode))) {
    s.focus_mode = *std::exchange(s.mode_after_press, std::nullopt);
  }
  s.hover.reset();
}

bool launcher_touch_device(const SettingsStore& store) {
  return setting_value_text(find_slot(store, "touch").current) == "on";
}

bool widget_touch_input(const LauncherState& s) {
  // A finger's press from the mouse look is taken against the mouse look's layout, but a track
  // must still tell its sideways drag from the list's scroll.
  const bool finger = s.window_input.touch_frame || s.window_input.finger_count > 0;
  return touch_look(s, s.focus_mode) || finger;
}

void set_touch_style(LauncherState& s) {
  s.touch_device = launcher_touch_device(s.store);
  set_widget_touch_mode(widget_touch_input(s));
  // A finger wanders further than a mouse between press and release and still means a click.
  ImGui::GetIO().MouseDragThreshold = s.touch_device ? 8.0f : 6.0f;
}

AreaState focus_target_widget(LauncherState& s, ImDrawList& painter, const ScreenRect& r, const FocusTarget& t) {
  const std::string id = "launcher target " + focus_target_debug(t);
  const AreaState a = interact_area(ImGui::GetID(id.c_str()), r.x0, r.y0, r.x1, r.y1);
  // The controls inside the band (selectors, buttons) take the pointer over it.
  ImGui::SetItemAllowOverlap();
  if (a.hovered && s.focus_mode != FocusMode::Touch) s.hover = t;
  s.targets.push_back(t);
  s.target_areas.push_back({r.x0, r.y0, r.x1, r.y1});
  const bool focused = s.focus_mode == FocusMode::Keys && s.focus && *s.focus == t;
  // The focused control comes into view in its scroll area, with the least scrolling.
  // The scroll takes effect in the next frame, which is asked for here.
  if (s.scroll_to_focus && focused) {
    ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(), ImRect(r.x0, r.y0, r.x1, r.y1));
    s.wants_frame_in = 0;
  }
  const bool hovered = s.focus_mode == FocusMode::Pointer && s.hover && *s.hover == t;
  paint_row_highlight(painter, r.x0, r.y0, r.x1, r.y1, 4.0f, focused, hovered, a.held);
  if (a.clicked) s.focus = t;
  return a;
}

}  // namespace yvex
