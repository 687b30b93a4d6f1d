#pragma once
// A 64-bit digest of the whole game state, for comparing runs frame by frame (the fidelity
// corpus, replay playback checks). Two states with equal members give equal hashes on every
// build; it is not a cryptographic digest.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace yvex_out {
struct DrawFrame;
}

namespace yvex_core {

struct WorldState;
struct SoundCommand;

// Every member of WorldState, recursively: containers with their lengths, optionals and boxes
// by presence and content, variants by alternative and content, floats by their bits, enums by
// value. Shared read-only data loaded from files (script files, stage data, dialogue files)
// counts by presence only: a clone shares it and nothing writes it while a game runs.
std::uint64_t world_hash(const WorldState& state);

// The same walk as canonical bytes, for digests of what a frame hands outside: every member,
// numbers as 8 little-endian bytes, floats by their bits, never padding. Shared images count
// by presence only.
std::vector<std::uint8_t> draw_frame_bytes(const yvex_out::DrawFrame& frame);
std::vector<std::uint8_t> sound_command_bytes(std::span<const SoundCommand> commands);
// A readable dump of a frame's commands ("C<n> {…}") and texture jobs ("J<n> {…}"), one line
// each: values in member order, lengths and alternatives after '#', so that two frames can be
// compared line by line.
std::string draw_frame_text(const yvex_out::DrawFrame& frame);

}  // namespace yvex_core
