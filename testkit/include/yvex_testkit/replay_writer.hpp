#pragma once
// Replay files for tests, laid out as the game's replay writer lays them out: header,
// info record, stage records with their key words and fps bytes, checksum, mask, LZSS.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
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

// A replay as a list of saved replays shows it: the stored score (info offset 72, a tenth of
// the shown score), the player name, the date, the last recorded stage (none: no stage) with
// `keys` key words, the slow-mode byte and the spell card (info bytes 20..21; -1: none).
struct ListedReplay {
  std::uint32_t stored_score = 0;
  std::string_view name = "PLAYER";
  std::string_view date = "05/17";
  std::optional<std::uint8_t> last_stage = 0;
  std::size_t keys = 60;
  bool slow_mode = false;
  std::int16_t spell_card = 0;
};
std::vector<std::uint8_t> listed_replay_file(const ListedReplay& replay);

}  // namespace yvex_testkit
