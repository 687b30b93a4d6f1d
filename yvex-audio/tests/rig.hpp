/*
 * Gives tests an AudioBackend whose surroundings they hold: Rig creates the output, synthesizer
 * and folder objects and shares them with the backend, so a test can inspect them while the
 * backend runs. Commands go in through apply, and mix pulls the resulting samples straight from
 * the mixer. The free functions build clips and play commands for such tests.
 */
#pragma once
// A backend over the fake output library, the recording synthesizer and an in-memory folder.
#include <cstdlib>
#include <memory>
#include <vector>

#include <yvex_audio/audio.hpp>
#include <yvex_testkit/audio.hpp>
#include <yvex_testkit/world.hpp>

namespace audio_test {

using namespace yvex_audio;
using yvex_testkit::Bytes;

struct Rig {
  std::shared_ptr<yvex_testkit::FakeOutputState> out = std::make_shared<yvex_testkit::FakeOutputState>();
  std::shared_ptr<yvex_testkit::RecordingSynthState> synth = std::make_shared<yvex_testkit::RecordingSynthState>();
  std::shared_ptr<yvex_testkit::MemoryFolder> folder = std::make_shared<yvex_testkit::MemoryFolder>();
  // Declared last, so it is destroyed first, while the Rig still holds the objects it was built
  // on.
  std::unique_ptr<AudioBackend> backend;

  explicit Rig(AudioOptions options = {}) {
    backend = new_audio_backend(std::move(options), folder,
                                {yvex_testkit::fake_audio_output(out), yvex_testkit::recording_synth_engine(synth)});
  }
  // Single-threaded tests read the state without the lock.
  MixerState& state() { return backend->mixer->state; }
  std::vector<float> mix(std::size_t frames, std::size_t channels = 2) {
    // The prefill of -7 lies far outside the usual -1 to 1, so a slot mix_output leaves unwritten
    // stands out. The size counts samples: 100 stereo frames are 200 floats.
    std::vector<float> b(frames * channels, -7.0f);
    mix_output(*backend->mixer, b.data(), b.size(), channels);
    return b;
  }
  void apply(yvex_core::SoundCommand c) { backend->apply_sound_command(std::move(c)); }
  void bgm(yvex_core::BgmCommand c) { apply(yvex_core::SoundCommand::bgm(std::move(c))); }
  void midi(yvex_core::MidiCommand c) { apply(yvex_core::SoundCommand::midi(std::move(c))); }
};

// A clip of the given stereo frames at a rate.
inline std::shared_ptr<const SeClip> clip_of(std::vector<std::array<float, 2>> frames, double rate = 44100.0) {
  return std::make_shared<const SeClip>(SeClip{std::move(frames), rate});
}

inline yvex_core::BgmCommand play(std::string name, std::uint32_t offset, std::uint32_t loop_start, std::uint32_t loop_end) {
  return {yvex_core::BgmCommand::Play{yvex_core::BgmTrack{std::move(name), offset, loop_start, loop_end}}};
}

}  // namespace audio_test
