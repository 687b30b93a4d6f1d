// Writes small valid inputs for the audio fuzz targets: make_audio_seeds DIR (DIR/<name>/...).
#include <cstdio>
#include <filesystem>

#include "seed_files.hpp"
#include "yvex_testkit/audio.hpp"

namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;

// Takes one argument, the root folder, and ends with 2 before writing anything when it is not
// given alone. The three WAV seeds share the two sample lists below; the MIDI and Vorbis seeds
// build their own data.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_audio_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  using yvex_audio::WavSampleFormat;
  const std::vector<std::int32_t> samples{0, 1000, -1000, 32767, -32768, 5, 6, 7};
  // Eight-bit WAV samples are unsigned, so 0, 128 and 255 are the lowest value, silence and the
  // highest.
  const std::vector<std::int32_t> bytes{0, 128, 255, 1, 2, 3};
  write_seed(root / "wav", "mono16", tk::wav_file({WavSampleFormat::Int, 1, 22050, 16}, samples));
  write_seed(root / "wav", "stereo8", tk::wav_file({WavSampleFormat::Int, 2, 11025, 8}, bytes));
  write_seed(root / "wav", "float32", tk::wav_file({WavSampleFormat::Float, 2, 44100, 32}, samples));

  const Bytes on{0x90, 60, 100}, off{0x80, 60, 0}, loop_start{0xB0, 2, 0}, loop_end{0xB0, 4, 0};
  // The tempo is the meta event FF 51 with three data bytes, 0x07A120 = 500000 microseconds per
  // quarter note.
  const Bytes tempo{0xFF, 0x51, 3, 0x07, 0xA1, 0x20}, gm_on{0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  // Numbers before the bytes are delta ticks: the loop starts at 48 and ends at 48 + 48 + 0 + 96 =
  // 192. The event {0x40, 0} has no status byte, so it reuses the 0x80 before it (running status).
  const auto song = tk::midi_file(1, 96, {tk::midi_track({{0, tempo}, {0, gm_on}}),
                                          tk::midi_track({{0, on}, {48, loop_start}, {48, off}, {0, {0x40, 0}}, {96, loop_end}})});
  write_seed(root / "midi", "loop", song);
  write_seed(root / "midi", "rmid", tk::rmid_file(song));

  const auto pcm = tk::sine_frames(3000, 440.0);
  write_seed(root / "vorbis", "stereo", tk::vorbis_stream(2, 44100, pcm));
  const auto mono = tk::sine_frames(1500, 300.0);
  // The iterator range needs a sine buffer of at least 1500 values.
  write_seed(root / "vorbis", "mono", tk::vorbis_stream(1, 22050, std::vector<std::int16_t>(mono.begin(), mono.begin() + 1500)));
  return 0;
}
