#pragma once
// Music data: the loop table `lyrix.fmt`, the music-comment text of the music room,
// and the errors of loading a MIDI file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace yvex_formats {

// One streamed track of the music archive; loop points in sample frames of 4 bytes.
struct BgmTrack {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t loop_start = 0;
  std::uint32_t loop_end = 0;
  bool operator==(const BgmTrack&) const = default;
};

inline constexpr std::size_t kBgmFormatRecordSize = 52;

// Walks the whole 52-byte records of `lyrix.fmt`; a trailing partial record is never read.
struct BgmFormatCursor {
  std::span<const std::uint8_t> bytes;
  std::uint64_t pos = 0;
  bool finished = false;
};

// The next track, or nothing once the records are used up or a record starting with a
// 0 byte has ended the table (the cursor then stays finished).
std::optional<BgmTrack> next_bgm_format_record(BgmFormatCursor& cursor);

// One block of the music-comment text; all of it Shift_JIS bytes, as stored.
struct MusicCommentBlock {
  std::vector<std::uint8_t> header;  // the rest of the '@' line
  std::vector<std::uint8_t> title;
  std::vector<std::vector<std::uint8_t>> lines;  // at most kMaxMusicCommentLines
  bool operator==(const MusicCommentBlock&) const = default;
};

inline constexpr std::size_t kMaxMusicCommentLines = 7;
inline constexpr std::size_t kMaxMusicCommentBlocks = 32;

// The blocks in file order; text after the 32nd block is ignored. Never fails.
std::vector<MusicCommentBlock> parse_music_comments(std::span<const std::uint8_t> text);

// Why a MIDI file could not be loaded.
struct MidiError {
  enum class Kind : std::uint8_t { NotMidi, SmpteTiming, Parse, ZeroDivision };
  enum class ParseKind : std::uint8_t { Invalid, Malformed };
  Kind kind = Kind::NotMidi;
  ParseKind parse_kind = ParseKind::Invalid;  // Parse
  std::string message;                        // Parse: the parser's own words

  static MidiError of(Kind kind) {
    MidiError e;
    e.kind = kind;
    return e;
  }
  static MidiError parse(ParseKind parse_kind, std::string message) {
    MidiError e = of(Kind::Parse);
    e.parse_kind = parse_kind;
    e.message = std::move(message);
    return e;
  }

  std::string display() const;
  bool operator==(const MidiError&) const = default;
};

}  // namespace yvex_formats
