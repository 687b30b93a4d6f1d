#pragma once
// A 64-bit digest of the whole game state, for comparing runs frame by frame (the fidelity
// corpus, replay playback checks). Two states with equal members give equal hashes on every
// build; it is not a cryptographic digest.
#include <cstdint>

namespace yvex_core {

struct WorldState;

// Every member of WorldState, recursively: containers with their lengths, optionals and boxes
// by presence and content, variants by alternative and content, floats by their bits, enums by
// value. Shared read-only data loaded from files (script files, stage data, dialogue files)
// counts by presence only: a clone shares it and nothing writes it while a game runs.
std::uint64_t world_hash(const WorldState& state);

}  // namespace yvex_core
