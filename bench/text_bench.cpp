// Laying out dialogue text: a 40-character Japanese line into a 512 × 16 band with the system's
// Noto Sans CJK (skipped when it is not installed), at render scales 1 and 3, beside FreeType
// rendering the same glyphs alone. Aims: at most 0.5 ms at scale 1 and 4 ms at scale 3 (a page
// change lays out up to four bands in one frame), at most 3× FreeType's time, and 64 kept runs
// laid out again after a render-scale change within a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include <yvex/text.hpp>
#include <yvex_render/text.hpp>
#include <yvex_testkit/font_writer.hpp>
#include <yvex_testkit/render.hpp>

#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

namespace yr = yvex_render;
namespace yo = yvex_out;
namespace tk = yvex_testkit;

constexpr const char* kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kLine = "「さあ、夜の森へようこそ。ここから先は戻れないわよ。覚悟はできているのかしら？」";
constexpr std::uint32_t kSlotHeight = 1024;

bool have_font() { return std::filesystem::exists(kNoto); }

// One headless renderer for every benchmark, with a 512 × 1024 slot 1 to write into.
yr::Gfx* renderer() {
  static std::unique_ptr<yr::Gfx> gfx = [] {
    auto g = tk::headless_gfx();
    if (!g) return g;
    std::string path = kNoto;
    g->set_text_override(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    auto list = tk::frame_list();
    yo::queue_job(list, yo::TextureJob::Pixels{yo::SharedBytes::adopt(tk::solid_rgba(512, kSlotHeight, {0, 0, 0, 0})),
                                               1, 512, kSlotHeight});
    tk::end_frame(list);
    g->render_frame(list);
    return g;
  }();
  return gfx.get();
}

yr::TextRun line_job(std::uint32_t top) {
  yr::TextRun run;
  run.text = yo::encode_sjis_text(kLine);
  run.slot = 1;
  run.top = top;
  run.bitmap_width = 512;
  run.line_height = 16;
  run.left = 4;
  run.right = 512;
  run.text_colour = {255, 255, 255};
  return run;
}

// The prefix that layout rasterises: characters until the pen passes the grid's 1024 · s
// cells (em 30 · s cells, CJK characters a full em wide).
std::string drawn_prefix() {
  std::string out;
  const std::string_view line = kLine;
  float pen = 8;
  for (std::size_t i = 0; i < line.size() && pen < 1024;) {
    auto c = yvex::decode_utf8_at(line, i);
    out.append(line.substr(i, c.len));
    i += c.len;
    pen += 30;
  }
  return out;
}

bool ready(benchmark::State& state) {
  if (!have_font()) {
    state.SkipWithError("Noto Sans CJK is not installed");
    return false;
  }
  if (renderer() == nullptr) {
    state.SkipWithError("no EGL device");
    return false;
  }
  return true;
}

void BM_LayoutText(benchmark::State& state) {
  if (!ready(state)) return;
  yr::Gfx& gfx = *renderer();
  const auto s = static_cast<std::uint32_t>(state.range(0));
  yr::rescale_slot(gfx, 1, s);
  const yr::TextRun run = line_job(0);
  yr::layout_text(gfx, run);  // loads the font once
  for (auto _ : state) yr::layout_text(gfx, run);
}

// The same without the slot upload: the text layer's own work.
void BM_RenderTextRun(benchmark::State& state) {
  if (!ready(state)) return;
  yr::Gfx& gfx = *renderer();
  const auto s = static_cast<std::uint32_t>(state.range(0));
  const yr::TextRun run = line_job(0);
  yr::layout_text(gfx, run);
  const yvex_out::MountedPack no_pack;
  const yvex_out::MountedPack& tables = gfx.text_tables ? *gfx.text_tables : no_pack;
  for (auto _ : state) {
    auto sprite = yr::render_text_run(tables, *gfx.dialogue_font, run, s, {512, 16});
    benchmark::DoNotOptimize(sprite.pixels.data());
  }
}

// FreeType alone: the glyphs that the layout draws, rendered at the same em size.
void BM_FreeTypeGlyphs(benchmark::State& state) {
  if (!ready(state)) return;
  const auto s = static_cast<std::uint32_t>(state.range(0));
  auto bytes = yr::load_cjk_font(kNoto);
  tk::FreeTypeRenderer freetype(**bytes);
  const std::string glyphs = drawn_prefix();
  for (auto _ : state) benchmark::DoNotOptimize(freetype.render(glyphs, 30 * s));
}

// After a change of render scale every kept run of a slot is laid out again in one frame.
void BM_RelayoutKeptRuns(benchmark::State& state) {
  if (!ready(state)) return;
  yr::Gfx& gfx = *renderer();
  yr::rescale_slot(gfx, 1, 3);
  std::vector<yr::TextRun> runs;
  for (std::uint32_t i = 0; i < 64; ++i) runs.push_back(line_job(16 * i));
  yr::layout_text(gfx, runs[0]);
  for (auto _ : state) {
    for (const auto& run : runs) yr::layout_text(gfx, run);
  }
}

BENCHMARK(BM_LayoutText)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderTextRun)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeGlyphs)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayoutKeptRuns)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time_ratio("BM_LayoutText/1", "BM_FreeTypeGlyphs/1", 3.0, "layout_text, scale 1");
    r.print_time_ratio("BM_LayoutText/3", "BM_FreeTypeGlyphs/3", 3.0, "layout_text, scale 3");
    r.print_time_ratio("BM_RenderTextRun/1", "BM_FreeTypeGlyphs/1", "render_text_run, scale 1");
    r.print_time_ratio("BM_RenderTextRun/3", "BM_FreeTypeGlyphs/3", "render_text_run, scale 3");
  });
}
YVEX_BENCH_MAIN(program_main);
