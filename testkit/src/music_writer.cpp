#include "yvex_testkit/music_writer.hpp"

#include "yvex_testkit/byte_writer.hpp"

namespace yvex_testkit {

std::vector<std::uint8_t> write_bgm_format(const std::vector<BgmFormatSpec>& records) {
  ByteWriter w;
  for (const auto& r : records) {
    const std::size_t start = w.size();
    w.append(std::string_view(r.name).substr(0, 16));
    w.pad_to(start + 16);
    w.u32(r.offset);
    w.u32(0);
    w.u32(r.loop_start_bytes);
    w.u32(r.loop_end_bytes);
    w.zeros(20);
  }
  return std::move(w).bytes();
}

std::vector<std::uint8_t> write_music_comments(const std::vector<MusicCommentSpec>& blocks,
                                               std::string_view line_break) {
  ByteWriter w;
  for (const auto& b : blocks) {
    w.append("@");
    w.append(b.header);
    w.append(line_break);
    w.append(b.title);
    w.append(line_break);
    for (const auto& l : b.lines) {
      w.append(l);
      w.append(line_break);
    }
  }
  return std::move(w).bytes();
}

}  // namespace yvex_testkit
