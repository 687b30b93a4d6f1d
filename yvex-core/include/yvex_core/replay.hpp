#pragma once
// The replay task object (recording or playback).
#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_core {

struct World;
struct PlayerStageStart;

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct ReplayObject {
  bool operator==(const ReplayObject&) const = default;
};

yvex::Result<ReplayObject, yvex::Error> new_replay_object(World& world, bool playback, const PlayerStageStart& counters);

}  // namespace yvex_core
