#pragma once
// Replay files (".rpy", magic "ZOVA"): reading, writing, and the info-record accessors.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {

inline constexpr std::size_t kReplayHeaderSize = 104;
inline constexpr std::size_t kReplayInfoSize = 204;
inline constexpr std::size_t kReplayStageRecordSize = 36;
inline constexpr std::size_t kReplayStageCount = 9;
inline constexpr std::uint16_t kReplayVersion = 6;
// Offsets of the info record used by more than one reader.
inline constexpr std::size_t kReplayInfoConfig = 76;
inline constexpr std::size_t kReplayConfigSize = 60;
inline constexpr std::size_t kReplayInfoSlowMode = 113;
inline constexpr std::size_t kReplayInfoExeSize = 188;
inline constexpr std::size_t kReplayInfoExeSum = 192;
inline constexpr std::size_t kReplayInfoVersion = 196;
inline constexpr std::size_t kReplayInfoName = 10;
inline constexpr std::size_t kReplayInfoNameSize = 8;
inline constexpr std::size_t kReplayInfoCard = 20;
inline constexpr std::size_t kReplayInfoCardName = 22;
inline constexpr std::size_t kReplayInfoCardNameSize = 48;
inline constexpr std::size_t kReplayInfoScore = 72;
inline constexpr std::size_t kReplayInfoRoute = 180;
// The largest decompressed body (and compressed body) the reader takes; the writer refuses
// what the reader would refuse, so every written file reads back.
inline constexpr std::size_t kReplayMaxBody = 8u << 20;

// The bytes of the body after one stage's keys. Every stage of a read record views one
// shared copy of the body instead of holding its own (a list of read replays would
// otherwise hold up to nine copies of each body).
class ReplayTail {
 public:
  ReplayTail() = default;
  explicit ReplayTail(std::vector<std::uint8_t> bytes)
      : body_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))), size_(body_->size()) {}
  ReplayTail(std::shared_ptr<const std::vector<std::uint8_t>> body, std::size_t offset)
      : body_(std::move(body)), offset_(std::min(offset, body_ ? body_->size() : 0)),
        size_(body_ ? body_->size() - offset_ : 0) {}
  std::span<const std::uint8_t> bytes() const {
    return body_ ? std::span<const std::uint8_t>(*body_).subspan(offset_, size_) : std::span<const std::uint8_t>{};
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  friend bool operator==(const ReplayTail& a, const ReplayTail& b) {
    const auto x = a.bytes();
    const auto y = b.bytes();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> body_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

struct ReplayStageSlot {
  std::vector<std::uint16_t> keys;
  // The stage's further data (its fps bytes), from the end of its key region to the next stage.
  std::vector<std::uint8_t> fps;
  // Every byte of the image after the key words, read once the keys run out.
  ReplayTail tail;
  // Stage value 0: the score at the end of the stage.
  std::uint32_t end_score = 0;
  // Stage values 1..5, words 0..1 and bytes 0..6 of the stage record, in record order.
  std::array<std::uint32_t, 5> start_values{};
  std::array<std::uint16_t, 2> start_words{};
  std::array<std::uint8_t, 7> start_bytes{};
  bool operator==(const ReplayStageSlot&) const = default;
};

struct ReplayRecord {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> user_info;
  std::array<std::optional<ReplayStageSlot>, kReplayStageCount> stages;
  std::uint32_t first_fps_offset = 0;
  std::uint8_t key_layout = 0;
  bool operator==(const ReplayRecord&) const = default;
};

struct ReplayError {
  enum class Kind : std::uint8_t { NotReplay, Size, Checksum, TooShort, SlowMode, ExeCheck, StageRecord, Truncated };
  Kind kind = Kind::NotReplay;
  std::size_t stage = 0;  // for StageRecord
  ReadError read;         // for Truncated

  static ReplayError of(Kind kind) { return ReplayError{kind, 0, {}}; }
  static ReplayError stage_record(std::size_t stage) { return ReplayError{Kind::StageRecord, stage, {}}; }
  static ReplayError truncated(ReadError e) { return ReplayError{Kind::Truncated, 0, e}; }
  std::string display() const;
  bool operator==(const ReplayError&) const = default;
};

// `version_text` is the game's version file; without it the version stamp is not examined.
yvex::Result<ReplayRecord, ReplayError> read_replay(std::span<const std::uint8_t> file,
                                                    std::optional<std::string_view> version_text);

// What a list of saved replays shows of a file: everything of a read record but the
// stages' key words, fps bytes and tails, of which only the sizes are kept.
struct ReplayStageSummary {
  std::uint32_t end_score = 0;
  std::size_t key_count = 0;
  std::size_t fps_size = 0;
  bool operator==(const ReplayStageSummary&) const = default;
};

struct ReplaySummary {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> user_info;
  std::array<std::optional<ReplayStageSummary>, kReplayStageCount> stages;
  std::uint32_t first_fps_offset = 0;
  std::uint8_t key_layout = 0;
  bool operator==(const ReplaySummary&) const = default;
};

// Refuses the files `read_replay` refuses, with the same error, and otherwise gives the
// summary of the record it would read; the body is decoded as it streams past and never
// held, so a list of long replays opens without their keys in memory.
yvex::Result<ReplaySummary, ReplayError> read_replay_summary(std::span<const std::uint8_t> file,
                                                            std::optional<std::string_view> version_text);
ReplaySummary replay_summary(const ReplayRecord& record);

// The mask over bytes 24.. of the stored region; unmasking subtracts what masking added.
void mask_replay_region(std::span<std::uint8_t> region, std::uint8_t seed);
void unmask_replay_region(std::span<std::uint8_t> region, std::uint8_t seed);
// The stored checksum of an unmasked region: bytes 21.. summed from the format's start value.
std::uint32_t replay_checksum(std::span<const std::uint8_t> region);

std::string replay_info_date(std::span<const std::uint8_t> info);
std::string replay_info_name(std::span<const std::uint8_t> info);
// The stored name bytes (info 10..18 up to the first NUL), as Shift_JIS texts copy them.
std::span<const std::uint8_t> replay_info_name_bytes(std::span<const std::uint8_t> info);
std::size_t replay_text_field_len(std::span<const std::uint8_t> info);

// What a replayed stage puts back into the game when it begins; the world applies it
// field by field (the config first, then the rest once the stage was found).
struct ReplayStageStart {
  const ReplayStageSlot* slot = nullptr;
  // The end score of the nearest earlier recorded stage, carried into the player's score.
  std::optional<std::uint32_t> carried_score;
};
// The run's configuration record, info bytes 76..135.
std::array<std::uint8_t, kReplayConfigSize> replay_config_record(std::span<const std::uint8_t> info);
// Finds the stage `stage_number` mod 9; "replay has no record for stage {}" when absent.
yvex::Result<ReplayStageStart, yvex::Error> replay_stage_start(const ReplayRecord& record,
                                                               std::uint64_t stage_number);

// ---- writing ----

// The plain image of a record: 104 header bytes with only the two offset tables filled,
// the info record, then each present stage's 36-byte record, its keys and its fps bytes.
std::vector<std::uint8_t> replay_image(const ReplayRecord& record);

// What the writer draws for a file: header byte 20, and the random byte that, with the
// format's fixed offset added, becomes the mask seed at header byte 21.
struct ReplayFileDraws {
  std::uint8_t header20 = 0;
  std::uint8_t seed_draw = 0;
  bool operator==(const ReplayFileDraws&) const = default;
};
std::uint8_t replay_mask_seed(std::uint8_t seed_draw);

// A stored file from a plain image: compresses the body, fills the header (magic, version,
// `key_layout`, sizes, the two drawn bytes), stores the checksum, masks, and appends
// `user_info`. A body the reader would refuse as too large is refused with `Size`.
yvex::Result<std::vector<std::uint8_t>, ReplayError> encode_replay_image(std::span<const std::uint8_t> image,
                                                                         std::uint8_t key_layout,
                                                                         ReplayFileDraws draws,
                                                                         std::span<const std::uint8_t> user_info);
// `replay_image` and `encode_replay_image` with the record's own layout byte and user info.
yvex::Result<std::vector<std::uint8_t>, ReplayError> encode_replay_file(const ReplayRecord& record,
                                                                        ReplayFileDraws draws);

// The user-info section around a Shift_JIS text: "USER", the length, 0, the text and its
// one or two closing NULs (the text part always has an even length).
std::vector<std::uint8_t> replay_user_info_section(std::span<const std::uint8_t> text);

}  // namespace yvex_formats
