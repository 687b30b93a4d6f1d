#pragma once
// Audio fixtures built in code (WAV files, Ogg Vorbis streams, Standard MIDI Files, PCM of
// known shape) and fakes of the output library and the synthesizer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <yvex_audio/output.hpp>
#include <yvex_audio/synth.hpp>
#include <yvex_audio/wav.hpp>

namespace yvex_testkit {

using Bytes = std::vector<std::uint8_t>;

// ---- fixtures ----

// A WAV file of integer samples: 8-bit values are the stored unsigned bytes, wider ones
// signed; floats are given by their bit patterns.
Bytes wav_file(const yvex_audio::WavInfo& info, std::span<const std::int32_t> samples);
// Interleaved stereo 16-bit frames as the music archive stores them.
Bytes pcm_frames(std::span<const std::int16_t> interleaved);
// A stereo sine of `frames` frames at 44100 Hz, left and right in phase.
std::vector<std::int16_t> sine_frames(std::uint64_t frames, double hz, double amplitude = 0.5);
// Frame i has left = i mod 32768 and right = -(i mod 32768): each frame tells where it is.
std::vector<std::int16_t> counting_frames(std::uint64_t frames, std::uint64_t first = 0);
// An Ogg Vorbis stream of interleaved 16-bit samples.
Bytes vorbis_stream(std::uint32_t channels, std::uint32_t rate, std::span<const std::int16_t> interleaved);

// MIDI: variable-length numbers, tracks of (delta, event bytes) and whole files.
void put_varlen(Bytes& out, std::uint64_t value);
struct MidiEvent {
  std::uint64_t delta = 0;
  Bytes bytes;  // status and data, as stored (running status: leave the status out)
};
Bytes midi_track(const std::vector<MidiEvent>& events, bool end_of_track = true);
Bytes midi_file(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks);
// The file inside a RIFF "RMID" wrapper's "data" chunk.
Bytes rmid_file(std::span<const std::uint8_t> smf);

// ---- the output library ----

struct FakeStreamRecord {
  yvex_audio::OutputDevice device;
  yvex_audio::StreamConfig config;
  yvex_audio::DataCallback data;
  yvex_audio::ErrorCallback error;
  bool playing = false;
  bool closed = false;
};

struct FakeOutputState {
  std::vector<yvex_audio::OutputDevice> devices;
  std::optional<yvex_audio::OutputDevice> default_device = yvex_audio::OutputDevice{"default", true};
  yvex_audio::OutputConfig default_config{2, 48000};
  std::vector<yvex_audio::OutputConfigRange> ranges{{2, 8000, 192000}};
  std::optional<std::string> build_error;  // every build fails with it
  std::optional<std::string> play_error;   // every play fails with it
  std::uint32_t period = 512;
  std::vector<std::shared_ptr<FakeStreamRecord>> streams;  // in the order built
  // Runs the newest open stream's data callback over `frames` frames; the samples come back.
  std::vector<float> pull(std::size_t frames);
  std::shared_ptr<FakeStreamRecord> last();
};

std::shared_ptr<yvex_audio::AudioOutput> fake_audio_output(std::shared_ptr<FakeOutputState> state);

// ---- the synthesizer ----

struct SynthCall {
  enum class Kind : std::uint8_t { Message, ReleaseAll, Reset, Controller, Render };
  Kind kind = Kind::Message;
  std::uint8_t channel = 0, status = 0, data1 = 0, data2 = 0;
  std::size_t frames = 0;  // Render
  std::uint64_t at_frame = 0;  // frames rendered before the call, counted per synthesizer
  bool operator==(const SynthCall&) const = default;
};

struct RecordingSynthState {
  std::vector<SynthCall> calls;  // of every synthesizer built, in order
  std::vector<std::uint32_t> built_rates;
  std::uint32_t channels = 16;
  float level = 0.0f;              // every rendered sample
  bool fail_check = false;         // the SoundFont does not load
  bool fatal_in_render = false;    // a broken invariant inside the synthesizer
  std::vector<SynthCall> messages() const;  // the Message and Controller calls only
};

std::shared_ptr<yvex_audio::SynthEngine> recording_synth_engine(std::shared_ptr<RecordingSynthState> state);

}  // namespace yvex_testkit
