#include "yvex_testkit/replay_writer.hpp"

#include <algorithm>

#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_testkit {

namespace fmts = yvex_formats;

namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::vector<std::uint8_t> replay_info() {
  std::vector<std::uint8_t> info(fmts::kReplayInfoSize, 0);
  info[1] = 100;
  const auto& text = fmts::game_keys::kVersionText;
  std::copy(text.begin(), text.end(), info.begin() + fmts::kReplayInfoVersion);
  fmts::put_u32_at(info, fmts::kReplayInfoExeSize, fmts::game_keys::kExeSize);
  fmts::put_u32_at(info, fmts::kReplayInfoExeSum, fmts::game_keys::kExeSum);
  return info;
}

std::vector<std::uint8_t> replay_image(const fmts::ReplayRecord& record) {
  // Sized up front: inserting the info record into a shorter vector trips a false
  // -Warray-bounds in GCC 12's release builds.
  std::vector<std::uint8_t> image(fmts::kReplayHeaderSize + record.info.size(), 0);
  std::copy(record.info.begin(), record.info.end(), image.begin() + fmts::kReplayHeaderSize);
  for (std::size_t i = 0; i < fmts::kReplayStageCount; ++i) {
    if (!record.stages[i]) continue;
    const fmts::ReplayStageSlot& s = *record.stages[i];
    fmts::put_u32_at(image, 32 + 4 * i, static_cast<std::uint32_t>(image.size()));
    put_u32(image, s.end_score);
    for (std::uint32_t v : s.start_values) put_u32(image, v);
    for (std::uint16_t w : s.start_words) put_u16(image, w);
    image.insert(image.end(), s.start_bytes.begin(), s.start_bytes.end());
    image.push_back(0);
    for (std::uint16_t k : s.keys) put_u16(image, k);
    fmts::put_u32_at(image, 68 + 4 * i, static_cast<std::uint32_t>(image.size()));
    image.insert(image.end(), s.fps.begin(), s.fps.end());
  }
  return image;
}

std::vector<std::uint8_t> replay_file_from_image(std::span<const std::uint8_t> image, std::uint8_t seed,
                                                 std::uint8_t key_layout, std::span<const std::uint8_t> user_info) {
  const auto header = image.first(std::min(image.size(), fmts::kReplayHeaderSize));
  const auto body = image.subspan(header.size());
  const std::vector<std::uint8_t> packed = fmts::lzss_encode(body);
  std::vector<std::uint8_t> file(header.begin(), header.end());
  file.resize(fmts::kReplayHeaderSize, 0);
  std::copy_n("ZOVA", 4, file.begin());
  file[4] = static_cast<std::uint8_t>(fmts::kReplayVersion);
  file[5] = 0;
  file[6] = key_layout;
  file[21] = seed;
  fmts::put_u32_at(file, 24, static_cast<std::uint32_t>(packed.size()));
  fmts::put_u32_at(file, 28, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  fmts::put_u32_at(file, 12, static_cast<std::uint32_t>(file.size()));
  fmts::put_u32_at(file, 16, fmts::replay_checksum(file));
  fmts::mask_replay_region(file, seed);
  file.insert(file.end(), user_info.begin(), user_info.end());
  return file;
}

std::vector<std::uint8_t> replay_file(const fmts::ReplayRecord& record, std::uint8_t seed) {
  return replay_file_from_image(replay_image(record), seed, record.key_layout, record.user_info);
}

}  // namespace yvex_testkit
