#pragma once
// The 25 ANM file slots and the values all sprites share.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct AnmManager {
  bool operator==(const AnmManager&) const = default;
};

}  // namespace yvex_core
