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

// Never inlined, not even into a neighbour compiled in the same unit (see the header).
[[gnu::noinline]] float sin_f32(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
[[gnu::noinline]] float cos_f32(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

SinCos sincos_f32(float a) {
  if (std::isfinite(a)) {
    const auto r = yvex::sin_cos(static_cast<double>(a));
    return {static_cast<float>(r.sin), static_cast<float>(r.cos)};
  }
  return {sin_f32(a), cos_f32(a)};
}

Vec2f polar_f32(float angle, float radius) {
  const double a = static_cast<double>(angle), r = static_cast<double>(radius);
  return Vec2f{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
}

}  // namespace yvex_core
