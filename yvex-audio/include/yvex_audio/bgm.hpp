#pragma once
// Streamed music: a decode worker fills a track chunk by chunk from lyrix.pak (Ogg Vorbis)
// or lyrix.dat (raw PCM) and installs it once four seconds are ready; the mixer reads it
// through a 16-slot ring that folds every position past the end back into the loop.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "yvex/error.hpp"
#include "yvex/result.hpp"
#include "yvex_formats/pack.hpp"

namespace yvex_core {
class GameSource;
}

namespace yvex_audio {

struct SharedMixer;

inline constexpr std::uint64_t kChunkFrames = 11025;
inline constexpr std::uint64_t kRingSlots = 16;
inline constexpr std::uint64_t kRingFrames = kChunkFrames * kRingSlots;  // 176400, four seconds
inline constexpr std::uint64_t kInstallFrames = 176400;
inline constexpr std::uint64_t kLaterReadFrames = 262144;
inline constexpr double kMusicRate = 44100.0;

struct BgmPlayData {
  std::string name;
  std::uint64_t data_offset = 0;
  std::uint64_t loop_start = 0;  // frames
  std::uint64_t loop_end = 0;    // frames: the track's length
};

// A frame is one word: the left sample in the low half, the right in the high half.
// Cells are written once by the worker and read by the mixer without a lock.
class BgmTrack {
 public:
  explicit BgmTrack(std::uint64_t total_frames);
  ~BgmTrack();
  BgmTrack(const BgmTrack&) = delete;
  BgmTrack& operator=(const BgmTrack&) = delete;

  std::uint64_t total_frames() const { return total_; }
  std::size_t cell_count() const { return cell_count_; }
  // Empty (nullptr) or the complete block.
  const std::uint32_t* cell(std::size_t i) const { return cells_[i].load(std::memory_order_acquire); }
  // A set cell keeps its block; the block offered is then dropped.
  void set_cell(std::size_t i, std::unique_ptr<std::uint32_t[]> block);
  // Silence: every padded cell shares one immutable block.
  void set_zero_cell(std::size_t i);

  std::atomic<std::uint64_t> decoded_frames{0};
  mutable std::atomic<bool> underrun{false};  // set by the mixer when it meets an empty cell

 private:
  std::uint64_t total_;
  std::size_t cell_count_;
  std::unique_ptr<std::atomic<const std::uint32_t*>[]> cells_;
};

struct BgmCursor {
  std::shared_ptr<BgmTrack> bgm_track;
  std::uint64_t loop_start = 0;
  std::array<std::uint64_t, kRingSlots> slot_base{};
  std::uint32_t next_slot = 0;
  std::uint64_t next_base = 0;
  double position = 0.0;  // ring frames, in [0, 176400) after each step
};

// The music pack as found by the first worker; `manifest` is absent when there is no usable pack.
struct BgmPackLookup {
  std::optional<yvex_formats::PackManifest> manifest;
};

struct MusicPackCache {
  std::mutex mutex;
  std::shared_ptr<const BgmPackLookup> lookup;  // empty until a worker has looked
};

struct BgmRequest {
  BgmPlayData data;
  std::shared_ptr<MusicPackCache> music_pack_cache;
  std::shared_ptr<yvex_core::GameSource> source;
  std::shared_ptr<SharedMixer> mixer;
  std::uint32_t serial = 0;
};

struct BgmInstaller {
  std::string name;
  std::chrono::steady_clock::time_point started;
  std::shared_ptr<SharedMixer> mixer;
  std::uint64_t threshold = 0;
  std::uint64_t loop_start = 0;
  std::uint32_t serial = 0;
  bool installed = false;
};

struct BgmChunkWriter {
  std::vector<std::uint32_t> buffer;
  std::shared_ptr<BgmTrack> track;
  BgmInstaller installer;
};

BgmChunkWriter new_chunk_writer(const BgmRequest& request, std::chrono::steady_clock::time_point started);

// The decode worker of one play; reports through the log.
void load_bgm_track(BgmRequest request);

bool push_frames(BgmChunkWriter& writer, std::span<const std::uint32_t> frames);
bool publish_chunk(BgmChunkWriter& writer);
void finish_track(BgmChunkWriter& writer);
// True = go on decoding.
bool on_bgm_chunk(BgmInstaller& installer, const std::shared_ptr<BgmTrack>& track, std::uint64_t decoded);
// True when the track may be finished; false when push_frames asked to stop.
yvex::Result<bool, yvex::Error> decode_vorbis_frame(std::span<const std::uint8_t> bytes, BgmChunkWriter& writer);
std::shared_ptr<const BgmPackLookup> open_music_pack(yvex_core::GameSource& source);

// Puts a track into the cursor at ring position 0 = track frame 0.
void install_bgm_track(BgmCursor& cursor, std::shared_ptr<BgmTrack> track, std::uint64_t loop_start);
// One output frame of music; step = 44100 / output rate.
std::pair<float, float> advance_bgm_cursor(BgmCursor& cursor, double step);
std::pair<float, float> fetch_bgm_frame(const BgmCursor& cursor, std::uint64_t ring_position);

}  // namespace yvex_audio
