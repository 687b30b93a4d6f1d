#pragma once
// Small vector helpers of the stage camera, step, draw and emission.
#include <cmath>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_core::stage_math {

inline Vec3f add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f scaled(Vec3f a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline float dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(Vec3f a) { return std::sqrt(dot(a, a)); }
inline Vec3f cross(Vec3f a, Vec3f b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Shown, not transparent, with a sprite that its loaded slot holds.
inline bool sprite_drawable(const AnmManager& anm, const AnmVm& vm) {
  return vm_shown(vm) && vm_alpha(vm) != 0 && vm.has_sprite != 0 && anm_sprite(anm, vm.slot, vm.sprite) != nullptr;
}

}  // namespace yvex_core::stage_math
