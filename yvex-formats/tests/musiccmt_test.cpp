/*
 * Checks the parsers for the music track table and the music comment text, along with the wording
 * of the MIDI errors. Track records are drawn one at a time through a cursor that remembers where
 * it is and whether it has finished. Comment text is parsed in one call into blocks of a header, a
 * title and lines, with limits on the number of lines and blocks. Names and text are compared as
 * raw bytes, since the text need not be valid UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "yvex/error.hpp"
#include "yvex_formats/musiccmt.hpp"
#include "yvex_testkit/music_writer.hpp"

namespace yf = yvex_formats;
namespace tk = yvex_testkit;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes cmt_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Pulls records until the cursor yields nothing, which happens at a zero record as well as at the
// end of the bytes. The cursor reads from b, so b has to outlive the loop.
std::vector<yf::BgmTrack> all_tracks(const Bytes& b) {
  yf::BgmFormatCursor cur{b};
  std::vector<yf::BgmTrack> out;
  while (auto t = yf::next_bgm_format_record(cur)) out.push_back(*t);
  return out;
}

// A record whose name starts with a zero byte ends the table, so "after.wav" is never reached even
// though it is complete.
TEST(BgmFormat, RecordsUntilAZeroByte) {
  Bytes b = tk::write_bgm_format({{"th_01.wav", 0, 400, 8003},
                                  {"0123456789abcdef", 0x1000, 7, 0xFFFFFFFF},
                                  {"", 0, 0, 0},
                                  {"after.wav", 1, 2, 3}});
  const auto tracks = all_tracks(b);
  ASSERT_EQ(tracks.size(), 2u);
  // The last two numbers are stored as byte counts and come back divided by 4, rounded down: 400
  // gives 100 and 8003 gives 2000. The first number is passed through unchanged, as 0x1000 in the
  // next record shows.
  EXPECT_EQ(tracks[0], (yf::BgmTrack{"th_01.wav", 0, 100, 2000}));  // low two bits dropped
  EXPECT_EQ(tracks[1], (yf::BgmTrack{"0123456789abcdef", 0x1000, 1, 0x3FFFFFFF}));

  // The cursor stays finished after the zero record.
  yf::BgmFormatCursor cur{b};
  // Two calls return the records and the third meets the zero record, which is what sets finished.
  for (int i = 0; i < 3; ++i) (void)yf::next_bgm_format_record(cur);
  EXPECT_TRUE(cur.finished);
  EXPECT_FALSE(yf::next_bgm_format_record(cur).has_value());
}

TEST(BgmFormat, NamesAndPartialRecords) {
  Bytes b = tk::write_bgm_format({{"a\xff", 0, 0, 0}, {"x", 0, 0, 0}});
  // Records are 52 bytes long, so this writes the fourth name byte of the second one. The name
  // ends at its last non-zero byte, not at its first NUL.
  b[52 + 3] = 'y';  // "x", NUL, NUL, "y", NULs: inner NULs stay
  b.resize(b.size() + 51, 'z');  // a partial third record is never offered
  const auto tracks = all_tracks(b);
  ASSERT_EQ(tracks.size(), 2u);
  // The byte 0xff is not valid UTF-8 and turns into U+FFFD, which is EF BF BD when encoded.
  EXPECT_EQ(tracks[0].name, "a\xef\xbf\xbd");
  // The length is given because the literal would otherwise end at its first NUL and compare as
  // "x".
  EXPECT_EQ(tracks[1].name, std::string("x\0\0y", 4));
  EXPECT_TRUE(all_tracks({}).empty());
}

TEST(MusicComments, BlocksTitlesAndLines) {
  const Bytes text = tk::write_music_comments(
      {{"No.1 Opening", "Vesper Bell", {"first", "second"}},
       {"No.2", "Title", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}});
  // Text ahead of the first '@' belongs to no block and is dropped.
  Bytes with_preamble = cmt_bytes("ignored text\r\n");
  with_preamble.insert(with_preamble.end(), text.begin(), text.end());
  const auto blocks = yf::parse_music_comments(with_preamble);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].header, cmt_bytes("No.1 Opening"));
  EXPECT_EQ(blocks[0].title, cmt_bytes("Vesper Bell"));
  EXPECT_EQ(blocks[0].lines, (std::vector<Bytes>{cmt_bytes("first"), cmt_bytes("second")}));
  // A block keeps at most seven lines.
  ASSERT_EQ(blocks[1].lines.size(), 7u);  // lines 8 to 10 are skipped
  EXPECT_EQ(blocks[1].lines[6], cmt_bytes("7"));
}

// The first three cases hold the same content with CRLF, LF and lone CR line ends and must give
// the same block. The others leave out the title, the lines or the final line end; a missing title
// comes back empty and the block is still reported.
TEST(MusicComments, LineEndsAndOddShapes) {
  struct Case {
    std::string_view text;
    std::vector<yf::MusicCommentBlock> blocks;
  };
  // Expected blocks are written as text and turned into bytes here, as the parser returns bytes.
  const auto block = [](std::string_view h, std::string_view t, std::vector<std::string_view> lines) {
    yf::MusicCommentBlock b{cmt_bytes(h), cmt_bytes(t), {}};
    for (auto l : lines) b.lines.push_back(cmt_bytes(l));
    return b;
  };
  const Case cases[] = {
      {"@h\r\nt\r\na\r\n\r\n\r\nb\r\n", {block("h", "t", {"a", "b"})}},  // blank lines vanish
      {"@h\nt\na\nb", {block("h", "t", {"a", "b"})}},
      {"@h\rt\ra\r\rb", {block("h", "t", {"a", "b"})}},
      // Two '@' lines in a row: the second is the title, the next block waits for a later '@'.
      {"@one\n@two\nline\n@three\nt\n", {block("one", "@two", {"line"}), block("three", "t", {})}},
      {"@only", {block("only", "", {})}},
      {"@h\n\n\n", {block("h", "", {})}},
      {"@h\ntitle", {block("h", "title", {})}},
      {"mid@x\ny\n", {block("x", "y", {})}},  // an '@' anywhere starts a block
      {"no blocks at all", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(yf::parse_music_comments(cmt_bytes(c.text)), c.blocks) << c.text;
  }
}

// The 33rd block is dropped without an error and the first 32 are kept in order, so the last
// header is "No.32".
TEST(MusicComments, ThirtyTwoBlocksAtMost) {
  std::vector<tk::MusicCommentSpec> specs;
  for (int i = 0; i < 33; ++i) specs.push_back({fmt::format("No.{}", i + 1), "t", {"c"}});
  const auto blocks = yf::parse_music_comments(tk::write_music_comments(specs, "\n"));
  ASSERT_EQ(blocks.size(), 32u);
  EXPECT_EQ(blocks.back().header, cmt_bytes("No.32"));
}

// Errors made with of() have a fixed text for their kind, while parse() puts "invalid midi: " or
// "malformed midi: " in front of the given message.
TEST(Midi, ErrorTexts) {
  using K = yf::MidiError::Kind;
  using P = yf::MidiError::ParseKind;
  const std::pair<yf::MidiError, const char*> cases[] = {
      {yf::MidiError::of(K::NotMidi), "not a MIDI file"},
      {yf::MidiError::of(K::SmpteTiming), "SMPTE timing is not used by yvex"},
      {yf::MidiError::parse(P::Invalid, "running status without a status"),
       "invalid midi: running status without a status"},
      {yf::MidiError::parse(P::Malformed, "track cut short"), "malformed midi: track cut short"},
      {yf::MidiError::of(K::ZeroDivision), "division 0"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(fmt::format("{}", e), text);
}

}  // namespace
