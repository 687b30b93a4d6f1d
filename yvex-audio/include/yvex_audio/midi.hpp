#pragma once
// The MIDI sequencer: events read straight from the track bytes when their tick is due,
// one millisecond step at a time against the output clock, handed to the synthesizer.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "yvex_audio/synth.hpp"
#include "yvex_formats/midi.hpp"

namespace yvex_audio {

struct MidiTrackCursor {
  std::uint64_t next_tick = 0;
  std::uint64_t position = 0;
  std::uint64_t saved_position = 0;
  std::uint64_t saved_tick = 0;
  std::uint8_t running_status = 0;
  bool active = false;
};

struct MidiLoopMark {
  std::uint64_t elapsed_ms = 0;
  std::uint32_t tempo = 0;
  std::uint64_t base_tick = 0;
};

inline constexpr std::uint32_t kStartTempo = 1000000;
// The volume a channel has before the file sets one.
inline constexpr std::uint8_t kDefaultChannelVolume = 100;
// A loop whose start and end fall on one tick would run for ever inside one step; the rest
// of a step beyond this many events waits for the next millisecond.
inline constexpr std::uint32_t kMaxEventsPerStep = 4096;

struct MidiPlayer {
  // Sequencer part.
  std::vector<yvex_formats::MidiTrackBytes> tracks;
  std::vector<MidiTrackCursor> cursors;
  std::uint16_t division = 0;
  std::uint32_t tempo = kStartTempo;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t base_tick = 0;
  std::optional<MidiLoopMark> loop_mark;
  std::array<std::uint8_t, 16> channel_volume = filled_volumes();
  float fade_factor = 1.0f;
  std::uint32_t fade_level = 0;
  std::uint32_t fade_length = 0;
  std::uint32_t fade_elapsed = 0;
  bool fading = false;
  bool playing = false;
  // Synthesizer part.
  std::unique_ptr<Synth> synth;
  std::uint32_t synth_rate = 0;
  std::uint64_t clock = 0;
  std::vector<float> left, right;

  static std::array<std::uint8_t, 16> filled_volumes() {
    std::array<std::uint8_t, 16> v{};
    v.fill(kDefaultChannelVolume);
    return v;
  }
};

// Back to the start of the song.
void rewind_midi(MidiPlayer& player);
// n frames into `left` and `right`, with the sequencer stepped between pieces.
void render_midi(MidiPlayer& player, std::size_t n);
void midi_millisecond_step(MidiPlayer& player);
// The tracks of a parsed file, rewound state aside.
void load_midi_tracks(MidiPlayer& player, const yvex_formats::MidiFile& file);

}  // namespace yvex_audio
