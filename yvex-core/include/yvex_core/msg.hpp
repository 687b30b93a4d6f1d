#pragma once
// The in-game dialogue runner.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct DialogueRunner {
  bool operator==(const DialogueRunner&) const = default;
};

}  // namespace yvex_core
