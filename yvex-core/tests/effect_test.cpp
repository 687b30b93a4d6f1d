/*
 * Checks how effects are started, stepped and ended, without drawing anything. EffectField owns a
 * whole World; its helpers start an effect in a chosen slot, run the manager's step once and ask
 * which pass list a slot was filed in. Several tests count steps exactly: the first step after a
 * start sees frame 0, so the step that sees frame k is number k + 1. Others count the random
 * draws, because all effects share the world's generator and one extra draw would shift every
 * later result.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/playfield.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::RngDrawCounter;
using yvex_testkit::SpriteScriptShape;

// A World used as the storage of the effect manager's step: slot 6 holds scripts that show
// sprite 0 and then wait forever, drawing nothing.
struct EffectField {
  World w;
  // The default shape gives scripts that draw no random numbers and do not end by themselves;
  // tests pass another shape to change that.
  explicit EffectField(const SpriteScriptShape& shape = {}) {
    w.state.anm_manager.slots[6] = yvex_testkit::sprite_script_slot(yvex_testkit::effect_scripts(shape));
  }
  EffectManager& m() { return w.state.effects; }
  Effect& at(std::uint16_t slot) { return m().effects[slot]; }
  // Overwrites whatever the slot held, so a test may start the same slot repeatedly.
  void start(std::uint16_t slot, std::uint8_t type, Vec3f pos = {100, 100, 0}, std::array<float, 3> params = {}) {
    EffectDesc d;
    d.position = pos;
    d.params = params;
    d.type = type;
    start_effect(m(), w.state.anm_manager, w.state.rng, slot, d);
  }
  void step(bool halted = false) {
    Sys sys = lend_sys(w, 0);
    effect_manager_step(w.state.anm_manager, sys, halted);
  }
  // Looks at the lists as the latest step left them, so it says nothing useful before a step has
  // run.
  bool filed(std::uint16_t slot, std::size_t list) {
    const auto& l = m().pass_lists[list];
    return std::find(l.begin(), l.end(), slot) != l.end();
  }
};

TEST(StartEffect, DrawsPerType) {
  auto expected = [](std::uint8_t type, float p0) -> std::uint32_t {
    if (type >= 3 && type <= 11) return 4;
    if (type == 17 || type == 18 || type == 27) return 2;
    // A first parameter of -990 or less costs a second pair of draws.
    if (type == 21 || type == 26) return p0 <= -990.0f ? 4 : 2;
    if (type == 19) return 20;
    if (type == 51 || type == 63) return 16;
    return 0;
  };
  EffectField f;
  for (int type = 0; type <= 70; ++type) {
    // One value on each side of the -990 threshold, so types 21 and 26 are seen with both 2 and 4
    // draws.
    for (float p0 : {0.0f, -1000.0f}) {
      // A new counter for each start, so the counts do not add up across types.
      RngDrawCounter draws(f.w.state.rng);
      f.start(7, static_cast<std::uint8_t>(type), {100, 100, 0}, {p0, 0, 0});
      EXPECT_EQ(draws.draws(), expected(static_cast<std::uint8_t>(type), p0)) << type << " " << p0;
    }
  }
}

TEST(StartEffect, LeafTakesItsPairsOutOfOrder) {
  EffectField f;
  f.m().camera.eye = {10, 20, 30};
  f.m().camera.look = {0, 0, 200};
  // The copy must be taken before the start: drawing 20 numbers from it foretells what the effect
  // will get from the real generator. Indexes run from 1 to match the order of the draws.
  GameRng copy = f.w.state.rng;
  std::array<std::uint16_t, 21> d{};
  for (std::size_t i = 1; i <= 20; ++i) d[i] = rng_next(copy);
  // Joins two 16-bit draws, the first as the high half, and scales the 32-bit result by 2^-32 to a
  // fraction between 0 and 1.
  auto unit = [&](int a, int b) { return static_cast<float>(std::uint32_t{d[a]} << 16 | d[b]) * 0x1p-32f; };
  f.start(3, 19, {}, {1, 2, 3});
  const Effect& e = f.at(3);
  EXPECT_EQ(e.mode, effect_mode::kParticle3d);
  // The comparison is exact, so the expected value keeps the order of operations, on which float
  // rounding depends. Here x lies within 60 of the eye's 10, between -50 and 70.
  EXPECT_EQ(e.pos.x, 10.0f + 0.0f / 2.0f + 120.0f * unit(1, 2) - 60.0f);
  EXPECT_EQ(e.pos.z, 30.0f + 200.0f / 2.0f + 100.0f * unit(5, 6) - 100.0f);
  EXPECT_EQ(e.vel.y, (2.0f + (0.06f * unit(9, 10) - 0.03f)) * 1.0f);
  EXPECT_EQ(e.spin, 0.0314159f * unit(19, 20) - 0.015708f);
  // The starting rotation must reach the sprite together with its changed flag, not just the
  // effect's own field.
  EXPECT_EQ(e.sprite.rotation.z, e.rotation);
  EXPECT_NE(e.sprite.flags & anm_flag::kRotationChanged, 0u);
}

TEST(StartEffect, ScriptColourAndNoQuadFlag) {
  EffectField f;
  EffectDesc d;
  d.type = 5;
  d.colour = 0x80FF4020;
  d.no_quad_flag = 1;
  start_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, 9, d);
  const Effect& e = f.at(9);
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.sprite.owner_tag, kEffectScripts[5]);
  EXPECT_EQ(e.sprite.colour, 0x80FF4020u);
  EXPECT_NE(e.sprite.flags & anm_flag::kNoQuadFlag, 0u);
  EXPECT_EQ(e.clock, (FrameClock{-999, 0.0f, 0}));
  // Types above 65 run no script and keep the blank sprite.
  d.type = 66;
  start_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, 10, d);
  EXPECT_FALSE(vm_present(f.at(10).sprite));
  EXPECT_EQ(f.at(10).sprite.owner_tag, -1);
  EXPECT_THROW(start_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, 653, d), yvex::Panic);
}

TEST(RingSlots, FullRingStartsNothingAndKeepsTheCursor) {
  EffectField f;
  // Starting at 100, the search takes 100 to 511, wraps, and ends with 0 to 99.
  f.m().ring_cursor = 100;
  EffectDesc d;
  d.type = 0;
  std::set<std::uint16_t> taken;
  for (int i = 0; i < 512; ++i) {
    auto slot = start_ring_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, d);
    ASSERT_TRUE(slot);
    EXPECT_LT(*slot, 512);
    taken.insert(*slot);
  }
  // 512 different slots for 512 starts: none was handed out twice.
  EXPECT_EQ(taken.size(), 512u);
  EXPECT_EQ(f.m().ring_cursor, 100u);  // the 512th was slot 99
  // Slot 640 lies outside the ring, so a failed ring start must leave it running.
  f.start(640, 0);
  EXPECT_FALSE(start_ring_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, d));
  EXPECT_EQ(f.m().ring_cursor, 100u);
  EXPECT_EQ(f.at(640).active, 1);
}

TEST(RingSlots, OneSearchServesSeveralEffects) {
  EffectField f;
  for (auto& e : f.m().effects) e.active = 1;
  f.at(7).active = 0;
  f.at(300).active = 0;
  f.m().ring_cursor = 200;
  // One call fills both free slots. The search runs from 200 to 300, wraps past 511 to 7, and
  // leaves the cursor just behind the last slot taken.
  start_effect_in_ring(f.m(), f.w.state.anm_manager, f.w.state.rng, 30, {1, 2, 0});
  EXPECT_EQ(f.at(300).type, 30);
  EXPECT_EQ(f.at(7).type, 30);
  EXPECT_EQ(f.m().ring_cursor, 8u);
  EXPECT_EQ(f.at(640).type, 0);
}

TEST(HeldSlots, FirstFreeOfTheEnemyRangeAndDetach) {
  EffectField f;
  EffectDesc d;
  d.type = 30;
  auto a = start_held_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, std::nullopt, d);
  ASSERT_EQ(a, std::optional<std::uint16_t>(512));
  // Slot 513 is free as well, so getting 512 again shows that the old effect was released before
  // the search and not after it.
  auto b = start_held_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, a, d);
  EXPECT_EQ(b, std::optional<std::uint16_t>(512));  // the previous one was let go first
  // Occupies all 128 slots of the range, so the next start has nowhere to go and returns no slot.
  for (std::uint16_t s = 512; s <= 639; ++s) f.at(s).active = 1;
  EXPECT_FALSE(start_held_effect(f.m(), f.w.state.anm_manager, f.w.state.rng, std::nullopt, d));
  detach_held_effect(f.m(), b);
  // Detaching posts interrupt 3 to the sprite, which leaves the ending to its script.
  EXPECT_EQ(f.at(512).sprite.pending_interrupt, 3);
}

TEST(NativeEffects, BothStartedAndTheSecondRestarted) {
  EffectField f;
  RngDrawCounter draws(f.w.state.rng);
  start_native_effects(f.m(), f.w.state.anm_manager, f.w.state.rng, 56, 97, {10, 20, 0});
  EXPECT_EQ(draws.draws(), 0u);
  EXPECT_EQ(f.at(649).type, 56);
  // The 97 is a script number, not an effect type: it shows up in the owner tag and in the script
  // that runs.
  EXPECT_EQ(f.at(650).sprite.owner_tag, 97);
  EXPECT_EQ(f.at(650).sprite.script->script, 97u);
  EXPECT_EQ(f.at(649).bullet_pass, 1);
  stop_native_effects(f.m());
  EXPECT_EQ(f.at(649).active, 0);
  EXPECT_EQ(f.at(650).active, 0);
}

TEST(EffectStep, SparkDecelerationTurnsItBack) {
  EffectField f;
  f.start(1, 3);
  const float vx0 = f.at(1).vel.x;
  // The sign comparisons below need a clear sideways speed; a value near zero would make them
  // meaningless.
  ASSERT_GT(std::fabs(vx0), 0.5f);
  // The speed passes through zero between steps 19 and 21, so the product with the starting speed
  // is still positive here and negative two steps later.
  for (int i = 0; i < 19; ++i) f.step();
  EXPECT_GT(f.at(1).vel.x * vx0, 0.0f);
  for (int i = 0; i < 2; ++i) f.step();
  EXPECT_LT(f.at(1).vel.x * vx0, 0.0f);
  EXPECT_TRUE(f.filed(1, effect_pass::kPlain));
}

TEST(EffectStep, PathReachesItsOriginAtTheDuration) {
  EffectField f;
  f.start(2, 17, {50, 60, 5});
  for (int i = 0; i < 61; ++i) f.step();  // the 61st step sees t = 60
  // The end point takes x and y from the origin, while its z of 5 becomes 0.
  EXPECT_EQ(f.at(2).pos, (Vec3f{50, 60, 0}));
  f.step();
  EXPECT_NE(f.at(2).pos.x, 50.0f);
}

TEST(EffectStep, BombBeamRadiusComesFromItsSlot) {
  for (std::uint16_t slot : {std::uint16_t{644}, std::uint16_t{647}}) {
    // A new field for each slot, so the requests counted below come from one beam.
    EffectField f;
    f.start(slot, 37, {192, 224, 0});
    f.step();
    // At k = 0 the formula below gives 192 + 32j - (384 + 32j) = -192 whatever the slot.
    EXPECT_EQ(f.at(slot).radius, -192.0f) << slot;
    for (int k = 1; k < 50; ++k) f.step();
    const float j = static_cast<float>(slot - 644);
    const float q = 1.0f - 49.0f / 50.0f;
    // At k = 49, q is 0.02 and q squared 0.0004. Slot 644 (j = 0) gets 192 - 0.15 = 191.85 and
    // slot 647 (j = 3) gets 288 - 0.19 = 287.81.
    EXPECT_EQ(f.at(slot).radius, 192.0f + 32.0f * j - (384.0f + 32.0f * j) * (q * q));
    EXPECT_NEAR(f.at(slot).radius, slot == 644 ? 192.0f : 288.0f, 0.25f);
    EXPECT_EQ(f.at(slot).width, 88.0f - 1.6f * 49.0f);
    EXPECT_TRUE(f.m().pending_screen_effects.empty());
    f.step();  // k = 50: shake, flash and the zone cross
    ASSERT_EQ(f.m().pending_screen_effects.size(), 2u);
    EXPECT_EQ(f.m().pending_screen_effects[0].kind, 1);
    EXPECT_EQ(f.m().pending_screen_effects[1].param2, static_cast<std::int32_t>(0x8F6060F0u));
    EXPECT_EQ(f.w.state.cross_quads.size(), 8u);
    f.step();
    // Still two: the requests are made on the one step at k = 50 and not repeated.
    EXPECT_EQ(f.m().pending_screen_effects.size(), 2u);
  }
}

TEST(EffectStep, WideRingEndsWhereItsShapeIsFull) {
  EffectField f;
  f.start(4, 48);
  EXPECT_EQ(f.at(4).radius2, 0.0001f);
  for (int k = 0; k < 60; ++k) {
    f.step();
    ASSERT_EQ(f.at(4).active, 1) << k;
  }
  f.step();  // k = 60
  EXPECT_EQ(f.at(4).active, 0);
  // The last step writes the full shape, 3 + 80 and 0.0001 + 192, before it frees the slot. The
  // effect is not filed on that step, so this shape stays off the pass list.
  EXPECT_EQ(f.at(4).width, 83.0f);
  EXPECT_EQ(f.at(4).radius2, 192.0001f);
  EXPECT_FALSE(f.filed(4, effect_pass::kPlain));
}

TEST(EffectStep, TheCardsChargeEffectOutlivesAShorterScriptForItsDuration) {
  SpriteScriptShape shape;
  shape.end_at = 30;
  EffectField f(shape);
  constexpr std::uint16_t kCard = effect_slot::kCardCharge;
  // The same type in a ring slot ends with its script; the card's keeps its clock running
  // until the duration its card gave it, as the card's settlement counts on it.
  f.start(5, 39);
  f.start(kCard, 39);
  f.at(kCard).duration = 140;
  for (int k = 0; k < 140; ++k) f.step();
  EXPECT_EQ(f.at(5).active, 0);
  ASSERT_EQ(f.at(kCard).active, 1);
  EXPECT_EQ(f.at(kCard).clock.current, 140);
  // The 141st step finds the clock at the duration and frees the slot without advancing the clock.
  f.step();
  EXPECT_EQ(f.at(kCard).active, 0);
  EXPECT_EQ(f.at(kCard).clock.current, 140);
  // Without a duration it ends with its script like any other.
  f.start(kCard, 39);
  // Starting again must clear the earlier duration of 140, or the effect would still be active
  // after 40 steps.
  for (int k = 0; k < 40; ++k) f.step();
  EXPECT_EQ(f.at(kCard).active, 0);
}

TEST(EffectStep, WideRingWidthRoundsAsTheFourthPowerFirst) {
  EffectField f;
  f.start(4, 48);
  for (int k = 0; k <= 47; ++k) f.step();
  // The growth is measured from frame 30, so k = 47 gives 17/30. Its fourth power is about 0.1031,
  // which makes the width about 11.25. Multiplying by 80 before the powers could round
  // differently, hence the separate v.
  const float a = 17.0f / 30.0f;
  const float v = a * a * a * a;
  EXPECT_EQ(f.at(4).width, 3.0f + 80.0f * v);
  EXPECT_EQ(f.at(4).radius2, 0.0001f + 192.0f * v);
}

TEST(StartEffect, ScriptDrawsComeOnTopOfTheTypes) {
  SpriteScriptShape shape;
  shape.random = true;
  EffectField f(shape);
  RngDrawCounter draws(f.w.state.rng);
  f.start(1, 0);
  EXPECT_EQ(draws.draws(), 2u);
  f.start(2, 3);
  // The counter runs on from the first start: 2 draws by that script, then 2 by this one and 4 by
  // type 3.
  EXPECT_EQ(draws.draws(), 2u + 2u + 4u);
}

TEST(EffectStep, FadingRingGrowsAndVanishes) {
  EffectField f;
  f.start(5, 13);
  f.at(5).fading = 1;
  f.step();
  // Each step takes a sixteenth off the alpha and adds one to the scale: 255 · 15/16 = 239.06, cut
  // to 239. The sixteenth step reaches zero and frees the slot.
  EXPECT_EQ(vm_alpha(f.at(5).sprite), 239);
  EXPECT_EQ(f.at(5).sprite.scale, (Vec2f{1.0625f, 1.0625f}));
  EXPECT_TRUE(f.filed(5, effect_pass::kRing));
  for (int i = 2; i <= 15; ++i) f.step();
  EXPECT_EQ(vm_alpha(f.at(5).sprite), static_cast<std::uint8_t>(255.0f * (1.0f / 16.0f)));
  f.step();
  EXPECT_EQ(f.at(5).active, 0);
}

TEST(EffectStep, FrozenEffectsAreFiledUnchanged) {
  EffectField f;
  f.start(6, 4);
  f.start(7, 4);
  f.at(7).unfrozen = 1;
  // This game flag freezes effects; the unfrozen mark on slot 7 exempts it, so its clock moves
  // while slot 6 stays equal to the copy. Both still count as active.
  f.w.state.game_flags |= 0x400;
  const Effect before = f.at(6);
  f.step();
  EXPECT_EQ(f.at(6), before);
  EXPECT_TRUE(f.filed(6, effect_pass::kPlain));
  EXPECT_NE(f.at(7).clock.current, 0);
  EXPECT_EQ(f.m().active_count, 2u);
}

TEST(EffectStep, DepthTypesLeaveTheViewOnTheirFirstStep) {
  EffectField f;
  f.m().camera.look_dir = {0, 0, 1};
  f.m().camera.look = {0, 0, 0};
  f.m().camera.eye = {0, 0, 0};
  f.start(10, 19);
  f.start(11, 51);
  f.start(12, 63);
  // Lying on the axis, a little way in front of the eye, one stays in view.
  f.start(13, 19);
  f.at(13).pos = {0, 0, -500};
  // Without speed or acceleration it stays where it was put, so the result depends on the view
  // test alone.
  f.at(13).vel = {};
  f.at(13).acc = {};
  // The effects were started with the camera looking along +z; the step tests them against the
  // opposite direction.
  f.m().camera.look_dir = {0, 0, -1};
  f.step();
  for (std::uint16_t s : {10, 11, 12}) EXPECT_EQ(f.at(s).active, 0) << s;
  EXPECT_EQ(f.at(13).active, 1);
  EXPECT_TRUE(f.filed(13, effect_pass::kStage3d));
  // A NaN position fails the view test and lives on.
  f.at(13).pos.x = std::nanf("");
  f.step();
  EXPECT_EQ(f.at(13).active, 1);
}

TEST(EffectStep, PetalsFollowTheBossPoint) {
  EffectField f;
  f.m().camera.look_dir = {0, 0, 1};
  f.start(20, 63);
  Effect& e = f.at(20);
  e.pos = {0, 0, 1000};
  e.vel = {};
  e.acc = {};
  f.m().follow_on = 1;
  f.m().follow_point = {100, 50, 0};
  f.step();
  EXPECT_EQ(e.follow, (Vec3f{100, 50, 0}));
  f.m().follow_point = {200, 50, 0};
  f.step();
  // The first step jumps straight to the point; later ones cover a tenth of the remaining way: 100
  // + (200 - 100) / 10 = 110.
  EXPECT_EQ(e.follow.x, 110.0f);
}

TEST(EffectManager, ResetKeepsRunningScreenEffectsAndThePlayer) {
  EffectField f;
  push_screen_effect(f.m(), 1, 60, 16, 0, 0);
  // Collecting turns the pending request into a running screen effect, the kind that must survive
  // the reset.
  const auto slots = collect_screen_effect_tasks(f.m());
  ASSERT_EQ(slots.size(), 1u);
  f.start(3, 4);
  f.m().player_pos = {10, 20, 0};
  reset_effect_manager(f.m());
  EXPECT_EQ(f.m().screen_effects.size(), 1u);
  EXPECT_EQ(f.m().screen_effects[0].kind, 1);
  EXPECT_EQ(f.at(3).active, 0);
  EXPECT_EQ(f.m().player_pos, (Vec3f{10, 20, 0}));
  EXPECT_EQ(f.m().effects.size(), kEffectSlots);
}

TEST(QuadCross, FourPairsAQuarterTurnApart) {
  std::vector<ZoneRequest> out;
  push_quad_cross(100, 200, 64, 0.0f, 10, 70, 4, 100, out);
  ASSERT_EQ(out.size(), 8u);
  // The bit pattern is a float very close to the square root of one half, so r is about 45.25 and
  // the first centre lies near (132, 232).
  const float r = 64.0f * std::bit_cast<float>(0x3F3504F2u);
  for (int i = 0; i < 4; ++i) {
    // Zones come in pairs on one centre: the even entry goes to list 1 and does damage, the odd
    // one goes to list 0, is half as long and does none.
    const ZoneRequest& a = out[2 * i];
    const ZoneRequest& b = out[2 * i + 1];
    EXPECT_EQ(a.list, 1);
    EXPECT_EQ(b.list, 0);
    const double dir = 3.14159265358979 / 4 + i * 3.14159265358979 / 2;
    EXPECT_NEAR(a.zone.center.x, 100 + r * std::cos(dir), 1e-3);
    EXPECT_NEAR(a.zone.center.y, 200 + r * std::sin(dir), 1e-3);
    EXPECT_EQ(a.zone.size, (Vec2f{8 * r, 40}));
    EXPECT_EQ(b.zone.size, (Vec2f{4 * r, 40}));
    EXPECT_EQ(a.zone.center, b.zone.center);
    EXPECT_EQ(a.zone.frames, 70);
    EXPECT_EQ(a.zone.period, 4);
    EXPECT_EQ(a.zone.damage, 60);
    EXPECT_EQ(b.zone.frames, 100);
    EXPECT_EQ(b.zone.period, 1);
    EXPECT_EQ(b.zone.damage, 0);
    EXPECT_EQ(a.zone.value, 6);
    EXPECT_EQ(a.zone.active, 1);
  }
}

TEST(EffectRegistration, FileByStageOrPracticedCard) {
  EXPECT_EQ(effect_anm_name(0, 0, 0), "eff01.anm");
  EXPECT_EQ(effect_anm_name(0, 0, 4), "eff04b.anm");
  EXPECT_EQ(effect_anm_name(0, 0, 17), "eff08.anm");
  // Without the 0x4000 flag the card number is ignored and the stage decides. With it, 216 and 221
  // still select a card's file, while 215 and 222 fall back to the stage.
  EXPECT_EQ(effect_anm_name(0, 216, 3), "eff04a.anm");
  EXPECT_EQ(effect_anm_name(0x4000, 215, 3), "eff04a.anm");
  EXPECT_EQ(effect_anm_name(0x4000, 216, 3), "eff09ka.anm");
  EXPECT_EQ(effect_anm_name(0x4000, 221, 3), "eff09yu.anm");
  EXPECT_EQ(effect_anm_name(0x4000, 222, 0), "eff01.anm");
}

}  // namespace
}  // namespace yvex_core
