// Mounting a large presentation pack ZIP (1,000 images of 100 KiB and 50,000 text keys)
// against libzip's bare extraction of the same entries, and the game-text search over 20
// installed packs.
#include <benchmark/benchmark.h>

#include <zip.h>

#include <filesystem>
#include <random>

#include <fmt/format.h>

#include "alloc_counter.hpp"
#include "ratio_reporter.hpp"
#include "yvex_app/packs/mount.hpp"
#include "yvex_testkit/presentation_pack.hpp"
#include "bench_program.hpp"

namespace {

namespace fs = std::filesystem;
namespace tk = yvex_testkit;

// The images come to 1000 * 102,400 = 102,400,000 bytes before zipping. kTexts has to stay a
// multiple of 10, because large_zip() splits it into ten equal parts: 50,005 would still write
// 50,000 keys, and the count check in BM_MountLargeZip would fail.
constexpr int kImages = 1000;
constexpr std::size_t kImageBytes = 100u << 10;
constexpr int kTexts = 50000;

// Created on the first call and the same path afterwards. The process id in the name keeps two
// runs at the same time out of each other's files. program_main removes the folder at the end.
const fs::path& bench_folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / fmt::format("yvex-packs-bench-{}", ::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The large pack, written once.
const fs::path& large_zip() {
  static const fs::path path = [] {
    tk::PresentationPack p;
    p.add_text("pack.toml", tk::pack_toml_text("large", "en"));
    // A fixed seed gives the same image bytes on each run. Random bytes hardly compress, so the
    // archive stays close to the full size of its images.
    std::mt19937 rng(7);
    for (int i = 0; i < kImages; ++i) {
      std::vector<std::uint8_t> bytes(kImageBytes);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      p.add(fmt::format("images/data/sheet{:04}.png", i), std::move(bytes));
    }
    for (int t = 0; t < 10; ++t) {
      std::vector<std::pair<std::string, std::string>> texts;
      for (int k = t * (kTexts / 10); k < (t + 1) * (kTexts / 10); ++k) {
        // The last two parts of the key are k / 16 and k % 16, which together give back k, so no
        // two keys are equal. For k = 5003, in part 1, the key is msg/msg4a.dat/312/11.
        texts.emplace_back(fmt::format("msg/msg{}a.dat/{}/{}", 1 + k % 8, k / 16, k % 16), fmt::format("Translated line number {}", k));
      }
      p.add_text(fmt::format("text/part{}.json", t), tk::text_table_json(texts));
    }
    const fs::path out = bench_folder() / "large.zip";
    tk::write_pack_zip(out, p, true);
    return out;
  }();
  return path;
}

// 20 installed packs, half folders and half ZIPs, all for "en" with their own dates.
yvex::PortConfig installed_packs() {
  static const fs::path config = [] {
    const fs::path c = bench_folder() / "config";
    for (int i = 0; i < 20; ++i) {
      tk::PresentationPack p;
      // Revision and day both rise with i, so pack 19 has the highest revision and the latest day,
      // 20.
      p.add_text("pack.toml", tk::pack_toml_text("", "en", fmt::format("revision = \"{}\"\nsource = \"fetched 2024-01-{:02} 10:00\"\n", i, 1 + i)));
      p.add_text("text/t.json", tk::text_table_json({{"k", "v"}}));
      const fs::path at = c / "packs" / fmt::format("lang_en{:02}", i);
      // Odd numbers become ZIPs and even ones folders, which is why the newest pack is
      // lang_en19.zip.
      i % 2 ? tk::write_pack_zip(fs::path(at.string() + ".zip"), p, true) : tk::write_pack_folder(at, p);
    }
    return c;
  }();
  // The packs are written once, but the config is built anew for each caller.
  yvex::PortConfig cfg = yvex::new_config();
  yvex::apply_defaults(cfg);
  cfg.dirs.config_dir = config;
  cfg.language = yvex::UiLanguage::English;
  return cfg;
}

// A first mount outside the timing checks that all texts and images arrived, so a partial mount
// can't pass as a fast one.
void BM_MountLargeZip(benchmark::State& state) {
  yvex::PortConfig cfg = yvex::new_config();
  yvex::apply_defaults(cfg);
  cfg.pack = large_zip();
  auto check = yvex::mount_pack(cfg);
  if (!check || check->texts.size() != kTexts || yvex_out::pack_image_count(*check) != kImages) {
    state.SkipWithError("the large pack did not mount whole");
    return;
  }
  // Frees the checked pack before the loop, so its memory isn't held beside the packs being timed.
  check.reset();
  // Allocations by new per mount (libzip allocates with malloc, uncounted): the texts once cost three each.
  const bench_alloc::Counter allocations(state);
  for (auto _ : state) {
    auto pack = yvex::mount_pack(cfg);
    if (!pack) state.SkipWithError("mount failed");
    benchmark::DoNotOptimize(pack);
  }
}

// libzip alone: every entry read whole into a buffer of the size its header gives.
void BM_BareZipExtract(benchmark::State& state) {
  // Fetched before the loop because the first call writes the archive, which would otherwise be
  // timed when this benchmark runs alone.
  const fs::path path = large_zip();
  for (auto _ : state) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
      state.SkipWithError("zip_open");
      return;
    }
    std::vector<std::vector<std::uint8_t>> entries;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
      std::vector<std::uint8_t> bytes(st.size);
      zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      // st.size is the uncompressed size, so one read has to return exactly that many bytes. A
      // short read or an error (-1) both fail the comparison.
      if (!f || zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) {
        state.SkipWithError("zip_fread");
      }
      if (f) zip_fclose(f);
      // The buffers live until the iteration ends, so the whole content is in memory at once.
      entries.push_back(std::move(bytes));
    }
    // Closes the archive without writing anything back. The entry handles are closed by then.
    zip_discard(archive);
    benchmark::DoNotOptimize(entries);
  }
}

void BM_GameTextSearch(benchmark::State& state) {
  const yvex::PortConfig cfg = installed_packs();
  const auto chosen = yvex::choose_pack_path(cfg);
  // Confirms that the search picks the newest of the 20 packs before its time is measured.
  if (!chosen || chosen->filename() != "lang_en19.zip") {
    state.SkipWithError("the search chose another pack");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(yvex::choose_pack_path(cfg));
}

BENCHMARK(BM_MountLargeZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareZipExtract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameTextSearch)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  const int code = run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time_ratio("BM_MountLargeZip", "BM_BareZipExtract", 1.2,
                       "mount of 100 MiB, 50,000 texts");
    r.print_time("BM_GameTextSearch", 20000, "game-text search over 20 packs");
  });
  // With an error code, a failed removal doesn't throw, and the benchmarks' own exit code is still
  // returned.
  std::error_code ec;
  fs::remove_all(bench_folder(), ec);
  return code;
}
YVEX_BENCH_MAIN(program_main);
