// Stage emission: the entries the stage draw left, in order, as draw-list commands; fogged 3D
// sprites through the stage camera, prepared strips, the 3D effects and the lens frame.
#include <array>
#include <cmath>

#include "stage/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {

namespace {

namespace sd = stage_entry;
using yvex_out::DrawList;
using yvex_out::DrawVertex;

// Stage sprites are projected onto this fixed rectangle, whatever viewport the list had last.
constexpr std::array<float, 4> kPlayField{kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH};

// Values above 1 keep the blend already in force, which makes the result depend on what was
// emitted before.
std::uint8_t blend_of(std::uint32_t flags, const DrawList& list) {
  const std::uint32_t b = (flags & anm_flag::kBlendMask) >> anm_flag::kBlendShift;
  return b <= 1 ? static_cast<std::uint8_t>(b) : list.last_blend;
}
std::uint8_t quad_flag_of(std::uint32_t flags) { return (flags & anm_flag::kNoQuadFlag) != 0 ? 0 : 1; }

// Vertex colour bytes (red first) of a 0xAARRGGBB word.
std::uint32_t bytes_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(a) << 24);
}

// The vertices arrive finished, so no colour modulation or draw offset is applied here.
void emit_strip(DrawList& list, const StageStrip& p) {
  const std::uint8_t blend = blend_of(p.vm.flags, list);
  list.last_blend = blend;
  list.cached_texture = p.texture;
  yvex_out::push_cmd_vertex_quad(list, p.texture, blend, quad_flag_of(p.vm.flags), p.vertices);
}

void emit_sprite3d(const AnmManager& anm, DrawList& list, const StageSprite3d& p) {
  const AnmVm& vm = p.vm;
  // This test has to stay ahead of the next line, which dereferences the sprite without a null
  // check.
  if (!stage_math::sprite_drawable(anm, vm)) return;
  const SpriteRect& r = *anm_sprite(anm, vm.slot, vm.sprite);
  const float ax = (vm.flags & anm_flag::kAnchorX) != 0 ? std::fabs(vm.sprite_size.x * vm.scale.x * 0.5f) : 0.0f;
  const float ay = (vm.flags & anm_flag::kAnchorY) != 0 ? std::fabs(vm.sprite_size.y * vm.scale.y * 0.5f) : 0.0f;
  // The draw offset is added in world units before projection, so its effect on screen shrinks
  // with distance, unlike in the flat modes, where it is added in pixels.
  const Vec3f at{vm.pos.x + anm.draw_offset.x + ax, vm.pos.y + anm.draw_offset.y + ay, vm.pos.z};
  std::uint32_t colour = (vm.flags & anm_flag::kColour2) != 0 ? vm.colour2 : vm.colour;
  if (anm.colour_modulation == 1) colour = modulate_colour(colour, anm.global_colour);
  const std::uint32_t rgba = vertex_colour(colour);
  const std::uint32_t fog_rgba = bytes_rgba(p.fog_r, p.fog_g, p.fog_b, 255);
  Mat4 m;
  mat4_mul(m, p.view, p.projection);
  const Mat4& w = vm.matrix;
  constexpr float kCorner[4][2] = {{-128, -128}, {128, -128}, {-128, 128}, {128, 128}};
  const float us[2] = {r.left + vm.uv_offset.x, r.right + vm.uv_offset.x};
  const float vs[2] = {r.top + vm.uv_offset.y, r.bottom + vm.uv_offset.y};
  std::array<DrawVertex, 4> v;
  for (std::size_t k = 0; k < 4; ++k) {
    const float cu = kCorner[k][0], cv = kCorner[k][1];
    const Vec3f point{cu * w[0] + cv * w[4] + at.x, cu * w[1] + cv * w[5] + at.y, cu * w[2] + cv * w[6] + at.z};
    const ProjectedPoint s = project_point(m, kPlayField, point);
    const Mat4& vw = p.view;
    // Fog needs the distance along the view axis, so this uses the view matrix alone, without the
    // projection.
    const float eye_z = point.x * vw[2] + point.y * vw[6] + point.z * vw[10] + vw[14];
    // Linear fog, 1 at the near distance and 0 at the far one: with near 500 and far 1000, a
    // corner at 750 gets 0.5. Equal distances can give 0/0, and since clamp would pass a NaN
    // through, it is turned into 0 first.
    float fog = (p.fog_far - eye_z) / (p.fog_far - p.fog_near);
    fog = std::isnan(fog) ? 0.0f : std::clamp(fog, 0.0f, 1.0f);
    DrawVertex& d = v[k];
    d.x = (s.x + 0.5f) / 320.0f - 1.0f;
    d.y = 1.0f - (s.y + 0.5f) / 240.0f;
    d.z = s.depth;
    d.w = 1.0f;
    // The low bit of k picks left or right and the high bit top or bottom, matching the order of
    // kCorner.
    d.u = us[k % 2];
    d.v = vs[k / 2];
    d.colour = rgba;
    d.fog_colour = fog_rgba;
    d.fog = fog;
  }
  // Fog is switched on just around this quad. The second state command below switches it off, so
  // that following entries aren't fogged.
  yvex_out::RenderState state{1, p.fog_near, p.fog_far, p.fog_r, p.fog_g, p.fog_b, 0};
  yvex_out::push_cmd_state(list, state);
  const std::uint8_t blend = blend_of(vm.flags, list);
  list.last_blend = blend;
  list.cached_texture = r.texture;
  yvex_out::push_cmd_vertex_quad(list, r.texture, blend, quad_flag_of(vm.flags), v);
  state.fog_mode = 0;
  yvex_out::push_cmd_state(list, state);
}

void emit_effect_ref(const AnmManager& anm, const EffectManager& fx, DrawList& list, const StageEffectRef& p) {
  if (p.slot >= fx.effects.size()) yvex::fatal("stage emission: effect slot outside the list");
  const Effect& e = fx.effects[p.slot];
  // Other kinds are drawn flat in mode 2 at the effect's position, through a copy because the
  // effects are read-only here.
  if (p.kind != 1) {
    AnmVm copy = e.sprite;
    copy.pos = e.pos;
    emit_anm_vm(anm, list, copy, 2, 0.0f, anm.draw_offset);
    return;
  }
  const AnmVm& vm = e.sprite;
  if (!stage_math::sprite_drawable(anm, vm)) return;
  const SpriteRect& r = *anm_sprite(anm, vm.slot, vm.sprite);
  // Kind 1 arrives already projected, with its screen position, depth and size in the entry. What
  // remains is to scale and turn the corners around that point, in the order build_quad_vertices
  // expects.
  const float hx = p.size / 2.0f * vm.sprite_size.x * vm.scale.x;
  const float hy = p.size / 2.0f * vm.sprite_size.y * vm.scale.y;
  const float c = cos_f32(vm.rotation.z), s = sin_f32(vm.rotation.z);
  const auto corner = [&](float dx, float dy) { return Vec2f{p.x + dx * c - dy * s, p.y + dx * s + dy * c}; };
  const std::array<Vec2f, 4> corners{corner(-hx, -hy), corner(hx, -hy), corner(-hx, hy), corner(hx, hy)};
  build_quad_vertices(anm.global_colour, anm.colour_modulation, list, vm, r, corners,
                      {p.depth, p.depth, p.depth, p.depth}, false, anm.draw_offset);
}

DrawVertex lens_vertex(Vec2f p) {
  DrawVertex d;
  d.x = p.x / 320.0f - 1.0f;
  d.y = 1.0f - p.y / 240.0f;
  d.z = 0.8f;
  d.w = 1.0f;
  d.colour = 0xFF000000u;
  d.fog_colour = 0;
  d.fog = 1.0f;
  return d;
}

// Four black bands between two squares around the lens: top, right, bottom, left edges.
void emit_lens(DrawList& list, const StageLens& p) {
  // The record and the command are changed together so that they agree. The depth test stays off
  // after the lens until a later entry sets it.
  list.last_depth_test = 0;
  yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::DepthTest{0}});
  const float cx = p.x + 32.5f, cy = p.y + 16.5f;
  const auto square = [&](float h) {
    return std::array<Vec2f, 4>{Vec2f{cx - h, cy - h}, Vec2f{cx + h, cy - h}, Vec2f{cx + h, cy + h},
                                Vec2f{cx - h, cy + h}};
  };
  const auto a = square(p.inner), b = square(p.outer);
  // A band joins corner k of both squares to the next corner of both, and the modulo closes the
  // ring from the last corner to the first. The inner, outer, inner, outer order is the zigzag
  // that quads use elsewhere.
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t n = (k + 1) % 4;
    yvex_out::push_cmd_vertex_quad(list, 0, 0, 1,
                                   {lens_vertex(a[k]), lens_vertex(b[k]), lens_vertex(a[n]), lens_vertex(b[n])});
  }
}

// Keeps the low 32 bits. std::get throws if the entry holds another payload, so the kind and the
// payload have to match.
std::uint32_t value32(const StageDrawEntry& e) {
  return static_cast<std::uint32_t>(std::get<StageValue>(e.payload).value);
}

}  // namespace

// Entries change list state that later ones depend on, such as the viewport, depth test and blend,
// so they must be emitted in the order given.
void emit_stage_entries(const AnmManager& anm, const EffectManager& fx, std::span<const StageDrawEntry> entries,
                        DrawList& list) {
  for (const StageDrawEntry& e : entries) {
    switch (e.kind) {
      case sd::kStrip:
      case sd::kScriptedStrip: emit_strip(list, std::get<StageStrip>(e.payload)); break;
      case sd::kViewport: yvex_out::push_cmd_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH); break;
      case sd::kResetCache:
        list.cached_texture.reset();
        list.cached_sprite.reset();
        break;
      case sd::kDepthTest: {
        const auto b = static_cast<std::uint8_t>(value32(e));
        list.last_depth_test = b;
        yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::DepthTest{b}});
        break;
      }
      case sd::kClear:
        // The alpha byte is forced to 255 here, while the fill below keeps the alpha of its value.
        yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::Clear{vertex_colour(value32(e) | 0xFF000000u)}});
        break;
      case sd::kFill: yvex_out::push_cmd_fill_viewport(list, vertex_colour(value32(e))); break;
      case sd::kFogColour: yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::ClearDepth{value32(e)}}); break;
      case sd::kDarken:
        // The low byte becomes the alpha of a black rectangle: 0 leaves the field unchanged and
        // 255 blacks it out.
        yvex_out::push_cmd_solid_rect(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH,
                                      (value32(e) & 0xFFu) << 24);
        break;
      case sd::kSprite: {
        const StageSprite& p = std::get<StageSprite>(e.payload);
        emit_anm_vm(anm, list, p.vm, p.mode, p.z, anm.draw_offset);
        break;
      }
      case sd::kSprite3d: emit_sprite3d(anm, list, std::get<StageSprite3d>(e.payload)); break;
      case sd::kEffectPolygon: {
        // The full 64-bit value is compared with the list size before it is narrowed, so a large
        // value can't wrap into a valid slot.
        const std::uint64_t slot = std::get<StageValue>(e.payload).value;
        if (slot >= fx.effects.size()) yvex::fatal("stage emission: effect slot outside the list");
        emit_effect_polygon(anm, list, fx.effects[static_cast<std::size_t>(slot)]);
        break;
      }
      case sd::kEffectRef: emit_effect_ref(anm, fx, list, std::get<StageEffectRef>(e.payload)); break;
      case sd::kLens: emit_lens(list, std::get<StageLens>(e.payload)); break;
      default: yvex::fatal("stage emission: unknown entry kind");
    }
  }
}

void emit_stage(const World& world, std::uint8_t value, DrawList& list) {
  const Stage* st = world.state.stage.get();
  // value picks one of the two draw lists. Any other value, or a world without a stage, emits
  // nothing.
  if (!st || value >= 2) return;
  emit_stage_entries(world.state.anm_manager, world.state.effects, st->draw_lists[value], list);
}

}  // namespace yvex_core
