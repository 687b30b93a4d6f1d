#pragma once
// The ANM debug viewer.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct AnmDebugViewer {
  bool operator==(const AnmDebugViewer&) const = default;
};

}  // namespace yvex_core
