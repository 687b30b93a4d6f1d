/*
 * Checks the 16-bit WAV writer by reading back the files it leaves in a temporary folder. Streamed
 * output is compared byte for byte with write_wav and then parsed by open_wav, so writer and
 * reader are held to the same layout. The last test covers creation over an existing link and a
 * writer destroyed without finalize.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <yvex_audio/wav.hpp>
#include <yvex_audio/wav_file.hpp>
#include <yvex_testkit/capture.hpp>

namespace {

namespace ya = yvex_audio;

std::vector<std::uint8_t> wav_file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WavFile, SamplesRoundHalfAwayAndClamp) {
  EXPECT_EQ(ya::pcm16_sample(0.0f), 0);
  EXPECT_EQ(ya::pcm16_sample(1.0f), 32767);
  // The scale is 32767 in both directions, so -1 gives -32767; only input beyond -1 can clamp to
  // -32768.
  EXPECT_EQ(ya::pcm16_sample(-1.0f), -32767);
  EXPECT_EQ(ya::pcm16_sample(2.0f), 32767);
  EXPECT_EQ(ya::pcm16_sample(-2.0f), -32768);
  // Scaled, this is exactly half a step, which goes to 1 and not to 0; the negative twin goes to
  // -1.
  EXPECT_EQ(ya::pcm16_sample(0.5f / 32767.0f), 1);
  EXPECT_EQ(ya::pcm16_sample(-0.5f / 32767.0f), -1);
}

TEST(WavFile, StreamedFileEqualsTheWholeBufferWriterAndReadsBack) {
  const yvex_testkit::TempDir folder("wavfile");
  const auto& dir = folder.path();
  auto w = ya::WavFileWriter::create(dir / "a.wav", 48000, false);
  ASSERT_TRUE(w.ok());
  std::vector<float> samples;
  std::vector<std::uint8_t> pcm;
  // More than the 8 KiB buffer, in uneven pieces.
  for (int i = 0; i < 10000; ++i) {
    // A ramp from -1.00 to 0.99 that repeats every 200 samples.
    const float s = static_cast<float>(i % 200 - 100) / 100.0f;
    samples.push_back(s);
    const auto v = static_cast<std::uint16_t>(ya::pcm16_sample(s));
    // Low byte first, as WAV stores it.
    pcm.push_back(static_cast<std::uint8_t>(v));
    pcm.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  // Eight pieces of 1234 samples and a last one of 128. A full piece is 2468 bytes, which does not
  // divide 8192, so the buffer fills up in the middle of a piece.
  for (std::size_t at = 0; at < samples.size(); at += 1234) {
    const std::size_t n = std::min<std::size_t>(1234, samples.size() - at);
    ASSERT_TRUE(w.value().write_floats(std::span(samples).subspan(at, n)).ok());
  }
  // Frames are stereo pairs: 10000 samples make 5000.
  EXPECT_EQ(w.value().frames(), 5000u);
  ASSERT_TRUE(w.value().finalize().ok());
  ASSERT_TRUE(w.value().finalize().ok());  // a second time does nothing
  const auto bytes = wav_file_bytes(dir / "a.wav");
  EXPECT_EQ(bytes, ya::write_wav({ya::WavSampleFormat::Int, 2, 48000, 16}, pcm));
  auto r = ya::open_wav(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().data.size(), 20000u);
  EXPECT_EQ(w.value().write_floats(samples).error().display(), "wav closed");
}

TEST(WavFile, ExclusiveCreationRefusesAnExistingNameOrLink) {
  const yvex_testkit::TempDir folder("wavfile");
  const auto& dir = folder.path();
  std::ofstream(dir / "victim") << "keep";
  // Following the link would overwrite victim, so the test checks both the refusal and that victim
  // keeps its four bytes.
  std::filesystem::create_symlink(dir / "victim", dir / "link.wav");
  auto r = ya::WavFileWriter::create(dir / "link.wav", 44100, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), (dir / "link.wav").string());
  EXPECT_EQ(wav_file_bytes(dir / "victim"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  {
    // Dropped without finalize: the sizes are patched all the same.
    auto w = ya::WavFileWriter::create(dir / "dropped.wav", 44100, true);
    ASSERT_TRUE(w.ok());
    const std::vector<float> two(8, 0.25f);
    ASSERT_TRUE(w.value().write_floats(two).ok());
  }
  // The writer's scope has ended, so its destructor has run. Eight floats make 16 data bytes, and
  // missing is 0 only if the stated size matches them.
  auto read = ya::open_wav(wav_file_bytes(dir / "dropped.wav"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().data.size(), 16u);
  EXPECT_EQ(read.value().missing, 0u);
}

}  // namespace
