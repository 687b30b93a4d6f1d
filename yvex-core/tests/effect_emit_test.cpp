/*
 * Starts effects in a test world and checks the draw commands made from them. The band tests take
 * a copy of an effect, set its fields by hand and pass it to emit_effect_polygon, or look at the
 * geometry alone through shape_band and ring_vertex. The pass tests start effects in the manager
 * itself, and there the order matters: effect_manager_step files the slots into pass lists, and
 * the emit functions then draw from those lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_testkit/playfield.hpp"

namespace yvex_core {
namespace {

using yvex_out::DrawCmd;

struct Sheet {
  World w;
  Sheet() { w.state.anm_manager.slots[6] = yvex_testkit::sprite_script_slot(yvex_testkit::effect_scripts()); }
  // Each call starts its effect in slot 0 again and hands back a copy, so a test can change the
  // fields without touching the manager's own effect.
  Effect shape(std::uint8_t type, Vec3f origin = {100, 100, 0.5f}, std::array<float, 3> params = {0, 40, 4}) {
    EffectDesc d;
    d.position = origin;
    d.params = params;
    d.type = type;
    start_effect(w.state.effects, w.state.anm_manager, w.state.rng, 0, d);
    return w.state.effects.effects[0];
  }
  // The caller supplies the list so that a test can preset suppress and last_blend and read them
  // afterwards. The result holds every command in the list, earlier ones included.
  std::vector<DrawCmd> polygon(const Effect& e, yvex_out::DrawList& list) {
    emit_effect_polygon(w.state.anm_manager, list, e);
    return list.commands;
  }
  std::vector<DrawCmd> polygon(const Effect& e) {
    yvex_out::DrawList list = yvex_out::new_draw_list();
    return polygon(e, list);
  }
};

// The reference points into the command. With a temporary vector from polygon() it is valid until
// the end of the full expression, so longer use needs a named vector.
const DrawCmd::VertexQuad& quad(const DrawCmd& c) { return std::get<DrawCmd::VertexQuad>(c.payload); }

TEST(EffectPolygon, FewSegmentsStillMakeATriangleBand) {
  Sheet s;
  // Counts below three, negative ones too, are raised to three, the fewest sides that enclose an
  // area.
  for (std::int32_t n : {-7, 0, 1, 2, 3}) {
    Effect e = s.shape(35);
    e.segments = n;
    EXPECT_EQ(s.polygon(e).size(), 3u) << n;
  }
  Effect e = s.shape(35);
  e.segments = 24;
  EXPECT_EQ(s.polygon(e).size(), 24u);
  // A script asking for billions of segments is capped.
  e.segments = 2147483647;
  EXPECT_EQ(s.polygon(e).size(), static_cast<std::size_t>(kMaxBandSegments));
}

TEST(EffectPolygon, BandVerticesTextureAndDepth) {
  Sheet s;
  Effect e = s.shape(35, {100, 100, 0.5f});
  e.segments = 4;
  e.radius = 40;
  // With no width the inner and outer edges coincide, so vertex 0 lies exactly on the radius.
  e.width = 0;
  e.angle = 0;
  const auto cmds = s.polygon(e);
  ASSERT_EQ(cmds.size(), 4u);
  const auto& q = quad(cmds[0]);
  // Outer top-left at angle 0, radius 40 around (132.5, 116.5).
  EXPECT_FLOAT_EQ(q.vertices[0].x, (132.5f + 40.0f) / 320.0f - 1.0f);
  EXPECT_FLOAT_EQ(q.vertices[0].y, 1.0f - 116.5f / 240.0f);
  EXPECT_EQ(q.vertices[0].z, 0.5f);
  EXPECT_EQ(q.vertices[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(q.vertices[0].u, 0.0f);   // left edge outside
  EXPECT_EQ(q.vertices[1].u, 0.25f);  // right edge inside
  EXPECT_EQ(q.vertices[0].v, 0.25f);  // wrapped from the bottom edge
  // Four segments share the sprite's 0.25 of texture height, 0.0625 each, so the first quad runs
  // from v 0.25 to 0.1875.
  EXPECT_EQ(q.vertices[2].v, 0.25f - 0.25f / 4.0f);
  EXPECT_EQ(q.slot, 1u);
  EXPECT_EQ(q.depth_write, 1);
  // A second radius moves the band to depth 0, although the effect's own z is still 0.5.
  e.radius2 = 10;
  EXPECT_EQ(quad(s.polygon(e)[0]).vertices[0].z, 0.0f);
}

TEST(EffectPolygon, NegativeRadiusMirrorsThroughTheCentre) {
  Sheet s;
  Effect e = s.shape(35);
  e.segments = 12;
  e.width = 0;
  e.angle = 0.3f;
  e.radius = 50;
  const ShapeBand a = shape_band(e);
  e.radius = -50;
  const ShapeBand b = shape_band(e);
  for (std::int32_t i = 0; i < 12; ++i) {
    // Point i of one ring is opposite point i of the other, so the two add up to twice the centre.
    const Vec2f p = ring_vertex(a, i, true), q = ring_vertex(b, i, true);
    EXPECT_NEAR(p.x + q.x, 2 * a.cx, 1e-3);
    EXPECT_NEAR(p.y + q.y, 2 * a.cy, 1e-3);
  }
}

TEST(EffectPolygon, TinySecondRadiusIsAlreadyTheEllipse) {
  Sheet s;
  Effect e = s.shape(48);
  e.width = 0;
  e.tilt = 0;
  // The start value is tiny but not zero, which is enough to select the ellipse. Untilted, its
  // points then stay within 0.001 of the centre's height.
  ASSERT_EQ(e.radius2, 0.0001f);
  const ShapeBand b = shape_band(e);
  for (std::int32_t i = 0; i < b.n; ++i) EXPECT_NEAR(ring_vertex(b, i, true).y, b.cy, 1e-3) << i;
  // The band's half-width is measured across the sides: width / sin((π − step) / 2).
  e.width = 3;
  // With 48 sides the angle is 86.25 degrees, so a width of 3 gives a half-width of about 3.006.
  EXPECT_FLOAT_EQ(shape_band(e).half_width, 3.0f / std::sin((3.14159265f - 2 * 3.14159265f / 48) / 2));
}

TEST(EffectPolygon, WavyRingFollowsItsWaves) {
  Sheet s;
  Effect e = s.shape(42);
  e.width = 0;
  e.radius = 100;
  e.radius2 = 10;
  e.waves = 2;
  e.tilt = 0;
  e.angle = 0;
  const ShapeBand b = shape_band(e);
  const Vec2f p0 = ring_vertex(b, 0, true);
  // The radius swings as 100 + 10 · cos φ with φ = 2 · angle, so it is 110 at angle 0 and 100 an
  // eighth of the way round.
  EXPECT_NEAR(p0.x - b.cx, 110.0f, 1e-3);
  const Vec2f quarter = ring_vertex(b, b.n / 8, true);  // φ = π/2 ⇒ cos φ = 0
  EXPECT_NEAR(std::hypot(quarter.x - b.cx, quarter.y - b.cy), 100.0f, 1e-2);
}

TEST(EffectPolygon, SuppressedOrHiddenBands) {
  Sheet s;
  Effect e = s.shape(35);
  e.sprite.flags = (e.sprite.flags & ~anm_flag::kBlendMask) | 1u << anm_flag::kBlendShift;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  list.suppress = true;
  list.last_blend = 0;
  EXPECT_TRUE(s.polygon(e, list).empty());
  // The blend mode is recorded even though suppression keeps the quads out of the list.
  EXPECT_EQ(list.last_blend, 1);
  list.suppress = false;
  e.sprite.colour &= 0x00FFFFFF;
  EXPECT_TRUE(s.polygon(e, list).empty());
  Effect hidden = s.shape(35);
  hidden.sprite.flags &= ~anm_flag::kVisible;
  EXPECT_TRUE(s.polygon(hidden).empty());
  Effect flagless = s.shape(35);
  // This flag does not hide the band; it turns off the depth write of its quads.
  flagless.sprite.flags |= anm_flag::kNoQuadFlag;
  EXPECT_EQ(quad(s.polygon(flagless)[0]).depth_write, 0);
}

TEST(EffectEmission, PassListsOfTheEffectTask) {
  Sheet s;
  EffectManager& m = s.w.state.effects;
  AnmManager& anm = s.w.state.anm_manager;
  EffectDesc d;
  d.position = {50, 60, 0};
  d.type = 0;
  start_effect(m, anm, s.w.state.rng, 1, d);
  d.type = 35;
  d.params = {0, 30, 2};
  start_effect(m, anm, s.w.state.rng, 2, d);
  d.type = 56;  // drawn with the bullets
  start_effect(m, anm, s.w.state.rng, 3, d);
  Sys sys = lend_sys(s.w, 0);
  effect_manager_step(anm, sys, false);
  EXPECT_EQ(m.pass_lists[effect_pass::kPlain], (std::vector<std::uint16_t>{1, 2}));
  EXPECT_EQ(m.pass_lists[effect_pass::kBullets], (std::vector<std::uint16_t>{3}));
  yvex_out::DrawList list = yvex_out::new_draw_list();
  emit_effects(s.w, list);
  ASSERT_GE(list.commands.size(), 2u);
  const auto& vp = std::get<DrawCmd::Viewport>(list.commands[0].payload);
  EXPECT_EQ(vp.width, 384.0f);
  // The sprite quad of slot 1, then 24 band quads of slot 2; slot 3 waits for the bullets.
  EXPECT_EQ(list.commands.size(), 1u + 1u + 24u);
  const auto& sprite = quad(list.commands[1]);
  EXPECT_EQ(sprite.vertices[0].z, 0.07f);
  // Vertices 0 and 3 are opposite corners, so their mean is the sprite's centre whatever its size.
  const float cx = (sprite.vertices[0].x + sprite.vertices[3].x) / 2;
  // An unrotated sprite lands on whole pixels.
  EXPECT_NEAR((cx + 1.0f) * 320.0f, 50 + 32, 1e-3);
  EXPECT_THROW(emit_effect(m.effects, anm, list, 653, 0.0f), yvex::Panic);
}

TEST(EffectEmission, BulletPassTakesTheTimeStopTint) {
  Sheet s;
  EffectManager& m = s.w.state.effects;
  AnmManager& anm = s.w.state.anm_manager;
  EffectDesc d;
  d.position = {50, 60, 0};
  d.type = 56;
  d.params = {0, 30, 2};
  start_effect(m, anm, s.w.state.rng, 1, d);
  d.type = 7;
  start_effect(m, anm, s.w.state.rng, 2, d);
  m.effects[2].bullet_pass = 1;
  Sys sys = lend_sys(s.w, 0);
  effect_manager_step(anm, sys, false);
  ASSERT_EQ(m.pass_lists[effect_pass::kBullets], (std::vector<std::uint16_t>{1, 2}));
  yvex_out::DrawList plain = yvex_out::new_draw_list();
  emit_bullet_pass_effects(m, anm, plain, false);
  yvex_out::DrawList tinted = yvex_out::new_draw_list();
  emit_bullet_pass_effects(m, anm, tinted, true);
  // Type 56 takes its segment count from its script, which sets none: the smallest band.
  ASSERT_EQ(plain.commands.size(), 3u + 1u);
  ASSERT_EQ(tinted.commands.size(), 3u + 1u);
  // The band has the same colour in both lists; the tint acts on the sprite quad that follows it.
  EXPECT_EQ(quad(tinted.commands[0]).vertices[0].colour, quad(plain.commands[0]).vertices[0].colour);
  EXPECT_EQ(quad(plain.commands[3]).vertices[0].colour, 0xFFFFFFFFu);
  // White under the tint 0xFFF01010: red 255, green and blue 0x10 · 255 >> 7 = 31.
  EXPECT_EQ(quad(tinted.commands[3]).vertices[0].colour, 0xFF1F1FFFu);
  EXPECT_EQ(quad(tinted.commands[3]).vertices[0].z, 0.04f);
}

}  // namespace
}  // namespace yvex_core
