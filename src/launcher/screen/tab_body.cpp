/*
 * Puts a panel's content into a scrolling ImGui child window and marks the edges beyond which more
 * content lies. The caller's body draws into a LayoutRegion whose y moves down as it goes; the
 * distance covered becomes the content height, for ImGui's scrolling as well as for the fades.
 * Scroll positions belong to the child's id, so callers with different ids scroll independently.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "yvex_app/launcher/settings_tab.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kScrollArrow{202, 194, 209, 255};

void scroll_edge_fade(ImDrawList& painter, float left, float right, float y0, float y1, bool opaque_at_y0) {
  const ImU32 solid = theme_colour(palette::kPanelFill);
  // Same colour with only the alpha removed, so the blend doesn't darken on its way to
  // transparent.
  const ImU32 clear = solid & ~IM_COL32_A_MASK;
  const ImU32 a = opaque_at_y0 ? solid : clear, b = opaque_at_y0 ? clear : solid;
  painter.AddRectFilledMultiColor(ImVec2(left, y0), ImVec2(right, y1), a, a, b, b);
}

}  // namespace

// First is more content above, second below. Half a unit of tolerance hides rounding leftovers:
// with content 500 and a view of 300, offset 200 shows no lower fade, offset 199 does.
std::pair<bool, bool> scroll_fades_shown(const ScrollView& v) {
  const float offset = std::max(v.offset, 0.0f);
  return {offset > 0.5f, v.content_height - 0.5f > offset + v.visible.height()};
}

void paint_scroll_fades(ImDrawList& painter, const ScrollView& v) {
  const auto [above, below] = scroll_fades_shown(v);
  if (!above && !below) return;
  const ScreenRect& r = v.visible;
  painter.PushClipRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), true);
  const ImU32 panel = theme_colour(palette::kPanelFill), arrow = theme_colour(kScrollArrow);
  if (above) {
    painter.AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y0 + 10), panel);
    scroll_edge_fade(painter, r.x0, r.x1, r.y0 + 10, r.y0 + 38, true);
    painter.AddTriangleFilled(ImVec2(r.x1 - 17, r.y0 + 10), ImVec2(r.x1 - 5, r.y0 + 10), ImVec2(r.x1 - 11, r.y0 + 4),
                              arrow);
  }
  if (below) {
    painter.AddRectFilled(ImVec2(r.x0, r.y1 - 10), ImVec2(r.x1, r.y1), panel);
    scroll_edge_fade(painter, r.x0, r.x1, r.y1 - 38, r.y1 - 10, false);
    painter.AddTriangleFilled(ImVec2(r.x1 - 17, r.y1 - 14), ImVec2(r.x1 - 5, r.y1 - 14), ImVec2(r.x1 - 11, r.y1 - 8),
                              arrow);
  }
  painter.PopClipRect();
}

std::optional<AppAction> scroll_body_area(LauncherState& s, std::string_view id, const ScreenRect& area,
                                          const std::function<std::optional<AppAction>(LayoutRegion&)>& body) {
  // Written as negations so that NaN sizes are turned away too. ImGui reads a child size of 0 as
  // "fill the rest", and a pending focus scroll is taken here so it doesn't move some later area.
  if (!(area.width() > 1) || !(area.height() > 1)) {
    (void)take_focus_scroll();
    return std::nullopt;
  }
  ImGui::SetCursorScreenPos(ImVec2(area.x0, area.y0));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_NoSavedSettings;
  // ImGui reads the padding when the child begins, so it is popped right after and the body's own
  // windows keep theirs.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild(std::string(id).c_str(), ImVec2(area.width(), area.height()), false, kFlags);
  ImGui::PopStyleVar();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  set_widget_touch_mode(widget_touch_input(s));
  // Down on the last target (or Up on the first) scrolls the list on.
  if (auto amount = take_focus_scroll()) {
    // Only the lower end is limited here; ImGui limits the upper end when it applies the scroll.
    ImGui::SetScrollY(window, std::max(window->Scroll.y + *amount, 0.0f));
    s.wants_frame_in = 0;  // the scroll shows in the next frame
    // It shows what lies beyond the end control even when that takes the control out of view:
    // bringing the control back would undo it.
    s.scroll_to_focus = false;
  }
  // Already shifted by the scroll, so region.y - top is the content height at any scroll position.
  const float top = ImGui::GetCursorScreenPos().y;
  LayoutRegion region{ImGui::GetWindowDrawList(), area.x0, area.x1, top};
  const auto outcome = body(region);
  // The content's extent for the scrolling.
  ImGui::SetCursorScreenPos(ImVec2(area.x0, region.y));
  // Moving the cursor alone doesn't count as content; an item, even an empty one, does.
  ImGui::Dummy(ImVec2(0, 0));
  const ScrollView view{area, region.y - top, window->Scroll.y};
  ImGui::EndChild();
  paint_scroll_fades(*ImGui::GetWindowDrawList(), view);
  return outcome;
}

std::optional<AppAction> tab_body_area(LauncherState& s, const ScreenRect& area,
                                       const std::function<std::optional<AppAction>(LayoutRegion&)>& body) {
  // Each tab keeps its own scroll position.
  return scroll_body_area(s, "launcher tab body " + std::to_string(static_cast<int>(s.tab)), area, body);
}

// Acts on the current window, so it must be called while the child to be scrolled is open. An
// empty rectangle is ignored.
void reveal_notice(LauncherState& s, const ScreenRect& r) {
  if (!ImGui::GetCurrentWindow() || !(r.y1 > r.y0)) return;
  ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(), ImRect(r.x0, r.y0, r.x1, r.y1));
  s.wants_frame_in = 0;  // the scroll shows in the next frame
}

void indented_section(LayoutRegion& region, float indent, float width, const std::function<void(LayoutRegion&)>& body) {
  // Rounded to 1/32: an indent of 18.2 becomes 18.1875.
  const float left = region.left + std::round(indent * 32) / 32;
  LayoutRegion inner{region.painter, left, left + width, region.y};
  body(inner);
  // Hands the reached height back, so what follows starts below the section.
  region.y = inner.y;
}

}  // namespace yvex
