// Float helpers shared by the script machines and the emitters.
#include "yvex_core/fmath.hpp"

#include <cmath>

#include "yvex/numeric.hpp"

namespace yvex_core {

void mat4_mul(Mat4& out, const Mat4& a, const Mat4& b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      out[4 * i + j] = sum;
    }
  }
}

float wrap_angle(float angle) {
  for (int i = 0; i < 18 && angle > kPi; ++i) angle += -kTwoPi;
  for (int i = 0; i < 18 && angle < -kPi; ++i) angle += kTwoPi;
  return angle;
}

float apply_ease(std::uint8_t mode, float t) {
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

float sin_f32(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float cos_f32(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

Vec2f polar_f32(float angle, float radius) {
  const double a = static_cast<double>(angle), r = static_cast<double>(radius);
  return Vec2f{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
}

void tick_clock(FrameClock& clock, float speed) {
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

void count_down_clock(FrameClock& clock, float speed, bool extra_step) {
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

}  // namespace yvex_core
