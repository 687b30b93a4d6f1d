#pragma once
// Float helpers shared by the script machines and the emitters: small vectors, row-major 4×4
// matrices, the frame clock, angle wrapping, the ease curves and the table-driven reciprocal
// square root.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "yvex/numeric.hpp"

namespace yvex_core {

struct Vec2f {
  float x = 0, y = 0;
  bool operator==(const Vec2f&) const = default;
};

struct Vec3f {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3f&) const = default;
};

// Row-major: element (row i, column k) is m[4 * i + k]. Points are row vectors (v' = v × M).
using Mat4 = std::array<float, 16>;

inline constexpr Mat4 kIdentityMat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a × b; `out` may alias neither input.
void mat4_mul(Mat4& out, const Mat4& a, const Mat4& b);

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;

// Into [−π, π] by steps of 2π, at most 18 steps each way (so a huge or NaN angle stays finite work).
// Inline, as the clock and ease helpers below: every sprite and bullet runs them every frame.
inline float wrap_angle(float angle) {
  for (int i = 0; i < 18 && angle > kPi; ++i) angle += -kTwoPi;
  for (int i = 0; i < 18 && angle < -kPi; ++i) angle += kTwoPi;
  return angle;
}

// The ease curve of a channel mode on t in [0, 1]: 1 t², 2 t³, 3 t⁴, 4 1 − (1 − t)², 5 1 − (1 − t)³,
// 6 1 − (1 − t)⁴; 0 and 7 up are linear.
[[gnu::always_inline]] inline float apply_ease(std::uint8_t mode, float t) {
  const float u = 1.0f - t;
  switch (mode) {
    case 1: return t * t;
    case 2: return t * t * t;
    case 3: return t * t * t * t;
    case 4: return 1.0f - u * u;
    case 5: return 1.0f - u * u * u;
    case 6: return 1.0f - u * u * u * u;
    default: return t;
  }
}

// sin and cos computed in double precision and rounded to f32, as the game does. Out of line on
// purpose: inlined, the optimiser fuses a sin and a cos of one angle into one sincos call; that
// is bit for bit the same on this C library, but not on every one, and Debug and Release must
// never diverge.
float sin_f32(float a);
float cos_f32(float a);
// The pair {sin_f32(a), cos_f32(a)} from one call (`yvex::sin_cos`) for a finite angle, where
// that call gives the bits of the two separate ones (the test `SinCos.OneCallGivesTheBitsOfTwo`
// holds it to that); otherwise from the separate calls.
struct SinCos {
  float sin = 0, cos = 0;
};
SinCos sincos_f32(float a);

// radius·(cos a, sin a) with the cosine, the sine and both products in double precision, each
// part rounded once to f32: the game's rule for a direction scaled by a length.
Vec2f polar_f32(float angle, float radius);

// A frame counter at the game speed. previous = −999 marks a clock just (re)started.
struct FrameClock {
  std::int32_t previous = -999;
  float fraction = 0;
  std::int32_t current = 0;
  bool operator==(const FrameClock&) const = default;
};

inline constexpr FrameClock kFreshClock{-999, 0.0f, 0};

inline FrameClock restarted_clock(std::int32_t current) { return FrameClock{-999, 0.0f, current}; }

// One frame at game speed `speed`: full frames above 0.99, else fractions with a carry at 1.0.
inline void tick_clock(FrameClock& clock, float speed) {
  clock.previous = clock.current;
  if (speed > 0.99f) {
    clock.current = yvex::wrap_add(clock.current, 1);
    return;
  }
  clock.fraction += speed;
  if (clock.fraction >= 1.0f) {
    clock.current = yvex::wrap_add(clock.current, 1);
    clock.fraction -= 1.0f;
  }
}

// A countdown at game speed `speed`: one frame more while `extra_step` is set (which also
// restarts `previous` and the fraction), then whole frames above 0.99 or fractions below.
inline void count_down_clock(FrameClock& clock, float speed, bool extra_step) {
  if (extra_step) {
    clock.current = yvex::wrap_sub(clock.current, 1);
    clock.previous = -999;
    clock.fraction = 0.0f;
  }
  if (speed > 0.99f) {
    clock.current = yvex::wrap_sub(clock.current, 1);
    return;
  }
  clock.previous = clock.current;
  clock.fraction -= speed;
  // A fraction can need at most one borrow here; the cap only keeps a damaged clock from
  // spinning.
  for (int k = 0; k < 64 && clock.fraction < 0.0f; ++k) {
    clock.fraction += 1.0f;
    clock.current = yvex::wrap_sub(clock.current, 1);
  }
}

// ---- reciprocal square root ----
// The rounding of every step matters: where effects leave the view and which ring slots free
// up depend on the exact bits.

// About 13 correct bits; callers refine once with rsqrt_newton.
float fast_rsqrt(float x);
// One Newton step on r ≈ 1/√x, in this f32 order: (3 − (x·r)·r) · (0.5·r).
float rsqrt_newton(float x, float r);
// fast_rsqrt followed by its Newton step.
float refined_rsqrt(float x);
// The vector scaled to length one through refined_rsqrt; zero when its squared length is
// below 2^-46 (a NaN length goes on through).
Vec3f normalize_fast(Vec3f v);

// One table row: it holds from its threshold key up to the next row's threshold.
struct RsqrtTableRow {
  std::uint32_t threshold;
  std::uint32_t result;  // f32 bits
};
std::span<const RsqrtTableRow> rsqrt_table();

}  // namespace yvex_core
