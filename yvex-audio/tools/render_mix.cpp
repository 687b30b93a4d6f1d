// Renders a few seconds of the engine's output into a 16-bit WAV file to listen to:
// streamed music (a two-tone melody from an in-memory lyrix.dat), a panned effect every half
// second, and a MIDI tune through FluidSynth, mixed offline as the video export does.
//   yvex-render-mix OUT.wav [SOUNDFONT]
#include <cmath>
#include <cstdio>
#include <fstream>

#include "yvex/numeric.hpp"
#include "yvex_audio/audio.hpp"
#include "yvex_audio/wav.hpp"
#include "yvex_audio/wav_file.hpp"
#include "yvex_testkit/audio.hpp"
#include "yvex_testkit/world.hpp"

namespace ya = yvex_audio;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: yvex-render-mix OUT.wav [SOUNDFONT]\n");
    return 2;
  }
  constexpr std::uint32_t kRate = 44100;
  constexpr std::size_t kSeconds = 4;
  auto folder = std::make_shared<tk::MemoryFolder>();
  // One second of each tone, joined into 88200 stereo frames.
  auto low = tk::sine_frames(44100, 220.0, 0.25), high = tk::sine_frames(44100, 330.0, 0.25);
  low.insert(low.end(), high.begin(), high.end());
  // There is no header before the samples, so the track played below starts at offset 0.
  folder->put("lyrix.dat", tk::pcm_frames(low));

  ya::AudioOptions options;
  options.soundfont = argc > 2 ? argv[2] : "/usr/share/sounds/sf2/TimGM6mb.sf2";
  auto backend = ya::new_audio_backend(options, folder);
  backend->synchronous = true;
  // Set by hand because open_stream is never called here; the loop at the end pulls the mix
  // itself.
  backend->stream_started = true;

  // One effect: a decaying 880 Hz tone of 0.2 s.
  std::vector<std::int32_t> tone;
  // 4410 samples at 22050 Hz are 0.2 s. The envelope falls to about 5% by the last one, so the
  // tone ends without a loud click.
  for (int i = 0; i < 4410; ++i) {
    const double v = 0.6 * std::exp(-i / 1500.0) * std::sin(2.0 * M_PI * 880.0 * i / 22050.0);
    tone.push_back(yvex::f64_to_i32(std::round(v * 32767.0)));
  }
  const std::vector<std::string_view> stems{"tone"};
  // The bank has a single stem, so the loader ignores the name it is given. The effect gets index
  // 0, which the se command below uses.
  ya::load_sound_bank_from(*backend, stems, {}, [&](std::string_view) -> yvex::Result<Bytes, yvex::Error> {
    return tk::wav_file({ya::WavSampleFormat::Int, 1, 22050, 16}, tone);
  });

  std::vector<tk::MidiEvent> melody{{0, {0xC0, 73}}};
  // Times count from the previous event: each note lasts 220 ticks, and the next starts as it
  // ends.
  for (std::uint8_t k : {72, 74, 76, 79, 76, 74, 72}) {
    melody.push_back({0, {0x90, k, 90}});
    melody.push_back({220, {0x80, k, 0}});
  }
  backend->midi_files["tune.mid"] = std::make_shared<const Bytes>(tk::midi_file(0, 480, {tk::midi_track(melody)}));
  // False when the SoundFont cannot be loaded. The tune is then left out and the rest is still
  // rendered.
  const bool midi = backend->set_music_mode();

  // Must equal the rate written into the WAV header, or the file would play at the wrong speed and
  // pitch.
  backend->mixer->state.output_rate = kRate;
  backend->apply_sound_command(yvex_core::SoundCommand::bgm({yvex_core::BgmCommand::Volume{-600}}));
  // The loop runs from frame 0 to 88200, the whole melody, so it is heard twice in four seconds.
  backend->apply_sound_command(yvex_core::SoundCommand::bgm({yvex_core::BgmCommand::Play{{"melody", 0, 0, 88200}}}));
  if (midi) backend->apply_sound_command(yvex_core::SoundCommand::midi({yvex_core::MidiCommand::PlayNamed{"tune.mid"}}));

  std::vector<std::int16_t> pcm;
  std::vector<float> buffer(2 * 1024);
  std::size_t done = 0;
  int next_effect = 0;
  // Only whole blocks are mixed, so the result runs slightly over: 173 blocks of 1024 make 177152
  // frames, against 176400 asked for.
  while (done < kSeconds * kRate) {
    // Effects are due every 22050 frames but start on a block boundary: the second is due at 22050
    // and begins at 22528. One check per block is enough, since a block is far shorter than the
    // interval.
    if (done >= static_cast<std::size_t>(next_effect) * kRate / 2) {
      // Left, centre, right in turn.
      const std::int32_t pan = (next_effect % 3 - 1) * 3000;
      backend->apply_sound_command(yvex_core::SoundCommand::se(0, pan, -300));
      ++next_effect;
    }
    ya::mix_output(*backend->mixer, buffer.data(), buffer.size(), 2);
    for (float s : buffer) pcm.push_back(ya::pcm16_sample(s));
    done += 1024;
  }
  Bytes data(pcm.size() * 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    // Going through uint16_t keeps the two's complement bits, so -2 becomes the bytes FE FF, low
    // byte first.
    data[2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(pcm[i]));
    data[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(pcm[i]) >> 8);
  }
  const auto wav = ya::write_wav({ya::WavSampleFormat::Int, 2, kRate, 16}, data);
  std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  std::printf("%s: %zu frames, MIDI %s\n", argv[1], done, midi ? "on" : "off");
  return 0;
}
