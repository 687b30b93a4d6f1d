/*
 * Loads a song in the background of playback and reads it back as a looping stream. load_bgm_track
 * takes the song from the music pack or the plain archive, and both routes feed push_frames, which
 * cuts the frames into chunks and publishes them in a BgmTrack. Once enough is decoded,
 * on_bgm_chunk installs the track in the mixer's cursor, provided the request's serial is still
 * the current one. From then on the mixer pulls frames through advance_bgm_cursor while the loader
 * fills the cells behind it. The mixer lock guards the cursor and serial, while the cells are
 * atomic.
 */
#include "yvex_audio/bgm.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex/text.hpp"
#include "yvex_audio/audio.hpp"
#include "yvex_audio/vorbis.hpp"
#include "yvex_core/content.hpp"

namespace yvex_audio {
namespace {

constexpr const char* kAudio = "yvex_audio::audio";
constexpr const char* kBgm = "yvex_audio::bgm";
constexpr std::string_view kPackName = "lyrix.pak";
constexpr std::string_view kArchiveName = "lyrix.dat";

// One silent block is shared by the cells of all tracks. It is not heap memory, so the BgmTrack
// destructor has to tell it apart.
const std::array<std::uint32_t, kChunkFrames> kZeroBlock{};

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Turns the polled read into a blocking one, so it belongs on a loading thread and not in the
// output callback.
yvex::Result<std::vector<std::uint8_t>, yvex::Error> read_range(yvex_core::GameSource& source, std::string_view name,
                                                                std::uint64_t offset, std::uint64_t length) {
  auto op = yvex_core::read_source_range(source, name, offset, length);
  for (;;) {
    if (auto r = op->poll()) return std::move(*r);
    std::this_thread::yield();
  }
}

// A frame is two little-endian 16-bit samples, left in the low half: bytes 01 00 02 00 give
// 0x00020001, left 1 and right 2.
std::uint32_t frame_word(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Starts at the last byte so that the first ends up lowest: 34 12 gives 0x1234. The caller makes
// sure that at + n stays within b.
std::uint64_t le_bytes(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// A lookup without a manifest records that the search was made and found nothing, whereas a null
// pointer in the cache means nobody has looked yet.
std::shared_ptr<const BgmPackLookup> no_pack() { return std::make_shared<const BgmPackLookup>(); }

// Checks the fixed header before trusting its length and offset for the second read. A valid pack
// of another kind is refused as well.
yvex::Result<yvex_formats::PackManifest, yvex::Error> read_music_pack(yvex_core::GameSource& source) {
  YVEX_TRY(const auto header, read_range(source, kPackName, 0, 32));
  if (header.size() < 32 || !std::equal(header.begin(), header.begin() + 4, "ZOPU")) {
    return yvex::err(yvex::Error::from(yvex_formats::PackError::not_pack()));
  }
  const std::uint32_t version = static_cast<std::uint32_t>(le_bytes(header, 4, 4));
  if (version != 1) return yvex::err(yvex::Error::from(yvex_formats::PackError::bad_version(version)));
  const std::uint64_t length = le_bytes(header, 12, 4);
  const std::uint64_t offset = le_bytes(header, 16, 8);
  YVEX_TRY(const auto manifest, read_range(source, kPackName, offset, length));
  auto parsed = yvex_formats::parse_pack_manifest(header, manifest);
  if (!parsed.ok()) return yvex::err(yvex::Error::from(parsed.error()));
  if (parsed.value().kind != static_cast<std::uint8_t>(yvex_formats::PackKind::Music)) {
    return yvex::err(yvex::Error(fmt::format("{}: not a BGM pack", kPackName)));
  }
  return std::move(parsed).value();
}

// The pack is opened once and the answer, even a negative one, is kept for later songs.
std::shared_ptr<const BgmPackLookup> take_music_pack(const BgmRequest& r) {
  {
    std::lock_guard lock(r.music_pack_cache->mutex);
    if (r.music_pack_cache->lookup) return r.music_pack_cache->lookup;
  }
  // Opening reads files, so the lock is released meanwhile. Two loaders may both get here, and the
  // second test below makes both use the result stored first.
  auto found = open_music_pack(*r.source);
  std::lock_guard lock(r.music_pack_cache->mutex);
  if (!r.music_pack_cache->lookup) r.music_pack_cache->lookup = std::move(found);
  return r.music_pack_cache->lookup;
}

yvex::Result<void, yvex::Error> decode_from_pack(const yvex_formats::PackManifest& pack, yvex_core::GameSource& source,
                                                 const std::string& name, BgmChunkWriter& w) {
  // The entry names are compared as they stand, so a match needs them in lower case in the
  // manifest.
  const std::string key = yvex::ascii_lower(name);
  const auto entry = std::find_if(pack.entries.begin(), pack.entries.end(), [&](const auto& e) { return e.name == key; });
  if (entry == pack.entries.end()) return yvex::err(yvex::Error(fmt::format("{} not in {}", name, kPackName)));
  const std::uint64_t total = w.track->total_frames();
  // A wrong length is only warned about, because push_frames cuts off what is too long and
  // finish_track pads what is too short.
  if (entry->length != total * 4) {
    YVEX_LOG(Warn, kBgm, "{} {}: {} PCM bytes, lyrix.fmt loop_end·4 = {}", kPackName, name, entry->length, total * 4);
  }
  const auto& frame = pack.frames[entry->frame];
  YVEX_TRY(const auto bytes, read_range(source, kPackName, frame.offset, frame.stored_size));
  YVEX_TRY(const bool finished, decode_vorbis_frame(bytes, w));
  // When finished is false the song was replaced, and padding it would be wasted work.
  if (finished) finish_track(w);
  return {};
}

yvex::Result<void, yvex::Error> read_music_archive(yvex_core::GameSource& source, const BgmPlayData& data,
                                                   BgmChunkWriter& w) {
  const std::uint64_t total = w.track->total_frames();
  std::vector<std::uint32_t> frames;
  for (std::uint64_t done = 0; done < total;) {
    // The first read is sized to the install threshold, so playback can begin before the larger
    // part of the song is read.
    const std::uint64_t n = std::min(total - done, done == 0 ? kInstallFrames : kLaterReadFrames);
    YVEX_TRY(const auto bytes, read_range(source, kArchiveName, data.data_offset + done * 4, n * 4));
    const std::size_t count = std::min<std::size_t>(bytes.size() / 4, static_cast<std::size_t>(n));
    frames.resize(count);
    for (std::size_t i = 0; i < count; ++i) frames[i] = frame_word(bytes.data() + 4 * i);
    // False means that a newer request has taken over. The track is left incomplete, which
    // load_bgm_track recognises by its frame count.
    if (count > 0 && !push_frames(w, frames)) return {};
    done += n;
  }
  finish_track(w);
  return {};
}

// Serves tracks with no frames: they publish no chunk, so on_bgm_chunk never runs for them. The
// serial is compared under the lock so that a newer song is not overwritten.
void install_if_current(BgmInstaller& in, const std::shared_ptr<BgmTrack>& track) {
  std::lock_guard lock(in.mixer->mutex);
  if (in.mixer->state.play_serial == in.serial) install_bgm_track(in.mixer->state.bgm_cursor, track, in.loop_start);
}

}  // namespace

// The cell count rounds up: with chunks of 100 frames, 250 frames need three cells. A null cell
// means not decoded yet.
BgmTrack::BgmTrack(std::uint64_t total_frames)
    : total_(total_frames),
      cell_count_(static_cast<std::size_t>((total_frames + kChunkFrames - 1) / kChunkFrames)),
      cells_(std::make_unique<std::atomic<const std::uint32_t*>[]>(cell_count_)) {
  for (std::size_t i = 0; i < cell_count_; ++i) cells_[i].store(nullptr, std::memory_order_relaxed);
}

BgmTrack::~BgmTrack() {
  for (std::size_t i = 0; i < cell_count_; ++i) {
    const std::uint32_t* p = cells_[i].load(std::memory_order_acquire);
    if (p != kZeroBlock.data()) delete[] p;
  }
}

// Fills a cell at most once, and if it is already taken the block is freed on return. Release
// ordering makes the samples visible before the pointer, since the mixer reads cells while the
// loader writes.
void BgmTrack::set_cell(std::size_t i, std::unique_ptr<std::uint32_t[]> block) {
  const std::uint32_t* expected = nullptr;
  if (cells_[i].compare_exchange_strong(expected, block.get(), std::memory_order_release, std::memory_order_relaxed)) {
    block.release();
  }
}

void BgmTrack::set_zero_cell(std::size_t i) {
  const std::uint32_t* expected = nullptr;
  cells_[i].compare_exchange_strong(expected, kZeroBlock.data(), std::memory_order_release, std::memory_order_relaxed);
}

BgmChunkWriter new_chunk_writer(const BgmRequest& r, Clock::time_point started) {
  BgmChunkWriter w;
  w.buffer.reserve(kChunkFrames);
  w.track = std::make_shared<BgmTrack>(r.data.loop_end);
  // The threshold is capped at the song's length, otherwise a song shorter than kInstallFrames
  // would never reach it.
  w.installer = BgmInstaller{r.data.name, started, r.mixer, std::min(r.data.loop_end, kInstallFrames),
                             r.data.loop_start, r.serial, false};
  return w;
}

// Expects a full buffer, or one that ends exactly at the track's end. That keeps decoded at a
// multiple of kChunkFrames, so the division gives the right cell. Returns false when loading
// should stop.
bool publish_chunk(BgmChunkWriter& w) {
  auto block = std::make_unique<std::uint32_t[]>(w.buffer.size());
  std::copy(w.buffer.begin(), w.buffer.end(), block.get());
  const std::uint64_t len = w.buffer.size();
  w.buffer.clear();
  const std::uint64_t decoded = w.track->decoded_frames.load();
  w.track->set_cell(static_cast<std::size_t>(decoded / kChunkFrames), std::move(block));
  // The count rises only after the cell is filled, so it never covers frames that cannot be read.
  w.track->decoded_frames.store(decoded + len);
  return on_bgm_chunk(w.installer, w.track, decoded + len);
}

// Frames past the track's end are dropped. With chunks of 4 and a total of 10, pushing 12 frames
// publishes 4, 4 and 2 and ignores the last two. False means stop loading.
bool push_frames(BgmChunkWriter& w, std::span<const std::uint32_t> frames) {
  const std::uint64_t total = w.track->total_frames();
  while (!frames.empty()) {
    const std::uint64_t decoded = w.track->decoded_frames.load();
    if (decoded + w.buffer.size() == total) return true;
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>({frames.size(), kChunkFrames - w.buffer.size(), total - decoded - w.buffer.size()}));
    w.buffer.insert(w.buffer.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(take));
    frames = frames.subspan(take);
    if (w.buffer.size() == kChunkFrames || decoded + w.buffer.size() == total) {
      if (!publish_chunk(w)) return false;
    }
  }
  return true;
}

// Brings the count up to the full length unless the song is replaced on the way. With chunks of 4,
// a total of 10 and 5 frames decoded, the open chunk is padded to reach 8 and a shared silent cell
// covers the last two.
void finish_track(BgmChunkWriter& w) {
  auto& t = *w.track;
  const std::uint64_t total = t.total_frames();
  const std::uint64_t have = t.decoded_frames.load() + w.buffer.size();
  if (have == total) {
    if (!w.buffer.empty()) publish_chunk(w);
    return;
  }
  YVEX_LOG(Warn, kBgm, "bgm: decoded {} frames, padding to {}", have, total);
  // The partly filled chunk gets real zero frames; every whole chunk after it shares one
  // silent block, so a bad length costs no memory.
  if (!w.buffer.empty()) {
    const std::uint64_t decoded = t.decoded_frames.load();
    const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames, total - decoded));
    w.buffer.resize(fill, 0);
    if (!publish_chunk(w)) return;
  }
  while (t.decoded_frames.load() < total) {
    const std::uint64_t decoded = t.decoded_frames.load();
    t.set_zero_cell(static_cast<std::size_t>(decoded / kChunkFrames));
    const std::uint64_t now = decoded + std::min(kChunkFrames, total - decoded);
    t.decoded_frames.store(now);
    // Padding also goes through on_bgm_chunk, so a track that decoded too little still reaches its
    // threshold and gets installed.
    if (!on_bgm_chunk(w.installer, w.track, now)) return;
  }
}

// The return value tells the loader whether to go on. The writer holds one reference and the
// cursor another after the install, so a count of 1 means the cursor has moved to another track.
bool on_bgm_chunk(BgmInstaller& in, const std::shared_ptr<BgmTrack>& track, std::uint64_t decoded) {
  // Once installed, a track is decoded to its end while something can still hear it.
  if (in.installed) return track.use_count() > 1;
  std::lock_guard lock(in.mixer->mutex);
  auto& s = in.mixer->state;
  // Comparing and installing under one lock leaves no gap in which a newer request could change
  // the serial.
  const bool matched = s.play_serial == in.serial;
  if (decoded >= in.threshold && matched) {
    install_bgm_track(s.bgm_cursor, track, in.loop_start);
    in.installed = true;
    YVEX_LOG(Info, kAudio, "bgm {}: first {} frames after {:.1f} ms, playing", in.name, decoded, ms_since(in.started));
  }
  return matched;
}

// True means the stream ended or the track is full, false that the song was replaced. A stream
// that ends early is not an error, since the caller pads it.
yvex::Result<bool, yvex::Error> decode_vorbis_frame(std::span<const std::uint8_t> bytes, BgmChunkWriter& w) {
  YVEX_TRY(auto decoder, open_vorbis(bytes));
  if (decoder->channels() != 2 || decoder->rate() != 44100) {
    return yvex::err(yvex::Error(
        fmt::format("Vorbis stream is {} ch / {} Hz, not 2 / 44100", decoder->channels(), decoder->rate())));
  }
  // 8192 samples are 4096 stereo frames, so the two array sizes must change together.
  std::array<std::int16_t, 8192> samples{};
  std::array<std::uint32_t, 4096> frames{};
  const std::uint64_t total = w.track->total_frames();
  while (w.track->decoded_frames.load() + w.buffer.size() < total) {
    YVEX_TRY(const auto got, decoder->read(samples));
    if (got.empty()) break;
    const std::size_t count = got.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
      // The cast to unsigned stops a negative left sample from spreading its sign into the right
      // half: left -1 and right 1 give 0x0001FFFF.
      frames[i] = static_cast<std::uint16_t>(got[2 * i]) | (std::uint32_t{static_cast<std::uint16_t>(got[2 * i + 1])} << 16);
    }
    if (!push_frames(w, std::span<const std::uint32_t>(frames.data(), count))) return false;
  }
  return true;
}

// Never returns null: a missing or unreadable pack becomes an empty lookup, which sends
// load_bgm_track to lyrix.dat.
std::shared_ptr<const BgmPackLookup> open_music_pack(yvex_core::GameSource& source) {
  const auto names = source.list_names();
  const bool listed = std::any_of(names.begin(), names.end(), [](const std::string& n) {
    return n.size() == kPackName.size() && yvex::ascii_lower(n) == kPackName;
  });
  if (!listed) return no_pack();
  auto manifest = read_music_pack(source);
  if (!manifest.ok()) {
    YVEX_LOG(Warn, kBgm, "{}: {:#}; using lyrix.dat", kPackName, manifest.error());
    return no_pack();
  }
  return std::make_shared<const BgmPackLookup>(BgmPackLookup{std::move(manifest).value()});
}

void load_bgm_track(BgmRequest r) {
  const auto started = Clock::now();
  const auto pack = take_music_pack(r);
  BgmChunkWriter w = new_chunk_writer(r, started);
  const auto result = pack->manifest ? decode_from_pack(*pack->manifest, *r.source, r.data.name, w)
                                     : read_music_archive(*r.source, r.data, w);
  if (!result.ok()) {
    YVEX_LOG(Warn, kAudio, "bgm {}: {:#}", r.data.name, result.error());
    return;
  }
  const std::uint64_t total = w.track->total_frames(), decoded = w.track->decoded_frames.load();
  // Both decoders pad a short song to its full length, so a lower count without an error means
  // that loading was given up.
  if (decoded != total) {
    YVEX_LOG(Info, kBgm, "bgm {}: decode stopped at {} / {} frames (replaced)", r.data.name, decoded, total);
    return;
  }
  if (total == 0) install_if_current(w.installer, w.track);
  YVEX_LOG(Info, kBgm, "bgm {}: all {} frames after {:.1f} ms{}", r.data.name, total, ms_since(started),
           w.track->underrun.load() ? " (underrun: played before decoded)" : "");
}

// Resets the cursor's ring, in which each slot names the song frame where its chunk begins. Slot 0
// is the first to be refilled, with the stretch just after the ring. The shown callers hold the
// mixer lock.
void install_bgm_track(BgmCursor& c, std::shared_ptr<BgmTrack> track, std::uint64_t loop_start) {
  c.bgm_track = std::move(track);
  c.loop_start = loop_start;
  for (std::uint64_t k = 0; k < kRingSlots; ++k) c.slot_base[k] = k * kChunkFrames;
  c.next_slot = 0;
  c.next_base = kRingFrames;
  c.position = 0.0;
}

// Maps a ring position to a song frame, then to a cell. The track must have at least one frame.
std::pair<float, float> fetch_bgm_frame(const BgmCursor& c, std::uint64_t p) {
  const BgmTrack& t = *c.bgm_track;
  const std::uint64_t total = t.total_frames();
  p %= kRingFrames;
  std::uint64_t frame = c.slot_base[p / kChunkFrames] + p % kChunkFrames;
  if (frame >= total) {
    // Frames past the end fold into the loop: with a total of 100 and a loop start of 40, frame
    // 130 becomes 40 + 30 % 60 = 70. The clamp keeps the divisor at 1 or more, so a loop start
    // beyond the end repeats the last frame.
    const std::uint64_t ls = std::min(c.loop_start, total - 1);
    frame = ls + (frame - total) % (total - ls);
  }
  const std::uint32_t* cell = t.cell(static_cast<std::size_t>(frame / kChunkFrames));
  // Playback has overtaken the loader. The frame is silent and the flag ends up in
  // load_bgm_track's last log line, while the cursor moves on.
  if (!cell) {
    t.underrun.store(true, std::memory_order_relaxed);
    return {0.0f, 0.0f};
  }
  const std::uint32_t v = cell[frame % kChunkFrames];
  // This is 1 / 32768, which maps 16-bit samples to the range from -1 to just under 1.
  constexpr float kScale = 0.000030517578125f;
  return {static_cast<float>(static_cast<std::int16_t>(v & 0xFFFF)) * kScale,
          static_cast<float>(static_cast<std::int16_t>(v >> 16)) * kScale};
}

// Blends two neighbouring frames: position 10.25 gives three quarters of frame 10 and one quarter
// of frame 11. Both are fetched before the ring changes, because the refill below may overwrite
// the slot they come from.
std::pair<float, float> advance_bgm_cursor(BgmCursor& c, double step) {
  const double v = c.position;
  const auto w = yvex::saturate_cast<std::uint64_t>(v);
  const auto a = fetch_bgm_frame(c, w);
  const auto b = fetch_bgm_frame(c, w + 1);
  double g = v + step;
  c.position = g;
  const auto fg = yvex::saturate_cast<std::uint64_t>(std::floor(g));
  // On entering a new slot, the one just left receives the next stretch of the song. After the
  // first crossing slot 0 starts at kRingFrames and slot 1 is next in line.
  if (fg / kChunkFrames != w / kChunkFrames) {
    const std::uint64_t s = (fg / kChunkFrames) % kRingSlots;
    // The slot now being entered must not be refilled, or its chunk would be skipped.
    if (s != c.next_slot) {
      c.slot_base[c.next_slot] = c.next_base;
      c.next_base += kChunkFrames;
      c.next_slot = static_cast<std::uint32_t>((c.next_slot + 1) % kRingSlots);
    }
  }
  // The position wraps while next_base keeps growing, so the fraction stays precise however long
  // the song loops.
  if (g >= static_cast<double>(kRingFrames)) c.position = g - static_cast<double>(kRingFrames);
  const float t = static_cast<float>(v - static_cast<double>(w));
  return {a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
}

}  // namespace yvex_audio
