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

// One record of the `name` table: written as given, so tests can build any platform and
// encoding (UTF-16 big-endian bytes for platforms 0 and 3).
struct FontName {
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  std::uint16_t id = 1;
  std::vector<std::uint8_t> bytes;
};
// A Windows Unicode record (platform 3, encoding 1) of the UTF-8 text, as UTF-16 big-endian.
FontName windows_name(std::uint16_t id, std::string_view utf8);

struct FontSpec {
  std::uint16_t units_per_em = 1000;
  // Glyph 0, drawn for characters that no font has: a low bar, unlike any box below.
  FontGlyph missing{0, 600, {{100, 0, 500, 200}}};
  std::vector<FontGlyph> glyphs;  // glyph i + 1, in any code point order
  // false: the characters are mapped through a Macintosh Roman table only.
  bool unicode_cmap = true;
  // The `name` table's records, in table order; none: no `name` table at all.
  std::vector<FontName> names;
};

// A face whose listed characters are full-height boxes of one advance: box (0, 0) to
// (advance, 860), so that at em size e the box fills the line's top 0.86 e exactly.
FontSpec box_font(std::u32string_view characters, std::uint16_t advance = 500, std::uint16_t units_per_em = 1000);

std::vector<std::uint8_t> write_font(const FontSpec& font);
// A TrueType collection ("ttcf") of the faces in order.
std::vector<std::uint8_t> write_font_collection(std::span<const FontSpec> faces);

// FreeType's own rendering of a text's glyphs, one after another into a scratch bitmap each
// (the benchmarks' reference for what the glyphs alone cost). The face is opened once.
class FreeTypeRenderer {
 public:
  explicit FreeTypeRenderer(std::span<const std::uint8_t> font);
  ~FreeTypeRenderer();
  FreeTypeRenderer(const FreeTypeRenderer&) = delete;
  FreeTypeRenderer& operator=(const FreeTypeRenderer&) = delete;
  bool ok() const { return face_ != nullptr; }
  // Renders every character of the UTF-8 text at an em of `pixels`; answers how many rendered.
  std::size_t render(std::string_view text, std::uint32_t pixels);

 private:
  void* library_ = nullptr;  // FreeType's handles, kept out of this header
  void* face_ = nullptr;
};

}  // namespace yvex_testkit
