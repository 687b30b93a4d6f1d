#pragma once
// The ending scene.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct EndingScene {
  bool operator==(const EndingScene&) const = default;
};

}  // namespace yvex_core
