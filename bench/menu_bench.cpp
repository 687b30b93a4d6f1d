// The declarative menu: an unchanged frame over a 500-element tree (update pass, nothing
// dirty), the CPU tessellation of a 40-row list screen at 1920 × 1080, and the same with one
// full-window opacity layer.
#include <benchmark/benchmark.h>

#include <string>

#include <yvex/file.hpp>

#include "ratio_reporter.hpp"
#include "yvex_menu/renderer.hpp"
#include "yvex_menu/window.hpp"
#include "bench_program.hpp"

using namespace yvex::menu;

namespace {

struct MenuBenchScreen {
  Window window;
  Element* top = nullptr;
  bool fonts = false;
  explicit MenuBenchScreen(int rows, std::uint32_t w = 1920, std::uint32_t h = 1080) {
    auto bytes = yvex::read_file_bytes(YVEX_MENU_SANS_FONT);
    if (bytes.ok()) {
      auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes).value());
      fonts = window.fonts().register_font(Family::Sans, 400, shared).ok();
    }
    (void)window.set_size(w, h, 1.5f);
    top = &window.root().add<Element>();
    top->width.bind([this] { return window.root().width.get(); });
    top->height.bind([this] { return window.root().height.get(); });
    auto& s = top->add<ScrollArea>();
    s.width.bind([this] { return top->width.get(); });
    s.height.bind([this] { return top->height.get(); });
    for (int i = 0; i < rows; ++i) {
      auto& row = s.content().add<HBox>();
      row.padding.set({8, 4, 8, 4});
      row.spacing.set(6);
      auto& bg = row.add<RectElement>();
      bg.brush.set(solid(rgb(0x202040)));
      bg.radius.set(4);
      bg.border_width.set(1);
      bg.border_color.set(rgb(0xFFFFFF));
      bg.layout_h.set({20, 20, 20, 0});
      auto& t = row.add<TextElement>();
      t.text.set("Row " + std::to_string(i) + " of the list");
      t.size.set(14);
      t.wrap.set(Wrap::Word);
      auto& a = row.add<TouchArea>();
      a.layout_h.set({40, 40, 40, 0});
      auto& v = row.add<TextElement>();
      v.text.set("value");
      v.size.set(14);
    }
    window.update();
  }
};

void BM_MenuUnchangedFrame(benchmark::State& state) {
  MenuBenchScreen screen(100);  // 100 rows × 5 elements
  if (!screen.fonts) {
    state.SkipWithError("the UI font did not load");
    return;
  }
  if (screen.window.update()) {
    state.SkipWithError("the second pass still changed something");
    return;
  }
  for (auto _ : state) {
    bool changed = screen.window.update();
    if (changed) state.SkipWithError("an unchanged frame changed");
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_MenuUnchangedFrame);

void BM_MenuTessellate(benchmark::State& state) {
  MenuBenchScreen screen(40);
  if (!screen.fonts) {
    state.SkipWithError("the UI font did not load");
    return;
  }
  screen.top->opacity.set(state.range(0) != 0 ? 0.5f : 1.0f);
  screen.window.update();
  GlyphAtlas atlas;
  MenuFrame frame;
  tessellate(screen.window, atlas, frame);
  if (frame.vertices.empty()) {
    state.SkipWithError("nothing tessellated");
    return;
  }
  for (auto _ : state) {
    tessellate(screen.window, atlas, frame);
    benchmark::DoNotOptimize(frame.vertices.data());
  }
}
BENCHMARK(BM_MenuTessellate)->Arg(0)->Arg(1);

// The GPU's share: one frame of the 40-row screen rendered on the device and waited for (a figure
// without an aim; its wall time is the table's Time column).
void BM_MenuGpuRender(benchmark::State& state) {
  namespace gpu = yvex_render::gpu;
  MenuBenchScreen screen(40);
  auto inst = gpu::Instance::create({});
  if (!screen.fonts || !inst.ok()) {
    state.SkipWithError("no font or no GPU instance");
    return;
  }
  auto adapter = inst.value()->request_adapter({});
  if (!adapter.ok()) {
    state.SkipWithError("no GPU adapter");
    return;
  }
  gpu::DeviceDesc d;
  d.limits = gpu::downlevel_limits_with_textures_of(adapter.value()->limits());
  auto dq = adapter.value()->request_device(d);
  if (!dq.ok()) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto renderer = MenuRenderer::create(dq.value().first, dq.value().second);
  if (!renderer.ok()) {
    state.SkipWithError("no renderer");
    return;
  }
  auto canvas = gpu::create_view(renderer.value()->make_canvas(1920, 1080));
  for (auto _ : state) {
    if (!renderer.value()->render(screen.window, canvas).ok()) state.SkipWithError("a frame failed");
    dq.value().first->poll(true);
  }
}
BENCHMARK(BM_MenuGpuRender)->UseRealTime();

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_MenuUnchangedFrame", 20, "unchanged frame over 500 elements");
    r.print_time("BM_MenuTessellate/0", 2000, "tessellation of a 40-row list at 1920 x 1080");
    r.print_time_ratio("BM_MenuTessellate/1", "BM_MenuTessellate/0", 2.0, "the same with one opacity layer");
  });
}
YVEX_BENCH_MAIN(program_main);
