#pragma once
// The GUI task and its event queue.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct GuiTask {
  bool operator==(const GuiTask&) const = default;
};

// One event queued for the GUI task, drained by it each frame.
struct GuiEvent {
  bool operator==(const GuiEvent&) const = default;
};

}  // namespace yvex_core
