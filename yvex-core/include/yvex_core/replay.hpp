#pragma once
// The replay task object (recording or playback).
namespace yvex_core {

// Owned by the World in a box; its fields and logic arrive with the subsystem that runs it.
struct ReplayObject {
  bool operator==(const ReplayObject&) const = default;
};

}  // namespace yvex_core
