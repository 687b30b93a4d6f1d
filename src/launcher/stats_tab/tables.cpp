/*
 * Lays out and paints notes, section headings and tables in a vertical region whose cursor `y`
 * moves down as each piece claims a band. A table is measured first, which decides between aligned
 * columns and one joined line per row, and is then drawn from that layout. The cached variant
 * keeps cells and layout, so later frames with the same key only draw. Notes, headings and table
 * rows still claim their height when the region has no painter, so a region can be measured
 * without painting.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <yvex_ui/wrap.hpp>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/settings/i18n.hpp"

namespace yvex {

namespace {

constexpr ThemeColour kHeaderText{154, 147, 166, 255};

// Only the first row is consulted: two headers over a first row of three cells give three columns.
// Cells of later rows beyond that count are neither measured nor painted in columns.
std::size_t table_columns(std::span<const std::string> headers, std::span<const std::vector<std::string>> rows) {
  return std::max(headers.size(), rows.empty() ? std::size_t{0} : rows.front().size());
}

}  // namespace

// With no current GuiText there is nothing to measure with, so the text comes back unwrapped.
std::string phrase_wrapped(std::string_view text, float size, float wrap) {
  GuiText* t = current_gui_text();
  if (!t) return std::string(text);
  GuiTextMeasure measure(*t);
  return yvex_ui::wrap_ui_text(measure, std::string(text), {"", size}, {}, wrap).text;
}

// A negative height counts as zero, so the cursor never moves up. With y at 100, claim(34) returns
// the band 100 to 134 and leaves y at 134.
ScreenRect LayoutRegion::claim(float height) {
  const ScreenRect band{left, y, right, y + std::max(height, 0.0f)};
  y = band.y1;
  return band;
}

// Takes its band from the caller and leaves region.y alone; the height must be claimed separately.
FocusRowResponse focus_row_button(LauncherState& s, LayoutRegion& region, float top, float bottom,
                                  const FocusTarget& target) {
  ImDrawList* painter = region.painter ? region.painter : ImGui::GetWindowDrawList();
  return focus_area_button(s, *painter, {region.left + 2, top, region.right, bottom}, target);
}

FocusRowResponse focus_area_button(LauncherState& s, ImDrawList& painter, const ScreenRect& rect, const FocusTarget& target) {
  FocusRowResponse out;
  out.area = focus_target_widget(s, painter, rect, target);
  // A pending activation is honoured only at step 0 and is cleared here, so it fires once. Other
  // steps stay pending.
  if (s.pending_target && *s.pending_target == target && s.pending_step == 0) {
    s.pending_target.reset();
    out.activated = true;
  }
  out.activated = out.activated || out.area.clicked;
  return out;
}

// Empty text claims no height. Otherwise the wrapped text is measured before the claim, and the
// extra 8 is split into 4 above and 4 below.
void note_text(LayoutRegion& region, float x, float width, std::string_view text, float size, ThemeColour colour) {
  if (text.empty()) return;
  const float wrap = std::max(width, 10.0f);
  const std::string laid = phrase_wrapped(text, size, wrap);
  const PaintedText m = measure_text(laid, size, GuiFamily::Proportional, wrap);
  const ScreenRect band = region.claim(m.height + 8);
  if (region.painter) {
    paint_text_shadowed(*region.painter, laid, x, band.y0 + 4, size, GuiFamily::Proportional, colour, wrap);
  }
}

void section_heading(LayoutRegion& region, float x, float width, std::string_view text) {
  const ScreenRect band = region.claim(34);
  if (!region.painter) return;
  (void)paint_outline_glyphs(*region.painter, text, x, band.y0 + 12, 13.5f, GuiFamily::Serif);
  // The rule sits on a whole physical pixel, one pixel thick at any zoom.
  const float px = pixel_size(), p = 1 / px;
  // With a pixel size of 0.5 and band.y1 at 134, (round(133 * 2) + 0.5) / 2 gives 133.25, the
  // centre of a physical pixel.
  const float y = (std::round((band.y1 - 1) * p) + 0.5f) / p;
  region.painter->AddLine(ImVec2(x, y), ImVec2(x + width, y), theme_colour(palette::kRule), px);
}

// "1,234", "12:30" and "3 / 5" pass; "1.5", "-3" and "45%" do not.
bool numeric_cell(std::string_view cell) {
  if (cell.empty()) return false;
  return std::all_of(cell.begin(), cell.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == ',' || c == ':' || c == ' ' || c == '/';
  });
}

TableLayout table_layout(float width, std::span<const std::string> headers,
                         std::span<const std::vector<std::string>> rows, const TextWidthFn& width_of) {
  TableLayout out;
  const std::size_t n = table_columns(headers, rows);
  out.widths.assign(n, 0);
  out.numeric.assign(n, false);
  for (std::size_t j = 0; j < headers.size(); ++j) out.widths[j] = std::max(out.widths[j], width_of(headers[j], kTableHeaderSize));
  for (const auto& row : rows) {
    for (std::size_t j = 0; j < row.size() && j < n; ++j) out.widths[j] = std::max(out.widths[j], width_of(row[j], kTableBodySize));
  }
  for (float w : out.widths) out.total += w;
  // The n > 1 test also keeps the unsigned n - 1 from wrapping when there are no columns.
  if (n > 1) out.total += kTableGap * static_cast<float>(n - 1);
  out.wide = width >= out.total;
  // `numeric` and `header` stay false in the narrow form, whose joined lines use neither.
  if (!out.wide) return out;
  // The first column takes the slack up to the fill width. Were that 600, a total of 450 in a
  // width of 800 would widen it by 150. `total` keeps the natural width.
  if (n > 0) out.widths[0] += std::max(std::min(width, kTableFillWidth) - out.total, 0.0f);
  // The first column is never marked numeric. Blank cells have no say, and a column with nothing
  // but blanks stays left-aligned.
  for (std::size_t j = 1; j < n; ++j) {
    bool any = false, all = true;
    for (const auto& row : rows) {
      if (j >= row.size() || row[j].empty()) continue;
      any = true;
      all = all && numeric_cell(row[j]);
    }
    out.numeric[j] = any && all;
  }
  out.header = std::any_of(headers.begin(), headers.end(), [](const std::string& h) { return !h.empty(); });
  return out;
}

TableLayout table_layout(float width, std::span<const std::string> headers,
                         std::span<const std::vector<std::string>> rows) {
  return table_layout(width, headers, rows, [](std::string_view text, float size) {
    return measure_text(text, size, GuiFamily::Proportional).width;
  });
}

void paint_table_row(LayoutRegion& region, float x, const TableLayout& layout, std::span<const std::string> cells,
                     float size, ThemeColour colour) {
  // The band is claimed before both early returns, so unpainted rows still take up their height
  // and scrolling does not shift the layout.
  const ScreenRect band = region.claim(kTableRowHeight);
  if (!region.painter) return;
  // A row outside the clip (scrolled out of the tab body) is neither measured nor painted.
  if (band.y1 < region.painter->GetClipRectMin().y || band.y0 > region.painter->GetClipRectMax().y) return;
  float cx = x;
  for (std::size_t j = 0; j < cells.size() && j < layout.widths.size(); ++j) {
    const float w = layout.widths[j];
    if (!cells[j].empty()) {
      const PaintedText m = measure_text(cells[j], size, GuiFamily::Proportional);
      // Numeric cells end at the column's right edge: a column at 100, 50 wide, puts a text 20
      // wide at 130.
      const float tx = layout.numeric[j] ? cx + w - m.width : cx;
      const float ty = (band.y0 + band.y1 - m.height) / 2;
      (void)paint_text_shadowed(*region.painter, cells[j], tx, ty, size, GuiFamily::Proportional, colour);
    }
    cx += w + kTableGap;
  }
}

// Empty cells leave no separator behind: "A", "", "B" becomes "A · B".
std::string joined_row_text(std::span<const std::string> cells) {
  std::string out;
  for (const auto& c : cells) {
    if (c.empty()) continue;
    if (!out.empty()) out += " · ";
    out += c;
  }
  return out;
}

namespace {

// The narrow form drops the headers and wraps each row as one note.
void tables_draw(LayoutRegion& region, float x, float width, std::span<const std::string> headers,
                 std::span<const std::vector<std::string>> rows, const TableLayout& layout) {
  if (layout.wide) {
    if (layout.header) paint_table_row(region, x, layout, headers, kTableHeaderSize, kHeaderText);
    for (const auto& row : rows) paint_table_row(region, x, layout, row, kTableBodySize, palette::kTextNormal);
  } else {
    for (const auto& row : rows) note_text(region, x, width, joined_row_text(row), kTableBodySize, palette::kTextNormal);
  }
  region.space(6);
}

}  // namespace

void stats_row(LayoutRegion& region, float x, float width, std::span<const std::string> headers,
               std::span<const std::vector<std::string>> rows) {
  tables_draw(region, x, width, headers, rows, table_layout(width, headers, rows));
}

// A changed key drops the tables of every index. The width is used only when a table is made, so
// the key must differ whenever the width or anything `make` reads differs.
void cached_stats_row(StatsTableCache& cache, const StatsTableKey& key, std::size_t index, LayoutRegion& region, float x,
                      float width, const StatsTableMaker& make) {
  if (!(cache.key == key)) cache = StatsTableCache{key, {}};
  if (index >= cache.tables.size()) cache.tables.resize(index + 1);
  // Taken after the resize, which may move the elements and would leave an earlier reference
  // dangling.
  auto& t = cache.tables[index];
  if (!t.made) {
    t.made = true;
    make(t.headers, t.rows);
    t.layout = table_layout(width, t.headers, t.rows);
  }
  tables_draw(region, x, width, t.headers, t.rows, t.layout);
}

// No value, an unknown key or a value without a label all fall back to the index, such as "?3".
std::string setting_value_word(UiLanguage lang, std::string_view key, std::optional<std::string_view> value,
                               std::uint64_t index) {
  if (value) {
    if (const SettingEntry* row = find_setting_row(key)) {
      if (auto word = tr_value_label(lang, *row, *value)) return *word;
    }
  }
  return "?" + std::to_string(index);
}

std::vector<std::string> header_texts(UiLanguage lang, std::span<const std::string_view> keys) {
  std::vector<std::string> out;
  out.reserve(keys.size());
  for (auto k : keys) out.emplace_back(tr(lang, k));
  return out;
}

// Cards count from zero but are shown from one: 0 becomes 1, and 65535 becomes 65536 without
// wrapping.
std::string card_no_text(UiLanguage lang, std::uint16_t card) {
  const std::string n = std::to_string(static_cast<std::uint32_t>(card) + 1);
  const std::pair<std::string_view, std::string_view> p[] = {{"n", n}};
  return tr_fill(lang, "st_card_no", p);
}

}  // namespace yvex
