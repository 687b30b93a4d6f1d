// Control-flow instructions: counted and conditional loops, interrupts raised by scripts,
// boss calls, extra threads, native callback settings and clock skips.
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

using tk::one_sub;

tk::EclInstrSpec inc_int0(std::int32_t time = 0) { return ecl_op(time, 30, {10008}, 0b1); }

TEST(EclFlow, ALiteralCountRunsItsBodyNTimesAndLeavesZeroForLaterEnemies) {
  // body: ecl_ints[0] += 1; loop back over it (16 bytes) while the count stays above 0.
  auto h = one_sub({inc_int0(), ecl_op(0, 5, {0, -16, 3}), ecl_op(0, 0, {})});
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 3);
  const std::uint64_t count_at = h->manager.ecl_file->subs[0] + 16 + 12 + 8;
  const auto& bytes = h->manager.ecl_file->data;
  EXPECT_EQ(bytes[count_at], 0);

  // The next enemy on the same sub falls through at once.
  Enemy next = clone_enemy(*h->manager.template_enemy);
  start_ecl_sub(h->manager, next.ecl, 0);
  h->enemy = std::move(next);
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 1);
}

TEST(EclFlow, AVariableCountCountsInItsVariable) {
  auto h = one_sub({ecl_op(0, 6, {10001, 4}, 0b1), inc_int0(), ecl_op(0, 5, {0, -16, 10001}, 0b100)});
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 4);
  EXPECT_EQ(local_i(*h, 1), 0);
}

TEST(EclFlow, ConditionalJumps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::uint16_t op;
    std::int32_t a, b;
    bool jumps;
  };
  const Case cases[] = {
      {40, 3, 3, true},  {42, 3, 3, false}, {44, -1, 0, true}, {46, 2, 2, true},
      {48, -5, 4, false}, {50, 4, 4, true},
      {41, tk::ecl_f32(nan), tk::ecl_f32(1.0f), false}, {43, tk::ecl_f32(nan), tk::ecl_f32(1.0f), true},
      {45, tk::ecl_f32(1.0f), tk::ecl_f32(nan), false}, {47, tk::ecl_f32(nan), tk::ecl_f32(nan), false},
      {49, tk::ecl_f32(1.0f), tk::ecl_f32(nan), true},  {51, tk::ecl_f32(nan), tk::ecl_f32(1.0f), true},
      {45, tk::ecl_f32(-1.0f), tk::ecl_f32(0.5f), true},
  };
  for (const Case& c : cases) {
    // A jump skips the instruction after it (28 + 16 bytes ahead).
    auto h = one_sub({ecl_op(0, c.op, {c.a, c.b, 0, 28 + 16}), inc_int0(), ecl_op(0, 0, {})});
    h->run_main();
    EXPECT_EQ(h->enemy.ecl_ints[0] == 0, c.jumps) << "op " << c.op;
  }
}

TEST(EclFlow, AJumpSetsTheClockToItsTime) {
  auto h = one_sub({ecl_op(0, 4, {10, 16}), inc_int0(5), inc_int0(10)});
  for (int f = 0; f < 4; ++f) h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 0);  // the target's time 5 lies before the clock
  EXPECT_EQ(h->enemy.ecl.frame.clock.current, 14);
}

TEST(EclFlow, SkippingTimeBlocksThePassedInstructions) {
  auto h = one_sub({ecl_op(0, 146, {3}), inc_int0(2), inc_int0(5)});
  for (int f = 0; f < 10; ++f) h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 0);
  auto k = one_sub({ecl_op(0, 146, {3}), inc_int0(4)});
  for (int f = 0; f < 10; ++f) k->run_main();
  EXPECT_EQ(k->enemy.ecl_ints[0], 1);
}

TEST(EclFlow, AScriptInterruptIsServicedAtOnceAndANegativeOneGoesOn) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 126, {1, 2}), ecl_op(0, 125, {2}), inc_int0()}, {ecl_op(0, 6, {10009, 7}, 0b1), ecl_op(0, 53, {})}};
  auto h = tk::make_ecl_harness(s);
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[1], 7);
  EXPECT_EQ(h->enemy.ecl_ints[0], 1);  // the return resumed after op 125
  EXPECT_EQ(h->enemy.ecl.depth, 0u);

  auto n = one_sub({ecl_op(0, 125, {-4}), inc_int0()});
  n->run_main();
  EXPECT_EQ(n->enemy.ecl_ints[0], 1);
  EXPECT_EQ(n->enemy.ecl.depth, 0u);
  EXPECT_EQ(n->enemy.pending_interrupt, -4);
}

TEST(EclFlow, InterruptSubIndexesOutsideTheTableAreIgnored) {
  auto h = one_sub({ecl_op(0, 126, {9, 32}), ecl_op(0, 126, {9, -1}), ecl_op(0, 126, {9, 31})});
  h->run_main();
  EXPECT_EQ(h->enemy.interrupt_subs[31], 9);
  EXPECT_EQ(h->enemy.interrupt_subs[0], 0);
}

// While an extra thread runs, an interrupt restarts the main thread at its sub and leaves the
// skip and the saved main frame on the extra thread.
TEST(EclFlow, AnInterruptDuringAnExtraThreadSplitsBetweenTheThreads) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 135, {0, 1}), inc_int0(5)},
            {ecl_op(0, 6, {10000, 1}, 0b1), ecl_op(0, 6, {10001, 2}, 0b1)},
            {ecl_op(0, 6, {10010, 9}, 0b1)}};
  auto h = tk::make_ecl_harness(s);
  h->enemy.interrupt_subs[4] = 2;
  h->run_main();  // starts the thread; the main thread waits for time 5
  ASSERT_TRUE(h->enemy.extra_threads[0]);
  h->enemy.pending_interrupt = 4;
  Sys sys = h->sys();
  EclContext ctx{h->manager, h->state->anm_manager, h->enemy, sys, 0, 0};
  EclVm thread = std::move(*h->enemy.extra_threads[0].take());
  h->enemy.thread_running = 1;
  run_ecl_vm(ctx, thread);
  h->enemy.thread_running = 0;
  EXPECT_EQ(h->enemy.ecl.frame.sub, 2);
  EXPECT_EQ(h->enemy.ecl.frame.offset, h->manager.ecl_file->subs[2]);
  EXPECT_EQ(thread.depth, 1u);
  EXPECT_EQ(thread.call_stack[0].sub, 0);  // the main thread's frame
  EXPECT_EQ(static_cast<std::int32_t>(thread.frame.locals[0]), 0);  // skipped
  EXPECT_EQ(static_cast<std::int32_t>(thread.frame.locals[1]), 2);
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[2], 9);
}

TEST(EclFlow, ExtraThreadsStartStopAndReplaceThemselves) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 6, {10003, 42}, 0b1), ecl_op(0, 135, {1, 1}), ecl_op(0, 135, {4, 1}), ecl_op(0, 135, {-1, 1})},
            {inc_int0(), ecl_op(1, 135, {1, 2}), ecl_op(1, 0, {})},
            {ecl_op(0, 135, {1, -1}), ecl_op(0, 31, {10008}, 0b1)}};
  auto h = tk::make_ecl_harness(s);
  h->run_frame();
  ASSERT_TRUE(h->enemy.extra_threads[1]);
  EXPECT_EQ(h->enemy.extra_threads[1]->frame.locals[3], 42u);  // copied from the creator
  EXPECT_FALSE(h->enemy.extra_threads[0]);
  EXPECT_EQ(h->enemy.ecl_ints[0], 1);
  h->run_frame();  // thread 1 replaces itself with sub 2
  ASSERT_TRUE(h->enemy.extra_threads[1]);
  EXPECT_EQ(h->enemy.extra_threads[1]->frame.sub, 2);
  h->run_frame();  // sub 2 stops its own thread and still finishes the run
  EXPECT_FALSE(h->enemy.extra_threads[1]);
  EXPECT_EQ(h->enemy.ecl_ints[0], 0);
}

TEST(EclFlow, ThreadChurnWithinOneRunStaysBounded) {
  // A thread that restarts itself at once every instruction, jumping onto itself.
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 135, {0, 1})}, {ecl_op(0, 135, {0, 1}), ecl_op(0, 4, {0, -16})}};
  auto h = tk::make_ecl_harness(s);
  for (int f = 0; f < 3; ++f) h->run_frame();
  EXPECT_TRUE(h->enemy.extra_threads[0]);
}

TEST(EclFlow, NativeCallbackSettings) {
  auto h = one_sub({ecl_op(0, 137, {12, 34}), ecl_op(0, 137, {-7, 1})});
  h->run_main();
  EXPECT_EQ(h->enemy.ecl.frame.native_id, -1);
  EXPECT_EQ(h->enemy.ecl.frame.native_arg, 1);
  auto k = one_sub({ecl_op(0, 137, {12, 34})});
  k->run_main();
  EXPECT_EQ(k->enemy.ecl.frame.native_id, 12);
  EXPECT_EQ(k->enemy.ecl.frame.native_arg, 34);
}

TEST(EclFlow, ABossCallRestartsTheOtherEnemyInTheSub) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 88, {1, 1}), ecl_op(0, 88, {2, 1}), ecl_op(0, 89, {1, 6})}, {inc_int0()}};
  auto h = tk::make_ecl_harness(s);
  h->manager.ecl_globals[3] = 5;
  Enemy& boss = *h->manager.enemies[7];
  boss = clone_enemy(*h->manager.template_enemy);
  start_ecl_sub(h->manager, boss.ecl, 0);
  h->manager.boss_slots[1] = 7;
  h->run_main();
  EXPECT_EQ(boss.ecl.frame.sub, 1);
  EXPECT_EQ(boss.ecl.frame.offset, h->manager.ecl_file->subs[1]);
  EXPECT_EQ(boss.ecl.frame.locals[25], 5u);
  EXPECT_EQ(boss.ecl.depth, 1u);
  EXPECT_EQ(boss.ecl.call_stack[0].offset, h->manager.ecl_file->subs[0] + 20);  // its op 88 skipped
  EXPECT_EQ(boss.pending_interrupt, 6);
}

// On the running enemy itself the call saves a return frame and restarts the clock, but the
// thread goes on after the instruction instead of entering the sub.
TEST(EclFlow, ABossCallOnTheRunningEnemyRestartsItsClockInPlace) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 0, {}), ecl_op(0, 88, {0, 1}), inc_int0(0)}, {ecl_op(0, 6, {10009, 1}, 0b1)}};
  auto h = tk::make_ecl_harness(s);
  h->manager.boss_slots[0] = 0;
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 1);
  EXPECT_EQ(h->enemy.ecl_ints[1], 0);
  EXPECT_EQ(h->enemy.ecl.frame.sub, 1);
  EXPECT_EQ(h->enemy.ecl.depth, 1u);
  EXPECT_EQ(h->enemy.ecl.call_stack[0].offset, h->manager.ecl_file->subs[0] + 12);
}

}  // namespace
}  // namespace yvex_core
