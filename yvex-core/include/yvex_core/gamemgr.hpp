#pragma once
// The game manager of a running game.
#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

struct World;
struct WorldState;

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct GameManager {
  bool operator==(const GameManager&) const = default;
};

// A record the dispatchers lend to the tasks through their context.
struct SharedRecord {
  bool operator==(const SharedRecord&) const = default;
};

// Builds the game manager and a fresh player, registers kind 4 (calc 2, draw 5); answers
// the kind of the tasks it registered.
yvex::Result<TaskKind, yvex::Error> new_game_manager(World& world);
// Resets the World's game-state block to the values new_game_manager's registration writes
// (used by the restart of a game).
void reset_game_state_block(WorldState& state);

}  // namespace yvex_core
