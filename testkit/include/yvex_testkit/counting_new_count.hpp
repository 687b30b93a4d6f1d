#pragma once
// The counter of the counting allocation functions (yvex_testkit/counting_new.hpp), for the
// sources of a program other than the one that replaces them.
#include <atomic>
#include <cstdint>

namespace counting_new {
inline std::atomic<std::uint64_t> allocations{0};
// Off, allocations go uncounted (a program that counts only in some of its runs).
inline std::atomic<bool> enabled{true};
inline std::uint64_t count() { return allocations.load(std::memory_order_relaxed); }
}  // namespace counting_new
