#pragma once
// The music room scene.
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct MusicRoom {
  bool operator==(const MusicRoom&) const = default;
};

}  // namespace yvex_core
