// The declarative menu host's share of a frame on the game's device: an unchanged card frame and
// an unchanged settings frame (nothing pushed), and the composite pass of a frame that needs no
// redraw of the menu (one three-vertex draw).
#include "yvex_app/menuhost/card.hpp"
#include "yvex_app/menuhost/host.hpp"
#include "yvex_app/menuhost/settings_page.hpp"
#include "yvex_app/settings/settings.hpp"
#include "yvex_testkit/render.hpp"
#include "bench_program.hpp"
#include "ratio_reporter.hpp"

namespace {

using namespace yvex;
namespace gpu = yvex_render::gpu;

// The benchmark functions below each build one of these for themselves, so no menu carries over
// from one to the next. gfx is made on construction and may be null; menu stays null until open()
// succeeds. Because gfx is declared before menu, the device, queue and instance the menu was made
// from outlive it on destruction.
struct HostBench {
  std::unique_ptr<yvex_render::Gfx> gfx = yvex_testkit::headless_gfx();
  std::unique_ptr<DeclarativeMenu> menu;
  MenuState state;
  MenuFrameGeometry geometry;

  // Must return true before anything dereferences menu. On false the caller skips its benchmark.
  // The state comes from a new config filled with defaults, and the layout is computed for the
  // same 1920x1080 as the surface.
  bool open() {
    if (!gfx) return false;
    auto made = create_declarative_menu({gfx->instance, gfx->device, gfx->queue}, gfx->generation);
    if (!made.ok()) return false;
    menu = std::move(made).value();
    PortConfig c = new_config();
    apply_defaults(c);
    state = new_menu_state(store_from_config(c), false);
    geometry.surface_width = 1920;
    geometry.surface_height = 1080;
    geometry.layout = compute_menu_layout(1920, 1080, {0, 0, 0, 0}, 1, false, false);
    return true;
  }
  ~HostBench() {
    // Members are destroyed after this body ends, so without the explicit reset the menu would
    // still be alive while the host state is being reset.
    menu.reset();
    reset_menu_host_state();
  }
};

void BM_CardPageUnchangedFrame(benchmark::State& st) {
  HostBench b;
  if (!b.open()) return st.SkipWithError("no session");
  const MenuView view;
  (void)update_card_page(*b.menu->card_page, view, b.state, b.geometry, {});
  // The call before the loop took the first update. These calls repeat the same view, state and
  // geometry, so no input differs from the previous frame.
  for (auto _ : st) benchmark::DoNotOptimize(update_card_page(*b.menu->card_page, view, b.state, b.geometry, {}));
}
BENCHMARK(BM_CardPageUnchangedFrame);

void BM_SettingsPageUnchangedFrame(benchmark::State& st) {
  HostBench b;
  if (!b.open()) return st.SkipWithError("no session");
  b.state.settings_open = true;
  SettingsPageHost& page = *b.menu->settings_page;
  (void)update_settings_texts(page, settings_page_texts(UiLanguage::English, std::nullopt, false));
  // Texts and store values are handed over once, before the timing. The loop then calls
  // run_settings_page alone, with the state marked open and English as in the setup.
  update_settings_page(page, 0, b.state.store, UiLanguage::English);
  for (auto _ : st) benchmark::DoNotOptimize(run_settings_page(page, b.state, {}, UiLanguage::English));
}
BENCHMARK(BM_SettingsPageUnchangedFrame);

// 100 idle frames: the composite pass recorded and submitted, the menu not rendered again.
void BM_CompositeIdleFrames(benchmark::State& st) {
  HostBench b;
  if (!b.open()) return st.SkipWithError("no session");
  sync_declarative_window(*b.menu->root, *b.menu->window_adapter, 1920, 1080, 1);
  auto texture = b.gfx->device->create_texture({"bench target", 1920, 1080, gpu::TextureFormat::Rgba8Unorm,
                                                gpu::TextureUsage::RenderAttachment});
  const OverlayTarget target{gpu::create_view(texture), 1920, 1080, gpu::TextureFormat::Rgba8Unorm};
  auto first = b.gfx->device->create_command_encoder();
  // This first overlay pass stays outside the timing, so the count read below already includes any
  // render it caused.
  render_declarative_overlay(b.menu->render_state, target, first);
  b.gfx->queue->submit(first.finish());
  b.gfx->device->poll(true);
  const std::uint32_t renders = b.menu->render_state.render_count;
  for (auto _ : st) {
    // One iteration is 100 frames, so the reported time must be divided by 100 for a single frame:
    // 500 us would mean 5 us each.
    for (int i = 0; i < 100; ++i) {
      auto e = b.gfx->device->create_command_encoder();
      render_declarative_overlay(b.menu->render_state, target, e);
      b.gfx->queue->submit(e.finish());
    }
    // Polling the device is left out of the time, which then covers recording and submitting.
    st.PauseTiming();
    b.gfx->device->poll(true);
    st.ResumeTiming();
  }
  // A menu render inside the loop would change the count, so the run ends in an error instead of a
  // misleadingly slow figure.
  if (b.menu->render_state.render_count != renders) st.SkipWithError("an idle frame rendered the menu");
}
BENCHMARK(BM_CompositeIdleFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time("BM_CardPageUnchangedFrame", 20, "unchanged card frame (nothing pushed)");
    r.print_time("BM_SettingsPageUnchangedFrame", 20, "unchanged settings frame (nothing pushed)");
    r.print_time("BM_CompositeIdleFrames", 1e9, "composite pass CPU time of 100 idle frames");
  });
}
YVEX_BENCH_MAIN(program_main);
