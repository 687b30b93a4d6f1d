/*
 * Plays a MIDI file into a synthesizer in steps of one millisecond. render_midi cuts the requested
 * frames at millisecond borders, and midi_millisecond_step runs between the pieces: it applies the
 * fade, hands due events to handle_event and moves the clock on. All state sits in MidiPlayer,
 * with one cursor per track and one clock and tempo shared by all tracks. load_midi_tracks must
 * come before the rest, because it sizes the cursors that the other functions index by track
 * number.
 */
#include "yvex_audio/midi.hpp"

#include <algorithm>
#include <cstring>

#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"

namespace yvex_audio {
namespace {

// length counts the bytes read, so that callers can move their own position past the number.
struct VarLen {
  std::uint64_t value = 0;
  std::uint64_t length = 0;
};

// At most four bytes of seven bits, most significant first; nothing when the bytes end first.
std::optional<VarLen> read_varlen(const std::vector<std::uint8_t>& b, std::uint64_t pos) {
  // The bytes 0x81 0x48 give (1 << 7) | 0x48 = 200 with length 2. A fourth byte ends the number
  // even if its top bit is set.
  VarLen v;
  for (int i = 0; i < 4; ++i) {
    if (pos + v.length >= b.size()) return std::nullopt;
    const std::uint8_t byte = b[static_cast<std::size_t>(pos + v.length)];
    ++v.length;
    v.value = (v.value << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) break;
  }
  return v;
}

// Message bodies as they stand after 0xF0 and the length, closing 0xF7 included. handle_event
// resets the synthesizer when one matches in full.
constexpr std::uint8_t kGmOn[] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr std::uint8_t kGsReset[] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr std::uint8_t kXgOn[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

// N comes from the array itself; comparing lengths first keeps memcmp inside both buffers.
template <std::size_t N>
bool message_is(const std::uint8_t* data, std::uint64_t len, const std::uint8_t (&msg)[N]) {
  return len == N && std::memcmp(data, msg, N) == 0;
}

// Tempo is in microseconds per quarter note and division in ticks per quarter note. With division
// 480 and tempo 500000, 250 ms after base_tick make 250 * 480 * 1000 / 500000 = 240 ticks. A tempo
// of 0 counts as 1, which avoids dividing by zero.
std::uint64_t now_tick(const MidiPlayer& p) {
  return p.base_tick + p.elapsed_ms * p.division * 1000 / std::max<std::uint32_t>(p.tempo, 1);
}

std::uint8_t scaled_volume(std::uint8_t value, float factor) {
  return static_cast<std::uint8_t>(std::clamp(yvex::f32_to_i32(static_cast<float>(value) * factor), 0, 127));
}

// The cursor of the reading track still points at the marker event, since handle_event writes it
// back only at its end; the position behind the event is therefore passed in.
void loop_start_mark(MidiPlayer& p, std::size_t reading, std::uint64_t after_event) {
  for (std::size_t t = 0; t < p.cursors.size(); ++t) {
    auto& c = p.cursors[t];
    c.saved_tick = c.next_tick;
    c.saved_position = t == reading ? after_event : c.position;
  }
  p.loop_mark = MidiLoopMark{p.elapsed_ms, p.tempo, p.base_tick};
}

void loop_end_jump(MidiPlayer& p) {
  for (auto& c : p.cursors) {
    c.next_tick = c.saved_tick;
    c.position = c.saved_position;
  }
  // The clock goes back together with the cursors. Otherwise the restored ticks would all lie in
  // the past and the repeated events would fire at once.
  if (p.loop_mark) {
    p.elapsed_ms = p.loop_mark->elapsed_ms;
    p.tempo = p.loop_mark->tempo;
    p.base_tick = p.loop_mark->base_tick;
  }
}

// One event of track t at its cursor; every read is bounded by the track's bytes.
void handle_event(MidiPlayer& p, std::size_t t, std::uint64_t now) {
  const auto& b = *p.tracks[t];
  auto& c = p.cursors[t];
  auto end_track = [&] { c.active = false; };
  std::uint64_t pos = c.position;
  if (pos >= b.size()) return end_track();
  // Running status: an event that starts with a data byte (top bit clear) reuses the track's last
  // status byte.
  std::uint8_t status = c.running_status;
  if (b[static_cast<std::size_t>(pos)] & 0x80) status = b[static_cast<std::size_t>(pos++)];

  if (status == 0xF0) {
    const auto len = read_varlen(b, pos);
    // A successful read_varlen ends within the track, so the subtraction cannot wrap, while adding
    // a huge length to pos is avoided.
    if (!len || len->value > b.size() - (pos + len->length)) return end_track();
    pos += len->length;
    const std::uint8_t* data = b.data() + pos;
    if (message_is(data, len->value, kGmOn) || message_is(data, len->value, kGsReset) ||
        message_is(data, len->value, kXgOn)) {
      p.synth->reset();
    }
    pos += len->value;
  } else if (status == 0xFF) {
    if (pos >= b.size()) return end_track();
    const std::uint8_t type = b[static_cast<std::size_t>(pos++)];
    const auto len = read_varlen(b, pos);
    if (!len || len->value > b.size() - (pos + len->length)) return end_track();
    pos += len->length;
    if (type == 0x2F) {
      c.position = pos + len->value;
      return end_track();
    }
    if (type == 0x51) {
      // Ticks passed at the old tempo are frozen in base_tick and the milliseconds restart, so the
      // new tempo counts only from here. The bytes 07 A1 20 give 500000.
      p.base_tick = now;
      p.elapsed_ms = 0;
      // More than four bytes wrap around in 32 bits.
      std::uint32_t tempo = 0;
      for (std::uint64_t i = 0; i < len->value; ++i) tempo = (tempo << 8) | b[static_cast<std::size_t>(pos + i)];
      p.tempo = tempo;
    }
    pos += len->value;
  } else if (status < 0xF0) {
    const std::uint8_t kind = status & 0xF0;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    const std::uint64_t count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (b.size() - pos < count) return end_track();
    const std::uint8_t d1 = b[static_cast<std::size_t>(pos)];
    std::uint8_t d2 = count == 2 ? b[static_cast<std::size_t>(pos + 1)] : 0;
    pos += count;
    const std::uint8_t channel = status & 0x0F;
    if (kind == 0xB0) {
      if (d1 == 2) loop_start_mark(p, t, pos);
      if (d1 == 4) {
        loop_end_jump(p);
        // The jump rewrote this track's cursor, so the local copy is read again; the write-back
        // below would undo the jump otherwise.
        pos = c.position;
      }
      if (d1 == 7) {
        // The unscaled volume is kept, so each fade step scales from the original value instead of
        // from an already reduced one.
        p.channel_volume[channel] = d2;
        d2 = scaled_volume(d2, p.fade_factor);
      }
    }
    p.synth->midi_message(channel, kind, d1, d2);
  }
  // 0xF1..0xFE carry no data here.

  c.running_status = status;
  // The delay to the next event is read at once, so a live cursor rests on an event with its due
  // tick in next_tick. Adding to next_tick and not to now keeps late handling from piling up.
  const auto delta = read_varlen(b, pos);
  if (!delta) {
    c.position = pos;
    return end_track();
  }
  c.next_tick += delta->value;
  c.position = pos + delta->length;
}

}  // namespace

void rewind_midi(MidiPlayer& p) {
  p.fade_factor = 1.0f;
  p.fading = false;
  p.elapsed_ms = 0;
  p.base_tick = 0;
  for (std::size_t t = 0; t < p.tracks.size(); ++t) {
    auto& c = p.cursors[t];
    c = MidiTrackCursor{};
    // A track without a readable first delay is not activated.
    if (const auto delta = read_varlen(*p.tracks[t], 0)) {
      c.next_tick = delta->value;
      c.position = delta->length;
      c.active = true;
    }
  }
}

void load_midi_tracks(MidiPlayer& p, const yvex_formats::MidiFile& file) {
  p.tracks = file.tracks;
  p.cursors.assign(p.tracks.size(), MidiTrackCursor{});
  p.division = file.header.division;
  p.tempo = kStartTempo;
}

void midi_millisecond_step(MidiPlayer& p) {
  if (p.fading) {
    // A finished fade returns before events and clock, so the song stands still. This test also
    // keeps a zero fade_length out of the division below.
    if (p.fade_elapsed >= p.fade_length) {
      p.fade_factor = 0.0f;
      return;
    }
    p.fade_factor = 1.0f - static_cast<float>(p.fade_elapsed) / static_cast<float>(p.fade_length);
    // Volume is sent only when the fade crosses one of 128 levels: over 1280 ms that is about
    // every tenth step.
    const std::uint32_t level = yvex::f32_to_u32(p.fade_factor * 128.0f);
    if (level != p.fade_level) {
      const std::uint32_t channels = std::min<std::uint32_t>(16, p.synth->channel_count());
      for (std::uint32_t k = 0; k < channels; ++k) {
        p.synth->set_controller(static_cast<std::uint8_t>(k), 7, scaled_volume(p.channel_volume[k], p.fade_factor));
      }
      p.fade_level = level;
    }
    p.fade_elapsed += 1;
  }
  std::uint64_t now = now_tick(p);
  bool any_active = false;
  std::uint32_t events = 0;
  for (std::size_t t = 0; t < p.tracks.size(); ++t) {
    // Taken before the track's events run, so a track that ends in this step still counts and the
    // rewind waits for the next step.
    any_active = any_active || p.cursors[t].active;
    // The event budget is shared by all tracks and bounds loops that take no time. Events left
    // over stay due for the next step.
    while (p.cursors[t].active && p.cursors[t].next_tick <= now && events < kMaxEventsPerStep) {
      handle_event(p, t, now);
      ++events;
      // A tempo change or loop jump moves the clock, so the tick is worked out again after each
      // event.
      now = now_tick(p);
    }
  }
  p.elapsed_ms += 1;
  if (!any_active) rewind_midi(p);
}

void render_midi(MidiPlayer& p, std::size_t n) {
  if (!p.synth || p.synth_rate == 0) yvex::fatal("midi: render without a synthesizer");
  p.left.resize(n);
  p.right.resize(n);
  std::size_t done = 0;
  while (done < n) {
    // clock counts frames times 1000, and a millisecond is over when it reaches synth_rate. At
    // 44100 Hz the first piece has 45 frames and leaves 45000 - 44100 = 900 over, so the next has
    // 44; the average stays at 44.1. The remainder survives between calls, so n may be any size.
    const std::uint64_t rest = p.synth_rate - p.clock;
    const std::size_t k = static_cast<std::size_t>(
        std::clamp<std::uint64_t>((rest + 999) / 1000, 1, static_cast<std::uint64_t>(n - done)));
    p.synth->render(k, p.left.data() + done, p.right.data() + done);
    done += k;
    p.clock += std::uint64_t{k} * 1000;
    if (p.clock >= p.synth_rate) {
      p.clock -= p.synth_rate;
      // While paused the synthesizer still renders, so sounding notes can die away, but no event
      // is read.
      if (p.playing) midi_millisecond_step(p);
    }
  }
}

}  // namespace yvex_audio
