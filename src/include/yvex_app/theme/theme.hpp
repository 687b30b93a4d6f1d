#pragma once
// The shared look of the launcher and the immediate-mode port menu: the palette, the toolkit
// style (colours, spacing, widget looks) and our text styles, the painting helpers (headings,
// outlined and shadowed texts, row highlights, focus bands, cursor marks, track bars) and the
// selector row that shows and edits one value. Lengths are the toolkit's points; one pixel is
// 1 / pixels per point.
#include <cstdint>
#include <optional>
#include <string_view>

#include "yvex_app/input/overlay/gui_text.hpp"
#include "yvex_app/settings/settings_store.hpp"

struct ImDrawList;
struct ImGuiContext;
struct ImGuiStyle;

namespace yvex {

// Premultiplied RGBA bytes.
struct ThemeColour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
std::uint32_t theme_colour(ThemeColour c);

namespace palette {
inline constexpr ThemeColour kTextNormal{196, 188, 203}, kTextFocus{252, 252, 252}, kTextMuted{154, 147, 166},
    kTextDanger{236, 192, 195}, kTextAlert{246, 193, 193}, kTextNote{182, 174, 191}, kAccent{202, 194, 209},
    kFocusFill{44, 24, 27}, kFocusFillPressed{58, 34, 38}, kBadgeFill{230, 224, 234}, kPanelFill{23, 12, 13},
    kBandLeft{32, 31, 33, 41}, kBandRight{8, 8, 8, 10}, kEdgeInner{90, 64, 56}, kEdgeOuter{51, 34, 31},
    kRule{72, 51, 45, 204}, kBackdrop{0, 0, 0, 90}, kStepFill{34, 18, 20}, kOptionDim{108, 100, 116},
    kTrack{74, 58, 63}, kTrackFill{150, 108, 168}, kKnob{140, 134, 152}, kDimFull{3, 0, 1, 128},
    kDimField{4, 1, 2, 184};
}  // namespace palette

// The named text styles that replace the toolkit's single font size.
enum class TextStyle : std::uint8_t { Small = 0, Body = 1, Monospace = 2, Button = 3, Heading = 4 };
struct TextStyleSpec {
  float size = 16;
  GuiFamily family = GuiFamily::Proportional;
};
TextStyleSpec text_style(TextStyle style);

// The look on the toolkit's one style: colours, spacing, borders and corners.
void apply_theme_style(ImGuiStyle& style, float interact_height, bool touch);
// The look and the text styles on a context made by `new_launcher_context` or `new_menu_context`:
// the style, the touch flag and the toolkit's font at the body size (the port menu passes 32
// and no touch; the launcher 48 in touch mode, else 32).
void apply_theme(ImGuiContext& context, float interact_height, bool touch);

// ---- texts ----

struct PaintedText {
  float width = 0, height = 0;
  std::uint32_t lines = 0;
  float ink_top = 0, ink_bottom = 0;  // the drawn glyphs' box, from the text's top
  float last_line_width = 0;
};
// A text at a size in points, laid out at size × pixels per point; wraps at a positive width.
PaintedText measure_text(std::string_view text, float size, GuiFamily family, float wrap_width = 0);
PaintedText paint_text(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                       ThemeColour colour, float wrap_width = 0);
// With a one-pixel dark drop shadow below.
PaintedText paint_text_shadowed(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                                ThemeColour colour, float wrap_width = 0);
// With a black outline one pixel round and a soft drop shadow; thick adds a wide dark halo.
PaintedText paint_text_outlined(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                                ThemeColour colour, bool thick, float wrap_width = 0);
// A caption: a soft purple halo two pixels round, a shadow and the caption colour.
PaintedText paint_outline_glyphs(ImDrawList& painter, std::string_view text, float x, float y, float size, GuiFamily family,
                                 float wrap_width = 0);
// Title (outlined) and caption (halo) one under the other in the serif family, the caption's
// glyphs at least 3 points under the title's; answers the block's height.
float paint_heading(ImDrawList& painter, float x, float y, std::string_view title, std::string_view subtitle,
                    float title_size, float subtitle_size, float wrap_width);
// A text fitted into a width: shrunk a little rather than wrapped (to 85 % for one line), then
// wrapped at phrase breaks with no less than 70 % of the size. Answers the size.
float fit_wrapped_size(std::string_view text, float size, GuiFamily family, float width);

// ---- key caps ----

// A key's cap: its text at 0.86 × size in a bordered box 1.3 × size tall, never narrower than
// it is tall. `paint_key_cap` has the cap's left edge at x and its middle at y.
float key_cap_width(std::string_view key, float size);
float paint_key_cap(ImDrawList& painter, float x, float y, std::string_view key, float size);
// A cap and its label beside it, the top at y; both answer the width they take.
float key_hint_width(std::string_view key, std::string_view label, float size);
float paint_key_hint(ImDrawList& painter, float x, float y, std::string_view key, std::string_view label, float size);

// ---- shapes ----

float pixel_size();  // one physical pixel in points for the current frame
void set_pixels_per_point(float ppp);
// A factor on every colour painted from now on (0.3 fades the rows behind a confirmation).
void set_paint_opacity(float opacity);
void paint_rule(ImDrawList& painter, float x0, float x1, float y);
// The highlight that fades out to the right, with an accent bar at its left edge.
void paint_focus_band(ImDrawList& painter, float x0, float y0, float x1, float y1, float accent_width);
void paint_row_highlight(ImDrawList& painter, float x0, float y0, float x1, float y1, float marker_width, bool focused,
                         bool hovered, bool selected);
void paint_cursor_mark(ImDrawList& painter, float right_x, float mid_y, float size, ThemeColour colour);
void paint_track_bar(ImDrawList& painter, float x0, float x1, float y, float fraction, bool focused);

// ---- pointer helpers ----

// The touch-mode flag the page keeps in the current window's memory each frame; the track reads
// it to tell a finger's horizontal drag from the list's vertical scroll.
void set_widget_touch_mode(bool on);
bool widget_touch_mode();
// The press in progress as a drag: 0 undecided, 1 horizontal, 2 vertical.
std::uint8_t drag_direction(ImGuiContext& context);
// The fraction under the pointer when the track is clicked or dragged.
std::optional<float> track_pointer_value(std::uint32_t id, float x0, float y0, float x1, float y1, bool touch);
// Clicked this frame (pressed and released on the region), hovered and held, for an area by id.
struct AreaState {
  bool hovered = false, held = false, clicked = false;
};
AreaState interact_area(std::uint32_t id, float x0, float y0, float x1, float y1, bool enabled = true);

// ---- the selector row ----

struct SelectorStyle {
  float text_size = 19.5f;
  float value_text_size = 15.6f;
  float inset = 0;
  float max_value_width = 1e30f;
  float min_value_width = 70;
  float chip_padding = 21.45f;
  float touch_target_width = 0;
  float touch_target_height = 48;
  bool touch = false;
  bool align_right = false;
  bool one_line = false;
};

struct SelectorAction {
  enum class Kind : std::int8_t { None = -1, Pick = 0, Step = 1, Fraction = 2 };
  Kind kind = Kind::None;
  std::uint64_t index = 0;
  std::int32_t step = 0;
  float fraction = 0;
};
// The action as the menu model's value change; none for no action.
std::optional<ValueInput> selector_value_change(const SelectorAction& action);

// Whether an options chooser shows its options as chips at `width` (up to five that fit), else
// the current one between arrows.
bool selector_shows_chips(const ValueChooser& chooser, const SelectorStyle& style, float width);
float selector_row_height(const ValueChooser& chooser, const SelectorStyle& style, float width);
SelectorAction selector_row(ImDrawList& painter, std::uint32_t id, float x0, float y0, float x1, float y1,
                            const ValueChooser& chooser, bool focused, const SelectorStyle& style);

}  // namespace yvex
