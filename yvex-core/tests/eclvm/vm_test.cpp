// The run of one thread: times, waits, difficulty masks, interrupts, calls and returns, the
// after-loop steps and the per-run cap.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <utility>
#include <vector>

#include "yvex/log.hpp"
#include "ecl_words.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

using tk::one_sub;

// op 6: local i := v
tk::EclInstrSpec set_local(std::int32_t time, std::int32_t i, std::int32_t v) {
  return ecl_op(time, 6, {10000 + i, v}, 0b1);
}

TEST(EclVm, AnInstructionWhoseTimeHasPassedBlocksTheRestOfItsSub) {
  auto h = one_sub({set_local(5, 0, 1), set_local(3, 1, 2), set_local(10, 2, 3)});
  for (int f = 0; f < 20; ++f) h->run_main();
  EXPECT_EQ(local_i(*h, 0), 1);
  EXPECT_EQ(local_i(*h, 1), 0);
  EXPECT_EQ(local_i(*h, 2), 0);
  EXPECT_EQ(h->enemy.ecl.frame.clock.current, 20);
}

TEST(EclVm, AWaitOfNAtTimeTRunsTheNextInstructionNFramesLaterWithTheClockAtT) {
  auto h = one_sub({ecl_op(2, 2, {3}), set_local(2, 0, 7)});
  std::vector<std::int32_t> clocks;
  int ran_at = -1;
  for (int f = 0; f < 8; ++f) {
    h->run_main();
    clocks.push_back(h->enemy.ecl.frame.clock.current);
    if (ran_at < 0 && local_i(*h, 0) == 7) ran_at = f;
  }
  EXPECT_EQ(ran_at, 5);
  EXPECT_EQ(clocks, (std::vector<std::int32_t>{1, 2, 2, 2, 2, 3, 4, 5}));
}

TEST(EclVm, ASlowGameSpeedStretchesAWaitAndTheExtraStepTakesAFrameMore) {
  auto h = one_sub({ecl_op(0, 2, {2}), set_local(0, 0, 7)});
  h->state->anm_manager.time_scale = 0.5f;
  int frames = 0;
  while (local_i(*h, 0) != 7 && frames < 20) {
    h->run_main();
    ++frames;
  }
  EXPECT_EQ(frames, 4);

  auto x = one_sub({ecl_op(0, 2, {5}), set_local(0, 0, 7)});
  x->run_main();
  x->state->anm_manager.extra_step = 1;
  x->run_main();
  EXPECT_EQ(x->enemy.ecl.frame.wait.current, 2);
  EXPECT_EQ(x->enemy.ecl.frame.wait.previous, -999);
  EXPECT_EQ(x->enemy.ecl.frame.clock.current, -1);
}

TEST(EclVm, DifficultyMasksSelectInstructions) {
  struct Case {
    std::int32_t difficulty;
    std::uint8_t extra_bits;
    std::uint8_t mask;
    bool runs;
  };
  const Case cases[] = {
      {4, 0, 0x0F, true},  {4, 0, 0x07, false}, {4, 0, 0xFF, true},  {4, 0, 0x10, false},
      {2, 0, 0x04, true},  {2, 0, 0x0B, false}, {0, 0x20, 0x01, false}, {0, 0x20, 0x21, true},
      {-1, 0, 0x80, true}, {7, 0, 0x0F, true},
  };
  for (const Case& c : cases) {
    auto in = set_local(0, 0, 1);
    in.difficulty_mask = c.mask;
    auto h = one_sub({in}, c.difficulty);
    h->enemy.extra_difficulty_bits = c.extra_bits;
    h->run_main();
    EXPECT_EQ(local_i(*h, 0) == 1, c.runs) << "difficulty " << c.difficulty << " mask " << int(c.mask);
  }
}

TEST(EclVm, AnInterruptToSubMinusOneStillSkipsAndDeepens) {
  auto h = one_sub({set_local(0, 0, 1), set_local(0, 1, 2)});
  h->enemy.interrupt_subs[3] = -1;
  h->enemy.pending_interrupt = 3;
  h->run_main();
  EXPECT_EQ(local_i(*h, 0), 0);
  EXPECT_EQ(local_i(*h, 1), 2);
  EXPECT_EQ(h->enemy.ecl.depth, 1u);
  EXPECT_EQ(h->enemy.ecl.frame.sub, 0);
  EXPECT_EQ(h->enemy.ecl.call_stack.size(), 16u);
}

TEST(EclVm, AnInterruptRestartsTheThreadAtItsSubAndItsReturnResumesAfterTheSkippedInstruction) {
  tk::EclFileSpec s;
  s.subs = {{set_local(0, 0, 1), set_local(0, 1, 2)}, {ecl_op(0, 6, {10008, 3}, 0b1), ecl_op(0, 53, {})}};
  auto h = tk::make_ecl_harness(s);
  h->enemy.interrupt_subs[5] = 1;
  h->enemy.pending_interrupt = 5;
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 3);
  EXPECT_EQ(local_i(*h, 0), 0);  // skipped
  EXPECT_EQ(local_i(*h, 1), 2);  // after the return
  EXPECT_EQ(h->enemy.ecl.depth, 0u);

  // An index above 31 selects sub 0 itself.
  auto k = tk::make_ecl_harness(s);
  k->enemy.interrupt_subs[8] = 1;
  k->enemy.pending_interrupt = 40;
  k->run_main();
  EXPECT_EQ(k->enemy.ecl_ints[0], 0);
  EXPECT_EQ(local_i(*k, 0), 1);
  EXPECT_EQ(k->enemy.ecl.depth, 1u);
}

TEST(EclVm, AReturnAtDepthZeroEndsAnExtraThreadAndParksTheMainOne) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 135, {0, 1}), ecl_op(0, 53, {}), set_local(0, 0, 1)}, {ecl_op(0, 53, {})}};
  auto h = tk::make_ecl_harness(s);
  h->run_frame();
  EXPECT_FALSE(h->enemy.extra_threads[0]);
  EXPECT_EQ(h->enemy.ecl.depth, 0u);
  const std::uint64_t parked = h->enemy.ecl.frame.offset;
  for (int f = 0; f < 3; ++f) h->run_frame();
  EXPECT_EQ(h->enemy.ecl.frame.offset, parked);
  EXPECT_EQ(local_i(*h, 0), 0);

  EclVm thread = new_ecl_thread(h->manager, 1, {});
  Sys sys = h->sys();
  EclContext ctx{h->manager, h->state->anm_manager, h->enemy, sys, 0, 0};
  h->enemy.thread_running = 1;
  EXPECT_EQ(run_ecl_vm(ctx, thread), kEclRunThreadEnd);
}

TEST(EclVm, TheSixteenthNestedReturnFrameIsLost) {
  // Sub k calls sub k + 1, then adds bit k to ecl_ints[0] and returns; sub 16 returns at once.
  tk::EclFileSpec s;
  for (std::int32_t k = 0; k < 16; ++k) {
    s.subs.push_back({ecl_op(0, 52, {k + 1}), ecl_op(0, 10, {10008, 1 << k}, 0b1), ecl_op(0, 53, {})});
  }
  s.subs.push_back({ecl_op(0, 53, {})});
  auto h = tk::make_ecl_harness(s);
  h->run_main();
  EXPECT_EQ(h->enemy.ecl_ints[0], 0x7FFF);
  EXPECT_EQ(h->enemy.ecl.depth, 0u);
}

TEST(EclVm, CallsCopyTheGlobalsAndReturnsRestoreTheWholeFrame) {
  tk::EclFileSpec s;
  s.subs = {{set_local(0, 0, 5), ecl_op(0, 52, {1}), set_local(0, 1, 6)}, {set_local(0, 0, 9), ecl_op(0, 53, {})}};
  auto h = tk::make_ecl_harness(s);
  h->manager.ecl_globals[0] = 77;
  h->run_main();
  EXPECT_EQ(local_i(*h, 0), 5);
  EXPECT_EQ(local_i(*h, 1), 6);
  EXPECT_EQ(local_i(*h, 22), 0);  // restored with the caller's frame
  EXPECT_EQ(h->enemy.ecl.call_stack[0].locals[0], 5u);
}

TEST(EclVm, FlagBit26KeepsNoCallFrames) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 52, {1}), set_local(0, 1, 6)}, {set_local(0, 0, 9), ecl_op(0, 53, {})}};
  auto h = tk::make_ecl_harness(s);
  h->enemy.flags |= enemy_flag::kNoCallFrames;
  h->run_main();
  EXPECT_EQ(local_i(*h, 0), 9);
  EXPECT_EQ(local_i(*h, 1), 0);
  EXPECT_TRUE(h->enemy.ecl.call_stack.empty());
}

TEST(EclVm, ADeadEnemysClockRunsButItsChannelsStandStill) {
  auto h = one_sub({ecl_op(0, 36, {tk::ecl_f32(10016.0f), 10, 0, 0, tk::ecl_f32(0.0f), tk::ecl_f32(10.0f), 0, 0})});
  h->enemy.life = 0;
  for (int f = 0; f < 3; ++f) h->run_main();
  EXPECT_EQ(h->enemy.ecl.frame.clock.current, 3);
  EXPECT_EQ(h->enemy.ecl.frame.locals[8], 0u);
  EXPECT_EQ(h->enemy.ecl.frame.channels[0].clock.current, 0);
  h->enemy.life = 1;
  h->run_main();
  EXPECT_EQ(std::bit_cast<float>(h->enemy.ecl.frame.locals[8]), 1.0f);
}

TEST(EclVm, AJumpOntoItselfIsCappedWithAWarning) {
  std::vector<std::string> warnings;
  // The writer holds `warnings` by reference: it is put back before the vector goes.
  auto previous =
      yvex::set_log_writer([&](yvex::LogLevel, std::string_view, std::string_view text) { warnings.emplace_back(text); });
  yvex::set_log_filter("warn");
  auto h = one_sub({ecl_op(0, 4, {0, 0})});
  h->run_main();
  yvex::set_log_filter("off");
  yvex::set_log_writer(previous);
  EXPECT_EQ(h->enemy.ecl.frame.clock.current, 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("65536"), std::string::npos);
}

TEST(EclVm, BrokenHeadersStopTheThreadForTheFrame) {
  // A size of 0x8000 or more, a jump past the end and a jump before the start.
  auto big = set_local(0, 0, 1);
  big.size = 0x8000;
  for (auto first : {big, ecl_op(0, 4, {0, 100000}), ecl_op(0, 4, {0, -100000})}) {
    auto h = one_sub({first, set_local(0, 1, 1)});
    for (int f = 0; f < 3; ++f) h->run_main();
    EXPECT_EQ(local_i(*h, 1), 0);
    EXPECT_EQ(h->enemy.ecl.frame.clock.current, 3);
  }
}

TEST(EclVm, CallsAndReturnsAllocateOnlyAtTheFirstPush) {
  tk::EclFileSpec s;
  s.subs = {{ecl_op(0, 52, {1}), ecl_op(0, 4, {-1, -16})}, {ecl_op(0, 53, {})}};
  auto h = tk::make_ecl_harness(s);
  h->run_main();
  const EclFrame* stack = h->enemy.ecl.call_stack.data();
  for (int f = 0; f < 5; ++f) h->run_main();
  EXPECT_EQ(h->enemy.ecl.call_stack.data(), stack);
  EXPECT_EQ(h->enemy.ecl.call_stack.size(), 16u);
}

// The run takes integer instructions over the locals I0..I7 and literals on a path of its own;
// over any other variable (here the enemy's own integers) they go through their handlers.
// Both must compute the same, edge cases of the division and every relation included.
TEST(EclVm, IntegerInstructionsOverLocalsComputeAsOverOtherVariables) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::pair<std::int32_t, std::int32_t> operands[] = {{7, 0}, {kMin, -1}, {-7, 2}, {0x7FFFFFFF, 1}, {5, 5}, {-3, 4}};
  // Operands in I0, I1 (first = 10000) or in the enemy's integers 0 and 1 (first = 10008);
  // the result always in I2, which the other run never names as an operand.
  const auto run = [](std::vector<tk::EclInstrSpec> body, std::int32_t first, std::int32_t a, std::int32_t b) {
    std::vector<tk::EclInstrSpec> sub{ecl_op(0, 6, {first, a}, 0b1), ecl_op(0, 6, {first + 1, b}, 0b1)};
    sub.insert(sub.end(), body.begin(), body.end());
    auto h = one_sub(sub);
    h->run_main();
    return std::array<std::int32_t, 2>{local_i(*h, 2), local_i(*h, 3)};
  };
  for (const auto& operand : operands) {
    // Plain names, not a structured binding: clang 14 cannot capture those in a lambda.
    const std::int32_t a = operand.first, b = operand.second;
    for (std::uint16_t k = 0; k < 5; ++k) {
      const auto binary = [&](std::int32_t first) {
        return run({ecl_op(0, static_cast<std::uint16_t>(20 + k), {10002, first, first + 1}, 0b111)}, first, a, b);
      };
      EXPECT_EQ(binary(10000), binary(10008)) << "op " << 20 + k << " on " << a << ", " << b;
      // In place: I2 := a, then I2 op= the second operand.
      const auto in_place = [&](std::int32_t first) {
        return run({ecl_op(0, 6, {10002, first}, 0b11), ecl_op(0, static_cast<std::uint16_t>(10 + k), {10002, first + 1}, 0b11)},
                   first, a, b);
      };
      EXPECT_EQ(in_place(10000), in_place(10008)) << "op " << 10 + k << " on " << a << ", " << b;
    }
    for (std::uint16_t op = 40; op <= 50; op += 2) {
      // A jump over "I2 := 1" (20 bytes) to "I3 := 1" at time 0, its delta and time in
      // variables of the same kind (I4, I5 or the enemy's integers 4, 5).
      const auto jump = [&](std::int32_t first) {
        return run({ecl_op(0, 6, {first + 4, 28 + 20}, 0b1), ecl_op(0, 6, {first + 5, 0}, 0b1),
                    ecl_op(0, op, {first, first + 1, first + 5, first + 4}, 0b1111), set_local(0, 2, 1), set_local(0, 3, 1)},
                   first, a, b);
      };
      EXPECT_EQ(jump(10000), jump(10008)) << "op " << op << " on " << a << ", " << b;
    }
  }
}

}  // namespace
}  // namespace yvex_core
