#pragma once
// Replaces the global allocation functions with ones that count every allocation, for the
// tests and benchmarks that must not allocate. Included by exactly one source file of a
// program.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "yvex_testkit/counting_new_count.hpp"

// GCC pairs the inlined malloc with the sized delete below and warns of a mismatch it does not have.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting_new::enabled.load(std::memory_order_relaxed))
    counting_new::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The no-throw forms too (std::stable_sort's buffer comes from one): left to the runtime, they
// would hand out blocks that the replaced delete below frees with free().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
