// The launcher's share of a frame: one main-screen pass without a tab body (CPU only, nothing
// painted), Play's check of every setting, the balanced wrapping of a paragraph, and a scan of
// 100 replays of about 60 KB beside the bare summary reader over the same bytes; the whole
// Settings tab with the developer rows (every page, both binding grids), the installed-pack
// refresh with an unchanged key and a rescan of 50 packs; the Settings tab with an idle
// translations panel (installed packs and a server list of 40 languages) against the same tab
// without the panel, with the folder opens the idle frames make.
#include <imgui.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>

#include "ratio_reporter.hpp"

#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/launcher/settings_tab.hpp"
#include "yvex_app/launcher/translations.hpp"
#include "yvex_app/replays/replays.hpp"
#include "yvex_app/shell/desktop_host.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "bench_program.hpp"

namespace {

using namespace yvex;
namespace fs = std::filesystem;

// Builds an unpainted launcher on default settings for the benchmarks below. The steps depend on
// each other: the state is made from the finished config, the ImGui context from the state's
// store, and the theme is applied to that context. Each call gives a separate state, so a
// benchmark may change its tab or store freely.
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
  // One pass runs before the loop, so that what only a first pass has to set up stays out of the
  // figure.
  auto s = bench_launcher();
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  for (auto _ : state) {
    auto out = launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  // The context belongs to `s` and goes with it on return, so ImGui's global pointer is cleared
  // first and can't be left pointing at it for the next benchmark.
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_MainScreenPass)->Unit(benchmark::kMicrosecond);

void BM_PlayCheckAllSlots(benchmark::State& state) {
  auto s = bench_launcher();
  for (auto _ : state) {
    std::size_t failing = 0;
    // A check that returns something counts as a failure. The sum goes to DoNotOptimize so that
    // the compiler can't drop the checks.
    for (const auto& slot : s->store.slots) failing += check_slot_value(slot) ? 1 : 0;
    benchmark::DoNotOptimize(failing);
  }
}
BENCHMARK(BM_PlayCheckAllSlots)->Unit(benchmark::kMicrosecond);

// What every frame's Play bar runs: the checks remembered by value text.
void BM_PlayBarCheckCached(benchmark::State& state) {
  auto s = bench_launcher();
  yvex_testkit::TempDir game("bench-launcher-game");
  // Play needs a game folder, and a one-byte yvex.dat is enough for this check. The temporary
  // stream closes at the end of the statement, so the file is on disk before Play is asked.
  std::ofstream(game.path() / "yvex.dat") << "x";
  set_current_value(find_slot(s->store, "game_dir"), SettingValue::of_text(SettingValue::Tag::Path, game.path().string()));
  // Also warms the cache: this first call does the real checks, so the loop times only remembered
  // answers.
  if (!play_allowed_cached(*s)) return state.SkipWithError("Play refused");
  for (auto _ : state) benchmark::DoNotOptimize(play_allowed_cached(*s));
}
BENCHMARK(BM_PlayBarCheckCached)->Unit(benchmark::kMicrosecond);

void BM_FitTextSize(benchmark::State& state) {
  auto s = bench_launcher();
  // No launcher pass runs here, so the benchmark makes the context current itself before text is
  // measured.
  ImGui::SetCurrentContext(s->gui.context.get());
  const std::string_view text =
      "Scores, replays and game options in one zip, with your settings; an import keeps a zip of the current "
      "files first, so nothing you had is lost when the archive is older.";
  for (auto _ : state) benchmark::DoNotOptimize(fit_text_size(text, 14, GuiFamily::Proportional, 420));
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_FitTextSize)->Unit(benchmark::kMicrosecond);

// Holds the same 100 replays twice, as files in `dir` and as bytes in `files`. BM_ScanReplays
// reads the first and BM_BareReplaySummaries the second, so their ratio shows what the scan adds
// to the parsing. Scores differ by file: r0 has 0, r1 has 37, r99 has 3663.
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
// Built at the first call and shared by both replay benchmarks, which must therefore leave it
// unchanged. Both call it before their loop, so writing the files is not timed.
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
    // One iteration covers all 100 files, as one scan does, so the two times compare directly.
    for (const auto& bytes : f.files) benchmark::DoNotOptimize(yvex_formats::read_replay_summary(bytes, std::nullopt));
  }
}
BENCHMARK(BM_BareReplaySummaries)->Unit(benchmark::kMillisecond);

void BM_SettingsTabWithDeveloperRows(benchmark::State& state) {
  auto s = bench_launcher();
  s->tab = LauncherTab::Settings;
  // Set before the untimed pass, so that this pass already draws the developer rows and the loop
  // meets nothing new.
  s->store.show_developer = true;
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  for (auto _ : state) {
    auto out = launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  ImGui::SetCurrentContext(nullptr);
}
BENCHMARK(BM_SettingsTabWithDeveloperRows)->Unit(benchmark::kMicrosecond);

// Lays out packs/pack0 to packs/pack49, each with its own pack.toml, under a folder that the
// benchmarks use as config_dir.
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
  // Fills the list and its key once; the calls in the loop then find the key unchanged. The count
  // check below keeps an empty list from passing as a fast result.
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
    // Dropping the key makes the next call read the folder again; without this, only the first
    // iteration would scan.
    s->pack_rows_key.reset();
    draw_pack_info(*s);
    benchmark::DoNotOptimize(s->installed_packs.data());
  }
}
BENCHMARK(BM_PackRescan50)->Unit(benchmark::kMillisecond);

// A game folder and a configuration folder with five installed packs.
struct PanelFolders {
  yvex_testkit::TempDir dir{"bench-panel"};
  // Initialised from `dir`, so `dir` must stay declared above.
  fs::path game = dir.path() / "game", config = dir.path() / "config";
  std::vector<fs::path> watched;
  PanelFolders() {
    fs::create_directories(game);
    std::ofstream(game / "yvex.dat") << "x";
    // An inotify watch does not reach into subfolders, so each pack folder is added as well: 3 + 5
    // = 8 paths.
    watched = {game, config, config / "packs"};
    for (int i = 0; i < 5; ++i) {
      const fs::path p = config / "packs" / ("lang_l" + std::to_string(i));
      fs::create_directories(p);
      std::ofstream(p / "pack.toml") << "id = \"lang_l" << i << "\"\nlanguage = \"l" << i
                                     << "\"\ntitle = \"Language\"\nrevision = \"r\"\ncoverage = 87.5\n";
      watched.push_back(p);
    }
  }
};

std::unique_ptr<LauncherState> bench_panel_launcher(const PanelFolders& f, bool panel) {
  PortConfig c = new_config();
  apply_defaults(c);
  c.given_texts.clear();
  c.dirs.config_dir = f.config;
  (void)apply_named_setting(c, ValueSource::CommandLine, "game_dir", f.game.string());
  auto s = launcher_start_state(c);
  s->gui.context = new_launcher_context(s->store, false);
  apply_theme(*s->gui.context, 32, false);
  s->window_input = new_gui_window_input(1);
  s->tab = LauncherTab::Settings;
  s->title_art.state = TitleArt::State::Failed;  // its one-time read of the game folder is not a frame's
  // Must return here: the code below goes through `translations`, which is now null.
  if (!panel) {
    s->translations.reset();
    return s;
  }
  std::vector<ServerTranslation> list;
  // Ids lang_l0 to lang_l4 match the packs that PanelFolders installs; the other 35 are only on
  // the server list.
  for (int i = 0; i < 40; ++i) {
    list.push_back({"lang_l" + std::to_string(i), "Language " + std::to_string(i), {"lang_en"}, "r", 30, 30, 2});
  }
  // The list is shared through the job, so it is written under the job's mutex. The lock is
  // released after `s` is handed to the caller, which is fine because the mutex lives in the job
  // and not in this function.
  std::lock_guard lock(s->translations->job->mutex);
  s->translations->job->job.server_list = std::move(list);
  return s;
}

// Every open of a watched folder or file while `frames` runs.
std::uint64_t folder_opens_during(const std::vector<fs::path>& watched, const std::function<void()>& frames) {
  const int fd = ::inotify_init1(IN_NONBLOCK);
  if (fd < 0) return 0;
  for (const auto& p : watched) (void)::inotify_add_watch(fd, p.c_str(), IN_OPEN | IN_ACCESS);
  frames();
  std::uint64_t events = 0;
  // Aligned because events are read in place. A read returns whole events, and 4096 bytes hold at
  // least one with the longest file name.
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The descriptor is non-blocking, so an empty queue ends the loop here instead of waiting
    // forever.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      ++events;
      // Events vary in length: a 16-byte header, then `len` bytes of padded name. For yvex.dat,
      // `len` is 16, so the next event starts 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::close(fd);
  return events;
}

void settings_tab_frames(benchmark::State& state, bool panel) {
  PanelFolders f;
  auto s = bench_panel_launcher(f, panel);
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  // The whole timed loop runs inside the callback, after the two warm-up passes. Their file reads
  // are therefore not counted, and setting up the watches and draining the queue are not timed.
  const std::uint64_t opens = folder_opens_during(f.watched, [&] {
    for (auto _ : state) {
      auto out = launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
      benchmark::DoNotOptimize(out);
    }
  });
  // An average over all frames: 50 events in 1000 frames give 0.05. The lower bound of 1 avoids
  // dividing by zero.
  state.counters["folder_opens_per_frame"] =
      static_cast<double>(opens) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  ImGui::SetCurrentContext(nullptr);
}

void BM_SettingsTabIdleTranslationsPanel(benchmark::State& state) { settings_tab_frames(state, true); }
BENCHMARK(BM_SettingsTabIdleTranslationsPanel)->Unit(benchmark::kMicrosecond);

void BM_SettingsTabWithoutTranslationsPanel(benchmark::State& state) { settings_tab_frames(state, false); }
BENCHMARK(BM_SettingsTabWithoutTranslationsPanel)->Unit(benchmark::kMicrosecond);

}  // namespace

// The reporter collects results during the run, so the summary lines come after it. They find
// results by name: renaming a benchmark means changing its string here too. The exit code is 0
// whatever the figures are.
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
  reporter.print_time_ratio("BM_SettingsTabIdleTranslationsPanel", "BM_SettingsTabWithoutTranslationsPanel", 1.5,
                            "the Settings tab with an idle translations panel");
  benchmark::Shutdown();
  return 0;
}
YVEX_BENCH_MAIN(program_main);
