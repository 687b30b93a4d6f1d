// The backend: sound commands from the game thread, holding and pausing, reopening a lost stream.
#include <system_error>
#include <thread>
#include <type_traits>

#include <fmt/format.h>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/text.hpp"
#include "yvex_audio/audio.hpp"

namespace yvex_audio {
namespace {

// Turns sound commands into changes of the shared mixer state and keeps one output stream alive to
// play it. Each command is dispatched by its variant type: effects go straight into the mixer,
// music starts a decode worker, MIDI goes through numbered slots. Mixer state is touched here
// under the mixer's mutex, except in the constructor, which runs before this backend has a stream
// or worker. The stream is opened through a stored opener, and the lost flag shared with it tells
// later commands and hold changes to reopen.
constexpr const char* kBackendTarget = "yvex_audio::audio";

// Inherits the call operators of several lambdas, so std::visit picks one by the alternative's
// type; an alternative that no lambda accepts fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string_view stream_word(const AudioBackend& b) { return b.stream ? "open" : "none"; }

// The thread is detached and never joined. The request owns its data through shared pointers, so
// mixer, source and pack cache outlive the backend if the worker is still decoding.
void start_bgm_worker(BgmRequest request) {
  try {
    std::thread([request = std::move(request)]() mutable {
      try {
        load_bgm_track(std::move(request));
      } catch (const yvex::Panic&) {
        // The fatal hook has reported it; this worker's music ends here.
      }
    }).detach();
  } catch (const std::system_error&) {
    yvex::fatal("audio: cannot start a music worker thread");
  }
}

void apply_bgm(AudioBackend& b, yvex_core::BgmCommand command) {
  std::visit(Overload{
                 [&](yvex_core::BgmCommand::Play& play) {
                   std::uint32_t serial = 0;
                   {
                     std::lock_guard lock(b.mixer->mutex);
                     auto& s = b.mixer->state;
                     // The new number travels with the request, which tells this play apart from
                     // later ones. The braces release the mutex before loading starts; otherwise a
                     // synchronous load would run with the lock held.
                     serial = ++s.play_serial;
                     s.bgm_cursor.bgm_track.reset();
                     s.bgm_paused = false;
                   }
                   BgmRequest request{{std::move(play.track.name), play.track.offset, play.track.loop_start,
                                       play.track.loop_end},
                                      b.music_pack_cache, b.source, b.mixer, serial};
                   // Synchronous mode decodes on the calling thread, so the load is over when the
                   // command returns.
                   if (b.synchronous) {
                     load_bgm_track(std::move(request));
                   } else {
                     start_bgm_worker(std::move(request));
                   }
                 },
                 [&](yvex_core::BgmCommand::Halt&) {
                   std::lock_guard lock(b.mixer->mutex);
                   auto& s = b.mixer->state;
                   s.bgm_paused = true;
                   // Unlike Stop, this keeps the track and the serial, so SetPaused can let the
                   // same music go on.
                   if (s.bgm_cursor.bgm_track) s.bgm_cursor.position = 0.0;
                 },
                 [&](yvex_core::BgmCommand::SetPaused& p) {
                   std::lock_guard lock(b.mixer->mutex);
                   b.mixer->state.bgm_paused = p.paused;
                 },
                 [&](yvex_core::BgmCommand::Stop&) {
                   std::lock_guard lock(b.mixer->mutex);
                   auto& s = b.mixer->state;
                   // Raising the serial as well as dropping the track makes a worker that is still
                   // loading outdated.
                   ++s.play_serial;
                   s.bgm_cursor.bgm_track.reset();
                 },
                 [&](yvex_core::BgmCommand::Volume& v) {
                   std::lock_guard lock(b.mixer->mutex);
                   b.mixer->state.bgm_gain = level_gain(v.volume);
                 },
             },
             command.v);
}

void play_slot(AudioBackend& b, std::uint32_t slot) {
  stop_midi(b);
  start_midi_slot(b, slot);
  restart_midi(*b.mixer);
}

void apply_midi(AudioBackend& b, yvex_core::MidiCommand command) {
  using M = yvex_core::MidiCommand;
  std::visit(Overload{
                 [&](M::LoadSlot& c) {
                   // The view borrows the command's own bytes, which live until the visit ends.
                   set_midi_slot(b, c.slot, std::string_view(reinterpret_cast<const char*>(c.path.data()), c.path.size()));
                 },
                 [&](M::PlaySlot& c) { play_slot(b, c.slot); },
                 [&](M::PlayNamed& c) {
                   stop_midi(b);
                   set_midi_slot(b, kScratchMidiSlot, c.path);
                   start_midi_slot(b, kScratchMidiSlot);
                   // The scratch slot is emptied only after the start has used it, so a named song
                   // is not left there for a later PlaySlot.
                   b.midi_slots[kScratchMidiSlot].reset();
                   restart_midi(*b.mixer);
                 },
                 [&](M::Stop&) { stop_midi(b); },
                 [&](M::PlaySpecial&) { play_slot(b, kInitMidiSlot); },
                 [&](M::FadeOut& c) {
                   std::lock_guard lock(b.mixer->mutex);
                   // Without a player the fade has no effect.
                   if (auto* p = new_midi_synth(b.mixer->state)) {
                     p->fade_factor = 0.0f;
                     p->fade_length = c.ms;
                     p->fade_elapsed = 0;
                     p->fading = true;
                   }
                 },
             },
             command.v);
}

void close_stream(AudioBackend& b) { b.stream.reset(); }

}  // namespace

// A setting of 0 gives no value, which leaves the period to the device; larger settings are cut to
// the maximum.
std::optional<std::uint32_t> audio_buffer_frames(std::uint32_t setting) {
  if (setting == 0) return std::nullopt;
  return std::min(setting, kMaxAudioBufferFrames);
}

AudioPlatform default_audio_platform() { return {sdl_audio_output(), fluid_synth_engine()}; }

AudioBackend::AudioBackend(AudioOptions opts, std::shared_ptr<yvex_core::GameSource> src, AudioPlatform platform)
    : options(std::move(opts)), source(std::move(src)), synth_engine(std::move(platform.synth)) {
  auto& s = mixer->state;
  // Gains are products: master 0.5 and music 0.8 give 0.4.
  s.music_gain = options.volume_master * options.volume_bgm;
  s.effects_gain = options.volume_master * options.volume_se;
  // The opener owns the output library, so it lives as long as the backend can still reopen a
  // stream.
  stream_opener = [output = std::move(platform.output)](const MixerHandle& m, const LostFlag& lost,
                                                        const std::shared_ptr<StreamStats>& stats,
                                                        std::optional<std::uint32_t> frames) {
    return open_output_stream(*output, m, lost, stats, frames);
  };
}

AudioBackend::~AudioBackend() { close_stream(*this); }

std::unique_ptr<AudioBackend> new_audio_backend(AudioOptions options, std::shared_ptr<yvex_core::GameSource> source,
                                                AudioPlatform platform) {
  return std::make_unique<AudioBackend>(std::move(options), std::move(source), std::move(platform));
}

void reopen_stream(AudioBackend& b) {
  if (b.synchronous) return;
  // Cleared before opening, so a loss reported by the new stream while it starts is kept.
  b.stream_lost->store(false);
  auto opened = b.stream_opener(b.mixer, b.stream_lost, b.stream_stats, b.options.audio_buffer_frames);
  if (!opened.ok()) {
    YVEX_LOG(Warn, kBackendTarget, "audio disabled: {:#}", opened.error());
    return;
  }
  // The old stream is replaced only after the new one has opened; a failed attempt returns above
  // and leaves `stream` as it was.
  close_stream(b);
  b.stream = std::move(opened).value();
  b.stream_started = true;
}

void AudioBackend::open_stream() {
  // Only a successful open sets `stream_started`, so a failed first open can be tried again here.
  if (stream_started || paused) return;
  {
    std::lock_guard lock(mixer->mutex);
    if (mixer->state.held) return;
  }
  reopen_stream(*this);
}

void AudioBackend::set_muted(bool muted) {
  std::lock_guard lock(mixer->mutex);
  mixer->state.muted = muted;
}

void AudioBackend::apply_sound_command(yvex_core::SoundCommand command) {
  if (stream_started && !paused && (!stream || stream_lost->load())) {
    const auto now = std::chrono::steady_clock::now();
    // At most one attempt per second: after one at 10.0 s, commands before 11.0 s skip the
    // reopening but are still applied below.
    if (!reopen_after || now >= *reopen_after) {
      YVEX_LOG(Warn, kBackendTarget, "audio: stream lost while playing; reopening");
      reopen_after = now + std::chrono::seconds(1);
      close_stream(*this);
      reopen_stream(*this);
    }
  }
  std::visit(Overload{
                 [&](yvex_core::SoundCommand::Se& se) {
                   std::lock_guard lock(mixer->mutex);
                   play_sound_effect(mixer->state, se.id, se.pan, se.volume);
                 },
                 [&](yvex_core::BgmCommand& c) { apply_bgm(*this, std::move(c)); },
                 [&](yvex_core::MidiCommand& c) { apply_midi(*this, std::move(c)); },
             },
             command.v);
}

// Reason 1 holds the mixer with the stream left open, 2 pauses by closing the stream, and 0
// releases both. Reason 1 also ends a pause, and reason 2 clears the hold.
void AudioBackend::set_hold(std::uint8_t reason) {
  bool old = false;
  {
    std::lock_guard lock(mixer->mutex);
    old = mixer->state.held;
    mixer->state.held = reason == 1;
  }
  if (old != (reason == 1)) {
    YVEX_LOG(Info, kBackendTarget, "audio: {} (stream {})", reason == 1 ? "held" : "released", stream_word(*this));
  }
  if (reason == 2) {
    // A repeated pause neither closes nor logs again.
    if (paused) return;
    paused = true;
    close_stream(*this);
    const auto& st = *stream_stats;
    const std::uint64_t calls = st.callbacks.load(), frames = st.frames.load(), max = st.max_frames.load();
    // The lower bound of 1 here and below avoids dividing by zero when no callback ran. With 100
    // callbacks, 51200 frames and a rate of 44100, the average is 512 frames, or 11.6 ms.
    const double rate = static_cast<double>(std::max<std::uint64_t>(st.rate.load(), 1));
    const double avg = static_cast<double>(frames) / static_cast<double>(std::max<std::uint64_t>(calls, 1));
    YVEX_LOG(Info, kBackendTarget, "audio: paused ({})",
             fmt::format("{} callbacks, avg {:.0f} / max {} frames = {:.1f} / {:.1f} ms, {} xruns", calls, avg, max,
                         avg * 1000.0 / rate, static_cast<double>(max) * 1000.0 / rate, st.xruns.load()));
    return;
  }
  const bool was = paused;
  paused = false;
  if (was) {
    if (stream && (stream_lost->load() || !stream->play().ok())) {
      YVEX_LOG(Warn, kBackendTarget, "audio resume: stream lost or not playing; reopening");
      close_stream(*this);
    }
    // Pausing closed the stream, so this is the usual way back; a stream that was never started
    // stays closed.
    if (!stream && stream_started) reopen_stream(*this);
    YVEX_LOG(Info, kBackendTarget, "audio: resumed (stream {})", stream_word(*this));
  }
  // Covers a stream lost during a hold. It does not wait for the one-second limit that sound
  // commands keep.
  if (reason == 0 && old && !synchronous && stream_started && (!stream || stream_lost->load())) {
    YVEX_LOG(Warn, kBackendTarget, "audio: stream lost while held; reopening");
    close_stream(*this);
    reopen_stream(*this);
  }
}

}  // namespace yvex_audio
