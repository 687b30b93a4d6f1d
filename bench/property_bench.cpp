// Dependency tracking of the declarative menu at scale: a cell read by N bindings (a style value
// every row reads) and one binding reading N cells (a box over N rows), built, read and dropped
// front to back as a child list is. The work must grow with N, not with its square: the
// instructions of 16000 are 16.2 times those of 1000 (callgrind); the time, which also pays for
// leaving the caches, at most 40 times (a search of the other end's list on every drop made it
// about 70 times).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "yvex_menu/property.hpp"

#include "bench_program.hpp"
#include "ratio_reporter.hpp"

namespace {

using yvex::menu::Property;

void BM_PropertyFanOut(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Property<int> shared{1};
    std::vector<std::unique_ptr<Property<int>>> readers, cells;
    readers.reserve(static_cast<std::size_t>(n));
    cells.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      readers.push_back(std::make_unique<Property<int>>());
      readers.back()->bind([&shared, i] { return shared.get() + i; });
      benchmark::DoNotOptimize(readers.back()->get());
      cells.push_back(std::make_unique<Property<int>>(i));
    }
    Property<long> sum;
    sum.bind([&cells] {
      long s = 0;
      for (const auto& c : cells) s += c->get();
      return s;
    });
    benchmark::DoNotOptimize(sum.get());
    readers.clear();
    cells.clear();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_PropertyFanOut)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

static int program_main(int argc, char** argv) {
  return run_benchmarks_with_ratios(argc, argv, [](const RatioReporter& r) {
    r.print_time_ratio("BM_PropertyFanOut/16000", "BM_PropertyFanOut/1000", 40,
                       "16x the links against 1x (aim: at most 40x)");
  });
}
YVEX_BENCH_MAIN(program_main);
