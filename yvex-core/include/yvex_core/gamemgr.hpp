#pragma once
// The game manager of a running game.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct GameManager {
  bool operator==(const GameManager&) const = default;
};

// A record the dispatchers lend to the tasks through their context.
struct SharedRecord {
  bool operator==(const SharedRecord&) const = default;
};

}  // namespace yvex_core
