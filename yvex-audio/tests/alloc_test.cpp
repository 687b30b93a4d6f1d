// Steady mixing allocates nothing: counted on this thread through the global allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "rig.hpp"

namespace {
// Counter and switch are thread_local, so allocations made by other threads do not disturb the
// count.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

// malloc may return null for a size of 0, while operator new must give a non-null pointer, hence
// the request for at least one byte.
void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The operator new above takes its memory from malloc, so both delete forms have to hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace audio_test {
namespace {

TEST(Allocations, SteadyMixingAllocatesNothing) {
  Rig rig;
  rig.backend->synchronous = true;
  rig.folder->put("lyrix.dat", yvex_testkit::pcm_frames(yvex_testkit::sine_frames(200000, 440.0)));
  AudioOptions options;
  options.soundfont = YVEX_TEST_SOUNDFONT;
  auto fluid = new_audio_backend(options, rig.folder, {yvex_testkit::fake_audio_output(rig.out), fluid_synth_engine()});
  fluid->synchronous = true;
  fluid->stream_started = true;
  ASSERT_TRUE(fluid->set_music_mode());
  fluid->mixer->state.output_rate = 48000.0;
  fluid->mixer->state.voices.assign(8, SeVoice{clip_of(std::vector<std::array<float, 2>>(100000, {0.1f, 0.1f}))});
  fluid->midi_files["a.mid"] = std::make_shared<const Bytes>(yvex_testkit::midi_file(
      0, 480, {yvex_testkit::midi_track({{0, {0x90, 60, 100}}, {0, {0x91, 64, 100}}, {4000, {0x80, 60, 0}}})}));
  fluid->apply_sound_command(yvex_core::SoundCommand::bgm(play("t", 0, 0, 200000)));
  fluid->apply_sound_command(yvex_core::SoundCommand::midi({yvex_core::MidiCommand::PlayNamed{"a.mid"}}));
  for (std::uint32_t id = 0; id < 8; ++id) fluid->apply_sound_command(yvex_core::SoundCommand::se(id, 0, -500));
  std::vector<float> buffer(2048);
  mix_output(*fluid->mixer, buffer.data(), buffer.size(), 2);  // sizes the MIDI buffers
  counting = true;
  // Each call mixes 1024 stereo frames; 51 calls make 52224, so the 100000-frame clips are still
  // sounding at the end.
  for (int i = 0; i < 50; ++i) mix_output(*fluid->mixer, buffer.data(), buffer.size(), 2);
  // Counting ends before the checks, which may allocate themselves.
  counting = false;
  EXPECT_EQ(allocations, 0u);
  // A mixer that had dropped its music would also allocate nothing, so both sources must still be
  // there.
  ASSERT_TRUE(fluid->mixer->state.midi_player);
  EXPECT_TRUE(fluid->mixer->state.bgm_cursor.bgm_track);
}

}  // namespace
}  // namespace audio_test
