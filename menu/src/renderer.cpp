/*
 * Walks the window's element tree for each frame, turns it into coloured triangles in physical
 * pixels, and replays them on the GPU. Tess appends vertices and batches to a MenuFrame, parents
 * before children, so later triangles lie on top. Shapes, glyphs and layers share one vertex
 * format, one pipeline and premultiplied colour; a mode number in the vertex tells them apart.
 * Text fills the glyph atlas during the walk, so tessellation has to come before the atlas upload
 * and the draws. Partly transparent elements become nested BeginLayer and EndLayer batches, which
 * render() follows with a stack of targets.
 */
#include "yvex_menu/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <fmt/format.h>
#include <yvex/numeric.hpp>
#include <yvex_render/ui_face.hpp>

namespace yvex::menu {

namespace gpu = yvex_render::gpu;

namespace {

// Steps per quarter circle. Both ends are included, so a rounded outline has 4 * 9 = 36 points.
constexpr int kCornerSegments = 8;
constexpr int kRadialRings = 24;
constexpr int kRadialSegments = 64;
// Layers deeper than this draw their subtree straight into the one below.
constexpr int kMaxLayerDepth = 8;

// A clip box in whole physical pixels. Zero width or height means that nothing is drawn.
struct Scissor {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Scissor&) const = default;
};

// An extent between two ends, never negative, at most the largest 32-bit length (ends far off
// the canvas, from hostile geometry, would overflow it).
std::int32_t scissor_extent(std::int64_t from, std::int64_t to) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(to - from, 0, INT32_MAX));
}

// The right and bottom ends are added in 64 bits, since x + w can pass the 32-bit range. {0, 0,
// 100, 100} with {80, 90, 50, 50} gives {80, 90, 20, 10}; boxes that don't meet get a zero extent.
Scissor intersect(Scissor a, Scissor b) {
  std::int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  std::int64_t x1 = std::min(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
  std::int64_t y1 = std::min(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
  return {x0, y0, scissor_extent(x0, x1), scissor_extent(y0, y1)};
}

// Rounds outwards so that partly covered pixels stay in: x = 10.3 with w = 5.2 runs from 10 to 16,
// an extent of 6.
Scissor scissor_of(float x, float y, float w, float h) {
  std::int32_t x0 = f64_to_i32(std::floor(static_cast<double>(x))), y0 = f64_to_i32(std::floor(static_cast<double>(y)));
  std::int32_t x1 = f64_to_i32(std::ceil(static_cast<double>(x) + static_cast<double>(w)));
  std::int32_t y1 = f64_to_i32(std::ceil(static_cast<double>(y) + static_cast<double>(h)));
  return {x0, y0, scissor_extent(x0, x1), scissor_extent(y0, y1)};
}

// Colour already multiplied by its alpha, as the pipeline's blend factors expect. All zeros is
// therefore fully transparent, and a ramp towards it fades without shifting the hue.
struct Premul {
  float r = 0, g = 0, b = 0, a = 0;
};
Premul premul(Color c, float alpha = 1) {
  float a = c.a / 255.0f * alpha;
  return {c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a, a};
}
Premul mix(Premul a, Premul b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Clamps before scaling, so a value just outside 0 to 1 can't wrap around in the byte.
std::uint8_t unorm(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

using Point = std::array<float, 2>;

// Twice the signed area: positive for a clockwise outline in y-down coordinates.
float signed_area2(const std::vector<Point>& pts) {
  float a = 0;
  for (std::size_t i = 0, n = pts.size(); i < n; ++i) {
    const Point& p = pts[i];
    const Point& q = pts[(i + 1) % n];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a;
}

// Positive when o, a, b turn clockwise on screen (y down), negative the other way, zero when they
// lie on one line.
float cross(const Point& o, const Point& a, const Point& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Expects a clockwise triangle. Points on an edge count as inside, so a vertex touching a
// candidate ear blocks it.
bool inside_triangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Triangles of a simple polygon by ear clipping, as index triples; any winding, concave
// outlines included (the menu's paths are arrows and ticks). A polygon with no ear left (it
// crosses itself) gets the rest as a fan rather than nothing.
std::vector<std::array<std::size_t, 3>> triangulate(const std::vector<Point>& pts) {
  std::vector<std::array<std::size_t, 3>> out;
  if (pts.size() < 3) return out;
  // Convex outlines (every rectangle) are a fan; only concave ones pay for ear clipping.
  const std::size_t n0 = pts.size();
  // Corners turning both ways mark the outline as concave. Flat corners set neither flag, so they
  // don't force the slow path.
  bool pos = false, neg = false;
  for (std::size_t i = 0; i < n0; ++i) {
    const float c = cross(pts[i], pts[(i + 1) % n0], pts[(i + 2) % n0]);
    pos |= c > 0;
    neg |= c < 0;
  }
  if (!(pos && neg)) {
    for (std::size_t i = 1; i + 1 < n0; ++i) out.push_back({0, i, i + 1});
    return out;
  }
  std::vector<std::size_t> idx(pts.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  // Work on a clockwise order so that an ear is a corner turning clockwise.
  if (signed_area2(pts) < 0) std::reverse(idx.begin(), idx.end());
  // Each round removes one index or returns, so the loop ends. Every clipped ear adds one
  // triangle; a pentagon without flat corners gives two ears here and its third triangle after the
  // loop.
  while (idx.size() > 3) {
    const std::size_t n = idx.size();
    bool clipped = false;
    for (std::size_t i = 0; i < n && !clipped; ++i) {
      const std::size_t a = idx[(i + n - 1) % n], b = idx[i], c = idx[(i + 1) % n];
      if (cross(pts[a], pts[b], pts[c]) <= 0) continue;  // reflex or flat: no ear
      bool empty = true;
      for (std::size_t k = 0; k < n && empty; ++k) {
        const std::size_t v = idx[k];
        if (v == a || v == b || v == c) continue;
        empty = !inside_triangle(pts[v], pts[a], pts[b], pts[c]);
      }
      if (!empty) continue;
      out.push_back({a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
    }
    if (!clipped) {
      // Flat corners or a self-crossing outline: drop flat corners first, else fan the rest.
      bool dropped = false;
      for (std::size_t i = 0; i < idx.size() && !dropped; ++i) {
        const std::size_t m = idx.size();
        // A flat corner spans no area, so it can go without a triangle, and its neighbours may
        // then form an ear.
        if (cross(pts[idx[(i + m - 1) % m]], pts[idx[i]], pts[idx[(i + 1) % m]]) == 0) {
          idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
          dropped = true;
        }
      }
      if (dropped) continue;
      for (std::size_t i = 1; i + 1 < idx.size(); ++i) out.push_back({idx[0], idx[i], idx[i + 1]});
      return out;
    }
  }
  // The last three corners may lie on one line; such a triangle would cover nothing.
  if (cross(pts[idx[0]], pts[idx[1]], pts[idx[2]]) != 0) out.push_back({idx[0], idx[1], idx[2]});
  return out;
}

// The part of a polygon inside a convex clockwise outline (Sutherland-Hodgman).
std::vector<Point> clip_to_convex(std::vector<Point> poly, const std::vector<Point>& outline) {
  // Each outline edge cuts what the previous edges left. The result is convex if poly was, which
  // is why the caller can draw it as a fan.
  for (std::size_t e = 0, m = outline.size(); e < m && !poly.empty(); ++e) {
    const Point& a = outline[e];
    const Point& b = outline[(e + 1) % m];
    std::vector<Point> kept;
    for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
      const Point& p = poly[i];
      const Point& q = poly[(i + 1) % n];
      const float dp = cross(a, b, p), dq = cross(a, b, q);
      if (dp >= 0) kept.push_back(p);
      if ((dp >= 0) != (dq >= 0)) {
        // The two distances lie on opposite sides of the edge, so the divisor is never zero. With
        // dp = 3 and dq = -1, t is 0.75, three quarters of the way from p to q.
        const float t = dp / (dp - dq);
        kept.push_back({p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t});
      }
    }
    poly = std::move(kept);
  }
  return poly;
}

// Holds the state of one walk. Element geometry comes in layout units and is multiplied by scale;
// what goes to out is in physical pixels.
struct Tess {
  Window& window;
  GlyphAtlas& atlas;
  MenuFrame& out;
  float scale;
  int layer_depth = 0;

  // The mode must match the shader's branches: 0 is plain colour, 1 a glyph from the atlas, 2 a
  // layer being blended back.
  void vertex(float x, float y, Premul c, float u = 0, float v = 0, float mode = 0) {
    MenuVertex mv;
    mv.x = x;
    mv.y = y;
    mv.u = u;
    mv.v = v;
    mv.rgba[0] = unorm(c.r);
    mv.rgba[1] = unorm(c.g);
    mv.rgba[2] = unorm(c.b);
    mv.rgba[3] = unorm(c.a);
    mv.mode = mode;
    out.vertices.push_back(mv);
  }
  // Opens (or continues) a triangle run with this scissor and texture kind.
  void run(const Scissor& s, bool glyphs) {
    if (!out.batches.empty()) {
      auto& b = out.batches.back();
      // Only the last batch can be continued. Its vertices are then still at the end of the list,
      // so first and count describe one unbroken range and the drawing order is kept.
      if (b.kind == MenuBatch::Kind::Triangles && b.glyphs == glyphs && b.sx == s.x && b.sy == s.y && b.sw == s.w &&
          b.sh == s.h) {
        return;
      }
    }
    MenuBatch b;
    b.first = static_cast<std::uint32_t>(out.vertices.size());
    b.sx = s.x;
    b.sy = s.y;
    b.sw = s.w;
    b.sh = s.h;
    b.glyphs = glyphs;
    out.batches.push_back(b);
  }
  // Recounts from the start of the batch, so it is right for a new run and for a continued one.
  // Call it after the vertices have been added; a run left open would keep a stale count.
  void close_run() {
    if (!out.batches.empty() && out.batches.back().kind == MenuBatch::Kind::Triangles) {
      auto& b = out.batches.back();
      b.count = static_cast<std::uint32_t>(out.vertices.size()) - b.first;
    }
  }
  void tri(const Scissor& s, bool glyphs, const std::array<std::array<float, 2>, 3>& p, Premul c0, Premul c1, Premul c2) {
    run(s, glyphs);
    vertex(p[0][0], p[0][1], c0);
    vertex(p[1][0], p[1][1], c1);
    vertex(p[2][0], p[2][1], c2);
    close_run();
  }

  // The outline of a rounded rectangle, clockwise from the top left corner's start.
  static std::vector<std::array<float, 2>> rounded(float x, float y, float w, float h, float r) {
    // A radius can't exceed half the shorter side: a 40 by 20 box asked for 15 gets 10, and its
    // short sides become half circles.
    r = std::clamp(r, 0.0f, std::min(w, h) / 2);
    std::vector<std::array<float, 2>> pts;
    if (r <= 0.01f) return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const float cx[4] = {x + r, x + w - r, x + w - r, x + r}, cy[4] = {y + r, y + r, y + h - r, y + h - r};
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i <= kCornerSegments; ++i) {
        // Corner c starts at 180 + 90 * c degrees. With y down, the first arc runs from the left
        // edge up to the top edge, and the next ones go on clockwise from there.
        double a = std::numbers::pi * (1.0 + c * 0.5 + 0.5 * i / kCornerSegments);
        pts.push_back({cx[c] + static_cast<float>(std::cos(a)) * r, cy[c] + static_cast<float>(std::sin(a)) * r});
      }
    }
    return pts;
  }

  // The colour is sampled at the corners and interpolated across each triangle, so it must vary
  // linearly over the shape to come out exact.
  void fill_polygon(const Scissor& s, const std::vector<std::array<float, 2>>& pts, const std::function<Premul(float, float)>& color) {
    for (const auto& t : triangulate(pts)) {
      const Point &a = pts[t[0]], &b = pts[t[1]], &c = pts[t[2]];
      tri(s, false, {a, b, c}, color(a[0], a[1]), color(b[0], b[1]), color(c[0], c[1]));
    }
  }

  // A one-pixel ramp to transparent outside an outline of either winding: the shape's edge is
  // anti-aliased without multisampling. Corners turning inwards get no wedge (it would lie
  // over the fill).
  void feather(const Scissor& s, const std::vector<std::array<float, 2>>& pts, const std::function<Premul(float, float)>& color) {
    const std::size_t n = pts.size();
    if (n < 3) return;
    // Flips the normals for an anticlockwise outline, so they point outwards for both windings.
    const float turn = signed_area2(pts) < 0 ? -1.0f : 1.0f;
    std::vector<std::array<float, 2>> normals(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto a = pts[i], b = pts[(i + 1) % n];
      float dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
      // Repeated points give an edge without length; its zero normal collapses the ramp instead of
      // dividing by zero. For a clockwise top edge, dx > 0 and dy = 0 give (0, -1), which is up
      // and outwards.
      normals[i] = len > 0 ? std::array<float, 2>{turn * dy / len, -turn * dx / len} : std::array<float, 2>{0, 0};
    }
    const Premul clear{};
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t j = (i + 1) % n;
      auto a = pts[i], b = pts[j];
      auto nrm = normals[i];
      // The normals have length one and positions are physical pixels, which makes the ramp one
      // pixel wide at every scale.
      std::array<float, 2> ao{a[0] + nrm[0], a[1] + nrm[1]}, bo{b[0] + nrm[0], b[1] + nrm[1]};
      Premul ca = color(a[0], a[1]), cb = color(b[0], b[1]);
      tri(s, false, {a, b, bo}, ca, cb, clear);
      tri(s, false, {a, bo, ao}, ca, clear, clear);
      // The wedge between this edge's ramp and the next one's, where the outline turns outwards.
      auto next = normals[j];
      if (turn * cross(a, b, pts[(j + 1) % n]) >= 0) {
        tri(s, false, {b, bo, std::array<float, 2>{b[0] + next[0], b[1] + next[1]}}, cb, clear, clear);
      }
    }
  }

  void rect(const RectElement& e, float x, float y, float w, float h, const Scissor& s) {
    if (w < 0 || h < 0) return;
    const Brush b = e.brush.get();
    const float r = std::max(0.0f, e.radius.get()) * scale;
    // Limited to half the shorter side, so the inner outline never gets a negative size.
    const float bw = std::clamp(e.border_width.get() * scale, 0.0f, std::min(w, h) / 2);
    Premul from = premul(b.from), to = premul(b.to);
    if (b.kind == Brush::Kind::Radial) {
      // The radius is half the diagonal, so the gradient reaches its end colour at the corners: an
      // 80 by 60 box gets hypot(40, 30) = 50.
      float cx = x + w / 2, cy = y + h / 2, radius = std::hypot(w / 2, h / 2);
      Scissor box = intersect(s, scissor_of(x, y, w, h));
      // Flat in the first colour up to kRadialFlatStop, then an even blend that reaches the second
      // colour at d = 1.
      auto at = [&](float d) { return d <= kRadialFlatStop ? from : mix(from, to, (d - kRadialFlatStop) / (1 - kRadialFlatStop)); };
      auto at_point = [&](const Point& p) { return at(std::min(1.0f, std::hypot(p[0] - cx, p[1] - cy) / radius)); };
      // The centred gradient keeps the box's rounded corners; a square box is cut by the scissor.
      const std::vector<Point> outline = r > 0.01f ? rounded(x, y, w, h, r) : std::vector<Point>{};
      // Ring 0 is the flat disc in the middle. Rings 1 to 24 divide the rest evenly, each starting
      // at the distance where the one before ended.
      for (int ring = 0; ring <= kRadialRings; ++ring) {
        float d0 = ring == 0 ? 0 : kRadialFlatStop + (1 - kRadialFlatStop) * (ring - 1) / kRadialRings;
        float d1 = ring == 0 ? kRadialFlatStop : kRadialFlatStop + (1 - kRadialFlatStop) * ring / kRadialRings;
        for (int i = 0; i < kRadialSegments; ++i) {
          double a0 = 2 * std::numbers::pi * i / kRadialSegments, a1 = 2 * std::numbers::pi * (i + 1) / kRadialSegments;
          std::array<float, 2> p00{cx + static_cast<float>(std::cos(a0)) * d0 * radius, cy + static_cast<float>(std::sin(a0)) * d0 * radius};
          std::array<float, 2> p01{cx + static_cast<float>(std::cos(a1)) * d0 * radius, cy + static_cast<float>(std::sin(a1)) * d0 * radius};
          std::array<float, 2> p10{cx + static_cast<float>(std::cos(a0)) * d1 * radius, cy + static_cast<float>(std::sin(a0)) * d1 * radius};
          std::array<float, 2> p11{cx + static_cast<float>(std::cos(a1)) * d1 * radius, cy + static_cast<float>(std::sin(a1)) * d1 * radius};
          if (outline.empty()) {
            if (ring > 0) tri(box, false, {p00, p01, p11}, at(d0), at(d0), at(d1));
            tri(box, false, {p00, p11, p10}, at(d0), at(d1), at(d1));
            continue;
          }
          // Rounded corners: the ring's pieces cut to the outline, coloured where they are.
          // The ring's first piece is empty at the centre.
          for (int half = ring == 0 ? 1 : 0; half < 2; ++half) {
            auto piece = clip_to_convex(half == 0 ? std::vector<Point>{p00, p01, p11} : std::vector<Point>{p00, p11, p10}, outline);
            for (std::size_t k = 1; k + 1 < piece.size(); ++k) {
              tri(box, false, {piece[0], piece[k], piece[k + 1]}, at_point(piece[0]), at_point(piece[k]), at_point(piece[k + 1]));
            }
          }
        }
      }
      // With a border, the border's own outer ramp softens the edge, so the fill needs none.
      if (!outline.empty() && bw <= 0) feather(s, outline, [&](float px, float py) { return at_point({px, py}); });
    } else {
      auto color = [&](float px, float) {
        if (b.kind == Brush::Kind::Solid || w <= 0) return from;
        // The gradient runs from left to right over the whole box, border included: at a quarter
        // of the width the mix is 0.25, however wide the border is.
        return mix(from, to, std::clamp((px - x) / w, 0.0f, 1.0f));
      };
      // The fill is inset by the border, and its radius shrinks by the same amount so that the
      // corner arcs stay concentric.
      auto shape = rounded(x + bw, y + bw, w - 2 * bw, h - 2 * bw, std::max(0.0f, r - bw));
      fill_polygon(s, shape, color);
      if (bw <= 0) feather(s, shape, color);
    }
    if (bw > 0) {
      Premul bc = premul(e.border_color.get());
      auto outer = rounded(x, y, w, h, r);
      feather(s, outer, [&](float, float) { return bc; });
      auto inner = rounded(x + bw, y + bw, w - 2 * bw, h - 2 * bw, std::max(0.0f, r - bw));
      // Equal sizes mean that both outlines are rounded or both are square, so point i of one
      // faces point i of the other and the border is a closed strip of quads. Otherwise it is 36
      // points against 4 and no such pairing exists.
      if (outer.size() == inner.size()) {
        for (std::size_t i = 0; i < outer.size(); ++i) {
          std::size_t j = (i + 1) % outer.size();
          tri(s, false, {outer[i], outer[j], inner[j]}, bc, bc, bc);
          tri(s, false, {outer[i], inner[j], inner[i]}, bc, bc, bc);
        }
      } else {
        // A square inner corner against a round outer one: fill the border as the outer shape
        // minus nothing (the fill covers the middle again).
        fill_polygon(s, outer, [&](float, float) { return bc; });
        auto color = [&](float px, float) {
          if (b.kind == Brush::Kind::Solid || w <= 0) return from;
          return mix(from, to, std::clamp((px - x) / w, 0.0f, 1.0f));
        };
        fill_polygon(s, inner, color);
      }
    }
  }

  void glyph_quad(const Scissor& s, const AtlasEntry& g, float pen_x, float baseline, Premul c) {
    // Snapped to whole pixels so that each atlas texel falls on one screen pixel; a fractional
    // position would blur the glyph through the linear sampler. The top bearing is measured
    // upwards from the baseline, hence the subtraction.
    float x0 = std::round(pen_x) + static_cast<float>(g.left), y0 = std::round(baseline) - static_cast<float>(g.top);
    float x1 = x0 + static_cast<float>(g.w), y1 = y0 + static_cast<float>(g.h);
    run(s, true);
    vertex(x0, y0, c, g.u0, g.v0, 1);
    vertex(x1, y0, c, g.u1, g.v0, 1);
    vertex(x1, y1, c, g.u1, g.v1, 1);
    vertex(x0, y0, c, g.u0, g.v0, 1);
    vertex(x1, y1, c, g.u1, g.v1, 1);
    vertex(x0, y1, c, g.u0, g.v1, 1);
    close_run();
  }

  // Lines are measured and broken in layout units, while glyphs are rasterised at the physical
  // size. Positions are therefore multiplied by scale only when a glyph is placed.
  void text(const TextElement& e, float x, float y, float w, float h, Scissor s) {
    const std::string& str = e.text.get();
    if (str.empty()) return;
    TextStyle st = e.style();
    FontFaces& faces = window.fonts();
    yvex_render::UiFace* face = faces.face(st.family);
    if (face == nullptr) return;
    GlyphMetrics& m = window.measurer().metrics();
    // The layout's own width, not w / scale: the round trip through pixels can land a hair under
    // a width given exactly to the text, which would then elide its last characters.
    const float lw = e.width.get(), lh = m.line_height(st.family, st.size);
    std::string elided;
    std::string_view shown = str;
    auto lines = break_lines(m, shown, st, lw);
    if (st.overflow == Overflow::Elide && st.wrap == Wrap::None && !lines.empty() && ceil_26_6(lines[0].width_26_6) > lw) {
      // Cut characters off the end until the text and "…" fit.
      std::int32_t ell = 0;
      for (std::size_t i = 0; i < kEllipsis.size();) {
        std::size_t next = i;
        ell += m.advance_26_6(st.family, st.size, decode_utf8(kEllipsis, i, next));
        i = next;
      }
      // Widths are in 1/64 units. For a width of 100 and an ellipsis of 10 units, 6400 - 640 =
      // 5760 are left for the text. An ellipsis wider than the box makes the limit negative, and
      // then no character is kept.
      std::int64_t limit = static_cast<std::int64_t>(lw * 64) - ell, acc = 0;
      std::size_t cut = 0;
      for (std::size_t i = lines[0].begin; i < lines[0].end;) {
        std::size_t next = i;
        acc += m.advance_26_6(st.family, st.size, decode_utf8(str, i, next));
        if (acc > limit) break;
        // Moves only past whole decoded characters, so the cut never splits a UTF-8 sequence.
        cut = next;
        i = next;
      }
      elided = str.substr(0, cut) + std::string(kEllipsis);
      shown = elided;
      // The shortened text has other byte offsets, so its lines are computed afresh, with clipping
      // in place of eliding.
      lines = break_lines(m, shown, {st.family, st.size, Wrap::None, Overflow::Clip}, 0);
    }
    // Drawing is clipped to the box.
    s = intersect(s, scissor_of(x, y, w, h));
    float total = lh * static_cast<float>(lines.size());
    // Centring text taller than its box gives a negative offset, so it overflows equally at both
    // ends: 50 units in a box of 40 start 5 above it.
    float top = y + (e.valign.get() == VAlign::Center ? (h / scale - total) / 2 * scale : 0);
    const float ascender = face->ascender(st.size);
    Premul fill = premul(e.color.get()), black{0, 0, 0, 1};
    const float px_size = st.size * scale;
    for (std::size_t li = 0; li < lines.size(); ++li) {
      const auto& line = lines[li];
      float line_w = ceil_26_6(line.width_26_6);
      HAlign ha = e.halign.get();
      float dx = ha == HAlign::Center ? (lw - line_w) / 2 : (ha == HAlign::Right || ha == HAlign::End) ? lw - line_w : 0;
      float baseline = top + (lh * static_cast<float>(li) + ascender) * scale;
      // Pass 0 draws the black outline glyphs and pass 1 the coloured ones. The whole line's
      // outline goes first, so no outline covers a neighbour's fill.
      for (int pass = e.outline.get() ? 0 : 1; pass < 2; ++pass) {
        std::int64_t pen = 0;
        for (std::size_t i = line.begin; i < line.end;) {
          std::size_t next = i;
          char32_t c = decode_utf8(shown, i, next);
          i = next;
          // Skipped before the advance, so these characters don't move the pen either.
          if (draws_nothing(c)) continue;
          const AtlasEntry* g = atlas.entry(faces, st.family, c, px_size, pass == 0);
          if (g != nullptr && g->w > 0) {
            glyph_quad(s, *g, x + (dx + static_cast<float>(pen) / 64.0f) * scale, baseline, pass == 0 ? black : fill);
          }
          // Advances even when no glyph was drawn, so a missing one leaves a gap and the rest of
          // the line keeps its place.
          pen += m.advance_26_6(st.family, st.size, c);
        }
      }
    }
  }

  void path(const PathElement& e, float x, float y, float w, float h, const Scissor& s) {
    std::vector<bool> closed;
    auto subs = parse_path(e.commands.get(), &closed);
    Premul c = premul(e.color.get());
    // Path coordinates run from 0 to 10 across the element's box: (5, 10) lands at the middle of
    // its bottom edge. A box that isn't square stretches the shape.
    auto map = [&](const std::array<float, 2>& p) { return std::array<float, 2>{x + p[0] / 10 * w, y + p[1] / 10 * h}; };
    for (std::size_t si = 0; si < subs.size(); ++si) {
      std::vector<std::array<float, 2>> pts;
      for (const auto& p : subs[si]) pts.push_back(map(p));
      if (!e.stroked.get()) {
        fill_polygon(s, pts, [&](float, float) { return c; });
        feather(s, pts, [&](float, float) { return c; });
        continue;
      }
      // The stroke's sides ramp over one pixel centred on the geometric edge, so its coverage
      // stays its width; the ends are butt, without a ramp.
      const float half = kPathStrokeWidth * scale / 2;
      // A stroke 3 pixels wide has half = 1.5, so it is solid to 1 on either side and fades out at
      // 2. Each ramp counts for half a pixel, and 2 + 0.5 + 0.5 makes 3 again.
      const float core = std::max(0.0f, half - 0.5f), outer = half + 0.5f;
      const Premul clear{};
      std::size_t n = pts.size();
      // A closed path has one more segment, from the last point back to the first. An empty one
      // has none; the check keeps n - 1 from wrapping around.
      std::size_t segs = closed[si] ? n : (n == 0 ? 0 : n - 1);
      for (std::size_t i = 0; i < segs; ++i) {
        auto a = pts[i], b = pts[(i + 1) % n];
        float dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
        if (len <= 0) continue;
        const float ux = -dy / len, uy = dx / len;
        auto side = [&](float d) {
          return std::array<Point, 2>{Point{a[0] + ux * d, a[1] + uy * d}, Point{b[0] + ux * d, b[1] + uy * d}};
        };
        // The peak colour of the ramp when the stroke is narrower than a pixel's ramp.
        const Premul peak = core > 0 ? c : premul(e.color.get(), half * 2);
        const auto in_l = side(core), in_r = side(-core), out_l = side(outer), out_r = side(-outer);
        if (core > 0) {
          tri(s, false, {in_l[0], in_l[1], in_r[1]}, c, c, c);
          tri(s, false, {in_l[0], in_r[1], in_r[0]}, c, c, c);
        }
        for (const auto& [in, out] : {std::pair{in_l, out_l}, std::pair{in_r, out_r}}) {
          tri(s, false, {in[0], in[1], out[1]}, peak, peak, clear);
          tri(s, false, {in[0], out[1], out[0]}, peak, clear, clear);
        }
      }
    }
  }

  // The offsets are in layout units and accumulate down the tree. The scissor is passed by value,
  // so a clip narrows it for this subtree and leaves siblings alone.
  void element(const Element& e, float ox, float oy, Scissor s) {
    if (!e.visible.get()) return;
    // A transparent element adds no offset, so its children are placed relative to the parent
    // above it.
    if (!e.transparent()) {
      ox += e.x.get();
      oy += e.y.get();
    }
    const float x = ox * scale, y = oy * scale, w = e.width.get() * scale, h = e.height.get() * scale;
    float opacity = e.opacity.get();
    // Written as a negation so that a NaN opacity is skipped too.
    if (!(opacity > 0)) return;
    // The whole subtree is drawn to a layer and faded once. Fading each element by itself would
    // let overlapping children show through one another.
    bool layer = opacity < 1 && layer_depth < kMaxLayerDepth;
    if (layer) {
      MenuBatch b;
      b.kind = MenuBatch::Kind::BeginLayer;
      out.batches.push_back(b);
      ++layer_depth;
    }
    if (e.kind() == ElementKind::Clip || e.kind() == ElementKind::ScrollArea) {
      if (w > 0 && h > 0) {
        s = intersect(s, scissor_of(x, y, w, h));
      } else {
        s = {};
      }
    }
    // An empty clip skips the subtree but doesn't return, so a layer opened above still gets its
    // EndLayer.
    if (s.w > 0 && s.h > 0) {
      switch (e.kind()) {
        case ElementKind::Rect: rect(static_cast<const RectElement&>(e), x, y, w, h, s); break;
        case ElementKind::Text: text(static_cast<const TextElement&>(e), x, y, w, h, s); break;
        case ElementKind::Path: path(static_cast<const PathElement&>(e), x, y, w, h, s); break;
        default: break;
      }
      for (const auto& c : e.children()) element(*c, ox, oy, s);
    }
    if (layer) {
      --layer_depth;
      MenuBatch b;
      b.kind = MenuBatch::Kind::EndLayer;
      b.opacity = opacity;
      // The closing batch carries its own six vertices, a quad over the whole canvas. The next run
      // can't merge into it, because its kind isn't Triangles.
      b.first = static_cast<std::uint32_t>(out.vertices.size());
      float W = static_cast<float>(window.physical_width()), H = static_cast<float>(window.physical_height());
      Premul c{opacity, opacity, opacity, opacity};
      vertex(0, 0, c, 0, 0, 2);
      vertex(W, 0, c, 1, 0, 2);
      vertex(W, H, c, 1, 1, 2);
      vertex(0, 0, c, 0, 0, 2);
      vertex(W, H, c, 1, 1, 2);
      vertex(0, H, c, 0, 1, 2);
      b.count = 6;
      out.batches.push_back(b);
    }
  }
};

// One source holds both stages, chosen by the VERTEX and FRAGMENT defines. All vertices of a
// triangle carry the same mode, so the interpolated value stays near 0, 1 or 2 and the tests at
// 0.5 and 1.5 tolerate rounding. Glyphs take only the texture's alpha as coverage; a layer is
// premultiplied already, so all four channels are scaled by the opacity.
constexpr std::string_view kMenuShader = R"(
#ifdef VERTEX
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 3) in float mode;
out vec2 v_uv;
out vec4 v_color;
out float v_mode;
void main() {
  v_uv = uv;
  v_color = color;
  v_mode = mode;
  gl_Position = vec4(pos, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
in vec4 v_color;
in float v_mode;
out vec4 o_color;
uniform sampler2D tex_g0;
void main() {
  if (v_mode < 0.5) {
    o_color = v_color;
  } else if (v_mode < 1.5) {
    o_color = v_color * texture(tex_g0, v_uv).a;
  } else {
    o_color = texture(tex_g0, v_uv) * v_color.a;
  }
}
#endif
)";

}  // namespace

std::string RenderError::display() const {
  switch (kind) {
    case Kind::NoDevice: return "no GPU device for the menu renderer";
    case Kind::CanvasFailed: return fmt::format("the menu's canvas could not be made: {}", cause);
    case Kind::DeviceLost: return "the GPU device was lost";
  }
  return "render error";
}

GlyphAtlas::GlyphAtlas() : pages_(kSize, 1) {}

// Drops entries and pages together, since an entry's texture coordinates mean nothing once its
// page is gone. Pointers handed out by entry() are invalid afterwards.
void GlyphAtlas::clear() {
  entries_.clear();
  pages_.clear();
  full_ = false;
}

// Returns false when there is no page yet or nothing has changed. Otherwise rgba receives the
// changed rows and y0 the first of them.
bool GlyphAtlas::take_changed_rows(std::vector<std::uint8_t>& rgba, std::uint32_t& y0) {
  return !pages_.pages().empty() && yvex_render::take_dirty_rgba(pages_.pages().front(), kSize, rgba, y0);
}

// Returns the cached glyph or rasterises it on first use. Null means there is nothing to draw: no
// face, no such glyph in the face, or no room. These failures aren't cached, so the next call
// tries again.
const AtlasEntry* GlyphAtlas::entry(FontFaces& faces, Family family, char32_t c, float pixel_size, bool outline) {
  // The size is keyed in 1/64 pixel steps, so 13.5 becomes 864 and sizes that differ only by
  // rounding noise share an entry. Outline and fill are separate entries.
  auto key = std::make_tuple(static_cast<std::uint8_t>(family), c, static_cast<std::int32_t>(std::lround(pixel_size * 64)), outline);
  auto it = entries_.find(key);
  if (it != entries_.end()) return &it->second;
  auto* face = faces.face(family);
  if (face == nullptr) return nullptr;
  std::uint32_t glyph = face->glyph_index(c);
  if (glyph == 0) return nullptr;
  auto cov = face->rasterise(glyph, pixel_size, outline);
  AtlasEntry e;
  e.w = cov.width;
  e.h = cov.height;
  e.left = cov.left;
  e.top = cov.top;
  // A glyph without ink takes no room on the page but is still cached, which saves rasterising it
  // again.
  if (e.w > 0 && e.h > 0) {
    auto w = static_cast<std::uint32_t>(e.w), h = static_cast<std::uint32_t>(e.h);
    if (!pages_.fits(w, h)) return nullptr;
    const auto slot = pages_.add(cov.alpha.data(), w, h, w);
    if (!slot) {
      // Only noted here. Clearing at once would spoil the texture coordinates of quads already
      // emitted in this frame, so tessellate() clears before the next one.
      full_ = true;
      return nullptr;
    }
    e.u0 = static_cast<float>(slot->x) / kSize;
    e.v0 = static_cast<float>(slot->y) / kSize;
    e.u1 = static_cast<float>(slot->x + w) / kSize;
    e.v1 = static_cast<float>(slot->y + h) / kSize;
  }
  return &entries_.emplace(key, e).first->second;
}

// Rebuilds the frame from scratch. The atlas is emptied only here, before any vertex refers to it;
// the glyphs in use are then rasterised again during the walk.
void tessellate(Window& window, GlyphAtlas& atlas, MenuFrame& out) {
  out.vertices.clear();
  out.batches.clear();
  if (atlas.full()) atlas.clear();
  Tess t{window, atlas, out, window.scale()};
  Scissor all{0, 0, static_cast<std::int32_t>(window.physical_width()), static_cast<std::int32_t>(window.physical_height())};
  t.element(window.root(), 0, 0, all);
}

struct MenuRenderer::Gpu {
  std::shared_ptr<gpu::Device> device;
  std::shared_ptr<gpu::Queue> queue;
  std::shared_ptr<gpu::BindGroupLayout> layout;
  std::shared_ptr<gpu::RenderPipeline> pipeline;
  std::shared_ptr<gpu::Sampler> sampler;
  std::shared_ptr<gpu::Texture> atlas;
  std::shared_ptr<gpu::BindGroup> atlas_bind;
  // One texture per nesting depth, kept between frames. Layers that follow each other at the same
  // depth share it, since each is blended back before the next begins.
  std::vector<std::shared_ptr<gpu::Texture>> layers;
};

// Builds everything in a local Gpu and hands it over only at the end, so a caller gets either a
// complete renderer or an error.
yvex::Result<std::unique_ptr<MenuRenderer>, RenderError> MenuRenderer::create(std::shared_ptr<gpu::Device> device,
                                                                              std::shared_ptr<gpu::Queue> queue) {
  if (!device || !queue || device->is_lost()) return yvex::err(RenderError{RenderError::Kind::NoDevice, {}});
  std::unique_ptr<MenuRenderer> r(new MenuRenderer());
  auto g = std::make_unique<Gpu>();
  g->device = device;
  g->queue = queue;
  g->layout = device->create_bind_group_layout({{0, gpu::BindingKind::Texture}, {1, gpu::BindingKind::Sampler}});
  gpu::RenderPipelineDesc d;
  d.label = "menu vector";
  d.layout = device->create_pipeline_layout({g->layout});
  d.module = device->create_shader_module("menu vector", std::string(kMenuShader));
  d.vertex_entry = "vs";
  d.fragment_entry = "fs";
  // Must match MenuVertex byte for byte: position at 0, texture coordinates at 8, four colour
  // bytes at 16, mode at 20, 24 bytes in all.
  d.vertex_buffer = gpu::VertexBufferLayout{
      24,
      {{gpu::VertexFormat::Float32x2, 0, 0}, {gpu::VertexFormat::Float32x2, 8, 1}, {gpu::VertexFormat::Unorm8x4, 16, 2},
       {gpu::VertexFormat::Float32, 20, 3}}};
  d.target.format = gpu::TextureFormat::Rgba8Unorm;
  gpu::BlendState blend;
  // Blending for premultiplied colour: the source is added as it is and the destination is scaled
  // by 1 - alpha. Layers are blended back by the same rule.
  blend.color = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha};
  blend.alpha = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha};
  d.target.blend = blend;
  g->pipeline = device->create_render_pipeline(d);
  if (!g->pipeline->valid()) return yvex::err(RenderError{RenderError::Kind::CanvasFailed, "the vector pipeline did not build"});
  gpu::SamplerDesc sd;
  sd.label = "menu";
  sd.mag = sd.min = gpu::FilterMode::Linear;
  g->sampler = device->create_sampler(sd);
  g->atlas = device->create_texture({"menu glyph atlas", GlyphAtlas::kSize, GlyphAtlas::kSize, gpu::TextureFormat::Rgba8Unorm,
                                     gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
  if (!g->atlas->valid()) return yvex::err(RenderError{RenderError::Kind::CanvasFailed, "the glyph atlas did not fit the device"});
  g->atlas_bind = device->create_bind_group(g->layout, {{0, gpu::create_view(g->atlas), nullptr, nullptr}, {1, nullptr, g->sampler, nullptr}});
  r->gpu_ = std::move(g);
  return r;
}

MenuRenderer::~MenuRenderer() = default;

std::shared_ptr<gpu::Texture> MenuRenderer::make_canvas(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t max = gpu_->device->limits().max_texture_dimension_2d;
  // Clamped to at least 1 and at most the device's limit, so the canvas can be smaller than what
  // was asked for; its real size is in its descriptor.
  width = std::clamp<std::uint32_t>(width, 1, max);
  height = std::clamp<std::uint32_t>(height, 1, max);
  return gpu_->device->create_texture({"menu canvas", width, height, gpu::TextureFormat::Rgba8Unorm,
                                       gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding |
                                           gpu::TextureUsage::CopySrc});
}

// Draws one frame into target. Batches are replayed in order, with a new pass whenever the target
// changes.
yvex::Result<void, RenderError> MenuRenderer::render(Window& window, const std::shared_ptr<gpu::TextureView>& target) {
  Gpu& g = *gpu_;
  if (g.device->is_lost()) return yvex::err(RenderError{RenderError::Kind::DeviceLost, {}});
  if (!target || !target->texture || !target->texture->valid()) {
    return yvex::err(RenderError{RenderError::Kind::CanvasFailed, "no target texture"});
  }
  tessellate(window, atlas_, frame_);
  if (std::uint32_t y0 = 0; atlas_.take_changed_rows(atlas_rows_, y0)) {
    // Four bytes per pixel, so the number of rows is the byte count divided by kSize * 4.
    const auto rows = static_cast<std::uint32_t>(atlas_rows_.size() / (std::size_t{GlyphAtlas::kSize} * 4));
    g.queue->write_texture(g.atlas, {0, y0}, {GlyphAtlas::kSize, rows}, atlas_rows_, GlyphAtlas::kSize * 4);
  }
  const std::uint32_t W = target->texture->desc.width, H = target->texture->desc.height;
  std::vector<MenuVertex> verts = frame_.vertices;
  for (auto& v : verts) {
    // From pixels, y down, to clip space, y up. At W = 800, x = 400 becomes 0 and y = 0 becomes 1.
    // This works on a copy, so frame_ stays in pixels.
    v.x = v.x / static_cast<float>(W) * 2 - 1;
    v.y = 1 - v.y / static_cast<float>(H) * 2;
  }
  // Keeps the vertex buffer from being empty when the window draws nothing.
  if (verts.empty()) verts.emplace_back();
  auto vb = g.device->create_buffer_init(
      "menu vertices",
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verts.data()), verts.size() * sizeof(MenuVertex)),
      gpu::BufferUsage::Vertex);
  auto enc = g.device->create_command_encoder();
  std::vector<std::shared_ptr<gpu::TextureView>> targets{target};
  std::vector<std::shared_ptr<gpu::Texture>> layer_textures;
  std::optional<gpu::RenderPassEncoder> pass;
  bool target_started = false;
  // Runs parallel to targets: whether each one has had a pass in this frame. The first pass
  // clears, later ones load, so a parent keeps its picture when drawing returns from a layer.
  std::vector<bool> started{false};
  auto begin = [&] {
    if (pass) return;
    gpu::RenderPassDesc rp;
    rp.label = "menu";
    rp.color.view = targets.back();
    rp.color.load = started.back() ? gpu::LoadOp::Load : gpu::LoadOp::Clear;
    rp.color.clear = {0, 0, 0, 0};
    started.back() = true;
    pass.emplace(enc.begin_render_pass(rp));
    pass->set_pipeline(g.pipeline);
    pass->set_vertex_buffer(vb);
    pass->set_viewport(0, 0, static_cast<float>(W), static_cast<float>(H), 0, 1);
  };
  auto end = [&] {
    if (pass) {
      pass->end();
      pass.reset();
    }
  };
  auto scissor = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    // Clipping to the target also makes x and y non-negative, which the unsigned casts need. The
    // result tells whether anything is left to draw.
    Scissor s = intersect({x, y, w, h}, {0, 0, static_cast<std::int32_t>(W), static_cast<std::int32_t>(H)});
    pass->set_scissor_rect(static_cast<std::uint32_t>(s.x), static_cast<std::uint32_t>(s.y), static_cast<std::uint32_t>(s.w),
                           static_cast<std::uint32_t>(s.h));
    return s.w > 0 && s.h > 0;
  };
  for (const auto& b : frame_.batches) {
    switch (b.kind) {
      case MenuBatch::Kind::Triangles:
        if (b.count == 0) break;
        begin();
        if (!scissor(b.sx, b.sy, b.sw, b.sh)) break;
        pass->set_bind_group(0, g.atlas_bind);
        pass->draw(b.count, 1, b.first);
        break;
      case MenuBatch::Kind::BeginLayer: {
        // The parent's pass has to end first, as a pass draws into one target only.
        end();
        // The bottom target isn't a layer, so the outermost layer gets index 0. The texture is
        // replaced when the target's size has changed.
        std::size_t depth = targets.size() - 1;
        if (g.layers.size() <= depth || g.layers[depth]->desc.width != W || g.layers[depth]->desc.height != H) {
          if (g.layers.size() <= depth) g.layers.resize(depth + 1);
          g.layers[depth] = g.device->create_texture({"menu layer", W, H, gpu::TextureFormat::Rgba8Unorm,
                                                      gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding});
        }
        layer_textures.push_back(g.layers[depth]);
        targets.push_back(gpu::create_view(g.layers[depth]));
        started.push_back(false);
        begin();  // cleared even when nothing is drawn into it
        break;
      }
      case MenuBatch::Kind::EndLayer: {
        // The layer's pass ends before its texture is sampled; the pops then make the parent the
        // current target again.
        end();
        auto layer = layer_textures.back();
        layer_textures.pop_back();
        targets.pop_back();
        started.pop_back();
        begin();
        // Resets the scissor to the whole target. The layer's content was clipped when it was
        // drawn.
        scissor(0, 0, static_cast<std::int32_t>(W), static_cast<std::int32_t>(H));
        auto bind = g.device->create_bind_group(g.layout, {{0, gpu::create_view(layer), nullptr, nullptr}, {1, nullptr, g.sampler, nullptr}});
        pass->set_bind_group(0, bind);
        pass->draw(b.count, 1, b.first);
        break;
      }
    }
  }
  (void)target_started;
  // Opens a pass even when there were no batches, so an empty window still clears the target.
  begin();
  end();
  g.queue->submit(enc.finish());
  return {};
}

}  // namespace yvex::menu
