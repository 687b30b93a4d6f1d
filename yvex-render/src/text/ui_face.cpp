/*
 * Turns one FreeType face into advances, vertical metrics and 8-bit coverage bitmaps, in two
 * sizings: by em size in pixels, or by line height in 26.6 units. The em-sized metrics are
 * computed from unscaled font units and leave the face alone, while `rasterise` and the line-sized
 * methods set the face's active size. `line_size_` remembers which line height is active, so the
 * two kinds of call can be mixed in any order. Const methods therefore still change shared state,
 * and one face must not be used from two threads at once.
 */
#include "yvex_render/ui_face.hpp"

#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include "face.hpp"

namespace yvex_render {

namespace {

// Sizes beyond this many pixels are not rasterised (a broken binding must not allocate without
// bound).
constexpr float kMaxGlyphPixels = 1024;

// Takes one byte per pixel, so callers must pass an 8-bit grey bitmap. Rows are copied singly
// because `pitch` may exceed the width; the result is packed without padding.
void copy_bitmap(const FT_Bitmap& bm, GlyphCoverage& out) {
  out.width = static_cast<std::int32_t>(bm.width);
  out.height = static_cast<std::int32_t>(bm.rows);
  out.alpha.assign(static_cast<std::size_t>(bm.width) * bm.rows, 0);
  for (unsigned y = 0; y < bm.rows; ++y) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    std::memcpy(out.alpha.data() + static_cast<std::size_t>(y) * bm.width, row, bm.width);
  }
}

}  // namespace

yvex::Result<std::unique_ptr<UiFace>, FontError> UiFace::open(FontBytes bytes) {
  std::unique_ptr<UiFace> face(new UiFace());
  face->library_ = std::make_shared<FontLibrary>();
  YVEX_TRY(auto font, open_font(face->library_, std::move(bytes)));
  face->font_ = std::move(font);
  return face;
}

// With a sibling, both faces hold the same FreeType library, which the shared pointer keeps alive
// until the last of them goes.
yvex::Result<std::unique_ptr<UiFace>, FontError> UiFace::open_in_place(std::span<const std::uint8_t> bytes,
                                                                        FontBytes owner, const UiFace* sibling) {
  std::unique_ptr<UiFace> face(new UiFace());
  face->library_ = sibling != nullptr ? sibling->library_ : std::make_shared<FontLibrary>();
  YVEX_TRY(auto font, open_font_in_place(face->library_, bytes, std::move(owner)));
  face->font_ = std::move(font);
  return face;
}

UiFace::~UiFace() = default;

std::uint32_t UiFace::glyph_index(char32_t c) const {
  if (!font_->unicode) return 0;
  return FT_Get_Char_Index(font_->face, static_cast<FT_ULong>(c));
}

// Scales font units to 26.6 pixels: 500 units at size 16 with 1000 units per em give 500 * 16 * 64
// / 1000 = 512, or 8 pixels. The cap at 1e9 keeps large results within 32 bits. NaN fails the
// first test and gives 0.
std::int32_t UiFace::advance_26_6(std::uint32_t glyph, float size) const {
  if (!(size > 0) || !std::isfinite(size)) return 0;
  FT_Fixed units = 0;
  if (FT_Get_Advance(font_->face, glyph, FT_LOAD_NO_SCALE, &units) != 0) return 0;
  double v = static_cast<double>(units) * size * 64.0 / font_->units_per_em;
  return static_cast<std::int32_t>(std::lround(std::min(v, 1e9)));
}

float UiFace::line_height(float size) const {
  if (!(size > 0) || !std::isfinite(size)) return 0;
  return static_cast<float>(static_cast<double>(font_->face->height) * size / font_->units_per_em);
}

float UiFace::ascender(float size) const {
  if (!(size > 0) || !std::isfinite(size)) return 0;
  return static_cast<float>(static_cast<double>(font_->face->ascender) * size / font_->units_per_em);
}

GlyphCoverage UiFace::rasterise(std::uint32_t glyph, float pixel_size, bool outline) const {
  GlyphCoverage out;
  if (!(pixel_size > 0) || !std::isfinite(pixel_size)) return out;
  pixel_size = std::min(pixel_size, kMaxGlyphPixels);
  FT_Face face = font_->face;
  // Setting the em size below replaces any line size on the face, so the next line-sized call must
  // request its own again.
  line_size_ = 0;
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72) != 0) return out;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return out;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
  if (!outline) {
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return out;
    copy_bitmap(face->glyph->bitmap, out);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    return out;
  }
  FT_Glyph g = nullptr;
  if (FT_Get_Glyph(face->glyph, &g) != 0) return out;
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(library_->library, &stroker) == 0) {
    // The radius is in 26.6 units: 64 makes a ring one pixel wide.
    FT_Stroker_Set(stroker, 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    // The outer border only: the ring lies outside the glyph, nothing is drawn inside it.
    if (FT_Glyph_StrokeBorder(&g, stroker, 0, 1) == 0 && FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
      auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
      copy_bitmap(bg->bitmap, out);
      out.left = bg->left;
      out.top = bg->top;
    }
    // Both conversions above replace `g` and free the old glyph when they succeed, and leave it
    // when they fail, so one release at the end fits every path.
    FT_Stroker_Done(stroker);
  }
  FT_Done_Glyph(g);
  return out;
}

bool UiFace::has_unicode_map() const { return font_->unicode; }

std::vector<std::array<char32_t, 2>> UiFace::char_ranges(char32_t last) const {
  std::vector<std::array<char32_t, 2>> out;
  if (!font_->unicode) return out;
  FT_UInt gi = 0;
  FT_ULong c = FT_Get_First_Char(font_->face, &gi);
  // FreeType walks the map in ascending order and reports glyph 0 at its end, so comparing with
  // the last range is enough: 65, 66, 67, 97 become {65, 67} and {97, 97}.
  while (gi != 0 && c <= last) {
    const auto cp = static_cast<char32_t>(c);
    if (cp != 0) {
      if (!out.empty() && cp == out.back()[1] + 1) {
        out.back()[1] = cp;
      } else {
        out.push_back({cp, cp});
      }
    }
    c = FT_Get_Next_Char(font_->face, c, &gi);
  }
  return out;
}

bool UiFace::use_line_size(std::uint32_t line_26_6) const {
  if (line_26_6 == 0) return false;
  if (line_size_ == line_26_6) return true;
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;  // ascender to descender = the line height
  req.height = static_cast<FT_Long>(line_26_6);
  if (FT_Request_Size(font_->face, &req) != 0) {
    // Zero means no known line size, so a later call tries again instead of trusting a failed
    // request.
    line_size_ = 0;
    return false;
  }
  line_size_ = line_26_6;
  return true;
}

float UiFace::line_sized_advance(std::uint32_t glyph, std::uint32_t line_26_6) const {
  FT_Fixed a = 0;
  if (!use_line_size(line_26_6) || FT_Get_Advance(font_->face, glyph, FT_LOAD_NO_HINTING, &a) != 0) return 0;
  // Scaled advances come in 16.16 fixed point: 557056 is 8.5 pixels.
  return static_cast<float>(a) / 65536.0f;
}

float UiFace::line_sized_ascender(std::uint32_t line_26_6) const {
  if (!use_line_size(line_26_6)) return 0;
  return std::ceil(static_cast<float>(font_->face->size->metrics.ascender) / 64.0f);
}

bool UiFace::rasterise_line_sized(std::uint32_t glyph, std::uint32_t line_26_6, GlyphCoverage& out) const {
  out.width = out.height = out.left = out.top = 0;
  out.alpha.clear();
  FT_Face face = font_->face;
  if (!use_line_size(line_26_6) || FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return false;
  }
  const FT_Bitmap& bm = face->glyph->bitmap;
  out.left = face->glyph->bitmap_left;
  out.top = face->glyph->bitmap_top;
  // Embedded bitmaps are not excluded by the load flags, and one with several pixels to a byte
  // would break `copy_bitmap`.
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  copy_bitmap(bm, out);
  return true;
}

}  // namespace yvex_render
