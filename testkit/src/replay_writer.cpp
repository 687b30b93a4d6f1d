/*
 * Builds replay files for tests in stages: a record becomes a plain image, and the image is then
 * encoded with a chosen seed and key layout. The listing helper starts from the shared info block
 * and overwrites single fields, so that block has to be in place before the fields are set. It
 * then takes the same record-to-file path as the other helpers.
 */
#include "yvex_testkit/replay_writer.hpp"

#include <algorithm>

#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_testkit {

namespace fmts = yvex_formats;

std::vector<std::uint8_t> replay_info() {
  std::vector<std::uint8_t> info(fmts::kReplayInfoSize, 0);
  info[1] = 100;
  const auto& text = fmts::game_keys::kVersionText;
  std::copy(text.begin(), text.end(), info.begin() + fmts::kReplayInfoVersion);
  fmts::put_u32_at(info, fmts::kReplayInfoExeSize, fmts::game_keys::kExeSize);
  fmts::put_u32_at(info, fmts::kReplayInfoExeSum, fmts::game_keys::kExeSum);
  return info;
}

std::vector<std::uint8_t> replay_image(const fmts::ReplayRecord& record) { return fmts::replay_image(record); }

// The seed has kReplayMaskSeedOffset subtracted and wraps to 8 bits, so a seed below the offset
// still gives a valid draw.
std::vector<std::uint8_t> replay_file_from_image(std::span<const std::uint8_t> image, std::uint8_t seed,
                                                 std::uint8_t key_layout, std::span<const std::uint8_t> user_info) {
  // The test files are small: the writer's size refusal cannot apply.
  const fmts::ReplayFileDraws draws{0, static_cast<std::uint8_t>(seed - fmts::game_keys::kReplayMaskSeedOffset)};
  return fmts::encode_replay_image(image, key_layout, draws, user_info).value();
}

std::vector<std::uint8_t> replay_file(const fmts::ReplayRecord& record, std::uint8_t seed) {
  return replay_file_from_image(fmts::replay_image(record), seed, record.key_layout, record.user_info);
}

std::vector<std::uint8_t> listed_replay_file(const ListedReplay& replay) {
  fmts::ReplayRecord r;
  r.info = replay_info();
  // At most five date characters land in bytes 4 to 8; a shorter date leaves the remaining bytes
  // as replay_info set them.
  std::copy(replay.date.begin(), replay.date.begin() + std::min<std::size_t>(replay.date.size(), 5), r.info.begin() + 4);
  std::copy(replay.name.begin(),
            replay.name.begin() + std::min(replay.name.size(), fmts::kReplayInfoNameSize),
            r.info.begin() + fmts::kReplayInfoName);
  fmts::put_u32_at(r.info, fmts::kReplayInfoScore, replay.stored_score);
  r.info[fmts::kReplayInfoSlowMode] = replay.slow_mode ? 1 : 0;
  const auto card = static_cast<std::uint16_t>(replay.spell_card);
  // Stored low byte first: card 0x0123 becomes 0x23, 0x01.
  r.info[fmts::kReplayInfoCard] = static_cast<std::uint8_t>(card & 0xff);
  r.info[fmts::kReplayInfoCard + 1] = static_cast<std::uint8_t>(card >> 8);
  if (replay.last_stage) {
    fmts::ReplayStageSlot slot;
    // Keys are a repeatable 9-bit pattern, starting 0, 239, 478, 205.
    for (std::size_t i = 0; i < replay.keys; ++i) slot.keys.push_back(static_cast<std::uint16_t>((i * 7919) & 0x1ff));
    slot.fps = {60};
    slot.end_score = replay.stored_score;
    // The modulo keeps the index inside the stage array. Without last_stage the record has no
    // stage added here.
    r.stages[*replay.last_stage % fmts::kReplayStageCount] = std::move(slot);
  }
  return replay_file(r);
}

}  // namespace yvex_testkit
