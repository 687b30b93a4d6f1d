#pragma once
// The items the bullet, spell and native instructions drop, through the store the enemy
// update lends to the run.
#include <cstdint>

#include "yvex_core/eclvm.hpp"
#include "yvex_core/fmath.hpp"

namespace yvex_core {
struct BulletManager;
}

namespace yvex_core::eclvm {

// One item of `type` at `pos` with the player's power and state; nothing without a store.
void drop_item(EclContext& ctx, Vec3f pos, std::uint8_t type, std::uint8_t flag);

// Items flying to the player fall again, as after a bullet hit. The item records do not yet
// carry their collection state, so this does nothing until they do.
void stop_item_collection(BulletManager& bullets);

}  // namespace yvex_core::eclvm
