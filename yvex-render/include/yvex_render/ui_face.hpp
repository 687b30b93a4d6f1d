#pragma once
// One font face for UI text layouts: unhinted advances at any size for measuring, and glyph
// coverage rasterised at a pixel size, with or without a one-pixel outer border drawn by
// FreeType's stroker. Used by one thread at a time; each face owns its FreeType library.
#include <cstdint>
#include <memory>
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

 private:
  UiFace() = default;
  std::shared_ptr<FontLibrary> library_;
  std::shared_ptr<const Font> font_;
};

}  // namespace yvex_render
