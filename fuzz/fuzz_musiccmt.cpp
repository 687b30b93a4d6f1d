// Reads any bytes as the music-comment text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "yvex_formats/musiccmt.hpp"

// Parses the bytes once and aborts when the result holds more blocks, or a block more lines, than
// the parser's limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto blocks = yvex_formats::parse_music_comments(std::span<const std::uint8_t>(data, size));
  if (blocks.size() > yvex_formats::kMaxMusicCommentBlocks) std::abort();
  for (const auto& b : blocks) {
    // Exactly the limit passes; one line more aborts.
    if (b.lines.size() > yvex_formats::kMaxMusicCommentLines) std::abort();
  }
  return 0;
}
