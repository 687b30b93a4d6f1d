// The ECL machine's costs: a 1,000-instruction loop of arithmetic, compares and jumps run by
// the machine against a plain switch over the same decoded instructions, 480 waiting threads
// in one frame, and the allocations of a frame of calls and returns after the first push.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "yvex_formats/ecl.hpp"
#include "yvex_testkit/ecl_thread.hpp"

#include "alloc_counter.hpp"
#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

namespace tk = yvex_testkit;
namespace yc = yvex_core;
using tk::ecl_op;

constexpr int kIterations = 250;
// Four instructions per pass, plus the first assignment and the closing jump: 2 + 4 × 250 = 1,002.
constexpr double kInstructionsPerFrame = 2 + 4 * kIterations;

// i := 0; do { i += 1; j := i * 3; j %= 7 } while (i < 250); then wait for the next frame.
tk::EclFileSpec arithmetic_loop() {
  tk::EclFileSpec s;
  // Jumps count bytes back from the jumping instruction, which takes 12 bytes plus 4 per operand:
  // 20 + 24 + 20 = 64 leads to the addition, 112 to the start. Adding or removing an instruction
  // changes these offsets. Bit n of the mask marks operand n as a variable, so 0b11 leaves the 3 a
  // literal.
  s.subs = {{ecl_op(0, 6, {10000, 0}, 0b1), ecl_op(0, 10, {10000, 1}, 0b1), ecl_op(0, 22, {10001, 10000, 3}, 0b11),
             ecl_op(0, 14, {10001, 7}, 0b1), ecl_op(0, 44, {10000, kIterations, 0, -64}, 0b1),
             ecl_op(0, 4, {-1, -112})}};
  return s;
}

struct Decoded {
  std::uint16_t opcode;
  std::uint16_t mask;
  std::int32_t args[4];
  std::uint16_t size;
};

// The same instructions decoded once and run by a switch over a plain local array.
std::int64_t run_switch(const std::vector<Decoded>& code, std::int32_t* vars) {
  std::int64_t executed = 0;
  std::size_t pc = 0;
  auto value = [&](const Decoded& d, int i) {
    // For operands {10001, 10000, 3} with mask 0b11, operand 1 reads `vars[0]` and operand 2 is
    // the plain 3.
    return (d.mask >> i & 1) ? vars[d.args[i] - 10000] : d.args[i];
  };
  for (;;) {
    const Decoded& d = code[pc];
    ++executed;
    switch (d.opcode) {
      case 6: vars[d.args[0] - 10000] = value(d, 1); ++pc; break;
      case 10: vars[d.args[0] - 10000] += value(d, 1); ++pc; break;
      case 14: vars[d.args[0] - 10000] %= value(d, 1); ++pc; break;
      case 22: vars[d.args[0] - 10000] = value(d, 1) * value(d, 2); ++pc; break;
      // The target is fixed at index 1, the addition in `arithmetic_loop`, so this switch fits
      // that script alone. At 250 the compare fails and control falls through to the closing jump.
      case 44: pc = value(d, 0) < value(d, 1) ? 1 : pc + 1; break;
      // The closing jump, opcode 4, ends the run here. It has been counted by then, so the total
      // is 1,002, as in the machine's frame.
      default: return executed;
    }
  }
}

// Walks sub 0 from its start offset, moving on by each instruction's own size, until the 0xFFFF
// opcode or until nothing more can be read.
std::vector<Decoded> decode(const yc::EnemyManager& m) {
  std::vector<Decoded> out;
  const auto bytes = std::span<const std::uint8_t>(m.ecl_file->data);
  std::uint64_t at = m.ecl_file->subs[0];
  while (const auto in = yvex_formats::read_ecl_instruction(bytes, at)) {
    if (in->opcode == 0xFFFF) break;
    Decoded d{in->opcode, in->param_mask, {}, in->size};
    for (std::uint32_t i = 0; i < 4; ++i) d.args[i] = yvex_formats::ecl_operand(bytes, *in, i).value;
    out.push_back(d);
    at += in->size;
  }
  return out;
}

double switch_ns_per_instruction(const std::vector<Decoded>& code) {
  std::int32_t vars[4] = {};
  std::int64_t executed = 0;
  const auto start = std::chrono::steady_clock::now();
  // 2,000 runs make 2,004,000 instructions, enough to make the cost of two clock readings
  // negligible. The script's first instruction resets its counter, so `vars` can be reused.
  for (int rep = 0; rep < 2000; ++rep) {
    executed += run_switch(code, vars);
    benchmark::DoNotOptimize(vars);
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return ns / static_cast<double>(executed);
}

void BM_EclArithmeticLoopFrame(benchmark::State& st) {
  auto h = tk::make_ecl_harness(arithmetic_loop());
  const double reference = switch_ns_per_instruction(decode(h->manager));
  // One frame before the clock starts, so the thread's first run is not in the average.
  h->run_main();
  const auto start = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  for (auto _ : st) {
    h->run_main();
    ++frames;
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  // Relies on each `run_main` being exactly one frame of the loop: 1,000 frames in 5,010,000 ns
  // give 5 ns per instruction.
  const double per = ns / (static_cast<double>(frames) * kInstructionsPerFrame);
  st.counters["ns/insn"] = per;
  st.counters["switch ns/insn"] = reference;
  st.counters["vs switch"] = per / reference;
}
BENCHMARK(BM_EclArithmeticLoopFrame);

// Registered on its own so that the summary in `program_main` can set its time against the
// machine's by name.
void BM_EclPlainSwitchSameLoop(benchmark::State& st) {
  auto h = tk::make_ecl_harness(arithmetic_loop());
  const std::vector<Decoded> code = decode(h->manager);
  std::int32_t vars[4] = {};
  for (auto _ : st) {
    benchmark::DoNotOptimize(run_switch(code, vars));
    benchmark::DoNotOptimize(vars);
  }
  // This flag multiplies by the iterations and divides by the time, turning instructions per frame
  // into instructions per second.
  st.counters["insn/s"] = benchmark::Counter(kInstructionsPerFrame, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EclPlainSwitchSameLoop);

void BM_Ecl480WaitingThreadsFrame(benchmark::State& st) {
  tk::EclFileSpec s;
  // The wait of 1 << 30 outlasts any run, so the second instruction is never reached.
  s.subs = {{ecl_op(0, 2, {1 << 30}), ecl_op(0, 0, {})}};
  auto h = tk::make_ecl_harness(s);
  // Copies of one enemy, each with its own thread state, so running one does not advance another.
  std::vector<yc::Enemy> enemies(480, h->enemy);
  yc::Sys sys = h->sys();
  for (auto _ : st) {
    for (std::size_t i = 0; i < enemies.size(); ++i) {
      yc::EclContext ctx{h->manager, h->state->anm_manager, enemies[i], sys, static_cast<std::uint16_t>(i), 0};
      benchmark::DoNotOptimize(yc::run_ecl_vm(ctx, enemies[i].ecl));
    }
  }
  st.counters["threads"] = 480;
}
BENCHMARK(BM_Ecl480WaitingThreadsFrame)->Unit(benchmark::kMicrosecond);

// Calls, returns and an interrupt every frame, after the first push made the stack.
void BM_EclCallsAndInterruptsFrame(benchmark::State& st) {
  tk::EclFileSpec s;
  // Sub 0 calls sub 1, raises interrupt 0 and jumps back over those two 16-byte instructions; sub
  // 1 only returns.
  s.subs = {{ecl_op(0, 52, {1}), ecl_op(0, 125, {0}), ecl_op(0, 4, {-1, -32})}, {ecl_op(0, 53, {})}};
  auto h = tk::make_ecl_harness(s);
  h->enemy.interrupt_subs[0] = 1;
  // Makes the first push, and with it the stack's allocation, before the counter on the next line
  // takes its starting value. In the other order that allocation would be counted.
  h->run_main();
  bench_alloc::Counter allocs(st);
  for (auto _ : st) h->run_main();
}
BENCHMARK(BM_EclCallsAndInterruptsFrame);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    // One iteration of each is one frame of the same 1,002 instructions.
    r.print_time_ratio("BM_EclArithmeticLoopFrame", "BM_EclPlainSwitchSameLoop", 3.0, "ECL instruction against the plain switch");
  });
}
YVEX_BENCH_MAIN(program_main);
