// The patch-server client on loopback TLS: re-importing an unchanged 300-file language (only
// the chain's documents are fetched, then the CRC pass over the cache), and the download
// workers' throughput with eight workers against one on the same files, each answer delayed
// 20 ms as a distant server's would be.
#include <chrono>

#include "bench_program.hpp"
#include "ratio_reporter.hpp"

#include "yvex/hash.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/https_server.hpp"
#include "yvex_testkit/patch_repo.hpp"
#include "yvex_vantry/manage.hpp"

namespace {

namespace tk = yvex_testkit;
namespace fs = std::filesystem;
using namespace yvex_vantry;

// Address and CA certificate both come from the running server, so the client can verify its TLS
// connection to loopback. The /root/ prefix has to match the path the repository is mounted on and
// the routes of the download benchmark.
std::shared_ptr<PatchClient> patch_bench_client(const tk::HttpsServer& server) {
  PatchClientOptions o;
  o.server_base = server.url("/root/");
  o.server_domain = "127.0.0.1";
  o.root_repository = "root";
  o.ca_pem = server.ca_pem();
  return default_patch_servers(o);
}

// Bodies depend on the index alone, with 2000 to 4999 bytes of one repeated letter. For i = 100
// that is 2000 + 3700 % 3000 = 2700 times 'w'. Sizes don't repeat below i = 3000, so no two files
// of a benchmark are alike.
std::string patch_bench_body(std::size_t i) { return std::string(2000 + (i * 37) % 3000, static_cast<char>('a' + i % 26)); }

void BM_ReimportUnchanged300(benchmark::State& state) {
  tk::HttpsServer server;
  tk::RepoPatch de{.id = "lang_de", .title = "Deutsch"};
  for (std::size_t i = 0; i < 300; ++i) de.add(fmt::format("yvex/m{}.jdiff", i), patch_bench_body(i));
  tk::mount_patch_repo(server, "/root/", {.id = "root", .patches = {de}});
  auto client = patch_bench_client(server);
  tk::TempDir dir{"patch-bench-reimport"};
  tk::RecordingReporter report;
  // Fills the folder outside the timing. The loop fetches into the same folder, which is what
  // makes each later import an unchanged one.
  if (!fetch_translation_chain(*client, "lang_de", dir.path(), report)) {
    state.SkipWithError("first fetch failed");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    // A new client per iteration, so nothing an earlier client may hold shortens the import. It is
    // built before the clock starts and so stays out of the "seconds" counter.
    auto fresh = patch_bench_client(server);
    const auto start = std::chrono::steady_clock::now();
    auto again = fetch_translation_chain(*fresh, "lang_de", dir.path(), report);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!again) state.SkipWithError("re-import failed");
  }
  // Mean per iteration: 2 s summed over 5 iterations gives 0.4.
  state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
}
// Wall time is needed here, since waiting on the network uses hardly any CPU time.
BENCHMARK(BM_ReimportUnchanged300)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// At 20 ms a file, one worker waits about 64 * 20 = 1280 ms. Eight workers with 8 files each wait
// about 160 ms, so the delays alone allow a ratio of up to 8.
constexpr std::size_t kPatchBenchFiles = 64;

void patch_bench_downloads(benchmark::State& state, bool eight) {
  tk::HttpsServer server;
  std::vector<DownloadEntry> entries;
  tk::TempDir dir{"patch-bench-downloads"};
  for (std::size_t i = 0; i < kPatchBenchFiles; ++i) {
    const std::string body = patch_bench_body(i);
    const std::string path = fmt::format("/root/p/f{}", i);
    server.route(path, {.body = body, .piece_delay = std::chrono::milliseconds(20)});
    // The checksum is taken from the same body the route serves, so it matches an intact download.
    entries.push_back({server.url(path), dir.path() / fmt::format("f{}", i),
                       yvex::crc32(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()))});
  }
  auto client = patch_bench_client(server);
  tk::RecordingReporter report;
  double seconds = 0;
  for (auto _ : state) {
    // Clears the previous iteration's files before the clock starts. On the first pass there are
    // none, and remove simply returns false.
    for (const auto& e : entries) fs::remove(e.destination);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> errors;
    if (eight) {
      errors = run_scoped_downloads(*client, entries, report);
    } else {
      // The worker takes pointers into entries, which stay valid because the vector no longer
      // changes after the setup.
      std::vector<const DownloadEntry*> refs;
      for (const auto& e : entries) refs.push_back(&e);
      DownloadShared shared{.entries = refs, .client = *client, .report = report};
      // Runs on this thread and returns when its work is over, so the errors can be moved out
      // right after without locking.
      download_worker(shared);
      errors = std::move(shared.errors);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!errors.empty()) state.SkipWithError(errors.front().c_str());
  }
  state.counters["seconds"] = seconds / static_cast<double>(state.iterations());
}
void BM_DownloadsEightWorkers(benchmark::State& state) { patch_bench_downloads(state, true); }
void BM_DownloadsOneWorker(benchmark::State& state) { patch_bench_downloads(state, false); }
BENCHMARK(BM_DownloadsEightWorkers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DownloadsOneWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    // "seconds" has to match the counter name the benchmarks set.
    r.print_counter_time("BM_ReimportUnchanged300", "seconds", 1.0, "re-import of an unchanged 300-file language");
    r.print_counter_speed_ratio("BM_DownloadsEightWorkers", "BM_DownloadsOneWorker", "seconds", 4.0,
                                "eight download workers beside one");
  });
}

YVEX_BENCH_MAIN(program_main);
