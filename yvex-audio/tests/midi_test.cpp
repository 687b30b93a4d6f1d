/*
 * Checks the MIDI sequencer, the commands and slots around it, and the search for a SoundFont. The
 * sequencer advances in steps of one millisecond, sending due events to a synthesizer that records
 * its calls instead of sounding. The first group steps a bare player directly; the second goes
 * through the backend, where a player can only be created once the mixer state holds a SoundFont.
 * The last group works on real folders in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <yvex_testkit/capture.hpp>

#include "rig.hpp"

namespace audio_test {
namespace {

using yvex_testkit::midi_file;
using yvex_testkit::midi_track;
using yvex_testkit::MidiEvent;
using yvex_testkit::SynthCall;
using Kind = yvex_testkit::SynthCall::Kind;

// A player over the recording synthesizer, without the backend.
struct Player {
  std::shared_ptr<yvex_testkit::RecordingSynthState> synth = std::make_shared<yvex_testkit::RecordingSynthState>();
  MidiPlayer p;
  // The synthesizer must exist and the tracks must be loaded before the rewind, which sets the
  // cursors to the start of those tracks. Playing is switched on last.
  explicit Player(const Bytes& file, std::uint32_t rate = 48000) {
    auto font = std::make_shared<SoundFont>(SoundFont{"x.sf2", {}, yvex_testkit::recording_synth_engine(synth)});
    p.synth = std::move(font->engine->build(font, rate)).value();
    p.synth_rate = rate;
    auto parsed = yvex_formats::read_midi_file(file);
    // The fatal ASSERT macros of gtest return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(parsed.ok());
    load_midi_tracks(p, parsed.value());
    rewind_midi(p);
    p.playing = true;
  }
  // The step (1-based) at which each channel message arrived.
  std::vector<std::pair<std::uint64_t, SynthCall>> run(std::uint64_t steps) {
    std::vector<std::pair<std::uint64_t, SynthCall>> out;
    for (std::uint64_t s = 1; s <= steps; ++s) {
      const std::size_t before = synth->calls.size();
      midi_millisecond_step(p);
      // Calls recorded during this step are those past the size noted before it. Step numbers
      // begin at 1 again with each run().
      for (std::size_t i = before; i < synth->calls.size(); ++i) out.emplace_back(s, synth->calls[i]);
    }
    return out;
  }
};

Bytes note_on(std::uint8_t key) { return {0x90, key, 100}; }
Bytes tempo(std::initializer_list<std::uint8_t> bytes) {
  // The length byte follows the number of bytes given, so tempo events longer than the usual three
  // can be built.
  Bytes b{0xFF, 0x51, static_cast<std::uint8_t>(bytes.size())};
  b.insert(b.end(), bytes);
  return b;
}

// With a division of 1 a tick is a whole quarter. Tick 0 falls into step 1, and tick 1 comes 1000
// ms later, in step 1001.
TEST(MidiSequencer, WithoutTempoEventsAQuarterLastsOneSecond) {
  Player pl(midi_file(0, 1, {midi_track({{0, note_on(60)}, {1, note_on(61)}})}));
  const auto got = pl.run(1002);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 1u);
  EXPECT_EQ(got[1].first, 1001u);
  EXPECT_EQ(got[1].second.data1, 61);
}

TEST(MidiSequencer, TempoBytesAreOneBigEndianNumberWrappingIn32Bits) {
  Player three(midi_file(0, 96, {midi_track({{0, tempo({0x07, 0xA1, 0x20})}})}));
  three.run(1);
  EXPECT_EQ(three.p.tempo, 500000u);
  // Read as one number the six bytes are 0x12340007A120. Only the low 32 bits remain, 0x0007A120,
  // which is 500000 again.
  Player six(midi_file(0, 96, {midi_track({{0, tempo({0x12, 0x34, 0x00, 0x07, 0xA1, 0x20})}})}));
  six.run(1);
  EXPECT_EQ(six.p.tempo, 0x0007A120u);
}

TEST(MidiSequencer, Division480At500000FiresTickOneInTheThirdStep) {
  // A tick lasts 500 / 480 = 1.04 ms. Step 2 stands at 1 ms, or 0.96 ticks, which is too early;
  // step 3 stands at 2 ms, or 1.92 ticks, and fires tick 1.
  Player pl(midi_file(0, 480, {midi_track({{0, tempo({0x07, 0xA1, 0x20})}, {0, note_on(1)}, {0, note_on(2)}, {1, note_on(3)}})}));
  const auto got = pl.run(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, 1u);
  EXPECT_EQ(got[1].first, 1u);
  EXPECT_EQ(got[2].first, 3u);
}

TEST(MidiSequencer, TracksPlayTogetherAndTheSongRestartsAfterItsEnd) {
  // Tick n is played in step n + 1. Step 4 is spent on the rewind and plays nothing, so the first
  // note returns in step 5.
  Player pl(midi_file(1, 1000, {midi_track({{0, note_on(10)}, {2, note_on(11)}}), midi_track({{1, note_on(20)}})}));
  // 1000 ticks a quarter at 1 s a quarter: a tick a millisecond.
  const auto got = pl.run(6);
  std::vector<std::pair<std::uint64_t, int>> keys;
  for (const auto& [step, c] : got) keys.emplace_back(step, c.data1);
  // Both tracks end at tick 2 and 1; one step later no track is active and the song rewinds.
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint64_t, int>>{{1, 10}, {2, 20}, {3, 11}, {5, 10}, {6, 20}}));
}

TEST(MidiSequencer, RunningStatusAndTruncatedEventsStayInsideTheTrack) {
  // A data byte before any status (status 0, ignored by the synthesizer), running status,
  // then a note cut short by the end of the bytes.
  Bytes body{0x00, 0x05, 0x06, 0x00, 0x90, 0x40, 0x50, 0x00, 0x41, 0x51, 0x00, 0x90, 0x42};
  // The body is passed raw, without midi_track, so that it really ends in the middle of an event.
  Player pl(midi_file(0, 96, {body}));
  const auto got = pl.run(1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].second, (SynthCall{Kind::Message, 0, 0x90, 0x40, 0x50}));
  EXPECT_EQ(got[1].second, (SynthCall{Kind::Message, 0, 0x90, 0x41, 0x51}));
  // The last note lacks its third byte. The cursor is switched off instead of reading beyond the
  // track, and the incomplete note is not sent.
  EXPECT_FALSE(pl.p.cursors[0].active);
}

TEST(MidiSequencer, ResetMessagesResetTheSynthesizer) {
  // This is the General MIDI "system on" message; the byte after 0xF0 is the length of what
  // follows.
  Bytes gm{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  // System exclusive messages that are no reset are skipped by their length and send nothing.
  Bytes other{0xF0, 0x03, 0x43, 0x10, 0xF7};
  Bytes huge{0xF0, 0x7F, 0x01};  // a length past the end of the track
  Player pl(midi_file(0, 96, {midi_track({{0, gm}, {0, other}, {0, huge}})}));
  pl.run(1);
  ASSERT_EQ(pl.synth->calls.size(), 1u);
  EXPECT_EQ(pl.synth->calls[0].kind, Kind::Reset);
  // The stated length of 127 exceeds the one byte left, which ends the track.
  EXPECT_FALSE(pl.p.cursors[0].active);
}

TEST(MidiSequencer, LoopControllersJumpBackAndTheirVolumeIsRemembered) {
  // Controller 2 marks the start of the loop and controller 4 its end; controller 7 on status 0xB3
  // sets the volume of channel 3.
  const Bytes start{0xB0, 2, 0}, end{0xB0, 4, 0}, volume{0xB3, 7, 90};
  Player pl(midi_file(0, 1000, {midi_track({{0, note_on(1)}, {1, start}, {0, volume}, {1, note_on(2)}, {1, end}})}));
  const auto got = pl.run(8);
  std::vector<std::pair<std::uint64_t, int>> notes;
  for (const auto& [step, c] : got) {
    // Controllers are recorded as well, so only the notes are kept. The loop spans two ticks,
    // which is why note 2 returns every second step.
    if (c.status == 0x90) notes.emplace_back(step, c.data1);
  }
  // Loop start at tick 1, end at tick 3: back to the event after the start, at tick 1 again.
  EXPECT_EQ(notes, (std::vector<std::pair<std::uint64_t, int>>{{1, 1}, {3, 2}, {5, 2}, {7, 2}}));
  EXPECT_EQ(pl.p.channel_volume[3], 90);
}

// Start and end share tick 0, so jumping back never moves time forward. The limit on events ends
// each step, and the loop controllers themselves also reach the synthesizer, which gives three
// full steps of messages.
TEST(MidiSequencer, ALoopOfZeroLengthCannotSpinInsideAStep) {
  const Bytes start{0xB0, 2, 0}, end{0xB0, 4, 0};
  Player pl(midi_file(0, 96, {midi_track({{0, start}, {0, end}})}));
  pl.run(3);
  EXPECT_EQ(pl.synth->messages().size(), 3u * kMaxEventsPerStep);
}

TEST(MidiSequencer, TheClockStepsEveryMillisecondOfOutput) {
  // At 44100 Hz a millisecond is 44.1 frames, and a step falls on the first whole frame at or
  // after it: 45, 89, 133 and so on up to 441 for ten steps. The blocks are therefore one of 45
  // and nine of 44, and then the pattern begins again.
  for (auto [rate, sizes] : {std::pair<std::uint32_t, std::vector<std::size_t>>{48000, {48, 48, 48, 48}},
                            {44100, {45, 44, 44, 44, 44, 44, 44, 44, 44, 44, 45}}}) {
    Player pl(midi_file(0, 96, {midi_track({{5000, note_on(1)}})}), rate);
    render_midi(pl.p, sizes.size() * 48);  // more than the sizes listed
    std::vector<std::size_t> got;
    for (const auto& c : pl.synth->calls) {
      if (c.kind == Kind::Render) got.push_back(c.frames);
    }
    // The rendered length need not end on a step, so blocks beyond the listed ones are dropped.
    got.resize(std::min(got.size(), sizes.size()));
    EXPECT_EQ(got, sizes) << rate;
  }
}

TEST(MidiSequencer, AFadeLowersVolumesIn128thsAndThenFreezes) {
  const Bytes volume{0xB0, 7, 100};
  Player pl(midi_file(0, 1000, {midi_track({{0, volume}, {2000, note_on(5)}})}));
  // A fade sends volumes to each channel of the synthesizer; two channels keep the record short
  // while still showing that they are treated separately.
  pl.synth->channels = 2;
  pl.run(1);
  pl.p.fade_factor = 0.0f;
  pl.p.fade_length = 1000;
  pl.p.fade_elapsed = 0;
  // The fade is set by hand in the player's fields, the ones FadeOut fills in through the backend.
  pl.p.fading = true;
  const auto got = pl.run(1100);
  std::vector<int> ch0;
  for (const auto& [step, c] : got) {
    // The note at tick 2000 must not appear, as the song stops when the fade ends.
    ASSERT_EQ(c.kind, Kind::Controller);
    if (c.channel == 0) ch0.push_back(c.data2);
  }
  EXPECT_EQ(ch0.size(), 129u);  // levels 128 down to 0
  EXPECT_EQ(ch0.front(), 100);
  EXPECT_EQ(ch0.back(), 0);
  // Sorted when read backwards means that the volume never rises during the fade.
  EXPECT_TRUE(std::is_sorted(ch0.rbegin(), ch0.rend()));
  EXPECT_EQ(pl.p.fade_factor, 0.0f);
  // One step before the fade and 1000 within it; the last 100 steps did not move the song.
  EXPECT_EQ(pl.p.elapsed_ms, 1001u);  // the song stood still after the fade
}

// With a length of 0 there is no fraction to work out: the song stands still from the next step
// on, and no volume is sent.
TEST(MidiSequencer, AFadeOfZeroFreezesWithoutTouchingVolumes) {
  Player pl(midi_file(0, 1000, {midi_track({{0, note_on(5)}, {3, note_on(6)}})}));
  pl.run(1);
  pl.p.fading = true;
  pl.p.fade_length = 0;
  EXPECT_TRUE(pl.run(10).empty());
  EXPECT_EQ(pl.p.elapsed_ms, 1u);
}

// ---- the slots and commands, through the backend ----

struct MidiRig : Rig {
  MidiRig() {
    // Without a font no player is created, so it is set before the first command. At 48000 Hz a
    // millisecond is exactly 48 frames.
    state().soundfont = std::make_shared<SoundFont>(SoundFont{"x.sf2", {}, backend->synth_engine});
    state().output_rate = 48000.0;
  }
  void file(const std::string& name, Bytes bytes) {
    // Files are stored under the same key that the commands look up, so spelling and folders do
    // not matter here.
    backend->midi_files[midi_file_key(name)] = std::make_shared<const Bytes>(std::move(bytes));
  }
};

TEST(MidiCommands, PlayNamedTwiceRestartsTheSong) {
  MidiRig rig;
  rig.file("bgm/a.mid", midi_file(0, 1000, {midi_track({{0, note_on(1)}, {1000, note_on(2)}})}));
  rig.midi({yvex_core::MidiCommand::PlayNamed{"bgm/a.mid"}});
  ASSERT_TRUE(rig.state().midi_player);
  EXPECT_TRUE(rig.state().midi_player->playing);
  // PlayNamed does not leave its file in the scratch slot.
  EXPECT_FALSE(rig.backend->midi_slots[kScratchMidiSlot]);
  rig.mix(48 * 20);
  EXPECT_EQ(rig.state().midi_player->elapsed_ms, 20u);
  // Other slashes and capitals lead to the same key, so this finds the same file and starts it
  // from 0 ms.
  rig.midi({yvex_core::MidiCommand::PlayNamed{"BGM\\A.MID"}});
  EXPECT_EQ(rig.state().midi_player->elapsed_ms, 0u);
  const auto releases = std::count_if(rig.synth->calls.begin(), rig.synth->calls.end(),
                                      [](const SynthCall& c) { return c.kind == Kind::ReleaseAll; });
  EXPECT_EQ(releases, 1);
}

TEST(MidiCommands, SlotsLoadPlayAndReportBadFiles) {
  MidiRig rig;
  rig.file("good.mid", yvex_testkit::rmid_file(midi_file(0, 96, {midi_track({{0, note_on(1)}})})));
  // The top bit of the division is set, which marks SMPTE timing in a MIDI file; such files cannot
  // be played here.
  rig.file("smpte.mid", midi_file(0, 0xE728, {}));
  yvex_testkit::LogCapture log("warn");
  rig.midi({yvex_core::MidiCommand::LoadSlot{Bytes{'g', 'o', 'o', 'd', '.', 'm', 'i', 'd'}, 3}});
  rig.midi({yvex_core::MidiCommand::LoadSlot{Bytes{'s', 'm', 'p', 't', 'e', '.', 'm', 'i', 'd'}, 4}});
  rig.midi({yvex_core::MidiCommand::LoadSlot{Bytes{'n', 'o', '.', 'm', 'i', 'd'}, 5}});
  rig.midi({yvex_core::MidiCommand::LoadSlot{Bytes{'g', 'o', 'o', 'd', '.', 'm', 'i', 'd'}, 40}});
  EXPECT_TRUE(log.has("midi: no.mid not in archive"));
  rig.midi({yvex_core::MidiCommand::PlaySlot{3}});
  EXPECT_EQ(rig.backend->active_midi_slot, 3u);
  EXPECT_EQ(rig.state().midi_player->tracks.size(), 1u);
  rig.midi({yvex_core::MidiCommand::PlaySlot{4}});
  EXPECT_TRUE(log.has("midi slot 4: SMPTE timing is not used by yvex"));
  // A file that is refused still replaces the earlier song: the tracks of slot 3 are gone and
  // nothing plays on.
  EXPECT_TRUE(rig.state().midi_player->tracks.empty());
  EXPECT_FALSE(rig.state().midi_player->playing);
  // Playing slot 5, whose file was not found, or slot 40 leaves the player stopped.
  rig.midi({yvex_core::MidiCommand::PlaySlot{5}});
  rig.midi({yvex_core::MidiCommand::PlaySlot{40}});
  EXPECT_FALSE(rig.state().midi_player->playing);
  rig.midi({yvex_core::MidiCommand::PlaySlot{3}});
  rig.midi({yvex_core::MidiCommand::Stop{}});
  EXPECT_FALSE(rig.state().midi_player->playing);
  // Stop also forgets the active slot.
  EXPECT_FALSE(rig.backend->active_midi_slot);
}

TEST(MidiCommands, WithoutASoundFontNothingIsCreated) {
  Rig rig;
  rig.backend->midi_files["a.mid"] = std::make_shared<const Bytes>(midi_file(0, 96, {midi_track({{0, note_on(1)}})}));
  rig.midi({yvex_core::MidiCommand::PlayNamed{"a.mid"}});
  rig.midi({yvex_core::MidiCommand::FadeOut{4000}});
  EXPECT_FALSE(rig.state().midi_player);
}

TEST(MidiCommands, FadeOutStartsTheFade) {
  MidiRig rig;
  // No song was played before; the command itself creates the player.
  rig.midi({yvex_core::MidiCommand::FadeOut{4000}});
  ASSERT_TRUE(rig.state().midi_player);
  EXPECT_TRUE(rig.state().midi_player->fading);
  EXPECT_EQ(rig.state().midi_player->fade_length, 4000u);
  EXPECT_EQ(rig.state().midi_player->fade_factor, 0.0f);
}

TEST(MidiCommands, ARateChangeRebuildsTheSynthOnTheGameThreadAndKeepsThePlace) {
  MidiRig rig;
  rig.file("a.mid", midi_file(0, 1000, {midi_track({{0, note_on(1)}, {5000, note_on(2)}})}));
  rig.midi({yvex_core::MidiCommand::PlayNamed{"a.mid"}});
  rig.mix(48 * 30);
  // Without ranges the stream takes the device's default, which brings the new rate of 32000 Hz.
  rig.out->ranges.clear();
  rig.out->default_config = {2, 32000};
  rig.backend->open_stream();
  EXPECT_EQ(rig.synth->built_rates, (std::vector<std::uint32_t>{48000, 32000}));
  EXPECT_EQ(rig.state().midi_player->synth_rate, 32000u);
  // Only the synthesizer is built anew. The position in the song belongs to the player and stays
  // at 30 ms.
  EXPECT_EQ(rig.state().midi_player->elapsed_ms, 30u);
  rig.out->pull(32 * 10);
  // Pulling 320 frames is 10 ms at the new rate. No further build takes place in the callback, as
  // the rates already agree.
  EXPECT_EQ(rig.synth->built_rates.size(), 2u);
  EXPECT_EQ(rig.state().midi_player->elapsed_ms, 40u);
}

TEST(MidiCommands, ARefusedRateReleasesTheSoundFont) {
  MidiRig rig;
  rig.state().output_rate = 192000.0;
  yvex_testkit::LogCapture log("warn");
  rig.midi({yvex_core::MidiCommand::FadeOut{10}});
  EXPECT_TRUE(log.has("midi synth: rate refused"));
  // Once the synthesizer refuses the output rate the font is let go, so later commands find none
  // and create nothing.
  EXPECT_FALSE(rig.state().soundfont);
  EXPECT_FALSE(rig.state().midi_player);
}

// ---- the SoundFont ----

struct Folders {
  yvex_testkit::TempDir dir{"soundfonts"};
  // May be called again for a folder that exists, which adds files to it.
  std::string make(const std::string& folder, std::vector<std::string> files) {
    const auto p = dir.path() / folder;
    std::filesystem::create_directories(p);
    for (const auto& f : files) std::ofstream(p / f) << "font";
    return p.string();
  }
};

std::string found(const AudioOptions& o) { return find_soundfont(o).value_or("none"); }
AudioOptions in_dirs(std::vector<std::string> dirs, std::optional<std::string> soundfont = std::nullopt) {
  AudioOptions o;
  o.soundfont_dirs = std::move(dirs);
  o.soundfont = std::move(soundfont);
  return o;
}

TEST(SoundFontSearch, NamesFirstThenTheFirstSf2InAnyCase) {
  Folders f;
  const auto empty = f.make("empty", {});
  // These names come close to the ending without matching; a bare .sf2 does not count either.
  const auto only_dot = f.make("dot", {".sf2", "x.sf", "y.sf2x"});
  const auto named = f.make("named", {"a.sf2", "GeneralUser.sf2", "FluidR3_GM.sf2"});
  const auto sorted = f.make("sorted", {"b.SF2", "a.Sf2", "c.sf2"});
  const std::string missing = (f.dir.path() / "missing").string();
  // Missing folders and those without a font are passed over. Inside a folder a known name comes
  // before a.sf2, although that sorts first.
  EXPECT_EQ(found(in_dirs({missing, empty, only_dot, named, sorted})), named + "/FluidR3_GM.sf2");
  // The order of the folders weighs more than the names: the first folder has no known name, but
  // its first font in sorted order is taken before the next folder is looked at.
  EXPECT_EQ(found(in_dirs({sorted, named})), sorted + "/a.Sf2");
  // Of the known names, default.sf2 comes before FluidR3_GM.sf2.
  f.make("named", {"default.sf2"});
  EXPECT_EQ(found(in_dirs({named})), named + "/default.sf2");
  yvex_testkit::LogCapture log;
  EXPECT_EQ(found(in_dirs({empty, only_dot})), "none");
  EXPECT_TRUE(log.has("midi: no SoundFont found (set soundfont / YVEX_SOUNDFONT); music mode MIDI plays the WAV tracks"));
}

TEST(SoundFontSearch, TheSettingIsTakenAloneAndMustBeAFile) {
  Folders f;
  const auto named = f.make("named", {"default.sf2"});
  AudioOptions o = in_dirs({named}, named + "/default.sf2");
  EXPECT_EQ(found(o), named + "/default.sf2");
  // The setting now names a folder. The search does not fall back to soundfont_dirs, although that
  // folder holds a usable font.
  o.soundfont = named;
  yvex_testkit::LogCapture log("warn");
  EXPECT_EQ(found(o), "none");
  EXPECT_TRUE(log.has(fmt::format("midi: soundfont {} not found; music mode MIDI plays the WAV tracks", named)));
}

TEST(SoundFontSearch, SetMusicModeLoadsTheFontOrSaysWhy) {
  Folders f;
  const auto named = f.make("named", {"default.sf2"});
  Rig rig(in_dirs({named}));
  EXPECT_TRUE(rig.backend->set_music_mode());
  ASSERT_TRUE(rig.state().soundfont);
  // These are the four bytes that make() writes into each file, so the file found was really read.
  EXPECT_EQ(rig.state().soundfont->bytes, (Bytes{'f', 'o', 'n', 't'}));
  Rig bad(in_dirs({named}));
  // The font is found and read as before, but the synthesizer engine rejects it, so music mode
  // reports false and names the file.
  bad.synth->fail_check = true;
  yvex_testkit::LogCapture log("warn");
  EXPECT_FALSE(bad.backend->set_music_mode());
  EXPECT_TRUE(log.has(fmt::format("midi: {}/default.sf2: not a SoundFont; music mode MIDI plays the WAV tracks", named)));
}

}  // namespace
}  // namespace audio_test
