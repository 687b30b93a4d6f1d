// Variable and math instructions and the interpolation channels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "ecl_words.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

using tk::one_sub;

TEST(EclMath, IntegerOperators) {
  struct Case {
    std::uint16_t op;
    std::int32_t a, b, result;
  };
  // Overflow wraps: 0x10000 × 0x10000 = 2^32 leaves 0. Dividing by 0 gives 0 for quotient and
  // remainder, and so does kIntMin by -1, which would be undefined in C++. Quotients truncate
  // toward zero: -7 / 2 is -3 with remainder -1.
  const Case cases[] = {
      {20, 0x7FFFFFFF, 1, kIntMin}, {21, kIntMin, 1, 0x7FFFFFFF}, {22, 0x10000, 0x10000, 0},
      {23, 7, 0, 0},                {23, kIntMin, -1, 0},         {23, -7, 2, -3},
      {24, -7, 2, -1},              {24, 7, 0, 0},                {24, kIntMin, -1, 0},
  };
  for (const Case& c : cases) {
    // Mask 0b1 makes only the destination a variable, so the operands are literals. Ops 20 to 24
    // take two operands; subtracting 10 gives the in-place op, whose target op 6 has to load
    // first.
    auto h = one_sub({ecl_op(0, c.op, {10000, c.a, c.b}, 0b1), ecl_op(0, 6, {10001, c.a}, 0b1),
                      ecl_op(0, static_cast<std::uint16_t>(c.op - 10), {10001, c.b}, 0b1)});
    h->run_main();
    EXPECT_EQ(local_i(*h, 0), c.result) << "op " << c.op;
    EXPECT_EQ(local_i(*h, 1), c.result) << "in place, op " << c.op - 10;
  }
}

TEST(EclMath, FloatOperators) {
  // Division by zero follows IEEE: 1 / 0 is infinity and 0 / 0 is NaN. The remainder takes the
  // sign of the dividend, and op 35 gives 1 + (3 - 1) × 0.25 = 1.5.
  auto h = one_sub({ecl_op(0, 28, {F(10016.0f), F(1.0f), F(0.0f)}, 0b1),
                    ecl_op(0, 28, {F(10017.0f), F(0.0f), F(0.0f)}, 0b1),
                    ecl_op(0, 29, {F(10018.0f), F(-7.5f), F(2.0f)}, 0b1),
                    ecl_op(0, 35, {F(10019.0f), F(3.0f), F(1.0f), F(0.25f)}, 0b1)});
  h->run_main();
  EXPECT_EQ(local_f(*h, 8), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(local_f(*h, 9)));
  EXPECT_EQ(local_f(*h, 10), -1.5f);
  EXPECT_EQ(local_f(*h, 11), 1.5f);
}

TEST(EclMath, ALiteralIncrementCountsUpInTheScriptBytes) {
  // Op 30 has no variable bit set, so its target is the literal word itself, right after the
  // 12-byte header.
  auto h = one_sub({ecl_op(0, 30, {41}), ecl_op(0, 6, {10000, 41}, 0b11)});
  h->run_main();
  const std::uint64_t at = h->manager.ecl_file->subs[0] + 12;
  EXPECT_EQ(h->manager.ecl_file->data[at], 42);
  EXPECT_EQ(local_i(*h, 0), 41);  // 41 names no variable: the literal itself
}

TEST(EclMath, RandomSignOfTheSmallestIntegerStaysItself) {
  std::vector<tk::EclInstrSpec> sub;
  for (std::int32_t i = 0; i < 8; ++i) sub.push_back(ecl_op(0, 8, {10000 + i, kIntMin}, 0b1));
  sub.push_back(ecl_op(0, 9, {F(10016.0f), F(2.0f)}, 0b1));
  auto h = one_sub(sub);
  // Replays the generator on a copy: eight steps for the integer ops, then a ninth for the float
  // op, whose low bit keeps the value positive when set.
  GameRng copy = h->state->rng;
  for (int i = 0; i < 8; ++i) rng_next(copy);
  const bool positive = rng_next(copy) & 1;
  h->run_main();
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(local_i(*h, i), kIntMin);
  EXPECT_EQ(local_f(*h, 8), positive ? 2.0f : -2.0f);
  EXPECT_EQ(h->draws(), 9u);
}

TEST(EclMath, AngleWrapTakesAtMostEighteenSteps) {
  auto wrap = [](float v) {
    auto h = one_sub({ecl_op(0, 7, {F(10016.0f), F(v)}, 0b1), ecl_op(0, 37, {F(10016.0f)}, 0b1)});
    h->run_main();
    return local_f(*h, 8);
  };
  const float seven_pi = wrap(7.0f * 3.1415927f);
  EXPECT_LT(seven_pi, 3.1415927f);
  EXPECT_GT(seven_pi, 3.14159f);
  // Three steps bring 7π to π, but 100π would need about fifty. The cap stops it at 100π - 36π =
  // 64π, about 201.062.
  EXPECT_NEAR(wrap(100.0f * 3.1415927f), 201.062f, 1e-3f);
  // Compared by bits, because -0.0 == 0.0 holds and would hide the sign.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(wrap(-0.0f)), 0u);
  EXPECT_TRUE(std::isnan(wrap(std::numeric_limits<float>::quiet_NaN())));
}

TEST(EclMath, TrigonometryAndDistances) {
  // Ops 38 and 166 name one variable for both destinations, so the surviving value tells which is
  // written last.
  auto h = one_sub({ecl_op(0, 32, {F(10016.0f), F(1.0f)}, 0b1),
                    ecl_op(0, 34, {F(10017.0f), F(5.0f), F(5.0f), F(5.0f), F(5.0f)}, 0b1),
                    ecl_op(0, 39, {F(10018.0f), F(0.0f), F(0.0f), F(3.0f), F(4.0f)}, 0b1),
                    ecl_op(0, 38, {F(10019.0f), F(10019.0f), F(7.0f), F(2.0f)}, 0b11),
                    ecl_op(0, 166, {F(10020.0f), F(10020.0f), F(7.0f), F(2.0f)}, 0b11)});
  h->run_main();
  EXPECT_EQ(local_f(*h, 8), static_cast<float>(std::sin(1.0)));
  EXPECT_EQ(local_f(*h, 9), 0.0f);  // equal points: no π/2 rule here
  EXPECT_EQ(local_f(*h, 10), 5.0f);
  const float wrapped = 7.0f - 6.2831855f;
  EXPECT_EQ(local_f(*h, 11), static_cast<float>(2.0 * std::sin(static_cast<double>(wrapped))));  // y last
  EXPECT_EQ(local_f(*h, 12), static_cast<float>(2.0 * std::cos(7.0)));  // x last, unwrapped
}

TEST(EclMath, CopyingFromAnEmptyBossSlotTakesOnlyEnemyIndependentValues) {
  // Id 10000 belongs to an enemy, so with no boss in slot 0 the copy leaves the 99 loaded here.
  // Difficulty, id 10040, needs no enemy and reads as 3; the float copy of the same id leaves 0.
  auto h = one_sub({ecl_op(0, 6, {10002, 99}, 0b1), ecl_op(0, 86, {10001, 10040, 0}, 0b11),
                    ecl_op(0, 86, {10002, 10000, 0}, 0b11), ecl_op(0, 87, {F(10016.0f), F(10040.0f), 0}, 0b11),
                    ecl_op(0, 86, {10003, 12345, 0}, 0b1)});
  h->manager.difficulty = 3;
  h->run_main();
  EXPECT_EQ(local_i(*h, 1), 3);
  EXPECT_EQ(local_i(*h, 2), 99);
  EXPECT_EQ(local_f(*h, 8), 0.0f);
  EXPECT_EQ(local_i(*h, 3), 12345);  // a literal source is a plain assignment
}

TEST(EclMath, CopyingABossVariableReadsTheBossesOwnFields) {
  auto h = one_sub({ecl_op(0, 86, {10001, 10008, 2}, 0b11), ecl_op(0, 87, {F(10016.0f), F(10042.0f), 2}, 0b11),
                    ecl_op(0, 86, {10002, 10000, 2}, 0b11)});
  Enemy& boss = *h->manager.enemies[4];
  boss.ecl_ints[0] = 61;
  boss.abs_pos = Vec3f{33.0f, 0.0f, 0.0f};
  boss.ecl.frame.locals[0] = 17;
  // Boss index 2 resolves through boss_slots to enemy 4. Ids 10008, 10042 and 10000 then read that
  // enemy's ecl_ints, abs_pos and frame locals, not those of the enemy running the script.
  h->manager.boss_slots[2] = 4;
  h->run_main();
  EXPECT_EQ(local_i(*h, 1), 61);
  EXPECT_EQ(local_f(*h, 8), 33.0f);
  EXPECT_EQ(local_i(*h, 2), 17);
}

TEST(EclMath, TheSidewaysAngleDrawsTwiceAndPointsAwayFromThePlayer) {
  struct Case {
    float x, player_x;
    bool left;
  };
  // Angle 0 points right. At x 200 and 100 the result is on the player's side; at 50 it is right
  // and at 300 left, although the player is the other way.
  const Case cases[] = {{200, 100, true}, {50, 10, false}, {100, 200, false}, {300, 350, true}};
  for (const Case& c : cases) {
    auto h = one_sub({ecl_op(0, 169, {F(10016.0f)}, 0b1)});
    h->enemy.pos.x = c.x;
    h->manager.player_pos.x = c.player_x;
    h->run_main();
    const float a = local_f(*h, 8);
    EXPECT_EQ(h->draws(), 2u);
    EXPECT_EQ(std::fabs(a) > 1.5707964f, c.left) << c.x << " " << a;
  }
}

TEST(EclGlide, DurationZeroWritesTheEndValueAtOnce) {
  auto h = one_sub({ecl_op(0, 36, {F(10016.0f), 0, 0, 0, F(1.0f), F(5.0f), 0, 0})});
  h->run_main();
  EXPECT_EQ(local_f(*h, 8), 5.0f);
  EXPECT_EQ(h->enemy.ecl.frame.channels[0].active, 0);
}

TEST(EclGlide, StepsWriteEachFractionAndEndOnTheEndValue) {
  // Ease 1 (t²) over 4 frames into an integer variable, truncated; and a Hermite curve.
  auto h = one_sub({ecl_op(0, 36, {F(10000.0f), 4, 0, 1, F(0.0f), F(100.0f), 0, 0}),
                    ecl_op(0, 36, {F(10016.0f), 2, 7, 0, F(1.0f), F(3.0f), F(0.0f), F(0.0f)})});
  std::vector<std::int32_t> seen;
  for (int f = 0; f < 5; ++f) {
    h->run_main();
    seen.push_back(local_i(*h, 0));
    if (f == 0) {
      EXPECT_EQ(local_f(*h, 8), 2.0f);
    }
  }
  // The first step falls in the run that starts the glide, so t is 1/4, 1/2, 3/4 and 1, giving
  // 6.25, 25, 56.25 and 100 before truncation. The fifth run changes nothing.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{6, 25, 56, 100, 100}));
  EXPECT_EQ(local_f(*h, 8), 3.0f);
  EXPECT_EQ(h->enemy.ecl.frame.channels[0].active, 0);
}

// h10 = t·(1 − t)² squares first: at t = 1/6 that is 0.115740739, where (t·(1 − t))·(1 − t)
// gives 0.115740746.
TEST(EclGlide, TheHermiteStartTangentTermSquaresFirst) {
  auto h = one_sub({ecl_op(0, 36, {F(10016.0f), 6, 7, 0, F(0.0f), F(0.0f), F(1.0f), F(0.0f)})});
  h->run_main();
  const float t = 1.0f / 6.0f;
  // Guards the test itself: if both orders rounded alike at this t, the check below would prove
  // nothing.
  ASSERT_NE(t * ((1.0f - t) * (1.0f - t)), t * (1.0f - t) * (1.0f - t));
  EXPECT_EQ(local_f(*h, 8), t * ((1.0f - t) * (1.0f - t)));
}

TEST(EclGlide, ASecondGlideOnTheSameTargetReusesItsChannel) {
  auto h = one_sub({ecl_op(0, 36, {F(10016.0f), 10, 0, 0, F(0.0f), F(1.0f), 0, 0}),
                    ecl_op(0, 36, {F(10017.0f), 10, 0, 0, F(0.0f), F(1.0f), 0, 0}),
                    ecl_op(1, 36, {F(10016.0f), 10, 0, 0, F(5.0f), F(6.0f), 0, 0})});
  h->run_main();
  h->run_main();
  // The start value is now 5 and the clock reads 1, so channel 0 was restarted and stepped once; a
  // separate channel would have shown up at index 2.
  EXPECT_EQ(h->enemy.ecl.frame.channels[0].params[0], 5.0f);
  EXPECT_EQ(h->enemy.ecl.frame.channels[0].clock.current, 1);
  EXPECT_EQ(h->enemy.ecl.frame.channels[2].active, 0);
}

TEST(EclGlide, AGlideOnThePositionBecomesVelocityAndHeading) {
  for (const float end : {8.0f, -8.0f}) {
    auto h = one_sub({ecl_op(0, 36, {F(10042.0f), 4, 0, 0, F(0.0f), F(end), 0, 0})});
    h->run_main();
    EXPECT_EQ(h->enemy.pos.x, 0.0f);
    // The first step, 8 / 4 = 2, goes into the velocity while pos stays put; its sign turns the
    // heading to 0 or π.
    EXPECT_EQ(h->enemy.velocity.x, end / 4.0f);
    EXPECT_EQ(h->enemy.heading, end > 0 ? 0.0f : 3.1415927f);
  }
}

TEST(EclGlide, AReadOnlyTargetGetsNothingButTheChannelRunsOut) {
  auto h = one_sub({ecl_op(0, 36, {F(10048.0f), 2, 0, 0, F(0.0f), F(1.0f), 0, 0})});
  h->run_main();
  EXPECT_EQ(h->enemy.ecl.frame.channels[0].active, 1);
  h->run_main();
  EXPECT_EQ(h->enemy.ecl.frame.channels[0].active, 0);
}

}  // namespace
}  // namespace yvex_core
