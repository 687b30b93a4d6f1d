#pragma once
// Replay files for tests, laid out as the game's replay writer lays them out: header,
// info record, stage records with their key words and fps bytes, checksum, mask, LZSS.
#include <cstdint>
#include <span>
#include <vector>

#include "yvex_formats/replay.hpp"

namespace yvex_testkit {

// A 204-byte info record of a normal run, stamped with the game's version.
std::vector<std::uint8_t> replay_info();

// The plain image of a record: 104 header bytes (only the two offset tables filled),
// the info record, then each present stage's record, keys and fps bytes.
std::vector<std::uint8_t> replay_image(const yvex_formats::ReplayRecord& record);

// A stored file from a plain image: compresses the body, fills the sizes, header byte 6
// and the seed, stores the checksum, masks, and appends `user_info`.
std::vector<std::uint8_t> replay_file_from_image(std::span<const std::uint8_t> image, std::uint8_t seed,
                                                 std::uint8_t key_layout, std::span<const std::uint8_t> user_info);

std::vector<std::uint8_t> replay_file(const yvex_formats::ReplayRecord& record, std::uint8_t seed = 0x5a);

}  // namespace yvex_testkit
