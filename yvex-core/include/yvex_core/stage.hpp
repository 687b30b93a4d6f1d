#pragma once
// The stage background task.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct Stage {
  bool operator==(const Stage&) const = default;
};

}  // namespace yvex_core
