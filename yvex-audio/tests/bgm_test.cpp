/*
 * Checks the music track from the play command to the samples heard. A worker decodes PCM from
 * lyrix.dat or Vorbis from lyrix.pak in chunks, installs the track in the mixer's cursor once
 * enough is there, and goes on filling it while the mixer reads. The play serial in the mixer
 * state ties a worker to its play, so a replaced one can tell that it should stop. Most tests use
 * frames that hold their own index, so a wrong position shows up as a wrong number.
 */
#include <gtest/gtest.h>

#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/pack_writer.hpp>

#include "rig.hpp"

namespace audio_test {
namespace {

using yvex_core::BgmCommand;

// This is 1/32768, the step between two 16-bit samples once they are scaled to floats.
constexpr float kScale = 0.000030517578125f;

// A synchronous rig whose lyrix.dat holds counting frames: each frame tells its own index.
struct MusicRig : Rig {
  explicit MusicRig(std::uint64_t frames) {
    // With this set a play has finished loading when the command returns, so the tests can look at
    // the track at once.
    backend->synchronous = true;
    backend->stream_started = true;
    folder->put("lyrix.dat", yvex_testkit::pcm_frames(yvex_testkit::counting_frames(frames)));
  }
  // The frame index each output frame played (left sample), at a step of 1.
  std::vector<std::int64_t> played(std::size_t frames) {
    auto b = mix(frames);
    std::vector<std::int64_t> out;
    // Dividing by the scale gives back the 16-bit left sample. It equals the frame index only
    // below 32768 and at full gain.
    for (std::size_t i = 0; i < frames; ++i) out.push_back(std::llround(b[2 * i] / kScale));
    return out;
  }
};

std::int64_t expected_frame(std::uint64_t i, std::uint64_t total, std::uint64_t loop_start) {
  if (i < total) return static_cast<std::int64_t>(i);
  // Limiting the loop start to the last frame keeps the divisor below at 1 or more. For total
  // 20000 and loop start 12345 a lap has 7655 frames, so output frame 20000 plays 12345 and frame
  // 27655 plays 12345 again. The total itself must not be 0.
  const std::uint64_t ls = std::min(loop_start, total - 1);
  return static_cast<std::int64_t>(ls + (i - total) % (total - ls));
}

TEST(StreamedMusic, APlayInSynchronousModeReturnsInstalledAndLoopsOverManyLaps) {
  // The total stays below 32768, so no two frames carry the same number.
  constexpr std::uint64_t kTotal = 20000, kLoop = 12345;
  MusicRig rig(kTotal);
  yvex_testkit::LogCapture log;
  rig.bgm(play("th_01.wav", 0, kLoop, kTotal));
  ASSERT_TRUE(rig.state().bgm_cursor.bgm_track);
  EXPECT_TRUE(log.has("yvex_audio::audio: bgm th_01.wav: first 20000 frames after"));
  EXPECT_TRUE(log.has("yvex_audio::bgm: bgm th_01.wav: all 20000 frames after"));
  // Past the ring's four seconds several times, and around the loop many times.
  const std::size_t n = 400000;
  const auto got = rig.played(n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(got[i], expected_frame(i, kTotal, kLoop)) << i;
  }
}

// A start of 500 in a track of 100 frames becomes 99, a loop of a single frame.
TEST(StreamedMusic, ALoopStartAtOrPastTheEndLoopsTheLastFrame) {
  MusicRig rig(100);
  rig.bgm(play("t", 0, 500, 100));
  const auto got = rig.played(104);
  EXPECT_EQ(got[99], 99);
  EXPECT_EQ(got[100], 99);
  EXPECT_EQ(got[103], 99);
}

TEST(StreamedMusic, At48000HzFramesAreBlended) {
  MusicRig rig(1000);
  rig.state().output_rate = 48000.0;
  rig.bgm(play("t", 0, 0, 1000));
  auto b = rig.mix(3);
  // The step is 44100 / 48000 = 0.91875. Output frame 1 lies between source frames 0 and 1, whose
  // left samples are 0 and 1, so it becomes 0.91875 steps; the right side counts downwards.
  EXPECT_DOUBLE_EQ(rig.state().bgm_cursor.position, 3 * 0.91875);
  EXPECT_FLOAT_EQ(b[0], 0.0f);
  EXPECT_FLOAT_EQ(b[2], 0.91875f * kScale);
  EXPECT_FLOAT_EQ(b[3], -0.91875f * kScale);
}

TEST(StreamedMusic, GainAndCommands) {
  MusicRig rig(300000);
  rig.bgm(play("t", 0, 0, 300000));
  rig.bgm({BgmCommand::Volume{-2000}});
  rig.mix(10);
  // Ten frames have been played, so the next one holds 10, lowered by 20 dB to a tenth.
  EXPECT_FLOAT_EQ(rig.mix(1)[0], 10 * kScale * 0.1f);
  rig.bgm({BgmCommand::Volume{-10000}});
  EXPECT_EQ(rig.state().bgm_gain, 0.0f);
  rig.bgm({BgmCommand::Volume{0}});
  rig.bgm({BgmCommand::SetPaused{true}});
  EXPECT_EQ(rig.mix(2), std::vector<float>(4, 0.0f));
  rig.bgm({BgmCommand::SetPaused{false}});
  // Frame 11 follows frame 10 directly: a paused mix gives silence without moving the position.
  EXPECT_EQ(rig.played(1)[0], 11);
  rig.bgm({BgmCommand::Stop{}});
  EXPECT_FALSE(rig.state().bgm_cursor.bgm_track);
  // The play and the stop each raised the serial; volume and pause commands leave it alone, as
  // they must not end a running worker.
  EXPECT_EQ(rig.state().play_serial, 2u);
}

TEST(StreamedMusic, HaltThenResumeStartsAtWhatSlotZeroMaps) {
  MusicRig rig(600000);
  rig.bgm(play("t", 0, 0, 600000));
  rig.played(5 * 44100);
  rig.bgm({BgmCommand::Halt{}});
  // Halt sets the position back to 0 but does not map the ring's slots anew, so the resume below
  // starts with later music and not with the beginning of the track.
  EXPECT_EQ(rig.state().bgm_cursor.position, 0.0);
  rig.bgm({BgmCommand::SetPaused{false}});
  const auto base = rig.state().bgm_cursor.slot_base[0];
  // Leaving a slot maps it to the frames one ring further on. Slot 0 was left near the start and
  // again in the second lap, which gives two rings.
  EXPECT_EQ(base, 2 * kRingFrames);  // slot 0 was left twice in five seconds
  EXPECT_EQ(rig.played(1)[0], static_cast<std::int64_t>(base % 32768));
}

TEST(StreamedMusic, ATrackOfLengthZeroInstallsSilence) {
  MusicRig rig(10);
  yvex_testkit::LogCapture log;
  rig.bgm(play("empty", 0, 0, 0));
  EXPECT_TRUE(rig.state().bgm_cursor.bgm_track);
  EXPECT_TRUE(log.has("bgm empty: all 0 frames after"));
  // The track counts as fully loaded and is installed, but has no frame to read, so the output is
  // silent.
  EXPECT_EQ(rig.mix(2), std::vector<float>(4, 0.0f));
}

TEST(StreamedMusic, AShortArchiveIsPaddedWithOneSharedSilentBlock) {
  MusicRig rig(1000);
  yvex_testkit::LogCapture log;
  // 2^30 frames from a table entry: 4 GiB if each silent chunk were its own.
  const std::uint32_t huge = 1u << 30;
  rig.bgm(play("t", 0, 0, huge));
  EXPECT_TRUE(log.has(fmt::format("bgm: decoded 1000 frames, padding to {}", huge)));
  const auto& track = *rig.state().bgm_cursor.bgm_track;
  // The padding counts as decoded, so the mixer does not take it for an underrun.
  EXPECT_EQ(track.decoded_frames.load(), huge);
  // The silent cells hold the same pointer; only the cell with the 1000 real frames differs.
  EXPECT_EQ(track.cell(5), track.cell(track.cell_count() - 1));
  EXPECT_NE(track.cell(0), track.cell(5));
  EXPECT_EQ(rig.played(1002)[1001], 0);
}

TEST(StreamedMusic, AReadPastTheArchiveEndFailsThePlay) {
  Rig rig;
  rig.backend->synchronous = true;
  // A source that refuses ranges beyond the file, as the folder source does.
  struct Exact : yvex_testkit::MemoryFolder {
    std::unique_ptr<yvex_core::SourceRead> read(std::string_view path, yvex_core::ReadRange range) override {
      // The limit matches the 400 bytes stored below, which are 100 frames, while the play asks
      // for 1000. Reading a name that does not exist produces the error, in contrast to the short
      // read that is padded in the test above.
      if (range.offset && *range.offset + range.length > 400) {
        return MemoryFolder::read("missing file", range);
      }
      return MemoryFolder::read(path, range);
    }
  };
  auto exact = std::make_shared<Exact>();
  exact->put("lyrix.dat", Bytes(400, 1));
  rig.backend->source = exact;
  yvex_testkit::LogCapture log("warn");
  rig.bgm(play("t", 0, 0, 1000));
  EXPECT_TRUE(log.has("yvex_audio::audio: bgm t: missing file: no such file"));
  EXPECT_FALSE(rig.state().bgm_cursor.bgm_track);
}

TEST(StreamedMusic, ASupersededWorkerStopsAtItsNextChunk) {
  Rig rig;
  rig.folder->put("lyrix.dat", yvex_testkit::pcm_frames(yvex_testkit::counting_frames(400000)));
  // The request below carries serial 1, so it is already out of date. The worker notices this
  // after its first chunk of 11025 frames and installs nothing.
  rig.state().play_serial = 2;
  yvex_testkit::LogCapture log;
  load_bgm_track(BgmRequest{{"old", 0, 0, 400000}, rig.backend->music_pack_cache, rig.folder, rig.backend->mixer, 1});
  EXPECT_TRUE(log.has("yvex_audio::bgm: bgm old: decode stopped at 11025 / 400000 frames (replaced)"));
  EXPECT_FALSE(rig.state().bgm_cursor.bgm_track);
}

TEST(StreamedMusic, AnInstalledWorkerNobodyHearsStops) {
  Rig rig;
  BgmRequest request{{"t", 0, 0, 400000}, rig.backend->music_pack_cache, rig.folder, rig.backend->mixer, 0};
  auto w = new_chunk_writer(request, std::chrono::steady_clock::now());
  // Each value packs both 16-bit samples of a stereo frame.
  const std::vector<std::uint32_t> frames(kInstallFrames, 0x00010001u);
  ASSERT_TRUE(push_frames(w, frames));
  EXPECT_TRUE(w.installer.installed);
  EXPECT_EQ(rig.state().bgm_cursor.bgm_track, w.track);
  ASSERT_TRUE(push_frames(w, std::span(frames).first(kChunkFrames)));
  rig.bgm({BgmCommand::Stop{}});
  // Before the stop the same call returned true. Once the cursor no longer holds the track, the
  // writer tells its caller to end the decoding.
  EXPECT_FALSE(push_frames(w, std::span(frames).first(kChunkFrames)));
}

TEST(StreamedMusic, UnderrunsPlaySilenceAndAreReported) {
  Rig rig;
  BgmRequest request{{"t", 0, 0, 30000}, rig.backend->music_pack_cache, rig.folder, rig.backend->mixer, 0};
  auto w = new_chunk_writer(request, std::chrono::steady_clock::now());
  // Installing by hand skips the wait for enough decoded frames, so the mixer can overtake the
  // writer.
  install_bgm_track(rig.state().bgm_cursor, w.track, 0);
  const std::vector<std::uint32_t> frames(kChunkFrames, 0x40004000u);
  push_frames(w, frames);
  auto b = rig.mix(kChunkFrames + 2);
  EXPECT_FLOAT_EQ(b[0], 0.5f);
  // This is the left sample of the second frame past the only chunk written.
  EXPECT_EQ(b[2 * kChunkFrames + 2], 0.0f);
  EXPECT_TRUE(w.track->underrun.load());
}

// ---- lyrix.pak ----

Bytes music_pack(const std::vector<std::pair<std::string, Bytes>>& streams, std::uint32_t kind = 2) {
  std::vector<yvex_testkit::PackFileInput> files;
  for (const auto& [name, bytes] : streams) files.push_back({name, bytes});
  auto spec = yvex_testkit::pack_spec(files, 1, 2);
  spec.kind = kind;
  if (kind == 2) spec.trailer.assign(56, 0);
  return yvex_testkit::write_pack(spec);
}

TEST(MusicPack, VorbisTracksDecodeAndNamesMatchInAnyCase) {
  const auto pcm = yvex_testkit::sine_frames(30000, 441.0);
  Rig rig;
  rig.backend->synchronous = true;
  rig.folder->put("LYRIX.PAK", music_pack({{"th_01.wav", yvex_testkit::vorbis_stream(2, 44100, pcm)}}));
  yvex_testkit::LogCapture log;
  rig.bgm(play("TH_01.WAV", 0, 0, 30000));
  ASSERT_TRUE(rig.state().bgm_cursor.bgm_track) << fmt::format("{}", fmt::join(log.messages(), "\n"));
  EXPECT_TRUE(log.has("yvex_audio::bgm: lyrix.pak TH_01.WAV: "));  // the entry holds Vorbis bytes, not PCM
  auto b = rig.mix(30000);
  // Lossy, but close to the sine it was made from.
  double err = 0;
  // Vorbis does not restore samples exactly, so the largest difference is limited instead of
  // comparing values.
  for (std::size_t i = 0; i < 30000; ++i) err = std::max(err, std::abs(b[2 * i] - pcm[2 * i] / 32768.0));
  EXPECT_LT(err, 0.05);
}

TEST(MusicPack, AShortVorbisStreamIsPadded) {
  Rig rig;
  rig.backend->synchronous = true;
  rig.folder->put("lyrix.pak", music_pack({{"t", yvex_testkit::vorbis_stream(2, 44100, yvex_testkit::sine_frames(5000, 300.0))}}));
  yvex_testkit::LogCapture log;
  rig.bgm(play("t", 0, 0, 20000));
  EXPECT_TRUE(log.has("bgm: decoded 5000 frames, padding to 20000"));
  EXPECT_TRUE(rig.state().bgm_cursor.bgm_track);
}

// These errors concern one track only: the play fails, nothing is installed, and the message
// repeats the name in the spelling that was asked for.
TEST(MusicPack, ErrorsOfOnePlay) {
  const auto mono = yvex_testkit::vorbis_stream(1, 22050, yvex_testkit::sine_frames(2000, 300.0));
  struct Case {
    std::vector<std::pair<std::string, Bytes>> streams;
    const char* name;
    const char* message;
  } cases[] = {
      {{{"t", mono}}, "t", "bgm t: Vorbis stream is 1 ch / 22050 Hz, not 2 / 44100"},
      {{{"t", Bytes(300, 7)}}, "t", "bgm t: not Vorbis data"},
      {{{"t", mono}}, "Other", "bgm Other: Other not in lyrix.pak"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.backend->synchronous = true;
    rig.folder->put("lyrix.pak", music_pack(c.streams));
    yvex_testkit::LogCapture log("warn");
    rig.bgm(play(c.name, 0, 0, 1000));
    EXPECT_TRUE(log.has(c.message)) << c.message << ": " << fmt::format("{}", fmt::join(log.messages(), " | "));
    EXPECT_FALSE(rig.state().bgm_cursor.bgm_track);
  }
}

TEST(MusicPack, ABrokenPackFallsBackToTheArchiveForGood) {
  struct Case {
    Bytes pack;
    const char* message;
  } cases[] = {
      {Bytes{'Z', 'O', 'P'}, "lyrix.pak: not a ZOPU pack; using lyrix.dat"},
      {music_pack({{"t", Bytes(10, 1)}}, 1), "lyrix.pak: lyrix.pak: not a BGM pack; using lyrix.dat"},
  };
  for (const auto& c : cases) {
    MusicRig rig(2000);
    rig.folder->put("lyrix.pak", c.pack);
    yvex_testkit::LogCapture log("warn");
    rig.bgm(play("t", 0, 0, 2000));
    EXPECT_EQ(log.count("using lyrix.dat"), 1u);
    EXPECT_TRUE(log.has(c.message)) << fmt::format("{}", fmt::join(log.messages(), " | "));
    // The second play does not try the pack again: the warning count stays at 1 and the frames
    // come from lyrix.dat.
    rig.bgm(play("t", 0, 0, 2000));
    EXPECT_EQ(log.count("using lyrix.dat"), 1u);
    EXPECT_EQ(rig.played(3), (std::vector<std::int64_t>{0, 1, 2}));
  }
}

}  // namespace
}  // namespace audio_test
