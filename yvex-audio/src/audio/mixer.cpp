// The output callback's side: mixing the state into samples, and the output stream.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_audio/audio.hpp"

namespace yvex_audio {
namespace {

constexpr const char* kMixerTarget = "yvex_audio::audio";

// NaN (0 × an infinite effect gain) becomes silence; the rest is clipped.
float clip_sample(float x) {
  if (x != x) return 0.0f;
  return std::clamp(x, -1.0f, 1.0f);
}

// Music and MIDI first, then each voice over the whole buffer: per frame the sums are
// taken in the same order as a frame-by-frame pass (music, then voices in list order), and an
// idle voice costs one test per buffer instead of one per frame.
void mix_frames(MixerState& s, float* buffer, std::size_t frames, std::size_t c) {
  // This is how many music frames one output frame covers, and the cursor moves by it each time.
  const double step = kMusicRate / s.output_rate;
  const float bgm_gain = s.bgm_gain, music_gain = s.music_gain, effects_gain = s.effects_gain;
  const MidiPlayer* midi = nullptr;
  if (s.midi_player) {
    // With a matching rate this just returns the player. On null the MIDI part is left out and the
    // rest is still mixed.
    midi = new_midi_synth(s);
    if (midi) {
      render_midi(*s.midi_player, frames);
      if (midi->left.size() < frames || midi->right.size() < frames) yvex::fatal("midi render shorter than the buffer");
    }
  }
  auto& mix = s.mix_scratch;
  // The scratch buffer lives in the state so that its memory is reused between callbacks. Old
  // contents do no harm, because the music loop assigns each entry before the voices add to it.
  mix.resize(2 * frames);
  auto& cursor = s.bgm_cursor;
  // The zero-length test is needed because fetch_bgm_frame takes remainders that an empty track
  // would turn into a division by zero.
  const bool music = cursor.bgm_track && cursor.bgm_track->total_frames() != 0 && !s.bgm_paused;
  for (std::size_t i = 0; i < frames; ++i) {
    float l = 0.0f, r = 0.0f;
    if (music) std::tie(l, r) = advance_bgm_cursor(cursor, step);
    l *= bgm_gain;
    r *= bgm_gain;
    if (midi) {
      // MIDI joins after bgm_gain, so that gain leaves it alone while music_gain applies to both.
      l += midi->left[i];
      r += midi->right[i];
    }
    mix[2 * i] = l * music_gain;
    mix[2 * i + 1] = r * music_gain;
  }
  for (auto& v : s.voices) {
    if (!v.active || !v.clip) continue;
    const auto& clip = v.clip->frames;
    // A 22050 Hz clip on a 44100 Hz output moves half a clip frame per output frame. Voices take
    // the frame at the index as it is, without blending neighbours.
    const double advance = v.clip->rate / s.output_rate;
    const float gl = v.gain_left, gr = v.gain_right;
    for (std::size_t i = 0; i < frames; ++i) {
      const auto p = frame_index(v.position);
      // The bound is tested before each read, so an empty clip ends at once, and a finished voice
      // stays idle until it is played again.
      if (p >= clip.size()) {
        v.active = false;
        break;
      }
      const auto& f = clip[static_cast<std::size_t>(p)];
      mix[2 * i] += f[0] * gl * effects_gain;
      mix[2 * i + 1] += f[1] * gr * effects_gain;
      v.position += advance;
    }
  }
  for (std::size_t i = 0; i < frames; ++i) {
    float l = mix[2 * i], r = mix[2 * i + 1];
    // Muting comes after the mixing, so music and voices keep their time and come back where they
    // would have been.
    if (s.muted) l = r = 0.0f;
    float* out = buffer + i * c;
    if (c == 1) {
      // Halving keeps the mono sum in range: 0.8 and 0.6 give 0.7 instead of a clipped 1.4.
      out[0] = clip_sample((l + r) * 0.5f);
    } else {
      out[0] = clip_sample(l);
      out[1] = clip_sample(r);
      for (std::size_t k = 2; k < c; ++k) out[k] = 0.0f;
    }
  }
}

}  // namespace

// The level counts hundredths of a decibel: 0 gives 1, -2000 gives 0.1, and anything below -9999
// is full silence. Positive levels amplify.
float level_gain(std::int32_t level) {
  if (level < -9999) return 0.0f;
  return std::pow(10.0f, static_cast<float>(level) / 2000.0f);
}

// Fills all n samples, whatever happens to the mix. The lock is held throughout, so code that
// changes the state should hold it only briefly.
void mix_output(SharedMixer& mixer, float* buffer, std::size_t n, std::size_t c) {
  std::lock_guard lock(mixer.mutex);
  auto& s = mixer.state;
  // Unlike muting, holding returns before any position moves, so playback resumes at the same
  // place.
  if (s.held || c == 0) {
    std::fill(buffer, buffer + n, 0.0f);
    return;
  }
  const std::size_t frames = n / c;
  try {
    mix_frames(s, buffer, frames, c);
    // Samples that do not make a whole frame are zeroed: with n = 1025 and c = 2, 512 frames are
    // mixed and the last sample is filled here.
    std::fill(buffer + frames * c, buffer + n, 0.0f);
  } catch (const yvex::Panic&) {
    YVEX_LOG(Error, kMixerTarget, "audio: the mixer panicked; MIDI synth dropped, this callback is silent");
    // The SoundFont goes as well, otherwise the next start_midi_slot would build a synthesizer
    // from it again. The buffer may be half written by now, so it is cleared from the start.
    s.midi_player.reset();
    s.soundfont.reset();
    std::fill(buffer, buffer + n, 0.0f);
  }
}

void mix_callback(SharedMixer& mixer, StreamStats& stats, float* buffer, std::size_t n, std::size_t c) {
  const std::uint64_t frames = c ? n / c : 0;
  stats.callbacks.fetch_add(1, std::memory_order_relaxed);
  stats.frames.fetch_add(frames, std::memory_order_relaxed);
  std::uint64_t seen = stats.max_frames.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends when this value is stored or another thread
  // has stored one at least as large.
  while (seen < frames && !stats.max_frames.compare_exchange_weak(seen, frames, std::memory_order_relaxed)) {
  }
  mix_output(mixer, buffer, n, c);
}

// Only the three kinds that end the stream's use set lost. An xrun is counted without a log line,
// and the remaining kinds are just logged.
void on_stream_error(StreamStats& stats, std::atomic<bool>& lost, const StreamError& e) {
  switch (e.kind) {
    case StreamErrorKind::RealtimeDenied: YVEX_LOG(Info, kMixerTarget, "audio: {}", e.text); break;
    case StreamErrorKind::Xrun: stats.xruns.fetch_add(1, std::memory_order_relaxed); break;
    case StreamErrorKind::DeviceGone:
    case StreamErrorKind::HostGone:
    case StreamErrorKind::ConfigInvalid:
      YVEX_LOG(Warn, kMixerTarget, "audio error: {}", e.text);
      lost.store(true);
      break;
    case StreamErrorKind::Other: YVEX_LOG(Warn, kMixerTarget, "audio error: {}", e.text); break;
  }
}

// The master volume is folded into both gains: master 0.5 with music 0.8 gives 0.4. The separate
// bgm_gain is left alone.
void set_volumes(SharedMixer& mixer, float master, float music, float effects) {
  std::lock_guard lock(mixer.mutex);
  mixer.state.music_gain = master * music;
  mixer.state.effects_gain = master * effects;
}

// Takes no lock, so the caller must hold the mixer's. An unknown id is ignored, and a voice that
// is still sounding starts over from its first frame.
void play_sound_effect(MixerState& s, std::uint64_t id, std::int32_t pan, std::int32_t volume) {
  if (id >= s.voices.size()) return;
  const float g = level_gain(volume);
  auto& v = s.voices[static_cast<std::size_t>(id)];
  // Panning only lowers the far side: pan 2000 cuts left to a tenth and leaves right at g, and
  // -2000 does the reverse. At 10000 and -10000 the far side is silent.
  v.gain_left = pan >= 10000 ? 0.0f : g * std::pow(10.0f, static_cast<float>(-std::max(pan, 0)) / 2000.0f);
  v.gain_right = pan < -9999 ? 0.0f : g * std::pow(10.0f, static_cast<float>(std::min(pan, 0)) / 2000.0f);
  v.position = 0.0;
  v.active = v.clip != nullptr;
}

std::optional<OutputDevice> find_output_device(AudioOutput& output, std::string_view fragment) {
  for (auto& d : output.devices()) {
    if (d.name.find(fragment) != std::string::npos) return d;
  }
  return std::nullopt;
}

// Prefers a device with "pipewire" in its name, then "pulse", then the default one. The caller
// owns the returned stream, which is already playing.
yvex::Result<std::unique_ptr<OutputStream>, yvex::Error> open_output_stream(AudioOutput& output, const MixerHandle& mixer,
                                                                            const LostFlag& lost,
                                                                            const std::shared_ptr<StreamStats>& stats,
                                                                            std::optional<std::uint32_t> buffer_frames) {
  auto device = find_output_device(output, "pipewire");
  if (!device) device = find_output_device(output, "pulse");
  if (!device) device = output.default_device();
  if (!device) return yvex::err(yvex::Error("no output device"));
  YVEX_TRY(const auto def, output.default_config(*device));
  YVEX_TRY(const auto ranges, output.config_ranges(*device));
  StreamConfig config{def.channels, def.rate, buffer_frames};
  const bool stereo_cd = std::any_of(ranges.begin(), ranges.end(), [](const OutputConfigRange& r) {
    return r.channels == 2 && r.min_rate <= 44100 && 44100 <= r.max_rate;
  });
  // 44100 Hz stereo is the format decode_vorbis_frame insists on, so a device that offers it is
  // not left at, say, a 48000 Hz default.
  if (stereo_cd) config.channels = 2, config.rate = 44100;
  {
    // The rate must be in place before the stream starts, because the first callback already
    // divides by it.
    std::lock_guard lock(mixer->mutex);
    mixer->state.output_rate = config.rate;
    // A new rate rebuilds the synthesizer here, on the caller's thread, so that the output
    // callback finds it matching and never loads a SoundFont itself.
    if (mixer->state.midi_player) new_midi_synth(mixer->state);
  }
  stats->rate.store(config.rate);
  const std::size_t channels = config.channels;
  // The callbacks hold their own copies of the handles, so what they use does not depend on this
  // function's locals.
  DataCallback data = [mixer, stats, channels](float* samples, std::size_t count) {
    mix_callback(*mixer, *stats, samples, count, channels);
  };
  ErrorCallback on_error = [stats, lost](const StreamError& e) { on_stream_error(*stats, *lost, e); };
  YVEX_TRY(auto stream, output.build_stream(*device, config, std::move(data), std::move(on_error)));
  YVEX_CHECK(stream->play());
  const std::uint32_t period = stream->period_frames();
  const std::string buffer = buffer_frames ? fmt::format("Fixed ({})", *buffer_frames) : std::string("Default");
  // At 44100 Hz a period of 1024 frames is logged as 23.2 ms.
  YVEX_LOG(Info, kMixerTarget, "audio: stream {} Hz × {}, buffer {}, callback / burst {} frames = {:.1f} ms", config.rate,
           config.channels, buffer, period, period * 1000.0 / config.rate);
  return stream;
}

}  // namespace yvex_audio
