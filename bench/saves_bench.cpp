// The saves archive beside zlib on the same bytes: write_saves_zip of 64 MiB of replays against
// zlib's deflate at level 6 (aim: at least 0.8 of its speed, that is at most 1.25x its time), and
// the entries of an archive at the import's limits (2005 entries, 256 MiB unpacked) read through
// the ZIP layer against zlib's inflate of the same streams (the same aim); read_saves_archive of
// that archive, which parses every replay besides, is printed beside it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "yvex_app/saves/saves_archive.hpp"
#include "yvex_app/saves/saves_import.hpp"
#include "yvex_app/saves/zip_memory.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/replay_writer.hpp"
#include "yvex_testkit/zip_writer.hpp"

#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

constexpr yvex::LocalDateTime kBenchStamp{2024, 3, 9, 7, 5, 41};

// A replay of `keys` key words, changing at random: a stored replay is compressed already, so
// its bytes are hard to compress again.
Bytes bench_replay(std::size_t keys, std::uint8_t seed) {
  yvex_formats::ReplayRecord record;
  record.info = tk::replay_info();
  yvex_formats::ReplayStageSlot stage;
  std::uint32_t x = 0x9e3779b9u * (seed + 1u);
  for (std::size_t i = 0; i < keys; ++i) {
    x = x * 1664525u + 1013904223u;
    stage.keys.push_back(static_cast<std::uint16_t>(x >> 16));
  }
  stage.fps.assign(keys / 30, 60);
  record.stages[0] = stage;
  return tk::replay_file(record, seed);
}

// 64 MiB of replays in 128 entries.
const std::vector<yvex::SavesEntry>& export_entries() {
  static const std::vector<yvex::SavesEntry> entries = [] {
    std::vector<yvex::SavesEntry> out;
    std::size_t total = 0;
    for (int i = 0; total < (64u << 20); ++i) {
      out.push_back({"replay/r" + std::to_string(i) + ".rpy", bench_replay(400000, static_cast<std::uint8_t>(i))});
      total += out.back().bytes.size();
    }
    return out;
  }();
  return entries;
}

std::size_t export_bytes() {
  std::size_t n = 0;
  for (const auto& e : export_entries()) n += e.bytes.size();
  return n;
}

Bytes zlib_raw_deflate(const Bytes& data, z_stream& z, Bytes& out) {
  deflateReset(&z);
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return {};
  return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(z.total_out));
}

void BM_WriteSavesZip(benchmark::State& state) {
  const auto& entries = export_entries();
  auto first = yvex::write_saves_zip(entries, kBenchStamp);
  if (!first.ok() || !yvex::read_saves_archive(first.value()).ok()) return state.SkipWithError("archive does not read back");
  for (auto _ : state) {
    auto zip = yvex::write_saves_zip(entries, kBenchStamp);
    if (!zip.ok()) return state.SkipWithError(zip.error().c_str());
    benchmark::DoNotOptimize(zip.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * export_bytes()));
}

void BM_ZlibDeflate6(benchmark::State& state) {
  const auto& entries = export_entries();
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes scratch;
  for (auto _ : state) {
    for (const auto& e : entries) {
      const Bytes out = zlib_raw_deflate(e.bytes, z, scratch);
      if (out.empty()) return state.SkipWithError("deflate failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  deflateEnd(&z);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * export_bytes()));
}

// 2004 replays of about 128 KiB and the manifest: 2005 entries, just under 256 MiB unpacked.
struct LimitArchive {
  Bytes zip;
  std::vector<Bytes> streams;
  std::vector<std::size_t> sizes;
};

const LimitArchive& limit_archive() {
  static const LimitArchive archive = [] {
    LimitArchive a;
    std::vector<tk::RawZipEntry> entries;
    entries.push_back(tk::raw_deflated_entry("manifest.json", Bytes{'{', '"', 'f', 'o', 'r', 'm', 'a', 't', '"', ':', '1', '}'}));
    // Sized from a probe so that 2004 of them and the manifest stay within 256 MiB.
    const std::size_t budget = ((256u << 20) - 4096) / 2004;
    const std::size_t probe = bench_replay(10000, 0).size();
    const std::size_t keys = 10000 * budget / probe * 98 / 100;
    std::vector<Bytes> replays;
    for (int i = 0; i < 16; ++i) replays.push_back(bench_replay(keys, static_cast<std::uint8_t>(i)));
    for (int i = 0; i < 2004; ++i) {
      entries.push_back(tk::raw_deflated_entry("replay/r" + std::to_string(i) + ".rpy", replays[static_cast<std::size_t>(i) % 16]));
    }
    for (const auto& e : entries) {
      a.streams.push_back(e.stored);
      a.sizes.push_back(e.uncompressed_size);
    }
    a.zip = tk::write_raw_zip(entries);
    return a;
  }();
  return archive;
}

std::size_t limit_unpacked() {
  std::size_t n = 0;
  for (std::size_t s : limit_archive().sizes) n += s;
  return n;
}

void BM_ReadSavesArchive(benchmark::State& state) {
  const LimitArchive& a = limit_archive();
  auto first = yvex::read_saves_archive(a.zip);
  if (!first.ok()) return state.SkipWithError(first.error().c_str());
  for (auto _ : state) {
    auto r = yvex::read_saves_archive(a.zip);
    if (!r.ok()) return state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r.value().replays.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * limit_unpacked()));
}

// The ZIP layer alone: every entry opened and read through its cap + 1 with its CRC checked,
// without the score-file and replay checks that read_saves_archive runs after it.
void BM_ReadZipEntries(benchmark::State& state) {
  const LimitArchive& a = limit_archive();
  for (auto _ : state) {
    auto zip = yvex::ZipMemoryReader::open(a.zip);
    if (!zip.ok()) return state.SkipWithError(zip.error().c_str());
    for (std::uint64_t i = 0; i < zip.value().entry_count(); ++i) {
      auto entry = zip.value().open_entry(i);
      if (!entry.ok()) return state.SkipWithError(entry.error().c_str());
      auto data = entry.value().read(yvex::kMaxReplayEntryBytes + 1);
      if (!data.ok() || data.value().size() != a.sizes[i]) return state.SkipWithError("entry not read whole");
      benchmark::DoNotOptimize(data.value().data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * limit_unpacked()));
}

void BM_ZlibInflate(benchmark::State& state) {
  const LimitArchive& a = limit_archive();
  z_stream z{};
  inflateInit2(&z, -15);
  for (auto _ : state) {
    for (std::size_t i = 0; i < a.streams.size(); ++i) {
      inflateReset(&z);
      Bytes out(a.sizes[i]);
      z.next_in = const_cast<Bytef*>(a.streams[i].data());
      z.avail_in = static_cast<uInt>(a.streams[i].size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) return state.SkipWithError("inflate failed");
      benchmark::DoNotOptimize(crc32(0, out.data(), static_cast<uInt>(out.size())));
    }
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * limit_unpacked()));
}

BENCHMARK(BM_WriteSavesZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSavesArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadZipEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_time_ratio("BM_WriteSavesZip", "BM_ZlibDeflate6", 1.25, "write_saves_zip of 64 MiB of replays");
  reporter.print_time_ratio("BM_ReadZipEntries", "BM_ZlibInflate", 1.25, "the archive's entries at the limits");
  // The whole import check also parses every replay and the score file: no reference does that.
  reporter.print_time_ratio("BM_ReadSavesArchive", "BM_ZlibInflate", "read_saves_archive at the limits");
  return 0;
}
YVEX_BENCH_MAIN(program_main);
