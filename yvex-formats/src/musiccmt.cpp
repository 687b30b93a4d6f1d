#include "yvex_formats/musiccmt.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "utf8_lossy.hpp"
#include "yvex_formats/reader.hpp"

namespace yvex_formats {
namespace {

using CommentBytes = std::span<const std::uint8_t>;

bool is_line_end(std::uint8_t b) { return b == '\r' || b == '\n'; }

// The bytes from `pos` up to the next line end or the end of the text.
std::vector<std::uint8_t> take_line(CommentBytes text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && !is_line_end(text[pos])) ++pos;
  return {text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(pos)};
}

void skip_line_ends(CommentBytes text, std::size_t& pos) {
  while (pos < text.size() && is_line_end(text[pos])) ++pos;
}

}  // namespace

std::optional<BgmTrack> next_bgm_format_record(BgmFormatCursor& c) {
  if (c.finished || c.pos > c.bytes.size() || c.bytes.size() - c.pos < kBgmFormatRecordSize) return std::nullopt;
  const CommentBytes rec = c.bytes.subspan(static_cast<std::size_t>(c.pos), kBgmFormatRecordSize);
  c.pos += kBgmFormatRecordSize;
  if (rec[0] == 0) {
    c.finished = true;
    return std::nullopt;
  }
  std::string name = utf8_lossy(rec.first(16));
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return BgmTrack{std::move(name), u32_at(rec, 16), u32_at(rec, 24) >> 2, u32_at(rec, 28) >> 2};
}

std::vector<MusicCommentBlock> parse_music_comments(std::span<const std::uint8_t> text) {
  std::vector<MusicCommentBlock> blocks;
  std::size_t pos = 0;
  while (blocks.size() < kMaxMusicCommentBlocks) {
    const auto at = std::find(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), std::uint8_t{'@'});
    if (at == text.end()) break;
    pos = static_cast<std::size_t>(at - text.begin()) + 1;
    MusicCommentBlock block;
    block.header = take_line(text, pos);
    skip_line_ends(text, pos);
    if (pos < text.size()) {
      block.title = take_line(text, pos);
      skip_line_ends(text, pos);
      while (pos < text.size() && text[pos] != '@' && block.lines.size() < kMaxMusicCommentLines) {
        block.lines.push_back(take_line(text, pos));
        skip_line_ends(text, pos);
      }
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::string MidiError::display() const {
  switch (kind) {
    case Kind::NotMidi: return "not a MIDI file";
    case Kind::SmpteTiming: return "SMPTE timing is not used by yvex";
    case Kind::Parse:
      return fmt::format("{} midi: {}", parse_kind == ParseKind::Invalid ? "invalid" : "malformed", message);
    case Kind::ZeroDivision: return "division 0";
  }
  return "midi error";
}

}  // namespace yvex_formats
