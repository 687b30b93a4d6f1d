#pragma once
// Minimal TrueType fonts for tests: box-shaped glyphs from a table of code points, so that
// coverage, advances and fallback are predictable to the cell and no test needs a system font.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace yvex_testkit {

// A filled rectangle in font units, y up from the baseline.
struct FontBox {
  std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct FontGlyph {
  char32_t code_point = 0;  // ignored for the missing glyph
  std::uint16_t advance = 0;
  std::vector<FontBox> boxes;  // none: a glyph without an outline (a space)
};

struct FontSpec {
  std::uint16_t units_per_em = 1000;
  // Glyph 0, drawn for characters that no font has: a low bar, unlike any box below.
  FontGlyph missing{0, 600, {{100, 0, 500, 200}}};
  std::vector<FontGlyph> glyphs;  // glyph i + 1, in any code point order
  // false: the characters are mapped through a Macintosh Roman table only.
  bool unicode_cmap = true;
};

// A face whose listed characters are full-height boxes of one advance: box (0, 0) to
// (advance, 860), so that at em size e the box fills the line's top 0.86 e exactly.
FontSpec box_font(std::u32string_view characters, std::uint16_t advance = 500, std::uint16_t units_per_em = 1000);

std::vector<std::uint8_t> write_font(const FontSpec& spec);
// A TrueType collection ("ttcf") of the faces in order.
std::vector<std::uint8_t> write_font_collection(std::span<const FontSpec> faces);

// FreeType's own rendering of the glyphs of a UTF-8 text at a pixel size, one after another
// into a scratch bitmap each (the benchmarks' reference for what the glyphs alone cost).
// Answers the number of glyphs rendered; 0 when the bytes are no font.
std::size_t freetype_render_text(std::span<const std::uint8_t> font, std::string_view text, std::uint32_t pixels);

}  // namespace yvex_testkit
