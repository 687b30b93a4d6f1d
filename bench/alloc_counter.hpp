#pragma once
// Counts heap allocations for the benchmarks that must not allocate. Included by exactly one
// source file of a benchmark program: it replaces the global allocation functions.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench_alloc {
inline std::atomic<std::uint64_t> allocations{0};
inline std::uint64_t count() { return allocations.load(std::memory_order_relaxed); }
}  // namespace bench_alloc

// GCC pairs the inlined malloc with the sized delete below and warns of a mismatch it does not have.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  bench_alloc::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
