/*
 * Pins down the byte layout and the checking of the config record. A GameConfig is encoded to
 * bytes, a copy of a good record is patched at fixed offsets, and the result goes back through
 * parsing or decoding. Parsing only accepts or refuses a record, while decoding answers a refused
 * one with the defaults and a logged warning. The boolean argument says that lyrix.dat is missing,
 * which turns the default music mode from 1 to 2.
 */
#include "yvex_core/config.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "yvex/log.hpp"

namespace yvex_core {
namespace {

std::vector<std::uint8_t> record_of(const GameConfig& c) {
  const auto r = encode_config_record(c);
  return {r.begin(), r.end()};
}

TEST(GameConfigRecord, DefaultsEncodeToTheGamesLayout) {
  const auto r = record_of(default_game_config(false));
  // Numbers are little-endian and 16 bits wide: 0xff 0xff is -1, and the closing 0x58 0x02 pairs
  // are 600 each.
  const std::vector<std::uint8_t> head{0, 0, 1, 0, 2, 0, 4, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                       3, 0, 0, 0, 1, 0, 8, 0, 0x58, 0x02, 0x58, 0x02};
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 28), head);
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + 28, r.begin() + 41),
            (std::vector<std::uint8_t>{2, 3, 0, 1, 1, 1, 0, 0, 2, 0, 0, 100, 80}));
  EXPECT_EQ(r[56], 1);
  EXPECT_EQ(default_game_config(true).music_mode, 2);
}

TEST(GameConfigRecord, RoundTripKeepsEveryByteButSetsFlagBitZero) {
  GameConfig c = default_game_config(false);
  c.pad_buttons = {9, 8, 7, 6, 5, 4, 3, 2, 31};
  c.dead_zone_x = -5;
  c.lives = 6;
  c.draw_interval = 2;
  c.music_volume = 250;
  // The two kept runs hold 7 and 8 distinct values, so a dropped, swapped or shifted byte shows up
  // when the records are compared.
  c.kept41 = {1, 2, 3, 4, 5, 6, 7};
  c.kept48 = {8, 9, 10, 11, 12, 13, 14, 15};
  c.flags = 0xf0;
  auto bytes = record_of(c);
  const GameConfig back = decode_config_record(std::span<const std::uint8_t>(bytes), false);
  auto again = record_of(back);
  // The record was decoded before this change, so the decoder itself must have set the bit: 0xf0
  // comes back as 0xf1.
  bytes[56] |= 1;
  EXPECT_EQ(again, bytes);
  EXPECT_EQ(back.flags, 0xf1u);
}

TEST(GameConfigRecord, EachOptionByteIsCheckedAgainstItsOwnLimit) {
  // The highest value the game itself accepts for bytes 28..38.
  const std::array<std::uint8_t, 11> limits{6, 3, 1, 2, 1, 5, 1, 2, 2, 1, 1};
  const auto good = record_of(default_game_config(false));
  for (std::size_t i = 0; i < limits.size(); ++i) {
    auto b = good;
    // Each pass starts from a fresh good record, so one byte alone decides. For i = 0, byte 28
    // passes with 6 and fails with 7.
    b[28 + i] = limits[i];
    EXPECT_TRUE(parse_config_record(b)) << 28 + i;
    b[28 + i] = static_cast<std::uint8_t>(limits[i] + 1);
    EXPECT_FALSE(parse_config_record(b)) << 28 + i;
  }
  // Bytes outside 28..38 are taken as they are.
  for (std::size_t at : {18u, 39u, 40u, 41u, 47u, 48u, 55u}) {
    auto b = good;
    b[at] = 0xee;
    EXPECT_TRUE(parse_config_record(b)) << at;
  }
}

TEST(GameConfigRecord, BadFilesGiveTheDefaultsWithWarnings) {
  std::vector<std::string> lines;
  yvex::set_log_filter("warn");
  // The writer captures a local vector by reference, so the old writer has to be put back before
  // the test returns.
  auto old = yvex::set_log_writer(
      [&](yvex::LogLevel, std::string_view t, std::string_view m) { lines.push_back(std::string(t) + ": " + std::string(m)); });
  const auto good = record_of(default_game_config(false));
  auto with = [&](std::size_t at, std::uint8_t v) {
    auto b = good;
    b[at] = v;
    return b;
  };
  std::vector<std::vector<std::uint8_t>> bad{
      std::vector<std::uint8_t>(good.begin(), good.end() - 1),
      [&] {
        auto b = good;
        b.push_back(0);
        return b;
      }(),
      with(20, 2),  // format tag
      with(28, 7),  with(29, 4), with(31, 3), with(33, 6), with(38, 2),
  };
  for (const auto& b : bad) {
    lines.clear();
    EXPECT_EQ(decode_config_record(std::span<const std::uint8_t>(b), true), default_game_config(true));
    EXPECT_EQ(lines, (std::vector<std::string>{"yvex_core::config: yvex.cfg: コンフィグデータが異常; using defaults",
                                               "yvex_core::config: lyrix.dat missing; music mode 2 (MIDI)"}));
  }
  lines.clear();
  // No file at all also gives defaults, with a single warning because lyrix.dat is present here.
  EXPECT_EQ(decode_config_record(std::nullopt, false).music_mode, 1);
  EXPECT_EQ(lines.size(), 1u);
  // Volumes are not range-checked; the music code clamps them.
  lines.clear();
  EXPECT_EQ(decode_config_record(std::span<const std::uint8_t>(with(39, 255)), true).music_volume, 255);
  EXPECT_TRUE(lines.empty());
  yvex::set_log_writer(old);
  yvex::set_log_filter("error");
}

}  // namespace
}  // namespace yvex_core
