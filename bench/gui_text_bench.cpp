// Overlay labels through our text layout: a label at a size never drawn before (its glyphs
// rasterised into the atlas) and the same label again from the layout cache, each laid out and
// added to a draw list.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "yvex_app/input/overlay/gui_text.hpp"
#include "yvex_app/input/overlay/ui_fonts.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;

constexpr const char* kLabel = "ショット";

struct Painter {
  ImDrawListSharedData shared;
  ImDrawList list{&shared};
  Painter() { shared.ClipRectFullscreen = ImVec4(0, 0, 1920, 1080); }
  ImDrawList& fresh() {
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(nullptr);
    return list;
  }
};

void BM_NewLabelSize(benchmark::State& state) {
  auto text = std::make_unique<GuiText>(ui_font_defs(std::nullopt), 2);
  if (text->layout(kLabel, 19.8f)->quads.size() != 4) return state.SkipWithError("the label lacks glyphs");
  Painter painter;
  // Sizes 1/64 pixel apart: each one rasterises the label's glyphs anew.
  int step = 0;
  for (auto _ : state) {
    if (step == 3000) {
      state.PauseTiming();
      text = std::make_unique<GuiText>(ui_font_defs(std::nullopt), 2);
      step = 0;
      state.ResumeTiming();
    }
    const float size = 10.0f + static_cast<float>(step++) / 64.0f;
    const auto laid = text->layout(kLabel, size);
    if (laid->quads.size() != 4) return state.SkipWithError("a glyph was not rasterised");
    draw_gui_layout(painter.fresh(), *laid, 10, 10, IM_COL32_WHITE);
    benchmark::DoNotOptimize(painter.list.VtxBuffer.Data);
  }
}
BENCHMARK(BM_NewLabelSize)->Unit(benchmark::kMicrosecond);

void BM_CachedLabel(benchmark::State& state) {
  GuiText text(ui_font_defs(std::nullopt), 2);
  if (text.layout(kLabel, 19.8f)->quads.size() != 4) return state.SkipWithError("the label lacks glyphs");
  Painter painter;
  for (auto _ : state) {
    const auto laid = text.layout(kLabel, 19.8f);
    draw_gui_layout(painter.fresh(), *laid, 10, 10, IM_COL32_WHITE);
    benchmark::DoNotOptimize(painter.list.VtxBuffer.Data);
  }
  if (painter.list.VtxBuffer.Size != 16) state.SkipWithError("the label drew the wrong quads");
}
BENCHMARK(BM_CachedLabel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
