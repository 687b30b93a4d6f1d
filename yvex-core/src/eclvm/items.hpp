#pragma once
// The items the bullet, spell and native instructions drop, through the store the enemy
// update lends to the run.
#include <cstdint>

#include "yvex_core/eclvm.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_core::eclvm {

// One item of `type` at `pos` with the player's power and state; nothing without a store.
void drop_item(EclContext& ctx, Vec3f pos, std::uint8_t type, std::uint8_t flag);

// Every item being collected falls again with velocity (0, −0.9, 0), as after a bullet hit;
// nothing without a store.
void stop_item_collection(EclContext& ctx);

}  // namespace yvex_core::eclvm
