#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "yvex_formats/archive.hpp"
#include "yvex_testkit/sample_bytes.hpp"

namespace yf = yvex_formats;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Case {
  const char* name;
  Bytes input;
  Bytes output;
};

TEST(Lzss, GoldenStreams) {
  const Case cases[] = {
      {"empty", {}, {0x00, 0x00}},
      {"one byte", {0x61}, {0xb0, 0x80, 0x00}},
      // One literal, then references that overlap what they write: 18 + 18 + 6 bytes.
      {"run of 43", Bytes(43, 'x'), {0xbc, 0x00, 0x03, 0xe0, 0x09, 0xf8, 0x04, 0xa6, 0x00, 0x00}},
      // The current position is not its own source: 'a', then three bytes from ring position 1.
      {"four equal", Bytes(4, 'a'), {0xb0, 0x80, 0x02, 0x00, 0x00, 0x00}},
      // The last "abc" has two equally long sources; the newer one (ring position 5) wins.
      {"newest of equals", {'a', 'b', 'c', 'X', 'a', 'b', 'c', 'Y', 'a', 'b', 'c'},
       {0xb0, 0xd8, 0xac, 0x75, 0x80, 0x00, 0x42, 0xb2, 0x00, 0x28, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(yf::lzss_encode(c.input), c.output);
    EXPECT_EQ(yf::lzss_decode(c.output, c.input.size()), c.input);
  }
}

TEST(Lzss, DecodesStreamsWithoutAnEndToken) {
  struct CutCase {
    const char* name;
    Bytes input;
    Bytes output;
    std::size_t within;  // how much of the output the input's own bits made
  };
  const CutCase cases[] = {
      {"nothing", {}, {}, 0},
      // A literal whose last bit lies past the end reads it as zero.
      {"cut literal", {0xb0}, {0x60}, 0},
      {"zero flag and position", {0x00}, {}, 0},
      // Reference to ring position 8191 whose length field 11xx is completed by zero bits:
      // 15 bytes of the zero-filled ring.
      {"cut reference", {0x7f, 0xff}, Bytes(15, 0), 0},
      // 'a', then a literal 'b' whose last two bits lie past the end; nothing after it.
      {"cut second literal", {0xb0, 0xd8}, {0x61, 0x60}, 1},
      // 'a', 'b' and a zero flag with a position of zero bits: an end token made of padding.
      {"padding as end", {0xb0, 0xd8, 0x80}, {0x61, 0x62}, 2},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(yf::lzss_decode(c.input, 0), c.output);
    const auto d = yf::lzss_decode_within(c.input, 0);
    EXPECT_EQ(d.bytes, c.output);
    EXPECT_EQ(d.within, c.within);
  }
  // A whole stream is all its own; without its last byte, the cut token is not.
  const Bytes text = yvex_testkit::text_like_bytes(3000, 3);
  const Bytes stream = yf::lzss_encode(text);
  EXPECT_EQ(yf::lzss_decode_within(stream, 0).within, text.size());
  const auto cut = yf::lzss_decode_within(std::span(stream).first(stream.size() - 3), 0);
  EXPECT_LT(cut.within, cut.bytes.size());
  EXPECT_TRUE(std::equal(cut.bytes.begin(), cut.bytes.begin() + static_cast<std::ptrdiff_t>(cut.within), text.begin()));
}

TEST(Lzss, ExpectedSizeNeitherCutsNorPads) {
  const Bytes text = yvex_testkit::text_like_bytes(5000, 7);
  const Bytes enc = yf::lzss_encode(text);
  EXPECT_EQ(yf::lzss_decode(enc, 10), text);
  EXPECT_EQ(yf::lzss_decode(enc, 1u << 30), text);
  EXPECT_EQ(yf::lzss_decode(enc, UINT64_MAX), text);
}

// Random filler with copies of a marker at chosen distances, so that the encoder meets
// matches at the edge of its window and candidates whose ring position would be 0.
Bytes with_repeats(std::size_t n, std::uint32_t seed, std::initializer_list<std::pair<std::size_t, std::size_t>> copies) {
  Bytes out = yvex_testkit::random_bytes(n, seed);
  for (auto [from, to] : copies) {
    for (std::size_t k = 0; k < 24 && to + k < n; ++k) out[to + k] = out[from + k];
  }
  return out;
}

TEST(Lzss, RoundTripsAcrossTheRing) {
  struct Input {
    const char* name;
    Bytes input;
  };
  const Input cases[] = {
      {"mixed", yvex_testkit::mixed_bytes(60000, 1)},
      {"text", yvex_testkit::text_like_bytes(30000, 2)},
      {"image", yvex_testkit::image_like_bytes(30000, 3)},
      {"random", yvex_testkit::random_bytes(20000, 4)},
      {"zeros", Bytes(20000, 0)},
      {"window edge", with_repeats(30000, 5, {{100, 100 + 8173}, {200, 200 + 8174}, {300, 300 + 8175},
                                             {400, 400 + 8192}, {9000, 9000 + 8174}})},
      // The newest candidate sits at 8191 (ring position 0) and must be passed over.
      {"ring position zero", with_repeats(20000, 6, {{8191 - 50, 8191}, {8191, 8191 + 40}, {8191, 16383}})},
      {"short", {1, 2, 3, 1, 2, 3, 1, 2}},
  };
  for (const Input& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes enc = yf::lzss_encode(c.input);
    EXPECT_EQ(yf::lzss_decode(enc, c.input.size()), c.input);
  }
}

// The token that starts at each input position: 0 for a literal, else the ring position.
std::vector<std::uint32_t> token_sources(const Bytes& stream, std::size_t n) {
  std::vector<std::uint32_t> at(n, UINT32_MAX);
  std::size_t bit = 0;
  auto take = [&](unsigned count) {
    std::uint32_t v = 0;
    for (unsigned k = 0; k < count; ++k, ++bit) {
      const std::uint8_t byte = bit / 8 < stream.size() ? stream[bit / 8] : 0;
      v = (v << 1) | ((byte >> (7 - bit % 8)) & 1u);
    }
    return v;
  };
  for (std::size_t pos = 0; pos < n;) {
    if (take(1)) {
      take(8);
      at[pos++] = 0;
      continue;
    }
    const std::uint32_t p = take(13);
    if (p == 0) break;
    at[pos] = p;
    pos += take(4) + 3;
  }
  return at;
}

TEST(Lzss, EncoderChoosesTheSpecifiedSource) {
  struct Case {
    const char* name;
    Bytes input;
    std::size_t pos;
    std::uint32_t source;  // 0: a literal
  };
  const Case cases[] = {
      // 8174 bytes back is still inside the window, 8175 is not.
      {"window edge", with_repeats(20000, 8, {{500, 500 + 8174}}), 500 + 8174, 501},
      {"past the window", with_repeats(20000, 8, {{500, 500 + 8175}}), 500 + 8175, 0},
      // The newest source sits at input position 8191 (ring position 0): it is passed over
      // and the older one is taken.
      {"ring position zero skipped", with_repeats(20000, 6, {{8000, 8191}, {8000, 8300}}), 8300, 8001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(token_sources(yf::lzss_encode(c.input), c.input.size()).at(c.pos), c.source);
  }
}

TEST(Lzss, EncoderReachesExactlyTheWindowEdge) {
  auto encoded_size = [](std::size_t distance) {
    return yf::lzss_encode(with_repeats(20000, 8, {{500, 500 + distance}})).size();
  };
  // A copy 8174 bytes back is still a match; one byte farther it is literals again.
  EXPECT_LT(encoded_size(8174), encoded_size(8175));
  EXPECT_EQ(encoded_size(8175), encoded_size(8176));
}

TEST(Lzss, EncodingIsDeterministicAndCompresses) {
  const Bytes text = yvex_testkit::text_like_bytes(20000, 9);
  const Bytes a = yf::lzss_encode(text);
  EXPECT_EQ(a, yf::lzss_encode(text));
  EXPECT_LT(a.size(), text.size() / 2);
}

}  // namespace
