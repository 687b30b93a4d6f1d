// The sprite emission primitives: sprite quads in every projection mode, tints, strips, the
// fixed-size sprites of slot 10, text lines and fades.
#include <algorithm>
#include <cmath>

#include "yvex/numeric.hpp"
#include "yvex/text.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

namespace {

using yvex_out::DrawList;
using yvex_out::DrawVertex;

constexpr std::size_t kTextSlot = 1;
constexpr std::size_t kRectSlot = 10;

// Maps a 640 by 480 screen to clip space: x 0, 320 and 640 become -1, 0 and 1. ndc_y flips as
// well, because screen y grows downwards, so y 0 becomes 1 and y 480 becomes -1.
float ndc_x(float x) { return x / 320.0f - 1.0f; }
float ndc_y(float y) { return 1.0f - y / 240.0f; }

// Takes a position in screen pixels. With w at 1 the z passed in is already the final depth, and
// fog 1 with fog colour 0 leaves the vertex unfogged.
DrawVertex vertex(float x, float y, float z, float u, float v, std::uint32_t colour) {
  DrawVertex d;
  d.x = ndc_x(x);
  d.y = ndc_y(y);
  d.z = z;
  d.w = 1.0f;
  d.u = u;
  d.v = v;
  d.colour = colour;
  d.fog_colour = 0;
  d.fog = 1.0f;
  return d;
}

// The blend byte of a sprite: modes 2 and 3 repeat the list's current one.
std::uint8_t sprite_blend(const AnmVm& vm, const DrawList& list) {
  const std::uint32_t b = (vm.flags & anm_flag::kBlendMask) >> anm_flag::kBlendShift;
  return b <= 1 ? static_cast<std::uint8_t>(b) : list.last_blend;
}

std::uint8_t quad_flag(const AnmVm& vm) { return (vm.flags & anm_flag::kNoQuadFlag) != 0 ? 0 : 1; }

std::uint32_t selected_colour(const AnmVm& vm) { return (vm.flags & anm_flag::kColour2) != 0 ? vm.colour2 : vm.colour; }

// Vertex colour bytes (red first) → 0xAARRGGBB and back, for the modulation of text colours.
std::uint32_t rgba_to_argb(std::uint32_t rgba) {
  const std::uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// With c and s the cosine and sine, a positive angle turns clockwise on screen, since y grows
// downwards: at a quarter turn the offset (1, 0) becomes (0, 1).
Vec2f rotated(Vec2f centre, float dx, float dy, float c, float s) {
  return Vec2f{centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
}

// The corner order is top left, top right, bottom left, bottom right. build_quad_vertices pairs
// texture coordinates with corners by index, so a different order here would twist the picture.
std::array<Vec2f, 4> rotated_corners(Vec2f centre, float hx, float hy, float r) {
  const auto [s, c] = sincos_f32(r);
  return {rotated(centre, -hx, -hy, c, s), rotated(centre, hx, -hy, c, s), rotated(centre, -hx, hy, c, s),
          rotated(centre, hx, hy, c, s)};
}

// The manager's camera needs both the sprite's flag and bit 0 of camera_flag. Otherwise the camera
// is built from the size of the list's last viewport, so the viewport has to be set before sprites
// of modes 4 and 5.
Mat4 camera_of(const AnmManager& anm, const AnmVm& vm, const DrawList& list) {
  if ((vm.flags & anm_flag::kUseCamera) != 0 && (anm.camera_flag & 1u) != 0) {
    Mat4 m;
    mat4_mul(m, anm.camera_view, anm.camera_projection);
    return m;
  }
  return default_camera(list.last_viewport[2], list.last_viewport[3]);
}

// The global colour is 0xAARRGGBB while text colours keep red in the low byte. The text colour is
// reordered first so that red meets red, then turned back for the vertex.
std::uint32_t glyph_colour(std::uint32_t rgba, const AnmManager& anm) {
  if (anm.colour_modulation != 1) return rgba;
  return vertex_colour(modulate_colour(rgba_to_argb(rgba), anm.global_colour));
}

// One UTF-8 code point from `s` at `i`; a malformed byte reads as U+FFFD and moves on by one.
std::uint32_t next_code_point(const std::string& s, std::size_t& i) {
  const yvex::Utf8Char c = yvex::decode_utf8_at(s, i);
  if (c.len == 0) {
    ++i;
    return 0xFFFD;
  }
  i += c.len;
  return static_cast<std::uint32_t>(c.cp);
}

}  // namespace

// Scales the four bytes, alpha included, with 0x80 as the neutral factor: 200 by 0x80 stays 200,
// 200 by 0x40 gives 100, and 200 by 0xFF gives 398, which is capped at 255 so that it can't spill
// into the next channel.
std::uint32_t modulate_colour(std::uint32_t colour, std::uint32_t modulation) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = (colour >> shift) & 0xFF, m = (modulation >> shift) & 0xFF;
    out |= std::min<std::uint32_t>(255, (c * m) >> 7) << shift;
  }
  return out;
}

// Swaps the red and blue bytes, so 0x80112233 becomes 0x80332211. Colours are modulated in the
// 0xAARRGGBB order and pass through here last.
std::uint32_t vertex_colour(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return (a << 24) | (b << 16) | (g << 8) | r;
}

Mat4 default_camera(float w, float h) {
  // 0.15838444 is the tangent of half the view angle and ys below is its reciprocal, so the two
  // must change together. At this distance the plane z = 0 fills the viewport exactly, and a point
  // there lands on its own pixel. For h = 480, d is about 1515.3.
  const float d = (h / 2.0f) / 0.15838444f;
  // Left-handed look-at from (w/2, h/2, d) to (w/2, h/2, 0) with up (0, −1, 0).
  const Mat4 view{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, -(w / 2.0f), h / 2.0f, d, 1};
  const float ys = 6.313751f;
  const float xs = ys / (w / h);
  const float zf = 10000.0f, zn = 1.0f;
  const float q = zf / (zf - zn);
  // Maps view depth zn to 0 and zf to 1, and the 1 in the third row copies view z into w for the
  // perspective divide.
  const Mat4 projection{xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0};
  Mat4 m;
  mat4_mul(m, view, projection);
  return m;
}

// Treats the point as a row vector, so the translation sits in m[12] to m[14] and a combined
// matrix is view times projection. The result is in screen pixels with the viewport's origin
// added, and y is flipped to grow downwards.
ProjectedPoint project_point(const Mat4& m, const std::array<float, 4>& vp, Vec3f p) {
  const float cx = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  const float cy = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  const float cz = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
  const float cw = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  ProjectedPoint out;
  out.x = (cx / cw + 1.0f) * vp[2] * 0.5f + vp[0];
  out.y = (1.0f - cy / cw) * vp[3] * 0.5f + vp[1];
  out.depth = cz / cw;
  return out;
}

void set_viewport(DrawList& list, float x, float y, float w, float h) { yvex_out::push_cmd_viewport(list, x, y, w, h); }

void build_quad_vertices(std::uint32_t modulation, std::uint8_t modulation_on, DrawList& list, const AnmVm& vm,
                         const SpriteRect& sprite, const std::array<Vec2f, 4>& corners,
                         const std::array<float, 4>& depths, bool snap, Vec2f draw_offset) {
  std::array<Vec2f, 4> c;
  for (std::size_t k = 0; k < 4; ++k) {
    const float x = corners[k].x + draw_offset.x, y = corners[k].y + draw_offset.y;
    // The game puts pixel centres on integers; the renderer puts them half a pixel further.
    c[k] = snap ? Vec2f{std::nearbyint(x), std::nearbyint(y)} : Vec2f{x + 0.5f, y + 0.5f};
  }
  // The bounds are taken after rotation, projection and offset, because by then the corners may be
  // in any order, as with a negative scale.
  float minx = c[0].x, maxx = c[0].x, miny = c[0].y, maxy = c[0].y;
  for (const Vec2f& p : c) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  const auto& vp = list.last_viewport;
  // Takes the half pixel off again before comparing. The tests are strict, so a quad that just
  // touches the viewport's edge is kept. A culled quad returns before the list's blend and texture
  // records change.
  if (minx - 0.5f > vp[0] + vp[2] || miny - 0.5f > vp[1] + vp[3] || maxx - 0.5f < vp[0] || maxy - 0.5f < vp[1]) return;
  std::uint32_t colour = selected_colour(vm);
  if (modulation_on == 1) colour = modulate_colour(colour, modulation);
  const std::uint32_t rgba = vertex_colour(colour);
  const std::uint8_t blend = sprite_blend(vm, list);
  // The records are updated before the suppress test, so a suppressed list still tracks the state
  // that later sprites with blend modes 2 and 3 read.
  list.last_blend = blend;
  list.cached_texture = sprite.texture;
  if (list.suppress) return;
  // The offset shifts both edges of the sprite's rectangle equally, which moves the picture across
  // the quad without resizing it.
  const float du = vm.uv_offset.x, dv = vm.uv_offset.y;
  const std::array<DrawVertex, 4> v{
      vertex(c[0].x, c[0].y, depths[0], sprite.left + du, sprite.top + dv, rgba),
      vertex(c[1].x, c[1].y, depths[1], sprite.right + du, sprite.top + dv, rgba),
      vertex(c[2].x, c[2].y, depths[2], sprite.left + du, sprite.bottom + dv, rgba),
      vertex(c[3].x, c[3].y, depths[3], sprite.right + du, sprite.bottom + dv, rgba),
  };
  yvex_out::push_cmd_vertex_quad(list, sprite.texture, blend, quad_flag(vm), v);
}

void emit_anm_vm(const AnmManager& anm, DrawList& list, const AnmVm& vm, std::uint32_t mode, float z,
                 Vec2f draw_offset) {
  emit_anm_vm_at(anm, list, vm, vm.pos, mode, z, draw_offset);
}

// pos replaces vm.pos entirely. Modes 0 to 3 place the quad in screen pixels and use z as its
// depth, ignoring pos.z. Modes 4 and 5 project pos through a camera, take depth from the
// projection and ignore z.
void emit_anm_vm_at(const AnmManager& anm, DrawList& list, const AnmVm& vm, Vec3f pos, std::uint32_t mode, float z,
                    Vec2f draw_offset) {
  if (!vm_shown(vm) || vm_alpha(vm) == 0 || vm.has_sprite == 0 || mode > 5) return;
  const SpriteRect* sprite = anm_sprite(anm, vm.slot, vm.sprite);
  if (!sprite) return;
  const float hx = 0.5f * vm.sprite_size.x * vm.scale.x;
  const float hy = 0.5f * vm.sprite_size.y * vm.scale.y;
  // Half extents are measured from the centre, so adding one makes x the left edge instead. A
  // sprite 32 wide at x = 100 spans 84 to 116 centred and 100 to 132 with the anchor flag.
  const float ax = (vm.flags & anm_flag::kAnchorX) != 0 ? hx : 0.0f;
  const float ay = (vm.flags & anm_flag::kAnchorY) != 0 ? hy : 0.0f;
  const float x = pos.x, y = pos.y;
  std::array<Vec2f, 4> corners;
  std::array<float, 4> depths{z, z, z, z};
  bool snap = false;
  const float r = vm.rotation.z;
  // Modes 0 and 1 ignore the rotation. Modes 2 and 3 come here when it is exactly zero, and just
  // the even modes snap to whole pixels.
  if (mode <= 1 || (mode <= 3 && r == 0.0f)) {
    const float l = x - hx + ax, rt = x + hx + ax, t = y - hy + ay, b = y + hy + ay;
    corners = {Vec2f{l, t}, Vec2f{rt, t}, Vec2f{l, b}, Vec2f{rt, b}};
    snap = mode == 0 || mode == 2;
  } else if (mode <= 3) {
    // A turned quad is not snapped, even in mode 2: rounding its corners one by one would bend its
    // edges.
    corners = rotated_corners(Vec2f{x + ax, y + ay}, hx, hy, r);
  } else {
    const Mat4 m = camera_of(anm, vm, list);
    const auto& vp = list.last_viewport;
    if (mode == 4) {
      const ProjectedPoint p = project_point(m, vp, pos);
      // Written as a negated range so that a NaN depth is rejected along with points outside the
      // near and far planes.
      if (!(p.depth >= 0.0f && p.depth <= 1.0f)) return;
      const Vec3f q{pos.x + anm.billboard_offset.x, pos.y + anm.billboard_offset.y,
                    pos.z + anm.billboard_offset.z};
      const ProjectedPoint p2 = project_point(m, vp, q);
      const float dx = p2.x - p.x, dy = p2.y - p.y, dd = p2.depth - p.depth;
      // The projected distance between the point and its offset twin measures how large one offset
      // appears at this depth. The factor 0.5 turns full sizes into the half extents that
      // rotated_corners expects: at a distance of 1, a sprite 32 wide gets half extent 16.
      const float s = 0.5f * std::sqrt(dx * dx + dy * dy + dd * dd);
      corners = rotated_corners(Vec2f{p.x, p.y}, vm.sprite_size.x * vm.scale.x * s, vm.sprite_size.y * vm.scale.y * s, r);
      depths = {p.depth, p.depth, p.depth, p.depth};
    } else {
      const Mat4& w = vm.matrix;
      constexpr float kCorner[4][2] = {{-128, -128}, {128, -128}, {-128, 128}, {128, 128}};
      for (std::size_t k = 0; k < 4; ++k) {
        const float u = kCorner[k][0], v = kCorner[k][1];
        // The corners of a 256-unit square go through the upper three rows of the sprite's matrix,
        // which has to carry size and rotation. Its translation isn't read; pos supplies that.
        // fabs keeps the anchor shift positive when a scale is negative.
        const Vec3f point{u * w[0] + v * w[4] + x + std::fabs(ax), u * w[1] + v * w[5] + y + std::fabs(ay),
                          u * w[2] + v * w[6] + pos.z};
        const ProjectedPoint p = project_point(m, vp, point);
        corners[k] = Vec2f{p.x, p.y};
        depths[k] = p.depth;
      }
    }
  }
  build_quad_vertices(anm.global_colour, anm.colour_modulation, list, vm, *sprite, corners, depths, snap, draw_offset);
}

void emit_anm_vm_default(const AnmManager& anm, DrawList& list, const AnmVm& vm, std::uint32_t mode, float z) {
  emit_anm_vm(anm, list, vm, mode, z, anm.draw_offset);
}

// Draws in mode 0, so the sprite's rotation is ignored and its edges are snapped to whole pixels.
void emit_vm_at(const AnmManager& anm, DrawList& list, const AnmVm& vm, float x, float y) {
  emit_anm_vm_at(anm, list, vm, Vec3f{x, y, 0.0f}, 0, 0.0f, anm.draw_offset);
}

void emit_vm_at(const World& world, DrawList& list, const AnmVm& vm, float x, float y) {
  emit_vm_at(world.state.anm_manager, list, vm, x, y);
}

void emit_vm_tinted(const AnmManager& anm, DrawList& list, const AnmVm& vm, std::uint32_t mode, float z,
                    std::uint32_t tint_on, std::uint32_t tint) {
  if (tint_on != 1) {
    emit_anm_vm(anm, list, vm, mode, z, anm.draw_offset);
    return;
  }
  AnmVm copy = vm;
  // The tint goes into colour2 of a copy and the flag makes that colour the selected one, so the
  // caller's sprite keeps its colours. The global modulation is still applied on top when the quad
  // is built.
  copy.colour2 = modulate_colour(selected_colour(vm), tint);
  copy.flags |= anm_flag::kColour2;
  emit_anm_vm(anm, list, copy, mode, z, anm.draw_offset);
}

void emit_vm_strip(const AnmManager& anm, DrawList& list, const AnmVm& vm, std::span<const StripPoint> points) {
  const SpriteRect* sprite = anm_sprite(anm, vm.slot, vm.sprite);
  if (!sprite) return;
  const std::uint8_t blend = sprite_blend(vm, list);
  list.last_blend = blend;
  std::uint32_t colour = selected_colour(vm);
  const bool modulate = anm.colour_modulation == 1;
  if (modulate) colour = modulate_colour(colour, anm.global_colour);
  const std::uint32_t rgb = vertex_colour(colour) & 0x00FFFFFFu;
  // Red, green and blue come from the sprite, alpha from the point, so a strip can fade along its
  // length. Alpha therefore needs its own modulation, by the top byte of the global colour.
  const auto point_vertex = [&](const StripPoint& p) {
    std::uint32_t a = p.alpha & 0xFF;
    if (modulate) a = std::min<std::uint32_t>(255, (a * (anm.global_colour >> 24)) >> 7);
    return vertex(p.x + anm.draw_offset.x + 0.5f, p.y + anm.draw_offset.y + 0.5f, 0.0f, p.u, p.v, rgb | (a << 24));
  };
  // Points come in pairs across the strip, and neighbouring quads share a pair: 6 points give 2
  // quads, 5 give 1, fewer than 4 give none. Adding to i, rather than subtracting from the
  // unsigned size, avoids wrapping on short spans.
  for (std::size_t i = 0; i + 3 < points.size(); i += 2) {
    if (list.suppress) continue;
    const std::array<DrawVertex, 4> v{point_vertex(points[i]), point_vertex(points[i + 1]), point_vertex(points[i + 2]),
                                      point_vertex(points[i + 3])};
    yvex_out::push_cmd_vertex_quad(list, sprite->texture, blend, quad_flag(vm), v);
  }
  list.cached_texture = sprite->texture;
}

// Here x and y are the top left corner, and the sprite keeps its natural size. Neither the draw
// offset nor the half pixel is added, and the list's blend and texture records stay as they were.
void emit_sprite_rect(const AnmManager& anm, DrawList& list, std::int64_t index, float x, float y, float z) {
  const SpriteRect* s = anm_sprite(anm, kRectSlot, index);
  if (!s || list.suppress) return;
  std::uint32_t colour = 0xFFFFFFFF;
  if (anm.colour_modulation == 1) colour = modulate_colour(0xFFFFFFFF, anm.global_colour);
  const std::uint32_t rgba = vertex_colour(colour);
  const float r = x + s->width, b = y + s->height;
  const std::array<DrawVertex, 4> v{vertex(x, y, z, s->left, s->top, rgba), vertex(r, y, z, s->right, s->top, rgba),
                                    vertex(x, b, z, s->left, s->bottom, rgba), vertex(r, b, z, s->right, s->bottom, rgba)};
  yvex_out::push_cmd_vertex_quad(list, s->texture, 0, 1, v);
}

void emit_screen_texts(const AnmManager& anm, DrawList& list, std::span<const ScreenText> texts) {
  // A null font draws no glyphs, but the viewports are still set. The viewport of the last text
  // remains in force afterwards.
  const AnmSlot* font = anm_slot(anm, kTextSlot);
  for (const ScreenText& item : texts) {
    const bool field = item.play_field != 0;
    if (field) {
      set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH);
    } else {
      set_viewport(list, 0, 0, 640, 480);
    }
    const float right_limit = field ? 416.0f : 640.0f, bottom_limit = field ? 464.0f : 480.0f;
    const float vx = list.last_viewport[0], vy = list.last_viewport[1];
    float x = item.x + anm.draw_offset.x, y = item.y + anm.draw_offset.y;
    const float line_x = x;
    std::size_t i = 0;
    while (i < item.text.size()) {
      const std::uint32_t cp = next_code_point(item.text, i);
      // A line feed returns to the starting x, so an indented text keeps its indent on all its
      // lines.
      if (cp == 10) {
        y += 16.0f * item.scale_y;
        x = line_x;
        continue;
      }
      const std::uint32_t low = cp & 0xFF;
      // Font 0 maps a character to the sprite one below its code, so 'A' (65) is sprite 64. Other
      // fonts start further on, so '0' (48) is sprite 186. That sum can exceed the slot, hence the
      // size test before the lookup.
      const std::uint32_t glyph = item.font == 0 ? (low + 255u) % 256u : low + 138u;
      const std::uint32_t colour = item.font == 0 ? item.colour : 0xFFFFFFFFu;
      if (low >= 33 && font && glyph < font->sprites.size() && (colour >> 24) != 0) {
        const SpriteRect& g = font->sprites[glyph];
        const float l = std::nearbyint(x), t = std::nearbyint(y);
        const float r = std::nearbyint(x + g.width * item.scale_x), b = std::nearbyint(y + g.height * item.scale_y);
        const bool off = l - 0.5f > right_limit || vx > l - 0.5f + (r - l) || t - 0.5f > bottom_limit ||
                         vy > t - 0.5f + (b - t);
        if (!off && !list.suppress) {
          const std::uint32_t rgba = glyph_colour(colour, anm);
          const std::array<DrawVertex, 4> v{vertex(l, t, 0, g.left, g.top, rgba), vertex(r, t, 0, g.right, g.top, rgba),
                                            vertex(l, b, 0, g.left, g.bottom, rgba),
                                            vertex(r, b, 0, g.right, g.bottom, rgba)};
          yvex_out::push_cmd_vertex_quad(list, g.texture, 0, 1, v);
        }
      }
      // The pen moves by the same step for spaces, missing glyphs and glyphs off the screen, so
      // skipping a glyph doesn't shift the rest of the line.
      x += item.advance * item.scale_x;
    }
  }
}

void emit_fade_rect(DrawList& list, std::uint32_t alpha) {
  // Clamps instead of masking: 300 becomes fully opaque, where its low byte alone would give 44.
  const std::uint32_t a = std::min<std::uint32_t>(alpha, 255);
  yvex_out::push_cmd_solid_rect(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH, (a << 24) | 0xFFFFFFu);
}

void emit_circle(DrawList& list, float cx, float cy, float radius, float z, std::uint32_t colour, float fraction) {
  const std::uint32_t rgba = vertex_colour(colour);
  std::vector<DrawVertex> v;
  v.reserve(64);
  v.push_back(vertex(cx + 0.5f, cy + 0.5f, z, 0, 0, rgba));
  // Not exactly 2π/62: 62 steps of this turn a hair past the full circle, as the game's pies do.
  const float step = fraction * 0.101342f;
  // The inclusive bound gives 63 rim points, which with the centre make 64 vertices and 62
  // triangles. The sweep starts at the top and runs clockwise for a positive fraction; 0.5 ends at
  // the bottom.
  for (int i = 0; i <= 62; ++i) {
    const float angle = static_cast<float>(i) * step - 1.5707964f;
    v.push_back(vertex(cx + radius * cos_f32(angle) + 0.5f, cy + radius * sin_f32(angle) + 0.5f, z, 0, 0, rgba));
  }
  if (list.suppress) return;
  yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::Fan{std::move(v), 0}});
}

std::vector<NumberGlyph> percentage_glyphs(float fraction) {
  return hundredths_glyphs(yvex::f32_to_i32(fraction * 10000.0f), true);
}

// The value counts hundredths of a percent: 523 reads 5.23% and 7512 reads 75.12%. From 10000 the
// whole part is held at 100, and flat_above_100 holds the decimals at 00 too, so 12345 reads
// 100.00%.
std::vector<NumberGlyph> hundredths_glyphs(std::int32_t value, bool flat_above_100) {
  // The magnitude is unsigned so that the most negative value has one too.
  const std::uint32_t m = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::vector<NumberGlyph> out;
  const auto large = [&](std::uint32_t g, float advance) { out.push_back({static_cast<std::int32_t>(g), advance, false}); };
  if (value < 0) large(kGlyphMinus, 7);
  std::uint32_t d1 = (m % 100) / 10, d2 = m % 10;
  if (m < 1000) {
    large(m / 100, 7);
  } else if (m <= 9999) {
    large(m / 1000, 7);
    large((m % 1000) / 100, 7);
  } else {
    large(1, 7);
    large(0, 7);
    large(0, 7);
    if (flat_above_100) d1 = d2 = 0;
  }
  large(kGlyphPoint, 5);
  out.push_back({static_cast<std::int32_t>(d1), 5, true});
  out.push_back({static_cast<std::int32_t>(d2), 7, true});
  large(kGlyphPercent, 0);
  return out;
}

void emit_number(const AnmManager& anm, PercentageSet& set, DrawList& list, const NumberPlacement& at) {
  if (at.index > 3) yvex::fatal("emit_number: index out of bounds");
  AnmVm& vm = set.digits;
  vm.colour = at.colour;
  const std::vector<NumberGlyph> glyphs = percentage_glyphs(set.values[at.index]);
  // Shifts the pen left according to the glyph count, to keep the number centred about at.x: 5
  // glyphs start 10 pixels to the left, 6 start 13.5.
  float pen = at.x - (3.5f * static_cast<float>(glyphs.size()) - 7.5f);
  for (const NumberGlyph& g : glyphs) {
    // Without the digit sprites the VM keeps whatever sprite it had.
    set_vm_sprite(anm, vm, kFirstDigitSprite + g.glyph);
    const float scale = g.small ? 0.8f : 1.0f;
    vm.pos = Vec3f{pen, g.small ? at.y + 2.0f : at.y, 0.01f};
    vm.scale = Vec2f{scale, scale};
    emit_anm_vm(anm, list, vm, 0, 0.01f, anm.draw_offset);
    pen += g.advance;
  }
  // The digit sprite belongs to the set and outlives this call, so the small scale is undone here.
  // Its colour, position and last glyph stay changed.
  vm.scale = Vec2f{1, 1};
}

}  // namespace yvex_core
