// Choosing, measuring and rasterising glyphs into the coverage bitmap.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include <yvex/fatal.hpp>
#include <yvex/numeric.hpp>
#include <yvex/text.hpp>

#include "text/face.hpp"
#include "text/scratch.hpp"

namespace yvex_render {
namespace {

struct Glyph {
  const Font* font = nullptr;
  FT_UInt index = 0;
};

// The first font that has the character; else the first font's missing glyph.
std::optional<Glyph> choose_glyph(const FontList& fonts, char32_t c) {
  if (fonts.empty()) return std::nullopt;
  for (const Font* f : fonts) {
    if (!f->unicode) continue;
    FT_UInt index = FT_Get_Char_Index(f->face, c);
    if (index != 0) return Glyph{f, index};
  }
  return Glyph{fonts.front(), 0};
}

// The advance in font units.
float advance_units(const Glyph& g) {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(g.font->face, g.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) return 0;
  return static_cast<float>(advance);
}

// Calls f with each character; a byte that starts no well-formed sequence is U+FFFD.
template <class F>
void for_each_char(std::string_view text, F&& f) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = yvex::decode_utf8_at(text, i);
    if (c.len == 0) {
      if (!f(char32_t{0xFFFD})) return;
      ++i;
    } else {
      if (!f(c.cp)) return;
      i += c.len;
    }
  }
}

// Outline coordinates beyond this many cells from the origin are pulled in: only absurdly
// large glyphs reach it, FreeType's rasteriser wants bounded coordinates, and kept rows
// (at most a slot's height at the render scale, twice) stay well inside.
constexpr double kCoordinateLimit = 1 << 17;

FT_Pos to_26_6(double v) {
  return yvex::saturate_cast<FT_Pos>(std::floor(v * 64.0 + 0.5));
}

struct SpanTarget {
  Coverage* bitmap;
};

// Rows of the raster grow upward; row r of the bitmap is the raster line -r - 1.
void write_spans(int y, int count, const FT_Span* spans, void* user) {
  auto* target = static_cast<SpanTarget*>(user);
  Coverage& bm = *target->bitmap;
  if (y >= 0) return;
  std::uint8_t* row = bm.row(std::uint64_t(-(std::int64_t(y) + 1)));
  if (row == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const FT_Span& s = spans[i];
    std::int64_t x0 = std::max<std::int64_t>(s.x, 0);
    std::int64_t x1 = std::min<std::int64_t>(std::int64_t(s.x) + s.len, bm.width);
    // FreeType counts coverage in 256ths and shows a full cell as 255.
    const auto value = static_cast<std::uint8_t>(s.coverage == 255 ? 255 : s.coverage * 255 / 256);
    for (std::int64_t x = x0; x < x1; ++x) row[x] = std::max(row[x], value);
  }
}

// Renders the transformed outline, which spans rows [top, bottom], into one kept window of
// rows [first, end).
void render_rows(const Font& font, FT_Outline& outline, Coverage& bm, std::uint64_t first, std::uint64_t end,
                 double top, double bottom) {
  first = std::max<std::uint64_t>(first, static_cast<std::uint64_t>(std::max(0.0, std::floor(top))));
  end = std::min<std::uint64_t>(end, static_cast<std::uint64_t>(std::max(0.0, std::ceil(bottom))) + 1);
  if (first >= end) return;
  SpanTarget target{&bm};
  FT_Raster_Params params{};
  params.source = &outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = &write_spans;
  params.user = &target;
  // Rows beyond the raster's int range are never kept: windows are at most a slot tall.
  params.clip_box.xMin = 0;
  params.clip_box.xMax = bm.width;
  params.clip_box.yMin = -static_cast<FT_Pos>(end);
  params.clip_box.yMax = -static_cast<FT_Pos>(first);
  FT_Outline_Render(font.library->library, &outline, &params);
}

void draw_glyph(const Glyph& g, const TextLine& line, double pen, double baseline, Coverage& bm) {
  FT_Face face = g.font->face;
  if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0) return;
  const double upem = g.font->units_per_em;
  const double sx = double(line.squeeze) * double(line.size) / upem;
  const double sy = double(line.size) / upem;
  FT_Outline& outline = slot->outline;
  // The transformed box, to skip glyphs that miss the bitmap.
  double left = 0, right = 0, top = 0, bottom = 0;
  for (int i = 0; i < outline.n_points; ++i) {
    double x = std::clamp(pen + double(outline.points[i].x) * sx, -kCoordinateLimit, kCoordinateLimit);
    double row = std::clamp(baseline - double(outline.points[i].y) * sy, -kCoordinateLimit, kCoordinateLimit);
    if (i == 0 || x < left) left = x;
    if (i == 0 || x > right) right = x;
    if (i == 0 || row < top) top = row;
    if (i == 0 || row > bottom) bottom = row;
    outline.points[i].x = to_26_6(x);
    outline.points[i].y = to_26_6(-row);
  }
  if (!(right > 0 && left < bm.width && bottom > 0 && top < double(bm.rows.height))) return;
  render_rows(*g.font, outline, bm, 0, bm.rows.head, top, bottom);
  render_rows(*g.font, outline, bm, bm.rows.tail_start, bm.rows.tail_end, top, bottom);
}

}  // namespace

std::optional<std::uint64_t> GridRows::index(std::uint64_t r) const {
  if (r < head) return r;
  if (r >= tail_start && r < tail_end) return head + (r - tail_start);
  return std::nullopt;
}

std::uint8_t* Coverage::row(std::uint64_t r) {
  auto i = rows.index(r);
  return i ? cells.data() + *i * width : nullptr;
}
const std::uint8_t* Coverage::row(std::uint64_t r) const {
  auto i = rows.index(r);
  return i ? cells.data() + *i * width : nullptr;
}

Coverage full_coverage(std::uint32_t width, std::uint64_t height) {
  Coverage c;
  c.width = width;
  c.rows = GridRows{height, height, height, height};
  c.cells.assign(width * height, 0);
  return c;
}

Coverage band_coverage(std::uint32_t w, std::uint32_t h, std::uint32_t s, std::uint32_t visible_rows) {
  Coverage c;
  reset_band_coverage(c, w, h, s, visible_rows);
  return c;
}

void reset_band_coverage(Coverage& c, std::uint32_t w, std::uint32_t h, std::uint32_t s, std::uint32_t visible_rows) {
  c.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(2ull * w, 1024) * s);
  const std::uint64_t height = (2ull * h + 6) * s;
  if (visible_rows >= h) {
    c.rows = GridRows{height, height, height, height};
  } else {
    // Pixel row y reads cell rows 2y - 1 .. 2y + 2, and row 0 also reads the band's last cell
    // row (the rows wrap around), which the outline passes fill from up to 4s rows above it.
    const std::uint64_t band = 2ull * h * s;
    const std::uint64_t head = std::min<std::uint64_t>(height, 2ull * visible_rows * s + 1);
    const std::uint64_t tail_start = std::max<std::uint64_t>(head, band > 4ull * s + 1 ? band - 4ull * s - 1 : 0);
    c.rows = GridRows{height, head, tail_start, std::max(tail_start, band)};
  }
  c.cells.assign(c.width * c.rows.kept(), 0);
}

float measure_text_width(const FontList& fonts, std::string_view text, float em) {
  float width = 0;
  for_each_char(text, [&](char32_t c) {
    if (auto g = choose_glyph(fonts, c)) width += advance_units(*g) * em / static_cast<float>(g->font->units_per_em);
    return true;
  });
  return width;
}

float measure_text_width(const FontSet& set, std::string_view text, float em) {
  return measure_text_width(font_list(set), text, em);
}

void rasterize_glyph(const FontList& fonts, const TextLine& line, Coverage& bitmap) {
  if (fonts.empty() || bitmap.width == 0 || bitmap.cells.empty()) return;
  const float baseline = line.size * 0.86f + line.y;
  float pen = line.x;
  for_each_char(line.text, [&](char32_t c) {
    // Past the right edge nothing more can show (advances never go backwards).
    if (!(pen < static_cast<float>(bitmap.width))) return false;
    auto g = choose_glyph(fonts, c);
    draw_glyph(*g, line, pen, baseline, bitmap);
    pen += advance_units(*g) * line.squeeze * line.size / static_cast<float>(g->font->units_per_em);
    return true;
  });
}

}  // namespace yvex_render
