// The table-driven reciprocal square root of fmath.
#include "yvex_core/fmath.hpp"

#include <bit>

#include "fmath_table.hpp"
#include "yvex/fatal.hpp"

namespace yvex_core {

namespace {

using fmath_detail::kRsqrtRows;
using fmath_detail::kRsqrtTable;

// Largest row whose threshold is not above the key, by halving a power-of-two span; the
// first threshold is 0, so some row always fits.
std::size_t find_row(std::uint32_t key) {
  std::size_t base = 0;
  std::size_t span = kRsqrtRows;
  while (span > 1) {
    const std::size_t half = span / 2;
    if (kRsqrtTable[base + half].threshold <= key) base += half;
    span -= half;
  }
  return base;
}

}  // namespace

float fast_rsqrt(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t e = bits >> 23 & 0xFFu;
  const std::uint32_t mantissa = bits & 0x7FFFFFu;
  if (e == 0xFF && mantissa != 0) return std::bit_cast<float>(bits | 0x400000u);
  if (e == 0) return std::bit_cast<float>((bits & 0x80000000u) | 0x7F800000u);
  if (bits & 0x80000000u) return std::bit_cast<float>(0xFFC00000u);
  if (e == 0xFF) return 0.0f;
  const bool odd = (e & 1u) != 0;
  const std::int32_t c = odd ? 127 : 126;
  const std::uint32_t key = odd ? mantissa + 0x800000u : mantissa;
  const std::size_t row = find_row(key);
  if (row >= kRsqrtRows) yvex::fatal("index out of range");
  const std::int32_t q = -(static_cast<std::int32_t>(e) - c) / 2;
  const std::uint32_t shifted = kRsqrtTable[row].result + static_cast<std::uint32_t>(q) * 0x800000u;
  return std::bit_cast<float>(shifted);
}

float rsqrt_newton(float x, float r) {
  const float xr2 = (x * r) * r;
  return (3.0f - xr2) * (0.5f * r);
}

float refined_rsqrt(float x) { return rsqrt_newton(x, fast_rsqrt(x)); }

Vec3f normalize_fast(Vec3f v) {
  const float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
  // A NaN length goes on through: its comparisons fail later, which callers rely on.
  if (len2 < 0x1p-46f) return {};
  const float r = refined_rsqrt(len2);
  return {v.x * r, v.y * r, v.z * r};
}

std::span<const RsqrtTableRow> rsqrt_table() {
  return {kRsqrtTable, kRsqrtRows};
}

}  // namespace yvex_core
