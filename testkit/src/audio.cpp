/*
 * Makes audio test data (WAV, Ogg Vorbis, MIDI and RMID bytes, and stereo frames) and fakes of the
 * audio output and the synthesizer. Each fake shares a state object with the test, which sets the
 * answers there and reads back what was asked for. An opened stream leaves a record holding its
 * callbacks, and pull runs the data callback by hand on the calling thread. The synthesizer logs
 * its calls, stamped with the frames rendered before them.
 */
#include "yvex_testkit/audio.hpp"

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_testkit/byte_writer.hpp"

namespace yvex_testkit {

// ---- fixtures ----

Bytes wav_file(const yvex_audio::WavInfo& info, std::span<const std::int32_t> samples) {
  Bytes data;
  // Rounds up to whole bytes: 12 bits take 2, 24 bits take 3.
  const std::size_t width = (info.bits + 7u) / 8u;
  for (const std::int32_t s : samples) {
    const auto u = static_cast<std::uint32_t>(s);
    // Little-endian, low byte first. Bytes past the fourth are zero, as shifting a 32-bit value by
    // 32 or more is undefined.
    for (std::size_t i = 0; i < width; ++i) data.push_back(static_cast<std::uint8_t>(i < 4 ? u >> (8 * i) : 0));
  }
  return yvex_audio::write_wav(info, data);
}

Bytes pcm_frames(std::span<const std::int16_t> interleaved) {
  ByteWriter w;
  for (const std::int16_t s : interleaved) w.i16(s);
  return std::move(w).bytes();
}

std::vector<std::int16_t> sine_frames(std::uint64_t frames, double hz, double amplitude) {
  std::vector<std::int16_t> out;
  out.reserve(frames * 2);
  for (std::uint64_t i = 0; i < frames; ++i) {
    // The rate is fixed at 44100 frames a second; an amplitude of 1.0 peaks at 32767, and anything
    // louder saturates in the cast below.
    const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0);
    const auto s = yvex::saturate_cast<std::int16_t>(std::round(v));
    out.push_back(s);
    out.push_back(s);
  }
  return out;
}

std::vector<std::int16_t> counting_frames(std::uint64_t frames, std::uint64_t first) {
  std::vector<std::int16_t> out;
  out.reserve(frames * 2);
  for (std::uint64_t i = first; i < first + frames; ++i) {
    // Wraps after 32767, so frame 32769 holds 1 and -1. The value is never negative, so negating
    // it for the second channel cannot overflow.
    const auto v = static_cast<std::int16_t>(i % 32768);
    out.push_back(v);
    out.push_back(static_cast<std::int16_t>(-v));
  }
  return out;
}

Bytes vorbis_stream(std::uint32_t channels, std::uint32_t rate, std::span<const std::int16_t> interleaved) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, static_cast<long>(channels), static_cast<long>(rate), 0.4f) != 0) {
    // The encoder's C structures have no destructors, so the info is cleared by hand before the
    // throw.
    vorbis_info_clear(&vi);
    throw std::runtime_error("vorbis encoder refused the layout");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A constant serial number, so the pages do not differ between runs on its account.
  ogg_stream_init(&os, 0x59564558);
  Bytes out;
  auto put_page = [&](const ogg_page& og) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  // Flushing, rather than waiting for a full page, closes the header pages here, since Vorbis in
  // Ogg wants its audio to begin on a fresh page.
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) put_page(og);
  // Samples that do not fill a last frame are left out.
  const std::size_t frames = interleaved.size() / channels;
  std::size_t done = 0;
  bool eos = false;
  while (!eos) {
    const std::size_t n = std::min<std::size_t>(4096, frames - done);
    if (n == 0) {
      // Writing zero frames tells the encoder that the input is over, so that it drains what it
      // holds and marks the last packet.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t ch = 0; ch < channels; ++ch) {
          // Dividing by 32768 maps -32768 to exactly -1.0 and keeps 32767 just below 1.0.
          buf[ch][i] = static_cast<float>(interleaved[(done + i) * channels + ch]) / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    // One buffer may yield no block or several, as the encoder chooses its own block sizes.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      // With no packet passed here, the packets come from the bitrate calls below.
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          put_page(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Once the input is over, the loop must end even if no page carried the end mark; what is
    // still held is flushed first.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) put_page(og);
      eos = true;
    }
  }
  // Cleared in reverse order of set-up: the block depends on the encoder state, and that on the
  // info, which therefore goes last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Seven bits to a byte, the highest group first, with the top bit set on all but the last: 200
// becomes 0x81 0x48. Ten groups are enough for 64 bits.
void put_varlen(Bytes& out, std::uint64_t value) {
  std::uint8_t groups[10];
  int n = 0;
  // Runs at least once, so that zero still gives one byte.
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value && n < 10);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(groups[i] | (i ? 0x80 : 0)));
}

namespace {
void put_le32(Bytes& out, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
void put_tag(Bytes& out, std::string_view t) { out.insert(out.end(), t.begin(), t.end()); }
}  // namespace

Bytes midi_track(const std::vector<MidiEvent>& events, bool end_of_track) {
  Bytes body;
  for (const auto& e : events) {
    put_varlen(body, e.delta);
    body.insert(body.end(), e.bytes.begin(), e.bytes.end());
  }
  // A delta of zero and the end-of-track meta event; without the flag the track simply stops after
  // its last event.
  if (end_of_track) body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  return body;
}

Bytes midi_file(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks) {
  Bytes out;
  put_tag(out, "MThd");
  put_be32(out, 6);
  // These three big-endian 16-bit fields are the 6 bytes announced above.
  for (std::uint16_t v : {format, static_cast<std::uint16_t>(tracks.size()), division}) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  for (const auto& t : tracks) {
    put_tag(out, "MTrk");
    put_be32(out, static_cast<std::uint32_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

Bytes rmid_file(std::span<const std::uint8_t> smf) {
  Bytes out;
  put_tag(out, "RIFF");
  // Counts all that follows this field: the form type, the chunk's header, the data and its pad
  // byte. For 5 bytes of MIDI that is 4 + 8 + 5 + 1 = 18, while the chunk's own size stays 5.
  put_le32(out, static_cast<std::uint32_t>(4 + 8 + smf.size() + (smf.size() & 1)));
  put_tag(out, "RMID");
  put_tag(out, "data");
  put_le32(out, static_cast<std::uint32_t>(smf.size()));
  out.insert(out.end(), smf.begin(), smf.end());
  if (smf.size() & 1) out.push_back(0);
  return out;
}

// ---- the output library ----

namespace {

class FakeStream final : public yvex_audio::OutputStream {
 public:
  FakeStream(std::shared_ptr<FakeOutputState> s, std::shared_ptr<FakeStreamRecord> r) : s_(std::move(s)), r_(std::move(r)) {}
  // The record outlives the stream in the state's list. Dropping the callbacks releases what they
  // captured and keeps them from being run after the close.
  ~FakeStream() override {
    r_->closed = true;
    r_->playing = false;
    r_->data = nullptr;
    r_->error = nullptr;
  }
  yvex::Result<void, yvex::Error> play() override {
    // The error stays set in the state, so every play fails until the test clears it.
    if (s_->play_error) return yvex::err(yvex::Error(*s_->play_error));
    r_->playing = true;
    return {};
  }
  std::uint32_t period_frames() const override { return s_->period; }

 private:
  std::shared_ptr<FakeOutputState> s_;
  std::shared_ptr<FakeStreamRecord> r_;
};

class FakeOutput final : public yvex_audio::AudioOutput {
 public:
  explicit FakeOutput(std::shared_ptr<FakeOutputState> s) : s_(std::move(s)) {}
  std::vector<yvex_audio::OutputDevice> devices() override { return s_->devices; }
  std::optional<yvex_audio::OutputDevice> default_device() override { return s_->default_device; }
  yvex::Result<yvex_audio::OutputConfig, yvex::Error> default_config(const yvex_audio::OutputDevice&) override {
    return s_->default_config;
  }
  yvex::Result<std::vector<yvex_audio::OutputConfigRange>, yvex::Error> config_ranges(const yvex_audio::OutputDevice&) override {
    return s_->ranges;
  }
  yvex::Result<std::unique_ptr<yvex_audio::OutputStream>, yvex::Error> build_stream(
      const yvex_audio::OutputDevice& device, const yvex_audio::StreamConfig& config, yvex_audio::DataCallback data,
      yvex_audio::ErrorCallback error) override {
    // Refused before a record is made, so the list holds only streams that were built.
    if (s_->build_error) return yvex::err(yvex::Error(*s_->build_error));
    auto r = std::make_shared<FakeStreamRecord>(FakeStreamRecord{device, config, std::move(data), std::move(error)});
    s_->streams.push_back(r);
    return std::unique_ptr<yvex_audio::OutputStream>(std::make_unique<FakeStream>(s_, r));
  }

 private:
  std::shared_ptr<FakeOutputState> s_;
};

}  // namespace

std::shared_ptr<FakeStreamRecord> FakeOutputState::last() {
  // Newest first, passing over closed streams: after a stream is rebuilt this finds the new one,
  // and once all are closed there is none.
  for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
    if (!(*it)->closed) return *it;
  }
  return nullptr;
}

std::vector<float> FakeOutputState::pull(std::size_t frames) {
  auto s = last();
  if (!s || !s->data) return {};
  // Prefilled with a value outside the usual range of -1 to 1, so samples the callback leaves
  // unwritten stand out.
  std::vector<float> out(frames * s->config.channels, -7.0f);
  // The callback is told the number of samples, not frames: 512 frames of two channels make 1024.
  s->data(out.data(), out.size());
  return out;
}

std::shared_ptr<yvex_audio::AudioOutput> fake_audio_output(std::shared_ptr<FakeOutputState> state) {
  return std::make_shared<FakeOutput>(std::move(state));
}

// ---- the synthesizer ----

namespace {

class RecordingSynth final : public yvex_audio::Synth {
 public:
  explicit RecordingSynth(std::shared_ptr<RecordingSynthState> s) : s_(std::move(s)) {}
  void render(std::size_t k, float* left, float* right) override {
    if (s_->fatal_in_render) yvex::fatal("synthesizer broke");
    for (std::size_t i = 0; i < k; ++i) left[i] = right[i] = s_->level;
    // Logged before the count grows, so a render carries the frame it starts at: two renders of 64
    // are stamped 0 and 64.
    add({SynthCall::Kind::Render, 0, 0, 0, 0, k});
    rendered_ += k;
  }
  void midi_message(std::uint8_t channel, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) override {
    // Status bytes have their top bit set; anything lower is ignored and not logged.
    if (status < 0x80) return;
    add({SynthCall::Kind::Message, channel, status, d1, d2});
  }
  void release_all() override { add({SynthCall::Kind::ReleaseAll}); }
  void reset() override { add({SynthCall::Kind::Reset}); }
  void set_controller(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) override {
    // 0xB0 is MIDI's control change status. The kind still tells this call from the same change
    // sent through midi_message.
    add({SynthCall::Kind::Controller, channel, 0xB0, controller, value});
  }
  std::uint32_t channel_count() const override { return s_->channels; }

 private:
  void add(SynthCall c) {
    c.at_frame = rendered_;
    s_->calls.push_back(c);
  }
  std::shared_ptr<RecordingSynthState> s_;
  std::uint64_t rendered_ = 0;
};

class RecordingEngine final : public yvex_audio::SynthEngine {
 public:
  explicit RecordingEngine(std::shared_ptr<RecordingSynthState> s) : s_(std::move(s)) {}
  yvex::Result<void, yvex::Error> check(const yvex_audio::SoundFont&) override {
    if (s_->fail_check) return yvex::err(yvex::Error("not a SoundFont"));
    return {};
  }
  yvex::Result<std::unique_ptr<yvex_audio::Synth>, yvex::Error> build(std::shared_ptr<const yvex_audio::SoundFont>,
                                                                      std::uint32_t rate) override {
    // Both limits are accepted themselves; a refused rate is not added to the built rates.
    if (rate < yvex_audio::kSynthMinRate || rate > yvex_audio::kSynthMaxRate) {
      return yvex::err(yvex::Error("rate refused"));
    }
    s_->built_rates.push_back(rate);
    // Each synthesizer counts its frames from zero, but all of them append to the one shared log.
    return std::unique_ptr<yvex_audio::Synth>(std::make_unique<RecordingSynth>(s_));
  }

 private:
  std::shared_ptr<RecordingSynthState> s_;
};

}  // namespace

// Keeps the order of the calls and leaves out renders, resets and releases.
std::vector<SynthCall> RecordingSynthState::messages() const {
  std::vector<SynthCall> out;
  for (const auto& c : calls) {
    if (c.kind == SynthCall::Kind::Message || c.kind == SynthCall::Kind::Controller) out.push_back(c);
  }
  return out;
}

std::shared_ptr<yvex_audio::SynthEngine> recording_synth_engine(std::shared_ptr<RecordingSynthState> state) {
  return std::make_shared<RecordingEngine>(std::move(state));
}

}  // namespace yvex_testkit
