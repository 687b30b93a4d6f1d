// The SDL2 output path without a sound card: the dummy driver runs real-time callbacks, the
// disk driver writes what it is given to a file that the test reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <yvex_testkit/capture.hpp>
#include <yvex_testkit/music_writer.hpp>

#include "rig.hpp"

namespace audio_test {
namespace {

using namespace std::chrono_literals;

template <class F>
bool wait_for(F done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(SdlOutput, TheDummyDriverCallsBack) {
  if (std::string_view(std::getenv("SDL_AUDIODRIVER")) != "dummy") GTEST_SKIP() << "another driver was chosen";
  auto backend = new_audio_backend({}, std::make_shared<yvex_testkit::MemoryFolder>());
  yvex_testkit::LogCapture log;
  backend->open_stream();
  ASSERT_TRUE(backend->stream_open()) << fmt::format("{}", fmt::join(log.messages(), "\n"));
  EXPECT_TRUE(log.has("audio: stream 44100 Hz × 2, buffer Default, callback / burst"));
  EXPECT_TRUE(wait_for([&] { return backend->stream_stats->callbacks.load() >= 2; }));
  EXPECT_EQ(backend->stream_stats->rate.load(), 44100u);
  backend->set_hold(2);
  EXPECT_FALSE(backend->stream);
  const auto calls = backend->stream_stats->callbacks.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(backend->stream_stats->callbacks.load(), calls);
  backend->set_hold(0);
  EXPECT_TRUE(backend->stream);
}

std::vector<float> read_floats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(raw.size() / sizeof(float));
  std::memcpy(out.data(), raw.data(), out.size() * sizeof(float));
  return out;
}

// A World booted from a test folder with the real backend, its sound on the disk driver.
TEST(SdlOutput, AWorldIsHeardThroughTheDiskDriver) {
  yvex_testkit::TempDir dir("disk-audio");
  const auto file = (dir.path() / "out.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

  const auto& stem = yvex_core::SE_TABLE[0].stem;
  const std::vector<std::int32_t> dc(4000, 16384);
  yvex_testkit::GameFolderOptions options;
  options.data_files.emplace_back(std::string(stem) + ".wav",
                                  yvex_testkit::wav_file({WavSampleFormat::Int, 1, 44100, 16}, dc));
  // th_01.wav: 8192 frames after the archive's header, a 441 Hz sine looping from frame 64.
  options.bgm_format = false;
  options.data_files.emplace_back("lyrix.fmt", yvex_testkit::write_bgm_format({{"th_01.wav", 16, 0x100, 0x8000}}));
  auto session = yvex_testkit::test_session(options);
  const auto sine = yvex_testkit::sine_frames(8192, 441.0, 0.5);
  auto archive = yvex_testkit::music_archive_header();
  const auto pcm = yvex_testkit::pcm_frames(sine);
  archive.insert(archive.end(), pcm.begin(), pcm.end());
  session.folder->put("lyrix.dat", archive);
  auto request = session.request();
  auto backend = new_audio_backend({}, session.folder);
  AudioBackend* audio = backend.get();
  request.audio_sink = std::move(backend);
  auto booted = yvex_core::boot_world_now(std::move(request));
  ASSERT_TRUE(booted.ok()) << booted.error().chain();
  auto world = std::move(booted).value();
  ASSERT_EQ(audio->mixer->state.voices.size(), yvex_core::SE_TABLE.size());

  audio->open_stream();
  ASSERT_TRUE(audio->stream_open());
  yvex_core::queue_bgm(world.state.sound, "th_01.wav");
  yvex_core::drain_sound_commands(world);
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(audio->mixer->mutex);
    return audio->mixer->state.bgm_cursor.bgm_track != nullptr;
  }));
  std::this_thread::sleep_for(300ms);
  const std::size_t before_effect = read_floats(file).size() / 2;
  yvex_core::queue_sound_effect(world.state.se_requests, 0, 0);
  yvex_core::flush_sound(world);
  std::this_thread::sleep_for(300ms);
  audio->set_hold(2);  // closes the stream: the file is complete
  const auto out = read_floats(file);
  const std::size_t frames = out.size() / 2;
  ASSERT_GT(frames, before_effect + 4000);

  // The sine starts where the music was installed (its first sample is 0) and goes on
  // sample for sample, looping from frame 64 after frame 8191.
  std::size_t first = 0;
  while (first < frames && out[2 * first] == 0.0f) ++first;
  ASSERT_GT(first, 0u);
  const std::size_t start = first - 1;
  ASSERT_LT(start + 4000, before_effect);
  auto music_at = [&](std::size_t i) {
    std::size_t f = i - start;
    if (f >= 8192) f = 64 + (f - 8192) % (8192 - 64);
    return sine[2 * f] / 32768.0f;
  };
  for (std::size_t i = start; i < before_effect; ++i) ASSERT_NEAR(out[2 * i], music_at(i), 1e-6f) << i;
  // After the Se the effect's constant rides on the music.
  const float g = level_gain(yvex_core::se_volume(yvex_core::SE_TABLE[0].base, world.state.config.se_volume));
  std::size_t lifted = 0;
  for (std::size_t i = before_effect; i < frames; ++i) {
    if (std::abs(out[2 * i] - music_at(i) - 0.5f * g) < 1e-4f) ++lifted;
  }
  EXPECT_GE(lifted, 3900u);
}

}  // namespace
}  // namespace audio_test
