// FluidSynth with the test SoundFont.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <yvex_testkit/capture.hpp>

#include "rig.hpp"

namespace audio_test {
namespace {

// Like Rig, but with the real FluidSynth engine; only the output device is fake. Passing another
// path replaces the test SoundFont.
struct FluidRig {
  std::shared_ptr<yvex_testkit::FakeOutputState> out = std::make_shared<yvex_testkit::FakeOutputState>();
  std::unique_ptr<AudioBackend> backend;
  explicit FluidRig(std::optional<std::string> soundfont = YVEX_TEST_SOUNDFONT) {
    AudioOptions options;
    options.soundfont = std::move(soundfont);
    backend = new_audio_backend(options, std::make_shared<yvex_testkit::MemoryFolder>(),
                                {yvex_testkit::fake_audio_output(out), fluid_synth_engine()});
  }
};

// Largest magnitude in the block, 0 for an empty one.
float peak(const std::vector<float>& b) {
  float m = 0;
  for (float v : b) m = std::max(m, std::abs(v));
  return m;
}

TEST(FluidSynth, ANoteOfAMidiFileSounds) {
  FluidRig rig;
  // The capture has to exist before set_music_mode, which logs the SoundFont it loads.
  yvex_testkit::LogCapture log;
  ASSERT_TRUE(rig.backend->set_music_mode());
  EXPECT_TRUE(log.has(fmt::format("midi: soundfont {}", YVEX_TEST_SOUNDFONT)));
  using yvex_testkit::MidiEvent;
  const Bytes program{0xC0, 0}, on{0x90, 60, 110}, off{0x80, 60, 0};
  // The file goes straight into the map under the name PlayNamed asks for, so the folder can stay
  // empty. The note ends 960 ticks after it starts.
  rig.backend->midi_files["tune.mid"] = std::make_shared<const Bytes>(
      yvex_testkit::midi_file(0, 480, {yvex_testkit::midi_track({{0, program}, {0, on}, {960, off}})}));
  rig.backend->open_stream();
  rig.backend->apply_sound_command(yvex_core::SoundCommand::midi({yvex_core::MidiCommand::PlayNamed{"tune.mid"}}));
  const auto first = rig.out->pull(4410);
  const auto second = rig.out->pull(4410);
  // Loudness is asked only of the second block, as the note may still be starting in the first.
  EXPECT_GT(peak(second), 0.01f);
  EXPECT_LE(peak(first), 1.0f);
}

TEST(FluidSynth, RatesOutsideItsRangeAreRefused) {
  FluidRig rig;
  ASSERT_TRUE(rig.backend->set_music_mode());
  auto& state = rig.backend->mixer->state;
  // Raised after music mode was set up at an accepted rate, so the refusal comes from the direct
  // new_midi_synth call below. That call also has to leave the state without a soundfont.
  state.output_rate = 192000.0;
  yvex_testkit::LogCapture log("warn");
  EXPECT_EQ(new_midi_synth(state), nullptr);
  EXPECT_TRUE(log.has("midi synth: sample rate 192000 Hz outside 8000..96000 Hz"));
  EXPECT_FALSE(state.soundfont);
}

TEST(FluidSynth, ABrokenSoundFontIsRefused) {
  yvex_testkit::TempDir dir("broken-sf2");
  const auto path = (dir.path() / "broken.sf2").string();
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the backend reads it.
  std::ofstream(path) << std::string(20000, 'x');
  FluidRig rig(path);
  yvex_testkit::LogCapture log("warn");
  EXPECT_FALSE(rig.backend->set_music_mode());
  EXPECT_TRUE(log.has(fmt::format("midi: {}: not a SoundFont the synthesizer can load; music mode MIDI plays the WAV tracks", path)));
}

}  // namespace
}  // namespace audio_test
