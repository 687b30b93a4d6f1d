#pragma once
// Table-driven reciprocal square root and the small angle helpers of the play field. The
// rounding of every step matters: where effects leave the view and which ring slots free up
// depend on the exact bits.
#include <cstdint>
#include <span>

namespace yvex_core {

// About 13 correct bits; callers refine once with rsqrt_newton.
float fast_rsqrt(float x);
// One Newton step on r ≈ 1/√x, in this f32 order: (3 − (x·r)·r) · (0.5·r).
float rsqrt_newton(float x, float r);
// fast_rsqrt followed by its Newton step.
float refined_rsqrt(float x);

struct Vec3f {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3f&) const = default;
};

// The vector scaled to length one through refined_rsqrt; zero when its squared length is
// below 2^-46.
Vec3f normalize_fast(Vec3f v);

// Into [−π, π]: at most 18 subtractions of 2π, then at most 18 additions.
float wrap_angle(float a);

// One table row: it holds from its threshold key up to the next row's threshold.
struct RsqrtTableRow {
  std::uint32_t threshold;
  std::uint32_t result;  // f32 bits
};
std::span<const RsqrtTableRow> rsqrt_table();

}  // namespace yvex_core
