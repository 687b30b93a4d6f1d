// The stage draw: the entries of draw values 0, 1 and 2, the layers of the scene seen through
// the camera (culled, fogged, billboarded or stretched), the 3D effects and the spell background.
#include <algorithm>
#include <cmath>

#include "stage/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/stage.hpp"

namespace yvex_core {

namespace {

namespace sd = stage_entry;
using Entries = std::vector<StageDrawEntry>;

constexpr std::array<float, 4> kPlayField{kPlayFieldX, kPlayFieldY, kPlayFieldW, kPlayFieldH};
constexpr std::uint32_t kSpellTint = 0xFFE0C0C0;

using namespace stage_math;
// A plain square root; a zero vector stays as it is.
Vec3f unit_or_same(Vec3f v) {
  const float len = length(v);
  return len == 0.0f ? v : Vec3f{v.x / len, v.y / len, v.z / len};
}

ProjectedPoint project(const Mat4& m, Vec3f p) { return project_point(m, kPlayField, p); }
// The depth difference counts together with the pixel differences, so two points on the same pixel
// can still lie a little apart.
float distance(const ProjectedPoint& a, const ProjectedPoint& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dd = b.depth - a.depth;
  return std::sqrt(dx * dx + dy * dy + dd * dd);
}

// The returned reference points into the list, so it must be filled before the next push, which
// may move the entries.
template <class P>
P& push(Entries& list, std::uint8_t kind) {
  StageDrawEntry& e = list.emplace_back();
  e.kind = kind;
  return e.payload.emplace<P>();
}
void push_plain(Entries& list, std::uint8_t kind) { list.emplace_back().kind = kind; }
void push_value(Entries& list, std::uint8_t kind, std::uint64_t value) { push<StageValue>(list, kind).value = value; }
// The entry takes the sprite's state as it stands at this call. spell_special relies on that: it
// alters a sprite, pushes it, then alters it again.
void push_sprite(Entries& list, const AnmVm& vm, std::uint32_t mode, float z) {
  StageSprite& p = push<StageSprite>(list, sd::kSprite);
  p.vm = vm;
  p.mode = mode;
  p.z = z;
}

// The fog of the distance d: the colour faded towards the fog's by the fraction f, alpha
// falling to 0 at the far distance. `f` stays 0 up to the near distance.
std::uint32_t fog_colour_at(std::uint32_t colour, float d, const StageFog& fog, float& f) {
  f = 0.0f;
  // Written as a negated comparison so that a NaN distance also leaves the colour unfogged.
  if (!(d > fog.near_distance)) return colour;
  // With near 500 and far 1000, d = 750 gives f = 0.5: a channel of 200 under a fog channel of 100
  // becomes 200 − 50 = 150, and alpha 255 becomes 127. Past the far distance f exceeds 1, which
  // callers test for.
  f = (d - fog.near_distance) / (fog.far_distance - fog.near_distance);
  std::uint32_t out = 0;
  for (std::uint32_t shift = 0; shift < 24; shift += 8) {
    const std::int32_t c = static_cast<std::int32_t>((colour >> shift) & 0xFF);
    const std::int32_t fc = static_cast<std::int32_t>((fog.colour >> shift) & 0xFF);
    // A far distance below the near one makes f negative, and just below it huge: then
    // c − trunc((c − fog c)·f) lies far outside 0..255, above it when the channel is above
    // the fog's and below it when under, and the clamp gives 255 or 0 (c when they are equal).
    // The truncation saturates and the difference is taken in 64 bits, so nothing overflows on
    // the way to that value.
    const std::int64_t v = std::int64_t{c} - yvex::f32_to_i32(static_cast<float>(c - fc) * f);
    out |= static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 255)) << shift;
  }
  // Alpha is kept out of the loop above because it fades to 0 and not to the alpha of the fog
  // colour. The clamp takes care of f above 1, where the product turns negative.
  const float a = static_cast<float>(colour >> 24);
  out |= static_cast<std::uint32_t>(std::clamp(yvex::f32_to_i32((1.0f - f) * a), 0, 255)) << 24;
  return out;
}

// What one draw_stage call shares with its quad functions. It holds references and lives no longer
// than that call.
struct LayerView {
  Stage& st;
  AnmManager& anm;
  Entries& list;
  Mat4 m;  // view × projection
  Vec3f eye;  // with its offset
  Vec3f right;  // the width direction of the screen in the scene
  // The fog colour after colour modulation, used by the 3D sprite entries alone. Billboards and
  // strips fade towards the unmodulated st.fog.colour.
  std::array<std::uint8_t, 3> fog_rgb{};
  bool markers_on = false;
};

// Only sprites with 1 in bits 4 to 7 of user_word leave a marker. With a near distance of 400, d =
// 300 compares 300 and d = 500 compares its fraction, so both pass, while d = 400 exactly does
// not.
void add_marker(LayerView& v, const AnmVm& s, float d, float f, const ProjectedPoint& p) {
  if ((s.user_word & 0xF0) != 0x10 || !v.markers_on) return;
  // Compares a fog fraction with the near distance past the near plane; it only picks the
  // spots the particles start from, and replays depend on which.
  const float mark = d <= v.st.fog.near_distance ? d : f;
  if (mark < v.st.fog.near_distance && v.st.marker_count < kStageMarkers) {
    v.st.markers[static_cast<std::size_t>(v.st.marker_count)] = Vec3f{p.x, p.y, 0.0f};
    v.st.marker_count += 1;
  }
}

// Turns a scene position into a screen position with a matching scale. A 16 wide sprite on a 32
// wide quad arrives with scale 2, so the second point lies 64 units along `right`; at one pixel
// per unit k = 64 / 32 = 2, and the sprite comes out 16 · 2 = 32 pixels wide.
void billboard(LayerView& v, const StageQuad& q, AnmVm& s) {
  const float w = q.width != 0.0f ? q.width : s.sprite_size.x;
  // A width of 0 has no scale on screen.
  if (w == 0.0f) return;
  const ProjectedPoint p = project(v.m, s.pos);
  const ProjectedPoint p2 = project(v.m, add(s.pos, scaled(v.right, s.scale.x * w)));
  const float k = distance(p, p2) / w;
  s.scale.x = k;
  // A negative width makes k negative, which mirrors the sprite in x; the sign is turned back here
  // so that y is not mirrored too.
  s.scale.y = w < 0.0f ? -k : k;
  // Has to be taken while s.pos is still a scene position; further down it is replaced by pixels
  // and depth.
  const float d = length(sub(s.pos, v.eye));
  float f = 0.0f;
  const std::uint32_t colour = fog_colour_at(s.colour, d, v.st.fog, f);
  // Leaves before the faded colour is stored, so a fully fogged sprite keeps its colour and can
  // show again when the camera comes nearer.
  if (f >= 1.0f) return;
  // The fog goes into the sprite's own colour and so compounds from frame to frame until its
  // script sets the colour again.
  s.colour = colour;
  s.pos = Vec3f{p.x, p.y, p.depth};
  // The negated range test also drops a NaN depth.
  if (!(p.depth >= 0.0f && p.depth <= 1.0f)) return;
  push_sprite(v.list, s, 1, p.depth);
  add_marker(v, s, d, f, p);
}

// The sprite belongs to the quad and is shared by all instances of the object, so its position is
// rebuilt from scratch for each one. A quad size of 0, or a sprite size of 0, leaves the scale on
// that axis as it was.
void standing_quad(LayerView& v, const StageQuad& q, AnmVm& s, Vec3f at) {
  s.pos = sub(add(add(Vec3f{q.x, q.y, q.z}, at), s.pos_offset), v.st.scroll);
  if (q.width != 0.0f && s.sprite_size.x != 0.0f) s.scale.x = q.width / s.sprite_size.x;
  if (q.height != 0.0f && s.sprite_size.y != 0.0f) s.scale.y = q.height / s.sprite_size.y;
  if ((s.user_word & 0xF) == 2) {
    billboard(v, q, s);
    return;
  }
  // The matrix must be brought up to date before the sprite is copied into the entry. No fog goes
  // into the colour on this path; the entry carries the fog range and colour instead.
  update_vm_matrix(v.anm, s, 5);
  StageSprite3d& p = push<StageSprite3d>(v.list, sd::kSprite3d);
  p.vm = s;
  p.view = v.st.matrices.view;
  p.projection = v.st.matrices.projection;
  p.fog_near = v.st.fog.near_distance;
  p.fog_far = v.st.fog.far_distance;
  p.fog_r = v.fog_rgb[0];
  p.fog_g = v.fog_rgb[1];
  p.fog_b = v.fog_rgb[2];
}

// Maps pixels of a 640 by 480 screen to −1..1 with y turned upwards, after a half-pixel shift: x =
// 319.5 gives 0 and y = 479.5 gives −1. The fog fields are neutral because the colour passed in is
// already faded.
yvex_out::DrawVertex strip_vertex(Vec2f p, float z, float u, float vv, std::uint32_t colour) {
  yvex_out::DrawVertex out;
  out.x = (p.x + 0.5f) / 320.0f - 1.0f;
  out.y = 1.0f - (p.y + 0.5f) / 240.0f;
  out.z = z;
  out.w = 1.0f;
  out.u = u;
  out.v = vv;
  out.colour = vertex_colour(colour);
  out.fog_colour = 0;
  out.fog = 1.0f;
  return out;
}

void strip_quad(LayerView& v, const StageQuad& q, AnmVm& s, Vec3f at) {
  const Vec3f a = sub(add(Vec3f{q.x, q.y, q.z}, at), v.st.scroll);
  // For this quad type width, height and end_z are not sizes but the x, y and z of the strip's far
  // end.
  const Vec3f b = sub(add(Vec3f{q.width, q.height, q.end_z}, at), v.st.scroll);
  float fa = 0.0f, fb = 0.0f;
  // Each end is fogged by its own distance. The results stay in locals, so the sprite's colour
  // does not fade further from frame to frame as it does in billboard.
  std::uint32_t ca = fog_colour_at(s.colour, length(sub(a, v.eye)), v.st.fog, fa);
  std::uint32_t cb = fog_colour_at(s.colour, length(sub(b, v.eye)), v.st.fog, fb);
  if (fa >= 1.0f) ca &= 0x00FFFFFFu;
  if (fb >= 1.0f) cb &= 0x00FFFFFFu;
  const ProjectedPoint pa = project(v.m, a), pb = project(v.m, b);
  if (!sprite_drawable(v.anm, s)) return;
  const float dx = pa.x - pb.x, dy = pa.y - pb.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  // Ends that fall on the same pixel position give no direction to build the sides from, and the
  // division by len below needs a length above zero.
  if (!(len >= 0.00001f)) return;
  if (!(pa.depth >= 0.0f && pa.depth <= 1.0f && pb.depth >= 0.0f && pb.depth <= 1.0f)) return;
  const float w = q.strip_width != 0.0f ? q.strip_width : s.sprite_size.x;
  const Vec3f side = scaled(v.right, w);
  // Half the strip's width in pixels at this end, measured by projecting a point one strip width
  // along `right`. The two ends differ, which gives the strip its perspective.
  const float ha = 0.5f * distance(project(v.m, add(a, side)), pa);
  const float hb = 0.5f * distance(project(v.m, add(b, side)), pb);
  // The unit normal of the strip on screen. From (100, 50) to (100, 150) dy is −100 and len 100,
  // so n = (−1, 0); with ha = 8 the first two corners are x = 92 and x = 108. Both ends use the
  // same n first, then −n, so u runs across the strip and v along it.
  const Vec2f n{dy / len, -dx / len};
  const SpriteRect& r = *anm_sprite(v.anm, s.slot, s.sprite);
  const float u0 = r.left + s.uv_offset.x, u1 = r.right + s.uv_offset.x;
  const float v0 = r.top + s.uv_offset.y, v1 = r.bottom + s.uv_offset.y;
  StageStrip& p = push<StageStrip>(v.list, vm_present(s) ? sd::kScriptedStrip : sd::kStrip);
  p.vm = s;
  p.texture = r.texture;
  p.vertices = {strip_vertex({pa.x + ha * n.x, pa.y + ha * n.y}, pa.depth, u0, v0, ca),
                strip_vertex({pa.x - ha * n.x, pa.y - ha * n.y}, pa.depth, u1, v0, ca),
                strip_vertex({pb.x + hb * n.x, pb.y + hb * n.y}, pb.depth, u0, v1, cb),
                strip_vertex({pb.x - hb * n.x, pb.y - hb * n.y}, pb.depth, u1, v1, cb)};
}

// Instances are culled whole before any of their quads is touched.
bool in_view(const LayerView& v, const StageObject& o, const StageInstance& in) {
  const Vec3f half{o.size_x / 2.0f, o.size_y / 2.0f, o.size_z / 2.0f};
  // The box position is its minimum corner, so adding half the size gives the centre, here
  // relative to the eye.
  const Vec3f c = sub(add(sub(add(Vec3f{o.box_x, o.box_y, o.box_z}, Vec3f{in.x, in.y, in.z}), v.st.scroll), half), v.eye);
  // draw_distance is compared with a squared length: 1000000 means 1000 units.
  if (dot(c, c) > v.st.draw_distance) return false;
  const float a = dot(c, v.st.camera.look_dir);
  // Depth along the look direction must lie between 80 and 960 plus half the box's diagonal. A box
  // of 200 by 200 by 100 has a diagonal of 300, so its centre may be up to 1110 away.
  const float reach = length(Vec3f{o.size_x, o.size_y, o.size_z}) / 2.0f + 960.0f;
  return a >= 80.0f && a <= reach;
}

// 128 leaves a byte unchanged, 64 halves it, and larger factors brighten up to the cap: 100 · 64
// >> 7 is 50, while 255 · 255 >> 7 is 508 and becomes 255.
std::uint32_t modulated_byte(std::uint32_t byte, std::uint32_t m) { return std::min<std::uint32_t>(255, (byte * m) >> 7); }

// Adds a lens and tinted second copies of the first two spell sprites, which draw_value1 has
// already pushed in their normal state. Without both effect slots nothing is pushed.
void spell_special(World& w, Stage& st, Entries& list) {
  const auto& fx = w.state.effects.effects;
  if (fx.size() <= effect_slot::kNativeB) return;
  const Effect& a = fx[effect_slot::kNativeA];
  const Effect& b = fx[effect_slot::kNativeB];
  StageLens& lens = push<StageLens>(list, sd::kLens);
  lens.inner = 0.70710677f * a.sprite.pos.x;
  lens.outer = 0.70710677f * b.sprite.pos.x;
  lens.x = a.pos.x;
  lens.y = a.pos.y;
  lens.z = a.pos.z;
  push_plain(list, sd::kResetCache);
  push_value(list, sd::kDepthTest, 1);
  if (!st.spell_sprites.empty()) {
    AnmVm& s0 = st.spell_sprites[0];
    const std::uint32_t colour = s0.colour;
    // At these scales a 256 by 256 sprite covers 384 by 448, which is the span between the two
    // corners used here, 416 − 32 and 464 − 16. The negative signs flip it on both axes.
    s0.scale = {-1.5f, -1.75f};
    s0.pos = {416.0f, 464.0f, 0.7f};
    s0.colour = kSpellTint;
    s0.flags |= anm_flag::kScaleChanged;
    push_sprite(list, s0, 2, 0.7f);
    // Scale and position are set to fixed values and not to those found on entry; only the colour
    // is saved and put back.
    s0.scale = {1.5f, 1.75f};
    s0.pos = {32.0f, 16.0f, 0.5f};
    s0.colour = colour;
    s0.flags |= anm_flag::kScaleChanged;
  }
  if (st.spell_sprites.size() > 1) {
    AnmVm& s1 = st.spell_sprites[1];
    const std::uint32_t colour = s1.colour;
    // Mirrors the turning for the copy alone. Negating again after the push restores the exact
    // angle.
    s1.rotation.z = -s1.rotation.z;
    s1.flags |= anm_flag::kRotationChanged;
    s1.colour = kSpellTint;
    push_sprite(list, s1, 2, 0.6f);
    s1.rotation.z = -s1.rotation.z;
    s1.flags |= anm_flag::kRotationChanged;
    s1.colour = colour;
  }
  push_value(list, sd::kDepthTest, 0);
}

void draw_value0(World& w, Stage& st) {
  WorldState& s = w.state;
  // The markers are gathered while the layers are drawn, so they are emptied before the first
  // draw_stage call of the frame.
  st.marker_count = 0;
  std::fill_n(st.markers.begin(), 16, Vec3f{});
  Entries& list = st.draw_lists[0];
  list.clear();
  push_plain(list, sd::kViewport);
  push_plain(list, sd::kResetCache);
  // Taken before the layers are drawn because draw_stage reads the modulation for its fog bytes.
  // The request is cleared below, so it works once.
  if (s.tint_request == 1) {
    s.anm_manager.global_colour = s.tint_request_colour;
    s.anm_manager.colour_modulation = 1;
  }
  s.tint_request = 0;
  const bool hide = st.background_mode >= 2 || st.spell_practice_hide != 0;
  for (std::size_t k = 0; k < 2; ++k) {
    const AnmVm& vm = st.script_sprites[k];
    if (vm.sprite >= 1 && !hide) push_sprite(list, vm, 2, vm.pos.z);
  }
  if (st.stage7_started != 0 && !hide) push_value(list, sd::kEffectPolygon, st.stage7_slot);
  const std::uint32_t c = st.overlay_colour;
  // An opaque overlay replaces the picture with a clear; any other non-zero colour, such as
  // 0x80FFFFFF, is a fill and also sets the fog colour; 0 only resets the fog colour.
  if ((c >> 24) == 0xFF) {
    push_value(list, sd::kClear, c);
  } else if (c != 0) {
    push_value(list, sd::kFill, c);
    push_value(list, sd::kFogColour, c);
  } else {
    push_value(list, sd::kFogColour, 0);
  }
  push_value(list, sd::kDepthTest, 1);
  if (!hide) {
    draw_stage(st, s.anm_manager, 0, list);
    draw_stage(st, s.anm_manager, 1, list);
  }
}

void draw_value1(World& w, Stage& st) {
  WorldState& s = w.state;
  Entries& list = st.draw_lists[1];
  list.clear();
  if (st.background_mode <= 1 && st.spell_practice_hide == 0) {
    draw_stage(st, s.anm_manager, 2, list);
    draw_stage(st, s.anm_manager, 3, list);
    // Must follow draw_stage, which sets the billboard_offset that the effects are sized with.
    if (st.detail >= 2) draw_stage_effects(s.effects, s.anm_manager, list);
    if (st.background_mode == 1) {
      push_plain(list, sd::kResetCache);
      push_value(list, sd::kDepthTest, 0);
      // Rises evenly from 0 to 255 while the counter goes from 0 to 60; 30 gives 127. Only the low
      // byte is kept.
      const std::int64_t alpha = 255 * static_cast<std::int64_t>(st.mode_counter) / 60;
      push_value(list, sd::kDarken, static_cast<std::uint64_t>(alpha) & 0xFF);
    }
  }
  push_value(list, sd::kDepthTest, 0);
  push_plain(list, sd::kViewport);
  for (const AnmVm& vm : st.spell_sprites) push_sprite(list, vm, 2, vm.pos.z);
  if (st.spell_flag == 1 && st.background_mode > 0) spell_special(w, st, list);
  push_plain(list, sd::kViewport);
}

// Adds no entries but closes the frame's state. It has to run after values 0 and 1, since their
// layers read `stepped` to decide whether markers are collected, and the modulation they use is
// reset here unless it was asked to stay for one more round.
void draw_value2(World& w, Stage& st) {
  WorldState& s = w.state;
  st.stepped = 0;
  if (s.keep_modulation == 0) {
    s.anm_manager.global_colour = 0x80808080;
    s.anm_manager.colour_modulation = 0;
  }
  s.keep_modulation = 0;
  s.anm_manager.camera_flag = 0;
}

}  // namespace

void draw_stage(Stage& st, AnmManager& anm, std::uint8_t layer, Entries& list) {
  // The previous matrices go in because they come back unchanged when the camera has no usable
  // direction, for example when it looks straight along its up vector.
  st.matrices = stage_view_matrix(st.camera, st.matrices);
  const StageMatrices& mx = st.matrices;
  anm.camera_flag = 1;
  anm.camera_view = mx.view;
  anm.camera_projection = mx.projection;
  anm.billboard_offset = unit_or_same(cross(st.camera.look, st.camera.up));
  LayerView v{st, anm, list, {}, add(st.camera.eye, st.camera.eye_offset), {}, {}, false};
  mat4_mul(v.m, mx.view, mx.projection);
  for (std::size_t k = 0; k < 3; ++k) {
    std::uint32_t byte = (st.fog.colour >> (16 - 8 * k)) & 0xFF;
    if (anm.colour_modulation == 1) byte = modulated_byte(byte, (anm.global_colour >> (16 - 8 * k)) & 0xFF);
    v.fog_rgb[k] = static_cast<std::uint8_t>(byte);
  }
  v.markers_on = st.background_mode < 2 && st.stepped != 0;
  v.right = unit_or_same(Vec3f{mx.view[0], mx.view[1], mx.view[2]});
  const StageData& data = *st.data;
  for (const StageInstance& in : data.instances) {
    if (in.object >= data.objects.size()) continue;
    const StageObject& o = data.objects[static_cast<std::size_t>(in.object)];
    if (o.layer != layer || !in_view(v, o, in)) continue;
    // Marks the object as seen as soon as one instance passes the culling. object_flags needs an
    // entry for each object of the stage data.
    st.object_flags[static_cast<std::size_t>(in.object)] |= 2u;
    const Vec3f at{in.x, in.y, in.z};
    for (const StageQuad& q : o.quads) {
      if (q.sprite >= st.quad_sprites.size()) continue;
      // Quads are numbered through the whole file, so each has a sprite of its own, but instances
      // of one object reuse it. The order of the instances therefore matters to whatever state a
      // quad leaves behind.
      AnmVm& s = st.quad_sprites[static_cast<std::size_t>(q.sprite)];
      if (q.is_type1 != 0) {
        strip_quad(v, q, s, at);
      } else {
        standing_quad(v, q, s, at);
      }
    }
  }
}

void draw_stage_effects(EffectManager& fx, const AnmManager& anm, Entries& list) {
  const auto& pass = fx.pass_lists[effect_pass::kStage3d];
  if (fx.camera_valid == 0 || pass.empty()) return;
  Mat4 m;
  mat4_mul(m, fx.camera.view, fx.camera.projection);
  for (const std::uint16_t slot : pass) {
    if (slot >= fx.effects.size()) yvex::fatal("stage 3D pass: effect slot outside the list");
    Effect& e = fx.effects[slot];
    // These entries name the slot only, with no projection or depth test.
    if (e.mode == effect_mode::kStageParticle) {
      push<StageEffectRef>(list, sd::kEffectRef) = StageEffectRef{0, slot, 0, 0, 0, 0};
      continue;
    }
    const ProjectedPoint p = project(m, e.pos);
    if (!(p.depth >= 0.0f && p.depth <= 1.0f)) continue;
    const ProjectedPoint p2 = project(m, add(e.pos, anm.billboard_offset));
    // The length on screen of one scene unit at the effect's position.
    const float size = distance(p, p2);
    float x = p.x, y = p.y;
    if (e.type == 51 || e.type == 63) {
      // The drift advances once per call, not per time unit. While halted it stands still but is
      // still added to the position below.
      if (fx.halted == 0) {
        // The point as drawn, in play-field pixels, before either pull changes it.
        const Vec2f q{p.x + e.screen_drift.x - kPlayFieldX, p.y + e.screen_drift.y - kPlayFieldY};
        // An x of −9999 or less means there is no point to follow.
        if (e.follow.x > -9999.0f) {
          const Vec2f d{e.follow.x - q.x, e.follow.y - q.y};
          // Within 160 pixels of the followed point. The rate grows with each call, so the pull
          // gets stronger the longer the effect stays in range.
          if (d.x * d.x + d.y * d.y < 25600.0f) {
            e.screen_drift_rate += 0.0005f;
            e.screen_drift = {e.screen_drift.x + d.x * e.screen_drift_rate, e.screen_drift.y + d.y * e.screen_drift_rate};
          }
        }
        const Vec2f u{q.x - fx.player_pos.x, q.y - fx.player_pos.y};
        // Within 88 pixels of the player the effect is pushed away by 2% of its offset: 50 pixels
        // to the right adds 1 pixel of drift.
        if (u.x * u.x + u.y * u.y < 7744.0f) {
          e.screen_drift = {e.screen_drift.x + u.x * 0.02f, e.screen_drift.y + u.y * 0.02f};
        }
      }
      x += e.screen_drift.x;
      y += e.screen_drift.y;
    }
    push<StageEffectRef>(list, sd::kEffectRef) = StageEffectRef{1, slot, x, y, p.depth, size};
  }
}

// Every value other than 0 and 1 ends up in the closing step.
void stage_draw(World& w, Stage& st, std::uint8_t value) {
  if (value == 0) {
    draw_value0(w, st);
  } else if (value == 1) {
    draw_value1(w, st);
  } else {
    draw_value2(w, st);
  }
}

}  // namespace yvex_core
