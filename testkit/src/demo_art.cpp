/*
 * Draws antialiased shapes and text into a canvas of 8-bit RGBA pixels with straight alpha. A
 * shape is a function giving the signed distance to its edge, negative inside, and a paint is a
 * function giving the colour at a point; fill samples both at pixel centres and hands the result
 * to blend. Text takes another path to the same blend: FreeType renders the glyphs into a coverage
 * mask, from which shadow, outline and fill are laid down in turn. The FreeType face holds one
 * current size that the text methods share and change, so each sets it before loading glyphs, and
 * concurrent calls on one typeface need a lock.
 */
#include "yvex_testkit/demo_art.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace yvex_testkit {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

std::uint8_t lerp8(std::uint8_t a, std::uint8_t b, float t) {
  return static_cast<std::uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
}

// Straight-alpha "over" of colour c with coverage k onto the pixel p.
void blend(std::uint8_t* p, Rgba c, float k) {
  const float sa = static_cast<float>(c.a) / 255.0f * k;
  // Leaving here also keeps oa above zero for the division below.
  if (sa <= 0) return;
  const float da = static_cast<float>(p[3]) / 255.0f;
  const float oa = sa + da * (1 - sa);
  const float src[3] = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
  for (int i = 0; i < 3; ++i) {
    // Dividing by oa turns the weighted sum back into straight alpha: white at k 0.5 over an empty
    // pixel stays 255 in colour and gets alpha 128, with no darkening from the empty pixel's
    // black.
    const float v = (src[i] * sa + static_cast<float>(p[i]) * da * (1 - sa)) / oa;
    p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  }
  p[3] = static_cast<std::uint8_t>(std::lround(oa * 255.0f));
}

// Decodes UTF-8 without validating it. A sequence cut off by the end of the text yields a code
// point from the bytes that are there.
std::vector<std::uint32_t> code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82
    // AC starts as 2, then becomes 0x82 and 0x20AC.
    std::uint32_t cp = n == 1 ? b : b & (0x3Fu >> (n - 1));
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + static_cast<std::size_t>(k)]) & 0x3Fu);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

// Clamping t lets the gradients pass any value: beyond their ends the end colour continues.
Rgba mix(Rgba a, Rgba b, float t) {
  t = clamp01(t);
  return {lerp8(a.r, b.r, t), lerp8(a.g, b.g, t), lerp8(a.b, b.b, t), lerp8(a.a, b.a, t)};
}

Rgba with_alpha(Rgba c, float alpha) {
  // Scales the alpha the colour already has: 128 with 0.5 gives 64.
  c.a = static_cast<std::uint8_t>(std::lround(static_cast<float>(c.a) * clamp01(alpha)));
  return c;
}

Paint solid(Rgba c) {
  return [c](float, float) { return c; };
}

Paint linear(Rgba a, Rgba b, float x0, float y0, float x1, float y1) {
  // The lower bound avoids dividing by zero when both ends coincide; the paint is then colour a
  // everywhere.
  const float dx = x1 - x0, dy = y1 - y0, len2 = std::max(dx * dx + dy * dy, 1e-6f);
  return [=](float x, float y) { return mix(a, b, ((x - x0) * dx + (y - y0) * dy) / len2); };
}

Paint radial(Rgba inner, Rgba outer, float cx, float cy, float r) {
  return [=](float x, float y) { return mix(inner, outer, std::hypot(x - cx, y - cy) / std::max(r, 1e-3f)); };
}

// Zeroed pixels are fully transparent. Widening to size_t first keeps the product from wrapping at
// 32 bits.
Canvas::Canvas(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 0) {}

Rgba Canvas::at(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

Shape circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape ring(float cx, float cy, float r, float t) {
  // The band is centred on the radius: r 10 with t 4 covers distances 8 to 12 from the centre.
  return [=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - r) - t / 2; };
}

Shape box(float bx, float by, float w, float h, float corner) {
  const float cx = bx + w / 2, cy = by + h / 2, hx = w / 2 - corner, hy = h / 2 - corner;
  return [=](float x, float y) {
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    // The first term is the distance outside the inner box, the second the negative depth within
    // it; subtracting corner grows that box back with rounded corners. For a 10 by 10 box with
    // corner 2, the centre gives 0 - 3 - 2 = -5.
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - corner;
  };
}

Shape capsule(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) {
    const float dx = x1 - x0, dy = y1 - y0;
    // Clamping to the segment gives the round ends, and a segment of no length becomes a circle.
    const float t = clamp01(((x - x0) * dx + (y - y0) * dy) / std::max(dx * dx + dy * dy, 1e-6f));
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - r;
  };
}

Shape polygon(std::vector<std::array<float, 2>> pts) {
  return [pts = std::move(pts)](float x, float y) {
    float best = 1e9f;
    bool inside = false;
    // j trails i and starts at the last point, which closes the outline. With no points the loop
    // doesn't run and the result stays at 1e9, far outside.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto& a = pts[i];
      const auto& b = pts[j];
      const float ex = b[0] - a[0], ey = b[1] - a[1];
      const float t = clamp01(((x - a[0]) * ex + (y - a[1]) * ey) / std::max(ex * ex + ey * ey, 1e-6f));
      best = std::min(best, std::hypot(x - (a[0] + t * ex), y - (a[1] + t * ey)));
      // Counts the edges crossed to the right of the point, by the even-odd rule. The first test
      // also rules out horizontal edges, for which the division would fail.
      if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
    }
    return inside ? -best : best;
  };
}

Shape star(float cx, float cy, float r_out, float r_in, int points) {
  std::vector<std::array<float, 2>> p;
  for (int i = 0; i < points * 2; ++i) {
    // The quarter turn back puts the first outer point at the top, as y grows downwards. Five
    // points make ten vertices 36 degrees apart.
    const float a = static_cast<float>(i) * 3.14159265f / static_cast<float>(points) - 3.14159265f / 2;
    const float r = i % 2 == 0 ? r_out : r_in;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return polygon(std::move(p));
}

Shape unite(Shape a, Shape b) {
  return [a = std::move(a), b = std::move(b)](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Shape subtract(Shape a, Shape b) {
  // Negating b swaps its inside and outside, so the maximum is negative only inside a and outside
  // b.
  return [a = std::move(a), b = std::move(b)](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

// The clip is x, y, width and height. It limits which pixels are sampled, so it must enclose the
// shape's soft edge too; parts off the canvas are dropped.
void fill(Canvas& c, const Shape& s, const Paint& p, std::array<float, 4> clip, float feather) {
  const auto x0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(clip[0])));
  const auto y0 = static_cast<std::int64_t>(std::max(0.0f, std::floor(clip[1])));
  const auto x1 = std::min<std::int64_t>(c.width, static_cast<std::int64_t>(std::ceil(clip[0] + clip[2])));
  const auto y1 = std::min<std::int64_t>(c.height, static_cast<std::int64_t>(std::ceil(clip[1] + clip[3])));
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      // Coverage falls from 1 to 0 across a band feather wide, centred on the edge: with feather
      // 1, distances -0.5, 0 and 0.5 give 1, 0.5 and 0. The feather must be above zero.
      const float k = clamp01(0.5f - s(fx, fy) / feather);
      if (k > 0) blend(&c.rgba[(static_cast<std::size_t>(y) * c.width + static_cast<std::size_t>(x)) * 4], p(fx, fy), k);
    }
  }
}

void fill(Canvas& c, const Shape& s, const Paint& p) {
  fill(c, s, p, {0, 0, static_cast<float>(c.width), static_cast<float>(c.height)});
}

void fill_rect(Canvas& c, float x, float y, float w, float h, const Paint& p) {
  // The extra pixel on each side leaves room for the soft edge.
  fill(c, box(x, y, w, h), p, {x - 1, y - 1, w + 2, h + 2});
}

float hash01(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // 24 bits fit a float exactly, so the result stays below 1.
  return static_cast<float>(h >> 8) / 16777216.0f;
}

// Owns both handles. The face is released before the library it came from, and the null checks
// serve an open that failed halfway.
struct Typeface::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is one pixel: 12.5 px becomes
  // 800.
  void size(float px) const { FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72); }
};

Typeface::Typeface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it.
Typeface::~Typeface() = default;

std::unique_ptr<Typeface> Typeface::open(const std::string& path, std::string& error) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) {
    error = "FreeType could not start";
    return nullptr;
  }
  if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0) {
    error = "cannot read the font " + path;
    return nullptr;
  }
  return std::unique_ptr<Typeface>(new Typeface(std::move(impl)));
}

float Typeface::measure(std::string_view text, float size) const {
  impl_->size(size);
  float w = 0;
  for (std::uint32_t cp : code_points(text)) {
    // Advances come in 64ths of a pixel. A glyph that fails to load adds no width, just as draw
    // skips it.
    if (FT_Load_Char(impl_->face, cp, FT_LOAD_DEFAULT) == 0) w += static_cast<float>(impl_->face->glyph->advance.x) / 64.0f;
  }
  return w;
}

float Typeface::ascent(float size) const {
  impl_->size(size);
  return static_cast<float>(impl_->face->size->metrics.ascender) / 64.0f;
}

void Typeface::draw(Canvas& c, std::string_view text, float x, float baseline, const TextStyle& style) const {
  impl_->size(style.size);
  // The glyphs' coverage first, so that the outline and shadow follow the whole text.
  const float pad = style.outline_width + 2;
  const float width = measure(text, style.size) + 2 * pad + 2;
  // The descent is an estimate from the size; glyph pixels falling below the mask are dropped.
  const float asc = ascent(style.size), desc = style.size * 0.35f;
  const auto mx = static_cast<std::int64_t>(std::floor(x - pad)), my = static_cast<std::int64_t>(std::floor(baseline - asc - pad));
  const auto mw = static_cast<std::int64_t>(std::ceil(width)), mh = static_cast<std::int64_t>(std::ceil(asc + desc + 2 * pad));
  if (mw <= 0 || mh <= 0) return;
  std::vector<float> mask(static_cast<std::size_t>(mw * mh), 0.0f);
  impl_->size(style.size);
  float pen = x;
  for (std::uint32_t cp : code_points(text)) {
    if (FT_Load_Char(impl_->face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = impl_->face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // Only the drawn position is rounded. The pen keeps its fraction, so rounding errors don't add
    // up along the line.
    const auto gx = static_cast<std::int64_t>(std::lround(pen)) + g->bitmap_left - mx;
    const auto gy = static_cast<std::int64_t>(std::lround(baseline)) - g->bitmap_top - my;
    for (unsigned row = 0; row < bm.rows; ++row) {
      for (unsigned col = 0; col < bm.width; ++col) {
        const std::int64_t tx = gx + static_cast<std::int64_t>(col), ty = gy + static_cast<std::int64_t>(row);
        if (tx < 0 || ty < 0 || tx >= mw || ty >= mh) continue;
        float& m = mask[static_cast<std::size_t>(ty * mw + tx)];
        // The maximum keeps overlapping glyphs from exceeding full coverage.
        m = std::max(m, static_cast<float>(bm.buffer[row * static_cast<unsigned>(bm.pitch) + col]) / 255.0f);
      }
    }
    pen += static_cast<float>(g->advance.x) / 64.0f;
  }
  // Lays a mask on the canvas, shifted by dx and dy and cut at the canvas edges. The paint gets
  // canvas coordinates, so a gradient has to be placed relative to the canvas.
  const auto put = [&](const std::vector<float>& m, std::int64_t dx, std::int64_t dy, const Paint& paint) {
    for (std::int64_t ty = 0; ty < mh; ++ty) {
      for (std::int64_t tx = 0; tx < mw; ++tx) {
        const float k = m[static_cast<std::size_t>(ty * mw + tx)];
        const std::int64_t px = mx + tx + dx, py = my + ty + dy;
        if (k <= 0 || px < 0 || py < 0 || px >= c.width || py >= c.height) continue;
        blend(&c.rgba[(static_cast<std::size_t>(py) * c.width + static_cast<std::size_t>(px)) * 4],
              paint(static_cast<float>(px), static_cast<float>(py)), k);
      }
    }
  };
  if (style.outline.a != 0 && style.outline_width > 0) {
    const float r = style.outline_width;
    const auto ri = static_cast<std::int64_t>(std::ceil(r));
    // A second buffer is needed: growing in place would spread pixels that had already grown.
    std::vector<float> grown(mask.size(), 0.0f);
    for (std::int64_t ty = 0; ty < mh; ++ty) {
      for (std::int64_t tx = 0; tx < mw; ++tx) {
        float best = 0;
        for (std::int64_t oy = -ri; oy <= ri; ++oy) {
          for (std::int64_t ox = -ri; ox <= ri; ++ox) {
            const std::int64_t sx = tx + ox, sy = ty + oy;
            if (sx < 0 || sy < 0 || sx >= mw || sy >= mh) continue;
            const float d = std::hypot(static_cast<float>(ox), static_cast<float>(oy));
            // Full strength up to r - 0.5 and none from r + 0.5 on: with r 2, a pixel at distance
            // 2 counts half.
            const float fall = clamp01(r + 0.5f - d);
            best = std::max(best, mask[static_cast<std::size_t>(sy * mw + sx)] * fall);
          }
        }
        grown[static_cast<std::size_t>(ty * mw + tx)] = best;
      }
    }
    if (style.shadow.a != 0) put(grown, ri, ri, solid(style.shadow));
    // The outline also covers the area under the letters, so it must come before the fill and
    // shows through a translucent one.
    put(grown, 0, 0, solid(style.outline));
  } else if (style.shadow.a != 0) {
    put(mask, 1, 1, solid(style.shadow));
  }
  put(mask, 0, 0, style.fill);
}

void Typeface::draw_centred(Canvas& c, std::string_view text, std::array<float, 4> r, TextStyle style) const {
  const float room = r[2] - 2 * style.outline_width - 2;
  float w = measure(text, style.size);
  // Shrinks the text to the width only, never the height: 200 wide in a room of 150 turns size 40
  // into 30. It is measured again because hinted advances need not scale exactly.
  if (w > room && w > 0) {
    style.size *= room / w;
    w = measure(text, style.size);
  }
  const float asc = ascent(style.size);
  // Centres a letter height taken as 0.78 of the ascent: in a rectangle 40 high at y 0, an ascent
  // of 20 puts the baseline at 27.8.
  const float baseline = r[1] + (r[3] + asc * 0.78f) / 2;
  draw(c, text, r[0] + (r[2] - w) / 2, baseline, style);
}

void Typeface::draw_left(Canvas& c, std::string_view text, std::array<float, 4> r, TextStyle style) const {
  const float room = r[2] - 2 * style.outline_width - 2;
  const float w = measure(text, style.size);
  // No second measurement here, since the left edge doesn't depend on the width.
  if (w > room && w > 0) style.size *= room / w;
  const float asc = ascent(style.size);
  draw(c, text, r[0] + style.outline_width + 1, r[1] + (r[3] + asc * 0.78f) / 2, style);
}

}  // namespace yvex_testkit
