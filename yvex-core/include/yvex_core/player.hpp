#pragma once
// The player and the state it carries between stages.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct Player {
  bool operator==(const Player&) const = default;
};

// The player's running values kept between stages (score, lives, bombs, power...).
struct CarriedState {
  bool operator==(const CarriedState&) const = default;
};

}  // namespace yvex_core
