#pragma once
// One font face for UI text layouts: unhinted advances at any size for measuring, and glyph
// coverage rasterised at a pixel size, with or without a one-pixel outer border drawn by
// FreeType's stroker. Used by one thread at a time; each face owns its FreeType library.
// Two ways to give a size: pixels per em (the declarative menu's), or the height of a line from
// the face's ascender to its descender in 26.6 units (the overlay's texts, whose glyphs are
// hinted lightly and whose baseline sits on a whole pixel).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <yvex/result.hpp>

#include "yvex_render/text.hpp"

namespace yvex_render {

struct Font;
struct FontLibrary;

// Coverage of one glyph: rows top down, `left`/`top` from the pen position to the bitmap's top
// left (top upwards, as FreeType gives it).
struct GlyphCoverage {
  std::int32_t width = 0, height = 0;
  std::int32_t left = 0, top = 0;
  std::vector<std::uint8_t> alpha;
};

class UiFace {
 public:
  // Face 0 of the bytes; a font FreeType refuses is an error value.
  static yvex::Result<std::unique_ptr<UiFace>, FontError> open(FontBytes bytes);
  // Face 0 of bytes read in place: data built into the program (no owner), or bytes `owner`
  // keeps alive. With `sibling` both faces share its FreeType library (one font set of one
  // thread), so that a set of fallbacks is one library, not one each.
  static yvex::Result<std::unique_ptr<UiFace>, FontError> open_in_place(std::span<const std::uint8_t> bytes,
                                                                        FontBytes owner,
                                                                        const UiFace* sibling = nullptr);
  ~UiFace();
  UiFace(const UiFace&) = delete;
  UiFace& operator=(const UiFace&) = delete;

  // 0 when the face has no glyph for the character.
  std::uint32_t glyph_index(char32_t c) const;
  // The glyph's advance at `size` pixels per em in 26.6 units, from the font units unhinted, so
  // that the same text measures alike at every scale.
  std::int32_t advance_26_6(std::uint32_t glyph, float size) const;
  // The face's line height and ascender at `size` pixels per em, unrounded.
  float line_height(float size) const;
  float ascender(float size) const;
  // Coverage at `pixel_size`; with `outline` only the one-pixel ring outside the glyph's edge.
  // Empty for a glyph without outline or a size that is not a positive number.
  GlyphCoverage rasterise(std::uint32_t glyph, float pixel_size, bool outline) const;

  // Whether the face has a Unicode character map (without one no character is found).
  bool has_unicode_map() const;
  // The characters the face maps, up to `last`, as closed ranges in ascending order (U+0000 left
  // out).
  std::vector<std::array<char32_t, 2>> char_ranges(char32_t last) const;

  // At a line height in 26.6 units: the glyph's unhinted advance in pixels (0 when FreeType
  // refuses the size), the ascender in whole pixels rounded up, and the coverage hinted lightly
  // into `out` (its buffer reused; false and `out` empty for a glyph without grey coverage).
  float line_sized_advance(std::uint32_t glyph, std::uint32_t line_26_6) const;
  float line_sized_ascender(std::uint32_t line_26_6) const;
  bool rasterise_line_sized(std::uint32_t glyph, std::uint32_t line_26_6, GlyphCoverage& out) const;

 private:
  UiFace() = default;
  bool use_line_size(std::uint32_t line_26_6) const;
  std::shared_ptr<FontLibrary> library_;
  std::shared_ptr<const Font> font_;
  // The line height last requested of FreeType (0: a size per em was set since), so that a run
  // of glyphs at one size asks once.
  mutable std::uint32_t line_size_ = 0;
};

}  // namespace yvex_render
