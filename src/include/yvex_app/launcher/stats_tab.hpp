#pragma once
// Drawing routines the launcher's tabs share: the layout region a tab body claims its rows from
// top-down, a full-width focusable row, a wrapped note, a section heading with its rule, the
// text table (wide with aligned columns, or narrow as joined lines), and the texts of setting
// values, table headers and card numbers. Lengths are GUI points.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex_app/launcher/screen.hpp"

struct ImDrawList;

namespace yvex {

// The part of a tab body still free: its left and right edges and the next free vertical
// position, on the painter of the pass.
struct LayoutRegion {
  ImDrawList* painter = nullptr;
  float left = 0, right = 0;
  float y = 0;
  // A full-width band of the height from the next free position; the position moves below it.
  ScreenRect claim(float height);
  void space(float height) { y += height; }
  float width() const { return right - left; }
};

// ---- rows ----

struct FocusRowResponse {
  AreaState area;
  bool activated = false;
};
// A band from the region's left edge + 2 to its right edge between top and bottom, registered
// as the focus target; activated by a pending activation of the same target without a step
// (which it consumes) or by a click.
FocusRowResponse focus_row_button(LauncherState& state, LayoutRegion& region, float top, float bottom,
                                  const FocusTarget& target);
// A text wrapped at max(width, 10) in the proportional family, in a band 8 points taller than
// it; an empty text claims nothing.
void note_text(LayoutRegion& region, float x, float width, std::string_view text, float size, ThemeColour colour);
// A band 34 high: the text in the serif family at 13.5 and a one-pixel rule at its bottom.
void section_heading(LayoutRegion& region, float x, float width, std::string_view text);

// ---- tables ----

inline constexpr float kTableRowHeight = 25.6f;
inline constexpr float kTableGap = 18;
inline constexpr float kTableFillWidth = 860;
inline constexpr float kTableHeaderSize = 14;
inline constexpr float kTableBodySize = 15;

// Where a table's columns go at a width: wide (aligned columns, numeric ones right-aligned) or
// narrow (each row one " · " joined line).
struct TableLayout {
  bool wide = true;
  bool header = false;  // wide, with at least one non-empty header text
  std::vector<float> widths;
  std::vector<bool> numeric;
  float total = 0;  // the columns' natural widths and gaps
};
// The width of a text on one line at a size.
using TextWidthFn = std::function<float(std::string_view text, float size)>;
TableLayout table_layout(float width, std::span<const std::string> headers,
                         std::span<const std::vector<std::string>> rows, const TextWidthFn& width_of);
TableLayout table_layout(float width, std::span<const std::string> headers,
                         std::span<const std::vector<std::string>> rows);
// A non-empty cell of ASCII digits and ",", ":", " " and "/" only.
bool numeric_cell(std::string_view cell);
// One row of a wide table in a band 25.6 high claimed from the region; cells from x on, each
// vertically centred, numeric ones right-aligned to their column's right edge.
void paint_table_row(LayoutRegion& region, float x, const TableLayout& layout, std::span<const std::string> cells,
                     float size, ThemeColour colour);
// The text table, followed by 6 points of space.
void stats_row(LayoutRegion& region, float x, float width, std::span<const std::string> headers,
               std::span<const std::vector<std::string>> rows);
// A narrow table's line: the row's non-empty cells joined with " · ".
std::string joined_row_text(std::span<const std::string> cells);

// ---- texts ----

// The display word of a setting's value when it has one, else "?" and the index.
std::string setting_value_word(UiLanguage language, std::string_view key, std::optional<std::string_view> value,
                               std::uint64_t index);
std::vector<std::string> header_texts(UiLanguage language, std::span<const std::string_view> keys);
// "Card No. {n}" with n the card number + 1.
std::string card_no_text(UiLanguage language, std::uint16_t card);

}  // namespace yvex
