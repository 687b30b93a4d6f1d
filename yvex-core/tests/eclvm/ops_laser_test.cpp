// Laser instructions on a scripted enemy thread: creation from the instruction's fields, the
// slot table, and the ops that steer a laser through its slot.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "yvex_core/bullet.hpp"
#include "yvex_testkit/ecl_thread.hpp"
#include "ecl_words.hpp"
#include "yvex_testkit/playfield.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

// The defaults give a laser that is on as soon as it is created: with a grow time of 0 it starts
// at its full width of 12 and in state 1. Tests change just the fields they are about and may rely
// on the rest, so a new default shifts the expected values below.
struct LaserInsn {
  std::int16_t sprite = 0, colour = 0;
  float angle = 0, speed = 1, tail = 0, head = 50, max_length = 80, width = 12;
  std::int32_t grow = 0, active = 100, shrink = 10, hit_from = 3, end = 7;
  std::uint32_t flags = 0;
};

// Sprite and colour share the first word, sprite in the low half and colour in the high half, so
// colour 2 with sprite 0 gives 0x00020000. Going through uint16_t first keeps a negative sprite
// from sign-extending over the colour. The mask still counts the two halves as separate fields, so
// the angle, which is the second word, has bit 2 (0x4) and the grow time bit 8 (0x100).
tk::EclInstrSpec laser_op(std::uint16_t opcode, const LaserInsn& l, std::uint16_t mask = 0, std::int32_t time = 0) {
  const auto sprite = static_cast<std::uint16_t>(l.sprite), colour = static_cast<std::uint16_t>(l.colour);
  return ecl_op(time, opcode,
                {static_cast<std::int32_t>(sprite | (std::uint32_t{colour} << 16)), F(l.angle), F(l.speed), F(l.tail),
                 F(l.head), F(l.max_length), F(l.width), l.grow, l.active, l.shrink, l.hit_from, l.end,
                 static_cast<std::int32_t>(l.flags)},
                mask);
}

// Enemy and player share x = 100, so the player lies straight below and the aimed direction is
// exactly a quarter turn, 1.5707964. The tests can therefore compare aimed angles for equality.
std::unique_ptr<tk::EclHarness> laser_sub(std::vector<tk::EclInstrSpec> sub) {
  auto h = tk::one_sub(std::move(sub));
  h->state->anm_manager.slots[6] = tk::sprite_script_slot(tk::effect_scripts(), 160);
  h->enemy.pos = Vec3f{100.0f, 50.0f, 0.0f};  // the run takes abs_pos from it
  h->enemy.shot_offset = Vec3f{0.0f, 10.0f, 1.0f};
  h->manager.player_pos = Vec3f{100.0f, 300.0f, 0.0f};
  return h;
}

// Slot 0 is current at the start, so op 114 fills it with laser 0. Op 116 then selects slot 5, and
// op 115 puts the next free laser, number 1, there.
TEST(EclLaser, CreationCopiesTheFieldsFromTheShotOriginIntoTheCurrentSlot) {
  LaserInsn l;
  l.colour = 2;
  l.angle = 0.25f;
  auto h = laser_sub({laser_op(114, l), ecl_op(0, 116, {5}), laser_op(115, l)});
  h->run_main();
  const Laser& a = h->bullets.lasers[0];
  EXPECT_EQ(h->enemy.laser_slots[0], std::optional<std::uint16_t>{0});
  // The origin is the enemy position plus its shot offset: (100 + 0, 50 + 10, 0 + 1).
  EXPECT_EQ(a.origin, (Vec3f{100.0f, 60.0f, 1.0f}));
  EXPECT_EQ(a.angle, 0.25f);
  EXPECT_EQ(a.speed, 1.0f);
  EXPECT_EQ(a.head_offset, 50.0f);
  EXPECT_EQ(a.max_length, 80.0f);
  EXPECT_EQ(a.width, 12.0f);
  EXPECT_EQ(a.current_width, 12.0f);  // grow time 0: on at once
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.active_time, 100);
  EXPECT_EQ(a.shrink_time, 10);
  EXPECT_EQ(a.hit_start_time, 3);
  EXPECT_EQ(a.end_time, 7);
  EXPECT_EQ(a.beam.script->script, 10u);
  EXPECT_EQ(a.beam.sprite, 2);
  EXPECT_EQ(a.flare.sprite, 147);
  // 115: relative to the direction of the player (straight below), not wrapped.
  EXPECT_EQ(h->enemy.laser_slots[5], std::optional<std::uint16_t>{1});
  EXPECT_EQ(h->bullets.lasers[1].angle, 0.25f + 1.5707964f);
  EXPECT_EQ(h->enemy.current_laser_slot, 5u);
}

TEST(EclLaser, VariableFieldsAreReadThroughTheScriptVariables) {
  LaserInsn l;
  l.sprite = 10000;                         // integer local 0
  l.angle = 10016.0f;                       // float local 8
  l.grow = 10001;                           // integer local 1
  // Bits 0, 2 and 8 mark sprite, angle and grow time as variable numbers. The colour half of the
  // first word and the other fields stay literal.
  auto h = laser_sub({laser_op(114, l, 0x1 | 0x4 | 0x100)});
  h->enemy.ecl.frame.locals[0] = 2;
  h->enemy.ecl.frame.locals[1] = 30;
  h->enemy.ecl.frame.locals[8] = std::bit_cast<std::uint32_t>(1.25f);
  h->run_main();
  const Laser& a = h->bullets.lasers[0];
  EXPECT_EQ(a.beam.script->script, 12u);
  EXPECT_EQ(a.angle, 1.25f);
  EXPECT_EQ(a.grow_time, 30);
  // A grow time of 30 starts the laser in state 0 with no width, where the grow time of 0 in the
  // test above started it in state 1.
  EXPECT_EQ(a.state, 0);
  EXPECT_EQ(a.current_width, 0.0f);
}

// A failed creation must empty the current slot. If the old index 7 stayed there, later steering
// ops would reach a laser that this instruction did not create.
TEST(EclLaser, NoFreeLaserOrAnUnprotectedOneDuringTheCountdownEmptiesTheSlot) {
  LaserInsn l;
  auto full = laser_sub({laser_op(114, l)});
  for (Laser& x : full->bullets.lasers) x.active = 1;
  full->enemy.laser_slots[0] = 7;
  full->run_main();
  EXPECT_FALSE(full->enemy.laser_slots[0].has_value());

  LaserInsn p = l;
  // Flag 0x4 lets a laser be created while cancel_countdown runs. The refused one before it took
  // no laser, so this one still gets number 0, but in slot 1.
  p.flags = 0x4;
  auto c = laser_sub({laser_op(114, l), ecl_op(0, 116, {1}), laser_op(114, p)});
  c->bullets.cancel_countdown = 5;
  c->enemy.laser_slots[0] = 7;
  c->run_main();
  EXPECT_FALSE(c->enemy.laser_slots[0].has_value());
  EXPECT_EQ(c->enemy.laser_slots[1], std::optional<std::uint16_t>{0});
}

TEST(EclLaser, SlotSelectionIsClamped) {
  for (const auto& [n, want] : {std::pair{-5, 0u}, std::pair{40, 31u}, std::pair{7, 7u}}) {
    auto h = laser_sub({ecl_op(0, 116, {n})});
    h->run_main();
    EXPECT_EQ(h->enemy.current_laser_slot, want) << n;
  }
}

// Instruction times spread the ops over frames: creation runs in the first frame, op 117 in the
// second, op 118 in the third, the time 3 group in the fourth and op 121 in the fifth. The checks
// follow each frame, so an op moved to another time needs its checks moved too.
TEST(EclLaser, SteeringOpsReachTheLaserOfTheirSlot) {
  LaserInsn l;
  auto h = laser_sub({laser_op(114, l), ecl_op(1, 117, {0, F(100.0f)}), ecl_op(2, 118, {0, F(0.5f)}),
                    ecl_op(3, 167, {0, F(2.0f)}), ecl_op(3, 119, {0, F(1.0f), F(2.0f), F(3.0f)}),
                    ecl_op(3, 171, {0, F(55.0f)}), ecl_op(3, 172, {0, F(5.0f), F(60.0f)}),
                    ecl_op(3, 170, {0, 0x1234}), ecl_op(4, 121, {0})});
  const Laser& a = h->bullets.lasers[0];
  h->run_frame();
  h->run_frame();
  float want = 100.0f;
  // The angle is wrapped by repeated subtraction, and the same float steps are needed here for an
  // exact match. 100 takes 16 steps to fall to about -0.53, so the limit of 18 is not reached.
  for (int i = 0; i < 18 && want > kPi; ++i) want -= kTwoPi;
  EXPECT_EQ(a.angle, want);
  EXPECT_NEAR(a.angle, -0.53f, 0.01f);
  h->run_frame();
  // From the origin (100, 60) to the player straight below.
  EXPECT_EQ(a.angle, 0.5f + 1.5707964f);
  h->run_frame();
  EXPECT_EQ(a.angle, 2.0f);
  // Op 119 counts from the enemy position (100, 50, 0) and leaves out the shot offset, otherwise y
  // would be 62.
  EXPECT_EQ(a.origin, (Vec3f{101.0f, 52.0f, 3.0f}));
  EXPECT_EQ(a.max_length, 55.0f);
  EXPECT_EQ(a.tail_offset, 5.0f);
  EXPECT_EQ(a.head_offset, 60.0f);
  // The flag keeps the low byte of the argument 0x1234.
  EXPECT_EQ(a.source_flag, 0x34);
  EXPECT_EQ(a.state, 1);
  h->run_frame();
  EXPECT_EQ(a.state, 2);
  EXPECT_EQ(a.laser_clock, kFreshClock);
}

TEST(EclLaser, TheTestOpAndForgettingTheSlots) {
  LaserInsn l;
  auto h = laser_sub({laser_op(114, l), ecl_op(0, 120, {0}), ecl_op(1, 120, {40}), ecl_op(2, 154, {}),
                    ecl_op(2, 120, {0})});
  constexpr std::size_t kReached = 18;  // variable 10038
  h->run_frame();
  EXPECT_EQ(h->enemy.ecl.frame.locals[kReached], 1u);
  h->run_frame();
  EXPECT_EQ(h->enemy.ecl.frame.locals[kReached], 0u);
  // The variable already holds 0 from the frame before, so 9 is planted to prove that the op
  // writes its own 0 once the slots are forgotten.
  h->enemy.ecl.frame.locals[kReached] = 9;
  h->run_frame();
  EXPECT_EQ(h->enemy.ecl.frame.locals[kReached], 0u);
  for (const auto& s : h->enemy.laser_slots) EXPECT_FALSE(s.has_value());
  EXPECT_EQ(h->bullets.lasers[0].active, 1);  // the laser goes on
}

// Slot 40 is out of range, slot 3 is empty and slot -1 is negative. The run must settle all three
// without the bullets, and the test op still writes 0 over the planted 9.
TEST(EclLaser, AnEmptyOrOutOfRangeSlotNeedsNoBulletManager) {
  auto h = laser_sub({ecl_op(0, 120, {40}), ecl_op(0, 120, {3}), ecl_op(0, 121, {-1})});
  h->lend_bullets = false;
  h->enemy.ecl.frame.locals[18] = 9;
  h->run_main();
  EXPECT_EQ(h->enemy.ecl.frame.locals[18], 0u);
}

}  // namespace
}  // namespace yvex_core
