// The audio engine's costs: one output buffer of the mixer, MIDI rendering against the bare
// synthesizer, a music worker's way to its installation against a bare Vorbis decode, and
// loading the sound bank. Paired figures are timed in the same loop and give a ratio.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <ctime>
#include <cstring>

#include "yvex/log.hpp"
#include "yvex_audio/audio.hpp"
#include "yvex_core/content.hpp"
#include "yvex_formats/archive.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/audio.hpp"
#include "yvex_testkit/pack_writer.hpp"
#include "yvex_testkit/world.hpp"
#include "bench_program.hpp"

namespace {

namespace ya = yvex_audio;
namespace tk = yvex_testkit;
using Bytes = std::vector<std::uint8_t>;
// Paired figures use this thread's CPU time: other load on the machine does not skew the ratio.
struct Clock {
  using time_point = double;
  // Answers microseconds: 2 s and 500,000 ns become 2,000,500. Work done on other threads is not
  // counted, so whatever is timed with this has to run on the calling thread.
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
  }
};
// The backend and the bare synthesizers load this same font, so they render the same instruments.
constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

double us_since(double t) { return Clock::now() - t; }

// A backend the benchmarks drive by hand. With `synchronous` set, the work behind a command is
// done inside the call, which both the thread's CPU clock and the checks right after a command
// depend on.
std::unique_ptr<ya::AudioBackend> offline_backend(std::shared_ptr<yvex_core::GameSource> source) {
  ya::AudioOptions options;
  options.soundfont = kFont;
  auto b = ya::new_audio_backend(options, std::move(source));
  b->synchronous = true;
  b->stream_started = true;
  return b;
}

// Encoded on the first call and then shared, so the worker and the bare decoder read identical
// bytes. That first call is slow and must stay outside timed code; the music benchmark makes it
// while packing its file.
const Bytes& three_minutes_of_vorbis() {
  static const Bytes b = tk::vorbis_stream(2, 44100, tk::sine_frames(180 * 44100, 440.0, 0.4));
  return b;
}

// mix_output of 1024 frames at 48 kHz: 8 voices sounding and streamed music.
void BM_MixOutput(benchmark::State& state) {
  auto folder = std::make_shared<tk::MemoryFolder>();
  folder->put("lyrix.dat", tk::pcm_frames(tk::sine_frames(400000, 440.0)));
  auto b = offline_backend(folder);
  // The clips below are at 44,100 Hz, so the voices need a rate conversion: one output frame
  // covers 44100 / 48000 = 0.91875 clip frames.
  b->mixer->state.output_rate = 48000.0;
  b->apply_sound_command(yvex_core::SoundCommand::bgm({yvex_core::BgmCommand::Play{{"t", 0, 0, 400000}}}));
  std::vector<std::array<float, 2>> frames(1u << 22, {0.1f, -0.1f});
  // The 46 voices are copies that share one clip through its pointer, so these four million frames
  // are held only once.
  b->mixer->state.voices.assign(46, ya::SeVoice{std::make_shared<const ya::SeClip>(ya::SeClip{frames, 44100.0})});
  // The ids run 0, 5, up to 35, which stays inside the 46 voices assigned above.
  for (std::uint32_t id = 0; id < 8; ++id) b->apply_sound_command(yvex_core::SoundCommand::se(id * 5, 0, -300));
  // 1,024 frames of two interleaved channels.
  std::vector<float> buffer(2048);
  for (auto _ : state) {
    ya::mix_output(*b->mixer, buffer.data(), buffer.size(), 2);
    benchmark::DoNotOptimize(buffer.data());
  }
}

// The programs are chosen before the notes because a program change acts on the notes that follow
// it. The font must already be loaded. The MIDI track in the next benchmark holds the same
// programs, keys and velocities; change both together or the ratio compares different work.
void play_chord(fluid_synth_t* s) {
  fluid_synth_program_change(s, 0, 0);
  fluid_synth_program_change(s, 1, 48);
  for (int k : {48, 55, 60, 64, 67}) fluid_synth_noteon(s, 0, k, 100);
  for (int k : {36, 43}) fluid_synth_noteon(s, 1, k, 90);
}

// render_midi of 1024 frames beside fluid_synth_write_float of the same frames and notes.
void BM_RenderMidiAgainstBareSynth(benchmark::State& state) {
  auto b = offline_backend(std::make_shared<tk::MemoryFolder>());
  b->set_music_mode();
  Bytes events;
  const Bytes on{0xC1, 48}, prog{0xC0, 0};
  // The low half of a status byte is the channel: 0xC0 and 0x90 address channel 0, 0xC1 and 0x91
  // channel 1. All these events lie at time 0, so the chord starts at once.
  std::vector<tk::MidiEvent> track{{0, prog}, {0, on}};
  for (std::uint8_t k : {48, 55, 60, 64, 67}) track.push_back({0, {0x90, k, 100}});
  for (std::uint8_t k : {36, 43}) track.push_back({0, {0x91, k, 90}});
  // Far behind the events at 0, so the file does not end as soon as the chord is struck.
  track.push_back({100000, {0x80, 48, 0}});
  // Stored under the name that the command below asks for, so it has to be in place first.
  b->midi_files["a.mid"] = std::make_shared<const Bytes>(tk::midi_file(0, 96, {tk::midi_track(track)}));
  b->apply_sound_command(yvex_core::SoundCommand::midi({yvex_core::MidiCommand::PlayNamed{"a.mid"}}));
  // Valid only after the play command, which sets up the player.
  auto& player = *b->mixer->state.midi_player;

  fluid_settings_t* settings = new_fluid_settings();
  // A synthesizer takes its sample rate from the settings when it is created, so this comes before
  // `new_fluid_synth`.
  fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
  fluid_settings_setint(settings, "synth.polyphony", 64);
  fluid_synth_t* bare = new_fluid_synth(settings);
  fluid_synth_sfload(bare, kFont, 1);
  play_chord(bare);
  fluid_synth_t* pieces = new_fluid_synth(settings);
  fluid_synth_sfload(pieces, kFont, 1);
  play_chord(pieces);
  std::vector<float> l(1024), r(1024);
  double ours = 0, ref = 0, ref_pieces = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    ya::render_midi(player, 1024);
    ours += us_since(t);
    t = Clock::now();
    fluid_synth_write_float(bare, 1024, l.data(), 0, 1, r.data(), 0, 1);
    ref += us_since(t);
    // The same frames in the millisecond pieces that the sequencer's clock asks for.
    t = Clock::now();
    for (int done = 0; done < 1024;) {
      // A millisecond is 44.1 frames, so one piece in ten has 45: 45 + 9 × 44 = 441. From 0 the
      // pieces reach 441 and 882, then 927, 971 and 1,015, and the last is cut to 9 to end at
      // 1,024.
      const int k = std::min(1024 - done, 44 + (done % 441 == 0 ? 1 : 0));
      fluid_synth_write_float(pieces, k, l.data(), done, 1, r.data(), done, 1);
      done += k;
    }
    ref_pieces += us_since(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n;
  state.counters["bare_us"] = ref / n;
  state.counters["bare_ms_pieces_us"] = ref_pieces / n;
  state.counters["ratio"] = ours / ref;
  state.counters["ratio_to_pieces"] = ours / ref_pieces;
  // The synthesizers go before the settings they were created from, which must outlive them.
  delete_fluid_synth(pieces);
  delete_fluid_synth(bare);
  delete_fluid_settings(settings);
}

// A read position over bytes it does not own; here they belong to a static and outlive it.
struct Memory {
  const Bytes* bytes;
  std::size_t pos = 0;
};

// A bare ov_read loop to 176400 frames over the same stream.
double bare_vorbis_to_installation() {
  const auto t = Clock::now();
  Memory m{&three_minutes_of_vorbis()};
  ov_callbacks cb{};
  cb.read_func = [](void* out, std::size_t size, std::size_t count, void* src) -> std::size_t {
    auto* mem = static_cast<Memory*>(src);
    // Counts whole items only and never past the end: with 100 bytes left, a request for 8,500
    // one-byte items gets 100. At the end it gives 0, which the decoder takes as end of file.
    const std::size_t n = std::min(count, (mem->bytes->size() - mem->pos) / size);
    std::memcpy(out, mem->bytes->data() + mem->pos, n * size);
    mem->pos += n * size;
    return n;
  };
  // With seek and tell in place the library treats the stream as seekable, as it would a file on
  // disk.
  cb.seek_func = [](void* src, ogg_int64_t off, int whence) -> int {
    auto* mem = static_cast<Memory*>(src);
    const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(mem->pos)
                                                                   : static_cast<ogg_int64_t>(mem->bytes->size());
    mem->pos = static_cast<std::size_t>(base + off);
    return 0;
  };
  cb.tell_func = [](void* src) -> long { return static_cast<long>(static_cast<Memory*>(src)->pos); };
  OggVorbis_File vf;
  ov_open_callbacks(&m, &vf, nullptr, 0, cb);
  std::vector<char> buf(16384);
  long frames = 0;
  int section = 0;
  while (frames < 176400) {
    // Asks for little-endian signed 16-bit samples, so a stereo frame is 4 bytes and a full buffer
    // is 4,096 frames. The count returned is in bytes.
    const long got = ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &section);
    // Zero is the end of the stream and a negative value an error; either would otherwise keep the
    // loop from ending.
    if (got <= 0) break;
    frames += got / 4;
  }
  ov_clear(&vf);
  return us_since(t);
}

// A music worker from a 3-minute Vorbis frame of lyrix.pak to its installation.
void BM_MusicWorkerToInstallation(benchmark::State& state) {
  yvex::set_log_filter("off");
  auto folder = std::make_shared<tk::MemoryFolder>();
  auto spec = tk::pack_spec(std::vector<tk::PackFileInput>{{"t", three_minutes_of_vorbis()}}, 1, 2);
  spec.kind = 2;
  spec.trailer.assign(56, 0);
  folder->put("lyrix.pak", tk::write_pack(spec));
  double ours = 0, ref = 0;
  for (auto _ : state) {
    // A new backend each time, made before the clock starts, so no track from an earlier iteration
    // is installed.
    auto b = offline_backend(folder);
    auto t = Clock::now();
    // A track as long as the installation threshold: the worker stops right there.
    b->apply_sound_command(yvex_core::SoundCommand::bgm({yvex_core::BgmCommand::Play{{"t", 0, 0, 176400}}}));
    ours += us_since(t);
    // Can be tested at once because the worker has already run inside the command.
    if (!b->mixer->state.bgm_cursor.bgm_track) state.SkipWithError("not installed");
    ref += bare_vorbis_to_installation();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n / 1000.0;
  state.counters["bare_ms"] = ref / n / 1000.0;
  state.counters["ratio"] = ours / ref;
}

// load_sound_bank from the data archive: 36 distinct files for the 46 ids.
void BM_LoadSoundBank(benchmark::State& state) {
  yvex::set_log_filter("off");
  std::vector<tk::ArchiveFileInput> files;
  std::vector<std::string> seen;
  for (const auto& row : yvex_core::SE_TABLE) {
    const std::string name = std::string(row.stem) + ".wav";
    // Several ids can share a stem; the archive gets each name once.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    // The pitch rises with each file, 320 Hz for the first and 340 Hz for the second, so their
    // contents differ.
    const auto pcm = tk::sine_frames(11025, 300.0 + 20.0 * static_cast<double>(seen.size()), 0.3);
    std::vector<std::int32_t> mono;
    // Keeps the left sample of each stereo pair, leaving 11,025 samples, half a second at 22,050
    // Hz.
    for (std::size_t i = 0; i < pcm.size(); i += 2) mono.push_back(pcm[i]);
    files.push_back({name, tk::wav_file({ya::WavSampleFormat::Int, 1, 22050, 16}, mono), 0});
  }
  auto archive = yvex_formats::open_archive(tk::write_archive(files));
  yvex_core::GameData data{std::move(archive).value()};
  state.counters["files"] = static_cast<double>(files.size());
  for (auto _ : state) {
    // Made inside the timed loop, so the reported time includes building the backend as well as
    // loading the bank.
    auto b = ya::new_audio_backend({}, std::make_shared<tk::MemoryFolder>());
    b->load_sound_bank(data, nullptr);
    benchmark::DoNotOptimize(b->mixer->state.voices.data());
  }
}

}  // namespace

BENCHMARK(BM_MixOutput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderMidiAgainstBareSynth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MusicWorkerToInstallation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadSoundBank)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
