#pragma once
// The replay task object (recording or playback).
#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_core {

struct World;
struct SessionOptions;
struct EndingRequest;
struct PlayerStageStart;

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct ReplayObject {
  bool operator==(const ReplayObject&) const = default;
};

void save_replay_on_exit(World& world);
void clear_replay_record(World& world);
void request_ending_scene(World& world, const SessionOptions& options, const EndingRequest& request);
// The start-up replay routine, called by the supervisor's first set-up when the `replay`
// option is given; false when it did not start (the set-up then goes on to the title).
bool start_startup_replay(World& world);
yvex::Result<ReplayObject, yvex::Error> new_replay_object(World& world, bool playback, const PlayerStageStart& counters);

}  // namespace yvex_core
