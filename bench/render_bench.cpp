// Encoding a draw list of sprite quads into the frame's vertex, index and batch lists (the
// CPU side of a frame, without the GPU submit). Aim: 10,000 quads in under 1 ms.
#include <benchmark/benchmark.h>

#include <yvex_render/gfx.hpp>
#include "bench_program.hpp"

namespace {

std::vector<yvex_out::DrawCmd> sprite_quads(std::size_t n) {
  std::vector<yvex_out::DrawCmd> cmds;
  cmds.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    float x = static_cast<float>(i % 40) * 16, y = static_cast<float>(i / 40 % 30) * 16;
    // Runs of sprites share a texture and blend mode, as bullets of one kind do.
    auto slot = static_cast<std::uint32_t>(1 + (i / 500) % 3);
    auto blend = static_cast<std::uint8_t>((i / 1500) % 2);
    cmds.push_back(yvex_out::DrawCmd{yvex_out::DrawCmd::TexturedRect{slot, x, y, 16, 16, 0, 0, 0.25f, 0.25f,
                                                                     0xFFFFFFFFu, blend}});
  }
  return cmds;
}

void BM_EncodeSpriteQuads(benchmark::State& state) {
  yvex_render::Gfx gfx;  // encoding touches no device
  gfx.slots.resize(4);
  auto cmds = sprite_quads(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (auto& c : cmds) yvex_render::draw_command(gfx, c);
    benchmark::DoNotOptimize(gfx.vertices.data());
    benchmark::DoNotOptimize(gfx.batches.size());
    yvex_render::reset_frame_state(gfx);  // keeps the capacity for the next frame
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeSpriteQuads)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
