#include "yvex_formats/replay.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "../utf8_lossy.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/scoredat.hpp"

namespace yvex_formats {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

constexpr std::size_t kMaskStart = 24;
constexpr std::size_t kChecksumStart = 21;
constexpr std::size_t kRecordOffsets = 32;
constexpr std::size_t kDataOffsets = 68;
constexpr std::size_t kImageMin = kReplayHeaderSize + kReplayInfoSize;
// Far above any recorded game (two bytes a frame).
constexpr std::size_t kMaxImage = kReplayMaxBody;

ByteSpan zero_ended(ByteSpan info, std::size_t from, std::size_t to) {
  if (info.size() <= from) return {};
  const ByteSpan field = info.subspan(from, std::min(to, info.size()) - from);
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return field.first(static_cast<std::size_t>(end - field.begin()));
}

// The first recorded stage after `stage`, or the image's end.
std::size_t next_stage_start(ByteSpan image, std::size_t stage) {
  for (std::size_t j = stage + 1; j < kReplayStageCount; ++j) {
    const std::uint32_t m = u32_at(image, kRecordOffsets + 4 * j);
    if (m != 0) return std::min<std::size_t>(m, image.size());
  }
  return image.size();
}

template <class T>
yvex::Result<T, ReplayError> field(yvex::Result<T, ReadError> v) {
  if (!v.ok()) return yvex::err(ReplayError::truncated(v.error()));
  return std::move(v).value();
}

yvex::Result<ReplayStageSlot, ReplayError> read_stage(const std::shared_ptr<const Bytes>& shared, std::size_t stage) {
  const ByteSpan image(*shared);
  const std::size_t m = u32_at(image, kRecordOffsets + 4 * stage);
  const std::size_t n = next_stage_start(image, stage);
  const std::size_t d = u32_at(image, kDataOffsets + 4 * stage);
  const std::size_t e = d > m ? std::min(d, n) : n;
  if (m + kReplayStageRecordSize > e) return yvex::err(ReplayError::stage_record(stage));

  ReplayStageSlot slot;
  ByteReader r(image.first(e));
  YVEX_CHECK(field(r.read_bytes(m)));
  YVEX_TRY(slot.end_score, field(r.read_u32()));
  for (std::uint32_t& v : slot.start_values) {
    YVEX_TRY(v, field(r.read_u32()));
  }
  for (std::uint16_t& w : slot.start_words) {
    YVEX_TRY(w, field(r.read_u16()));
  }
  for (std::uint8_t& b : slot.start_bytes) {
    YVEX_TRY(b, field(r.read_u8()));
  }

  const std::size_t keys_at = m + kReplayStageRecordSize;
  const std::size_t key_count = (e - keys_at) / 2;
  slot.keys.reserve(key_count);
  for (std::size_t k = 0; k < key_count; ++k) slot.keys.push_back(u16_at(image, keys_at + 2 * k));
  slot.fps.assign(image.begin() + static_cast<std::ptrdiff_t>(e), image.begin() + static_cast<std::ptrdiff_t>(n));
  slot.tail = ReplayTail(shared, keys_at + 2 * key_count);
  return slot;
}

}  // namespace

std::string ReplayError::display() const {
  switch (kind) {
    case Kind::NotReplay: return "not a yvex replay";
    case Kind::Size: return "replay size";
    case Kind::Checksum: return "replay checksum";
    case Kind::TooShort: return "replay too short";
    case Kind::SlowMode: return "replay recorded in slow mode";
    case Kind::ExeCheck: return "replay exe check";
    case Kind::StageRecord: return fmt::format("replay stage {} record", stage);
    case Kind::Truncated: return fmt::format("replay: {}", read.display());
  }
  return "replay";
}

void mask_replay_region(std::span<std::uint8_t> region, std::uint8_t seed) {
  std::uint8_t key = seed;
  for (std::size_t i = kMaskStart; i < region.size(); ++i) {
    region[i] = static_cast<std::uint8_t>(region[i] + key);
    key = static_cast<std::uint8_t>(key + game_keys::kReplayMaskStep);
  }
}

void unmask_replay_region(std::span<std::uint8_t> region, std::uint8_t seed) {
  std::uint8_t key = seed;
  for (std::size_t i = kMaskStart; i < region.size(); ++i) {
    region[i] = static_cast<std::uint8_t>(region[i] - key);
    key = static_cast<std::uint8_t>(key + game_keys::kReplayMaskStep);
  }
}

std::uint32_t replay_checksum(std::span<const std::uint8_t> region) {
  std::uint32_t sum = game_keys::kReplayChecksumStart;
  for (std::size_t i = kChecksumStart; i < region.size(); ++i) sum += region[i];
  return sum;
}

yvex::Result<ReplayRecord, ReplayError> read_replay(std::span<const std::uint8_t> file,
                                                    std::optional<std::string_view> version_text) {
  if (file.size() < kReplayHeaderSize || std::memcmp(file.data(), "ZOVA", 4) != 0 ||
      u16_at(file, 4) != kReplayVersion) {
    return yvex::err(ReplayError::of(ReplayError::Kind::NotReplay));
  }
  const std::size_t stored = u32_at(file, 12);
  const std::size_t region_len = std::min(file.size(), stored);
  if (region_len < kReplayHeaderSize) return yvex::err(ReplayError::of(ReplayError::Kind::Size));

  Bytes region(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(region_len));
  unmask_replay_region(region, region[21]);
  if (replay_checksum(region) != u32_at(region, 16)) return yvex::err(ReplayError::of(ReplayError::Kind::Checksum));

  const std::size_t packed = std::min<std::size_t>(region_len - kReplayHeaderSize, u32_at(region, 24));
  if (packed > kMaxImage) return yvex::err(ReplayError::of(ReplayError::Kind::Size));
  const Bytes body = lzss_decode(ByteSpan(region).subspan(kReplayHeaderSize, packed),
                                 std::min<std::uint64_t>(u32_at(region, 28), kMaxImage));
  if (body.size() > kMaxImage) return yvex::err(ReplayError::of(ReplayError::Kind::Size));
  auto shared = std::make_shared<Bytes>(region.begin(), region.begin() + kReplayHeaderSize);
  shared->insert(shared->end(), body.begin(), body.end());
  const Bytes& image = *shared;
  if (image.size() < kImageMin) return yvex::err(ReplayError::of(ReplayError::Kind::TooShort));

  ReplayRecord rec;
  rec.info.assign(image.begin() + kReplayHeaderSize, image.begin() + kImageMin);
  if (rec.info[kReplayInfoSlowMode] != 0) return yvex::err(ReplayError::of(ReplayError::Kind::SlowMode));
  VersionStamp stamp;
  std::copy_n(rec.info.begin() + kReplayInfoVersion, stamp.text.size(), stamp.text.begin());
  stamp.exe_size = u32_at(rec.info, kReplayInfoExeSize);
  stamp.exe_sum = u32_at(rec.info, kReplayInfoExeSum);
  if (!check_version_stamp(version_text, stamp)) return yvex::err(ReplayError::of(ReplayError::Kind::ExeCheck));

  for (std::size_t i = 0; i < kReplayStageCount; ++i) {
    if (u32_at(image, kRecordOffsets + 4 * i) == 0) continue;
    YVEX_TRY(rec.stages[i], read_stage(shared, i));
  }
  if (file.size() > stored) rec.user_info.assign(file.begin() + static_cast<std::ptrdiff_t>(stored), file.end());
  rec.first_fps_offset = u32_at(image, kDataOffsets);
  rec.key_layout = image[6];
  return rec;
}

std::string replay_info_date(std::span<const std::uint8_t> info) { return utf8_lossy(zero_ended(info, 4, 10)); }
std::string replay_info_name(std::span<const std::uint8_t> info) { return utf8_lossy(zero_ended(info, 10, 19)); }
std::span<const std::uint8_t> replay_info_name_bytes(std::span<const std::uint8_t> info) {
  return zero_ended(info, 10, 19);
}
std::size_t replay_text_field_len(std::span<const std::uint8_t> info) { return zero_ended(info, 22, 70).size(); }

std::array<std::uint8_t, kReplayConfigSize> replay_config_record(std::span<const std::uint8_t> info) {
  std::array<std::uint8_t, kReplayConfigSize> config{};
  if (info.size() >= kReplayInfoConfig + kReplayConfigSize) {
    std::copy_n(info.begin() + kReplayInfoConfig, kReplayConfigSize, config.begin());
  }
  return config;
}

yvex::Result<ReplayStageStart, yvex::Error> replay_stage_start(const ReplayRecord& record,
                                                               std::uint64_t stage_number) {
  const std::size_t s = static_cast<std::size_t>(stage_number % kReplayStageCount);
  if (!record.stages[s]) return yvex::err(yvex::Error(fmt::format("replay has no record for stage {}", s)));
  ReplayStageStart start{&*record.stages[s], std::nullopt};
  for (std::size_t j = s; j-- > 0;) {
    if (record.stages[j]) {
      start.carried_score = record.stages[j]->end_score;
      break;
    }
  }
  return start;
}

}  // namespace yvex_formats
