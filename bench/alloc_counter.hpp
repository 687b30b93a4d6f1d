#pragma once
// Counts every allocation of the benchmark program that includes this header (once), so that
// the per-frame paths can show that they make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// GCC pairs the inlined malloc with the sized delete below and warns of a mismatch it does not have.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Reports the allocations per iteration of the loop it wraps.
struct AllocationCounter {
  benchmark::State& st;
  std::uint64_t start = g_allocations.load();
  explicit AllocationCounter(benchmark::State& s) : st(s) {}
  ~AllocationCounter() {
    st.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(g_allocations.load() - start),
                                                    benchmark::Counter::kAvgIterations);
  }
};

}  // namespace
