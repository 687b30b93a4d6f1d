/*
 * Checks the WAV reader and the sound effect decoder built on it, using files made in memory.
 * Well-formed files come from the test kit's wav_file, while riff and fmt_body assemble chunks by
 * hand so that a test can leave out, shorten or misstate one. Failures are compared by their full
 * message through decode_error, which makes the wording part of what is tested.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <yvex_audio/audio.hpp>
#include <yvex_audio/wav.hpp>
#include <yvex_testkit/audio.hpp>

namespace {

using yvex_audio::WavInfo;
using yvex_audio::WavSampleFormat;
using yvex_testkit::Bytes;

// Success becomes the text "ok", so a broken file that decodes after all fails the comparison
// visibly.
std::string decode_error(const Bytes& file) {
  auto r = yvex_audio::decode_sound_effect(file);
  return r.ok() ? std::string("ok") : r.error().chain();
}

TEST(SoundEffect, EightBitBytesMapAroundTheMiddle) {
  // Eight-bit samples are unsigned with silence at 128, and the value is (byte - 128) / 128: 0
  // gives -1, 64 gives -0.5, and 255 gives 127/128, just short of 1.
  const std::vector<std::int32_t> bytes{0, 128, 255, 64};
  auto clip = yvex_audio::decode_sound_effect(yvex_testkit::wav_file({WavSampleFormat::Int, 2, 11025, 8}, bytes));
  ASSERT_TRUE(clip.ok());
  ASSERT_EQ(clip.value().frames.size(), 2u);
  EXPECT_EQ(clip.value().frames[0][0], -1.0f);
  EXPECT_EQ(clip.value().frames[0][1], 0.0f);
  EXPECT_EQ(clip.value().frames[1][0], 127.0f / 128.0f);
  EXPECT_EQ(clip.value().frames[1][1], -0.5f);
  EXPECT_EQ(clip.value().rate, 11025.0);
}

TEST(SoundEffect, MonoSixteenBitIsDoubledAndKeepsItsRate) {
  // Samples are divided by 32768, so -32768 is exactly -1 and 16384 is 0.5. Each mono sample fills
  // both sides of its frame.
  const std::vector<std::int32_t> samples{-32768, 16384, 7};
  auto clip = yvex_audio::decode_sound_effect(yvex_testkit::wav_file({WavSampleFormat::Int, 1, 22050, 16}, samples));
  ASSERT_TRUE(clip.ok());
  ASSERT_EQ(clip.value().frames.size(), 3u);
  EXPECT_EQ(clip.value().frames[0], (std::array<float, 2>{-1.0f, -1.0f}));
  EXPECT_EQ(clip.value().frames[1], (std::array<float, 2>{0.5f, 0.5f}));
  EXPECT_EQ(clip.value().rate, 22050.0);
}

TEST(SoundEffect, AnIncompleteLastFrameIsDropped) {
  // Three samples in two channels are one whole frame and a left sample without its right. The
  // decoder drops the rest without an error, unlike data that stops inside a sample.
  const std::vector<std::int32_t> samples{1, 2, 3};
  auto clip = yvex_audio::decode_sound_effect(yvex_testkit::wav_file({WavSampleFormat::Int, 2, 44100, 16}, samples));
  ASSERT_TRUE(clip.ok());
  EXPECT_EQ(clip.value().frames.size(), 1u);
}

TEST(SoundEffect, LayoutsOutsideTheBankAreRefused) {
  const std::vector<std::int32_t> s{0, 0, 0, 0, 0, 0};
  struct Case {
    WavInfo info;
    const char* message;
  } cases[] = {
      {{WavSampleFormat::Int, 3, 44100, 16}, "unsupported wav format Int/3/16"},
      {{WavSampleFormat::Float, 2, 44100, 32}, "unsupported wav format Float/2/32"},
      {{WavSampleFormat::Int, 2, 44100, 24}, "unsupported wav format Int/2/24"},
      {{WavSampleFormat::Int, 0, 44100, 16}, "unsupported wav format Int/0/16"},
      // A voice at rate 0 would hold its first sample for ever.
      {{WavSampleFormat::Int, 2, 0, 16}, "unsupported wav sample rate 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(yvex_testkit::wav_file(c.info, s)), c.message);
}

// Builds a RIFF file from the given chunks in order. The overall size field stays 0, so a file
// from here decodes only because the reader does not insist on that field.
Bytes riff(std::initializer_list<std::pair<std::string, Bytes>> chunks, std::uint32_t size_bias = 0) {
  Bytes out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [tag, body] : chunks) {
    out.insert(out.end(), tag.begin(), tag.end());
    const auto n = static_cast<std::uint32_t>(body.size()) + size_bias;
    // Chunk sizes are little-endian: 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    // The pad byte keeps the next chunk on an even offset and is not counted in the size written
    // above.
    if (body.size() & 1) out.push_back(0);
  }
  return out;
}

// A 16-byte PCM body: format tag 1, then the channels, the rate 0xAC44 (44100), a byte rate left
// at 0, the frame size and the bits. Two channels of 16 bits give a frame size of 4.
Bytes fmt_body(std::uint16_t channels, std::uint16_t bits) {
  Bytes b{1, 0, static_cast<std::uint8_t>(channels), 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0,
          static_cast<std::uint8_t>(channels * bits / 8), 0, static_cast<std::uint8_t>(bits), 0};
  return b;
}

TEST(WavReader, BrokenFilesGiveErrors) {
  struct Case {
    Bytes file;
    const char* message;
  } cases[] = {
      {Bytes{'R', 'I', 'F'}, "not a RIFF file"},
      {Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAVE file"},
      {riff({{"data", Bytes{1, 2}}}), "no fmt chunk before the data"},
      {riff({{"fmt ", fmt_body(2, 16)}}), "no data chunk"},
      {riff({{"fmt ", Bytes{1, 0, 2, 0}}, {"data", Bytes{}}}), "fmt chunk of 4 bytes"},
      {riff({{"fmt ", Bytes{2, 0, 2, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0}}, {"data", Bytes{}}}),
       "wav format tag 0x2"},
      {riff({{"fmt ", fmt_body(1, 16)}, {"data", Bytes{1, 2, 3}}}), "wav data ends inside a sample"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_error(c.file), c.message);
}

TEST(WavReader, OddChunksArePadded) {
  // LIST has three bytes and a pad. A reader that did not skip the pad would look for the data tag
  // one byte early. The data words are 0x4000 and 0xC000, that is 16384 and -16384.
  auto file = riff({{"fmt ", fmt_body(1, 16)}, {"LIST", Bytes{'a', 'b', 'c'}}, {"data", Bytes{0, 0x40, 0, 0xC0}}});
  auto clip = yvex_audio::decode_sound_effect(file);
  ASSERT_TRUE(clip.ok()) << clip.error().chain();
  ASSERT_EQ(clip.value().frames.size(), 2u);
  EXPECT_EQ(clip.value().frames[0][0], 0.5f);
  EXPECT_EQ(clip.value().frames[1][0], -0.5f);
}

// A data chunk that states more bytes than the file holds fails the file, whether the cut
// falls on a sample boundary or inside a sample: a cut file does not become a shorter clip.
TEST(WavReader, DataShorterThanItsStatedSizeFails) {
  for (const Bytes& present : {Bytes{0, 0x40, 0, 0xC0}, Bytes{0, 0x40, 0}, Bytes{}}) {
    auto file = riff({{"fmt ", fmt_body(1, 16)}, {"data", present}});
    if (present.size() & 1) file.pop_back();  // no pad byte after a cut
    // Overwrites the low byte of the data size, which sits four bytes before the body; the pad
    // must be gone by now or the index would be off by one. With 4, 3 and 0 bytes present, 2, 3
    // and 6 are reported missing.
    file[file.size() - present.size() - 4] = 6;  // 6 bytes stated
    EXPECT_EQ(decode_error(file),
              fmt::format("wav data ends early: {} bytes of its stated size missing", 6 - present.size()))
        << present.size();
  }
}

TEST(WavReader, ReadsWhatTheWriterWrites) {
  const std::vector<std::int32_t> s{-5, 6, 32767, -32768};
  const auto file = yvex_testkit::wav_file({WavSampleFormat::Int, 2, 48000, 16}, s);
  auto opened = yvex_audio::open_wav(file);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value().info, (WavInfo{WavSampleFormat::Int, 2, 48000, 16}));
  std::vector<std::int32_t> back;
  // Each call yields the next sample, channels interleaved. The end is a successful result without
  // a value, so it cannot be mistaken for a read error.
  while (true) {
    auto v = yvex_audio::next_wav_sample(opened.value());
    ASSERT_TRUE(v.ok());
    if (!v.value()) break;
    back.push_back(*v.value());
  }
  EXPECT_EQ(back, s);
}

}  // namespace
