// The launcher's share of a frame: one main-screen pass without a tab body (CPU only, nothing
// painted), Play's check of every setting, the balanced wrapping of a paragraph, and a scan of
// 100 replays of about 60 KB beside the bare summary reader over the same bytes; the whole
// Settings tab with the developer rows (every page, both binding grids), the installed-pack
// refresh with an unchanged key and a rescan of 50 packs.
#include <imgui.h>

#include <fstream>

#include "ratio_reporter.hpp"

#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;
namespace fs = std::filesystem;

std::unique_ptr<LauncherState> bench_launcher() {
  PortConfig c = new_config();
  apply_defaults(c);
  c.given_texts.clear();
  auto s = launcher_start_state(c);
  s->gui.context = new_launcher_context(s->store, false);
  apply_theme(*s->gui.context, 32, false);
  s->window_input = new_gui_window_input(1);
  return s;
}

void BM_MainScreenPass(benchmark::State& state) {
  auto s = bench_launcher();
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  for (auto _ : state) {
    auto out = launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_MainScreenPass)->Unit(benchmark::kMicrosecond);

void BM_PlayCheckAllSlots(benchmark::State& state) {
  auto s = bench_launcher();
  for (auto _ : state) {
    std::size_t failing = 0;
    for (const auto& slot : s->store.slots) failing += check_slot_value(slot) ? 1 : 0;
    benchmark::DoNotOptimize(failing);
  }
}
BENCHMARK(BM_PlayCheckAllSlots)->Unit(benchmark::kMicrosecond);

// What every frame's Play bar runs: the checks remembered by value text.
void BM_PlayBarCheckCached(benchmark::State& state) {
  auto s = bench_launcher();
  yvex_testkit::TempDir game("bench-launcher-game");
  std::ofstream(game.path() / "yvex.dat") << "x";
  set_current_value(find_slot(s->store, "game_dir"), SettingValue::of_text(SettingValue::Tag::Path, game.path().string()));
  if (!play_allowed_cached(*s)) return state.SkipWithError("Play refused");
  for (auto _ : state) benchmark::DoNotOptimize(play_allowed_cached(*s));
}
BENCHMARK(BM_PlayBarCheckCached)->Unit(benchmark::kMicrosecond);

void BM_FitTextSize(benchmark::State& state) {
  auto s = bench_launcher();
  ImGui::SetCurrentContext(s->gui.context.get());
  const std::string_view text =
      "Scores, replays and game options in one zip, with your settings; an import keeps a zip of the current "
      "files first, so nothing you had is lost when the archive is older.";
  for (auto _ : state) benchmark::DoNotOptimize(fit_text_size(text, 14, GuiFamily::Proportional, 420));
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_FitTextSize)->Unit(benchmark::kMicrosecond);

struct ReplayFolder {
  yvex_testkit::TempDir dir{"bench-replays"};
  std::vector<std::vector<std::uint8_t>> files;
  ReplayFolder() {
    for (std::uint32_t i = 0; i < 100; ++i) {
      files.push_back(yvex_testkit::listed_replay_file({.stored_score = i * 37, .last_stage = 3, .keys = 30'000}));
      std::ofstream(dir.path() / ("r" + std::to_string(i) + ".rpy"), std::ios::binary)
          .write(reinterpret_cast<const char*>(files.back().data()), static_cast<std::streamsize>(files.back().size()));
    }
  }
};
ReplayFolder& replay_folder_fixture() {
  static ReplayFolder f;
  return f;
}

void BM_ScanReplays(benchmark::State& state) {
  auto& f = replay_folder_fixture();
  for (auto _ : state) benchmark::DoNotOptimize(scan_replays(f.dir.path()));
}
BENCHMARK(BM_ScanReplays)->Unit(benchmark::kMillisecond);

void BM_BareReplaySummaries(benchmark::State& state) {
  auto& f = replay_folder_fixture();
  for (auto _ : state) {
    for (const auto& bytes : f.files) benchmark::DoNotOptimize(yvex_formats::read_replay_summary(bytes, std::nullopt));
  }
}
BENCHMARK(BM_BareReplaySummaries)->Unit(benchmark::kMillisecond);

void BM_SettingsTabWithDeveloperRows(benchmark::State& state) {
  auto s = bench_launcher();
  s->tab = LauncherTab::Settings;
  s->store.show_developer = true;
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  for (auto _ : state) {
    auto out = launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_SettingsTabWithDeveloperRows)->Unit(benchmark::kMicrosecond);

struct PackFolder {
  yvex_testkit::TempDir dir{"bench-packs"};
  PackFolder() {
    for (int i = 0; i < 50; ++i) {
      const fs::path p = dir.path() / "packs" / ("pack" + std::to_string(i));
      fs::create_directories(p);
      std::ofstream(p / "pack.toml") << "id = \"p" << i << "\"\nlanguage = \"de\"\ntitle = \"Deutsch\"\ncoverage = 87\n";
    }
  }
};

void BM_PackInfoUnchanged(benchmark::State& state) {
  PackFolder f;
  auto s = bench_launcher();
  s->store.dirs.config_dir = f.dir.path();
  draw_pack_info(*s);
  if (s->installed_packs.size() != 50) return state.SkipWithError("packs not listed");
  for (auto _ : state) {
    draw_pack_info(*s);
    benchmark::DoNotOptimize(s->installed_packs.data());
  }
}
BENCHMARK(BM_PackInfoUnchanged)->Unit(benchmark::kNanosecond);

void BM_PackRescan50(benchmark::State& state) {
  PackFolder f;
  auto s = bench_launcher();
  s->store.dirs.config_dir = f.dir.path();
  for (auto _ : state) {
    s->pack_rows_key.reset();
    draw_pack_info(*s);
    benchmark::DoNotOptimize(s->installed_packs.data());
  }
}
BENCHMARK(BM_PackRescan50)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_time("BM_MainScreenPass", 1000, "main-screen pass");
  reporter.print_time("BM_PlayCheckAllSlots", 300, "Play's check of every setting");
  reporter.print_time("BM_PlayBarCheckCached", 300, "the Play bar's check, by value text");
  reporter.print_time("BM_FitTextSize", 200, "fit_text_size of a three-line paragraph");
  reporter.print_time_ratio("BM_ScanReplays", "BM_BareReplaySummaries", 1.2, "scan of 100 replays");
  reporter.print_time("BM_SettingsTabWithDeveloperRows", 2000, "the whole Settings tab with developer rows");
  benchmark::Shutdown();
  return 0;
}
YVEX_BENCH_MAIN(program_main);
