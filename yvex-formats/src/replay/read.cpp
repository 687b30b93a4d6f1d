/*
 * Turns a stored replay into either a full ReplayRecord or a short ReplaySummary. Both paths check
 * the region length, the checksum, the packed length, the decoded image and the stage bounds in
 * that order. The full path unmasks a copy and keeps the decoded image for the stages to share;
 * the summary path unmasks bytes as it reads them and picks out the few it needs during decoding.
 * An image is the unmasked header followed by the decoded body, and the offsets in the header
 * count from its first byte.
 */
#include "yvex_formats/replay.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "../archive/lzss_stream.hpp"
#include "../utf8_lossy.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/scoredat.hpp"

namespace yvex_formats {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// Bytes before this one are stored unmasked, so the length at 12, the checksum at 16 and the seed
// at 21 can be read before the mask is undone.
constexpr std::size_t kMaskStart = 24;
// Starts after the checksum field at 16, so the sum does not cover itself, and takes in the seed
// byte.
constexpr std::size_t kChecksumStart = 21;
constexpr std::size_t kRecordOffsets = 32;
constexpr std::size_t kDataOffsets = 68;
constexpr std::size_t kImageMin = kReplayHeaderSize + kReplayInfoSize;
// Far above any recorded game (two bytes a frame).
constexpr std::size_t kMaxImage = kReplayMaxBody;

// The bytes of info[from, to) before the first zero, or the whole field when there is none. A
// short `info` cuts the field or gives an empty span; the result points into `info`.
ByteSpan zero_ended(ByteSpan info, std::size_t from, std::size_t to) {
  if (info.size() <= from) return {};
  const ByteSpan field = info.subspan(from, std::min(to, info.size()) - from);
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return field.first(static_cast<std::size_t>(end - field.begin()));
}

// The first recorded stage after `stage`, or the image's end.
std::size_t next_stage_start(ByteSpan header, std::size_t image_size, std::size_t stage) {
  for (std::size_t j = stage + 1; j < kReplayStageCount; ++j) {
    const std::uint32_t m = u32_at(header, kRecordOffsets + 4 * j);
    if (m != 0) return std::min<std::size_t>(m, image_size);
  }
  return image_size;
}

// Where a recorded stage's parts lie in the image: its record at `record`, its keys from
// `record` + 36 up to `data`, its fps bytes up to `end`.
struct StageBounds {
  std::size_t record = 0;
  std::size_t key_count = 0;
  std::size_t data = 0;
  std::size_t end = 0;
};

yvex::Result<StageBounds, ReplayError> stage_bounds(ByteSpan header, std::size_t image_size, std::size_t stage) {
  const std::size_t m = u32_at(header, kRecordOffsets + 4 * stage);
  const std::size_t n = next_stage_start(header, image_size, stage);
  const std::size_t d = u32_at(header, kDataOffsets + 4 * stage);
  // The data offset counts only when it lies after the record; otherwise the keys run to the next
  // stage and the fps part is empty. With a 36-byte record, m = 200, d = 500 and n = 1000 give
  // (500 - 200 - 36) / 2 = 132 keys and 500 fps bytes.
  const std::size_t e = d > m ? std::min(d, n) : n;
  // Also keeps the key count's subtraction from wrapping, and rejects a record offset beyond the
  // image, since e <= n <= image_size.
  if (m + kReplayStageRecordSize > e) return yvex::err(ReplayError::stage_record(stage));
  return StageBounds{m, (e - m - kReplayStageRecordSize) / 2, e, n};
}

// The stored header's own checks; the length of the stored region.
yvex::Result<std::size_t, ReplayError> stored_region_length(ByteSpan file) {
  // The size test must come first: the comparison and the reads after it need a whole header, and
  // u16_at treats a short one as fatal.
  if (file.size() < kReplayHeaderSize || std::memcmp(file.data(), "ZOVA", 4) != 0 ||
      u16_at(file, 4) != kReplayVersion) {
    return yvex::err(ReplayError::of(ReplayError::Kind::NotReplay));
  }
  // Clamped to the file, so a cut-off file still gets a region and is then judged by its checksum.
  // What lies behind the region is user info.
  const std::size_t region_len = std::min<std::size_t>(file.size(), u32_at(file, 12));
  if (region_len < kReplayHeaderSize) return yvex::err(ReplayError::of(ReplayError::Kind::Size));
  return region_len;
}

// The compressed body's length from the unmasked header, refused beyond what the reader takes.
yvex::Result<std::size_t, ReplayError> packed_length(ByteSpan header, std::size_t region_len) {
  // Offset 24 is masked in the file, so this needs the unmasked header. stored_region_length has
  // made sure that region_len is at least the header size.
  const std::size_t packed = std::min<std::size_t>(region_len - kReplayHeaderSize, u32_at(header, 24));
  if (packed > kMaxImage) return yvex::err(ReplayError::of(ReplayError::Kind::Size));
  return packed;
}

// The checks of a decoded image by its size and its info record.
yvex::Result<void, ReplayError> check_image(std::size_t image_size, ByteSpan info,
                                            std::optional<std::string_view> version_text) {
  if (image_size - kReplayHeaderSize > kMaxImage) return yvex::err(ReplayError::of(ReplayError::Kind::Size));
  // Must precede the reads of `info`: below this size the record is partly missing or, in the
  // summary, partly zero filler.
  if (image_size < kImageMin) return yvex::err(ReplayError::of(ReplayError::Kind::TooShort));
  if (info[kReplayInfoSlowMode] != 0) return yvex::err(ReplayError::of(ReplayError::Kind::SlowMode));
  VersionStamp stamp;
  std::copy_n(info.begin() + kReplayInfoVersion, stamp.text.size(), stamp.text.begin());
  stamp.exe_size = u32_at(info, kReplayInfoExeSize);
  stamp.exe_sum = u32_at(info, kReplayInfoExeSum);
  if (!check_version_stamp(version_text, stamp)) return yvex::err(ReplayError::of(ReplayError::Kind::ExeCheck));
  return {};
}

// Bytes 21.. summed from the format's start value; `Region` has `size()` and `operator[]`.
template <class Region>
std::uint32_t checksum_of(const Region& region) {
  std::uint32_t sum = game_keys::kReplayChecksumStart;
  for (std::size_t i = kChecksumStart; i < region.size(); ++i) sum += region[i];
  return sum;
}

// The stored region from `from` on, unmasked byte by byte as it is read, for a reader that
// keeps no unmasked copy.
class UnmaskedBytes {
 public:
  UnmaskedBytes(ByteSpan region, std::uint8_t seed, std::size_t from) : region_(region), from_(from), seed_(seed) {}
  std::size_t size() const { return region_.size() - from_; }
  std::uint8_t operator[](std::size_t i) const {
    const std::size_t at = from_ + i;
    if (at < kMaskStart) return region_[at];
    // Computes the running key of unmask_replay_region for any position: byte 24 uses the seed,
    // byte 26 the seed plus two steps, modulo 256.
    const auto key = static_cast<std::uint8_t>(seed_ + (at - kMaskStart) * game_keys::kReplayMaskStep);
    return static_cast<std::uint8_t>(region_[at] - key);
  }

 private:
  ByteSpan region_;
  std::size_t from_;
  std::uint8_t seed_;
};

// Copies the few image bytes a summary keeps while the image streams past in order. Ranges
// may overlap; a byte costs one comparison until the next wanted position.
class BytePicker {
 public:
  // Register before the first take(), since bytes that have passed are not seen again. The target
  // is borrowed and must stay in place; at() throws if more ranges come than the array holds.
  void want(std::size_t from, std::span<std::uint8_t> to) {
    ranges_.at(count_++) = {from, to};
    next_ = std::min(next_, from);
  }
  void take(std::size_t pos, std::uint8_t byte) {
    if (pos >= next_) take_wanted(pos, byte);
  }

 private:
  struct Range {
    std::size_t from = 0;
    std::span<std::uint8_t> to;
  };
  void take_wanted(std::size_t pos, std::uint8_t byte) {
    // Works out the next wanted position afresh from the ranges that still lack bytes. For four
    // bytes from 100, taking 100 sets it to 101; after 103 the range is done, and with none left
    // the maximum makes take() skip the rest.
    next_ = std::numeric_limits<std::size_t>::max();
    for (std::size_t k = 0; k < count_; ++k) {
      const Range& r = ranges_[k];
      if (pos >= r.from && pos - r.from < r.to.size()) r.to[pos - r.from] = byte;
      const std::size_t later = std::max(r.from, pos + 1);
      if (later - r.from < r.to.size()) next_ = std::min(next_, later);
    }
  }
  // The info record and one end score per stage.
  std::array<Range, 1 + kReplayStageCount> ranges_{};
  std::size_t count_ = 0;
  std::size_t next_ = std::numeric_limits<std::size_t>::max();
};

template <class T>
yvex::Result<T, ReplayError> field(yvex::Result<T, ReadError> v) {
  if (!v.ok()) return yvex::err(ReplayError::truncated(v.error()));
  return std::move(v).value();
}

yvex::Result<ReplayStageSlot, ReplayError> read_stage(const std::shared_ptr<const Bytes>& shared, std::size_t stage) {
  const ByteSpan image(*shared);
  YVEX_TRY(const StageBounds b, stage_bounds(image.first(kReplayHeaderSize), image.size(), stage));

  ReplayStageSlot slot;
  ByteReader r(image.first(b.data));
  YVEX_CHECK(field(r.read_bytes(b.record)));
  YVEX_TRY(slot.end_score, field(r.read_u32()));
  for (std::uint32_t& v : slot.start_values) {
    YVEX_TRY(v, field(r.read_u32()));
  }
  for (std::uint16_t& w : slot.start_words) {
    YVEX_TRY(w, field(r.read_u16()));
  }
  for (std::uint8_t& b8 : slot.start_bytes) {
    YVEX_TRY(b8, field(r.read_u8()));
  }

  // Counted from the record's fixed size, not from where the reader stopped: the record has a byte
  // after start_bytes that is not read.
  const std::size_t keys_at = b.record + kReplayStageRecordSize;
  slot.keys.reserve(b.key_count);
  for (std::size_t k = 0; k < b.key_count; ++k) slot.keys.push_back(u16_at(image, keys_at + 2 * k));
  slot.fps.assign(image.begin() + static_cast<std::ptrdiff_t>(b.data), image.begin() + static_cast<std::ptrdiff_t>(b.end));
  // The tail gets the shared image instead of a copy and starts after the last whole key, one byte
  // before b.data when the key part has an odd length.
  slot.tail = ReplayTail(shared, keys_at + 2 * b.key_count);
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

// Subtracts the keys that mask_replay_region added. A key depends only on the seed and the
// position, so the header can be unmasked alone, as read_replay_summary does.
void unmask_replay_region(std::span<std::uint8_t> region, std::uint8_t seed) {
  std::uint8_t key = seed;
  for (std::size_t i = kMaskStart; i < region.size(); ++i) {
    region[i] = static_cast<std::uint8_t>(region[i] - key);
    key = static_cast<std::uint8_t>(key + game_keys::kReplayMaskStep);
  }
}

std::uint32_t replay_checksum(std::span<const std::uint8_t> region) { return checksum_of(region); }

yvex::Result<ReplayRecord, ReplayError> read_replay(std::span<const std::uint8_t> file,
                                                    std::optional<std::string_view> version_text) {
  YVEX_TRY(const std::size_t region_len, stored_region_length(file));
  Bytes region(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(region_len));
  // Has to run before the checksum test: the sum was taken over unmasked bytes.
  unmask_replay_region(region, region[21]);
  if (replay_checksum(region) != u32_at(region, 16)) return yvex::err(ReplayError::of(ReplayError::Kind::Checksum));

  YVEX_TRY(const std::size_t packed, packed_length(region, region_len));
  // The decoded size in the header is only a claim, so it is capped here and the real length is
  // tested afterwards.
  const Bytes body = lzss_decode(ByteSpan(region).subspan(kReplayHeaderSize, packed),
                                 std::min<std::uint64_t>(u32_at(region, 28), kMaxImage));
  if (body.size() > kMaxImage) return yvex::err(ReplayError::of(ReplayError::Kind::Size));
  auto shared = std::make_shared<Bytes>(region.begin(), region.begin() + kReplayHeaderSize);
  shared->insert(shared->end(), body.begin(), body.end());
  const Bytes& image = *shared;
  const ByteSpan info = ByteSpan(image).subspan(kReplayHeaderSize, std::min(image.size(), kImageMin) - kReplayHeaderSize);
  YVEX_CHECK(check_image(image.size(), info, version_text));

  ReplayRecord rec;
  rec.info.assign(info.begin(), info.end());
  for (std::size_t i = 0; i < kReplayStageCount; ++i) {
    if (u32_at(image, kRecordOffsets + 4 * i) == 0) continue;
    YVEX_TRY(rec.stages[i], read_stage(shared, i));
  }
  if (file.size() > region_len) rec.user_info.assign(file.begin() + static_cast<std::ptrdiff_t>(region_len), file.end());
  rec.first_fps_offset = u32_at(image, kDataOffsets);
  rec.key_layout = image[6];
  return rec;
}

yvex::Result<ReplaySummary, ReplayError> read_replay_summary(std::span<const std::uint8_t> file,
                                                            std::optional<std::string_view> version_text) {
  YVEX_TRY(const std::size_t region_len, stored_region_length(file));
  const ByteSpan region = file.first(region_len);
  const std::uint8_t seed = region[21];
  if (checksum_of(UnmaskedBytes(region, seed, 0)) != u32_at(region, 16)) {
    return yvex::err(ReplayError::of(ReplayError::Kind::Checksum));
  }
  std::array<std::uint8_t, kReplayHeaderSize> header{};
  std::copy_n(region.begin(), kReplayHeaderSize, header.begin());
  unmask_replay_region(header, seed);
  YVEX_TRY(const std::size_t packed, packed_length(header, region_len));

  ReplaySummary sum;
  // Sized now because the picker writes straight into this buffer; resizing it before decoding
  // ends could leave the picker with a dangling span.
  sum.info.assign(kReplayInfoSize, 0);
  std::array<std::array<std::uint8_t, 4>, kReplayStageCount> end_scores{};
  BytePicker picker;
  picker.want(kReplayHeaderSize, sum.info);
  for (std::size_t i = 0; i < kReplayStageCount; ++i) {
    if (const std::uint32_t m = u32_at(header, kRecordOffsets + 4 * i); m != 0) picker.want(m, end_scores[i]);
  }
  // A record offset may point into the header, so its bytes pass the picker too, before the body
  // to keep positions rising.
  for (std::size_t p = 0; p < kReplayHeaderSize; ++p) picker.take(p, header[p]);
  // The body is decoded as it streams past: only the picked bytes and its length are kept.
  std::size_t image_size = kReplayHeaderSize;
  // The view starts at the first packed byte and ends at the last. The length may go past
  // kMaxImage before the condition turns false, so check_image can tell an over-long body and
  // return Size.
  lzss_stream::decode(
      UnmaskedBytes(region.first(kReplayHeaderSize + packed), seed, kReplayHeaderSize),
      [&] { return image_size - kReplayHeaderSize <= kMaxImage; },
      [&](std::uint8_t byte) { picker.take(image_size++, byte); });
  YVEX_CHECK(check_image(image_size, sum.info, version_text));

  for (std::size_t i = 0; i < kReplayStageCount; ++i) {
    if (u32_at(header, kRecordOffsets + 4 * i) == 0) continue;
    YVEX_TRY(const StageBounds b, stage_bounds(header, image_size, i));
    // stage_bounds has confirmed that the record lies inside the image, so the four end-score
    // bytes were picked and are not filler.
    sum.stages[i] = ReplayStageSummary{u32_at(end_scores[i], 0), b.key_count, b.end - b.data};
  }
  if (file.size() > region_len) sum.user_info.assign(file.begin() + static_cast<std::ptrdiff_t>(region_len), file.end());
  sum.first_fps_offset = u32_at(header, kDataOffsets);
  sum.key_layout = header[6];
  return sum;
}

ReplaySummary replay_summary(const ReplayRecord& record) {
  ReplaySummary sum;
  sum.info = record.info;
  sum.user_info = record.user_info;
  for (std::size_t i = 0; i < kReplayStageCount; ++i) {
    if (const auto& st = record.stages[i]) sum.stages[i] = ReplayStageSummary{st->end_score, st->keys.size(), st->fps.size()};
  }
  sum.first_fps_offset = record.first_fps_offset;
  sum.key_layout = record.key_layout;
  return sum;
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
  // Holds a pointer into `record`, which must outlive the result.
  ReplayStageStart start{&*record.stages[s], std::nullopt};
  // Walks down from s - 1 to 0, and s = 0 leaves no carried score. For s = 4 with stages 1 and 2
  // recorded, stage 2's end score is taken.
  for (std::size_t j = s; j-- > 0;) {
    if (record.stages[j]) {
      start.carried_score = record.stages[j]->end_score;
      break;
    }
  }
  return start;
}

}  // namespace yvex_formats
