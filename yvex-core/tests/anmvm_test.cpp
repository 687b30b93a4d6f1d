/*
 * Tests the virtual machine that runs sprite scripts. Most tests assemble a short script, load it
 * through Sprites, start a machine, which already runs the first frame, and then step further
 * frames with run. The expected values pin down timing, interrupts, conversions and arithmetic at
 * the limits of their ranges. Some instructions write into the script itself, which all machines
 * of the same manager share, so the order of starts matters in those tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anm_fixture.hpp"

namespace {

using namespace anm_fixture;
using yvex_testkit::af;
using yvex_testkit::ai;
using yvex_testkit::at_label;
using yvex_testkit::fvar;
using yvex_testkit::ivar;
using yvex_testkit::var_id;

// The start runs the instructions of time 0 and leaves the clock at 1, so alpha changes to 7 only
// in the next frame. run answers false as long as the machine has not stopped.
TEST(AnmVm, TimeZeroInstructionsRunAtStartAndTheClockReadsOneAfter) {
  Sprites s;
  s.load({AnmAsm().op(3, {ai(0)}).at(1).op(8, {ai(7)}).op(20).code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.running, 1u);
  EXPECT_TRUE(vm.flags & anm_flag::kVisible);
  EXPECT_EQ(vm.has_sprite, 1);
  EXPECT_EQ(vm.sprite_size, (Vec2f{32, 16}));
  EXPECT_EQ(vm.time.current, 1);
  EXPECT_EQ(vm_alpha(vm), 255);
  EXPECT_FALSE(s.run(vm));
  EXPECT_EQ(vm_alpha(vm), 7);
}

// The clock gains 0.5 a frame from 0, so frame n runs at time (n − 1) / 2 and frame 7 is the first
// to reach 3. The scale is set before the start, because the start counts as frame 1.
TEST(AnmVm, AtHalfSpeedAnInstructionAtTimeThreeRunsOnTheSeventhFrame) {
  Sprites s;
  s.load({AnmAsm().at(3).op(8, {ai(9)}).at(100).end().code()});
  s.anm.time_scale = 0.5f;
  AnmVm vm = s.start();  // frame 1
  for (int frame = 2; frame <= 6; ++frame) {
    s.run(vm);
    EXPECT_EQ(vm_alpha(vm), 255) << frame;
  }
  s.run(vm);
  EXPECT_EQ(vm_alpha(vm), 9);
}

TEST(AnmVm, AStoppedVmAnswersTrueAndChangesNothing) {
  Sprites s;
  s.load({AnmAsm().op(2).code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.running, 0u);
  const AnmVm before = vm;
  EXPECT_TRUE(s.run(vm));
  EXPECT_EQ(vm, before);
}

// An instruction header takes 8 bytes, and a size below that is possible in a file. The two ways
// of walking the code treat it differently, and both are kept here.
TEST(AnmVm, ASizeBelowNineAdvancesEightWhenRunButTheInterruptScanStepsByItsSize) {
  Sprites s;
  // Run: the size-4 instruction is stepped over by 8 bytes.
  s.load({AnmAsm().op_sized(0, 4).op(8, {ai(50)}).end().code()});
  EXPECT_EQ(vm_alpha(s.start()), 50);

  // Scan: stepping by 4 lands inside the first header, where bytes 4..15 read as label 7.
  AnmAsm a;
  // Time 21 also keeps the normal run waiting on this instruction, so alpha is still 255 when the
  // interrupt is raised.
  a.at(21).op_sized(0, 4, {});   // bytes 4-7: opcode 21 (its time), size 12 (its mask byte)
  std::vector<std::uint8_t> code = a.code();
  code[6] = 12;
  // Bytes 8-15: an instruction whose time 7 is the overlapping label's number; 16: the handler.
  const auto tail = AnmAsm().at(7).op(0).at(0).op(8, {ai(99)}).end().code();
  // The false label starts at byte 4 and is 12 long, so the handler begins at 4 + 12 = 16 and sets
  // alpha to 99.
  code.insert(code.end(), tail.begin(), tail.end());
  Sprites t;
  t.load({code});
  AnmVm vm = t.start();
  EXPECT_EQ(vm_alpha(vm), 255);
  vm.pending_interrupt = 7;
  t.run(vm);
  EXPECT_EQ(vm_alpha(vm), 99);
  EXPECT_EQ(vm.has_return, 1u);
}

// Label 5 wins although catch-all labels follow it. Without it the last of the two catch-alls is
// taken, which sets 101 and not 100. With no label at all, alpha stays 255 and no return point is
// stored.
TEST(AnmVm, InterruptsTakeTheirLabelElseTheLastCatchAllElseHoldTheClock) {
  const auto script = [](bool five, int any) {
    AnmAsm a;
    a.op(3, {ai(0)}).op(20);
    if (five) a.op(21, {ai(5)}).op(8, {ai(5)}).op(20);
    for (int k = 0; k < any; ++k) a.op(21, {ai(-1)}).op(8, {ai(100 + k)}).op(20);
    return a.end().code();
  };
  struct Case {
    bool five;
    int any;
    int alpha;
  };
  for (const Case c : {Case{true, 2, 5}, Case{false, 2, 101}, Case{false, 0, 255}}) {
    Sprites s;
    s.load({script(c.five, c.any)});
    AnmVm vm = s.start();
    vm.angular_speed.z = 0.5f;
    const FrameClock time = vm.time;
    vm.pending_interrupt = 5;
    s.run(vm);
    EXPECT_EQ(vm_alpha(vm), c.alpha) << c.five << c.any;
    EXPECT_EQ(vm.pending_interrupt, 0);
    EXPECT_FLOAT_EQ(vm.rotation.z, 0.5f);  // motion runs whatever the interrupt found
    if (c.alpha == 255) {
      EXPECT_EQ(vm.time.current, time.current);
      EXPECT_EQ(vm.has_return, 0u);
    }
  }
}

// The first script goes back to its op 20 and waits there again, so another interrupt can follow.
// The second meets op 89 with no return point stored and stops.
TEST(AnmVm, ReturnFromInterruptResumesOnTheWaitAndStopsWithoutOne) {
  Sprites s;
  s.load({AnmAsm().op(3, {ai(0)}).op(20).op(21, {ai(3)}).op(8, {ai(30)}).op(89).end().code(),
          AnmAsm().op(89).end().code()});
  AnmVm vm = s.start();
  const std::uint32_t wait_ip = vm.ip;
  vm.pending_interrupt = 3;
  EXPECT_FALSE(s.run(vm));
  EXPECT_EQ(vm_alpha(vm), 30);
  EXPECT_EQ(vm.ip, wait_ip);
  EXPECT_TRUE(vm.flags & anm_flag::kWaitInterrupt);
  AnmVm other = s.start(1);
  EXPECT_EQ(other.running, 0u);
}

// 300 keeps 300 − 256 = 44, −1 becomes 255 and 0x1FF becomes 0xFF. The change of colour lasts one
// frame, so it is complete after the start.
TEST(AnmVm, ColourOperandsKeepTheirLowByte) {
  Sprites s;
  s.load({AnmAsm().op(33, {ai(1), ai(0), ai(300), ai(20), ai(-1)}).op(85, {ai(0x1FF)}).op(20).code()});
  AnmVm vm = s.start();
  EXPECT_EQ((vm.colour >> 16) & 0xFF, 44u);
  EXPECT_EQ((vm.colour >> 8) & 0xFF, 20u);
  EXPECT_EQ(vm.colour & 0xFF, 255u);
  EXPECT_EQ(vm.colour2 >> 24, 0xFFu);
}

// The ids 10004 to 10006 name the float variables 0 to 2 as integer operands. 3e9 is above the
// largest 32-bit integer and −3e9 below the smallest, so both are held at the limit; 0 / 0 makes
// the NaN.
TEST(AnmVm, FloatVariablesReadAsIntegersSaturateAndNanGivesZero) {
  Sprites s;
  s.load({AnmAsm()
              .op(38, {fvar(0), af(3e9f)})
              .op(37, {ivar(0), var_id(10004)})
              .op(56, {fvar(1), af(0.0f), af(0.0f)})
              .op(37, {ivar(1), var_id(10005)})
              .op(38, {fvar(2), af(-3e9f)})
              .op(37, {ivar(2), var_id(10006)})
              .end()
              .code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.int_vars[0], 2147483647);
  EXPECT_TRUE(std::isnan(vm.float_vars[1]));
  EXPECT_EQ(vm.int_vars[1], 0);
  EXPECT_EQ(vm.int_vars[2], std::numeric_limits<std::int32_t>::min());
}

// The counter is an operand inside the script and goes 3, 2, 1, 0. The loop jumps back while the
// result is above 0, so the body runs three times.
TEST(AnmVm, ALoopOnALiteralCounterJumpsTwiceAndLeavesZeroInTheScript) {
  Sprites s;
  AnmAsm a;
  a.label("top").op(39, {ivar(0), ai(1)});
  const std::uint32_t loop_at = a.here();
  a.op(5, {ai(3), at_label("top"), ai(0)}).op(2);
  s.load({a.code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.int_vars[0], 3);
  // The first operand follows the 8-byte header of the loop instruction.
  EXPECT_EQ(word_at(s.code(), loop_at + 8), 0);
  // A second pass decrements the stored 0 to −1 and falls through at once.
  AnmVm again = s.start();
  EXPECT_EQ(again.int_vars[0], 1);
  EXPECT_EQ(word_at(s.code(), loop_at + 8), -1);
}

// Op 39 adds 5 to its own first operand, so the stored 10 becomes 15 in the first start and 20 in
// the second. The copied manager must keep 10, as the first write separates the two.
TEST(AnmVm, ArithmeticOnALiteralAccumulatesIntoTheSharedScript) {
  Sprites s;
  s.load({AnmAsm().op(39, {ai(10), ai(5)}).op(37, {ivar(3), ai(0)}).op(2).end().code()});
  const auto cleared = s.code();
  AnmManager copy = s.anm;  // another holder, as a cloned World is
  s.start();
  AnmVm second = s.start();
  EXPECT_EQ(word_at(s.code(), 8), 20);
  EXPECT_EQ(*anm_script_code(copy, 0, 0), cleared);
  EXPECT_EQ(second.int_vars[3], 0);
}

// Only the integer divisions give 0; a float divided by zero is infinite. Remainders take the sign
// of the dividend, so −7 by 2 leaves −1 and −7.5 by 2 leaves −1.5, and the integer sum past the
// maximum wraps to the minimum.
TEST(AnmVm, DivisionByZeroAndTheOverflowingQuotientGiveZero) {
  Sprites s;
  s.load({AnmAsm()
              .op(55, {ivar(0), ai(7), ai(0)})
              .op(55, {ivar(1), ai(std::numeric_limits<std::int32_t>::min()), ai(-1)})
              .op(57, {ivar(2), ai(-7), ai(2)})
              .op(56, {fvar(0), af(1.0f), af(0.0f)})
              .op(58, {fvar(1), af(-7.5f), af(2.0f)})
              .op(49, {ivar(3), ai(std::numeric_limits<std::int32_t>::max()), ai(1)})
              .end()
              .code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.int_vars[0], 0);
  EXPECT_EQ(vm.int_vars[1], 0);
  EXPECT_EQ(vm.int_vars[2], -1);
  EXPECT_TRUE(std::isinf(vm.float_vars[0]));
  EXPECT_FLOAT_EQ(vm.float_vars[1], -1.5f);
  EXPECT_EQ(vm.int_vars[3], std::numeric_limits<std::int32_t>::min());
}

// The number of draws matters as much as the value, because every later random number depends on
// it. A range of 1 can only give 0 but still draws twice.
TEST(AnmVm, RandomNumbersDrawTwiceUnlessTheRangeIsZero) {
  Sprites s;
  s.load({AnmAsm().op(59, {ivar(0), ai(0)}).end().code(), AnmAsm().op(59, {ivar(0), ai(1)}).end().code()});
  s.rng.state = 1234;
  AnmVm none = s.start(0);
  EXPECT_EQ(s.rng.total_calls, 0u);
  EXPECT_EQ(none.int_vars[0], 0);
  AnmVm one = s.start(1);
  EXPECT_EQ(s.rng.total_calls, 2u);
  EXPECT_EQ(one.int_vars[0], 0);
}

// The move takes 4 frames and the start counts as the first, so x is 10 / 4 = 2.5 there, and three
// more runs reach the end exactly. The scale change lasts one frame and is complete at once.
TEST(AnmVm, InterpolationsReachTheirEndsOnTime) {
  Sprites s;
  s.load({AnmAsm().op(17, {af(10), af(20), af(0), ai(4)}).op(29, {af(3), af(3), ai(1)}).op(15, {ai(0), ai(0)}).op(20).code()});
  AnmVm vm = s.start();
  EXPECT_FLOAT_EQ(vm.pos.x, 2.5f);  // t = 1/4 in the starting frame
  EXPECT_EQ(vm.scale, (Vec2f{3, 3}));
  EXPECT_EQ(vm_alpha(vm), 255);  // a 0-frame fade never starts
  for (int k = 0; k < 3; ++k) s.run(vm);
  EXPECT_EQ(vm.pos, (Vec3f{10, 20, 0}));
  EXPECT_LT(vm.channel_ends[0].current, 1);
}

// The jump leads back to itself at time 0 and would keep the frame from ending. The run breaks off
// but leaves the machine running, at the same instruction.
TEST(AnmVm, ASpinOnTheSpotIsCutShortEveryFrame) {
  Sprites s;
  s.load({AnmAsm().label("spin").op(4, {at_label("spin"), ai(0)}).code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.running, 1u);
  EXPECT_FALSE(s.run(vm));
  EXPECT_EQ(vm.ip, 0u);
}

// The jump itself is carried out; the machine stops when it next has to read an instruction at a
// place the code doesn't have.
TEST(AnmVm, AJumpOutsideTheCodeStopsAtTheNextFetch) {
  Sprites s;
  s.load({AnmAsm().op(4, {ai(100000), ai(0)}).code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.running, 0u);
}

// Slot 25 is out of range and slot 3 is empty. The tag and position are filled beforehand to show
// that a failed start clears them.
TEST(AnmVm, AFailedStartLeavesTheVmEmptyAndASuccessfulOneKeepsTheOwnerTag) {
  Sprites s;
  s.load({AnmAsm().op(2).code()});
  for (std::uint64_t slot : {std::uint64_t{25}, std::uint64_t{3}}) {
    AnmVm vm;
    vm.owner_tag = 9;
    vm.pos = Vec3f{1, 2, 3};
    start_anm_vm(s.anm, s.rng, vm, slot, 0);
    EXPECT_FALSE(vm.script);
    EXPECT_EQ(vm.owner_tag, 0);
    EXPECT_EQ(vm.flags, 0u);
    EXPECT_EQ(vm.scale, (Vec2f{0, 0}));
    EXPECT_EQ(vm.pos, (Vec3f{}));
    EXPECT_EQ(vm.time, kFreshClock);
  }
  AnmVm vm;
  vm.owner_tag = 9;
  start_anm_vm(s.anm, s.rng, vm, 0, 0);
  EXPECT_EQ(vm.owner_tag, 9);
  EXPECT_TRUE(vm.script);
}

TEST(AnmVm, TheMatrixScalesBySpriteSizeOver256AndClearsTheChangeBits) {
  Sprites s;
  s.load({AnmAsm().op(3, {ai(0)}).op(7, {af(2), af(1)}).op(20).code()});
  AnmVm vm = s.start();
  // With 4 as the last argument the matrix stays the identity; 5 builds it. The sprite is 32 × 16
  // with scale (2, 1), which gives 64 / 256 = 0.25 and 16 / 256 = 0.0625.
  update_vm_matrix(s.anm, vm, 4);
  EXPECT_EQ(vm.matrix, kIdentityMat4);
  update_vm_matrix(s.anm, vm, 5);
  EXPECT_EQ(vm.matrix, (Mat4{0.25f, 0, 0, 0, 0, 0.0625f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(vm.flags & (anm_flag::kRotationChanged | anm_flag::kScaleChanged), 0u);
  vm.rotation.z = kPi / 2;
  // The rotation is written directly, without an instruction, so the test sets the change bit
  // itself. A quarter turn moves the two factors off the diagonal, the second with its sign
  // reversed.
  vm.flags |= anm_flag::kRotationChanged;
  update_vm_matrix(s.anm, vm, 5);
  EXPECT_NEAR(vm.matrix[0], 0, 1e-6);
  EXPECT_NEAR(vm.matrix[1], 0.25f, 1e-6);
  EXPECT_NEAR(vm.matrix[4], -0.0625f, 1e-6);
}

// The clock stays at 0 during the wait, so the next instruction, also at time 0, is still due when
// the wait ends in the third run after the start.
TEST(AnmVm, AWaitHoldsTheClockUntilItsCountdownEnds) {
  Sprites s;
  s.load({AnmAsm().op(79, {ai(3)}).op(8, {ai(1)}).end().code()});
  AnmVm vm = s.start();
  EXPECT_EQ(vm.time.current, 0);
  s.run(vm);
  s.run(vm);
  EXPECT_EQ(vm_alpha(vm), 255);
  s.run(vm);
  EXPECT_EQ(vm_alpha(vm), 1);
}

// Op 20 holds the clock, so an ordinary frame would leave it at t; with extra_step set it ends at
// t − 1.
TEST(AnmVm, TheExtraStepTakesOneMoreFrameOffAHeldClock) {
  Sprites s;
  s.load({AnmAsm().op(20).code()});
  AnmVm vm = s.start();
  const std::int32_t t = vm.time.current;
  s.anm.extra_step = 1;
  s.run(vm);
  EXPECT_EQ(vm.time.current, t - 1);
}

}  // namespace
