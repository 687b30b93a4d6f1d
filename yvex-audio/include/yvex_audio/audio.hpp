#pragma once
// The audio engine as the game world sees it: the backend behind its AudioSink, the mixer
// state that the output callback mixes from, the output stream, the sound-effect bank and
// the MIDI slots with their SoundFont.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_audio/bgm.hpp"
#include "yvex_audio/midi.hpp"
#include "yvex_audio/output.hpp"
#include "yvex_audio/synth.hpp"
#include "yvex_core/game.hpp"

namespace yvex_audio {

inline constexpr std::uint32_t kMaxAudioBufferFrames = 8192;
inline constexpr std::size_t kMidiSlots = 32;
inline constexpr std::uint32_t kInitMidiSlot = 30;
inline constexpr std::uint32_t kScratchMidiSlot = 31;
inline constexpr std::string_view kInitMidiName = "bgm/init.mid";
inline constexpr std::string_view kWavFallback = "music mode MIDI plays the WAV tracks";

struct AudioOptions {
  std::vector<std::string> soundfont_dirs;
  std::optional<std::string> soundfont;
  std::optional<std::uint32_t> audio_buffer_frames;
  float volume_master = 1.0f, volume_bgm = 1.0f, volume_se = 1.0f;
};

// The `audio_buffer` setting in frames: 0 is the device's default, larger values are capped.
std::optional<std::uint32_t> audio_buffer_frames(std::uint32_t setting);

struct SeClip {
  std::vector<std::array<float, 2>> frames;
  double rate = 0.0;
};

struct SeVoice {
  std::shared_ptr<const SeClip> clip;
  double position = 0.0;
  float gain_left = 0.0f, gain_right = 0.0f;
  bool active = false;
};

struct StreamStats {
  std::atomic<std::uint64_t> callbacks{0};
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> max_frames{0};
  std::atomic<std::uint64_t> rate{0};
  std::atomic<std::uint64_t> xruns{0};
};

struct MixerState {
  std::optional<MidiPlayer> midi_player;
  std::vector<SeVoice> voices;
  BgmCursor bgm_cursor;
  double output_rate = 44100.0;
  std::shared_ptr<const SoundFont> soundfont;
  std::uint32_t play_serial = 0;
  float bgm_gain = 1.0f;
  float music_gain = 1.0f;
  float effects_gain = 1.0f;
  bool muted = false;
  bool held = false;
  bool bgm_paused = false;
  // The callback's sums before clipping; grown once, reused by every buffer.
  std::vector<float> mix_scratch;
};

// The state and its one mutex, held by the output callback for a whole buffer.
struct SharedMixer {
  std::mutex mutex;
  MixerState state;
};
using MixerHandle = std::shared_ptr<SharedMixer>;
using LostFlag = std::shared_ptr<std::atomic<bool>>;

// ---- the mixer ----

// n interleaved samples of c channels.
void mix_output(SharedMixer& mixer, float* buffer, std::size_t n, std::size_t c);
void mix_callback(SharedMixer& mixer, StreamStats& stats, float* buffer, std::size_t n, std::size_t c);
void on_stream_error(StreamStats& stats, std::atomic<bool>& lost, const StreamError& error);
void set_volumes(SharedMixer& mixer, float master, float music, float effects);
// 10^(level / 2000), or 0 below -9999.
float level_gain(std::int32_t level);
void play_sound_effect(MixerState& state, std::uint64_t id, std::int32_t pan, std::int32_t volume);

// ---- the output stream ----

std::optional<OutputDevice> find_output_device(AudioOutput& output, std::string_view fragment);
yvex::Result<std::unique_ptr<OutputStream>, yvex::Error> open_output_stream(AudioOutput& output, const MixerHandle& mixer,
                                                                            const LostFlag& lost,
                                                                            const std::shared_ptr<StreamStats>& stats,
                                                                            std::optional<std::uint32_t> buffer_frames);
using StreamOpener = std::function<yvex::Result<std::unique_ptr<OutputStream>, yvex::Error>(
    const MixerHandle&, const LostFlag&, const std::shared_ptr<StreamStats>&, std::optional<std::uint32_t>)>;

// ---- the backend ----

// The platform behind the backend: the output library and the synthesizer.
struct AudioPlatform {
  std::shared_ptr<AudioOutput> output;
  std::shared_ptr<SynthEngine> synth;
};
// SDL2 and FluidSynth.
AudioPlatform default_audio_platform();

using MidiBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class AudioBackend final : public yvex_core::AudioSink {
 public:
  AudioBackend(AudioOptions options, std::shared_ptr<yvex_core::GameSource> source, AudioPlatform platform);
  ~AudioBackend() override;
  AudioBackend(const AudioBackend&) = delete;
  AudioBackend& operator=(const AudioBackend&) = delete;

  void load_sound_bank(const yvex_core::GameData& data, const yvex_core::MountedPack* pack) override;
  bool set_music_mode() override;
  void apply_sound_command(yvex_core::SoundCommand command) override;
  bool stream_open() override { return stream_started; }
  void open_stream() override;
  void set_hold(std::uint8_t reason) override;
  void set_muted(bool muted) override;

  AudioOptions options;
  std::optional<std::chrono::steady_clock::time_point> reopen_after;
  std::shared_ptr<yvex_core::GameSource> source;
  std::shared_ptr<MusicPackCache> music_pack_cache = std::make_shared<MusicPackCache>();
  MixerHandle mixer = std::make_shared<SharedMixer>();
  LostFlag stream_lost = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<StreamStats> stream_stats = std::make_shared<StreamStats>();
  StreamOpener stream_opener;
  std::shared_ptr<SynthEngine> synth_engine;
  // Keyed by the file name after its folders, lower-cased.
  std::unordered_map<std::string, MidiBytes> midi_files;
  std::unique_ptr<OutputStream> stream;
  std::array<MidiBytes, kMidiSlots> midi_slots{};
  std::optional<std::uint32_t> active_midi_slot;
  bool paused = false;
  bool stream_started = false;
  // Offline rendering (the video export): no stream, music decoded inside Play.
  bool synchronous = false;
};

std::unique_ptr<AudioBackend> new_audio_backend(AudioOptions options, std::shared_ptr<yvex_core::GameSource> source,
                                                AudioPlatform platform = default_audio_platform());

void reopen_stream(AudioBackend& backend);

// ---- the sound-effect bank ----

yvex::Result<SeClip, yvex::Error> decode_sound_effect(std::span<const std::uint8_t> wav);
using EntryReader = std::function<yvex::Result<std::vector<std::uint8_t>, yvex::Error>(std::string_view name)>;
// One voice per stem in id order; the MIDI files among the entry names; slot 30.
void load_sound_bank_from(AudioBackend& backend, std::span<const std::string_view> stems,
                          std::span<const std::string> entry_names, const EntryReader& read);

// ---- MIDI music ----

// The key of a MIDI file: its name after the last '/' or '\', ASCII letters lower-cased.
std::string midi_file_key(std::string_view name);
// The SoundFont that the options name or the search finds; logs why there is none.
std::optional<std::string> find_soundfont(const AudioOptions& options);
// How many bytes a SoundFont file begins with that tell it one: a RIFF form of type "sfbk".
inline constexpr std::size_t kSoundFontSignatureSize = 12;
// Whether a file's first bytes are a SoundFont's signature, so that a file of another kind named
// as the SoundFont is told apart without reading it whole.
bool has_soundfont_signature(std::span<const std::uint8_t> head);
void set_midi_slot(AudioBackend& backend, std::uint32_t slot, std::string_view name);
void start_midi_slot(AudioBackend& backend, std::uint32_t slot);
void stop_midi(AudioBackend& backend);
void restart_midi(SharedMixer& mixer);
// The player with a synthesizer for the current output rate, or nothing.
MidiPlayer* new_midi_synth(MixerState& state);

}  // namespace yvex_audio
