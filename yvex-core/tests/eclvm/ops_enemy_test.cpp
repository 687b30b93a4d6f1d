// Movement instructions and the motion modes' frame step, and one assembled script run
// frame by frame through calls, a loop, a thread, an interrupt and the three motion modes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "ecl_words.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

using tk::one_sub;

// Reads the motion mode out of the flags. In these tests 0 means no motion mode, 1 polar motion, 2
// a timed move to a target and 3 an orbit.
std::uint32_t mode_of(const Enemy& e) { return (e.flags & enemy_flag::kMotionMask) >> enemy_flag::kMotionShift; }

// An angle of 7 is past π, so one full turn is taken off: 7 − 2π is about 0.71681.
TEST(EclMotion, APolarMoveWrapsItsAngle) {
  auto h = one_sub({ecl_op(0, 65, {F(7.0f), F(2.0f)})});
  h->run_main();
  EXPECT_EQ(h->enemy.heading, 0.7168145f);
  EXPECT_EQ(h->enemy.speed, 2.0f);
  EXPECT_EQ(mode_of(h->enemy), 1u);
}

// Op 75 gives the minimum x and y, then the maximum x and y. So x = −5 is raised to 10 and y = 500
// lowered to 200, and placing also resets z to 0. After op 76 the same point is taken as it is.
TEST(EclMotion, PlacingWithBoundsLandsOnTheEdge) {
  auto h = one_sub({ecl_op(0, 75, {F(10.0f), F(20.0f), F(100.0f), F(200.0f)}), ecl_op(0, 63, {F(-5.0f), F(500.0f)})});
  h->enemy.pos.z = 3.0f;
  h->run_main();
  EXPECT_EQ(h->enemy.pos, (Vec3f{10.0f, 200.0f, 0.0f}));
  auto off = one_sub({ecl_op(0, 75, {F(10.0f), F(20.0f), F(100.0f), F(200.0f)}), ecl_op(0, 76, {}),
                      ecl_op(0, 63, {F(-5.0f), F(500.0f)})});
  off->run_main();
  EXPECT_EQ(off->enemy.pos, (Vec3f{-5.0f, 500.0f, 0.0f}));
}

TEST(EclMotion, AnEasedMoveEndsOnItsTargetAndAMirroredOneIsReflected) {
  auto h = one_sub({ecl_op(0, 64, {4, 4, F(50.0f), F(30.0f)})});
  h->enemy.pos = Vec3f{10.0f, 10.0f, 0.0f};
  for (int f = 0; f < 4; ++f) {
    h->run_frame();
    // The move lasts four frames, and the mode is cleared in the same frame that reaches the
    // target, not one frame later.
    EXPECT_EQ(mode_of(h->enemy), f < 3 ? 2u : 0u) << f;
  }
  EXPECT_EQ(h->enemy.pos, (Vec3f{50.0f, 30.0f, 0.0f}));
  EXPECT_EQ(h->enemy.velocity, Vec3f{});

  // Mirroring negates the x distance, not the target: 50 − 10 = 40 becomes −40, so x ends at 10 −
  // 40 = −30. The y distance is left as it is.
  auto m = one_sub({ecl_op(0, 64, {0, 0, F(50.0f), F(30.0f)})});
  m->enemy.pos = Vec3f{10.0f, 10.0f, 0.0f};
  m->enemy.flags |= enemy_flag::kMirrored;
  m->run_frame();  // duration 0: done at the first step
  EXPECT_EQ(m->enemy.move_delta.x, -40.0f);
  EXPECT_EQ(m->enemy.pos, (Vec3f{-30.0f, 30.0f, 0.0f}));
  EXPECT_EQ(mode_of(m->enemy), 0u);
}

// The step cos(angle)·speed is one double product rounded to f32, then times the frames in
// f32. At angle 0.07 and speed 3 rounding the cosine first would give another delta.
TEST(EclMotion, ATimedMoveStartsFromAbsPosWithItsStepRoundedOnce) {
  auto h = one_sub({ecl_op(0, 66, {30, 2, F(0.07f), F(3.0f)})});
  // With the enemy's own x at 0, the origin shows in the start point: move_start.x is 100 only if
  // the origin is added.
  h->enemy.origin = Vec3f{100.0f, 0.0f, 0.0f};
  h->enemy.flags |= enemy_flag::kMirrored;
  h->run_main();
  const double a = static_cast<double>(0.07f);
  const float dx = static_cast<float>(std::cos(a) * 3.0) * 30.0f;
  const float dy = static_cast<float>(std::sin(a) * 3.0) * 30.0f;
  // Guards the test itself: if both ways of rounding gave the same number for this angle and
  // speed, the checks below could not tell them apart.
  ASSERT_NE(dx, static_cast<float>(std::cos(a)) * 3.0f * 30.0f);
  EXPECT_EQ(h->enemy.move_start.x, 100.0f);
  EXPECT_EQ(h->enemy.move_delta.x, -dx);
  EXPECT_EQ(h->enemy.move_delta.y, dy);
  EXPECT_EQ((h->enemy.flags & enemy_flag::kEaseMask) >> enemy_flag::kEaseShift, 2u);
}

// Polar and orbit velocities take the same rule: the length times the cosine (sine) in double,
// rounded once; so an untimed polar motion moves by the timed move's per-frame step.
TEST(EclMotion, PolarAndOrbitVelocitiesRoundTheDoubleProductOnce) {
  const double a = static_cast<double>(0.07f);
  const float vx = static_cast<float>(3.0 * std::cos(a));
  const float vy = static_cast<float>(3.0 * std::sin(a));
  // The same guard as in the timed test, for a single step.
  ASSERT_NE(vx, 3.0f * static_cast<float>(std::cos(a)));
  AnmManager anm;

  // These enemies are stepped directly without a script, so the mode bits are written by hand,
  // clearing the old mode first. The speed and the orbit radius are both 3, which lets vx and vy
  // serve for both.
  Enemy polar;
  polar.flags = (polar.flags & ~enemy_flag::kMotionMask) | (1u << enemy_flag::kMotionShift);
  polar.heading = 0.07f;
  polar.speed = 3.0f;
  step_enemy_motion(polar, anm);
  EXPECT_EQ(polar.velocity, (Vec3f{vx, vy, 0.0f}));

  // With a duration of one frame the whole distance is a single step, so it must equal the polar
  // velocity bit for bit.
  auto timed = one_sub({ecl_op(0, 66, {1, 0, F(0.07f), F(3.0f)})});
  timed->run_main();
  EXPECT_EQ(timed->enemy.move_delta.x, polar.velocity.x);

  Enemy orbit;
  orbit.flags = (orbit.flags & ~enemy_flag::kMotionMask) | (3u << enemy_flag::kMotionShift);
  orbit.orbit_angle = 0.07f;
  orbit.orbit_radius = 3.0f;
  orbit.move_start = Vec3f{5.0f, 6.0f, 0.0f};
  orbit.pos = Vec3f{1.0f, 2.0f, 0.0f};
  step_enemy_motion(orbit, anm);
  // An orbit's velocity is the distance from the present position to the next point on the circle:
  // the centre 5 plus vx, minus the present x of 1.
  EXPECT_EQ(orbit.velocity.x, 5.0f + vx - 1.0f);
  EXPECT_EQ(orbit.velocity.y, 6.0f + vy - 2.0f);
}

TEST(EclMotion, AimedHeadingsUseHalfPiWhenThePlayerStandsOnTheEnemy) {
  auto h = one_sub({ecl_op(0, 68, {F(0.25f), F(1.0f)})});
  h->enemy.pos = Vec3f{40.0f, 40.0f, 0.0f};
  h->manager.player_pos = Vec3f{40.0f, 40.0f, 0.0f};
  h->run_main();
  EXPECT_EQ(h->enemy.heading, 1.5707964f + 0.25f);
  EXPECT_EQ(mode_of(h->enemy), 0u);  // the mode stays

  // Op 69 aims only when its duration is 0. With 30 frames the angle 0.25 is used as it stands;
  // with 0 it is added to the direction of the player straight below, and the polar mode starts.
  auto timed = one_sub({ecl_op(0, 69, {30, 0, F(0.25f), F(1.0f)})});
  timed->manager.player_pos = Vec3f{0.0f, 100.0f, 0.0f};
  timed->run_main();
  EXPECT_EQ(timed->enemy.move_delta.x, static_cast<float>(std::cos(0.25) * 1.0) * 30.0f);  // not aimed
  auto now = one_sub({ecl_op(0, 69, {0, 0, F(0.25f), F(1.0f)})});
  now->manager.player_pos = Vec3f{0.0f, 100.0f, 0.0f};
  now->run_main();
  EXPECT_EQ(now->enemy.heading, 1.5707964f + 0.25f);
  EXPECT_EQ(mode_of(now->enemy), 1u);
}

// The instructions at time 0 run in the first run_main and those at time 1 in the second. Op 74
// changes only the two orbit speeds, so the angle 0.5 and radius 20 from op 72 must survive it.
TEST(EclMotion, TurnAndOrbitChangesKeepWhatTheyDoNotSet) {
  auto h = one_sub({ecl_op(0, 65, {F(1.0f), F(2.0f)}), ecl_op(0, 70, {F(0.1f)}),
                    ecl_op(1, 72, {0, F(5.0f), F(6.0f), F(0.5f), F(0.1f), F(20.0f), F(1.0f)}),
                    ecl_op(1, 74, {0, F(0.2f), F(2.0f)}), ecl_op(1, 82, {F(0.0f)})});
  h->run_main();
  EXPECT_EQ(h->enemy.heading, 1.0f);
  EXPECT_EQ(h->enemy.speed, 2.0f);
  EXPECT_EQ(h->enemy.angular_velocity, 0.1f);
  h->run_main();
  EXPECT_EQ(h->enemy.move_start, (Vec3f{5.0f, 6.0f, 0.0f}));
  EXPECT_EQ(h->enemy.orbit_angle, 0.5f);
  EXPECT_EQ(h->enemy.orbit_radius, 20.0f);
  EXPECT_EQ(h->enemy.orbit_speed, 0.2f);
  EXPECT_EQ(h->enemy.orbit_radius_speed, 2.0f);
  EXPECT_EQ(h->enemy.no_fire_radius_sq, 0.0f);
  EXPECT_EQ(mode_of(h->enemy), 3u);
}

TEST(EclMotion, TimedPolarAndOrbitModesEndButKeepTheirLastVelocity) {
  Enemy e;
  AnmManager anm;
  e.flags = (e.flags & ~enemy_flag::kMotionMask) | (1u << enemy_flag::kMotionShift);
  e.speed = 1.0f;
  e.move_duration = 2;
  // The clock starts at the duration of 2, so the first step leaves the mode on and the second
  // ends it. Unlike the eased move, which ends with zero velocity, the enemy keeps drifting at its
  // last speed.
  e.move_clock = FrameClock{-999, 0.0f, 2};
  step_enemy_motion(e, anm);
  EXPECT_EQ(mode_of(e), 1u);
  step_enemy_motion(e, anm);
  EXPECT_EQ(mode_of(e), 0u);
  EXPECT_EQ(e.velocity.x, 1.0f);
}

// Predicts the angle a random move will draw. The generator is passed by value, so the harness's
// own state does not advance. The draw is scaled to a quarter turn, then centred on the right
// (−π/4 to π/4) or on the left (3π/4 to 5π/4, wrapped).
float random_angle(GameRng rng, bool towards_right) {
  const float a = static_cast<float>(rng_next_u32(rng)) * 0x1p-32f * 1.5707964f;
  return towards_right ? a - 0.7853982f : ecl_wrap_angle(a + 2.3561945f);
}

// Near the right bound an angle in [0, π/2) becomes π minus the enemy's present heading, not
// minus the new angle; replays follow that.
TEST(EclMotion, ARandomMoveNearTheRightBoundTurnsByThePresentHeading) {
  // Collects which branches the seeds reached: 1 for an angle of zero or more, 2 for a negative
  // one. The final check for 3 makes sure neither branch went untested.
  int both = 0;
  for (std::uint16_t seed = 0; seed < 40; ++seed) {
    auto h = one_sub({ecl_op(0, 75, {F(0.0f), F(0.0f), F(384.0f), F(448.0f)}), ecl_op(0, 67, {0, 0, F(1.0f)})});
    h->state->rng.state = static_cast<std::uint16_t>(seed * 1601u);
    h->enemy.pos = Vec3f{350.0f, 200.0f, 0.0f};
    // A heading of 1 lies outside the drawn range of about ±0.785, so π − 1 cannot be mistaken for
    // π minus the new angle.
    h->enemy.heading = 1.0f;
    h->manager.player_pos.x = 380.0f;
    // This must be computed before the script runs, while the generator still has its starting
    // state.
    const float angle = random_angle(h->state->rng, true);
    h->run_main();
    EXPECT_EQ(h->draws(), 2u);
    const float expected = angle >= 0.0f ? 3.1415927f - 1.0f : -3.1415927f - angle;
    EXPECT_EQ(h->enemy.heading, ecl_wrap_angle(expected)) << seed;
    both |= angle >= 0.0f ? 1 : 2;
  }
  EXPECT_EQ(both, 3);
}

TEST(EclMotion, AWideRandomMoveDrawsFourAndNeverGoesUpAtTheTopBound) {
  for (std::uint16_t seed = 0; seed < 64; ++seed) {
    auto h = one_sub({ecl_op(0, 75, {F(0.0f), F(0.0f), F(384.0f), F(448.0f)}), ecl_op(0, 178, {30, 0, F(2.0f)})});
    h->state->rng.state = static_cast<std::uint16_t>(seed * 977u);
    // The enemy is 10 units below the top bound, and x runs from 0 to 378 in steps of 6, so the
    // seeds cover both sides of the player at 192. Since y grows downward, a move that does not go
    // up has a y distance of at least 0.
    h->enemy.pos = Vec3f{static_cast<float>(seed * 6), 10.0f, 0.0f};
    h->manager.player_pos.x = 192.0f;
    h->run_main();
    EXPECT_EQ(h->draws(), 4u);
    EXPECT_GE(h->enemy.move_delta.y, 0.0f) << seed;
    EXPECT_EQ(mode_of(h->enemy), 2u);
  }
}

// The main sub calls a sub that starts a polar move, loops three times, takes an interrupt
// sent from outside, then moves to a point, orbits, and makes a random move; its thread counts
// frames and reads a random number every frame.
TEST(EclScript, CallsLoopsAThreadAnInterruptAndThreeMotionModesFrameByFrame) {
  // Jumps count in bytes, with 12 for the header and 4 per argument. The loop goes back 16, over
  // one op 30; the thread goes back 36, over 16 + 20. The thread's jump sets time −1, so its
  // instructions at time 0 wait for the next frame. Variables 10008 to 10011 are ecl_ints 0 to 3.
  tk::EclFileSpec s;
  s.subs = {
      {ecl_op(0, 126, {3, 1}), ecl_op(0, 135, {0, 2}), ecl_op(0, 52, {1}), ecl_op(1, 30, {10008}, 0b1),
       ecl_op(1, 5, {1, -16, 3}), ecl_op(10, 0, {}), ecl_op(10, 64, {4, 0, F(100.0f), F(50.0f)}),
       ecl_op(20, 72, {0, F(0.0f), F(0.0f), F(0.0f), F(0.1f), F(10.0f), F(0.0f)}), ecl_op(30, 67, {0, 0, F(1.0f)})},
      {ecl_op(0, 65, {F(0.0f), F(2.0f)}), ecl_op(0, 53, {})},
      {ecl_op(0, 30, {10009}, 0b1), ecl_op(0, 6, {10010, 10032}, 0b11), ecl_op(0, 4, {-1, -36})},
      {ecl_op(0, 6, {10011, 1}, 0b1), ecl_op(0, 53, {})},
  };
  auto h = tk::make_ecl_harness(s);
  for (int f = 0; f <= 30; ++f) {
    // Set before the frame runs, so the interrupt sub runs within frame 5. It has returned by the
    // end of that frame, which is why the depth is back at 0.
    if (f == 5) h->enemy.pending_interrupt = 1;
    ASSERT_EQ(h->run_frame(), 0);
    Enemy& e = h->enemy;
    EXPECT_EQ(e.ecl_ints[1], f + 1);
    // The thread's random number costs two draws a frame; the random move in frame 30 adds two
    // more.
    EXPECT_EQ(h->draws(), 2u * static_cast<std::uint32_t>(f + 1) + (f == 30 ? 2u : 0u)) << f;
    if (f == 0) {
      EXPECT_EQ(e.pos.x, 2.0f);
    }
    if (f == 1) {
      EXPECT_EQ(e.ecl_ints[0], 3);
    }
    if (f == 4) {
      EXPECT_EQ(e.ecl_ints[3], 0);
    }
    if (f == 5) {
      EXPECT_EQ(e.ecl_ints[3], 1);
      EXPECT_EQ(e.ecl.depth, 0u);
    }
    // Ten frames at speed 2, counting frame 0, bring x to 20, where the timed move begins.
    if (f == 9) {
      EXPECT_EQ(e.pos, (Vec3f{20.0f, 0.0f, 0.0f}));
    }
    // A quarter of the way from (20, 0) to (100, 50): 20 + 80/4 = 40 and 50/4 = 12.5.
    if (f == 10) {
      EXPECT_EQ(e.pos, (Vec3f{40.0f, 12.5f, 0.0f}));
    }
    if (f == 13) {
      EXPECT_EQ(e.pos, (Vec3f{100.0f, 50.0f, 0.0f}));
      EXPECT_EQ(mode_of(e), 0u);
    }
    // The angle advances before the position is taken, so the first orbit frame is already at 0.1
    // and not at 0.
    if (f == 20) {
      EXPECT_EQ(mode_of(e), 3u);
      EXPECT_NEAR(e.pos.x, 10.0f * std::cos(0.1f), 1e-5f);
      EXPECT_NEAR(e.pos.y, 10.0f * std::sin(0.1f), 1e-5f);
    }
    if (f == 30) {
      EXPECT_EQ(mode_of(e), 1u);
    }
  }
}

}  // namespace
}  // namespace yvex_core
