#pragma once
// The replay task object (recording or playback).
#include <array>
#include <cstdint>

namespace yvex_core {

struct World;

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct ReplayObject {
  bool operator==(const ReplayObject&) const = default;
};

// Writes the World's replay record to slot `slot` (1..15) of the save folder under `name`.
void write_replay_file(World& world, std::uint64_t slot, const std::array<std::uint8_t, 8>& name);

}  // namespace yvex_core
