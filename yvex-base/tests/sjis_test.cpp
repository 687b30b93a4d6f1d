/*
 * Checks the Shift_JIS encoder and decoder against hand-written byte sequences, then against the
 * code tables themselves. Small helpers wrap the library calls so that expectations read as byte
 * lists and UTF-8 strings. The tables of cases cover round trips, one-way mappings, unmappable
 * text, damaged input and byte order marks. A sweep over the two-byte codes and a scan of the
 * encode table then catch entries that no hand-written case names. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sjis_table.hpp"
#include "yvex/sjis.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string decode(const Bytes& b) { return yvex::sjis_decode(b); }

// Turns the encoder's bytes into a string, so that an expected reference such as "&#233;" can be
// written as a literal.
std::string as_text(const Bytes& b) { return {b.begin(), b.end()}; }

// A pair that must hold in both directions: `text` encodes to exactly `sjis`, and `sjis` decodes
// to exactly `text`. A character with a second code belongs here only with the code the encoder
// prefers.
struct RoundTrip {
  const char* name;
  std::string_view text;
  Bytes sjis;
};

TEST(Sjis, EncodesAndDecodesBothWays) {
  const RoundTrip cases[] = {
      {"ascii", "Score 0123 ~\\", {'S', 'c', 'o', 'r', 'e', ' ', '0', '1', '2', '3', ' ', '~', '\\'}},
      {"control and 0x80", "\t\n\x7f\u0080", {0x09, 0x0A, 0x7F, 0x80}},
      {"hiragana", "あいう", {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}},
      {"katakana", "カタカナ", {0x83, 0x4A, 0x83, 0x5E, 0x83, 0x4A, 0x83, 0x69}},
      {"kanji", "弾幕", {0x92, 0x65, 0x96, 0x8B}},
      {"first kanji of level 2", "弌", {0x98, 0x9F}},
      {"ideographic space", "\u3000", {0x81, 0x40}},
      {"halfwidth katakana", "｡ｱﾝﾟ", {0xA1, 0xB1, 0xDD, 0xDF}},
      {"fullwidth tilde", "～", {0x81, 0x60}},
      {"IBM extension", "ⅰ纊", {0xFA, 0x40, 0xFA, 0x5C}},
      {"last code", "黑", {0xFC, 0x4B}},
      {"mixed", "A弾b", {'A', 0x92, 0x65, 'b'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yvex::sjis_encode(c.text), c.sjis) << c.name;
    EXPECT_EQ(decode(c.sjis), c.text) << c.name;
  }
}

// These mappings lose information: U+00A5 becomes 0x5C, which decodes to a backslash, so they
// can't be round-trip cases.
TEST(Sjis, EncodesCharactersThatOnlyTheEncoderMaps) {
  struct Case {
    std::string_view text;
    Bytes sjis;
  };
  const Case cases[] = {
      {"\u00A5", {0x5C}},              // yen sign shares the backslash byte
      {"\u203E", {0x7E}},              // overline shares the tilde byte
      {"\u2212", {0x81, 0x7C}},        // minus sign as the fullwidth hyphen-minus
      {"\uFF0D", {0x81, 0x7C}},
      {"\u2252", {0x81, 0xE0}},        // in two rows: the first one wins
      {"\u2160", {0x87, 0x54}},        // roman numeral one: the NEC row, not 0xFA4A
      {"\uFFE2", {0x81, 0xCA}},        // not sign: row 2, not 0xEEF9 or 0xFA54
      {"\u2170", {0xFA, 0x40}},        // small roman numeral: not the skipped 0xEEEF
      {"\u7E8A", {0xFA, 0x5C}},        // IBM kanji: not the skipped 0xED40
  };
  for (const auto& c : cases) EXPECT_EQ(yvex::sjis_encode(c.text), c.sjis) << c.text;
  // The decoder keeps the bytes' own meaning.
  EXPECT_EQ(decode({0x5C, 0x7E}), "\\~");
  // Duplicate codes that the encoder passes over must still decode: 0xED40 gives U+7E8A, although
  // that character encodes to 0xFA5C.
  EXPECT_EQ(decode({0xED, 0x40, 0xEE, 0xEF, 0xFA, 0x4A}), "\u7E8A\u2170\u2160");
}

// The reference holds the code point in decimal: U+1F600 becomes "&#128512;". Malformed UTF-8
// takes the same path, because its replacement U+FFFD has no Shift_JIS code either and comes out
// as "&#65533;".
TEST(Sjis, WritesUnmappableCharactersAsReferences) {
  struct Case {
    std::string_view text;
    std::string_view sjis;
  };
  const Case cases[] = {
      {"😀", "&#128512;"},
      {"a😀b", "a&#128512;b"},
      {"é", "&#233;"},
      {"\u00A0", "&#160;"},
      {"\uE000", "&#57344;"},  // user-defined area decodes but never encodes
      {"한", "&#54620;"},
      {"弾\U0010FFFF", "\x92\x65&#1114111;"},
      // Malformed UTF-8: each maximal bad sequence is one U+FFFD.
      {"\xff", "&#65533;"},
      {"a\x80z", "a&#65533;z"},
      {"\xe3\x81", "&#65533;"},
      {"\xe3\x81z", "&#65533;z"},
      {"\xed\xa0\x80", "&#65533;&#65533;&#65533;"},  // a surrogate is not a character
      {"\xc0\xaf", "&#65533;&#65533;"},             // overlong
      {"\xf4\x90\x80\x80", "&#65533;&#65533;&#65533;&#65533;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(as_text(yvex::sjis_encode(c.text)), c.sjis) << c.text;
  }
}

struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::string_view text;
};

// Takes a span so that tables of different lengths share one loop; the case name identifies the
// row that failed.
void expect_decodes(std::span<const DecodeCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.text) << c.name;
}

// What a bad pair consumes depends on its second byte. An ASCII byte is kept and read again, so
// 0x85 0x40 gives U+FFFD and "@", while 0x85 0xA1 gives a single U+FFFD. The user-defined range is
// computable: 10 leads of 188 trails are 1880 codes, from U+E000 to U+E757.
TEST(Sjis, DecodesMalformedSequencesToReplacements) {
  const DecodeCase cases[] = {
      {"empty", {}, ""},
      {"lead at the end", {'a', 0x82}, "a\uFFFD"},
      {"lead then ASCII: the ASCII byte stays", {0x85, 'a'}, "\uFFFDa"},
      {"lead then 0x7F", {0x82, 0x7F}, "\uFFFD\x7f"},
      {"a bad pair takes a second byte that could lead", {0x85, 0x81, 'a'}, "\uFFFDa"},
      {"lead then invalid trail 0xFD", {0x82, 0xFD, 'a'}, "\uFFFDa"},
      {"empty cell, ASCII trail stays", {0x85, 0x40, 'a'}, "\uFFFD@a"},
      {"empty cell consumes a halfwidth trail", {0x85, 0xA1}, "\uFFFD"},
      {"trail below 0x40", {0x81, 0x3F}, "\uFFFD?"},
      {"lone trail bytes", {0x40, 0xFC}, "@\uFFFD"},
      {"single-byte holes", {0xA0, 0xFD, 0xFE, 0xFF}, "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"user-defined first", {0xF0, 0x40}, "\uE000"},
      {"user-defined last", {0xF9, 0xFC}, "\uE757"},
      {"past the table", {0xFC, 0x4C}, "\uFFFDL"},
      {"row of the skipped codes with nothing in it", {0xEF, 0x80}, "\uFFFD"},
      {"last lead, last trail", {0xFC, 0xFC}, "\uFFFD"},
      {"a BOM that is not at the start", {'a', 0xEF, 0xBB, 0xBF}, "a\uFFFD\uFF7F"},
  };
  expect_decodes(cases);
}

// A mark counts only at the start and is dropped from the text. In UTF-16LE, 3D D8 00 DE are the
// units D83D and DE00, which join to U+1F600. A high surrogate without its low one becomes U+FFFD,
// and the unit after it is read afresh.
TEST(Sjis, ByteOrderMarkSelectsTheEncoding) {
  const DecodeCase cases[] = {
      {"UTF-8", {0xEF, 0xBB, 0xBF, 0xE5, 0xBC, 0xBE, 'a'}, "弾a"},
      {"UTF-8 mark alone", {0xEF, 0xBB, 0xBF}, ""},
      {"UTF-8 keeps a second mark", {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}, "\uFEFF"},
      {"UTF-8 malformed", {0xEF, 0xBB, 0xBF, 0xE5, 0xBC, 'a', 0xFF}, "\uFFFDa\uFFFD"},
      {"UTF-8 truncated", {0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98}, "\uFFFD"},
      {"part of a UTF-8 mark is Shift_JIS", {0xEF, 0xBB}, "\uFFFD"},
      {"UTF-16LE", {0xFF, 0xFE, 0x3E, 0x5F, 'a', 0x00}, "弾a"},
      {"UTF-16BE", {0xFE, 0xFF, 0x5F, 0x3E, 0x00, 'a'}, "弾a"},
      {"UTF-16LE pair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "😀"},
      {"UTF-16BE pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "😀"},
      {"UTF-16 odd byte", {0xFF, 0xFE, 'a', 0x00, 'b'}, "a\uFFFD"},
      {"UTF-16 lone low", {0xFF, 0xFE, 0x00, 0xDE, 'a', 0x00}, "\uFFFDa"},
      {"UTF-16 high then ASCII", {0xFF, 0xFE, 0x3D, 0xD8, 'a', 0x00}, "\uFFFDa"},
      {"UTF-16 high then high pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xD8, 0x3D, 0xDE, 0x00}, "\uFFFD😀"},
      {"UTF-16 high at the end", {0xFF, 0xFE, 0x3D, 0xD8}, "\uFFFD"},
      {"UTF-16 high and odd byte at the end", {0xFF, 0xFE, 0x3D, 0xD8, 0x00}, "\uFFFD"},
  };
  expect_decodes(cases);
}

// The length tells a caller how far to step. It is 0 only for empty input here, so a loop that
// advances by it must check for the end itself. 'a' (0x61) is also a valid trail byte: after 0x82
// it completes a pair, after 0x85 it is left for the next call.
TEST(Sjis, DecodeCharReportsWhatItConsumed) {
  struct Case {
    Bytes bytes;
    char32_t code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {{}, 0xFFFD, 0},
      {{'a', 'b'}, 'a', 1},
      {{0xB1}, 0xFF71, 1},
      {{0x82, 0xA0, 'x'}, 0x3042, 2},
      {{0x82}, 0xFFFD, 1},
      {{0x85, 'a'}, 0xFFFD, 1},
      {{0x82, 'a'}, 0xFF22, 2},
      {{0x82, 0xFD}, 0xFFFD, 2},
      {{0xFF, 0x40}, 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    const yvex::SjisChar got = yvex::sjis_decode_char(c.bytes);
    EXPECT_EQ(got.code_point, c.code_point);
    EXPECT_EQ(got.length, c.length);
  }
}

// Every two-byte code: a code the table maps decodes to one character, and that character
// encodes back to the same code unless it has an earlier or a preferred code.
TEST(Sjis, EveryTwoByteCodeRoundTrips) {
  int mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    // 0xA0 to 0xDF never lead a pair: they are halfwidth katakana, or the hole at 0xA0.
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const Bytes code{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
      const yvex::SjisChar c = yvex::sjis_decode_char(code);
      if (c.code_point == 0xFFFD) {
        // An unmapped pair gives back an ASCII trail, so its length is 1 below 0x80 and 2 from
        // there on.
        EXPECT_EQ(c.length, trail < 0x80 ? 1u : 2u);
        continue;
      }
      ASSERT_EQ(c.length, 2u);
      // User-defined codes decode but encode to a reference, hence the leading '&'; they are left
      // out of `mapped`.
      if (c.code_point >= 0xE000 && c.code_point <= 0xE757) {
        EXPECT_EQ(yvex::sjis_encode(decode(code)).front(), '&');
        continue;
      }
      ++mapped;
      const Bytes again = yvex::sjis_encode(decode(code));
      // Two bytes also rule out a numeric reference, which needs at least four.
      ASSERT_EQ(again.size(), 2u) << std::hex << lead << trail;
      EXPECT_EQ(decode(again), decode(code));
      const bool skipped = lead == 0xED || lead == 0xEE;
      if (again != code) {
        // Only duplicates move: to an earlier code, or out of the skipped rows.
        EXPECT_TRUE(again < code || skipped) << std::hex << lead << trail;
      } else {
        EXPECT_FALSE(skipped) << std::hex << lead << trail;
      }
    }
  }
  // Unmapped codes just continue above, so without this total a table that lost entries could
  // still pass. Duplicates count once per code, not per character.
  EXPECT_EQ(mapped, 7724);
}

TEST(Sjis, EncodeTableIsSortedAndAgreesWithTheDecodeTable) {
  using namespace yvex::sjis_detail;
  for (std::size_t i = 0; i < kEncodeSize; ++i) {
    if (i > 0) {
      // Strictly less, so the table is in order and holds no code point twice.
      EXPECT_LT(kEncodeCodePoints[i - 1], kEncodeCodePoints[i]);
    }
    // Stops the test before an out-of-range pointer is used as an index into `kDecode`.
    ASSERT_LT(kEncodePointers[i], kDecodeSize);
    EXPECT_EQ(kDecode[kEncodePointers[i]], kEncodeCodePoints[i]);
  }
}

}  // namespace
