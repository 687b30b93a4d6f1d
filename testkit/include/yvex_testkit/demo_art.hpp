#pragma once
// Procedural pictures for the demo folder: an RGBA canvas with anti-aliased shapes and
// gradients, and text rasterised with FreeType from a free font installed by the system's
// package manager. Every picture is a pure function of its arguments (and of the font file).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace yvex_testkit {

// The demo's typeface (Debian package fonts-dejavu-core).
inline constexpr const char* kDemoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
Rgba mix(Rgba a, Rgba b, float t);
Rgba with_alpha(Rgba c, float alpha);

// A colour for each point of a shape, in canvas pixels.
using Paint = std::function<Rgba(float x, float y)>;
Paint solid(Rgba c);
// Linear gradient from `a` at (x0, y0) to `b` at (x1, y1).
Paint linear(Rgba a, Rgba b, float x0, float y0, float x1, float y1);
// Radial gradient from `inner` at the centre to `outer` at radius r.
Paint radial(Rgba inner, Rgba outer, float cx, float cy, float r);

struct Canvas {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows from the top
  Canvas(std::uint32_t w, std::uint32_t h);
  Rgba at(std::uint32_t x, std::uint32_t y) const;
};

// Signed distance (pixels, negative inside) of a shape at a point.
using Shape = std::function<float(float x, float y)>;
Shape circle(float cx, float cy, float r);
Shape ring(float cx, float cy, float r, float thickness);
Shape box(float x, float y, float w, float h, float corner = 0);
Shape capsule(float x0, float y0, float x1, float y1, float r);
// A closed polygon of (x, y) pairs.
Shape polygon(std::vector<std::array<float, 2>> points);
// A star of `points` tips between radii r_in and r_out, tip 0 pointing up.
Shape star(float cx, float cy, float r_out, float r_in, int points);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);

// Composites the shape over the canvas within the clip rectangle, anti-aliased over one pixel;
// `feather` widens the soft edge (glows).
void fill(Canvas& c, const Shape& s, const Paint& p, std::array<float, 4> clip, float feather = 1.0f);
void fill(Canvas& c, const Shape& s, const Paint& p);
// Composites one colour over the whole rectangle by the paint.
void fill_rect(Canvas& c, float x, float y, float w, float h, const Paint& p);
// A seeded pseudo-random number in [0, 1), for scattered detail.
float hash01(std::uint32_t a, std::uint32_t b = 0);

// Text drawn with the demo typeface.
struct TextStyle {
  float size = 16;           // pixel height of the em
  Paint fill = solid({255, 255, 255, 255});
  Rgba outline{0, 0, 0, 0};  // alpha 0: no outline
  float outline_width = 0;
  Rgba shadow{0, 0, 0, 0};  // alpha 0: no shadow; drawn one outline-width down and right
};

class Typeface {
 public:
  // Opens the font file; null with `error` set when it cannot be read.
  static std::unique_ptr<Typeface> open(const std::string& path, std::string& error);
  ~Typeface();
  Typeface(const Typeface&) = delete;
  Typeface& operator=(const Typeface&) = delete;
  // Advance width of the text (UTF-8) at the size, in pixels.
  float measure(std::string_view text, float size) const;
  // Ascender of the size above the baseline, in pixels.
  float ascent(float size) const;
  // Draws the text with its baseline at y, starting at x.
  void draw(Canvas& c, std::string_view text, float x, float baseline, const TextStyle& style) const;
  // Draws it centred in the rectangle (x, y, w, h), shrunk to fit its width.
  void draw_centred(Canvas& c, std::string_view text, std::array<float, 4> rect, TextStyle style) const;
  // Draws it left-aligned and vertically centred in the rectangle.
  void draw_left(Canvas& c, std::string_view text, std::array<float, 4> rect, TextStyle style) const;

 private:
  struct Impl;
  explicit Typeface(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace yvex_testkit
