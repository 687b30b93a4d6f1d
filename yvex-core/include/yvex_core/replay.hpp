#pragma once
// The replay task object (recording or playback).
#include <cstdint>
#include <string_view>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_formats/replay.hpp"

namespace yvex_core {

struct World;

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct ReplayObject {
  bool operator==(const ReplayObject&) const = default;
};

bool start_replay_playback(World& world, yvex_formats::ReplayRecord record, bool from_list,
                           std::uint64_t start_stage, bool demo, std::uint8_t demo_index);
yvex::Result<std::uint8_t, yvex::Error> parse_demo_number(std::string_view text);

}  // namespace yvex_core
