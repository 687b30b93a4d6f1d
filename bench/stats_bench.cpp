// The Stats tab's view: load_stats over a save folder with 100,000 lines of stats.jsonl, a
// score file of 222 cards and game data of 50 enemy-script files (aim: at most 100 ms, a
// one-time stall of the launcher's thread), and read_stats_record over those lines against
// nlohmann::json::parse of the same lines (aim: at most 1.3x its time); one launcher frame on
// the Stats tab from the cached view of those files (CPU only, nothing painted; aim: at most 1 ms).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "yvex_app/input/overlay/overlay_gui.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/ecl_writer.hpp"
#include "yvex_testkit/score_writer.hpp"

#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

namespace tk = yvex_testkit;

// Measures how long a large save's statistics take to load, to parse and to show in a launcher
// frame. One generated text feeds both parsing loops and the save folder, so the checks can
// compare their counts with this constant. Text and folders are function-local statics, built on
// first use and shared. A run takes ten lines, so 100,000 lines give 10,000 runs; the run_count
// checks need a multiple of ten here.
constexpr int kBenchLines = 100000;

// Runs of a dozen lines each, the mix a player's file holds.
std::string bench_stats_text() {
  std::string text;
  std::uint64_t t = 1700000000;
  // The header has no increment because add advances i, so i grows within the body. A run that
  // begins at 20 builds its Start from 20 % 12 = 8, but its End from i = 29, giving 29 * 12345 =
  // 358005.
  for (int i = 0; i < kBenchLines;) {
    const auto add = [&](const yvex::RunEvent& e) {
      // Holds the text to kBenchLines if a run would pass it. At 100,000 the last run begins at
      // 99,990 and fits exactly, so nothing is dropped.
      if (i >= kBenchLines) return;
      text += yvex::run_event_json(e, t++);
      text.push_back('\n');
      ++i;
    };
    // Taken once, before i moves, so that all events of a run name the same stage.
    const auto stage = static_cast<std::uint8_t>(i % 7);
    add({yvex::RunEvent::Start{0, static_cast<std::uint8_t>(i % 12), static_cast<std::uint8_t>(i % 5), 0}});
    add({yvex::RunEvent::Stage{stage}});
    add({yvex::RunEvent::Spell{"A spell card of some length", static_cast<std::uint16_t>(i % 222), stage}});
    add({yvex::RunEvent::Death{stage}});
    add({yvex::RunEvent::Bomb{stage}});
    add({yvex::RunEvent::SpellEnd{static_cast<std::uint16_t>(i % 222), (i & 1) != 0}});
    add({yvex::RunEvent::Continue{stage}});
    add({yvex::RunEvent::Spell{"Another card", static_cast<std::uint16_t>((i + 7) % 222), stage}});
    add({yvex::RunEvent::SpellEnd{static_cast<std::uint16_t>((i + 7) % 222), false}});
    add({yvex::RunEvent::End{static_cast<std::uint64_t>(i) * 12345, 54321, stage, 3}});
  }
  return text;
}

const std::string& stats_text() {
  // Lives until the program ends, which the string_view in BM_JsonParseLines relies on.
  static const std::string text = bench_stats_text();
  return text;
}

std::vector<std::uint8_t> bench_ecl(int file) {
  std::vector<std::uint8_t> body;
  for (int k = 0; k < 5; ++k) {
    // Fifty files of five cards make 250 places for 222 cards, so numbers wrap and cards 0 to 27
    // appear twice. File 44 holds 220, 221, 0, 1 and 2.
    const int card = (file * 5 + k) % 222;
    const auto instr = tk::spell_card_instr(static_cast<std::int16_t>(card), 0, 1000, fmt::format("Card {}", card), "Owner",
                                            "A comment line", "Another comment line");
    body.insert(body.end(), instr.begin(), instr.end());
  }
  std::vector<tk::EclInstrSpec> sub;
  for (int k = 0; k < 400; ++k) sub.push_back(tk::EclInstrSpec{k, 10, {1, 2, 3}, 0, 0xff, std::nullopt});
  auto ecl = tk::assemble_ecl(tk::EclFileSpec{{sub}, {}, {}, {}});
  // The card instructions are already encoded, so they are spliced into the assembled bytes. The
  // file has a single sub, so the insertion shifts no other sub's start.
  const auto at = static_cast<std::ptrdiff_t>(ecl.subs[0]);  // before the first instruction
  ecl.bytes.insert(ecl.bytes.begin() + at, body.begin(), body.end());
  return ecl.bytes;
}

struct BenchFolders {
  tk::TempDir save{"stats-bench-save"};
  tk::TempDir game{"stats-bench-game"};
  BenchFolders() {
    tk::write_bytes(save.path() / "stats.jsonl", std::vector<std::uint8_t>(stats_text().begin(), stats_text().end()));
    yvex_formats::ScoreData data = yvex_formats::new_score_data();
    for (auto& card : data.spell_cards) card.game_attempts[12] = 3;
    tk::write_bytes(save.path() / "score.dat", tk::score_file(data));
    std::vector<tk::ArchiveFileInput> files;
    // Naming all 222 cards takes at least 45 files (45 * 5 = 225); BM_LoadStats checks for the
    // last name.
    for (int f = 0; f < 50; ++f) files.push_back({fmt::format("ecldata{}.ecl", f), bench_ecl(f), 0});
    tk::write_bytes(game.path() / "yvex.dat", tk::write_archive(files));
  }
};

const BenchFolders& folders() {
  // Both callers ask for a path before their timed loop, so writing the files is not measured.
  static const BenchFolders f;
  return f;
}

void BM_LoadStats(benchmark::State& state) {
  yvex::StatsSources src;
  src.save_dir = folders().save.path();
  src.game_dir = folders().game.path();
  // One full load is checked before timing, since a load that missed its files could pass for a
  // fast one.
  const auto check = yvex::load_stats_from(src);
  if (check.run_count != kBenchLines / 10 || !std::holds_alternative<yvex::ScoreFileView>(check.score) ||
      check.card_names.size() != 222 || check.card_names[221].empty()) {
    return state.SkipWithError("load_stats gave the wrong view");
  }
  for (auto _ : state) {
    auto view = yvex::load_stats_from(src);
    if (view.run_count != check.run_count) return state.SkipWithError("load_stats failed");
    benchmark::DoNotOptimize(view);
  }
}

void BM_ReadStatsRecords(benchmark::State& state) {
  for (auto _ : state) {
    // Records are taken from the reader one after another, so each pass needs a new one.
    yvex::StatsLines lines(stats_text());
    int n = 0;
    while (auto r = yvex::read_stats_record(lines)) ++n;
    // Reading stops at the first empty result, so a record that fails midway shows up as a short
    // count.
    if (n != kBenchLines) return state.SkipWithError("a line was not read");
  }
}

void BM_JsonParseLines(benchmark::State& state) {
  for (auto _ : state) {
    std::string_view text = stats_text();
    int n = 0;
    while (!text.empty()) {
      const auto nl = text.find('\n');
      // With exceptions off, a malformed line yields a discarded value, which is not an object, so
      // n falls short instead of the parse throwing.
      auto j = nlohmann::json::parse(text.substr(0, nl), nullptr, false);
      if (j.is_object()) ++n;
      benchmark::DoNotOptimize(j);
      // Without the npos case, a last line lacking its newline would give npos + 1 = 0, remove
      // nothing and loop forever.
      text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    if (n != kBenchLines) return state.SkipWithError("a line was not parsed");
  }
}

// The same launcher without the tab's body (the Settings tab, whose rows are not drawn yet): the
// share of the frame that is the main screen's own.
void BM_LauncherFrameWithoutTab(benchmark::State& state) {
  // Keep this setup and the pass arguments equal to those in BM_StatsTabFrame, because
  // program_main divides one time by the other.
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  auto s = yvex::launcher_start_state(c);
  s->gui.context = yvex::new_launcher_context(s->store, false);
  yvex::apply_theme(*s->gui.context, 32, false);
  s->window_input = yvex::new_gui_window_input(1);
  (void)yvex::launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  for (auto _ : state) {
    auto out = yvex::launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  // ImGui's current context is a global, so it is cleared while the launcher that owns the context
  // still exists.
  ImGui::SetCurrentContext(nullptr);
}

void BM_StatsTabFrame(benchmark::State& state) {
  yvex::PortConfig c = yvex::new_config();
  yvex::apply_defaults(c);
  c.given_texts.clear();
  auto s = yvex::launcher_start_state(c);
  using yvex::SettingValue;
  // Both folders must be in the store before the first pass, which loads the view from them.
  yvex::set_current_value(yvex::find_slot(s->store, "save_dir"),
                          SettingValue::of_text(SettingValue::Tag::Path, folders().save.path().string()));
  yvex::set_current_value(yvex::find_slot(s->store, "game_dir"),
                          SettingValue::of_text(SettingValue::Tag::Path, folders().game.path().string()));
  s->gui.context = yvex::new_launcher_context(s->store, false);
  yvex::apply_theme(*s->gui.context, 32, false);
  s->window_input = yvex::new_gui_window_input(1);
  s->tab = yvex::LauncherTab::Statistics;
  s->show_unattempted = true;  // every card row of the history
  (void)yvex::launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  // Confirms that the load happened in the untimed pass, so the loop measures frames on a cached
  // view.
  if (!s->stats_view || s->stats_view->run_count != kBenchLines / 10) {
    ImGui::SetCurrentContext(nullptr);
    return state.SkipWithError("the tab did not load the view");
  }
  // Kept to notice a reload: a different address after the loop means that some timed frame
  // replaced the view.
  const auto* view = s->stats_view.get();
  for (auto _ : state) {
    auto out = yvex::launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  // Does not return, so that the context is still cleared below.
  if (s->stats_view.get() != view) state.SkipWithError("the view was loaded again");
  ImGui::SetCurrentContext(nullptr);
}

BENCHMARK(BM_LoadStats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStatsRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsTabFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LauncherFrameWithoutTab)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    // The limit is in microseconds although the benchmark is registered in milliseconds: 100000 is
    // the 100 ms aim.
    r.print_time("BM_LoadStats", 100000, "load_stats, 100,000 lines and 50 scripts");
    r.print_time_ratio("BM_ReadStatsRecords", "BM_JsonParseLines", 1.3, "read_stats_record over 100,000 lines");
    r.print_time("BM_StatsTabFrame", 1000, "a launcher frame of the Stats tab");
    r.print_time_ratio("BM_StatsTabFrame", "BM_LauncherFrameWithoutTab", "the same frame against one without a tab");
  });
}
YVEX_BENCH_MAIN(program_main);
