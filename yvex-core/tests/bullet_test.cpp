/*
 * Tests the bullet manager by firing patterns into its fixed store of slots and stepping passes
 * over it. Firing fills free slots from a cursor; a pass then moves the bullets, tests them
 * against the player's boxes and cancel zones, frees or cancels them, and sorts them into layers
 * that drawing reads. Many tests write slot states, clocks or the cursor directly to reach a
 * situation in one step, so they depend on the order in which slots are taken. Each case builds
 * its own world, because bullets, random draws and counters carry over between calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <yvex_core/anmmgr.hpp>
#include <yvex_core/bullet.hpp>
#include <yvex_core/player.hpp>
#include <yvex_core/sound.hpp>
#include <yvex_core/task.hpp>
#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/player_kit.hpp>

namespace {

using namespace yvex_core;

// A World with the player standing at (192, 384), its boxes set, and a bullet manager over the
// test sheet (105 scripts of 16 × 16 sprites that never end).
struct Field {
  World w = yvex_testkit::player_world(0);
  BulletManager m;
  Field() {
    m = make_bullet_manager(w.state.anm_manager, w.state.rng);
    Player& p = player();
    yvex_testkit::make_normal(p);
    // The hit box is 4 units wide and the graze box 24, both centred on the player, so a bullet
    // can be placed inside the outer one alone.
    p.hit_box = Box4f{190, 382, 194, 386};
    p.graze_box = Box4f{180, 372, 204, 396};
  }
  Player& player() { return *w.state.player; }
  // The number is a place in the active list, not a slot of the item store, and a place past its
  // end throws.
  const Item& item(std::size_t n) { return m.items.items[m.items.active.at(n)]; }
  Sys sys() { return yvex_testkit::player_sys(w); }
  // Fires at wherever the player stands at the moment of the call.
  void fire(const BulletPattern& p) {
    Sys s = sys();
    fire_bullet_pattern(m, w.state.anm_manager, p, Vec2f{player().position.x, player().position.y}, s);
  }
  void step() {
    Sys s = sys();
    s.player = &player();
    bullet_manager_calc(m, w.state.anm_manager, s);
  }
  // Counts calls since the generator was made, so tests that care about one fire compare the count
  // before and after it.
  std::uint32_t draws() const { return w.state.rng.total_calls; }
  // Collects the slots whose state is not 0, in slot order. The pointers look into the store
  // itself, so a later pass changes what they show.
  std::vector<const Bullet*> live() const {
    std::vector<const Bullet*> out;
    for (const Bullet& b : m.bullets) if (b.state != 0) out.push_back(&b);
    return out;
  }
};

// A single bullet of speed 2 with the other fields at their defaults, which include aim mode 0:
// aimed at the player.
BulletPattern pattern_at(float x, float y) {
  BulletPattern p;
  p.pos = Vec3f{x, y, 0};
  p.ways = 1;
  p.layers = 1;
  p.speed1 = 2.0f;
  p.speed2 = 1.0f;
  return p;
}

TEST(BulletTemplates, SizeClassesFromTheBodyHeightAndMissingScripts) {
  Field f;
  // 16-pixel bodies: class 4 for the listed scripts, else 3.
  EXPECT_EQ(f.m.templates[0].size_class, 3);
  EXPECT_EQ(f.m.templates[0].hit_size, 6.0f);
  EXPECT_EQ(f.m.templates[2].size_class, 4);
  EXPECT_EQ(f.m.templates[2].hit_size, 4.0f);
  EXPECT_EQ(f.m.templates[0].height, 16);
  // Bodies 106.. are past the sheet's 105 scripts.
  for (std::size_t t = 11; t < kBulletTypes; ++t) {
    // A template without a script has no body to measure, so it gets class 5 and the small hit
    // size.
    EXPECT_FALSE(f.m.templates[t].sprites[0].script.has_value()) << t;
    EXPECT_EQ(f.m.templates[t].size_class, 5) << t;
    EXPECT_EQ(f.m.templates[t].hit_size, 4.0f) << t;
    EXPECT_NE(f.m.templates[t].sprites[0].flags & anm_flag::kNoQuadFlag, 0u) << t;
  }
}

TEST(BulletPattern, AimModesAnglesAndSpeeds) {
  {
    Field f;
    // The player stands straight along positive y from here, so the aimed angle is a quarter turn.
    f.fire(pattern_at(192, 100));
    ASSERT_EQ(f.live().size(), 1u);
    EXPECT_NEAR(f.live()[0]->angle, kPi / 2, 1e-6);
  }
  {
    Field f;
    // Level with the player, the aim is 0. Two ways 0.2 apart therefore straddle it, the positive
    // side first.
    BulletPattern p = pattern_at(100, 384);
    p.ways = 2;
    p.angle2 = 0.2f;
    f.fire(p);
    ASSERT_EQ(f.live().size(), 2u);
    EXPECT_NEAR(f.m.bullets[0].angle, 0.1f, 1e-6);
    EXPECT_NEAR(f.m.bullets[1].angle, -0.1f, 1e-6);
  }
  {
    Field f;
    // Mode 3 spreads its ways over the full circle: four ways lie a quarter turn apart from angle
    // 0. Slots fill layer by layer, and the second layer is turned on by angle 2.
    BulletPattern p = pattern_at(100, 100);
    p.aim_mode = 3;
    p.ways = 4;
    p.layers = 2;
    p.angle2 = 0.1f;
    p.speed1 = 3.0f;
    p.speed2 = 1.0f;
    f.fire(p);
    ASSERT_EQ(f.live().size(), 8u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(f.m.bullets[k].speed, 3.0f);
      EXPECT_NEAR(f.m.bullets[k].angle, wrap_angle(k * kPi / 2), 1e-6) << k;
      // Layers step down by the speed difference divided by their number: 3 - (3 - 1) / 2 = 2, so
      // the last layer does not reach speed 2.
      EXPECT_EQ(f.m.bullets[4 + k].speed, 2.0f);
      EXPECT_NEAR(f.m.bullets[4 + k].angle, wrap_angle(k * kPi / 2 + 0.1f), 1e-6) << k;
    }
  }
  {
    Field f;
    BulletPattern p = pattern_at(10, 10);
    // Fired from the player's own position there is no direction to aim in, and the angle must
    // fall back to a quarter turn.
    p.pos = f.player().position;
    p.aim_mode = 0;
    f.fire(p);
    EXPECT_NEAR(f.m.bullets[0].angle, kPi / 2, 1e-6);
  }
}

TEST(BulletPattern, RandomModesDrawTwoPerValue) {
  struct Case {
    std::uint16_t mode;
    std::uint32_t draws;
  };
  // With ten bullets, 20 draws mean one random value for each bullet and 40 mean two; mode 3 is
  // the control that draws none.
  for (const Case c : {Case{6, 20}, Case{7, 20}, Case{8, 40}, Case{12, 40}, Case{3, 0}}) {
    Field f;
    BulletPattern p = pattern_at(100, 100);
    p.aim_mode = c.mode;
    p.ways = 10;
    const std::uint32_t before = f.draws();
    f.fire(p);
    EXPECT_EQ(f.draws() - before, c.draws) << c.mode;
    EXPECT_EQ(f.live().size(), 10u);
  }
}

TEST(BulletPattern, FullStoreSoundAndHugeCounts) {
  Field f;
  BulletPattern p = pattern_at(100, 100);
  p.flags = kPatternPlaysSound;
  // Even with no ways at all, the call counts as a fire and asks for its sound.
  p.ways = 0;
  f.fire(p);
  ASSERT_EQ(f.w.state.se_requests.size(), 1u);
  EXPECT_EQ(f.w.state.se_requests[0].id, 7u);
  EXPECT_EQ(f.m.fire_count, 1u);
  // Huge counts stop at the end of the store; the sound is dropped with the rest.
  p.ways = 32767;
  p.layers = 32767;
  f.fire(p);
  EXPECT_EQ(f.live().size(), kBulletSlots);
  EXPECT_EQ(f.w.state.se_requests.size(), 1u);
  // The early refusal goes by the count left by the last pass, not by the slots. Slot 3 is freed
  // below without changing that count, so it stays empty, yet the fire is still counted.
  f.m.live_count = kBulletSlots;
  p.ways = 1;
  p.layers = 1;
  f.m.bullets[3].state = 0;
  f.fire(p);
  EXPECT_EQ(f.m.bullets[3].state, 0) << "a full store from the last pass fires nothing";
  EXPECT_EQ(f.w.state.se_requests.size(), 1u);
  EXPECT_EQ(f.m.fire_count, 3u);
}

// The slot a pattern takes is the first free one from the cursor on, wrapping: slots taken
// behind the manager's back, a bullet freed by the pass and one freed by a cancel included.
TEST(BulletPattern, TheFreeSlotSearchTakesTheFirstFreeSlotFromTheCursor) {
  struct Case {
    // The cursor may equal the number of slots, which means slot 0: the case that starts at 1536
    // finds 0 taken and uses 1.
    std::uint64_t cursor;
    std::vector<std::size_t> taken;
    std::size_t expected;
  };
  // Together with a cursor of 701, this makes the search go round almost the whole store before it
  // reaches the one free slot.
  std::vector<std::size_t> all_but_700;
  for (std::size_t i = 0; i < kBulletSlots; ++i) if (i != 700) all_but_700.push_back(i);
  const std::vector<Case> cases{
      {5, {5, 6, 7}, 8},
      {60, {60, 61, 62, 63, 64, 65}, 66},
      {1530, {1530, 1531, 1532, 1533, 1534, 1535, 0, 1, 2}, 3},
      {1536, {0}, 1},
      {701, all_but_700, 700},
  };
  for (const Case& c : cases) {
    Field f;
    for (const std::size_t q : c.taken) f.m.bullets[q].state = 1;
    f.m.slot_cursor = c.cursor;
    f.fire(pattern_at(100, 100));
    EXPECT_EQ(f.live().size(), c.taken.size() + 1) << c.expected;
    // The slots marked by hand keep their default speed, so a speed of 2 tells which slot the
    // pattern took.
    EXPECT_EQ(f.m.bullets[c.expected].speed, 2.0f) << c.expected;
    EXPECT_EQ(f.m.slot_cursor, c.expected + 1) << c.expected;
  }
  Field f;
  BulletPattern off = pattern_at(-100, 100);
  off.ways = 3;
  f.fire(off);
  f.step();
  EXPECT_TRUE(f.live().empty()) << "freed off the field";
  f.m.slot_cursor = 1;
  f.fire(pattern_at(100, 100));
  EXPECT_EQ(f.m.bullets[1].state, 1);
  f.fire(pattern_at(100, 100));
  cancel_bullets_to_items(f.m, f.w.state.anm_manager, f.w.state.rng, f.player(), 1);
  // While the countdown runs, new bullets come out already cancelled, in state 5, so it is cleared
  // to let the check below see a plain state 1.
  f.m.cancel_countdown = 0;
  f.m.slot_cursor = 1;
  f.fire(pattern_at(100, 100));
  EXPECT_EQ(f.m.bullets[1].state, 1) << "freed by the cancel";
}

TEST(BulletPattern, SpawnAnimationStartsFourStepsBack) {
  Field f;
  BulletPattern p = pattern_at(100, 100);
  p.aim_mode = 1;  // straight along angle 1 = 0
  p.flags = 0x4;
  f.fire(p);
  const Bullet& b = f.m.bullets[0];
  EXPECT_EQ(b.state, 3);
  EXPECT_EQ(b.spawn_sprite, 2u);
  // The bullet is set back by four steps of its speed: 100 - 4 × 2 = 92.
  EXPECT_FLOAT_EQ(b.pos.x, 100.0f - 4.0f * 2.0f);
  f.step();
  // While spawning it moves at its speed divided by 2.5, so the first step covers 0.8 and ends at
  // 92.8.
  EXPECT_FLOAT_EQ(f.m.bullets[0].pos.x, 92.0f + 2.0f / 2.5f);
  EXPECT_EQ(f.m.bullets[0].live.current, 0) << "the live clock stands while spawning";
}

TEST(BulletMotion, BurstSpeedFalls) {
  Field f;
  BulletPattern p = pattern_at(100, 100);
  p.aim_mode = 1;
  // The flag and the first transform both name the burst.
  p.flags = transform_kind::kBurst;
  p.transforms[0].kind = transform_kind::kBurst;
  f.fire(p);
  float x = f.m.bullets[0].pos.x;
  for (int t = 0; t < 18; ++t) {
    f.step();
    const float dx = f.m.bullets[0].pos.x - x;
    x = f.m.bullets[0].pos.x;
    // The burst adds 5 to the base speed of 2 and loses 5/16 each frame: 7 on the first step, 4.5
    // on the ninth and 2 on the seventeenth.
    if (t < 17) EXPECT_NEAR(dx, 2.0f + 5.0f - t * 5.0f / 16.0f, 1e-5) << t;
    else EXPECT_NEAR(dx, 2.0f + 5.0f - 16 * 5.0f / 16.0f, 1e-5) << "the last burst velocity stays";
  }
}

TEST(BulletMotion, OffFieldLifetimes) {
  for (const bool redirect : {false, true}) {
    Field f;
    BulletPattern p = pattern_at(-100, -100);
    p.aim_mode = 1;
    // At speed 0 the bullet can never come back onto the field, so only its allowed time off the
    // field decides when it is freed.
    p.speed1 = 0.0f;
    if (redirect) {
      p.flags = transform_kind::kRedirectBy;
      p.transforms[0] = BulletTransform{0, 0, 1000, 0, transform_kind::kRedirectBy, 0};
    }
    f.fire(p);
    int frames = 0;
    // The cap keeps the loop finite if the bullet is never freed.
    while (f.m.bullets[0].state != 0 && frames < 1000) {
      f.step();
      ++frames;
    }
    EXPECT_EQ(frames, redirect ? 128 : 1);
  }
}

TEST(BulletMotion, FreezeStopsMotionOnly) {
  Field f;
  BulletPattern p = pattern_at(100, 100);
  p.aim_mode = 1;
  f.fire(p);
  // The running countdown holds the bullet in place, but its live clock still advances.
  f.w.state.countdown = 5;
  f.step();
  EXPECT_EQ(f.m.bullets[0].pos.x, 100.0f);
  EXPECT_EQ(f.m.bullets[0].live.current, 1);
}

// A sub-pattern whose first transform is itself nests once per free slot: each level makes its
// one bullet (two draws for its random angle) and fires the next, until a level finds no free
// slot; that last fire still counts.
TEST(BulletMotion, SelfNamingSubPatternNestsOncePerFreeSlot) {
  for (const std::size_t free : {std::size_t{40}, kBulletSlots}) {
    Field f;
    // Only the first slots stay free. When all of them are to be free, the loop does nothing.
    for (std::size_t i = free; i < kBulletSlots; ++i) f.m.bullets[i].state = 1;
    BulletPattern p = pattern_at(100, 100);
    p.flags = transform_kind::kSubPattern;
    // One way of one layer, bullet type 0, aim mode 6, starting at transform 0: itself.
    p.transforms[0] = BulletTransform{1.0f, 2.0f, 6 << 24, 1, transform_kind::kSubPattern, 1};
    p.transforms[1] = BulletTransform{0.5f, 1.5f, 1, static_cast<std::int32_t>(transform_kind::kSubPattern), 0, 0};
    f.fire(p);
    EXPECT_EQ(f.live().size(), kBulletSlots) << free;
    // With 40 free slots there are 41 fires, the last of which finds no room, and 39 nested
    // bullets make 78 draws.
    EXPECT_EQ(f.m.fire_count, free + 1) << free;
    // The first bullet is the pattern's own (aim mode 0 draws nothing); each nested one draws two.
    EXPECT_EQ(f.draws(), 2 * (free - 1)) << free;
    // The deepest bullet sits in the last free slot, at the point where the first was fired, with
    // its cursor past both transforms.
    EXPECT_EQ(f.m.bullets[free - 1].pos.x, 100.0f) << free;
    EXPECT_EQ(f.m.bullets[free - 1].cursor, 2u) << free;
    EXPECT_TRUE(f.m.levels.value.empty());
  }
}

TEST(BulletCollision, GrazeNeedsSixteenLiveFramesAndHarmlessSkipsIt) {
  Field f;
  // At x = 200 the bullet is inside the graze box, which ends at 204, and clear of the hit box,
  // which ends at 194.
  BulletPattern p = pattern_at(200, 384);
  p.speed1 = 0;
  f.fire(p);
  for (int t = 0; t < 16; ++t) f.step();
  EXPECT_EQ(f.m.bullets[0].grazed, 0);
  EXPECT_EQ(f.player().graze_count, 0);
  f.step();
  EXPECT_EQ(f.m.bullets[0].grazed, 1);

  Field g;
  g.fire(p);
  g.m.bullets[0].harmless = 1;
  // The clock is set past the sixteen frames and the bullet is put on the player, so only the
  // harmless mark can keep it from grazing or hitting.
  g.m.bullets[0].live.current = 20;
  g.m.bullets[0].pos = Vec3f{192, 384, 0.1f};
  g.step();
  EXPECT_EQ(g.m.bullets[0].grazed, 0);
  EXPECT_EQ(g.m.bullets[0].state, 1) << "no hit while harmless";
}

TEST(BulletCollision, AHitTurnsTheHomingItemsBack) {
  Field f;
  BulletPattern p = pattern_at(192, 384);
  p.speed1 = 0;
  f.fire(p);
  // Skips the opening frames, so that a single pass is enough for the hit.
  f.m.bullets[0].live.current = 20;
  f.step();
  EXPECT_EQ(f.m.bullets[0].state, 5);
  EXPECT_EQ(f.player().state, PlayerState::Dying);
  EXPECT_EQ(f.player().hit_this_frame, 0);
}

TEST(BulletCollision, ZonesCancelAndImmuneBulletsPassUntouched) {
  for (const std::uint32_t flags : {0u, kPatternImmune}) {
    Field f;
    CancelZone& z = f.player().zones_b[0];
    // The circle covers the player, so the bullet is in the zone and in the hit box at once.
    // Unless immune it is cancelled by the zone; an immune one neither grazes nor hits.
    z.active = 1;
    z.center = Vec2f{192, 384};
    z.radius = 50;
    z.value = 9;
    BulletPattern p = pattern_at(192, 384);
    p.speed1 = 0;
    p.flags = flags;
    f.fire(p);
    f.m.bullets[0].live.current = 20;
    f.step();
    if (flags == 0) {
      EXPECT_EQ(f.m.bullets[0].state, 5);
      ASSERT_EQ(f.m.items.active.size(), 2u) << "type 9 drops two gauge items";
      EXPECT_EQ(f.item(0).type, kGaugeItemType);
      EXPECT_EQ(f.item(1).type, kGaugeItemType);
      EXPECT_EQ(z.dealt, 1);
    } else {
      EXPECT_EQ(f.m.bullets[0].state, 1);
      EXPECT_EQ(f.m.bullets[0].grazed, 0);
      EXPECT_EQ(f.player().state, PlayerState::Normal);
    }
  }
}

TEST(BulletCancel, FullCancelRaisesHitCountsTwiceAndStartsTheCountdown) {
  Field f;
  CancelZone& z = f.player().zones_b[0];
  z.active = 1;
  z.center = Vec2f{50, 50};
  // Centred on 50, a size of 20 spans 40 to 60, so the bullet at y = 60 lies exactly on the edge.
  z.size = Vec2f{20, 20};
  z.value = 9;
  BulletPattern p = pattern_at(50, 60);  // on the rectangle's edge: inside
  p.speed1 = 0;
  f.fire(p);
  p.pos = Vec3f{300, 60, 0};
  f.fire(p);
  Player& pl = f.player();
  cancel_bullets_to_items(f.m, f.w.state.anm_manager, f.w.state.rng, pl, 1);
  // A full cancel counts one caught bullet twice here, while a catch during a normal pass counts
  // it once.
  EXPECT_EQ(z.dealt, 2);
  ASSERT_EQ(f.m.items.active.size(), 2u);
  EXPECT_EQ(f.item(0).type, 9) << "the full cancel keeps type 9 as one item";
  EXPECT_EQ(f.item(1).type, item_type::kCancel);
  EXPECT_EQ(f.item(1).state, item_state::kHoming);
  EXPECT_TRUE(f.live().empty());
  EXPECT_EQ(f.m.cancel_countdown, 10);
  f.fire(p);
  p.flags = kPatternImmune;
  f.fire(p);
  // Firing goes on during the countdown: the ordinary bullet is born cancelled and the immune one
  // is not. They land in slots 2 and 3 because the cursor did not return to the slots just freed.
  EXPECT_EQ(f.m.bullets[2].state, 5);
  EXPECT_EQ(f.m.bullets[3].state, 1);
  for (int t = 0; t < 10; ++t) f.step();
  EXPECT_EQ(f.m.cancel_countdown, 0);
}

TEST(BulletManagerStep, TimeStopHandsZonesOverAndFreezesEverything) {
  Field f;
  f.fire(pattern_at(100, 100));
  // A copy, not a reference, so the comparison after the pass can show a change in any compared
  // field.
  const Bullet before = f.m.bullets[0];
  f.w.state.game_flags |= 0x400u;
  ZoneRequest r;
  r.list = 0;
  r.zone.active = 1;
  r.zone.frames = 10;
  f.w.state.cross_quads.push_back(r);
  f.step();
  EXPECT_EQ(f.m.bullets[0], before);
  EXPECT_EQ(f.m.frame, 0u);
  EXPECT_TRUE(f.w.state.cross_quads.empty());
}

TEST(BulletManagerStep, PassOrderFillsLayersFromSlotZeroThenDownwards) {
  Field f;
  BulletPattern p = pattern_at(100, 100);
  p.speed1 = 0;
  p.ways = 4;
  f.fire(p);
  f.step();
  const std::vector<std::uint16_t> want{0, 3, 2, 1};
  // Type 0 bullets are of size class 3, hence this layer. Its order is the order of the pass: slot
  // 0, then from the highest slot down.
  EXPECT_EQ(f.m.layers[3], want);
  EXPECT_EQ(f.m.live_count, 4u);
}

TEST(BulletDraw, PlacesShownSpritesAndTurnsAutoRotatingOnes) {
  Field f;
  BulletPattern p = pattern_at(100, 100);
  p.aim_mode = 1;
  p.angle1 = 0.5f;
  p.speed1 = 0;
  p.ways = 2;
  f.fire(p);
  // A user word of 1 marks the second bullet's sprite as one that turns with its flight; the first
  // keeps its own rotation.
  f.m.bullets[1].sprites[0].user_word = 1;
  f.m.bullets[0].sprites[0].colour = 0x40000000u;
  // Drawing walks the layers, which only a pass fills, so the step has to come first.
  f.step();
  bullet_manager_draw(f.m, f.w.state.anm_manager, 0);
  const AnmVm& a = f.m.bullets[0].sprites[0];
  // Field positions are shifted by (32, 16) for the screen: (100, 100) becomes (132, 116).
  EXPECT_EQ(a.pos, (Vec3f{132.0f, 116.0f, 0.05f}));
  EXPECT_EQ(a.colour, 0x40FFFFFFu) << "alpha kept, colour white";
  const AnmVm& b = f.m.bullets[1].sprites[0];
  // The sprite is turned a quarter turn beyond the direction of flight.
  EXPECT_FLOAT_EQ(b.rotation.z, wrap_angle(f.m.bullets[1].angle + kPi / 2));
  EXPECT_NE(b.flags & anm_flag::kRotationChanged, 0u);
}

TEST(BulletCancel, TheGatheredLiveZonesKeepTheListOrder) {
  Field f;
  Player& pl = f.player();
  for (const std::size_t i : {3u, 7u, 150u}) {
    CancelZone& z = pl.zones_b[i];
    z.active = 1;
    z.center = Vec2f{100, 100};
    z.radius = 30;
    // Each zone's value is its own index, so the value reported after a catch tells which zone
    // made it.
    z.value = static_cast<std::int32_t>(i);
  }
  // Moves zone 7 away, leaving 3 and 150 on the same spot to compete for one point.
  pl.zones_b[7].center = Vec2f{300, 300};
  gather_live_zones(f.m, pl);
  EXPECT_EQ(f.m.live_zones, (std::vector<std::uint8_t>{3, 7, 150}));
  ASSERT_TRUE(in_cancel_zone(pl, f.m.live_zones, 100, 100));
  EXPECT_EQ(pl.zone_value, 3) << "the first live zone in list order catches";
  ASSERT_TRUE(in_cancel_zone(pl, 300, 300));
  EXPECT_EQ(pl.zone_value, 7) << "the full walk agrees";
  EXPECT_FALSE(in_cancel_zone(pl, f.m.live_zones, 200, 200));
  EXPECT_EQ(pl.zones_b[3].dealt, 1);
  // The search stops at the first zone that catches, so a later zone over the same point counts
  // nothing.
  EXPECT_EQ(pl.zones_b[150].dealt, 0);
}

}  // namespace
