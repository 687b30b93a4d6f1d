#pragma once
// The game's score file "score.dat": its decoded form, reading, writing and the
// high-score tables kept in it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {

inline constexpr std::size_t kScoreHeaderSize = 28;
inline constexpr std::size_t kHighScoreRecordSize = 360;
inline constexpr std::size_t kSpellCardCount = 222;
inline constexpr std::size_t kShotTypeCount = 12;
inline constexpr std::size_t kClearProgressCount = 13;
inline constexpr std::size_t kCardUnlockCount = 17;
inline constexpr std::size_t kHighScoreTableSize = 10;

// One high-score record, kept as the raw chunk image (header included) so that the
// file's bytes survive a read and a write unchanged. Default table entries ("DMYS")
// share the layout.
using HighScoreRecord = std::array<std::uint8_t, kHighScoreRecordSize>;

// One of the six per-card statistics arrays: shot types 0..11, then all shot types.
using StatBlock = std::array<std::uint32_t, 13>;

struct SpellCardRecord {
  std::array<std::uint8_t, 64> first_practice_text{};
  std::array<std::uint8_t, 64> second_practice_text{};
  std::array<std::uint8_t, 48> name{};
  std::array<std::uint8_t, 48> owner{};
  StatBlock game_bonus{};
  StatBlock game_attempts{};
  StatBlock game_captures{};
  StatBlock practice_bonus{};
  StatBlock practice_attempts{};
  StatBlock practice_captures{};
  std::uint8_t difficulty = 0;
  std::uint8_t check = 0;
  std::uint8_t seen = 0;
  bool operator==(const SpellCardRecord&) const = default;
};

// Indexed [stage 0..8][difficulty 0..4].
using StageDifficultyTable = std::array<std::array<std::uint32_t, 5>, 9>;

struct PracticeScores {
  StageDifficultyTable attempts{};
  StageDifficultyTable best_scores{};
  std::uint8_t present = 0;
  bool operator==(const PracticeScores&) const = default;
};

struct PlayTime {
  std::uint32_t hours = 0;
  std::uint32_t minutes = 0;
  std::uint32_t seconds = 0;
  std::uint32_t milliseconds = 0;
  bool operator==(const PlayTime&) const = default;
};

struct PlayCounts {
  std::uint32_t plays = 0;
  std::array<std::uint32_t, kShotTypeCount> plays_per_shot{};
  std::uint32_t restarts = 0;
  std::uint32_t clears = 0;
  std::uint32_t continues = 0;
  std::uint32_t practice_plays = 0;
  bool operator==(const PlayCounts&) const = default;
};

struct PlayStats {
  PlayTime total_time;
  PlayTime game_time;
  // 0..4 by difficulty, 5 kept as read, 6 all difficulties together.
  std::array<PlayCounts, 7> counts{};
  std::array<std::uint8_t, 32> flags{};
  bool operator==(const PlayStats&) const = default;
};

struct ClearProgress {
  // Five words per difficulty (Easy..Extra) of the first array, then five of the second.
  std::array<std::uint16_t, 10> words{};
  std::uint8_t closing = 0;
  bool operator==(const ClearProgress&) const = default;
};

struct VersionStamp {
  std::array<std::uint8_t, 8> text{};
  std::uint32_t exe_size = 0;
  std::uint32_t exe_sum = 0;
  bool operator==(const VersionStamp&) const = default;
};

struct ScoreData {
  std::vector<HighScoreRecord> high_scores;
  std::vector<SpellCardRecord> spell_cards;
  std::array<PracticeScores, kShotTypeCount> practice{};
  VersionStamp version;
  std::array<std::uint8_t, 8> last_name{};
  std::array<std::uint8_t, 4> last_name_extra{};
  PlayStats play_stats;
  std::array<ClearProgress, kClearProgressCount> clear_progress{};
  std::array<std::uint8_t, kCardUnlockCount> card_unlocks{};
  bool operator==(const ScoreData&) const = default;
};

struct ScoreError {
  enum class Kind : std::uint8_t { TooSmall, Checksum, Header, ExeCheck, EmptyChunk, NoZokeChunk, Truncated };
  Kind kind = Kind::TooSmall;
  ReadError read;  // for Truncated

  static ScoreError of(Kind kind) { return ScoreError{kind, {}}; }
  static ScoreError truncated(ReadError e) { return ScoreError{Kind::Truncated, e}; }
  std::string display() const;
  bool operator==(const ScoreError&) const = default;
};

// ---- reading ----

// `version_text` is the game's version file; without it the stamp is not examined.
yvex::Result<ScoreData, ScoreError> read_score_file(std::span<const std::uint8_t> image,
                                                    std::optional<std::string_view> version_text);
ScoreData new_score_data();

bool check_version_stamp(std::optional<std::string_view> version_text, const VersionStamp& stamp);

struct LeadingInt {
  std::optional<std::int32_t> value;
  std::string_view rest;  // after the last digit; the whole input when there is no value
};
LeadingInt parse_leading_int(std::string_view text);

yvex::Result<StatBlock, ReadError> read_stat_block(ByteReader& reader);
std::uint8_t spell_record_checksum(const SpellCardRecord& record);

// The two protection layers: scrambling of the whole image, then the rolling mask from
// byte 2. Sealing applies them to a plain image, unsealing removes them.
std::vector<std::uint8_t> seal_score_image(std::vector<std::uint8_t> plain);
std::vector<std::uint8_t> unseal_score_image(std::span<const std::uint8_t> stored);

// ---- writing ----

// The chunk stream of a ScoreData, in file order.
std::vector<std::uint8_t> score_chunk_stream(const ScoreData& data);
// Compresses a chunk stream, adds the header and checksum and seals the image.
std::vector<std::uint8_t> encode_score_stream(std::span<const std::uint8_t> stream, std::uint8_t salt1,
                                              std::uint8_t salt6);

// The world's running play clock, folded into the total time at every save.
struct PlayTimer {
  bool running = false;
  std::uint64_t mark_ms = 0;
};
void fold_play_time(PlayTime& total, PlayTimer& timer, std::uint64_t now_ms);

// The world's clear-progress tables: thirteen entries of five words each.
using ClearTable = std::array<std::array<std::uint16_t, 5>, kClearProgressCount>;

// What a score save reads from the world besides its ScoreData.
struct ScoreSaveInput {
  bool trim = false;
  std::uint64_t now_ms = 0;
  const ClearTable* first_clear = nullptr;
  const ClearTable* second_clear = nullptr;
  // The world's working spell-card list, given when the running configuration's byte 37
  // is set; a trimming save takes it over.
  const std::vector<SpellCardRecord>* spell_cards = nullptr;
};

// Every change a save makes to the game's records, then the file image. `draw` is the
// game's random generator; it is called exactly twice, for the two salt bytes.
std::vector<std::uint8_t> build_score_file(ScoreData& data, PlayTimer& timer, const ScoreSaveInput& input,
                                           const std::function<std::uint16_t()>& draw);

// ---- high-score records and tables ----

HighScoreRecord new_high_score_chunk();
// The default entry of `rank` (0..9) in the tables of `difficulty`.
HighScoreRecord default_high_score(std::uint8_t difficulty, std::size_t rank);
void fill_high_score_record(HighScoreRecord& record, std::uint32_t score, std::uint8_t shot, std::uint8_t difficulty,
                            std::uint8_t stage, std::span<const std::uint8_t, 8> name, std::string_view date);

std::uint32_t high_score_value(const HighScoreRecord& record);
std::uint8_t high_score_shot(const HighScoreRecord& record);
std::uint8_t high_score_difficulty(const HighScoreRecord& record);
// True for records kept in the list ("HSCR"), false for default entries.
bool is_real_high_score(const HighScoreRecord& record);
std::string high_score_name(const HighScoreRecord& record);
std::string high_score_date(const HighScoreRecord& record);

std::vector<HighScoreRecord> high_scores_of(std::span<const HighScoreRecord> list, std::uint8_t shot,
                                            std::uint8_t difficulty);
bool insert_high_score(std::vector<HighScoreRecord>& list, const HighScoreRecord& record);
void trim_high_score_tables(std::vector<HighScoreRecord>& list);
std::uint32_t hi_score_for(std::span<const HighScoreRecord> list, std::uint8_t shot, std::uint8_t difficulty);
std::uint8_t best_high_score_byte(std::span<const HighScoreRecord> list, std::uint8_t shot, std::uint8_t difficulty);
HighScoreRecord* find_new_high_score(std::vector<HighScoreRecord>& list);
const HighScoreRecord* find_new_high_score(std::span<const HighScoreRecord> list);

}  // namespace yvex_formats
