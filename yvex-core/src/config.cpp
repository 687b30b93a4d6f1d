/*
 * Converts GameConfig to and from a record of kConfigRecordSize bytes. decode_config_record is the
 * forgiving way in: parse_config_record checks size, tag and option limits, config_from_record
 * copies the fields, and a refused or absent record gives the defaults. Encoder and decoder each
 * spell out the same byte offsets, so a layout change has to be made in both.
 */
#include "yvex_core/config.hpp"

#include "yvex/log.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_core {

namespace {
constexpr const char* kConfigTarget = "yvex_core::config";
// Highest accepted value of option bytes 28..38.
constexpr std::array<std::uint8_t, 11> kOptionLimits = {6, 3, 1, 2, 1, 5, 1, 2, 2, 1, 1};

using yvex_formats::u16_at;
using yvex_formats::u32_at;

// Low byte first: 0x1234 is stored as 34 12.
void put16(std::array<std::uint8_t, kConfigRecordSize>& o, std::size_t at, std::uint16_t v) {
  o[at] = static_cast<std::uint8_t>(v);
  o[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::array<std::uint8_t, kConfigRecordSize>& o, std::size_t at, std::uint32_t v) {
  yvex_formats::put_u32_at(o, at, v);
}

// The option bytes 28..38 in record order.
template <class C>
auto option_bytes(C& c) {
  // Returns pointers into c, so c must outlive the array. The order must match kOptionLimits as
  // well as the record; being a template, it serves the const encoder and the writing decoder
  // alike.
  return std::array{&c.lives,        &c.option29,       &c.option30,    &c.music_mode,
                    &c.se_enabled,   &c.difficulty,     &c.window_mode, &c.draw_interval,
                    &c.effect_setting, &c.slow_mode, &c.auto_focus};
}
}  // namespace

GameConfig default_game_config(bool music_archive_missing) {
  GameConfig c;
  c.music_mode = music_archive_missing ? 2 : 1;
  return c;
}

std::array<std::uint8_t, kConfigRecordSize> encode_config_record(const GameConfig& c) {
  std::array<std::uint8_t, kConfigRecordSize> o{};
  for (std::size_t i = 0; i < c.pad_buttons.size(); ++i) put16(o, 2 * i, c.pad_buttons[i]);
  put16(o, 18, c.zero);
  put32(o, 20, kConfigFormatTag);
  put16(o, 24, static_cast<std::uint16_t>(c.dead_zone_x));
  put16(o, 26, static_cast<std::uint16_t>(c.dead_zone_y));
  auto opts = option_bytes(c);
  for (std::size_t i = 0; i < opts.size(); ++i) o[28 + i] = *opts[i];
  o[39] = c.music_volume;
  o[40] = c.se_volume;
  for (std::size_t i = 0; i < 7; ++i) o[41 + i] = c.kept41[i];
  for (std::size_t i = 0; i < 8; ++i) o[48 + i] = c.kept48[i];
  put32(o, 56, c.flags);
  return o;
}

std::optional<GameConfig> parse_config_record(std::span<const std::uint8_t> b) {
  // The size is tested first, which keeps the reads below within bounds.
  if (b.size() != kConfigRecordSize || u32_at(b, 20) != kConfigFormatTag) return std::nullopt;
  for (std::size_t i = 0; i < kOptionLimits.size(); ++i) {
    // One value over its limit refuses the whole record instead of being clamped: byte 29 may be
    // at most 3, so a 4 there gives nullopt.
    if (b[28 + i] > kOptionLimits[i]) return std::nullopt;
  }
  return config_from_record(b.first<kConfigRecordSize>());
}

// Checks neither tag nor limits; a caller that needs them goes through parse_config_record.
GameConfig config_from_record(std::span<const std::uint8_t, kConfigRecordSize> b) {
  GameConfig c;
  for (std::size_t i = 0; i < c.pad_buttons.size(); ++i) c.pad_buttons[i] = u16_at(b, 2 * i);
  c.zero = u16_at(b, 18);
  c.dead_zone_x = static_cast<std::int16_t>(u16_at(b, 24));
  c.dead_zone_y = static_cast<std::int16_t>(u16_at(b, 26));
  auto opts = option_bytes(c);
  for (std::size_t i = 0; i < opts.size(); ++i) *opts[i] = b[28 + i];
  c.music_volume = b[39];
  c.se_volume = b[40];
  for (std::size_t i = 0; i < 7; ++i) c.kept41[i] = b[41 + i];
  for (std::size_t i = 0; i < 8; ++i) c.kept48[i] = b[48 + i];
  c.flags = u32_at(b, 56);
  return c;
}

// music_archive_missing matters only for the defaults; an accepted record keeps its stored
// music_mode.
GameConfig decode_config_record(std::optional<std::span<const std::uint8_t>> bytes, bool music_archive_missing) {
  if (bytes) {
    if (auto c = parse_config_record(*bytes)) {
      // Bit 0 is set on every accepted record, whatever the stored flags held.
      c->flags |= 1;
      return *c;
    }
  }
  YVEX_LOG(Warn, kConfigTarget, "yvex.cfg: コンフィグデータが異常; using defaults");
  if (music_archive_missing) YVEX_LOG(Warn, kConfigTarget, "lyrix.dat missing; music mode 2 (MIDI)");
  return default_game_config(music_archive_missing);
}

}  // namespace yvex_core
