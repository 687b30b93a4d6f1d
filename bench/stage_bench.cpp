// The stage file reader over a file of about 64 KiB.
#include <benchmark/benchmark.h>

#include <yvex_core/stage.hpp>
#include <yvex_testkit/std_writer.hpp>

namespace {

void BM_ParseStd(benchmark::State& state) {
  // 64 objects of 24 quads in 800 instances: close to 64 KiB.
  const auto bytes = yvex_testkit::write_std(yvex_testkit::sample_std(64, 24, 800));
  for (auto _ : state) {
    auto d = yvex_core::parse_std(bytes);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseStd);

}  // namespace

BENCHMARK_MAIN();
