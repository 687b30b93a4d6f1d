/*
 * Builds small Standard MIDI Files in memory and checks how the reader splits them into a header
 * and track bodies. Good files come from the testkit and are then patched at fixed offsets, while
 * the failing ones are spelled out byte by byte and matched against the exact error text.
 */
#include <gtest/gtest.h>

#include <yvex_formats/midi.hpp>
#include <yvex_testkit/audio.hpp>

namespace {

using yvex_formats::MidiError;
using yvex_testkit::Bytes;

TEST(MidiFile, HeaderAndTracksWithOtherChunksSkipped) {
  auto file = yvex_testkit::midi_file(1, 480, {Bytes{1, 2, 3}, Bytes{4}});
  // An unknown chunk between the tracks.
  const Bytes junk{'J', 'U', 'N', 'K', 0, 0, 0, 2, 9, 9};
  // The header chunk takes 14 bytes and the first track 8 + 3 = 11, so the new chunk starts at
  // offset 25, exactly between the two tracks.
  file.insert(file.begin() + 14 + 11, junk.begin(), junk.end());
  auto r = yvex_formats::read_midi_file(file);
  ASSERT_TRUE(r.ok());
  // The track count stays 2, as the foreign chunk is not a track.
  EXPECT_EQ(r.value().header, (yvex_formats::MidiHeader{1, 2, 480}));
  ASSERT_EQ(r.value().tracks.size(), 2u);
  EXPECT_EQ(*r.value().tracks[0], (Bytes{1, 2, 3}));
  EXPECT_EQ(*r.value().tracks[1], (Bytes{4}));
}

TEST(MidiFile, ATrackLongerThanTheFileIsCut) {
  auto file = yvex_testkit::midi_file(0, 96, {Bytes{1, 2, 3, 4}});
  // Offset 21 is the low byte of the big-endian track length.
  file[14 + 7] = 200;  // the track claims 200 bytes
  auto r = yvex_formats::read_midi_file(file);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.value().tracks.at(0), (Bytes{1, 2, 3, 4}));
}

TEST(MidiFile, RiffWrapped) {
  const auto smf = yvex_testkit::midi_file(0, 96, {Bytes{7}});
  auto r = yvex_formats::read_midi_file(yvex_testkit::rmid_file(smf));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.value().tracks.at(0), (Bytes{7}));
}

TEST(MidiFile, Errors) {
  // Lengths and formats must fit in one byte here, while the division is written high byte first.
  // The track count is fixed at 1.
  auto header = [](std::uint32_t len, std::uint16_t format, std::uint16_t division) {
    Bytes b{'M', 'T', 'h', 'd', 0, 0, 0, static_cast<std::uint8_t>(len), 0, static_cast<std::uint8_t>(format), 0, 1,
            static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
    return b;
  };
  // The RIFF size is little-endian: 12 covers the form type (4) and one empty LIST chunk (8).
  Bytes riff_without_data{'R', 'I', 'F', 'F', 12, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 0, 0, 0, 0};
  struct Case {
    Bytes file;
    const char* message;
  } cases[] = {
      {Bytes{}, "not a MIDI file"},
      {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a MIDI file"},
      {header(6, 0, 0xE250), "SMPTE timing is not used by yvex"},
      {header(6, 1, 0), "division 0"},
      {header(6, 3, 96), "invalid midi: format 3"},
      {header(4, 0, 96), "invalid midi: header chunk of 4 bytes"},
      {Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}, "malformed midi: header chunk cut short"},
      {riff_without_data, "malformed midi: RMID file without a data chunk"},
  };
  for (const auto& c : cases) {
    auto r = yvex_formats::read_midi_file(c.file);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error().display(), c.message);
  }
}

}  // namespace
