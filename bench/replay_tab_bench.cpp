// The Replays tab's share of a launcher frame with 500 listed replays (CPU only, nothing
// painted; the list is read once, before the loop, as the tab reads it only on entry, import,
// delete and Refresh), beside the same pass on the Settings tab, which draws no body; and the
// progress block's copy of the export job under its lock while a worker writes it.
#include <imgui.h>

#include <atomic>
#include <thread>

#include "ratio_reporter.hpp"

#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/replay_tab.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;
namespace fs = std::filesystem;

struct TabBenchFolder {
  yvex_testkit::TempDir dir{"bench-replay-tab"};
  TabBenchFolder() {
    fs::create_directories(dir.path() / "replay");
    for (std::uint32_t i = 0; i < 500; ++i) {
      yvex_testkit::write_bytes(dir.path() / "replay" / ("r" + std::to_string(i) + ".rpy"),
                                yvex_testkit::listed_replay_file({.stored_score = i * 37, .last_stage = 3}));
    }
  }
};

std::unique_ptr<LauncherState> tab_bench_launcher(const fs::path& save, LauncherTab tab) {
  PortConfig c = new_config();
  apply_defaults(c);
  c.given_texts.clear();
  c.dirs.save_dir = save;
  c.dirs.config_dir = save;
  auto s = launcher_start_state(c);
  s->gui.context = new_launcher_context(s->store, false);
  apply_theme(*s->gui.context, 32, false);
  s->window_input = new_gui_window_input(1);
  s->tab = tab;
  return s;
}

void run_tab_pass(benchmark::State& state, LauncherTab tab) {
  static TabBenchFolder folder;
  auto s = tab_bench_launcher(folder.dir.path(), tab);
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  for (auto _ : state) {
    auto out = launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  if (tab == LauncherTab::Replays && s->replays_tab && s->replays_tab->replays.size() != 500) {
    state.SkipWithError("the list does not hold 500 replays");
  }
  s.reset();
  ImGui::SetCurrentContext(nullptr);
}

void BM_ReplaysTabPass(benchmark::State& state) { run_tab_pass(state, LauncherTab::Replays); }
BENCHMARK(BM_ReplaysTabPass)->Unit(benchmark::kMicrosecond);

void BM_SettingsTabPassWithoutBody(benchmark::State& state) { run_tab_pass(state, LauncherTab::Settings); }
BENCHMARK(BM_SettingsTabPassWithoutBody)->Unit(benchmark::kMicrosecond);

void BM_ExportJobCopyWithAWriter(benchmark::State& state) {
  VideoExportJob job;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (std::uint64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      std::lock_guard lock(job.mutex);
      job.progress_done = n;
      job.progress_total = n + 100;
      job.progress_stage = n / 60;
    }
  });
  for (auto _ : state) benchmark::DoNotOptimize(copy_export_job(job));
  stop = true;
  writer.join();
}
BENCHMARK(BM_ExportJobCopyWithAWriter)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_time("BM_ReplaysTabPass", 1000 + 1000, "launcher pass with the Replays tab (500 rows)");
  reporter.print_time("BM_SettingsTabPassWithoutBody", 1000, "launcher pass without a tab body");
  reporter.print_time("BM_ExportJobCopyWithAWriter", 5, "progress copy under the job's lock");
  benchmark::Shutdown();
  return 0;
}
YVEX_BENCH_MAIN(program_main);
