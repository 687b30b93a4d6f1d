// Effect emission: ordinary effects as their sprite, the shape types as a textured band around
// their origin, ring-placed effects as billboards; and the overlay of one screen effect.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_out/drawlist.hpp"

namespace yvex_core {

namespace {

inline constexpr float kOrdinaryDepth = 0.07f;

std::atomic<bool> g_band_cap_warned{false};

std::int32_t band_segments(std::int32_t segments) {
  if (segments < 4) return 3;
  if (segments > kMaxBandSegments) {
    // A script variable sets the count; one frame of 2^31 quads would never end.
    if (!g_band_cap_warned.exchange(true)) {
      YVEX_LOG(Warn, "yvex_core::effect", "effect band of {} segments capped at {}", segments,
               kMaxBandSegments);
    }
    return kMaxBandSegments;
  }
  return segments;
}

// Where the effect's sprite shows on the screen, its second position folded in.
Vec3f placed_position(const Effect& e) {
  return {e.pos.x + 32.0f + e.sprite.pos_offset.x, e.pos.y + 16.0f + e.sprite.pos_offset.y, 0.0f};
}

// A copy of the effect's sprite at that position.
AnmVm placed_sprite(const Effect& e) {
  AnmVm copy = e.sprite;
  copy.pos = placed_position(e);
  copy.pos_offset = {};
  return copy;
}

float reduce_once(float a) { return a >= kPi ? a - kTwoPi : a; }

std::uint8_t band_blend(const AnmVm& vm, const yvex_out::DrawList& list) {
  const std::uint32_t bits = (vm.flags & anm_flag::kBlendMask) >> anm_flag::kBlendShift;
  return bits <= 1 ? static_cast<std::uint8_t>(bits) : list.last_blend;
}

// A band point on the screen as a vertex's x and y.
Vec2f band_point_ndc(Vec2f p) { return {p.x / 320.0f - 1.0f, 1.0f - p.y / 240.0f}; }

yvex_out::DrawVertex band_vertex(Vec2f ndc, float z, float u, float v, std::uint32_t colour) {
  yvex_out::DrawVertex out;
  out.x = ndc.x;
  out.y = ndc.y;
  out.z = z;
  out.w = 1.0f;
  out.u = u;
  out.v = v;
  out.colour = colour;
  out.fog_colour = 0;
  out.fog = 1.0f;
  return out;
}

// Whether a command of this frame puts pixels on the screen (state, viewport and depth-only
// commands do not).
bool draws_pixels(const yvex_out::DrawCmd& c) {
  using C = yvex_out::DrawCmd;
  if (const auto* clear = std::get_if<C::Clear>(&c.payload)) return clear->colour.has_value();
  return !std::holds_alternative<C::Viewport>(c.payload) && !std::holds_alternative<C::DepthTest>(c.payload) &&
         !std::holds_alternative<C::ClearDepth>(c.payload) && !std::holds_alternative<C::State>(c.payload) &&
         !std::holds_alternative<C::EndFrame>(c.payload);
}

}  // namespace

ShapeBand shape_band(const Effect& e) {
  ShapeBand b;
  b.n = band_segments(e.segments);
  b.step = kTwoPi / static_cast<float>(b.n);
  // The width is measured across the sides, not along the spokes.
  b.half_width = e.width / sin_f32((kPi - b.step) / 2.0f);
  b.cx = e.origin.x + 32.5f;
  b.cy = e.origin.y + 16.5f;
  b.radius = e.radius;
  b.radius2 = e.radius2;
  b.angle = e.angle;
  b.tilt = e.tilt;
  const SinCos tilt = sincos_f32(e.tilt);
  b.cos_tilt = tilt.cos;
  b.sin_tilt = tilt.sin;
  b.waves = e.waves;
  return b;
}

namespace {

// band_edge's body, inlined into the polygon's loop (the call and the packed return cost as
// much as the work outside the sine and cosine).
[[gnu::always_inline]] inline BandEdge shape_band_edge(const ShapeBand& b, std::int32_t i) {
  const float fi = static_cast<float>(i);
  const float a = reduce_once(b.angle + b.step * fi);
  if (b.radius2 == 0.0f) {
    const auto [s, c] = sincos_f32(a);
    const float ro = b.radius + b.half_width, ri = b.radius + -1.0f * b.half_width;
    return {{b.cx + ro * c, b.cy + ro * s}, {b.cx + ri * c, b.cy + ri * s}};
  }
  if (b.waves == 0.0f) {
    const float e = reduce_once(b.step * fi);
    const SinCos sc = sincos_f32(e);
    const float s = sc.sin, c = sc.cos;  // named values: clang cannot capture structured bindings
    auto at = [&](float sg) {
      const float rx = (b.radius + sg * b.half_width) * c;
      const float ry = (b.radius2 + sg * b.half_width) * s;
      return Vec2f{b.cx + (rx * b.cos_tilt - ry * b.sin_tilt), b.cy + (rx * b.sin_tilt + ry * b.cos_tilt)};
    };
    return {at(1.0f), at(-1.0f)};
  }
  const float phi = b.tilt + kTwoPi * b.waves * fi / static_cast<float>(b.n);
  const float wave = b.radius + b.radius2 * cos_f32(phi);
  const auto [s, c] = sincos_f32(a);
  const float ro = wave + b.half_width, ri = wave + -1.0f * b.half_width;
  return {{b.cx + ro * c, b.cy + ro * s}, {b.cx + ri * c, b.cy + ri * s}};
}

}  // namespace

BandEdge band_edge(const ShapeBand& b, std::int32_t i) { return shape_band_edge(b, i); }

Vec2f ring_vertex(const ShapeBand& b, std::int32_t i, bool outer) {
  const BandEdge e = band_edge(b, i);
  return outer ? e.outer : e.inner;
}

void emit_effect_polygon(const AnmManager& anm, yvex_out::DrawList& list, const Effect& e) {
  const AnmVm& vm = e.sprite;
  if (!vm_shown(vm) || vm_alpha(vm) == 0 || vm.has_sprite == 0) return;
  const SpriteRect* sprite = anm_sprite(anm, vm.slot, vm.sprite);
  if (sprite == nullptr) return;
  const ShapeBand b = shape_band(e);
  const std::uint32_t colour = vertex_colour(vm.colour);
  const std::uint8_t blend = band_blend(vm, list);
  list.last_blend = blend;
  if (list.suppress) return;
  const std::uint8_t flag = (vm.flags & anm_flag::kNoQuadFlag) ? 0 : 1;
  const float z = e.radius2 == 0.0f ? e.origin.z : 0.0f;
  const float u_out = sprite->left + vm.uv_offset.x;
  const float u_in = sprite->right + vm.uv_offset.x;
  const float v0 = sprite->bottom + vm.uv_offset.y;
  const float dv = (sprite->bottom - sprite->top) / static_cast<float>(b.n);
  // Each edge is shared by two neighbouring quads: work it out (and its screen points and v)
  // once.
  const BandEdge first = shape_band_edge(b, 0);
  Vec2f outer = band_point_ndc(first.outer), inner = band_point_ndc(first.inner);
  float va = v0 - static_cast<float>(0) * dv;
  for (std::int32_t i = 0; i < b.n; ++i) {
    const BandEdge next = shape_band_edge(b, i + 1);
    const Vec2f next_outer = band_point_ndc(next.outer), next_inner = band_point_ndc(next.inner);
    const float vb = v0 - static_cast<float>(i + 1) * dv;
    const std::array<yvex_out::DrawVertex, 4> quad{
        band_vertex(outer, z, u_out, va, colour),
        band_vertex(inner, z, u_in, va, colour),
        band_vertex(next_outer, z, u_out, vb, colour),
        band_vertex(next_inner, z, u_in, vb, colour),
    };
    yvex_out::push_cmd_vertex_quad(list, sprite->texture, blend, flag, quad);
    outer = next_outer;
    inner = next_inner;
    va = vb;
  }
}

void emit_effect(const std::vector<Effect>& effects, const AnmManager& anm, yvex_out::DrawList& list,
                 std::uint16_t slot, float z) {
  if (slot >= effects.size()) yvex::fatal("effect slot: index out of range");
  const Effect& e = effects[slot];
  if (is_shape_effect_type(e.type)) {
    emit_effect_polygon(anm, list, e);
    return;
  }
  emit_anm_vm_at(anm, list, e.sprite, placed_position(e), 2, z, anm.draw_offset);
}

void emit_effects(const World& world, yvex_out::DrawList& list) {
  const EffectManager& m = world.state.effects;
  const AnmManager& anm = world.state.anm_manager;
  set_viewport(list, kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH);
  for (std::uint16_t slot : m.pass_lists[effect_pass::kPlain]) emit_effect(m.effects, anm, list, slot, kOrdinaryDepth);
  for (std::uint16_t slot : m.pass_lists[effect_pass::kRing]) {
    if (slot >= m.effects.size()) yvex::fatal("effect slot: index out of range");
    const Effect& e = m.effects[slot];
    // Without the camera bit the viewport's own camera applies: z 0 lands on the play field.
    AnmVm copy = e.sprite;
    copy.pos = e.pos;
    copy.flags &= ~anm_flag::kUseCamera;
    emit_anm_vm(anm, list, copy, 4, 0.0f, anm.draw_offset);
  }
  for (std::uint16_t slot : m.pass_lists[effect_pass::kAdditive]) {
    emit_effect(m.effects, anm, list, slot, kOrdinaryDepth);
  }
}

void emit_bullet_pass_effects(const EffectManager& m, const AnmManager& anm, yvex_out::DrawList& list,
                              bool tinted) {
  constexpr float kBulletPassDepth = 0.04f;
  for (std::uint16_t slot : m.pass_lists[effect_pass::kBullets]) {
    if (!tinted) {
      emit_effect(m.effects, anm, list, slot, kBulletPassDepth);
      continue;
    }
    if (slot >= m.effects.size()) yvex::fatal("effect slot: index out of range");
    const Effect& e = m.effects[slot];
    // Shapes keep their colours while time stands still; sprites take the time-stop tint.
    if (is_shape_effect_type(e.type)) {
      emit_effect_polygon(anm, list, e);
      continue;
    }
    emit_vm_tinted(anm, list, placed_sprite(e), 2, kBulletPassDepth, 1, kTimeStopTint);
  }
}

void emit_screen_effect(const World& world, std::uint64_t index, yvex_out::DrawList& list) {
  const auto& slots = world.state.effects.screen_effects;
  if (index >= slots.size()) yvex::fatal("screen effect index outside the slot list");
  const ScreenEffect& e = slots[index];
  if (e.state != 0 || e.kind > 6 || e.kind == 1) return;
  // A dim darkens what its frame draws under it. A frame that has drawn nothing yet stands on
  // the picture of the frame before, and a dim laid there darkens it again every frame: the two
  // frames that step into the next stage halved the stage-clear tally twice, and that picture,
  // taken for the loading screen and dimmed once more, stayed nearly black until a key.
  if ((e.kind == 5 || e.kind == 6) && std::none_of(list.commands.begin(), list.commands.end(), draws_pixels)) return;
  const std::uint32_t alpha = yvex::f32_to_u32(std::clamp(e.alpha, 0.0f, 255.0f));
  const bool full = e.kind == 0 || e.kind == 4 || e.kind == 5;
  const auto rgb = static_cast<std::uint32_t>(e.kind == 3 ? e.param2 : e.param1);
  const float x = full ? 0.0f : kPlayFieldX, y = full ? 0.0f : kPlayFieldY;
  const float w = full ? 640.0f : kPlayFieldW, h = full ? 480.0f : kPlayFieldH;
  // Red and blue change places, as in the vertex colours.
  const std::uint32_t colour = alpha << 24 | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
  set_viewport(list, x, y, w, h);
  yvex_out::push_cmd_solid_rect(list, x, y, w, h, colour);
}

}  // namespace yvex_core
