#pragma once
// Replay files (".rpy", magic "ZOVA"): reading, and the info-record accessors.
#include <array>
#include <cstddef>
#include <cstdint>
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

struct ReplayStageSlot {
  std::vector<std::uint16_t> keys;
  // The stage's further data (its fps bytes), from the end of its key region to the next stage.
  std::vector<std::uint8_t> fps;
  // Every byte of the image after the key words, read once the keys run out.
  std::vector<std::uint8_t> tail;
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

// The mask over bytes 24.. of the stored region; unmasking subtracts what masking added.
void mask_replay_region(std::span<std::uint8_t> region, std::uint8_t seed);
void unmask_replay_region(std::span<std::uint8_t> region, std::uint8_t seed);
// The stored checksum of an unmasked region: bytes 21.. summed from the format's start value.
std::uint32_t replay_checksum(std::span<const std::uint8_t> region);

std::string replay_info_date(std::span<const std::uint8_t> info);
std::string replay_info_name(std::span<const std::uint8_t> info);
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

}  // namespace yvex_formats
