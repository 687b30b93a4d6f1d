// Throughput of the format layer beside the reference codecs on the same bytes:
// LZSS against zlib (level 6), pack entry reads against bare zstd decoding.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex/zstd.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/pack.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/pack_writer.hpp"
#include "yvex_testkit/sample_bytes.hpp"

#include "ratio_reporter.hpp"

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

void BM_LzssDecode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(yf::lzss_decode(sample_lzss(), sample().size()));
  set_bytes(state, sample().size());
  state.counters["ratio"] = double(sample_lzss().size()) / double(sample().size());
}

void BM_ZlibInflate(benchmark::State& state) {
  for (auto _ : state) {
    Bytes out(sample().size());
    uLongf len = static_cast<uLongf>(out.size());
    uncompress(out.data(), &len, sample_deflate().data(), static_cast<uLong>(sample_deflate().size()));
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, sample().size());
  state.counters["ratio"] = double(sample_deflate().size()) / double(sample().size());
}

void BM_LzssEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(yf::lzss_encode(sample()));
  set_bytes(state, sample().size());
}

void BM_ZlibDeflate(benchmark::State& state) {
  for (auto _ : state) {
    uLongf len = compressBound(static_cast<uLong>(sample().size()));
    Bytes out(len);
    compress2(out.data(), &len, sample().data(), static_cast<uLong>(sample().size()), 6);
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
    if (!archive.ok() || archive->names.size() != 2000) state.SkipWithError("archive did not open");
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

void BM_ReadPackEntry(benchmark::State& state) {
  const auto pack = yf::open_pack(pack_file()).value();
  for (int i = 0; i < kPackFrames; ++i) (void)yf::read_pack_entry(pack, fmt::format("f{}.bin", i));  // digests once
  const std::string names[kPackFrames] = {"f0.bin", "f1.bin", "f2.bin", "f3.bin"};
  int next = 0;
  for (auto _ : state) {
    auto r = yf::read_pack_entry(pack, names[next]);
    if (!r.ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
    next = (next + 1) % kPackFrames;
  }
  set_bytes(state, 1u << 20);
}

void BM_BareZstdDecompress(benchmark::State& state) {
  const auto pack = yf::open_pack(pack_file()).value();
  std::vector<std::span<const std::uint8_t>> frames;
  for (const auto& f : pack.manifest.frames) frames.push_back(std::span<const std::uint8_t>(pack.bytes).subspan(f.offset, f.stored_size));
  int next = 0;
  for (auto _ : state) {
    Bytes out(1u << 20);
    const std::size_t got = ZSTD_decompress(out.data(), out.size(), frames[next].data(), frames[next].size());
    if (ZSTD_isError(got)) state.SkipWithError("zstd failed");
    benchmark::DoNotOptimize(out.data());
    next = (next + 1) % kPackFrames;
  }
  set_bytes(state, 1u << 20);
}

BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenArchive2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareZstdDecompress)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_ratio("BM_LzssDecode", "BM_ZlibInflate", "lzss_decode (goal: at least 0.5x)");
    r.print_ratio("BM_LzssEncode", "BM_ZlibDeflate", "lzss_encode");
    r.print_ratio("BM_ReadPackEntry", "BM_BareZstdDecompress", "read_pack_entry (goal: at least 0.9x)");
  });
}
