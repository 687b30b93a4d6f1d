#pragma once
// The supervisor: game flow and scene switching, task kind 0.
#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_core {

struct World;

// Its fields and logic arrive with the game-flow code.
struct Supervisor {
  bool operator==(const Supervisor&) const = default;
};

// Builds the supervisor, stores it and registers its tasks (calc 0; draw 0, 2 and 16).
yvex::Result<void, yvex::Error> new_supervisor(World& world);

}  // namespace yvex_core
