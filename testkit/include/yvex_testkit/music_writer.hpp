#pragma once
// The music format table `lyrix.fmt` and the music-comment text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yvex_testkit {

// One 52-byte record; the loop points are stored in bytes, as the file keeps them.
struct BgmFormatSpec {
  std::string name;  // at most 16 bytes, NUL-padded
  std::uint32_t offset = 0;
  std::uint32_t loop_start_bytes = 0;
  std::uint32_t loop_end_bytes = 0;
};

std::vector<std::uint8_t> write_bgm_format(const std::vector<BgmFormatSpec>& records);

struct MusicCommentSpec {
  std::string header;  // the text after '@'
  std::string title;
  std::vector<std::string> lines;
};

// "@header", the title and the lines, each followed by `line_break`.
std::vector<std::uint8_t> write_music_comments(const std::vector<MusicCommentSpec>& blocks,
                                               std::string_view line_break = "\r\n");

}  // namespace yvex_testkit
