/*
 * Checks the msg and shot-table parsers against bytes made by the testkit writers, and the error
 * texts of the msg, sht and std formats. Round trips compare parsed values with what was written.
 * The failing cases cut the bytes short or overwrite single offset words, then expect a particular
 * error kind or the exact position of the failed read. Those positions also fix the order in which
 * the parser reads its fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "yvex/error.hpp"
#include "yvex_formats/msg.hpp"
#include "yvex_testkit/byte_writer.hpp"
#include "yvex_testkit/msg_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Msg, EntriesRoundTrip) {
  const std::vector<Bytes> entries = {{1, 2, 3, 4, 5}, {9, 9, 9, 9}, {7, 7, 7, 7, 7, 7}};
  const Bytes bytes = tk::write_msg(entries);
  const auto file = yf::parse_msg(bytes);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->data, bytes);
  // Offsets count from the start of the file: 4 bytes of count plus 3 * 4 bytes of table give 16,
  // then 16 + 5 = 21 and 21 + 4 = 25.
  EXPECT_EQ(file->entries, (std::vector<std::uint32_t>{16, 21, 25}));
}

TEST(Msg, TableChecks) {
  using K = yf::MsgError::Kind;
  // A count of 1 needs 4 + 4 = 8 bytes for the count and its table, one more than there are here.
  Bytes counted_one = {1, 0, 0, 0, 0, 0, 0};
  // This file has 12 bytes: count, one offset, four bytes of entry. Offset 8 still leaves four
  // bytes to the end and is accepted, while 9 leaves three and is refused.
  Bytes last_four = tk::write_msg({{1, 2, 3, 4}});
  Bytes last_three = last_four;
  tk::poke_u32(last_three, 4, static_cast<std::uint32_t>(last_three.size() - 3));
  tk::poke_u32(last_four, 4, static_cast<std::uint32_t>(last_four.size() - 4));
  Bytes huge_offset = last_four;
  // In 32-bit arithmetic 0xFFFFFFFF + 4 wraps to 3, which would look like a position inside the
  // file.
  tk::poke_u32(huge_offset, 4, 0xFFFFFFFFu);
  struct Case {
    const char* what;
    Bytes bytes;
    // An empty optional means the file must parse.
    std::optional<K> error;
  };
  const Case cases[] = {
      {"empty", {}, K::TooShort},
      {"3 bytes", {0, 0, 0}, K::TooShort},
      {"no entries", {0, 0, 0, 0}, std::nullopt},
      {"count 1 in 7 bytes", counted_one, K::TableTruncated},
      {"count beyond any file", {0xff, 0xff, 0xff, 0xff}, K::TableTruncated},
      {"offset at length - 4", last_four, std::nullopt},
      {"offset at length - 3", last_three, K::OffsetOutOfRange},
      {"offset that would wrap", huge_offset, K::OffsetOutOfRange},
  };
  for (const auto& c : cases) {
    const auto r = yf::parse_msg(c.bytes);
    ASSERT_EQ(r.ok(), !c.error.has_value()) << c.what;
    if (c.error) {
      EXPECT_EQ(r.error().kind, *c.error) << c.what;
    }
  }
}

// Gives each field its own value so that swapped or shifted fields show up in a comparison. For
// first = 2 and f = 1.5 the floats run from 1.5 to 6.5, the halves from 20 to 25 and the words
// from 200 to 203.
yf::ShotRecord record(std::int32_t first, float f) {
  yf::ShotRecord r;
  r.first = first;
  for (int i = 0; i < 6; ++i) r.floats[i] = f + static_cast<float>(i);
  for (int i = 0; i < 6; ++i) r.halves[i] = static_cast<std::uint16_t>(first * 10 + i);
  for (int i = 0; i < 4; ++i) r.words[i] = static_cast<std::uint32_t>(first * 100 + i);
  return r;
}

// The middle level has no records, which makes the round trip cover an empty list between two
// filled ones.
yf::ShotTable sample_table() {
  yf::ShotTable t;
  t.header = {3.0f, 18, 1.65f, 2.8f, 10.0f, 24.0f, 128.0f, 0, 4.0f, 2.0f, 2.828427f, 1.4142135f, 0.9f};
  t.levels = {{{record(1, 0.5f), record(2, 1.5f)}, 8}, {{}, 16}, {{record(3, -2.0f)}, 128}};
  return t;
}

TEST(Sht, TablesRoundTrip) {
  const yf::ShotTable t = sample_table();
  const auto r = yf::parse_shot_file(tk::write_sht(t));
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r->header, t.header);
  EXPECT_EQ(r->levels, t.levels);

  // Only the first word of a terminator is read: the file may end right after it.
  const Bytes full = tk::write_sht(t);
  // A record takes 56 bytes, so dropping 52 from the end leaves 4 bytes of the last terminator.
  const auto cut = yf::parse_shot_file(std::span(full).first(full.size() - 52));
  ASSERT_TRUE(cut.ok()) << cut.error().display();
  EXPECT_EQ(cut->levels, t.levels);

  yf::ShotTable empty;
  const Bytes header_only = tk::write_sht(empty);
  // With no levels the file is just the 56-byte header, without a level table or a terminator.
  ASSERT_EQ(header_only.size(), 56u);
  EXPECT_TRUE(yf::parse_shot_file(header_only)->levels.empty());
}

TEST(Sht, LevelsHoldAtMost4096Records) {
  yf::ShotTable full;
  // Exactly 4096 records followed by a terminator is still accepted; one record more makes the
  // list count as unterminated.
  full.levels = {{std::vector<yf::ShotRecord>(4096, record(5, 1.0f)), 1}};
  const auto loaded = yf::parse_shot_file(tk::write_sht(full));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->levels[0].records.size(), 4096u);

  yf::ShotTable over;
  over.levels = {{std::vector<yf::ShotRecord>(4097, record(5, 1.0f)), 1}};
  const auto r = yf::parse_shot_file(tk::write_sht(over, false));
  ASSERT_FALSE(r.ok());
  // The error carries the index of the level, here the first.
  EXPECT_EQ(r.error(), yf::ShtError::unterminated(0));
}

// The per-level limit does not catch this, as each list is within 4096 on its own. The limit on
// the whole file is 65536 records: 16 levels reach it exactly and the 17th goes over.
TEST(Sht, SharedLevelListsCannotMultiplyTheFile) {
  // 60 levels that all name the same 4096-record list would hold 245760 records.
  yf::ShotTable t;
  t.levels = {{std::vector<yf::ShotRecord>(4096, record(5, 1.0f)), 1}};
  // These levels start out with empty lists; their table entries are redirected below.
  for (int i = 1; i < 60; ++i) t.levels.push_back({{}, 2});
  Bytes bytes = tk::write_sht(t);
  // Puts together the low three bytes of level 0's little-endian offset. The first list follows
  // the header and 60 table entries, at 56 + 8 * 60 = 536, so the top byte is zero and can be left
  // out.
  const std::uint32_t first = bytes[56] | (bytes[57] << 8) | (bytes[58] << 16);
  // A table entry is 8 bytes, offset first and level value second, so this changes the offset and
  // keeps the value.
  for (int i = 1; i < 60; ++i) tk::poke_u32(bytes, 56 + 8 * i, first);
  const auto r = yf::parse_shot_file(bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), yf::ShtError::too_many_records());
}

// The expected position is where the failing field starts, not where the file ends. The cases show
// the order of reads: the level count at offset 2, then the level table from 56, and the header
// fields from offset 4 later. That is why a 20-byte file with three levels fails at 56, while a
// 5-byte file with none fails at 4.
TEST(Sht, CutFilesNameTheFailedRead) {
  const Bytes good = tk::write_sht(sample_table());
  // The first record list starts after the header and three table entries, at 80. Within a record
  // the floats start at 4, the halves at 28 and the words at 40. A cut at level0 + 31 therefore
  // splits the half at level0 + 30.
  const std::size_t level0 = 56 + 8 * 3;
  Bytes far_level = good;
  tk::poke_u32(far_level, 56 + 8, 0xFFFFFF00u);
  Bytes levels_short(good.begin(), good.begin() + 20);  // level count 3, no table
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint64_t at;
  };
  const Case cases[] = {
      {"empty", {}, 2},
      {"3 bytes", {0, 0, 3}, 2},
      {"no levels, 55 bytes", Bytes(55, 0), 52},
      {"no levels, 5 bytes", Bytes(5, 0), 4},
      {"level table before the header", levels_short, 56},
      {"level table offset", Bytes(good.begin(), good.begin() + 58), 56},
      {"level value", Bytes(good.begin(), good.begin() + 62), 60},
      {"level past the end", far_level, 0xFFFFFF00u},
      {"record's first word", Bytes(good.begin(), good.begin() + level0 + 2), level0},
      {"record float", Bytes(good.begin(), good.begin() + level0 + 10), level0 + 8},
      {"record halves", Bytes(good.begin(), good.begin() + level0 + 31), level0 + 30},
      {"record words", Bytes(good.begin(), good.begin() + level0 + 55), level0 + 52},
      {"missing terminator", Bytes(good.begin(), good.begin() + level0 + 112), level0 + 112},
  };
  for (const auto& c : cases) {
    const auto r = yf::parse_shot_file(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), yf::ShtError::truncated(c.at)) << c.what;
  }
}

// A truncated read is reported as a cause under the format's own prefix, whereas errors the format
// raises itself have an empty cause list.
TEST(Sht, ErrorTexts) {
  EXPECT_EQ(fmt::format("{}", yf::ShtError::truncated(0x34)), "sht: read past end at 0x34");
  EXPECT_EQ(yf::ShtError::truncated(0x34).causes(), std::vector<std::string>{"read past end at 0x34"});
  EXPECT_EQ(fmt::format("{}", yf::ShtError::unterminated(2)), "sht: unterminated level 2");
  EXPECT_EQ(fmt::format("{}", yf::ShtError::too_many_records()), "sht: more than 65536 shot records");
  EXPECT_TRUE(yf::ShtError::unterminated(2).causes().empty());

  const auto cut = yf::StdError::truncated(yf::ReadError::truncated(0x1c));
  EXPECT_EQ(fmt::format("{}", cut), "std: read past end at 0x1c");
  EXPECT_EQ(cut.causes(), std::vector<std::string>{"read past end at 0x1c"});
  EXPECT_EQ(fmt::format("{}", yf::StdError::quad_size(7, 0x40)), "std: quad record size 7 at 0x40");
  // A size read as a signed field keeps its sign in the text.
  EXPECT_EQ(fmt::format("{}", yf::StdError::quad_size(-2, 0x1c)), "std: quad record size -2 at 0x1c");
  EXPECT_EQ(fmt::format("{}", yf::StdError::instance(-4)), "std: instance of object -4");
  EXPECT_TRUE(yf::StdError::instance(1).causes().empty());

  using K = yf::MsgError::Kind;
  EXPECT_EQ(fmt::format("{}", yf::MsgError{K::TooShort}), "msg file too short");
  EXPECT_EQ(fmt::format("{}", yf::MsgError{K::TableTruncated}), "msg entry table truncated");
  EXPECT_EQ(fmt::format("{}", yf::MsgError{K::OffsetOutOfRange}), "msg entry offset out of range");
}

}  // namespace
