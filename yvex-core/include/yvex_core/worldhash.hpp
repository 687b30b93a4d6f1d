#pragma once
// A 64-bit digest of the whole game state, for comparing runs frame by frame (the fidelity
// corpus, replay playback checks). Two states with equal members give equal hashes on every
// build; it is not a cryptographic digest.
#include <array>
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

// One part of the play state with its own hash.
struct PlayStatePart {
  const char* name;
  std::uint64_t hash;
};
inline constexpr std::size_t kPlayStateParts = 12;
// What a replay must reproduce frame by frame, part by part, with the same walk: the
// generator's state, the player with its shots, bullets, lasers and items, the enemies with
// their script state, effects, the stage, the HUD and GUI, the dialogue, the rank, the game
// values (flags apart from the playback and demo bits, stage, difficulty, shot type, card,
// frame, the configuration in effect) and the sounds asked for. Left out: what only recording
// or only playback holds (the replay object and record, the raw input and the play keys, which
// recording takes after the player's step and playback before it, the supervisor, the task
// lists), the generator's counts (playback's stage set-up makes twelve draws that only count,
// and only recording resets the per-stage count every frame), the boot's own counters and the
// sprites of the screen around the field.
std::array<PlayStatePart, kPlayStateParts> play_state_hashes(const WorldState& state);
// A readable dump of one part (the walk of `draw_frame_text`), to find the member that differs.
std::string play_state_part_text(const WorldState& state, std::size_t part);
// All parts mixed into one value.
std::uint64_t play_state_hash(const std::array<PlayStatePart, kPlayStateParts>& parts);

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
