#pragma once
// Deterministic sample data for codec tests and benchmarks.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace yvex_testkit {

// Uniformly random bytes.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed);
// Words drawn from a small vocabulary with spaces and line breaks, like script text.
std::vector<std::uint8_t> text_like_bytes(std::size_t n, std::uint32_t seed);
// RGBA pixels of smooth gradients with flat runs and a little noise, like sprite sheets.
std::vector<std::uint8_t> image_like_bytes(std::size_t n, std::uint32_t seed);
// Equal thirds of the three kinds above.
std::vector<std::uint8_t> mixed_bytes(std::size_t n, std::uint32_t seed);

}  // namespace yvex_testkit
