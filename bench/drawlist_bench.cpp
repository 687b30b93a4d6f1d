// A frame of 10,000 sprites with texture jobs: building it, handing it over and dumping it.
// Pushing into a list that has grown must not allocate; the build benchmark counts allocations.

#include <benchmark/benchmark.h>

#include <yvex_out/builtin.hpp>
#include <yvex_out/drawfmt.hpp>
#include <yvex_out/drawlist.hpp>
#include <yvex_testkit/drawlist.hpp>

#include "alloc_counter.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex_out;

constexpr int kListSprites = 10000;
// Sets how often a sprite brings a pair of jobs: 10,000 / 100 = 100 copies and 100 captures a
// frame.
constexpr int kJobEvery = 100;

// A draw list with two 256×256 textures. The constructor hands one frame over and back, so
// anything that adding the textures left queued is gone before the first built frame.
struct Scene {
  DrawList list = new_draw_list();
  std::uint32_t atlas = 0;
  std::uint32_t target = 0;
  Scene() {
    atlas = yvex_testkit::add_pixel_slot(list, 256, 256);
    target = yvex_testkit::add_pixel_slot(list, 256, 256);
    return_frame(list, take_frame(list));
  }
};

// One frame of sprites with a copy and a capture job every hundred commands.
void build_frame(Scene& s) {
  for (int i = 0; i < kListSprites; ++i) {
    const float x = static_cast<float>(i % 40) * 16.0f;
    const float y = static_cast<float>(i / 40 % 30) * 16.0f;
    // 0.0625 is 16 / 256, so each 16×16 rectangle covers 16×16 texels of the atlas.
    push_cmd(s.list, DrawCmd{DrawCmd::TexturedRect{s.atlas, x, y, 16, 16, 0, 0, 0.0625f, 0.0625f,
                                                   0xffffffff, 0}});
    if (i % kJobEvery == 0) {
      queue_job(s.list, TextureJob::SlotCopy{0, 0, 16, 16, 16, 16, s.atlas, s.target});
      queue_job(s.list, TextureJob::FrameCapture{32, 16, 384, 448, 0, 0, 128, 128, s.target});
    }
  }
  push_cmd(s.list, DrawCmd{DrawCmd::EndFrame{}});
}

void BM_BuildFrame(benchmark::State& state) {
  Scene s;
  build_frame(s);  // grows the list's storage once
  // Giving the frame back returns its grown storage to the list. Without this the first counted
  // frame would have to grow it again.
  return_frame(s.list, take_frame(s.list));
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench_alloc::count();
    build_frame(s);
    // Closed before the frame is taken, so only the pushes are counted and not the hand-over.
    allocations += bench_alloc::count() - before;
    DrawFrame frame = take_frame(s.list);
    benchmark::DoNotOptimize(frame.commands.data());
    // Moved, not copied, so the next frame builds in the same storage.
    return_frame(s.list, std::move(frame));
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kListSprites);
  if (allocations != 0) state.SkipWithError("pushing into a grown list allocated");
}
BENCHMARK(BM_BuildFrame)->Unit(benchmark::kMicrosecond);

void BM_TextJobs(benchmark::State& state) {
  Scene s;
  yvex_testkit::FakeAnmSprites anm;
  anm.load(0, {AnmSprite{0, 0, s.atlas, 128, 16}});
  const GameText text = builtin_text(builtin_id(20, 3));
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      benchmark::DoNotOptimize(queue_vm_text_sprite(s.list, anm, VmSprite{0, 0}, text));
    }
    // Takes the queued jobs away after every hundred, so the list does not grow with the
    // iterations; this hand-over is part of the time.
    return_frame(s.list, take_frame(s.list));
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TextJobs)->Unit(benchmark::kMicrosecond);

// The capture records the renderer would keep for the built frame's sprites.
std::vector<DrawLogRecord> capture_frame(const DrawFrame& frame, const DrawList& list) {
  std::vector<DrawLogRecord> out;
  out.reserve(frame.commands.size());
  // Every record gets the label of slot 1, whatever slot its command names, which suits a frame
  // drawn from one texture.
  const TextureSlot& atlas = list.slots[1];
  for (const DrawCmd& c : frame.commands) {
    const auto* r = std::get_if<DrawCmd::TexturedRect>(&c.payload);
    // Passes over commands that are not rectangles, such as the closing EndFrame, so a frame's
    // 10,001 commands give 10,000 records.
    if (r == nullptr) continue;
    DrawLogQuad q;
    q.vertices = yvex_testkit::screen_quad(r->x, r->y, r->width, r->height, r->colour);
    q.slot = r->slot;
    q.textured = true;
    q.label = atlas.label;
    out.emplace_back(std::move(q));
  }
  return out;
}

void BM_DumpFrame(benchmark::State& state) {
  Scene s;
  // Has to come before `capture_frame`, which copies the label into each record.
  set_slot_label(s.list, s.atlas, std::vector<std::uint8_t>{'e', 't', 'a', 'm', 'a'}, 256, 256);
  build_frame(s);
  const DrawFrame frame = take_frame(s.list);
  // Made once before the loop, so only the formatting of the text is timed.
  const std::vector<DrawLogRecord> records = capture_frame(frame, s.list);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = fmt_frame_text(1, 1, DrawFrameInfo{}, records);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_DumpFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
