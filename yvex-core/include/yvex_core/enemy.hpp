#pragma once
// The enemy manager and its enemy slots.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct EnemyManager {
  bool operator==(const EnemyManager&) const = default;
};

}  // namespace yvex_core
