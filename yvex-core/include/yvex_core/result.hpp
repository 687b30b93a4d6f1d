#pragma once
// The result, records and name-entry scene.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct ResultScene {
  bool operator==(const ResultScene&) const = default;
};

}  // namespace yvex_core
