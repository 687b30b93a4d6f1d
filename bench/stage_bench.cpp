// The stage: reading a stage file of about 64 KiB (aim: at most 100 µs), and one stage step
// with its three draws over 64 objects of 4 quads in 200 instances, about half of them culled,
// with a fog fade and a camera curve running (aim: at most 25 µs, no allocation).
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>

#include <yvex_core/game.hpp>
#include <yvex_core/stage.hpp>
#include <yvex_core/task.hpp>
#include <yvex_testkit/playfield.hpp>
#include <yvex_testkit/std_writer.hpp>

#include "alloc_counter.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex_core;
namespace tk = yvex_testkit;

void BM_ParseStd(benchmark::State& state) {
  // 64 objects of 24 quads in 800 instances: close to 64 KiB.
  const auto bytes = tk::write_std(tk::sample_std(64, 24, 800));
  for (auto _ : state) {
    auto d = parse_std(bytes);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseStd);

tk::SpriteScriptShape shows_one() {
  tk::SpriteScriptShape s;
  s.sprite = 1;
  return s;
}

std::int32_t bits(float f) { return std::bit_cast<std::int32_t>(f); }

// The camera looks along +y from y = −200; instances spread over y 0..1800, so those beyond
// the reach of about 1050 units are culled.
tk::StdInput scene() {
  tk::StdInput in;
  for (int k = 0; k < 64; ++k) {
    tk::StdObjectInput o;
    o.id = static_cast<std::int16_t>(k);
    o.layer = static_cast<std::uint8_t>(k % 4);
    o.corner = {-64, -64, -16};
    o.size = {128, 128, 32};
    o.quads.push_back({0, 0, 1, {0, 0, 0, 64, 64}});
    o.quads.push_back({0, 0, 1, {32, 0, 16, 32, 32}});
    o.quads.push_back({1, 0, 1, {-32, 0, 0, 32, 64, 0, 16}});
    o.quads.push_back({0, 0, 1, {0, 32, 0, 0, 0}});
    in.objects.push_back(o);
  }
  for (int i = 0; i < 200; ++i) {
    in.instances.push_back({static_cast<std::int16_t>(i % 64), static_cast<float>(i % 5) * 60.0f - 120.0f,
                            static_cast<float>(i) * 9.0f, 0});
  }
  in.script = {tk::std_float_op(0, 7, 0, 400, -100),
               tk::std_float_op(0, 9, 0, 0, 1),
               tk::std_float_op(0, 5, 0, -200, 100),
               {0, 1, static_cast<std::int32_t>(0xFF203040u), bits(300.0f), bits(900.0f)},
               tk::std_float_op(0, 14, 0, -200, 100),
               tk::std_float_op(0, 15, 0, -100, 120),
               tk::std_float_op(0, 16, 0, 30, 0),
               tk::std_float_op(0, 17, 0, 30, 0),
               {0, 18, 1 << 30, 0, 0},
               {0, 2, 1 << 30, 0, 0},
               {0, 1, static_cast<std::int32_t>(0xFF806040u), bits(200.0f), bits(700.0f)}};
  return in;
}

struct StageField {
  World w;
  Stage st;
  StageField() {
    auto& anm = w.state.anm_manager;
    anm.slots[0] = tk::sprite_script_slot(std::vector<tk::SpriteScriptShape>(34, shows_one()));
    anm.slots[kStageAnmSlot] = tk::sprite_script_slot(tk::effect_scripts(shows_one()));
    auto d = parse_std(tk::write_std(scene()));
    st = make_stage(std::make_shared<const StageData>(std::move(d).value()), 0);
    start_stage_sprites(st, anm, w.state.rng);
    // Every fourth quad sprite a billboard that marks a particle spot.
    for (std::size_t i = 3; i < st.quad_sprites.size(); i += 4) st.quad_sprites[i].user_word = 0x12;
    frame();  // the draw lists take their room once
    frame();
  }
  void frame() {
    Sys sys = lend_sys(w, 0);
    stage_calc(st, w.state.anm_manager, sys);
    for (std::uint8_t v = 0; v < 3; ++v) stage_draw(w, st, v);
  }
};

void BM_StageStepAndDraw(benchmark::State& state) {
  StageField f;
  const std::uint64_t before = bench_alloc::count();
  for (auto _ : state) {
    f.frame();
    benchmark::DoNotOptimize(f.st.draw_lists[0].data());
  }
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(bench_alloc::count() - before), benchmark::Counter::kAvgIterations);
  // Four quads an instance: entries / 4 is about the instances drawn of the 200.
  state.counters["entries"] = static_cast<double>(f.st.draw_lists[0].size() + f.st.draw_lists[1].size());
  state.counters["fog_far"] = f.st.fog.far_distance;
}
BENCHMARK(BM_StageStepAndDraw);

}  // namespace

BENCHMARK_MAIN();
