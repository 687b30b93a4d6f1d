#pragma once
// Constants of the score file and the replay format that must equal the game's own.
// Stand-in values, like those of game_keys.hpp; tests derive their fixtures from here.
#include <array>
#include <cstdint>
#include <string_view>

namespace yvex_formats::game_keys {

// Start value of the score file's rolling byte mask.
inline constexpr std::uint8_t kScoreMaskStart = 0x5d;
// Left rotation (bits) applied at each step of the score file's rolling mask.
inline constexpr unsigned kScoreMaskRotate = 3;

// Growth of the replay body mask from one byte to the next.
inline constexpr std::uint8_t kReplayMaskStep = 0x1f;
// Start value of the replay checksum sum.
inline constexpr std::uint32_t kReplayChecksumStart = 0x3f000318u;
// Added by the replay writer to the random byte that becomes the mask seed.
inline constexpr std::uint8_t kReplayMaskSeedOffset = 0x40;

// The game's version text, as stored in score files and replays.
inline constexpr std::string_view kVersionText = "0100d";
// Executable size that the game's version file lists for kVersionText.
inline constexpr std::uint32_t kExeSize = 1167360u;
// Executable sum that the game's version file lists for kVersionText.
inline constexpr std::uint32_t kExeSum = 0x0c7e3d92u;

// The records screen's hidden key sequence: ten game-key masks pressed in turn while focus or
// skip is held (stand-in values).
inline constexpr std::array<std::uint16_t, 10> kHiddenSequenceKeys = {16, 16, 32, 32, 64, 128, 64, 128, 0x4000, 0x200};

}  // namespace yvex_formats::game_keys
