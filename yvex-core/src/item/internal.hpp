#pragma once
// Shared by the item store's pieces.
#include "yvex_core/item.hpp"

namespace yvex_core {

struct Sys;

// What a collection does to the player, the rank, the popups and the bullets.
void apply_item_effect(BulletManager& m, AnmManager& anm, Sys& sys, std::uint16_t index);

}  // namespace yvex_core
