#include "yvex_formats/midi.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace yvex_formats {
namespace {

constexpr std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
constexpr std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
constexpr std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
bool tag_at(std::span<const std::uint8_t> b, std::size_t at, std::string_view tag) {
  return b.size() >= at + tag.size() && std::memcmp(b.data() + at, tag.data(), tag.size()) == 0;
}

// The "data" chunk of a RIFF RMID file, cut to the bytes present; nothing when there is none.
std::span<const std::uint8_t> rmid_data(std::span<const std::uint8_t> file) {
  std::size_t pos = 12;
  while (pos + 8 <= file.size()) {
    const std::uint64_t size = le32(file, pos + 4);
    const std::size_t start = pos + 8;
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size() - start));
    if (tag_at(file, pos, "data")) return file.subspan(start, len);
    // Chunks are padded to an even size.
    const std::uint64_t next = std::uint64_t{start} + size + (size & 1);
    if (next >= file.size()) break;
    pos = static_cast<std::size_t>(next);
  }
  return {};
}

}  // namespace

yvex::Result<MidiHeader, MidiError> read_midi_header(std::span<const std::uint8_t> file, MidiChunkCursor& cursor) {
  std::span<const std::uint8_t> smf = file;
  if (tag_at(file, 0, "RIFF") && tag_at(file, 8, "RMID")) {
    smf = rmid_data(file);
    if (smf.empty()) return yvex::err(MidiError::parse(MidiError::ParseKind::Malformed, "RMID file without a data chunk"));
  }
  if (!tag_at(smf, 0, "MThd")) return yvex::err(MidiError::of(MidiError::Kind::NotMidi));
  if (smf.size() < 8) return yvex::err(MidiError::parse(MidiError::ParseKind::Malformed, "header chunk cut short"));
  const std::uint32_t len = be32(smf, 4);
  if (len < 6) return yvex::err(MidiError::parse(MidiError::ParseKind::Invalid, fmt::format("header chunk of {} bytes", len)));
  if (smf.size() - 8 < len) return yvex::err(MidiError::parse(MidiError::ParseKind::Malformed, "header chunk cut short"));
  MidiHeader h;
  h.format = be16(smf, 8);
  h.track_count = be16(smf, 10);
  h.division = be16(smf, 12);
  if (h.format > 2) return yvex::err(MidiError::parse(MidiError::ParseKind::Invalid, fmt::format("format {}", h.format)));
  if (h.division & 0x8000) return yvex::err(MidiError::of(MidiError::Kind::SmpteTiming));
  if (h.division == 0) return yvex::err(MidiError::of(MidiError::Kind::ZeroDivision));
  cursor.bytes = smf;
  cursor.pos = 8 + std::uint64_t{len};
  return h;
}

MidiTrackBytes next_midi_track(MidiChunkCursor& cursor) {
  const auto& b = cursor.bytes;
  while (cursor.pos + 8 <= b.size()) {
    const auto at = static_cast<std::size_t>(cursor.pos);
    const std::uint64_t size = be32(b, at + 4);
    const std::size_t start = at + 8;
    const std::uint64_t len = std::min<std::uint64_t>(size, b.size() - start);
    cursor.pos = start + len;
    if (tag_at(b, at, "MTrk")) {
      return std::make_shared<const std::vector<std::uint8_t>>(b.begin() + static_cast<std::ptrdiff_t>(start),
                                                               b.begin() + static_cast<std::ptrdiff_t>(start + len));
    }
  }
  cursor.pos = b.size();
  return nullptr;
}

yvex::Result<MidiFile, MidiError> read_midi_file(std::span<const std::uint8_t> file) {
  MidiChunkCursor cursor;
  YVEX_TRY(auto header, read_midi_header(file, cursor));
  MidiFile out{header, {}};
  while (auto track = next_midi_track(cursor)) out.tracks.push_back(std::move(track));
  return out;
}

}  // namespace yvex_formats
