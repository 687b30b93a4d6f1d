// The replay writer: the plain image, the stored file around it and the user-info section.
#include <algorithm>
#include <cstring>

#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/reader.hpp"
#include "yvex_formats/replay.hpp"

namespace yvex_formats {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWriteRecordOffsets = 32;
constexpr std::size_t kWriteDataOffsets = 68;

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Must count exactly the bytes that replay_image puts down, since that writes into a buffer of
// this size without checking.
std::size_t image_size(const ReplayRecord& record) {
  std::size_t n = kReplayHeaderSize + record.info.size();
  for (const auto& s : record.stages) {
    if (s) n += kReplayStageRecordSize + 2 * s->keys.size() + s->fps.size();
  }
  return n;
}

}  // namespace

std::vector<std::uint8_t> replay_image(const ReplayRecord& record) {
  // Sized once and written in place: a long game holds hundreds of thousands of key words.
  Bytes image(image_size(record), 0);
  std::copy(record.info.begin(), record.info.end(), image.begin() + kReplayHeaderSize);
  std::size_t at = kReplayHeaderSize + record.info.size();
  const auto u16 = [&](std::uint16_t v) {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
    at += 2;
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  for (std::size_t i = 0; i < kReplayStageCount; ++i) {
    if (!record.stages[i]) continue;
    const ReplayStageSlot& s = *record.stages[i];
    // Offsets count from the start of the image, header included. A stage without a record keeps
    // the zero already there, which the reader takes as not recorded.
    put_u32_at(image, kWriteRecordOffsets + 4 * i, static_cast<std::uint32_t>(at));
    u32(s.end_score);
    for (std::uint32_t v : s.start_values) u32(v);
    for (std::uint16_t w : s.start_words) u16(w);
    std::copy(s.start_bytes.begin(), s.start_bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    // The extra byte stays zero and fills the record to its fixed size; without it the reader
    // would find the keys one byte off.
    at += s.start_bytes.size() + 1;
    for (std::uint16_t k : s.keys) u16(k);
    // The reader works out the number of keys and fps bytes from this offset and the next stage's
    // record, as no counts are stored.
    put_u32_at(image, kWriteDataOffsets + 4 * i, static_cast<std::uint32_t>(at));
    std::copy(s.fps.begin(), s.fps.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    at += s.fps.size();
  }
  return image;
}

std::uint8_t replay_mask_seed(std::uint8_t seed_draw) {
  return static_cast<std::uint8_t>(seed_draw + game_keys::kReplayMaskSeedOffset);
}

yvex::Result<std::vector<std::uint8_t>, ReplayError> encode_replay_image(std::span<const std::uint8_t> image,
                                                                         std::uint8_t key_layout,
                                                                         ReplayFileDraws draws,
                                                                         std::span<const std::uint8_t> user_info) {
  const auto header = image.first(std::min(image.size(), kReplayHeaderSize));
  const auto body = image.subspan(header.size());
  // The offsets and sizes are u32 and the reader caps both bodies; refusing here keeps
  // every written file readable.
  if (body.size() > kReplayMaxBody) return yvex::err(ReplayError::of(ReplayError::Kind::Size));
  const Bytes packed = lzss_encode(body);
  if (packed.size() > kReplayMaxBody) return yvex::err(ReplayError::of(ReplayError::Kind::Size));

  Bytes file;
  file.reserve(kReplayHeaderSize + packed.size() + user_info.size());
  file.assign(header.begin(), header.end());
  // An image shorter than the header is padded with zeros, so the fixed positions below exist.
  file.resize(kReplayHeaderSize, 0);
  std::copy_n("ZOVA", 4, file.begin());
  file[4] = static_cast<std::uint8_t>(kReplayVersion);
  file[5] = static_cast<std::uint8_t>(kReplayVersion >> 8);
  file[6] = key_layout;
  std::fill(file.begin() + 7, file.begin() + 12, std::uint8_t{0});
  file[20] = draws.header20;
  const std::uint8_t seed = replay_mask_seed(draws.seed_draw);
  file[21] = seed;
  file[22] = file[23] = 0;
  put_u32_at(file, 24, static_cast<std::uint32_t>(packed.size()));
  put_u32_at(file, 28, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  // The stored length covers header and packed body only; the reader takes the bytes after it as
  // user info.
  put_u32_at(file, 12, static_cast<std::uint32_t>(file.size()));
  // Sums from byte 21, so the seed and both size fields must be set by now, and the mask must not
  // be on yet. The mask starts at 24 and leaves this field readable.
  put_u32_at(file, 16, replay_checksum(file));
  mask_replay_region(file, seed);
  // Appended after masking, so it stays plain and outside the checksum.
  file.insert(file.end(), user_info.begin(), user_info.end());
  return file;
}

yvex::Result<std::vector<std::uint8_t>, ReplayError> encode_replay_file(const ReplayRecord& record,
                                                                        ReplayFileDraws draws) {
  return encode_replay_image(replay_image(record), record.key_layout, draws, record.user_info);
}

std::vector<std::uint8_t> replay_user_info_section(std::span<const std::uint8_t> text) {
  // Ends the text with one or two zero bytes so that text and zeros have an even length: 5 bytes
  // get one, 6 get two. The size field counts the 12 bytes before the text too, so 5 bytes give 12
  // + 5 + 1 = 18.
  const std::size_t nuls = text.size() % 2 == 0 ? 2 : 1;
  Bytes out{'U', 'S', 'E', 'R'};
  put_u32(out, static_cast<std::uint32_t>(12 + text.size() + nuls));
  put_u32(out, 0);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), nuls, std::uint8_t{0});
  return out;
}

}  // namespace yvex_formats
