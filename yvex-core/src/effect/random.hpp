#pragma once
// The random values of the effects, made from pairs of draws (the first in the high half).
#include <cstdint>

#include "yvex_core/game.hpp"

namespace yvex_core {

// In [0, 1]: the f32 rounding of the 32-bit value × 2^-32 can reach 1.0.
inline float pair_unit(std::uint16_t high, std::uint16_t low) {
  const std::uint32_t v = static_cast<std::uint32_t>(high) << 16 | low;
  return static_cast<float>(v) * 0x1p-32f;
}

// In [−1, 1]: the 32-bit value × 2^-31 − 1, in f32.
inline float rng_signed(GameRng& rng) { return static_cast<float>(rng_next_u32(rng)) * 0x1p-31f - 1.0f; }

}  // namespace yvex_core
