// The updates' costs: the Settings tab's pass with the notices column showing the update card
// and a crash report beside the same pass without them (the column's share of a frame), and a
// 64 MiB installer fetched from the loopback HTTPS server through the digest into a file
// beside bare SHA-256 over the same bytes.
#include <imgui.h>

#include <fstream>

#include "bench_program.hpp"
#include "ratio_reporter.hpp"

#include "yvex/hash.hpp"
#include "yvex_app/launcher/launcher.hpp"
#include "yvex_app/launcher/notices.hpp"
#include "yvex_app/launcher/screen.hpp"
#include "yvex_app/theme/theme.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/https_server.hpp"

namespace {

using namespace yvex;
namespace fs = std::filesystem;

// Times a launcher pass with and without notices, and a download with hashing against hashing
// alone. Each pair shares its input: the passes differ by one flag, and the download and the bare
// hash take their bytes from the same generator. This size, 64 * 1,048,576 = 67,108,864 bytes,
// sets the served body, the hashed buffer and the reported throughput, so the two stay comparable.
constexpr std::size_t kBenchInstaller = 64u << 20;

std::unique_ptr<LauncherState> update_bench_launcher(bool notices, const fs::path& cfg) {
  PortConfig c = new_config();
  apply_defaults(c);
  c.given_texts.clear();
  c.update_check = false;
  c.dirs.config_dir = cfg;
  auto s = launcher_start_state(c);
  s->gui.context = new_launcher_context(s->store, false);
  apply_theme(*s->gui.context, 32, false);
  s->window_input = new_gui_window_input(1);
  if (notices) {
    s->last_error = "yvex 0.1.6\n\npanic:\nthe stage script ran away\n\nbacktrace:\n  0: main\n";
    // The state is filled in by hand, with a release already in the result slot, so the card has
    // something to show without a request being made here.
    s->update.state = UpdateCheckState::Started;
    s->update.result = std::make_shared<UpdateResultSlot>();
    s->update.result->release = ReleaseInfo{"0.1.7", "https://p.example/", "https://p.example/", {}, {}};
    auto record = std::make_shared<UpdateProgressRecord>();
    // No download is started here to move the progress, so it stays at one half and the timed
    // frames show the same card.
    record->progress.fraction = 0.5f;
    s->self_update = std::pair(record, std::make_shared<std::atomic<bool>>(false));
  }
  return s;
}

void settings_pass(benchmark::State& state, bool notices) {
  // Declared before the launcher so that it is destroyed after it, as the launcher's config names
  // this folder.
  yvex_testkit::TempDir dir{"update-bench"};
  auto s = update_bench_launcher(notices, dir.path());
  (void)launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
  for (auto _ : state) {
    auto out = launcher_pass(*s, 1280, 960, {0, 0, 0, 0}, 1);
    benchmark::DoNotOptimize(out);
  }
  ImGui::SetCurrentContext(nullptr);
}
void BM_SettingsPassWithNotices(benchmark::State& state) { settings_pass(state, true); }
void BM_SettingsPassWithoutNotices(benchmark::State& state) { settings_pass(state, false); }
BENCHMARK(BM_SettingsPassWithNotices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SettingsPassWithoutNotices)->Unit(benchmark::kMicrosecond);

std::string bench_piece(std::uint64_t offset, std::size_t length) {
  std::string out(length, '\0');
  // A byte depends only on its absolute position, so the body is the same however it is cut into
  // pieces. Position 1 gives 2654435761 >> 13 = 324027, whose low eight bits are 187, both in a
  // piece from 0 and in one from 1.
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>((offset + i) * 2654435761u >> 13);
  return out;
}

void BM_Download64MiB(benchmark::State& state) {
  yvex_testkit::HttpsServer server;
  yvex_testkit::HttpsRoute route;
  route.body_size = kBenchInstaller;
  route.body_generator = bench_piece;
  server.route("/i.exe", route);
  yvex_testkit::TempDir dir{"update-bench-dl"};
  SelfUpdateAgent agent;
  // The agent is given the test server's own CA, which it needs to verify the loopback connection.
  agent.ca_pem = server.ca_pem();
  std::atomic<bool> cancel{false};
  auto record = std::make_shared<UpdateProgressRecord>();
  for (auto _ : state) {
    // Clears the previous pass's file; on the first pass there is none, which remove does not
    // treat as an error.
    fs::remove(dir.path() / "i.exe");
    auto digest = download_with_sha256(agent, server.url("/i.exe"), dir.path() / "i.exe", cancel, record, {});
    if (!digest) state.SkipWithError("download failed");
    benchmark::DoNotOptimize(digest);
  }
  // Three iterations count 201,326,592 bytes, from which the library derives bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBenchInstaller));
}
BENCHMARK(BM_Download64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareSha256_64MiB(benchmark::State& state) {
  // Built before the loop, so only the hashing is timed.
  std::string bytes = bench_piece(0, kBenchInstaller);
  for (auto _ : state) {
    auto digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBenchInstaller));
}
BENCHMARK(BM_BareSha256_64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    // Only this line carries a limit, 2000 microseconds; the two ratios below are printed without
    // one.
    r.print_time("BM_SettingsPassWithNotices", 2000, "the Settings tab with card and notice");
    r.print_time_ratio("BM_SettingsPassWithNotices", "BM_SettingsPassWithoutNotices", "notices column's share");
    r.print_time_ratio("BM_Download64MiB", "BM_BareSha256_64MiB", "64 MiB download beside bare SHA-256");
  });
}

YVEX_BENCH_MAIN(program_main);
