/*
 * Checks the two ways of reading little-endian fields from bytes: a reader that moves forward, and
 * functions that take a fixed offset. The reader reports a short read as an error with its
 * position, while the fixed-offset functions panic, as a bad offset there counts as a programming
 * error. Both must withstand offsets or counts so large that adding them would wrap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex_formats/reader.hpp"

namespace yf = yvex_formats;

namespace {

// The last four bytes are 0x3f800000 in little-endian order, which is 1.0f.
const std::vector<std::uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x80, 0x3f};

TEST(ByteReader, ReadsLittleEndianAndAdvances) {
  yf::ByteReader r(kBytes);
  EXPECT_EQ(r.pos(), 0u);
  EXPECT_EQ(r.read_u8().value(), 0x01);
  // This read starts at the odd offset 1, so the fields need no alignment.
  EXPECT_EQ(r.read_u16().value(), 0x0302);
  EXPECT_EQ(r.read_u8().value(), 0x04);
  EXPECT_EQ(r.pos(), 4u);
  EXPECT_EQ(r.read_u32().value(), 0x08070605u);
  EXPECT_EQ(r.read_f32().value(), 1.0f);
  EXPECT_EQ(r.pos(), 12u);

  yf::ByteReader r64(kBytes);
  EXPECT_EQ(r64.read_u64().value(), 0x0807060504030201u);
}

TEST(ByteReader, FailedReadKeepsPositionAndReportsWhereItBegan) {
  const std::vector<std::uint8_t> four = {0xaa, 0xbb, 0xcc, 0xdd};
  yf::ByteReader r(four);
  EXPECT_EQ(r.read_u32().value(), 0xddccbbaau);
  EXPECT_EQ(r.pos(), 4u);
  auto past = r.read_u8();
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), yf::ReadError::truncated(4));

  const std::vector<std::uint8_t> six(6, 0x11);
  yf::ByteReader s(six);
  ASSERT_TRUE(s.read_bytes(3).ok());
  // Three bytes are left and four are needed. The position stays at 3, so the smaller read after
  // it still succeeds.
  auto cut = s.read_u32();
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().at, 3u);
  EXPECT_EQ(s.pos(), 3u);
  EXPECT_EQ(s.read_u16().value(), 0x1111);
  EXPECT_EQ(s.pos(), 5u);
}

TEST(ByteReader, ReadBytesBorrowsAndRefusesOverflowingCounts) {
  yf::ByteReader r(kBytes);
  auto head = r.read_bytes(3).value();
  // The same address shows that the bytes are not copied; the span is valid only as long as the
  // source.
  EXPECT_EQ(head.data(), kBytes.data());
  EXPECT_EQ(head.size(), 3u);

  // From position 3 this count would wrap to an end position of 1, which would pass a plain
  // comparison with the size.
  auto huge = r.read_bytes(std::numeric_limits<std::uint64_t>::max() - 1);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().at, 3u);
  EXPECT_EQ(r.pos(), 3u);

  ASSERT_TRUE(r.read_bytes(9).ok());
  // The reader is now at the end, at 12, where a read of zero bytes succeeds and a read of one
  // fails.
  auto empty = r.read_bytes(0);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
  EXPECT_FALSE(r.read_bytes(1).ok());
}

TEST(ByteReader, Vec3ReportsTheFirstFloatThatDidNotFit) {
  yf::ByteReader whole(std::span<const std::uint8_t>(kBytes).subspan(0, 12));
  auto v = whole.read_vec3();
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v.value().z, 1.0f);

  // Ten bytes hold x and y, but z needs bytes 8 to 11. The two floats already read stay consumed,
  // so a failed vec3 leaves the position at 8 and not at 0.
  yf::ByteReader cut(std::span<const std::uint8_t>(kBytes).subspan(0, 10));
  auto e = cut.read_vec3();
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().at, 8u);
  EXPECT_EQ(cut.pos(), 8u);
}

TEST(ReadError, ShowsThePositionInHex) {
  struct Case {
    std::uint64_t at;
    const char* text;
  };
  for (const Case& c : {Case{28, "read past end at 0x1c"}, Case{0, "read past end at 0x0"},
                        Case{0xABCDEF, "read past end at 0xabcdef"}}) {
    EXPECT_EQ(yf::ReadError::truncated(c.at).display(), c.text);
    EXPECT_EQ(fmt::format("{}", yf::ReadError::truncated(c.at)), c.text);
  }
}

TEST(FixedOffset, ReadsAndWritesInsideTheRecord) {
  std::vector<std::uint8_t> rec(kBytes);
  EXPECT_EQ(yf::u16_at(rec, 1), 0x0302);
  EXPECT_EQ(yf::u32_at(rec, 4), 0x08070605u);
  EXPECT_EQ(yf::f32_at(rec, 8), 1.0f);
  // This replaces the float in the copied record; the low byte 0xef goes first.
  yf::put_u32_at(rec, 8, 0xdeadbeef);
  EXPECT_EQ(yf::u32_at(rec, 8), 0xdeadbeefu);
  EXPECT_EQ(rec[8], 0xef);
}

// The record has 12 bytes, so a word at 9 or a half at 11 would end at 13. The huge offset plus 4
// wraps to 2, which must not pass as in range.
TEST(FixedOffset, OutOfRangeIsFatal) {
  std::vector<std::uint8_t> rec(kBytes);
  EXPECT_THROW((void)yf::u32_at(rec, 9), yvex::Panic);
  EXPECT_THROW((void)yf::u16_at(rec, 11), yvex::Panic);
  EXPECT_THROW((void)yf::f32_at(rec, std::numeric_limits<std::size_t>::max() - 1), yvex::Panic);
  EXPECT_THROW(yf::put_u32_at(rec, 12, 1), yvex::Panic);
}

}  // namespace
