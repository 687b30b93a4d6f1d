#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "yvex_formats/archive.hpp"
#include "yvex_formats/game_keys.hpp"
#include "yvex_testkit/sample_bytes.hpp"

namespace yf = yvex_formats;
namespace keys = yvex_formats::game_keys;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes iota(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

TEST(Scramble, DescrambleGoldenVectors) {
  struct Case {
    const char* name;
    yf::ScrambleParams params;
    Bytes input;
    Bytes output;
  };
  const Case cases[] = {
      {"odd positions from the end first", {4, 100, 0, 0}, iota(4), {3, 1, 2, 0}},
      {"short remainder and odd length left alone", {8, 100, 0, 0}, iota(9), {3, 6, 2, 5, 1, 4, 0, 7, 8}},
      {"limit stops after one block", {3, 3, 0, 0}, iota(6), {1, 2, 0, 3, 4, 5}},
      {"limit left over goes on for one more block", {3, 4, 0, 0}, iota(9), {1, 2, 0, 4, 5, 3, 6, 7, 8}},
      {"remainder of a quarter block is processed", {8, 100, 0, 0}, iota(10), {7, 3, 6, 2, 5, 1, 4, 0, 9, 8}},
      {"odd length after a long remainder", {8, 100, 0, 0}, iota(11), {7, 3, 6, 2, 5, 1, 4, 0, 9, 8, 10}},
      {"key runs across blocks", {2, 10, 1, 2}, Bytes(4, 0), {3, 1, 7, 5}},
      {"one byte", {8, 100, 0x55, 1}, {0x42}, {0x42}},
      {"limit zero", {4, 0, 0x55, 1}, iota(8), iota(8)},
      {"negative limit", {4, -5, 0x55, 1}, iota(8), iota(8)},
      {"empty", {4, 100, 0x55, 1}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(yf::descramble_block(c.input, c.params, yf::ScrambleDirection::Descramble), c.output);
  }
}

TEST(Scramble, DirectionsAreInverses) {
  const yf::ScrambleParams sets[] = {keys::kArchiveHeader, keys::kArchiveTable, keys::kEntryStar, keys::kEntryDash,
                                     keys::kEntryA,        keys::kEntryE,       keys::kEntryJ,    keys::kEntryM,
                                     keys::kEntryT,        keys::kEntryW,       keys::kScoreFile};
  for (const auto& p : sets) {
    const std::size_t b = p.block_size;
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, b / 4 - 1, b / 4, b - 1, b,
                          b + 1, 3 * b + b / 4, std::size_t(p.limit) + 7, std::size_t(p.limit) * 2 + 1}) {
      SCOPED_TRACE(testing::Message() << "block " << b << " length " << n);
      const Bytes plain = yvex_testkit::random_bytes(n, static_cast<std::uint32_t>(n + b));
      const Bytes scrambled = yf::descramble_block(plain, p, yf::ScrambleDirection::Scramble);
      ASSERT_EQ(scrambled.size(), n);
      EXPECT_EQ(yf::descramble_block(scrambled, p, yf::ScrambleDirection::Descramble), plain);
      if (n >= b && n > 8) {
        EXPECT_NE(scrambled, plain);
      }
    }
  }
}

TEST(Scramble, BytesBeyondTheLimitStayAsTheyWere) {
  const auto& p = keys::kArchiveTable;
  const std::size_t n = static_cast<std::size_t>(p.limit) + 3 * p.block_size;
  const Bytes plain = yvex_testkit::random_bytes(n, 11);
  const Bytes out = yf::descramble_block(plain, p, yf::ScrambleDirection::Scramble);
  // Whole blocks are processed until the limit is used up.
  const std::size_t done = ((static_cast<std::size_t>(p.limit) + p.block_size - 1) / p.block_size) * p.block_size;
  EXPECT_TRUE(std::equal(out.begin() + done, out.end(), plain.begin() + done));
  EXPECT_FALSE(std::equal(out.begin(), out.begin() + done, plain.begin()));
}

TEST(GameKeys, ExerciseTheAlgorithms) {
  EXPECT_NE(keys::kArchiveHeader.block_size % 4, 0u);
  EXPECT_GT(keys::kArchiveTable.limit, 0);
  for (std::uint8_t t : keys::kEntryTypes) {
    ASSERT_NE(keys::entry_scramble(t), nullptr);
    EXPECT_GT(keys::entry_scramble(t)->limit, 0);
  }
  EXPECT_EQ(keys::entry_scramble('B'), nullptr);
}

}  // namespace
