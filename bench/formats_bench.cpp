// Throughput of the format layer beside the reference codecs on the same bytes:
// LZSS against zlib (level 6), pack entry reads against bare zstd decoding (first reads,
// which check the entry's SHA-256, against zstd plus SHA-256).
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex/hash.hpp"
#include "yvex/zstd.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/pack.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/pack_writer.hpp"
#include "yvex_testkit/sample_bytes.hpp"

#include "ratio_reporter.hpp"
#include "bench_program.hpp"

namespace {

namespace yf = yvex_formats;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSampleSize = 4u << 20;

const Bytes& sample() {
  static const Bytes b = tk::mixed_bytes(kSampleSize, 42);
  return b;
}
const Bytes& sample_lzss() {
  static const Bytes b = yf::lzss_encode(sample());
  return b;
}
const Bytes& sample_deflate() {
  static const Bytes b = [] {
    uLongf len = compressBound(static_cast<uLong>(sample().size()));
    Bytes out(len);
    compress2(out.data(), &len, sample().data(), static_cast<uLong>(sample().size()), 6);
    out.resize(len);
    return out;
  }();
  return b;
}

void set_bytes(benchmark::State& state, std::size_t per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
}

// Each benchmark checks once, before its loop, that what it times gives the right bytes, and in
// the loop that every call succeeded: a failed run reports an error instead of a figure.
bool lzss_round_trips() { return yf::lzss_decode(sample_lzss(), sample().size()) == sample(); }

void BM_LzssDecode(benchmark::State& state) {
  if (!lzss_round_trips()) return state.SkipWithError("lzss does not round-trip the sample");
  for (auto _ : state) {
    auto out = yf::lzss_decode(sample_lzss(), sample().size());
    if (out.size() != sample().size()) return state.SkipWithError("lzss_decode gave the wrong size");
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, sample().size());
  state.counters["ratio"] = double(sample_lzss().size()) / double(sample().size());
}

void BM_ZlibInflate(benchmark::State& state) {
  for (auto _ : state) {
    Bytes out(sample().size());
    uLongf len = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &len, sample_deflate().data(), static_cast<uLong>(sample_deflate().size())) != Z_OK ||
        len != sample().size()) {
      return state.SkipWithError("inflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, sample().size());
  state.counters["ratio"] = double(sample_deflate().size()) / double(sample().size());
}

void BM_LzssEncode(benchmark::State& state) {
  if (!lzss_round_trips()) return state.SkipWithError("lzss does not round-trip the sample");
  for (auto _ : state) {
    auto out = yf::lzss_encode(sample());
    if (out.size() != sample_lzss().size()) return state.SkipWithError("lzss_encode gave another stream");
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, sample().size());
}

void BM_ZlibDeflate(benchmark::State& state) {
  for (auto _ : state) {
    uLongf len = compressBound(static_cast<uLong>(sample().size()));
    Bytes out(len);
    if (compress2(out.data(), &len, sample().data(), static_cast<uLong>(sample().size()), 6) != Z_OK) {
      return state.SkipWithError("deflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, sample().size());
}

void BM_OpenArchive2000(benchmark::State& state) {
  static const Bytes file = [] {
    std::vector<tk::ArchiveFileInput> files;
    for (int i = 0; i < 2000; ++i) {
      files.push_back({fmt::format("data/Stage{:02}/enemy_{:04}.ecl", i % 8, i), tk::text_like_bytes(48, static_cast<std::uint32_t>(i)), 0});
    }
    return tk::write_archive(files);
  }();
  for (auto _ : state) {
    auto archive = yf::open_archive(Bytes(file));
    if (!archive.ok() || archive->names.size() != 2000) return state.SkipWithError("archive did not open");
    benchmark::DoNotOptimize(archive);
  }
  state.counters["file_bytes"] = double(file.size());
}

// Several frames of 1 MiB each, one entry per frame, read in turn so that every read
// misses the two-frame cache and decodes.
constexpr int kPackFrames = 4;

const Bytes& pack_file() {
  static const Bytes b = [] {
    std::vector<tk::PackFileInput> files;
    for (int i = 0; i < kPackFrames; ++i) files.push_back({fmt::format("f{}.bin", i), tk::mixed_bytes(1u << 20, 100 + i)});
    return tk::write_pack(tk::pack_spec(files, 1));
  }();
  return b;
}

const std::string kPackNames[kPackFrames] = {"f0.bin", "f1.bin", "f2.bin", "f3.bin"};

// Whether every entry reads back as written.
bool pack_reads_back(const yf::PackFile& pack) {
  for (int i = 0; i < kPackFrames; ++i) {
    auto r = yf::read_pack_entry(pack, kPackNames[i]);
    if (!r.ok() || *r != tk::mixed_bytes(1u << 20, 100 + i)) return false;
  }
  return true;
}

// The first read of each entry: the frame decoded and the entry's SHA-256 checked. A fresh
// pack (opened outside the timing) every four reads keeps every read a first one.
void BM_ReadPackEntryFirst(benchmark::State& state) {
  if (!pack_reads_back(yf::open_pack(pack_file()).value())) return state.SkipWithError("pack does not read back");
  std::optional<yf::PackFile> pack;
  int next = 0;
  for (auto _ : state) {
    if (next == 0) {
      state.PauseTiming();
      pack = yf::open_pack(pack_file()).value();
      state.ResumeTiming();
    }
    auto r = yf::read_pack_entry(*pack, kPackNames[next]);
    if (!r.ok()) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
    next = (next + 1) % kPackFrames;
  }
  set_bytes(state, 1u << 20);
}

// Later reads: the digest already checked, every read still missing the two-frame cache.
void BM_ReadPackEntry(benchmark::State& state) {
  const auto pack = yf::open_pack(pack_file()).value();
  if (!pack_reads_back(pack)) return state.SkipWithError("pack does not read back");
  int next = 0;
  for (auto _ : state) {
    auto r = yf::read_pack_entry(pack, kPackNames[next]);
    if (!r.ok()) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
    next = (next + 1) % kPackFrames;
  }
  set_bytes(state, 1u << 20);
}

std::vector<std::span<const std::uint8_t>> stored_frames(const yf::PackFile& pack) {
  std::vector<std::span<const std::uint8_t>> frames;
  for (const auto& f : pack.manifest.frames) frames.push_back(std::span<const std::uint8_t>(pack.bytes).subspan(f.offset, f.stored_size));
  return frames;
}

// Bare zstd decoding of each frame into a fresh buffer; with `hash`, also the SHA-256 of the
// bytes (OpenSSL's), which is what a first read cannot avoid.
void bare_zstd(benchmark::State& state, bool hash) {
  const auto pack = yf::open_pack(pack_file()).value();
  const auto frames = stored_frames(pack);
  int next = 0;
  for (auto _ : state) {
    Bytes out(1u << 20);
    const std::size_t got = ZSTD_decompress(out.data(), out.size(), frames[next].data(), frames[next].size());
    if (ZSTD_isError(got) || got != out.size()) return state.SkipWithError("zstd failed");
    if (hash && yvex::sha256(out) != pack.manifest.entries[next].sha256) return state.SkipWithError("digest differs");
    benchmark::DoNotOptimize(out.data());
    next = (next + 1) % kPackFrames;
  }
  set_bytes(state, 1u << 20);
}

void BM_BareZstdDecompress(benchmark::State& state) { bare_zstd(state, false); }
void BM_BareZstdAndSha256(benchmark::State& state) { bare_zstd(state, true); }

BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenArchive2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackEntryFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPackEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareZstdDecompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareZstdAndSha256)->Unit(benchmark::kMicrosecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_ratio("BM_LzssDecode", "BM_ZlibInflate", "lzss_decode (goal: at least 0.5x)");
    r.print_ratio("BM_LzssEncode", "BM_ZlibDeflate", "lzss_encode (goal: at least 0.8x)");
    r.print_ratio("BM_ReadPackEntryFirst", "BM_BareZstdAndSha256", "read_pack_entry, first read (goal: at least 0.9x)");
    r.print_ratio("BM_ReadPackEntry", "BM_BareZstdDecompress", "read_pack_entry, later reads (goal: at least 0.9x)");
  });
}
YVEX_BENCH_MAIN(program_main);
