// The whole start-up configuration: defaults, a port.cfg naming every row, the environment and
// a long command line. The aim is well under a millisecond per start.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "yvex_app/settings/settings.hpp"
#include "yvex_app/settings/settings_store.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/env.hpp"
#include "bench_program.hpp"

namespace {

// A value for every row: its default, or a sample for rows without one.
std::string sample_value(const yvex::SettingEntry& row) {
  // A row's own default wins. The kind is looked at only when that text is empty.
  if (!row.default_text.empty()) return std::string(row.default_text);
  switch (row.kind.tag) {
    case yvex::SettingKindTag::Folder: return "saves";
    case yvex::SettingKindTag::File: return "/usr/share/fonts/a.ttc";
    // The lower bound is used because it lies within the row's range whatever the upper one is.
    case yvex::SettingKindTag::Int: return std::to_string(row.kind.min);
    // Reads the first choice without a check, so a choice row with no default must list at least
    // one.
    case yvex::SettingKindTag::Choice: return std::string(row.kind.choices[0]);
    // The touch layout text serves all remaining kinds. A new kind of row without a default would
    // get it too, so give such a kind its own case.
    default: return "L:shot,0.5,0.5,15,15,1,1";
  }
}

// Holds the inputs of a start. The folder lives as long as this object, which must outlast the
// loop because the settings are loaded from it in each iteration. dir stands first so that it
// exists when the constructor body writes into it.
struct Setup {
  yvex_testkit::TempDir dir{"settings-bench"};
  yvex::PortDirs dirs;
  std::map<std::string, std::string> env;
  std::vector<std::string> args;

  Setup() {
    // The stream is closed when the constructor returns, which is when the whole text is sure to
    // be in the file; do not load the settings before that.
    std::ofstream cfg(dir.path() / "port.cfg");
    cfg << "# every row once\n";
    for (const auto& row : yvex::ENTRIES) cfg << row.key << " = " << sample_value(row) << "\n";
    dirs.config_dir = dir.path();
    // Some settings come from several sources: scale is 2 here and 3 on the command line,
    // brightness 120 and 110. That way the run includes values that are set more than once.
    env = {{"YVEX_SCALE", "2"},          {"YVEX_VOLUME_BGM", "70"}, {"YVEX_KEY_SHOT", "KeyZ,Space"},
           {"YVEX_TOUCH_SIDE", "left"},  {"YVEX_LANGUAGE", "ja"},   {"YVEX_RENDER_SCALE", "auto"},
           {"YVEX_PAD_BOMB", "East,RightTrigger"}, {"YVEX_BRIGHTNESS", "120"}};
    // Mixes the spellings an option may have: value in the next argument, value after an equals
    // sign, and plain switches such as --no-vsync.
    args = {"/games/vh",       "--scale",        "3",          "--fullscreen",    "off",
            "--no-vsync",      "--volume-master", "80",        "--volume-se=60",  "--scale-filter",
            "nearest",         "--render-scale", "2",          "--key-up",        "KeyW,ArrowUp,Numpad8",
            "--key-bomb",      "KeyX,KeyK",      "--pad-shot", "South,RightTrigger2",
            "--touch-layout",  "L:shot,0.5,0.5,15,15,1,1|P:bomb,0.84,0.7,11,11,0.5,0",
            "--stage",         "stage4a.std",    "--player",   "kelda",           "--rank=hard",
            "--seed",          "1234",           "--replay-rate", "3/4",          "--clrd",
            "0x10,3",          "--screen-fx",    "100:2,1,2,3,4", "--anm-int",    "10:1,20:2",
            "--brightness",    "110",            "--input-display", "top-left",   "--game-text",
            "pt-br"};
  }
};

void BM_StartupConfiguration(benchmark::State& state) {
  Setup setup;
  // The lookup is built once from the map, so the timing does not depend on the variables of the
  // machine it runs on.
  const yvex::EnvLookup env = yvex_testkit::fake_env(setup.env);
  for (auto _ : state) {
    // The configuration has to be loaded anew in each iteration, because the next call moves it
    // away.
    yvex::PortConfig config = yvex::load_settings(setup.dirs, env);
    auto result = yvex::parse_command_line(std::move(config), setup.args);
    // Leaves at once on a refusal; otherwise the time of an early error exit would pass for that
    // of a full start.
    if (!result.ok()) return state.SkipWithError("command line refused");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_StartupConfiguration)->Unit(benchmark::kMicrosecond);

// Times both directions together, configuration to store and back, starting from plain defaults
// that are prepared once outside the loop.
void BM_StoreRoundTrip(benchmark::State& state) {
  yvex::PortConfig config = yvex::new_config();
  yvex::apply_defaults(config);
  for (auto _ : state) {
    yvex::SettingsStore store = yvex::store_from_config(config);
    yvex::PortConfig back = yvex::store_to_config(store);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_StoreRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
