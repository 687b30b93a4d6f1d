#pragma once
// The HUD task.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct HudTask {
  bool operator==(const HudTask&) const = default;
};

// The previous stage's HUD panel, taken by the next stage's HUD set-up.
struct CarriedHud {
  bool operator==(const CarriedHud&) const = default;
};

}  // namespace yvex_core
