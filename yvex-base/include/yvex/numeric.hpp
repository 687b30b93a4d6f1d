#pragma once
// Numeric helpers with the game's semantics, free of undefined behaviour:
// float→int conversions saturate (NaN → 0), 32-bit arithmetic wraps, shifts mask like x86.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace yvex {

// Saturating conversion of a float to an integer type: truncates toward zero,
// clamps to the type's range, NaN becomes 0.
template <std::integral I, std::floating_point F>
constexpr I saturate_cast(F x) {
  if (x != x) return 0;
  constexpr long double lo = static_cast<long double>(std::numeric_limits<I>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<I>::max());
  const long double v = static_cast<long double>(x);
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

constexpr std::int32_t f32_to_i32(float x) { return saturate_cast<std::int32_t>(x); }
constexpr std::int32_t f64_to_i32(double x) { return saturate_cast<std::int32_t>(x); }
constexpr std::uint32_t f32_to_u32(float x) { return saturate_cast<std::uint32_t>(x); }
constexpr std::int16_t f32_to_i16(float x) { return saturate_cast<std::int16_t>(x); }
constexpr std::uint16_t f32_to_u16(float x) { return saturate_cast<std::uint16_t>(x); }
constexpr std::uint8_t f32_to_u8(float x) { return saturate_cast<std::uint8_t>(x); }
constexpr std::int64_t f64_to_i64(double x) { return saturate_cast<std::int64_t>(x); }

// Unsigned addition that stops at the type's largest value, for counters summed from outside
// data that must not wrap round to small numbers.
template <class U>
constexpr U saturating_add(U a, U b) {
  static_assert(std::is_unsigned_v<U>);
  const U sum = static_cast<U>(a + b);
  return sum < a ? static_cast<U>(~U{0}) : sum;
}

// Two's-complement wrapping arithmetic on 32-bit values.
constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrap_neg(std::int32_t a) {
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}
// Division as x86 idiv would give it, except that the two faulting cases answer 0
// (divisor 0) and INT32_MIN (INT32_MIN / -1) instead of trapping.
constexpr std::int32_t wrap_div(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap_neg(a);
  return a / b;
}
constexpr std::int32_t wrap_rem(std::int32_t a, std::int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
// Shifts with the count masked to 0..31, as the x86 shift instructions do.
constexpr std::uint32_t shl32(std::uint32_t v, std::uint32_t count) { return v << (count & 31u); }
constexpr std::uint32_t shr32(std::uint32_t v, std::uint32_t count) { return v >> (count & 31u); }
constexpr std::int32_t shl32(std::int32_t v, std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << (static_cast<std::uint32_t>(count) & 31u));
}
// Arithmetic right shift (sign-filling), defined for negative values since C++20.
constexpr std::int32_t sar32(std::int32_t v, std::int32_t count) {
  return v >> (static_cast<std::uint32_t>(count) & 31u);
}

// The sine and cosine of one argument from one call. On the C library this builds with, the
// pair is bit for bit what the separate calls give (a test compares them over a sample of
// floats), which is also what lets the optimiser fuse such pairs on its own; elsewhere it is the
// separate calls.
struct SinCos {
  double sin = 0, cos = 0;
};
inline SinCos sin_cos(double x) {
#if defined(__GLIBC__)
  SinCos r;
  ::sincos(x, &r.sin, &r.cos);
  return r;
#else
  return SinCos{std::sin(x), std::cos(x)};
#endif
}

constexpr std::uint32_t rotl32(std::uint32_t v, unsigned count) {
  count &= 31u;
  return count == 0 ? v : (v << count) | (v >> (32u - count));
}
constexpr std::uint8_t rotl8(std::uint8_t v, unsigned count) {
  count &= 7u;
  return static_cast<std::uint8_t>(count == 0 ? v : (v << count) | (v >> (8u - count)));
}
constexpr std::uint8_t rotr8(std::uint8_t v, unsigned count) {
  count &= 7u;
  return static_cast<std::uint8_t>(count == 0 ? v : (v >> count) | (v << (8u - count)));
}

}  // namespace yvex
