#pragma once
// The supervisor: game flow and scene switching, task kind 0.
#include <cstdint>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/anmvm.hpp"

namespace yvex_core {

struct World;

// Its other fields and logic arrive with the game-flow code.
struct Supervisor {
  // The picture shown between scenes, held in a texture slot of the draw list.
  std::uint8_t picture_slot_held = 0;
  std::uint32_t picture_slot = 0;
  // The loading sprites; a scene's fade-out sends them interrupt 1.
  std::vector<AnmVm> sprites;
  bool operator==(const Supervisor&) const = default;
};

// Builds the supervisor, stores it and registers its tasks (calc 0; draw 0, 2 and 16).
yvex::Result<void, yvex::Error> new_supervisor(World& world);

}  // namespace yvex_core
