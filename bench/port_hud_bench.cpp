// The port HUD pass's work on the CPU with everything it can show at once: the input display
// with keys held, the now-playing and save-failure toasts, the replay transport bar and its
// label, painted into one toolkit frame of a 1280 × 960 window and tessellated.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "yvex_app/input/port_hud.hpp"
#include "yvex_app/input/overlay/port_hud_pass.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;

void BM_PortHudPaintOnTheCpu(benchmark::State& state) {
  const HudWindow window{1280, 960, 2, {}};
  PortHudView v;
  v.input_corner = 0;
  v.input_opacity = 0.8f;
  v.input_keys = 1 | 16;
  v.now_playing = "Now playing: Dusk over the hollow";
  v.save_failure = "Could not save score.dat: No space left on device";
  v.buttons = layout_transport_bar(window);
  v.label = "2×";
  v.area = hud_usable_area(window);
  OverlayGui gui = new_overlay_gui(UiLanguage::English, true);
  ImGui::SetCurrentContext(gui.context.get());
  ImGui::GetIO().DisplaySize = ImVec2(1280, 960);
  ImGui::GetIO().DeltaTime = 1.0f / 60;
  const auto paint = [&] {
    ImGui::NewFrame();
    paint_port_hud(v, 1280, 960, *ImGui::GetForegroundDrawList());
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
  };
  if (paint() == 0) return state.SkipWithError("nothing painted");
  for (auto _ : state) benchmark::DoNotOptimize(paint());
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_PortHudPaintOnTheCpu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
