// The stage camera: clocks, easing, the curve, and the view and projection matrices.
#include <cmath>

#include "stage/internal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/stage.hpp"

namespace yvex_core {
namespace {

using namespace stage_math;

// Unit vector by a plain square root; false when the length is zero or not finite.
bool unit(Vec3f v, Vec3f& out) {
  const float len = std::sqrt(dot(v, v));
  if (!(len > 0.0f) || !std::isfinite(len)) return false;
  out = {v.x / len, v.y / len, v.z / len};
  return true;
}

}  // namespace

float stage_ease(std::int32_t mode, float t) {
  const float u = 1.0f - t;
  switch (mode) {
    case 1: return 1.0f - u * u;
    case 2: return 1.0f - u * u * u;
    case 3: return 1.0f - u * u * u * u;
    case 4: return t * t;
    case 5: return t * t * t;
    case 6: return t * t * t * t;
    default: return t;
  }
}

std::array<float, 4> stage_hermite(float t) {
  const float u = 1.0f - t;
  return {(1.0f + 2.0f * t) * u * u, t * t * (3.0f - 2.0f * t), t * u * u, t * t * (t - 1.0f)};
}

std::uint32_t stage_fog_colour(std::uint32_t from, std::uint32_t to, float t) {
  std::uint32_t out = 0;
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    const auto a = static_cast<float>((from >> shift) & 0xFFu);
    const auto b = static_cast<float>((to >> shift) & 0xFFu);
    // The f32 sum is clamped, then truncated; NaN comes out 0.
    const std::uint8_t v = yvex::f32_to_u8(a + (b - a) * t);
    out |= static_cast<std::uint32_t>(v) << shift;
  }
  return out;
}

StageMatrices stage_view_matrix(const StageCamera& cam, const StageMatrices& last) {
  const Vec3f p = add(cam.eye, cam.eye_offset);
  const Vec3f target = add(cam.eye, cam.look);
  Vec3f f;
  Vec3f s;
  if (!unit(sub(target, p), f) || !unit(cross(cam.up, f), s)) return last;
  const Vec3f u = cross(f, s);
  StageMatrices m;
  m.view = {s.x, u.x, f.x, 0, s.y, u.y, f.y, 0, s.z, u.z, f.z, 0, -dot(s, p), -dot(u, p), -dot(f, p), 1};
  const float ys = static_cast<float>(1.0 / std::tan(static_cast<double>(cam.fov) / 2.0));
  const float xs = ys / 0.85714287f;
  m.projection = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, 1.0169492f, 1, 0, 0, -30.508476f, 0};
  return m;
}

}  // namespace yvex_core
