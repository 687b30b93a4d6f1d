#pragma once
// Standard MIDI Files: the "MThd" header (also inside a RIFF "RMID" file's "data" chunk) and
// the "MTrk" chunks after it. The events inside a track are the sequencer's business.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "yvex/result.hpp"
#include "yvex_formats/musiccmt.hpp"

namespace yvex_formats {

using MidiTrackBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct MidiHeader {
  std::uint16_t format = 0;
  std::uint16_t track_count = 0;  // as the header states it; the chunks decide
  std::uint16_t division = 0;     // ticks per quarter note (metrical timing only)
  bool operator==(const MidiHeader&) const = default;
};

// The chunks that follow the header.
struct MidiChunkCursor {
  std::span<const std::uint8_t> bytes;
  std::uint64_t pos = 0;
};

// Reads the header; the cursor then stands at the first chunk after it.
yvex::Result<MidiHeader, MidiError> read_midi_header(std::span<const std::uint8_t> file, MidiChunkCursor& cursor);

// The payload of the next "MTrk" chunk as a new block; other chunks are skipped, and a chunk
// whose stated length runs past the end is cut to the bytes that are left. Nothing once the
// bytes end.
MidiTrackBytes next_midi_track(MidiChunkCursor& cursor);

struct MidiFile {
  MidiHeader header;
  std::vector<MidiTrackBytes> tracks;
};

yvex::Result<MidiFile, MidiError> read_midi_file(std::span<const std::uint8_t> file);

}  // namespace yvex_formats
