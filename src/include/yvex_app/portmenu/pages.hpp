#pragma once
// The immediate-mode pages of the port menu: the pause page (title, items with their value
// choosers, the quit and retry confirmation, notices, device line and key hints) and the
// settings page (tabs, rows, the two-press reset line, help line). They read the `MenuState`,
// turn pointer input into `MenuInput`s for the reducer and collect the actions it returns.
// Lengths are the toolkit's points; they run inside a toolkit frame with a window current.
#include <span>
#include <string>
#include <vector>

#include "yvex_app/portmenu/items.hpp"
#include "yvex_app/portmenu/menu_layout.hpp"
#include "yvex_app/theme/theme.hpp"

struct ImDrawList;

namespace yvex {

struct PageRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};
struct PageRects {
  PageRect screen, content, view;
  float game_scale = 1;  // one game pixel in points
};
// The page rectangles in points for a window of W × H pixels with its own safe-area insets.
PageRects page_rects(const MenuLayout& layout, std::uint32_t width, std::uint32_t height,
                     const std::array<std::uint32_t, 4>& window_insets, float zoom);

struct PageMetrics {
  float title_size = 0, subtitle_size = 0, card_height = 0, card_label_size = 0, row_height = 0, body_size = 0,
        notice_size = 0, hint_size = 0, help_size = 0, chooser_a = 0, chooser_b = 0;
};
// The sizes of the pause page by layout; `k` is logical window pixels per point, `compact` the
// right panel's factor (1 elsewhere).
PageMetrics page_metrics(LayoutKind kind, float k, float menu_scale, float compact);
// The right panel's compact factor for a content height.
float compact_factor(float content_height);
// Whether the compact right panel is too short for the device and version line: below 420
// points, or with key hints on more than one line (`hint_last_top` the top of their last line).
bool tight_footer(float content_height, float hint_last_top);

// The selector style of an item's chooser in a row of width `width`, with the label column width.
struct ChooserRowLayout {
  SelectorStyle style;
  float label_width = 0;
};
ChooserRowLayout chooser_row_layout(float width, PortMenuItem item, float size, float chooser_a, float chooser_b,
                                    const ValueChooser& chooser, UiLanguage language);

// The confirmation's question and note laid out in a width: their sizes, wrap widths and
// heights. They keep their sizes and wrap, each onto as few lines as it needs and those as even
// as they go: shrunk onto one line, a long note at the small help size of a small window would
// fall to an unreadable size.
struct PromptTexts {
  std::string title, note;
  float title_size = 0, note_size = 0;
  float title_wrap = 0, note_wrap = 0;
  float title_h = 0, note_h = 0;
};
PromptTexts prompt_texts(bool is_quit, const PageMetrics& metrics, float width, UiLanguage language);
// The prompt's height: question, note and the two answer rows of the metrics' row height.
float confirm_prompt_height(float width, bool is_quit, const PageMetrics& metrics, UiLanguage language);

// A flowing line of key hints; answers the width and the top of its last line. `paint` false
// only measures.
struct HintExtent {
  float last_width = 0, last_y = 0;
};
HintExtent draw_glyph_hints(ImDrawList* painter, float x, float y, const std::vector<KeyHint>& hints, float size,
                            float max_width);

// What this frame's pointer said: 1 touch (a finger, or any pointer on a touch device), 0 the
// mouse, 2 nothing.
std::uint8_t pointer_input_kind(bool touch_input, bool pointer_input, bool touch_device);
// One frame of the pages over the picture: the input mode, the dimming, the pause or settings
// page, then the frame's hover commit; answers whether the hover target changed (the caller asks
// for another frame, so that the help line follows the pointer).
bool draw_menu_page(PortMenuActions& out, ImDrawList& painter, const MenuView& view, MenuState& state,
                    const MenuLayout& layout, const PageRects& rects, UiLanguage language, std::uint8_t pointer_kind);

// The selector style of every settings row, and the row stops the model scrolls by: the top of
// each row, the reset line's top 12 below the last row and its end.
SelectorStyle settings_row_style(LayoutKind kind, float label_size, float content_width);
std::vector<float> settings_row_stops(std::span<const float> row_heights, float base_row);

// The quick column's grid for an option chooser: tile width, columns and grid rows, and the
// width of each grid row.
struct OptionGrid {
  float tile = 0;
  std::size_t columns = 1, rows = 1;
  std::vector<float> row_widths;
};
OptionGrid option_grid(std::span<const float> option_widths, float column_width);

void draw_pause_page(PortMenuActions& out, ImDrawList& painter, const MenuView& view, MenuState& state,
                     const MenuLayout& layout, const PageRects& rects, UiLanguage language);
void draw_settings_page(PortMenuActions& out, ImDrawList& painter, const MenuView& view, MenuState& state,
                        const MenuLayout& layout, const PageRects& rects, UiLanguage language);

}  // namespace yvex
