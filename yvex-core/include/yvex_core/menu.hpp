#pragma once
// The title menu scene.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct TitleMenu {
  bool operator==(const TitleMenu&) const = default;
};

}  // namespace yvex_core
