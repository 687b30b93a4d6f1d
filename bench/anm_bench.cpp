// Sprite scripts and sprite emission: 5,000 looping sprites for one frame against bare clock
// ticks, 10,000 rotated sprites emitted against plain quad pushes, and loading a 1024² texture
// against decoding it alone. Each benchmark times its reference in the same run and reports the
// ratio; the sprite frame counts allocations, which must be none.
#include <chrono>

#include <benchmark/benchmark.h>

#include <yvex_core/anmmgr.hpp>
#include <yvex_core/anmvm.hpp>
#include <yvex_core/emit.hpp>
#include <yvex_core/game.hpp>
#include <yvex_formats/anm.hpp>
#include <yvex_testkit/anm_asm.hpp>

#include "alloc_counter.hpp"
#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex_core;
namespace tk = yvex_testkit;
using Clock = std::chrono::steady_clock;

// The sprites and the bare reference clocks are made in this same number, so the reported ratio
// holds per sprite as well as per frame.
constexpr int kVms = 5000;
constexpr int kSprites = 10000;

// Nanoseconds per call of `f`, the best of several batches.
template <class F>
double best_ns(int batch, F&& f) {
  // Above any real time, so the first round always replaces it.
  double best = 1e300;
  // The minimum drops rounds that other load slowed down. `f` runs seven times `batch` in all and
  // so must leave things fit for another call; a batch of 200 that takes 1,000,000 ns gives 5,000
  // ns per call.
  for (int round = 0; round < 7; ++round) {
    const auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) f();
    const auto t1 = Clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / batch);
  }
  return best;
}

// A sprite file built in memory and loaded into slot 0, with the manager and random numbers its
// sprites run on. The benchmarks that use it differ only in the script they pass.
struct SpriteFile {
  AnmManager anm;
  yvex_out::DrawList draw = yvex_out::new_draw_list();
  GameRng rng;
  explicit SpriteFile(std::vector<std::uint8_t> script) {
    auto data = tk::game_data_of({{"bench.anm", tk::anm_file(64, 64, {255, 255, 255, 255}, {{0, 0, 32, 32}}, {script})}});
    // Stops the whole program on a failed load, because sprites without their script would still
    // give a plausible time.
    if (!data || !load_anm_slot(anm, draw, *data, nullptr, 0, "bench.anm").ok()) std::abort();
  }
};

// A looping animation: a turn, a fade and a move every 16 frames, then back to the top.
std::vector<std::uint8_t> looping_script() {
  // The label stands after the first instruction, so that one runs once and the jump repeats only
  // the three behind it. The jump sits at time 16, the same length each of the three is given.
  return tk::AnmAsm()
      .op(3, {tk::ai(0)})
      .label("top")
      .op(35, {tk::ai(16), tk::ai(1), tk::af(0), tk::af(0), tk::af(3)})
      .op(34, {tk::ai(16), tk::ai(4), tk::ai(128)})
      .op(17, {tk::af(200), tk::af(200), tk::af(0), tk::ai(16)})
      .at(16)
      .op(4, {tk::at_label("top"), tk::ai(0)})
      .code();
}

// Each iteration is one frame in which every sprite's script runs once. The reference is measured
// before the loop, so the ratio sets the mean frame against the best round of ticks.
void BM_RunLoopingVms(benchmark::State& state) {
  SpriteFile f(looping_script());
  std::vector<AnmVm> vms(kVms);
  for (AnmVm& vm : vms) start_anm_vm(f.anm, f.rng, vm, 0, 0);
  // Clocks apart from the sprites' own, so timing the reference does not move the animations on.
  std::vector<FrameClock> clocks(kVms);
  // The time of a whole round over all the clocks, not of one tick, which makes it directly
  // comparable with a frame.
  const double ticks_ns = best_ns(200, [&] {
    for (FrameClock& c : clocks) tick_clock(c, f.anm.time_scale);
    benchmark::DoNotOptimize(clocks.data());
  });
  std::uint64_t allocations = 0;
  double frame_ns = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    // The allocation count is read outside the two clock readings, so reading it adds nothing to
    // the frame's time.
    const std::uint64_t before = bench_alloc::count();
    const auto t0 = Clock::now();
    for (AnmVm& vm : vms) benchmark::DoNotOptimize(run_anm_vm(vm, f.anm, f.rng));
    frame_ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    ++frames;
    allocations += bench_alloc::count() - before;
  }
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["ticks_us"] = ticks_ns / 1000.0;
  // With 100 frames totalling 50,000,000 ns and a round of ticks at 10,000 ns, this is 500,000 /
  // 10,000 = 50.
  state.counters["ratio_to_ticks"] = frame_ns / static_cast<double>(frames) / ticks_ns;
  state.SetItemsProcessed(state.iterations() * kVms);
  // Tests the total, not the average: three allocations in 100 frames show as 0.03 above and still
  // fail the run.
  if (allocations != 0) state.SkipWithError("a sprite frame allocated");
}
BENCHMARK(BM_RunLoopingVms)->Unit(benchmark::kMicrosecond);

void BM_EmitRotatedSprites(benchmark::State& state) {
  SpriteFile f(tk::AnmAsm().op(3, {tk::ai(0)}).op(20).code());
  std::vector<AnmVm> vms(kSprites);
  for (int i = 0; i < kSprites; ++i) {
    start_anm_vm(f.anm, f.rng, vms[i], 0, 0);
    // A grid of 40 columns and 30 rows that repeats after 1,200 sprites: sprite 1,245 has column 5
    // and row 31 % 30 = 1, so it lies at (80, 16).
    vms[i].pos = Vec3f{static_cast<float>(i % 40) * 16.0f, static_cast<float>(i / 40 % 30) * 16.0f, 0};
    // The added 0.001 keeps the angle off zero; without it every 300th sprite would be unrotated.
    vms[i].rotation.z = 0.01f * static_cast<float>(i % 300) + 0.001f;
  }
  yvex_out::DrawList list = yvex_out::new_draw_list();
  const std::array<yvex_out::DrawVertex, 4> quad{};
  const auto plain = [&] {
    for (int i = 0; i < kSprites; ++i) yvex_out::push_cmd_vertex_quad(list, 1, 0, 1, quad);
    list.commands.clear();
  };
  // An untimed pass grows the list before anything is measured; the sprite loop pushes into this
  // same list.
  plain();
  const double plain_ns = best_ns(20, plain);
  double emit_ns = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const AnmVm& vm : vms) emit_anm_vm(f.anm, list, vm, 3, 0.0f, Vec2f{});
    emit_ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    ++frames;
    benchmark::DoNotOptimize(list.commands.data());
    // Emptied after the clock is read. Without this the list would gain a frame of quads in each
    // iteration.
    list.commands.clear();
  }
  state.counters["plain_us"] = plain_ns / 1000.0;
  state.counters["ratio_to_plain"] = emit_ns / static_cast<double>(frames) / plain_ns;
  state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_EmitRotatedSprites)->Unit(benchmark::kMicrosecond);

void BM_LoadSlot1024(benchmark::State& state) {
  std::vector<std::uint8_t> rgba(1024 * 1024 * 4);
  // A row is 4,096 bytes, so `i >> 12` is the row number and shifts the pattern by one per row:
  // row 0 starts with 0, row 1 with 1.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + (i >> 12));
  tk::AnmEntrySpec e;
  e.width = 1024;
  e.height = 1024;
  e.sprites.push_back({0, 0, 0, 1024, 1024});
  e.scripts.push_back({0, tk::AnmAsm().op(2).code()});
  e.texture = tk::zoxi_from_rgba(1, 1024, 1024, rgba);
  const auto file = tk::write_anm({e});
  auto data = tk::game_data_of({{"big.anm", file}});
  const double decode_ns = best_ns(3, [&] {
    auto t = yvex_formats::decode_zoxi_texture(file, 0);
    benchmark::DoNotOptimize(t);
  });
  // The archive read alone, to tell the data set's share from the loader's own.
  const double read_ns = best_ns(3, [&] {
    auto bytes = read_data_file(*data, "big.anm");
    benchmark::DoNotOptimize(bytes);
  });
  AnmManager anm;
  yvex_out::DrawList draw = yvex_out::new_draw_list();
  double load_ns = 0;
  std::uint64_t loads = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!load_anm_slot(anm, draw, *data, nullptr, 0, "big.anm").ok()) state.SkipWithError("load failed");
    load_ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    ++loads;
    // Drops the jobs the load queued, outside the timed part, so they do not pile up over the
    // iterations.
    draw.texture_jobs.clear();
  }
  state.counters["decode_ms"] = decode_ns / 1e6;
  state.counters["read_ms"] = read_ns / 1e6;
  state.counters["ratio_to_decode"] = load_ns / static_cast<double>(loads) / decode_ns;
  // Takes the archive read out of the load: 12 ms to load, 2 ms to read and 8 ms to decode give
  // 1.5 above and 1.25 here.
  state.counters["ratio_without_read"] = (load_ns / static_cast<double>(loads) - read_ns) / decode_ns;
}
BENCHMARK(BM_LoadSlot1024)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_RunLoopingVms", 150, "5,000 sprite VMs a frame");
  });
}
YVEX_BENCH_MAIN(program_main);
