/*
 * Gives the overlay its look: it fills the toolkit's style, measures and paints text, draws bars
 * and marks, and runs the selector rows. Callers work in points, while text is laid out in pixels
 * and its measures are divided back by the scale. Scale and paint opacity are kept per thread, so
 * they must be set on the painting thread before anything is measured or drawn. A selector row
 * paints itself and reads the pointer in one call through interact_area. It answers with a
 * SelectorAction, which selector_value_change turns into input for the value.
 */
#include "yvex_app/theme/theme.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <yvex_ui/wrap.hpp>

#include "yvex_app/input/overlay/gui_widgets.hpp"
#include "yvex_app/input/overlay/overlay_gui.hpp"

namespace yvex {
namespace {

// Pixels per point. set_pixels_per_point keeps it finite and above zero, so the divisions by it
// need no check.
thread_local float g_ppp = 1;
// Stays within 0 to 1, which im() relies on to keep its products inside a byte.
thread_local float g_opacity = 1;

// Rounds to the nearest step: at an opacity of 0.5 a channel of 255 becomes 127.5 and then 128.
ImU32 im(ThemeColour c) {
  // Premultiplied: fading scales every channel alike.
  const auto f = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * g_opacity)); };
  return gui_color(f(c.r), f(c.g), f(c.b), f(c.a));
}


// For the toolkit's style table only. These colours do not take the paint opacity.
ImVec4 v4(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

}  // namespace

// The answer holds the opacity at the time of the call, so a stored value does not follow a later
// change.
std::uint32_t theme_colour(ThemeColour c) { return im(c); }

TextStyleSpec text_style(TextStyle style) {
  switch (style) {
    case TextStyle::Small: return {14, GuiFamily::Proportional};
    case TextStyle::Body: return {16, GuiFamily::Proportional};
    case TextStyle::Monospace: return {14, GuiFamily::Monospace};
    case TextStyle::Button: return {17, GuiFamily::Serif};
    case TextStyle::Heading: return {24, GuiFamily::Serif};
  }
  // Reached only by a value outside the enumerators, which gets the body style. The switch has no
  // default, so a compiler can warn when a new style is not handled.
  return {16, GuiFamily::Proportional};
}

void apply_theme_style(ImGuiStyle& s, float interact_height, bool touch) {
  s.ItemSpacing = ImVec2(8, touch ? 6.0f : 8.0f);
  // Pads a line of body text up to the interaction height: 40 gives (40 - 16) / 2 = 12 above and
  // below. A height of 20 would give 2, so the minimum of 4 applies.
  s.FramePadding = ImVec2(12, std::max(4.0f, (interact_height - text_style(TextStyle::Body).size) / 2));
  s.WindowPadding = ImVec2(16, 16);
  s.PopupRounding = s.WindowRounding = s.ChildRounding = s.FrameRounding = s.GrabRounding = s.TabRounding = 0;
  s.ScrollbarRounding = 0;
  s.IndentSpacing = 16;
  s.GrabMinSize = 3;
  s.WindowBorderSize = 1;
  s.FrameBorderSize = 0;
  s.ItemInnerSpacing = ImVec2(8, 4);
  s.TouchExtraPadding = ImVec2(0, 0);
  ImVec4* c = s.Colors;
  const ImVec4 panel = v4(23, 12, 13), rest = v4(34, 18, 20), hover = v4(44, 24, 27), active = v4(58, 34, 38);
  c[ImGuiCol_Text] = v4(196, 188, 203);
  c[ImGuiCol_TextDisabled] = v4(154, 147, 166);
  c[ImGuiCol_WindowBg] = c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = panel;
  c[ImGuiCol_Border] = v4(90, 64, 56);
  c[ImGuiCol_BorderShadow] = v4(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = rest;
  c[ImGuiCol_FrameBgHovered] = active;
  c[ImGuiCol_FrameBgActive] = active;
  // Alpha 0 leaves a resting button without a fill. It shows one only when hovered or pressed.
  c[ImGuiCol_Button] = v4(0, 0, 0, 0);
  c[ImGuiCol_ButtonHovered] = hover;
  c[ImGuiCol_ButtonActive] = active;
  c[ImGuiCol_Header] = hover;
  c[ImGuiCol_HeaderHovered] = hover;
  c[ImGuiCol_HeaderActive] = active;
  c[ImGuiCol_SliderGrab] = v4(140, 134, 152);
  c[ImGuiCol_SliderGrabActive] = v4(202, 194, 209);
  c[ImGuiCol_CheckMark] = v4(252, 252, 252);
  c[ImGuiCol_TextSelectedBg] = hover;
  c[ImGuiCol_ScrollbarBg] = v4(14, 8, 9);
  c[ImGuiCol_Separator] = v4(72, 51, 45, 204);
  c[ImGuiCol_Tab] = rest;
  c[ImGuiCol_TabHovered] = active;
  c[ImGuiCol_TabActive] = active;
  c[ImGuiCol_NavHighlight] = v4(202, 194, 209);
  c[ImGuiCol_ModalWindowDimBg] = v4(0, 0, 0, 150);
}

void apply_theme(ImGuiContext& context, float interact_height, bool touch) {
  apply_theme_style(context.Style, interact_height, touch);
  set_gui_touch_styles(context, touch);
  // The toolkit's own widgets write in the body style.
  set_gui_font_size(context, text_style(TextStyle::Body).size);
}

// ---- texts ----

float pixel_size() { return 1 / g_ppp; }

// Zero, negative, infinite and NaN scales all become 1. NaN is caught because it fails the
// comparison.
void set_pixels_per_point(float ppp) { g_ppp = ppp > 0 && std::isfinite(ppp) ? ppp : 1.0f; }

// NaN must be sorted out before the clamp, which would pass it on. Infinite values also count as
// fully opaque and are not clamped.
void set_paint_opacity(float opacity) { g_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f; }

namespace {

// Turns points into pixels for the layout: size 16 at a scale of 1.5 is laid out at 24. A wrap
// width of zero or less means no wrapping. Answers null without a current GuiText or when the size
// is not above zero, NaN included, so callers must check.
std::shared_ptr<const GuiLayout> layout_of(std::string_view text, float size, GuiFamily family, float wrap_width) {
  GuiText* t = current_gui_text();
  if (!t || !(size > 0)) return nullptr;
  const float wrap = wrap_width > 0 ? wrap_width * g_ppp : 0;
  return t->layout(text, size * g_ppp, wrap, family);
}

// Converts a layout's pixels back to points. The ink bounds come from the glyph quads and can be
// tighter than the line height. Text without quads, or no layout at all, keeps the starting
// values.
PaintedText painted(const GuiLayout* l) {
  if (!l) return {};
  PaintedText out{l->width / g_ppp, l->height / g_ppp, l->lines, 0, 0};
  if (!l->quads.empty()) {
    float top = l->quads.front().y0, bottom = l->quads.front().y1;
    for (const auto& q : l->quads) {
      top = std::min(top, q.y0);
      bottom = std::max(bottom, q.y1);
    }
    out.ink_top = top / g_ppp;
    out.ink_bottom = bottom / g_ppp;
    // Takes all lines as equally high: three lines in 60 pixels put the top of the last one at 40.
    // Quads that end below that top count for the last line. A single line uses a bound that every
    // quad passes.
    const float last_top = l->lines > 1 ? l->height * static_cast<float>(l->lines - 1) / static_cast<float>(l->lines) : -1e30f;
    float right = 0;
    for (const auto& q : l->quads) {
      if (q.y1 > last_top) right = std::max(right, q.x1);
    }
    out.last_line_width = l->lines > 1 ? right / g_ppp : out.width;
  }
  return out;
}

// The eight outline directions, always in this order.
constexpr float kRing[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};

// The halo colours with a low alpha are drawn many times over each other and add up to a darker
// edge. The colours are premultiplied, so no channel of a translucent entry may exceed its alpha.
constexpr ThemeColour kThickHalo{21, 0, 17, 89}, kThinHalo{0, 0, 0, 255}, kOutlinedShadow{0, 0, 0, 150},
    kPlainShadow{0, 0, 0, 170}, kCaptionHalo{30, 0, 24, 128}, kCaptionShadow{0, 0, 0, 200}, kCaptionText{202, 194, 209},
    kKeyCapText{236, 230, 240}, kKeyCapBorder{108, 100, 116}, kHoveredRowFill{24, 13, 15, 140};

// Draws the whole layout eight times, so a ring costs eight texts. The diagonal copies lie about
// 1.41 times as far out as the straight ones.
void draw_ring(ImDrawList& painter, const GuiLayout& l, float x, float y, float distance, ThemeColour colour) {
  for (const auto& d : kRing) draw_gui_layout(painter, l, x + d[0] * distance, y + d[1] * distance, im(colour), g_ppp);
}

}  // namespace

PaintedText measure_text(std::string_view text, float size, GuiFamily family, float wrap_width) {
  auto l = layout_of(text, size, family, wrap_width);
  return painted(l.get());
}

// Without a layout nothing is drawn and the measure is empty. Otherwise the answer is what
// measure_text gives for the same arguments.
PaintedText paint_text(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                       ThemeColour colour, float wrap_width) {
  auto l = layout_of(text, size, family, wrap_width);
  if (!l) return {};
  draw_gui_layout(painter, *l, x, y, im(colour), g_ppp);
  return painted(l.get());
}

PaintedText paint_text_shadowed(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                                ThemeColour colour, float wrap_width) {
  auto l = layout_of(text, size, family, wrap_width);
  if (!l) return {};
  // The shadow lies one pixel lower and is drawn first, so that the text covers it.
  draw_gui_layout(painter, *l, x, y + pixel_size(), im(kPlainShadow), g_ppp);
  draw_gui_layout(painter, *l, x, y, im(colour), g_ppp);
  return painted(l.get());
}

// Paints from the back to the front: the wide halo if asked for, the shadow, the thin ring and
// last the text. Another order would put dark copies over the letters.
PaintedText paint_text_outlined(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                                ThemeColour colour, bool thick, float wrap_width) {
  auto l = layout_of(text, size, family, wrap_width);
  if (!l) return {};
  const float p = pixel_size();
  if (thick) {
    // Distances are in physical pixels: at two pixels per point the two rings lie 1.5 and 2.75
    // points out.
    draw_ring(painter, *l, x, y, 3.0f * p, kThickHalo);
    draw_ring(painter, *l, x, y, 5.5f * p, kThickHalo);
  }
  draw_gui_layout(painter, *l, x, y + 2 * p, im(kOutlinedShadow), g_ppp);
  draw_ring(painter, *l, x, y, p, kThinHalo);
  draw_gui_layout(painter, *l, x, y, im(colour), g_ppp);
  return painted(l.get());
}

// The same layering with fixed caption colours, and with a translucent ring two pixels out where
// the outlined text has an opaque one at one pixel.
PaintedText paint_outline_glyphs(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                                 float wrap_width) {
  auto l = layout_of(text, size, family, wrap_width);
  if (!l) return {};
  const float p = pixel_size();
  draw_ring(painter, *l, x, y, 2 * p, kCaptionHalo);
  draw_gui_layout(painter, *l, x, y + p, im(kCaptionShadow), g_ppp);
  draw_gui_layout(painter, *l, x, y, im(kCaptionText), g_ppp);
  return painted(l.get());
}

// Answers the height used from y on, so that the caller can go on below the heading.
float paint_heading(ImDrawList& painter, float x, float y, std::string_view title, std::string_view subtitle,
                    float title_size, float subtitle_size, float wrap_width) {
  const auto t = paint_text_outlined(painter, title, x, y, title_size, GuiFamily::Serif, palette::kTextFocus, false, wrap_width);
  float h = t.height;
  if (!subtitle.empty()) {
    const auto c = measure_text(subtitle, subtitle_size, GuiFamily::Serif, wrap_width);
    // The subtitle normally starts 1.18 title sizes down. A wrapped title needs more, so its
    // lowest ink plus 3 points is kept free: with size 24, ink down to 60 and a subtitle whose ink
    // starts at 4, the gap is 59 and not 28.3.
    const float gap = std::fmax(1.18f * title_size, t.ink_bottom + 3 - c.ink_top);
    paint_outline_glyphs(painter, subtitle, x, y + gap, subtitle_size, GuiFamily::Serif, wrap_width);
    h = std::fmax(gap + c.height, t.height);
  }
  return h;
}

// Picks a size for text that may wrap. What fits on one line keeps its size, what is slightly too
// wide shrinks onto one line, and anything longer is left to wrap unless a single piece is wider
// than the width.
float fit_wrapped_size(std::string_view text, float size, GuiFamily family, float width) {
  const float m = measure_text(text, size, family).width;
  if (!(width < m)) return size;
  // Within 15 percent a smaller size looks better than a second line: size 20 with 200 points of
  // text in a width of 180 gives 18.
  if (width >= 0.85f * m) return size * width / m;
  float widest = 0;
  for (auto line : yvex_ui::wrap_lines_trimmed(text)) widest = std::max(widest, measure_text(line, size, family).width);
  // Shrinks so that the widest unbreakable piece fits, but not below 0.7: a piece twice as wide as
  // the width takes size 20 to 14, not to 10.
  if (width < widest) return size * std::max(width / widest, 0.7f);
  return size;
}

// ---- key caps ----

float key_cap_width(std::string_view key, float size) {
  const float w = measure_text(key, 0.86f * size, GuiFamily::Proportional).width;
  return std::fmax(w + 0.7f * size, 1.3f * size);
}

// Here y is the middle of the cap and not its top, unlike in the text functions.
float paint_key_cap(ImDrawList& painter, float x, float y, std::string_view key, float size) {
  const auto t = measure_text(key, 0.86f * size, GuiFamily::Proportional);
  const float w = key_cap_width(key, size), h = 1.3f * size, p = pixel_size();
  // The border is one pixel thick and centred on its path. Moving the path in by half a pixel
  // keeps the whole stroke inside the cap's bounds.
  painter.AddRect(ImVec2(x + p / 2, y - h / 2 + p / 2), ImVec2(x + w - p / 2, y + h / 2 - p / 2), im(kKeyCapBorder), 3,
                  ImDrawFlags_RoundCornersAll, p);
  paint_text_shadowed(painter, key, x + (w - t.width) / 2, y - t.height / 2, 0.86f * size, GuiFamily::Proportional,
                      kKeyCapText);
  return w;
}

// Must add up the same parts as paint_key_hint, or hints laid out by this width would not match
// what is painted.
float key_hint_width(std::string_view key, std::string_view label, float size) {
  return key_cap_width(key, size) + 0.5f * size + measure_text(label, size, GuiFamily::Proportional).width;
}

float paint_key_hint(ImDrawList& painter, float x, float y, std::string_view key, std::string_view label, float size) {
  // A fixed sample with a tall and a hanging letter gives the line height, so the cap's place does
  // not depend on the label.
  const float line = measure_text("Ag", size, GuiFamily::Proportional).height;
  const float w = paint_key_cap(painter, x, y + line / 2, key, size);
  const auto l = paint_text_shadowed(painter, label, x + w + 0.5f * size, y, size, GuiFamily::Proportional,
                                     palette::kTextMuted);
  return w + 0.5f * size + l.width;
}

// ---- shapes ----

void paint_rule(ImDrawList& painter, float x0, float x1, float y) {
  const float p = pixel_size();
  // Puts the line on the middle of a pixel row so that it does not blur over two. At two pixels
  // per point a y of 10.3 goes to the row at 10 and its middle, 10.25.
  const float snapped = std::floor(y / p) * p + 0.5f * p;
  painter.AddLine(ImVec2(x0, snapped), ImVec2(x1, snapped), im(palette::kRule), p);
}

void paint_focus_band(ImDrawList& painter, float x0, float y0, float x1, float y1, float accent_width) {
  const ImU32 left = im(palette::kBandLeft), right = im(palette::kBandRight);
  // The corners are given clockwise from the upper left, so this order fades from left to right.
  painter.AddRectFilledMultiColor(ImVec2(x0, y0), ImVec2(x1, y1), left, right, right, left);
  if (accent_width > 0) {
    // The accent is 60 percent of the band's height and centred: a band from 0 to 40 gets it from
    // 8 to 32.
    const float h = 0.6f * (y1 - y0), top = (y0 + y1 - h) / 2;
    painter.AddRectFilled(ImVec2(x0, top), ImVec2(x0 + accent_width, top + h), im(palette::kAccent));
  }
}

void paint_row_highlight(ImDrawList& painter, float x0, float y0, float x1, float y1, float marker_width, bool focused,
                         bool hovered, bool selected) {
  // Selection decides the fill even without focus, and hover shows only on a row with neither. The
  // marker below belongs to focus alone, so a row that is selected but not focused has none.
  if (focused || selected) {
    painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), im(selected ? palette::kFocusFillPressed : palette::kFocusFill));
  } else if (hovered) {
    painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), im(kHoveredRowFill));
  }
  if (focused) {
    const float h = 0.6f * (y1 - y0), top = (y0 + y1 - h) / 2;
    painter.AddRectFilled(ImVec2(x0, top), ImVec2(x0 + marker_width, top + h), im(palette::kAccent));
  }
}

// The mark ends at right_x and is centred on mid_y, whatever its measured size is.
void paint_cursor_mark(ImDrawList& painter, float right_x, float mid_y, float size, ThemeColour colour) {
  const auto m = measure_text("›", size, GuiFamily::Serif);
  paint_text_shadowed(painter, "›", right_x - m.width, mid_y - m.height / 2, size, GuiFamily::Serif, colour);
}

void paint_track_bar(ImDrawList& painter, float x0, float x1, float y, float fraction, bool focused) {
  const float p = pixel_size();
  // A fraction that is not finite counts as 0, and others are clamped, so the knob's centre stays
  // on the track.
  const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
  const float half = (focused ? 3.0f : 2.0f) * p / 2;
  painter.AddRectFilled(ImVec2(x0, y - half), ImVec2(x1, y + half), im(palette::kTrack));
  const float xf = x0 + f * (x1 - x0);
  painter.AddRectFilled(ImVec2(x0, y - half), ImVec2(xf, y + half), im(palette::kTrackFill));
  const float r = (focused ? 7.0f : 5.0f) * p;
  // The dark disc is one or two pixels larger than the knob drawn over it, so only its rim stays
  // visible.
  painter.AddCircleFilled(ImVec2(xf, y), r + (focused ? 2.0f : 1.0f) * p, IM_COL32(0, 0, 0, 255));
  painter.AddCircleFilled(ImVec2(xf, y), r, im(focused ? palette::kAccent : palette::kKnob));
}

// ---- pointer helpers ----

namespace {
const ImGuiID kTouchModeKey = ImHashStr("widget touch mode");
}

// The flag lives in the current window's storage. It lasts over frames until it is set again, and
// a child window has its own, so it must be set inside the window whose widgets ask for it.
void set_widget_touch_mode(bool on) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g && g->CurrentWindow) g->CurrentWindow->StateStorage.SetBool(kTouchModeKey, on);
}

bool widget_touch_mode() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  return g && g->CurrentWindow && g->CurrentWindow->StateStorage.GetBool(kTouchModeKey, false);
}

// Answers 0 while no direction is decided, 1 for sideways and 2 for up or down. The decision is
// kept in the current window's storage, so widgets in one window agree about a press.
std::uint8_t drag_direction(ImGuiContext& context) {
  const ImGuiIO& io = context.IO;
  if (!io.MouseDown[0] || !context.CurrentWindow) return 0;
  ImGuiStorage& store = context.CurrentWindow->StateStorage;
  static const ImGuiID kPressLow = ImHashStr("drag direction press low"),
                       kPressHigh = ImHashStr("drag direction press high"), kDirection = ImHashStr("drag direction");
  // The direction once decided holds for the press, which is known by the toolkit's time of its
  // click: no two presses share it, while a press that begins where the last one began (a
  // finger put down again on the same track) must be decided anew.
  std::uint64_t press = 0;
  static_assert(sizeof press == sizeof io.MouseClickedTime[0]);
  // The storage holds 32-bit integers, so the bits of the click time are split over two entries.
  // Comparing bits avoids any rounding of the time.
  std::memcpy(&press, &io.MouseClickedTime[0], sizeof press);
  const auto low = static_cast<int>(static_cast<std::uint32_t>(press)), high = static_cast<int>(press >> 32);
  std::uint8_t dir = static_cast<std::uint8_t>(store.GetInt(kDirection, 0));
  // An undecided press is measured again on each call. Once decided it keeps its direction, even
  // if the pointer later turns.
  if (dir == 0 || store.GetInt(kPressLow, 0) != low || store.GetInt(kPressHigh, 0) != high) {
    const ImVec2 origin = io.MouseClickedPos[0];
    const float dx = io.MousePos.x - origin.x, dy = io.MousePos.y - origin.y;
    const float t = io.MouseDragThreshold;
    // With a threshold of 6, a move of (3, 4) has 25 against 36 and stays undecided, while (5, 4)
    // has 41 and counts as sideways. Equal parts also count as sideways.
    dir = dx * dx + dy * dy <= t * t ? 0 : (std::fabs(dy) > std::fabs(dx) ? 2 : 1);
    store.SetInt(kDirection, dir);
    store.SetInt(kPressLow, low);
    store.SetInt(kPressHigh, high);
  }
  return dir;
}

namespace {

bool press_ended_as_drag(const ImGuiIO& io) {
  if (!io.MouseReleased[0]) return false;
  // The farthest point of the press counts and not where it ended, so a drag that returns to its
  // start is still a drag. Squares are compared, which saves the root.
  float farthest = io.MouseDragMaxDistanceSqr[0];
  // A finger's last move and its lift can come in the same frame: the release point counts too.
  if (ImGui::IsMousePosValid(&io.MousePos)) {
    const ImVec2 d(io.MousePos.x - io.MouseClickedPos[0].x, io.MousePos.y - io.MouseClickedPos[0].y);
    farthest = std::max(farthest, d.x * d.x + d.y * d.y);
  }
  return farthest > io.MouseDragThreshold * io.MouseDragThreshold;
}

}  // namespace

// The one place where the painted widgets read the pointer. A disabled or empty area, one with NaN
// edges, or a call outside a window answers with nothing hovered, held or clicked.
AreaState interact_area(std::uint32_t id, float x0, float y0, float x1, float y1, bool enabled) {
  AreaState out;
  if (!enabled || !(x1 > x0) || !(y1 > y0) || !ImGui::GetCurrentWindow()) return out;
  const ImRect r(ImVec2(x0, y0), ImVec2(x1, y1));
  // Callers hash their ids themselves instead of asking the window for them, which would keep
  // them alive: without this the toolkit drops a press held over more than two frames.
  ImGui::KeepAliveID(id);
  // Answers false for an area that is clipped out of view, which then cannot be hovered or
  // clicked.
  if (!ImGui::ItemAdd(r, id)) return out;
  out.clicked = ImGui::ButtonBehavior(r, id, &out.hovered, &out.held);
  // The toolkit calls any release over the pressed area a click, however far the press went on
  // the way; a press that moved past the click tolerance was a drag or the list's scroll, and
  // what it began on is not chosen by it.
  if (out.clicked && press_ended_as_drag(ImGui::GetIO())) out.clicked = false;
  return out;
}

// Answers where the pointer is along the track, from 0 to 1, or nothing when the track is not
// being used. A mouse sets the value for as long as it is held. A finger sets it by a tap or a
// sideways drag, so that an upward swipe can scroll the list.
std::optional<float> track_pointer_value(std::uint32_t id, float x0, float y0, float x1, float y1, bool touch) {
  const AreaState a = interact_area(id, x0, y0, x1, y1);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  bool take = a.clicked;
  if (touch || widget_touch_mode()) {
    const ImVec2 o = g.IO.MouseClickedPos[0];
    // The press must have begun on this track, and only a drag already decided as sideways moves
    // the value.
    take = take || (a.held && o.x >= x0 && o.x <= x1 && o.y >= y0 && o.y <= y1 && drag_direction(g) == 1);
  } else {
    take = take || a.held;
  }
  if (!take || !ImGui::IsMousePosValid() || !(x1 > x0)) return std::nullopt;
  // The clamp lets the pointer leave the track during a drag: on a track from 100 to 300, 150
  // gives 0.25 and 350 gives 1.
  return std::clamp((g.IO.MousePos.x - x0) / (x1 - x0), 0.0f, 1.0f);
}

// ---- the selector row ----

std::optional<ValueInput> selector_value_change(const SelectorAction& a) {
  ValueInput v;
  switch (a.kind) {
    case SelectorAction::Kind::None: return std::nullopt;
    case SelectorAction::Kind::Pick: v.tag = ValueInput::Pick; v.index = a.index; return v;
    case SelectorAction::Kind::Step: v.tag = ValueInput::Step; v.step = a.step; return v;
    case SelectorAction::Kind::Fraction: v.tag = ValueInput::Slider; v.position = a.fraction; return v;
  }
  return std::nullopt;
}

namespace {

// One option's place in the row. x counts from the row's left edge, and line from 0 at the top. On
// touch the width is the whole cell, otherwise it is just the text.
struct Chip {
  float x = 0, width = 0, text_width = 0;
  std::uint32_t line = 0;
};

// Tries equal cells first for right-aligned touch rows, then falls back to placing the chips one
// after another with line breaks. lines is 0 only when there are no options.
std::vector<Chip> chip_layout(const ValueChooser& c, const SelectorStyle& st, float width, std::uint32_t& lines) {
  std::vector<Chip> chips;
  if (st.touch && st.align_right && !c.options.empty()) {
    // Equal cells side by side when every text fits its share of the width.
    const float cell = width / static_cast<float>(c.options.size());
    bool fits = true;
    for (const auto& text : c.options) {
      Chip chip;
      chip.text_width = measure_text(text, st.text_size, GuiFamily::Serif).width;
      // One text that is too wide gives up the equal cells for all: three options in 300 get 100
      // each, and a text of 90 with a padding of 12 needs 102.
      fits = fits && chip.text_width + st.chip_padding <= cell;
      chip.x = cell * static_cast<float>(chips.size());
      chip.width = cell;
      chips.push_back(chip);
    }
    if (fits) {
      lines = 1;
      return chips;
    }
    chips.clear();
  }
  const float start = st.touch || st.align_right ? 0 : st.inset;
  float x = start;
  std::uint32_t line = 0;
  for (const auto& text : c.options) {
    Chip chip;
    chip.text_width = measure_text(text, st.text_size, GuiFamily::Serif).width;
    // On touch the padding is part of the chip, which is never narrower than a finger's target.
    // Otherwise the padding is a gap that is added after the chip.
    chip.width = st.touch ? std::max(chip.text_width + st.chip_padding, st.touch_target_width) : chip.text_width;
    // Half a point of tolerance keeps rounding from breaking a line that just fits. The second
    // test leaves a chip wider than the row on its own line and does not put an empty one before
    // it.
    if (x + chip.width > width + 0.5f && x > start) {
      ++line;
      x = start;
    }
    chip.x = x;
    chip.line = line;
    chips.push_back(chip);
    x += chip.width + (st.touch ? 0 : st.chip_padding);
  }
  lines = chips.empty() ? 0 : line + 1;
  // Only a single line is moved to the right edge. Wrapped lines keep their left start.
  if (!st.touch && st.align_right && lines == 1) {
    const float used = chips.back().x + chips.back().width;
    for (auto& chip : chips) chip.x += width - used;
  }
  return chips;
}

// With a text size of 18 a touch line is max(41.4, target height), so a target of 44 wins. Without
// touch it is 32.4.
float line_height(const SelectorStyle& st) {
  return st.touch ? std::max(st.text_size * 2.3f, st.touch_target_height) : st.text_size * 1.8f;
}

// Decides between chips and the stepper with two arrows. More than five options, or a wrap where
// one line is demanded, mean the stepper. With more than five, lines and chips are left as the
// caller passed them.
bool shows_chips(const ValueChooser& c, const SelectorStyle& st, float width, std::uint32_t& lines,
                 std::vector<Chip>& chips) {
  if (c.options.size() > 5) return false;
  chips = chip_layout(c, st, width, lines);
  return !(st.one_line && lines > 1);
}

void paint_arrow(ImDrawList& painter, float cx, float cy, float size, int dir, ThemeColour colour) {
  const float hw = 0.43f * size, hh = 0.5f * size;
  if (dir > 0) {
    painter.AddTriangleFilled(ImVec2(cx + hw, cy), ImVec2(cx - hw, cy - hh), ImVec2(cx - hw, cy + hh), im(colour));
  } else {
    painter.AddTriangleFilled(ImVec2(cx - hw, cy), ImVec2(cx + hw, cy + hh), ImVec2(cx + hw, cy - hh), im(colour));
  }
}

// Mixes the row's id, the kind of part and a number, so chip 0 and track 0 of one row differ. The
// result must be the same in each frame, or a held press would lose its widget.
std::uint32_t child_id(std::uint32_t id, std::string_view salt, std::int64_t n) {
  return ImHashData(&n, sizeof n, ImHashStr(salt.data(), salt.size(), id));
}

}  // namespace

// For the same arguments this gives the choice that selector_row will make, so the width must be
// the one that the row is painted with.
bool selector_shows_chips(const ValueChooser& chooser, const SelectorStyle& style, float width) {
  std::uint32_t lines = 0;
  std::vector<Chip> chips;
  return chooser.kind == ValueChooser::Kind::Options && shows_chips(chooser, style, width, lines, chips);
}

// The height to reserve before painting. selector_row centres its lines in the given rectangle, so
// another width here could wrap the chips differently and let them run out of the row.
float selector_row_height(const ValueChooser& chooser, const SelectorStyle& style, float width) {
  switch (chooser.kind) {
    case ValueChooser::Kind::Hidden: return 0;
    case ValueChooser::Kind::Options: {
      std::uint32_t lines = 0;
      std::vector<Chip> chips;
      if (chooser.options.size() <= 5 && shows_chips(chooser, style, width, lines, chips)) {
        // An empty option list has 0 lines but still takes the height of one.
        return line_height(style) * static_cast<float>(std::max<std::uint32_t>(lines, 1));
      }
      return line_height(style);
    }
    default: return line_height(style);
  }
}

namespace {

constexpr ThemeColour kButtonRest{34, 18, 20}, kButtonLit{58, 34, 38};

// The two step buttons at the row's ends; a click is a step. Answers the inner edges.
struct StepButtons {
  float left_end = 0, right_start = 0;
};
// Writes to out only on a click, so an action is not erased by drawing the buttons. On touch the
// centres passed in are not used, because the buttons fill the row's ends at the target size.
StepButtons step_buttons(ImDrawList& painter, std::uint32_t id, float x0, float y0, float x1, float y1, float left_c,
                         float right_c, bool focused, const SelectorStyle& st, SelectorAction& out) {
  const float c = (y0 + y1) / 2, a = st.text_size / 2;
  StepButtons edges;
  for (int dir : {-1, 1}) {
    float bx0, bx1, by0 = y0, by1 = y1, size = a;
    if (st.touch) {
      bx0 = dir < 0 ? x0 : x1 - st.touch_target_width;
      bx1 = dir < 0 ? x0 + st.touch_target_width : x1;
      by0 = c - st.touch_target_height / 2;
      by1 = c + st.touch_target_height / 2;
      size = 20;
    } else {
      const float cx = dir < 0 ? left_c : right_c;
      // The clickable box is the arrow's slot, half the text size plus 16 points, and so larger
      // than the arrow itself.
      bx0 = cx - (a + 16) / 2;
      bx1 = cx + (a + 16) / 2;
    }
    const AreaState s = interact_area(child_id(id, "step", dir), bx0, by0, bx1, by1);
    ThemeColour colour = focused ? palette::kTextFocus : palette::kOptionDim;
    if (st.touch) {
      painter.AddRectFilled(ImVec2(bx0, by0), ImVec2(bx1, by1), im(focused || s.hovered ? kButtonLit : kButtonRest));
      colour = focused ? palette::kTextFocus : palette::kTextNormal;
    } else if (s.hovered) {
      colour = palette::kTextFocus;
    }
    paint_arrow(painter, (bx0 + bx1) / 2, c, size, dir, colour);
    if (s.clicked) {
      out.kind = SelectorAction::Kind::Step;
      out.step = dir;
    }
    (dir < 0 ? edges.left_end : edges.right_start) = dir < 0 ? bx1 : bx0;
  }
  return edges;
}

// Sets the pair flush right: the unit ends at right_x, and the value ends 3 points before the
// unit. Without a unit the value ends at right_x itself.
void paint_value_with_unit(ImDrawList& painter, std::string_view value, std::string_view unit, float right_x, float mid_y,
                           float size, bool focused) {
  const float us = 0.78f * size;
  const auto vm = measure_text(value, size, GuiFamily::Serif);
  const float uw = unit.empty() ? 0 : measure_text(unit, us, GuiFamily::Serif).width;
  paint_text_shadowed(painter, value, right_x - uw - (unit.empty() ? 0 : 3) - vm.width, mid_y - vm.height / 2, size,
                      GuiFamily::Serif, focused ? palette::kTextFocus : palette::kTextNormal);
  if (!unit.empty()) {
    const float uh = measure_text(unit, us, GuiFamily::Serif).height;
    // Smaller text centred at the same height would sit above the value's baseline, so the unit
    // goes down by 0.176 of the size, 3.5 points at 20.
    paint_text_shadowed(painter, unit, right_x - uw, mid_y - uh / 2 + 0.8f * 0.22f * size, us, GuiFamily::Serif,
                        palette::kTextMuted);
  }
}

}  // namespace

// Paints the row and reads its pointer input in the same call. It keeps nothing itself and does
// not change the chooser: the caller has to apply the answer, and the new value shows when the row
// is next painted.
SelectorAction selector_row(ImDrawList& painter, std::uint32_t id, float x0, float y0, float x1, float y1,
                            const ValueChooser& chooser, bool focused, const SelectorStyle& st) {
  SelectorAction out;
  const float c = (y0 + y1) / 2, a = st.text_size / 2, width = x1 - x0;
  switch (chooser.kind) {
    case ValueChooser::Kind::Hidden: return out;
    case ValueChooser::Kind::Options: {
      std::uint32_t lines = 0;
      std::vector<Chip> chips;
      const float lh = line_height(st);
      if (shows_chips(chooser, st, width, lines, chips)) {
        const float top = c - static_cast<float>(lines) * lh / 2;
        for (std::size_t i = 0; i < chips.size(); ++i) {
          const Chip& chip = chips[i];
          const float ly = top + static_cast<float>(chip.line) * lh;
          // Chips without touch are one padding apart. Half of it on either side makes
          // neighbouring areas meet, so there is no dead strip between them.
          const float pad = st.touch ? 0 : st.chip_padding / 2;
          const AreaState s = interact_area(child_id(id, "chip", static_cast<std::int64_t>(i)), x0 + chip.x - pad, ly,
                                            x0 + chip.x + chip.width + pad, ly + lh);
          if (st.touch && s.hovered) {
            painter.AddRectFilled(ImVec2(x0 + chip.x + 4, ly + 4), ImVec2(x0 + chip.x + chip.width - 4, ly + lh - 4),
                                  im(kButtonLit));
          }
          const bool current = chooser.current && *chooser.current == i;
          const float tx = st.touch ? x0 + chip.x + (chip.width - chip.text_width) / 2 : x0 + chip.x;
          const float th = measure_text(chooser.options[i], st.text_size, GuiFamily::Serif).height;
          paint_text_outlined(painter, chooser.options[i], tx, ly + (lh - th) / 2, st.text_size, GuiFamily::Serif,
                              current ? palette::kTextFocus : palette::kOptionDim, false);
          if (s.clicked) {
            out.kind = SelectorAction::Kind::Pick;
            out.index = i;
          }
        }
        return out;
      }
      // The left arrow's slot ends at the inset, where the chips would begin, but the arrow does
      // not go left of x0 when the inset is too small for it.
      const float left_c = st.align_right ? x0 + a / 2 : x0 + std::max(st.inset - a - 16, 0.0f) + a / 2;
      const float right_c = x1 - a / 2;
      const StepButtons b = step_buttons(painter, id, x0, y0, x1, y1, left_c, right_c, focused, st, out);
      // A missing or too large index gives an empty text, and the arrows still work.
      const std::string text = chooser.current && *chooser.current < chooser.options.size() ? chooser.options[*chooser.current] : "";
      const float space = b.right_start - b.left_end;
      const float measured = std::max(measure_text(text, st.text_size, GuiFamily::Serif).width, 1.0f);
      // Shrinks the text to the space between the arrows, but not below 0.6: 200 points of text
      // with 108 of space would need 0.5, gets 0.6 and wraps for the rest. The minimum of 1 above
      // avoids a division by zero for an empty text.
      const float size = st.text_size * std::min(1.0f, std::max(0.6f, (space - 8) / measured));
      const auto m = measure_text(text, size, GuiFamily::Serif, std::max(space, 10.0f));
      paint_text_outlined(painter, text, (b.left_end + b.right_start - m.width) / 2, c - m.height / 2, size, GuiFamily::Serif,
                          focused ? palette::kTextFocus : palette::kTextNormal, false, std::max(space, 10.0f));
      return out;
    }
    case ValueChooser::Kind::Number: {
      const float vs = st.value_text_size, us = 0.78f * vs;
      const float vw = measure_text(chooser.value_text, vs, GuiFamily::Serif).width;
      const float uw = chooser.unit_text.empty() ? 0 : measure_text(chooser.unit_text, us, GuiFamily::Serif).width;
      // Room for value, gap and unit plus 12 points. The minimum width keeps the track from
      // changing its length as the value gains or loses a digit.
      const float l = std::max(st.min_value_width, vw + uw + 3 + 12);
      if (st.touch) {
        const StepButtons b = step_buttons(painter, id, x0, y0, x1, y1, 0, 0, focused, st, out);
        const float t0 = b.left_end + 14, t1 = b.right_start - l - 12;
        // A track under 60 points is too short for a finger, so the value takes the middle and
        // only the buttons change it. A row of 240 with targets of 44 and a value width of 80
        // leaves 46 and gets no track.
        if (t1 - t0 >= 60) {
          paint_track_bar(painter, t0, t1, c, chooser.position, focused);
          if (auto f = track_pointer_value(child_id(id, "track", 0), t0, y0, t1, y1, st.touch)) {
            out.kind = SelectorAction::Kind::Fraction;
            out.fraction = *f;
          }
          paint_value_with_unit(painter, chooser.value_text, chooser.unit_text, b.right_start - 8, c, vs, focused);
        } else {
          const std::string joined = chooser.value_text + chooser.unit_text;
          const auto m = measure_text(joined, vs, GuiFamily::Serif);
          paint_text_shadowed(painter, joined, (b.left_end + b.right_start - m.width) / 2, c - m.height / 2, vs,
                              GuiFamily::Serif, focused ? palette::kTextFocus : palette::kTextNormal);
        }
        return out;
      }
      // An infinite maximum stands for no limit. It is replaced by a large finite number.
      const float max_w = std::isfinite(st.max_value_width) ? st.max_value_width : 1e30f;
      // The track takes what the value and the two arrow slots leave: 400 wide with a value of 80
      // and a text size of 18 gives 400 - 80 - 50 = 270. It does not go below 24, even in a
      // narrower row.
      const float track = std::max(24.0f, std::min(max_w, width - l - 2 * (a + 16)));
      // From left to right: arrow slot, track, arrow slot, value. The value is set flush to the
      // end of this zone, which is x1 when the row is aligned right.
      const float zone = 2 * (a + 16) + track + l;
      const float start = st.align_right ? x1 - zone : x0 + st.inset;
      const float t0 = start + a + 16, t1 = t0 + track;
      step_buttons(painter, id, x0, y0, x1, y1, start + a / 2, t1 + 16 + a / 2, focused, st, out);
      paint_track_bar(painter, t0, t1, c, chooser.position, focused);
      if (auto f = track_pointer_value(child_id(id, "track", 0), t0, y0, t1, y1, st.touch)) {
        out.kind = SelectorAction::Kind::Fraction;
        out.fraction = *f;
      }
      paint_value_with_unit(painter, chooser.value_text, chooser.unit_text, start + zone, c, vs, focused);
      return out;
    }
    // A link row is only painted here: no area is made for the pointer, so the answer is never an
    // action. The text wraps before the space kept for the mark at the right edge.
    case ValueChooser::Kind::Link: {
      const float left = st.align_right ? x0 : x0 + st.inset;
      const float w = std::max(x1 - st.text_size - left, 10.0f);
      const std::string_view text = chooser.value_text;
      const auto m = measure_text(text, 0.8f * st.value_text_size, GuiFamily::Serif, w);
      paint_text_shadowed(painter, text, left, c - m.height / 2, 0.8f * st.value_text_size, GuiFamily::Serif,
                          focused ? palette::kTextFocus : palette::kTextNormal, w);
      paint_cursor_mark(painter, x1, c, st.text_size, palette::kTextMuted);
      return out;
    }
  }
  return out;
}

}  // namespace yvex
