// The effect manager over a full play field: the calc step of 653 active effects of mixed types
// whose scripts show a sprite and wait (aim: at most 30 µs a step, no allocation), and the
// emission of that frame in ns per quad against the renderer's encoding of plain sprite quads
// in the same run (aim: at most 1.5×).
#include <benchmark/benchmark.h>

#include <yvex_core/anmmgr.hpp>
#include <yvex_core/effect.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/task.hpp>
#include <yvex_render/gfx.hpp>
#include <yvex_testkit/playfield.hpp>

#include "alloc_counter.hpp"
#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex_core;

// Types that live as long as their script: the ones that end by rule or fire one-time bomb
// requests are swapped for their neighbours.
std::uint8_t bench_type(std::size_t i) {
  auto t = static_cast<std::uint8_t>(i % 66);
  switch (t) {
    case 19: case 51: case 63: case 48: case 50: return 4;
    case 36: case 37: return 35;
    default: return t;
  }
}

struct FullField {
  World w;
  FullField() {
    w.state.anm_manager.slots[6] = yvex_testkit::sprite_script_slot(yvex_testkit::effect_scripts());
    for (std::size_t i = 0; i < kEffectSlots; ++i) {
      EffectDesc d;
      d.position = {static_cast<float>(i % 24) * 16.0f, static_cast<float>(i / 24) * 16.0f, 0};
      d.params = {0.2f, 40.0f, 4.0f};
      d.type = bench_type(i);
      start_effect(w.state.effects, w.state.anm_manager, w.state.rng, static_cast<std::uint16_t>(i), d);
    }
    step();  // the pass lists take their room once
  }
  void step() {
    Sys sys = lend_sys(w, 0);
    effect_manager_step(w.state.anm_manager, sys, false);
  }
};

void BM_EffectStepFull(benchmark::State& state) {
  FullField f;
  const std::uint64_t before = bench_alloc::count();
  for (auto _ : state) {
    f.step();
    benchmark::DoNotOptimize(f.w.state.effects.active_count);
  }
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(bench_alloc::count() - before), benchmark::Counter::kAvgIterations);
  state.counters["active"] = static_cast<double>(f.w.state.effects.active_count);
}
BENCHMARK(BM_EffectStepFull)->Unit(benchmark::kMicrosecond);

void BM_EffectEmitFull(benchmark::State& state) {
  FullField f;
  std::uint64_t quads = 0;
  for (auto _ : state) {
    emit_effects(f.w, f.w.draw_list);
    quads = f.w.draw_list.commands.size() - 1;  // less the viewport
    yvex_out::return_frame(f.w.draw_list, yvex_out::take_frame(f.w.draw_list));
  }
  state.counters["quads"] = static_cast<double>(quads);
  state.counters["s/quad"] = benchmark::Counter(static_cast<double>(quads),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectEmitFull)->Unit(benchmark::kMicrosecond);

// The reference: the renderer encoding 10,000 plain sprite quads, as its own benchmark does.
void BM_EncodeSpriteQuadsReference(benchmark::State& state) {
  yvex_render::Gfx gfx;
  gfx.slots.resize(4);
  std::vector<yvex_out::DrawCmd> cmds;
  for (std::size_t i = 0; i < 10000; ++i) {
    const float x = static_cast<float>(i % 40) * 16, y = static_cast<float>(i / 40 % 30) * 16;
    cmds.push_back(yvex_out::DrawCmd{yvex_out::DrawCmd::TexturedRect{
        static_cast<std::uint32_t>(1 + (i / 500) % 3), x, y, 16, 16, 0, 0, 0.25f, 0.25f, 0xFFFFFFFFu,
        static_cast<std::uint8_t>((i / 1500) % 2)}});
  }
  for (auto _ : state) {
    for (auto& c : cmds) yvex_render::draw_command(gfx, c);
    benchmark::DoNotOptimize(gfx.vertices.data());
    yvex_render::reset_frame_state(gfx);
  }
  state.counters["quads"] = static_cast<double>(cmds.size());
  state.counters["s/quad"] = benchmark::Counter(static_cast<double>(cmds.size()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_EncodeSpriteQuadsReference)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_EffectStepFull", 30, "effect step, 653 effects");
    r.print_unit_time_ratio("BM_EffectEmitFull", "quads", "BM_EncodeSpriteQuadsReference", "quads", 1.5,
                            "effect emission a quad against encoding");
  });
}
YVEX_BENCH_MAIN(program_main);
