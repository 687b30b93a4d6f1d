// The World's replay record: a new recording's info record, taking the record out at the
// end of a game, the user-info text and the slot file.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex/sjis.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/reader.hpp"
#include "yvex_out/builtin.hpp"

namespace yvex_core {

namespace {

namespace yf = yvex_formats;
using yf::ReplayRecord;

// Builds, finishes and saves the replay record that the World holds while a game is recorded.
// new_replay_record fills the info bytes at the start, and take_replay_record later moves the
// record out of the World and completes its scores, date and closing keys. write_replay_file takes
// the record, refuses recordings whose settings rule them out, adds the name and user-info text,
// then encodes and writes the slot file. save_replay_on_exit chooses between that path and
// discarding the recording. The info block is addressed by byte offset throughout, so it must have
// its full size before anything is stored in it.
constexpr std::size_t kDate = 4;
// Room for five characters of month and day plus a zero byte.
constexpr std::size_t kDateSize = 6;
// take_replay_record appends these words to the last recorded stage only.
constexpr std::uint32_t kLastKeys[] = {0x0000, 0xCDCD, 0xCDCD};
constexpr std::uint64_t kSlotCount = 15;
constexpr std::size_t kCardCount = yf::kSpellCardCount;

// memcpy takes the float's bit pattern without converting its value or breaking aliasing rules.
void put_f32(std::vector<std::uint8_t>& info, std::size_t at, float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  yf::put_u32_at(info, at, bits);
}

// Stores the low byte first. -1 becomes FF FF, which readers turn back into -1 by casting the
// 16-bit value to a signed one.
void put_i16(std::vector<std::uint8_t>& info, std::size_t at, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  info[at] = static_cast<std::uint8_t>(u);
  info[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

bool spell_practice(const WorldState& s) { return (s.game_flags & replay_flag::kSpellPractice) != 0; }

// The build pair of our own version line: the version file's line for our version text, or
// the game keys when the World has no version file or the file lists no such line.
void stamp_version(const WorldState& s, std::vector<std::uint8_t>& info) {
  const std::string_view text = yf::game_keys::kVersionText;
  std::uint32_t size = yf::game_keys::kExeSize;
  std::uint32_t sum = yf::game_keys::kExeSum;
  if (const auto file = replay_version_file(s)) {
    std::string_view rest = *file;
    while (!rest.empty()) {
      // On a last line without a newline, nl is npos: substr then takes the whole rest, and rest
      // becomes empty, which ends the loop.
      const std::size_t nl = rest.find('\n');
      const std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      // The line must be longer than the version text, as the parse below skips one separator
      // character after it. A line lacking either number is passed over, and the first complete
      // one wins.
      if (line.size() <= text.size() || line.substr(0, text.size()) != text) continue;
      const auto a = yf::parse_leading_int(line.substr(text.size() + 1));
      if (!a.value) continue;
      const auto b = yf::parse_leading_int(a.rest);
      if (!b.value) continue;
      size = static_cast<std::uint32_t>(*a.value);
      sum = static_cast<std::uint32_t>(*b.value);
      break;
    }
  }
  yf::put_u32_at(info, yf::kReplayInfoExeSize, size);
  yf::put_u32_at(info, yf::kReplayInfoExeSum, sum);
  std::copy(text.begin(), text.end(), info.begin() + yf::kReplayInfoVersion);
}

// The configuration bytes that do not change play: colour depth, music mode, the sound
// switch, the window mode and the two volumes. A change of them keeps a replay saveable.
constexpr std::size_t kPlayNeutralConfigBytes[] = {config_byte::kColourDepth, config_byte::kMusicMode,
                                                  config_byte::kSoundSwitch, config_byte::kWindowMode,
                                                  config_byte::kMusicVolume, config_byte::kSoundVolume};

// Compares the configuration bytes stored when recording began with the present configuration,
// encoded afresh. Both must use the same byte layout, since index i addresses the same setting in
// each and in the neutral list.
bool play_settings_changed(const ReplayRecord& r, const GameConfig& now) {
  const auto current = encode_config_record(now);
  for (std::size_t i = 0; i < current.size(); ++i) {
    if (std::find(std::begin(kPlayNeutralConfigBytes), std::end(kPlayNeutralConfigBytes), i) !=
        std::end(kPlayNeutralConfigBytes)) {
      continue;
    }
    if (r.info[yf::kReplayInfoConfig + i] != current[i]) return true;
  }
  return false;
}

std::string_view difficulty_name(std::uint8_t d) {
  static constexpr std::string_view kNames[] = {"Easy", "Normal", "Hard", "Extreme", "Extra"};
  // Values above 4 are clamped, so 7 also reads "Extra".
  return kNames[std::min<std::uint8_t>(d, 4)];
}

std::string_view stage_name(const WorldState& s) {
  static constexpr std::string_view kNames[] = {"Stage 1",        "Stage 2",        "Stage 3",
                                                "Stage 4-veiled", "Stage 4-bold",   "Stage 5",
                                                "Stage 6-Sollen", "Stage 6-Quenna", "Extra Stage"};
  // An all-clear game reads "Clear" whatever its stage index, as does an index of 9 or more.
  if ((s.game_flags & replay_flag::kAllClear) != 0 || s.stage_index >= std::size(kNames)) return "Clear";
  return kNames[s.stage_index];
}

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void append_text(std::vector<std::uint8_t>& out, std::string_view utf8) { append(out, yvex::sjis_encode(utf8)); }

// Writes label, tab, value and CR LF. The value goes in as raw bytes, so it must already be in the
// text's encoding.
void line(std::vector<std::uint8_t>& out, std::string_view label, std::span<const std::uint8_t> value) {
  append_text(out, label);
  out.push_back('\t');
  append(out, value);
  out.push_back('\r');
  out.push_back('\n');
}
void line(std::vector<std::uint8_t>& out, std::string_view label, std::string_view utf8) {
  // The encoded temporary lives until the call returns, which is long enough for the span made
  // from it.
  line(out, label, yvex::sjis_encode(utf8));
}

// The name ends at its first zero byte, or fills the whole array if there is none. The span points
// into the score data and owns nothing; an unknown card gives an empty one.
std::span<const std::uint8_t> card_name(const WorldState& s, std::size_t card) {
  const auto& cards = s.score_record.score_data.spell_cards;
  if (card >= cards.size()) return {};
  const auto& name = cards[card].name;
  const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
  return std::span<const std::uint8_t>(name.data(), static_cast<std::size_t>(end - name.begin()));
}

}  // namespace

// The ratio in hundredths of a percent, rounded down: 1 and 3 give 3333, shown as 33.33. The
// product is 64-bit so that a large c1 cannot overflow, the result is capped at the 32-bit
// maximum, and a zero c2 gives 0.
std::uint32_t human_rate(std::uint32_t c1, std::uint32_t c2) {
  if (c2 == 0) return 0;
  const std::uint64_t h = std::uint64_t{c1} * 10000u / c2;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(h, 0xFFFFFFFFu));
}

// Rows 4 to 11 are class 2 without looking at the clear tables. For the others, the whole
// first_clear row is searched before second_clear, so class 2 wins over class 1 when both bits are
// present.
std::uint8_t replay_unlock_class(const WorldState& s) {
  const std::size_t row = s.shot_type % 12;
  if (row >= 4) return 2;
  for (std::size_t d = 0; d < 4; ++d) {
    if ((s.first_clear[row][d] & 0x4000) != 0) return 2;
  }
  for (std::size_t d = 0; d < 4; ++d) {
    if ((s.second_clear[row][d] & 0x8000) != 0) return 1;
  }
  return 0;
}

ReplayRecord new_replay_record(const WorldState& s) {
  ReplayRecord r;
  auto& info = r.info;
  // Everything not set below stays zero, and the later writes by offset rely on this size.
  info.assign(yf::kReplayInfoSize, 0);
  info[1] = 100;
  info[2] = s.shot_type;
  info[3] = static_cast<std::uint8_t>(s.difficulty);
  // Eight bytes are the seven letters and the terminating zero.
  std::memcpy(info.data() + yf::kReplayInfoName, "NO NAME", 8);
  info[18] = 0;
  info[19] = (s.game_flags & replay_flag::kPractice) != 0 ? 1 : 0;
  // -1 marks a recording outside spell practice; later code tests for card >= 0.
  put_i16(info, yf::kReplayInfoCard, spell_practice(s) ? static_cast<std::int16_t>(s.spell_card) : std::int16_t{-1});
  info[70] = 0x00;
  info[71] = 0x01;
  // This snapshot is what play_settings_changed compares with when the replay is saved.
  std::copy(s.run_config.begin(), s.run_config.end(), info.begin() + yf::kReplayInfoConfig);
  info[yf::kReplayInfoRoute] = replay_unlock_class(s);
  yf::put_u32_at(info, 184, 30);
  stamp_version(s, info);
  return r;
}

// During playback this returns nothing and leaves the record in place. Otherwise the World has no
// record afterwards, whether or not the caller keeps the result.
std::optional<ReplayRecord> take_replay_record(World& world, const LocalDateTime& date) {
  WorldState& s = world.state;
  if ((s.game_flags & replay_flag::kPlayback) != 0) return std::nullopt;
  std::optional<ReplayRecord> taken = std::move(s.score_record.replay_record);
  // A moved-from optional still counts as holding a value, so it has to be reset explicitly.
  s.score_record.replay_record.reset();
  if (!taken) return std::nullopt;
  ReplayRecord& r = *taken;
  if (r.info.size() < yf::kReplayInfoSize) r.info.resize(yf::kReplayInfoSize, 0);
  const auto score = static_cast<std::uint32_t>(s.last_game.score);
  yf::ReplayStageSlot* last = nullptr;
  for (auto& slot : r.stages) {
    if (!slot) continue;
    // Earlier stages got their end score when the next one began. A zero therefore normally means
    // the stage in which the game ended, which takes the final score.
    if (slot->end_score == 0) slot->end_score = score;
    last = &*slot;
  }
  if (last) {
    for (std::uint32_t k : kLastKeys) last->keys.push_back(static_cast<std::uint16_t>(k));
  }
  yf::put_u32_at(r.info, yf::kReplayInfoScore, score);
  std::fill_n(r.info.begin() + kDate, kDateSize, std::uint8_t{0});
  // 3 July gives "07/03". The remainders keep both parts at two digits, and the sixth date byte
  // stays zero.
  const std::string text = fmt::format("{:02}/{:02}", unsigned{date.month} % 100, unsigned{date.day} % 100);
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 5), r.info.begin() + kDate);
  return taken;
}

// The text reads name, score, card and difficulty from r.info but the miss, bomb and rate counts
// from the World's last game, so r.info must be filled in first.
std::vector<std::uint8_t> replay_user_info_text(const WorldState& s, const ReplayRecord& r,
                                                const LocalDateTime& t) {
  std::vector<std::uint8_t> out;
  // The name as stored: a Shift_JIS name stays byte for byte what the player typed.
  line(out, "プレイヤー名", yf::replay_info_name_bytes(r.info));
  line(out, "プレイ時刻",
       fmt::format("{}/{:02}/{:02} {:02}:{:02}:{:02}", t.year, unsigned{t.month}, unsigned{t.day},
                   unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second}));
  line(out, "キャラ名", yvex_out::builtin_text(yvex_out::builtin_id(20, r.info[2] % 12u)).text);
  // The stored score lacks its last digit, so a zero is appended: 12345 is shown as 123450.
  line(out, "スコア", fmt::format("{}0", yf::u32_at(r.info, yf::kReplayInfoScore)));
  line(out, "難易度", difficulty_name(r.info[3]));
  const auto card = static_cast<std::int16_t>(yf::u16_at(r.info, yf::kReplayInfoCard));
  if (card >= 0) {
    const std::size_t c = static_cast<std::size_t>(card) % kCardCount;
    // Cards are numbered from 1 and padded to three places: index 6 gives "No.  7 " before the
    // name.
    std::vector<std::uint8_t> v = yvex::sjis_encode(fmt::format("No.{:>3} ", c + 1));
    append(v, card_name(s, c));
    line(out, "カード名", v);
  } else {
    line(out, "最終ステージ", stage_name(s));
  }
  line(out, "ミス回数", fmt::format("{}", s.last_game.miss_count));
  line(out, "ボム回数", fmt::format("{}", s.last_game.bomb_count));
  line(out, "処理落ち率", fmt::format("{:.6f}%", 0.0));
  const std::uint32_t h = human_rate(s.last_game.human_rate[0], s.last_game.human_rate[1]);
  line(out, "人間率", fmt::format("{:3.2f}％", static_cast<double>(h) / 100.0));
  line(out, "ゲームのバージョン", "1.00d");
  return out;
}

// The slot is padded to two digits, so slot 1 gives replay/yvx_01.rpy.
std::string replay_slot_path(std::uint64_t slot) { return fmt::format("replay/yvx_{:02}.rpy", slot); }

void write_replay_file(World& world, std::uint64_t slot, const std::array<std::uint8_t, 8>& name) {
  WorldState& s = world.state;
  const LocalDateTime now = world.host ? world.host->local_now() : LocalDateTime{};
  // The record leaves the World here, so each early return below discards the recording.
  std::optional<ReplayRecord> taken = take_replay_record(world, now);
  if (!taken) return;
  ReplayRecord& r = *taken;
  const bool practice = (s.game_flags & replay_flag::kPractice) != 0;
  // Changed settings block saving only outside practice and for difficulties 0 to 3.
  if (!practice && r.info[3] <= 3 && play_settings_changed(r, s.config)) {
    YVEX_LOG(Info, "yvex_core::replay", "replay not saved: the settings that change play differ from the recording");
    return;
  }
  if (r.info[yf::kReplayInfoSlowMode] != 0) {
    YVEX_LOG(Info, "yvex_core::replay", "replay not saved: recorded in slow mode");
    return;
  }
  std::copy(name.begin(), name.end(), r.info.begin() + yf::kReplayInfoName);
  r.info[18] = 0;
  put_f32(r.info, 172, 1.12f);
  put_f32(r.info, 176, 0.0f);
  const auto card = static_cast<std::int16_t>(yf::u16_at(r.info, yf::kReplayInfoCard));
  if (card >= 0) {
    const std::size_t c = static_cast<std::size_t>(card) % kCardCount;
    // The field is cleared first so that no old bytes remain if the card is not in the score data.
    std::fill_n(r.info.begin() + yf::kReplayInfoCardName, yf::kReplayInfoCardNameSize, std::uint8_t{0});
    const auto& cards = s.score_record.score_data.spell_cards;
    if (c < cards.size()) std::copy(cards[c].name.begin(), cards[c].name.end(), r.info.begin() + yf::kReplayInfoCardName);
  }
  // Has to follow the name copy above, because the text quotes the name from r.info.
  r.user_info = yf::replay_user_info_section(replay_user_info_text(s, r, now));
  // Separate statements fix the order of the draws: the second goes into info[0], the third and
  // first to the encoder. They advance the World's generator even if no file is written in the
  // end.
  const std::uint16_t r1 = rng_next(s.rng);
  const std::uint16_t r2 = rng_next(s.rng);
  const std::uint16_t r3 = rng_next(s.rng);
  r.info[0] = static_cast<std::uint8_t>(r2);
  auto file = yf::encode_replay_file(r, {static_cast<std::uint8_t>(r3), static_cast<std::uint8_t>(r1)});
  if (!file.ok()) {
    YVEX_LOG(Warn, "yvex_core::replay", "replay not saved: {}", file.error().display());
    return;
  }
  // Tested after encoding, so an encoding failure is logged even when saving is disabled.
  if (!s.saves_enabled || !world.host) return;
  const std::string path = replay_slot_path(slot);
  world.host->write_file(path, file.value());
  YVEX_LOG(Info, "yvex_core::replay", "replay saved to {} ({} bytes)", path, file.value().size());
}

void save_replay_on_exit(World& world) {
  WorldState& s = world.state;
  if (s.replay_save_request == 1) {
    // Slot 0 becomes 1 and anything above 15 becomes 15.
    const std::uint64_t slot = s.replay_save_slot == 0 ? 1 : std::min(s.replay_save_slot, kSlotCount);
    write_replay_file(world, slot, s.replay_save_name);
    return;
  }
  // The recording is discarded: its date does not matter.
  (void)take_replay_record(world, LocalDateTime{});
}

// Unlike take_replay_record, this drops the record during playback too.
void clear_replay_record(World& world) { world.state.score_record.replay_record.reset(); }

}  // namespace yvex_core
