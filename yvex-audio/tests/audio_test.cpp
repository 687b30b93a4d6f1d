/*
 * Checks how effect voices are mixed, how the output stream is chosen, lost and reopened, and how
 * the sound bank is filled. Commands go through the rig to the backend, which changes the mixer
 * state; the tests then mix buffers directly or pull them through a fake output whose devices,
 * ranges and errors are set by hand. Holding, pausing and losing a stream are separate states, and
 * much of the backend part is about which of them may open a new stream. Each test builds its own
 * rig, so nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <yvex_testkit/archive_writer.hpp>
#include <yvex_testkit/capture.hpp>

#include "rig.hpp"
#include "yvex_core/content.hpp"
#include "yvex_formats/archive.hpp"

namespace audio_test {
namespace {

using yvex_core::SoundCommand;

// One voice per id, each with its own clip of constant frames.
void give_voices(Rig& rig, std::size_t count, std::vector<std::array<float, 2>> frames) {
  // The voices are replaced outright, so positions and gains of earlier plays are gone. A voice's
  // index is the id that SoundCommand::se takes.
  rig.state().voices.assign(count, SeVoice{});
  for (auto& v : rig.state().voices) v.clip = clip_of(frames);
}

// Levels and pans are hundredths of a decibel: a pan of 2000 lowers the left side by 20 dB, a
// factor of 10^(-2000/2000) = 0.1, and leaves the right side at the plain level. A negative pan
// does the same to the right side.
TEST(SoundEffects, PanAttenuatesOneSide) {
  Rig rig;
  give_voices(rig, 1, {{1.0f, 1.0f}});
  const float g = level_gain(-500);
  struct Case {
    std::int32_t pan;
    float left, right;
  } cases[] = {
      {0, g, g},
      {10000, 0.0f, g},
      {2000, g * 0.1f, g},
      {-2000, g, g * 0.1f},
      {-10000, g, 0.0f},
  };
  for (const auto& c : cases) {
    rig.apply(SoundCommand::se(0, c.pan, -500));
    const auto& v = rig.state().voices[0];
    EXPECT_FLOAT_EQ(v.gain_left, c.left) << c.pan;
    EXPECT_FLOAT_EQ(v.gain_right, c.right) << c.pan;
    // EXPECT_FLOAT_EQ tolerates a few rounding steps. At the ends of the pan range the quiet side
    // must be exactly zero, not the 0.00001 that 100 dB would give.
    if (c.pan == 10000) {
      EXPECT_EQ(v.gain_left, 0.0f);
    }
    if (c.pan == -10000) {
      EXPECT_EQ(v.gain_right, 0.0f);
    }
  }
}

// A play on a sounding voice starts it again from frame 0 with the new gains, so the 0.1 of the
// first frame returns although two frames had already been played.
TEST(SoundEffects, ASecondPlayRestartsTheVoiceAndSilenceCutsIt) {
  Rig rig;
  rig.state().voices.assign(1, SeVoice{});
  rig.state().voices[0].clip = clip_of({{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.4f, 0.4f}});
  rig.apply(SoundCommand::se(0, 0, 0));
  auto first = rig.mix(2);
  // Buffers are interleaved stereo, so index 2 is the left sample of the second frame.
  EXPECT_FLOAT_EQ(first[2], 0.2f);
  rig.apply(SoundCommand::se(0, 0, -600));
  auto again = rig.mix(1);
  EXPECT_FLOAT_EQ(again[0], 0.1f * level_gain(-600));
  rig.apply(SoundCommand::se(0, 0, -10000));
  // A level of -10000 does not stop the voice: it restarts as active at position 0 with gains of
  // zero, and the old sound is cut because its place is taken.
  EXPECT_TRUE(rig.state().voices[0].active);
  EXPECT_EQ(rig.state().voices[0].position, 0.0);
  auto cut = rig.mix(2);
  EXPECT_EQ(cut, std::vector<float>(4, 0.0f));
  // An id beyond the voices is ignored.
  rig.apply(SoundCommand::se(7, 0, 0));
}

// At 44100 Hz output a 22050 Hz clip advances by 0.5 a frame. Positions 0, 0.5, 1 and 1.5 give
// each clip frame twice without blending, and the last two output frames are silent. The voice
// with an empty clip ends as well, without a frame to read.
TEST(Mixer, EffectsStepAtTheirOwnRateAndEndInactive) {
  Rig rig;
  rig.state().voices.assign(2, SeVoice{});
  rig.state().voices[0].clip = clip_of({{0.25f, 0.25f}, {0.5f, 0.5f}}, 22050.0);
  rig.state().voices[1].clip = clip_of({});
  rig.apply(SoundCommand::se(0, 0, 0));
  rig.apply(SoundCommand::se(1, 0, 0));
  auto b = rig.mix(6);
  EXPECT_EQ(b, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0}));
  EXPECT_FALSE(rig.state().voices[0].active);
  EXPECT_FALSE(rig.state().voices[1].active);
}

// Two voices of 0.9 already add up to 1.8, which is held to 1.0. The second clip frame is zero, so
// the infinite gain of the third voice meets a zero sample there, and the result must be silence.
TEST(Mixer, SumsClipAtFullScaleAndInfiniteGainsDoNotGiveNaN) {
  Rig rig;
  give_voices(rig, 3, {{0.9f, -0.9f}, {0.0f, 0.0f}});
  rig.apply(SoundCommand::se(0, 0, 0));
  rig.apply(SoundCommand::se(1, 0, 0));
  // +80000 hundredths: the gain is infinite, and 0 × ∞ is NaN.
  rig.apply(SoundCommand::se(2, 0, 80000));
  // A level of 80000 is a factor of 10^40, past the largest float of about 3.4 * 10^38.
  EXPECT_TRUE(std::isinf(rig.state().voices[2].gain_left));
  auto b = rig.mix(2);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[1], -1.0f);
  EXPECT_EQ(b[2], 0.0f);
  EXPECT_EQ(b[3], 0.0f);
}

// Mono output is the mean of both sides, (0.5 - 0.25) / 2 = 0.125. With more than two channels the
// first two carry the sound and the others stay zero. The clip has two frames because each mix
// call uses up one.
TEST(Mixer, ChannelLayouts) {
  Rig rig;
  give_voices(rig, 1, {{0.5f, -0.25f}, {0.5f, -0.25f}});
  rig.apply(SoundCommand::se(0, 0, 0));
  EXPECT_EQ(rig.mix(1, 1), (std::vector<float>{0.125f}));
  EXPECT_EQ(rig.mix(1, 6), (std::vector<float>{0.5f, -0.25f, 0, 0, 0, 0}));
}

// Both states give silence, but a hold keeps the position and a mute lets it run. After the hold
// the next frame is 0.2; the muted call then uses up 0.3, so 0.4 follows.
TEST(Mixer, HeldFreezesAndMutedMovesOn) {
  Rig rig;
  give_voices(rig, 1, {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.4f, 0.4f}, {0.5f, 0.5f}});
  rig.apply(SoundCommand::se(0, 0, 0));
  rig.mix(1);
  rig.backend->set_hold(1);
  EXPECT_EQ(rig.mix(2), std::vector<float>(4, 0.0f));
  rig.backend->set_hold(0);
  EXPECT_FLOAT_EQ(rig.mix(1)[0], 0.2f);
  rig.backend->set_muted(true);
  EXPECT_EQ(rig.mix(1), std::vector<float>(2, 0.0f));
  rig.backend->set_muted(false);
  EXPECT_FLOAT_EQ(rig.mix(1)[0], 0.4f);
}

// The arguments are master, music and effects: 0.5 * 1.0 = 0.5 for music and 0.5 * 0.2 = 0.1 for
// effects. The options take the same order, giving 0.5 * 0.4 = 0.2 and 0.5 * 1.0 = 0.5.
TEST(Mixer, VolumesMultiplyMasterIn) {
  Rig rig;
  set_volumes(*rig.backend->mixer, 0.5f, 1.0f, 0.2f);
  EXPECT_FLOAT_EQ(rig.state().music_gain, 0.5f);
  EXPECT_FLOAT_EQ(rig.state().effects_gain, 0.1f);
  Rig from_options(AudioOptions{{}, {}, {}, 0.5f, 0.4f, 1.0f});
  EXPECT_FLOAT_EQ(from_options.state().music_gain, 0.2f);
  EXPECT_FLOAT_EQ(from_options.state().effects_gain, 0.5f);
}

TEST(Mixer, APanicInsideTheSynthesizerSilencesOneBufferAndDropsMidi) {
  Rig rig;
  give_voices(rig, 1, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
  rig.state().soundfont = std::make_shared<SoundFont>(SoundFont{"x.sf2", {}, rig.backend->synth_engine});
  ASSERT_NE(new_midi_synth(rig.state()), nullptr);
  rig.synth->fatal_in_render = true;
  rig.apply(SoundCommand::se(0, 0, 0));
  yvex_testkit::LogCapture log;
  // The voice is active too, but the whole buffer is silent, not just the MIDI part.
  EXPECT_EQ(rig.mix(2), std::vector<float>(4, 0.0f));
  EXPECT_TRUE(log.has("yvex_audio::audio: audio: the mixer panicked; MIDI synth dropped, this callback is silent"));
  EXPECT_FALSE(rig.state().midi_player);
  // The SoundFont goes together with the player, so a later MIDI command has nothing to build the
  // failing synthesizer from again.
  EXPECT_FALSE(rig.state().soundfont);
  // Effects go on in the next buffer. The clip has three equal frames, so this holds whether or
  // not the silent callback moved the voice on.
  EXPECT_EQ(rig.mix(1), (std::vector<float>{0.5f, 0.5f}));
}

// ---- the output stream ----

TEST(OutputStream, StereoAt44100WhenARangeOffersIt) {
  Rig rig;
  rig.out->default_config = {2, 48000};
  rig.backend->open_stream();
  ASSERT_TRUE(rig.out->last());
  EXPECT_EQ(rig.out->last()->config.rate, 44100u);
  EXPECT_EQ(rig.out->last()->config.channels, 2u);
  // The mixer's rate has to follow the stream that was opened, since the step of each voice is
  // worked out from it.
  EXPECT_EQ(rig.state().output_rate, 44100.0);
  EXPECT_EQ(rig.backend->stream_stats->rate.load(), 44100u);
}

TEST(OutputStream, OtherDevicesRunAtTheirDefault) {
  Rig rig;
  rig.out->default_config = {6, 48000};
  // The range that covers 44100 Hz has six channels, and the stereo one offers 48000 Hz only. No
  // single range gives stereo at 44100, so the device's default is used unchanged.
  rig.out->ranges = {{6, 8000, 96000}, {2, 48000, 48000}};
  rig.backend->open_stream();
  ASSERT_TRUE(rig.out->last());
  EXPECT_EQ(rig.out->last()->config.rate, 48000u);
  EXPECT_EQ(rig.out->last()->config.channels, 6u);
  rig.state().voices.assign(1, SeVoice{clip_of({{0.5f, 0.25f}})});
  rig.apply(SoundCommand::se(0, 0, 0));
  EXPECT_EQ(rig.out->pull(1), (std::vector<float>{0.5f, 0.25f, 0, 0, 0, 0}));
  EXPECT_EQ(rig.backend->stream_stats->callbacks.load(), 1u);
  EXPECT_EQ(rig.backend->stream_stats->frames.load(), 1u);
}

// The name decides, not the place in the list: the pipewire device comes last here and is still
// preferred to pulse, which in turn is preferred to a plain hardware device.
TEST(OutputStream, DevicesAreChosenByName) {
  Rig rig;
  rig.out->devices = {{"HDA Intel", false}, {"pulse sink", false}, {"pipewire out", false}};
  rig.backend->open_stream();
  EXPECT_EQ(rig.out->last()->device.name, "pipewire out");
  Rig pulse;
  pulse.out->devices = {{"HDA Intel", false}, {"pulse sink", false}};
  pulse.backend->open_stream();
  EXPECT_EQ(pulse.out->last()->device.name, "pulse sink");
  Rig none;
  none.out->default_device.reset();
  yvex_testkit::LogCapture log;
  none.backend->open_stream();
  EXPECT_TRUE(log.has("audio disabled: no output device"));
}

// The 512 frames come from the stream and not from the requested buffer size, so both cases print
// the same duration: 512 / 44100 = 11.6 ms.
TEST(OutputStream, TheLogLineNamesTheBuffer) {
  for (auto [frames, text] : {std::pair<std::optional<std::uint32_t>, const char*>{1024, "buffer Fixed (1024)"},
                              {std::nullopt, "buffer Default"}}) {
    AudioOptions options;
    options.audio_buffer_frames = frames;
    Rig rig(options);
    yvex_testkit::LogCapture log;
    rig.backend->open_stream();
    EXPECT_TRUE(log.has(fmt::format("audio: stream 44100 Hz × 2, {}, callback / burst 512 frames = 11.6 ms", text)))
        << log.messages().size();
    EXPECT_EQ(rig.out->last()->config.buffer_frames, frames);
  }
  // A setting of 0 means the device's default buffer; larger values are limited to 8192.
  EXPECT_EQ(audio_buffer_frames(0), std::nullopt);
  EXPECT_EQ(audio_buffer_frames(9000), 8192u);
}

// Each kind has its own outcome. An xrun is only counted, a general error is only logged, a
// refused real-time priority is logged without the word error, and a vanished device also marks
// the stream as lost.
TEST(OutputStream, ErrorKinds) {
  Rig rig;
  rig.backend->open_stream();
  auto s = rig.out->last();
  yvex_testkit::LogCapture log;
  s->error({StreamErrorKind::Xrun, "underrun"});
  s->error({StreamErrorKind::Other, "device busy"});
  EXPECT_FALSE(rig.backend->stream_lost->load());
  s->error({StreamErrorKind::RealtimeDenied, "no real-time"});
  s->error({StreamErrorKind::DeviceGone, "unplugged"});
  EXPECT_TRUE(rig.backend->stream_lost->load());
  EXPECT_EQ(rig.backend->stream_stats->xruns.load(), 1u);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"audio error: device busy", "audio: no real-time", "audio error: unplugged"}));
}

// ---- the backend ----

TEST(Backend, ABurstWhileLostReopensOncePerSecond) {
  Rig rig;
  rig.state().voices.assign(1, SeVoice{});
  rig.backend->open_stream();
  rig.backend->stream_lost->store(true);
  yvex_testkit::LogCapture log;
  // The first command reopens the stream and clears the lost flag, so the remaining 19 find
  // nothing to do.
  for (int i = 0; i < 20; ++i) rig.apply(SoundCommand::se(0, 0, 0));
  EXPECT_EQ(rig.out->streams.size(), 2u);
  EXPECT_EQ(log.count("audio: stream lost while playing; reopening"), 1u);
  EXPECT_FALSE(rig.backend->stream_lost->load());
  EXPECT_TRUE(rig.out->streams[0]->closed);
  // The retry time passed: the next command reopens again.
  rig.backend->stream_lost->store(true);
  // Reopening waits until this time. Moving it 1 ms into the past saves the test the real wait.
  rig.backend->reopen_after = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
  rig.apply(SoundCommand::se(0, 0, 0));
  EXPECT_EQ(rig.out->streams.size(), 3u);
}

TEST(Backend, PauseLogsItsFiguresOnceAndReleaseReopens) {
  Rig rig;
  rig.backend->open_stream();
  rig.out->pull(441);
  rig.out->pull(882);
  yvex_testkit::LogCapture log;
  rig.backend->set_hold(2);
  rig.backend->set_hold(2);
  EXPECT_EQ(log.count("audio: paused ("), 1u);
  // The two callbacks average (441 + 882) / 2 = 661.5 frames, shown as 662 and 15.0 ms; the
  // longest, 882 frames, lasts 20.0 ms.
  EXPECT_TRUE(log.has("audio: paused (2 callbacks, avg 662 / max 882 frames = 15.0 / 20.0 ms, 0 xruns)"));
  EXPECT_FALSE(rig.backend->stream);
  // While paused the stream object is gone, yet stream_open() still answers true, since the
  // release is expected to bring the stream back.
  EXPECT_TRUE(rig.backend->stream_open());
  rig.apply(SoundCommand::se(0, 0, 0));  // no retries while paused
  EXPECT_EQ(rig.out->streams.size(), 1u);
  rig.backend->set_hold(0);
  EXPECT_EQ(rig.out->streams.size(), 2u);
  EXPECT_TRUE(log.has("audio: resumed (stream open)"));
}

TEST(Backend, HoldAndReleaseOnAHealthyStream) {
  Rig rig;
  rig.backend->open_stream();
  yvex_testkit::LogCapture log;
  rig.backend->set_hold(1);
  // Asking for a stream during a hold opens no second one, and the hold itself keeps the first, so
  // the count stays at 1.
  rig.backend->open_stream();
  rig.backend->set_hold(0);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"audio: held (stream open)", "audio: released (stream open)"}));
  EXPECT_EQ(rig.out->streams.size(), 1u);
  // Released while lost: reopened at once.
  rig.backend->set_hold(1);
  rig.backend->stream_lost->store(true);
  rig.backend->set_hold(0);
  EXPECT_TRUE(log.has("audio: stream lost while held; reopening"));
  EXPECT_EQ(rig.out->streams.size(), 2u);
}

// A failed first open leaves audio off. Neither releasing a hold, resuming from a pause nor a
// sound command tries again, even though the device would work by then; only another open_stream()
// does.
TEST(Backend, AFailedFirstOpenStaysSilent) {
  Rig rig;
  rig.out->build_error = "no such device";
  yvex_testkit::LogCapture log;
  rig.backend->open_stream();
  EXPECT_TRUE(log.has("audio disabled: no such device"));
  rig.out->build_error.reset();
  rig.backend->set_hold(1);
  rig.backend->set_hold(0);
  rig.backend->set_hold(2);
  rig.backend->set_hold(0);
  rig.apply(SoundCommand::se(0, 0, 0));
  EXPECT_TRUE(rig.out->streams.empty());
  EXPECT_FALSE(rig.backend->stream_open());
  // Asking again opens it.
  rig.backend->open_stream();
  EXPECT_EQ(rig.out->streams.size(), 1u);
}

TEST(Backend, OpenWhileHeldDoesNothing) {
  Rig rig;
  rig.backend->set_hold(1);
  rig.backend->open_stream();
  EXPECT_TRUE(rig.out->streams.empty());
}

TEST(Backend, AResumedStreamThatWillNotPlayIsReplaced) {
  Rig rig;
  rig.backend->open_stream();
  rig.backend->set_hold(2);
  // A stream that exists again while paused but refuses to play.
  rig.backend->stream = std::move(rig.backend->stream_opener(rig.backend->mixer, rig.backend->stream_lost,
                                                             rig.backend->stream_stats, std::nullopt))
                            .value();
  // The error is set after the stream was built, so building succeeds and only the start on
  // release fails. The test does not clear it, so it checks the log line and not the state of the
  // replacement.
  rig.out->play_error = "stopped";
  yvex_testkit::LogCapture log;
  rig.backend->set_hold(0);
  EXPECT_TRUE(log.has("audio resume: stream lost or not playing; reopening"));
}

// ---- the sound-effect bank ----

Bytes tone(std::int32_t value) {
  const std::vector<std::int32_t> s{value, value};
  return yvex_testkit::wav_file({yvex_audio::WavSampleFormat::Int, 1, 22050, 16}, s);
}

TEST(SoundBank, SharedStemsShareOneClipAndAFailureIsLoggedOnce) {
  Rig rig;
  const std::vector<std::string_view> stems{"se_a", "se_b", "se_a", "se_bad", "se_a", "se_bad"};
  std::vector<std::string> reads;
  yvex_testkit::LogCapture log("warn");
  // The reader passed in takes the place of the archive and records each name, which shows how
  // often a file is really read.
  load_sound_bank_from(*rig.backend, stems, {}, [&](std::string_view name) -> yvex::Result<Bytes, yvex::Error> {
    reads.emplace_back(name);
    if (name == "se_a.wav") return tone(8192);
    if (name == "se_b.wav") return tone(-8192);
    return yvex::err(yvex::Error(fmt::format("{} not in archive", name)));
  });
  // Six ids lead to three reads. The failed stem is remembered as well, so its second id causes
  // neither a new read nor a second warning.
  EXPECT_EQ(reads, (std::vector<std::string>{"se_a.wav", "se_b.wav", "se_bad.wav"}));
  EXPECT_EQ(log.count("se_bad.wav: se_bad.wav not in archive"), 1u);
  auto& v = rig.state().voices;
  // Ids without a clip keep their voice, so the index of a voice still equals its id.
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].clip, v[2].clip);
  EXPECT_EQ(v[0].clip, v[4].clip);
  EXPECT_FALSE(v[3].clip);
  EXPECT_EQ(v[0].clip->rate, 22050.0);
  // The ids of one stem sound independently.
  rig.apply(SoundCommand::se(0, 0, 0));
  rig.mix(2);
  rig.apply(SoundCommand::se(2, 10000, 0));
  // Two output frames at half speed moved voice 0 to 1.0. Starting voice 2 on the same clip leaves
  // that position and its gain alone, because both belong to the voice and not to the clip.
  EXPECT_EQ(v[0].position, 1.0);
  EXPECT_EQ(v[2].position, 0.0);
  EXPECT_EQ(v[2].gain_left, 0.0f);
  EXPECT_EQ(v[0].gain_left, 1.0f);
}

TEST(SoundBank, MidiFilesAreCollectedByTheirNameWithoutFolders) {
  Rig rig;
  const std::vector<std::string> names{"bgm/init.mid", "bgm/Stage1.mid", "BGM/BOSS.MID", "se_a.wav", "x.mid.txt", "bgm/bad.mid"};
  yvex_testkit::LogCapture log("warn");
  load_sound_bank_from(*rig.backend, {}, names, [&](std::string_view name) -> yvex::Result<Bytes, yvex::Error> {
    if (name == "bgm/bad.mid") return yvex::err(yvex::Error("broken entry"));
    return Bytes(name.begin(), name.end());
  });
  std::vector<std::string> keys;
  for (const auto& [k, v] : rig.backend->midi_files) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  // The .mid ending is matched as written, so BOSS.MID is left out, while the keys themselves are
  // in lower case. The entry that could not be read is skipped with a warning and does not end the
  // loading.
  EXPECT_EQ(keys, (std::vector<std::string>{"init.mid", "stage1.mid"}));
  EXPECT_TRUE(log.has("bgm/bad.mid: broken entry"));
  // A folder in the entry name no longer keeps slot 30 empty.
  ASSERT_TRUE(rig.backend->midi_slots[kInitMidiSlot]);
  EXPECT_EQ(std::string(rig.backend->midi_slots[kInitMidiSlot]->begin(), rig.backend->midi_slots[kInitMidiSlot]->end()),
            "bgm/init.mid");
  // Both kinds of slash separate folders.
  EXPECT_EQ(midi_file_key("a\\B/C.Mid"), "c.mid");
}

TEST(SoundBank, LoadsFromTheGameDataArchive) {
  Rig rig;
  const auto& table = yvex_core::SE_TABLE;
  std::vector<yvex_testkit::ArchiveFileInput> files{{std::string(table[0].stem) + ".wav", tone(16384)},
                                                    {"bgm/init.mid", yvex_testkit::midi_file(0, 96, {})}};
  auto archive = yvex_formats::open_archive(yvex_testkit::write_archive(files));
  ASSERT_TRUE(archive.ok());
  yvex_core::GameData data{std::move(archive).value()};
  yvex_testkit::LogCapture log("warn");
  rig.backend->load_sound_bank(data, nullptr);
  // The archive holds a single effect, yet there is one voice for each table entry; missing files
  // only leave clips empty.
  ASSERT_EQ(rig.state().voices.size(), table.size());
  EXPECT_TRUE(rig.state().voices[0].clip);
  EXPECT_TRUE(log.has(fmt::format("{}.wav: {}.wav not in archive", table[2].stem, table[2].stem)));
  EXPECT_TRUE(rig.backend->midi_slots[kInitMidiSlot]);
}

}  // namespace
}  // namespace audio_test
