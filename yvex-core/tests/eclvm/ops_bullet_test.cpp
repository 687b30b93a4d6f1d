// Bullet instructions: the pattern instruction with its fire conditions, rank scaling (with
// counts that wrap), the auto-fire interval and phase, the stored instruction, the transform
// table and the pattern's sound.
#include <gtest/gtest.h>

#include <limits>

#include "ecl_words.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

// Places the enemy at (192, 100) with the player 300 units straight below, and sets the squared
// no-fire radius to zero before the script runs. The position checks in the tests below rest on
// these coordinates.
std::unique_ptr<tk::EclHarness> with_bullets(std::vector<tk::EclInstrSpec> sub) {
  auto h = tk::one_playfield_sub(std::move(sub));
  h->enemy.no_fire_radius_sq = 0.0f;
  h->enemy.pos = Vec3f{192.0f, 100.0f, 0.0f};
  h->manager.player_pos = Vec3f{192.0f, 400.0f, 0.0f};
  return h;
}

// A pattern instruction (ops 96..104): sprite, colour, ways, layers, speeds, angles, flags.
tk::EclInstrSpec pattern(std::uint16_t op, std::int32_t ways, std::int32_t layers, float speed1, float speed2,
                         std::uint32_t flags = 0) {
  // This one word carries both values. The flags go in as the last word with their bits unchanged,
  // so the tests can pass bit masks directly.
  const std::int32_t sprite_colour = 3;  // sprite 3, colour 0
  return ecl_op(0, op, {sprite_colour, ways, layers, F(speed1), F(speed2), F(0.0f), F(0.1f),
                        static_cast<std::int32_t>(flags)});
}

// Counts by nonzero state, so a fading bullet (state 5) would count too. The firing tests start
// from a fresh harness, where the count equals the bullets just fired.
std::size_t live_bullets(const BulletManager& m) {
  std::size_t n = 0;
  for (const Bullet& b : m.bullets) n += b.state != 0 ? 1 : 0;
  return n;
}

// Op 152 has to run before the pattern, because its bonuses are applied when the pattern
// instruction executes. Its pairs are the values at rank 0 and rank 32, for speed, ways and
// layers.
TEST(EclBullet, APatternFiresItsWaysAndLayersRaisedByTheRank) {
  auto h = with_bullets({ecl_op(0, 152, {F(-0.5f), F(0.5f), 0, 2, 0, 1}), pattern(96, 3, 2, 2.0f, 1.0f)});
  h->state->rank.rank = 32;
  h->run_main();
  const BulletPattern& p = h->enemy.bullet_pattern;
  // At rank 32 the full upper bonuses apply: 3 + 2 ways and 2 + 1 layers, hence the 15 bullets
  // counted below.
  EXPECT_EQ(p.ways, 5);
  EXPECT_EQ(p.layers, 3);
  EXPECT_EQ(p.aim_mode, 0);
  EXPECT_EQ(p.bullet_type, 3);
  EXPECT_EQ(p.speed1, 2.5f);   // + (32 · 1 · 0.03125 − 0.5)
  EXPECT_EQ(p.speed2, 1.25f);  // 0.5 · 0.5 + 1
  EXPECT_EQ(p.pos, (Vec3f{192.0f, 100.0f, 0.0f}));
  EXPECT_EQ(live_bullets(h->bullets), 15u);
  EXPECT_EQ(h->bullets.fire_count, 1u);
}

// With a card present the rank step is skipped, so zero ways stay zero.
TEST(EclBullet, DuringACardTheCountsAreLiteralAndSpeedsUnscaled) {
  auto h = with_bullets({pattern(97, 0, 2, 0.0f, 0.0f)});
  h->manager.spell_card = SpellCardState{};
  h->run_main();
  EXPECT_EQ(h->enemy.bullet_pattern.ways, 0);  // the raise to 1 belongs to the rank step
  EXPECT_EQ(h->enemy.bullet_pattern.speed2, 0.0f);
  EXPECT_EQ(live_bullets(h->bullets), 0u);
  // The firing is counted even though its zero ways produced no bullet, so fire_count measures
  // firings and not bullets.
  EXPECT_EQ(h->bullets.fire_count, 1u);

  // Without a card the rank step runs. It treats the two zero speeds differently: the first is
  // left alone, the second comes out as 0.3.
  auto r = with_bullets({pattern(97, 1, 1, 0.0f, 0.0f)});
  r->run_main();
  EXPECT_EQ(r->enemy.bullet_pattern.speed1, 0.0f);  // a zero first speed stays zero
  EXPECT_EQ(r->enemy.bullet_pattern.speed2, 0.3f);
}

// Counts are computed in 32 bits and kept in 16: a count that wraps to 0 or below fires
// nothing, and products of large bonuses wrap instead of overflowing.
TEST(EclBullet, RankCountsThatWrapFireNothing) {
  // w0 and w32 are the way bonuses at rank 0 and rank 32. For a rank between them, the difference
  // times the rank is divided by 32 and added to w0.
  struct Case {
    std::int32_t ways, w0, w32, rank;
    // The raise to 1 happens before the cut to 16 bits. So 65536 passes the raise and is then kept
    // as 0, while a sum of 0 or −5 is raised to 1.
    std::int16_t stored;
  };
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {32767, 1, 1, 0, -32768},           // 32768 kept in 16 bits
      {1, 65535, 65535, 0, 0},            // 65536 → 0
      {1, 0, big, 31, 0},                 // (2^31 − 1) · 31 wraps; 1 + 67108863 keeps 0 in 16 bits
      {1, 0, big, 32, 1},                 // the product wraps to −32: 1 − 1, raised to 1
      {-5, 0, 0, 0, 1},                   // raised to 1
  };
  for (const Case& c : cases) {
    // Speed and layer bonuses are zero and there is one layer, so the bullet count depends on the
    // ways alone.
    auto h = with_bullets({ecl_op(0, 152, {F(0.0f), F(0.0f), c.w0, c.w32, 0, 0}), pattern(96, c.ways, 1, 1.0f, 1.0f)});
    h->state->rank.rank = c.rank;
    h->run_main();
    EXPECT_EQ(h->enemy.bullet_pattern.ways, c.stored) << c.ways << " " << c.w0 << " " << c.w32;
    // The sign is tested before the cast, since −32768 converted to size_t would become a huge
    // expected count.
    EXPECT_EQ(live_bullets(h->bullets), c.stored > 0 ? static_cast<std::size_t>(c.stored) : 0u);
  }
}

// Bit 15 asks for the shield to be on and bit 16 for it to be off. With both set the two
// conditions contradict each other, so neither shield state fires.
TEST(EclBullet, FireConditionsFollowTheShieldAndADeadEnemyFiresNothing) {
  struct Case {
    std::uint32_t flags;
    bool shield;
    bool fires;
  };
  const Case cases[] = {
      {1u << 15, true, true},           {1u << 15, false, false}, {(1u << 15) | (1u << 16), true, false},
      {(1u << 15) | (1u << 16), false, false}, {1u << 16, true, false}, {1u << 16, false, true},
  };
  for (const Case& c : cases) {
    auto h = with_bullets({pattern(96, 1, 1, 1.0f, 1.0f, c.flags)});
    if (c.shield) h->enemy.flags |= enemy_flag::kShieldOn;
    h->run_main();
    EXPECT_EQ(h->bullets.fire_count, c.fires ? 1u : 0u) << c.flags << " " << c.shield;
  }
  // Life 0 stops the instruction before it does anything: no firing, no random number, and a
  // pattern still equal to its default. A random draw here would shift the results that follow in
  // a replay.
  auto dead = with_bullets({pattern(104, 1, 1, 1.0f, 1.0f)});
  dead->enemy.life = 0;
  dead->run_main();
  EXPECT_EQ(dead->bullets.fire_count, 0u);
  EXPECT_EQ(dead->draws(), 0u);
  EXPECT_EQ(dead->enemy.bullet_pattern, BulletPattern{});
}

// Ops 107 and 108 switch storing on and off around the two patterns. The second replaces the
// first, so the stored bytes belong to op 101.
TEST(EclBullet, StoreModeKeepsOnlyTheLastInstructionAndFiresNothing) {
  auto h = with_bullets({ecl_op(0, 107, {}), pattern(100, 1, 1, 1.0f, 1.0f), pattern(101, 2, 1, 1.0f, 1.0f),
                         ecl_op(0, 108, {})});
  h->run_main();
  ASSERT_TRUE(h->enemy.auto_fire_insn);
  const std::vector<std::uint8_t>& s = *h->enemy.auto_fire_insn;
  // The 44 bytes are a 12-byte header and eight 4-byte arguments. The op number is at byte 4, and
  // the ways, as the second argument, start at byte 12 + 4 = 16.
  ASSERT_EQ(s.size(), 44u);
  EXPECT_EQ(s[4], 101);
  EXPECT_EQ(s[16], 2);
  EXPECT_EQ(h->bullets.fire_count, 0u);
  EXPECT_EQ(h->enemy.flags & enemy_flag::kAutoFireStore, 0u);
}

// The interval is a fifth longer at rank 0, unchanged at 16 and a fifth shorter at 32: 10 gives
// 12, 10 and 8. A negative value scales the same way, so −10 gives −12.
TEST(EclBullet, AutoFireIntervalsRunFromRankZeroToThirtyTwo) {
  struct Case {
    std::int32_t n, rank, interval;
  };
  for (const Case c : {Case{10, 0, 12}, Case{10, 32, 8}, Case{10, 16, 10}, Case{0, 32, 0}, Case{-10, 0, -12}}) {
    auto h = with_bullets({ecl_op(0, 105, {c.n})});
    h->state->rank.rank = c.rank;
    h->run_main();
    EXPECT_EQ(h->enemy.auto_fire_interval, c.interval) << c.n << " " << c.rank;
    EXPECT_EQ(h->enemy.auto_fire_clock, kFreshClock);
  }
  // An interval of zero has no phase to choose: the clock stays at 0 and no random number is
  // taken, which also avoids a remainder by zero.
  auto zero = with_bullets({ecl_op(0, 106, {0})});
  zero->run_main();
  EXPECT_EQ(zero->enemy.auto_fire_clock.current, 0);
  EXPECT_EQ(zero->draws(), 0u);

  auto phase = with_bullets({ecl_op(0, 106, {10})});
  // The copy is taken before the script runs, so it yields the same number the instruction will
  // draw. One 32-bit number costs two draws, and its remainder by the interval of 12 is the
  // starting phase.
  GameRng copy = phase->state->rng;
  const std::uint32_t r = rng_next_u32(copy);
  phase->run_main();
  EXPECT_EQ(phase->draws(), 2u);
  EXPECT_EQ(phase->enemy.auto_fire_clock.current, static_cast<std::int32_t>(r % 12u));
  EXPECT_EQ(phase->enemy.auto_fire_clock.previous, -999);
}

// The first argument of op 111 is the table index. Index 2 is stored, while index 18 changes
// nothing in the table, as the loop over the other entries shows.
TEST(EclBullet, TransformEntriesSoundAndOffsetAreStored) {
  auto h = with_bullets({ecl_op(0, 111, {2, 0x10, 1, 30, 4, F(0.5f), F(-1.0f)}),
                         ecl_op(0, 111, {18, 0x20, 1, 2, 3, F(1.0f), F(1.0f)}), ecl_op(0, 113, {9, 33}),
                         ecl_op(0, 110, {F(4.0f), F(-8.0f)})});
  h->run_main();
  const BulletPattern& p = h->enemy.bullet_pattern;
  // The stored order differs from the argument order: the two floats come first, then 30 and 4,
  // then the leading words 0x10 and 1.
  EXPECT_EQ(p.transforms[2], (BulletTransform{0.5f, -1.0f, 30, 4, 0x10, 1}));
  for (std::size_t i = 0; i < kPatternTransforms; ++i) {
    if (i != 2) {
      EXPECT_EQ(p.transforms[i], BulletTransform{}) << i;
    }
  }
  EXPECT_EQ(p.sound, 9);
  EXPECT_NE(p.flags & kPatternPlaysSound, 0u);
  EXPECT_EQ(p.transform_sound, 33);
  EXPECT_EQ(h->enemy.shot_offset, (Vec3f{4.0f, -8.0f, 0.0f}));

  // A sound of −1 only clears the flag. The earlier sound 9 stays in its field, and the transform
  // sound is still replaced, from 1 to 2.
  auto off = with_bullets({ecl_op(0, 113, {9, 1}), ecl_op(0, 113, {-1, 2})});
  off->run_main();
  EXPECT_EQ(off->enemy.bullet_pattern.sound, 9);
  EXPECT_EQ(off->enemy.bullet_pattern.flags & kPatternPlaysSound, 0u);
  EXPECT_EQ(off->enemy.bullet_pattern.transform_sound, 2);
}

// The offset changes between the two firings, so the final position comes from op 109: y is 100 +
// 5. Adding the origin would have made x 242 instead of 192.
TEST(EclBullet, FiringAgainUsesThePositionWithoutTheOriginAndNoChecks) {
  auto h = with_bullets({pattern(96, 1, 1, 1.0f, 1.0f), ecl_op(0, 110, {F(0.0f), F(5.0f)}), ecl_op(0, 109, {})});
  h->enemy.origin = Vec3f{50.0f, 0.0f, 0.0f};
  h->run_main();
  EXPECT_EQ(h->enemy.bullet_pattern.pos, (Vec3f{192.0f, 105.0f, 0.0f}));
  EXPECT_EQ(h->bullets.fire_count, 2u);
}

// The radius is 10. Bullet 3 is at offset (3, 4), so at distance 5, and is freed; bullet 4 is at
// distance 11 and stays. Bullet 5 sits exactly on the enemy, so only its state can spare it.
TEST(EclBullet, NearbyBulletsBecomeFreeAndFarOnesStay) {
  auto h = with_bullets({ecl_op(0, 161, {F(10.0f)})});
  h->bullets.bullets[3].state = 1;
  h->bullets.bullets[3].pos = Vec3f{195.0f, 104.0f, 0.0f};  // at distance 5
  h->bullets.bullets[4].state = 1;
  h->bullets.bullets[4].pos = Vec3f{192.0f, 111.0f, 0.0f};
  h->bullets.bullets[5].state = 5;
  h->bullets.bullets[5].pos = Vec3f{192.0f, 100.0f, 0.0f};
  h->run_main();
  EXPECT_EQ(h->bullets.bullets[3].state, 0);
  EXPECT_EQ(h->bullets.bullets[4].state, 1);
  EXPECT_EQ(h->bullets.bullets[5].state, 5);  // fading bullets are left alone
}

}  // namespace
}  // namespace yvex_core
