/*
 * Checks the sound code from request to sink and the music controls around it. Effect requests
 * gather in a queue and music commands in a SoundManager; flush_sound drains both into the world's
 * audio sink, which here records what it is given. The music tests call the control functions
 * directly and read the commands they leave behind, since streamed and MIDI playback share one
 * command list. Expected numbers are written out as literals, so rounding, truncation and 32-bit
 * wrapping are part of what is pinned.
 */
#include "yvex_core/sound.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex_core/game.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::LogCapture;

TEST(SoundCurves, SoundEffectVolume) {
  struct Case {
    std::int16_t base;
    std::uint8_t v;
    std::int32_t want;
  };
  // The values fit base − (5000 + base) · (1 − v/100)³, rounded down. For −1100 at 50 that is
  // −1100 − 3900/8 = −1587.5, so −1588; at 1 it is −4884.17, so −4885. A volume of 0 skips the
  // curve and gives −10000, and volumes above 100 act as 100.
  for (const Case c : {Case{-1100, 100, -1100}, Case{-1100, 50, -1588}, Case{-1100, 1, -4885}, Case{0, 50, -625},
                       Case{-1100, 0, -10000}, Case{0, 0, -10000}, Case{-1100, 200, -1100}, Case{0, 255, 0}}) {
    EXPECT_EQ(se_volume(c.base, c.v), c.want) << c.base << " " << int(c.v);
  }
}

TEST(SoundCurves, MusicVolume) {
  struct Case {
    std::int32_t base;
    std::uint8_t v;
    std::int32_t want;
  };
  // Music falls off with the square instead of the cube: from base 0, volume 80 loses 5000 · 0.2²
  // = 200 and volume 50 loses 1250. Volume 1 gives −4900.5, rounded down to −4901. Zero jumps to
  // −10000, not to the −5000 the curve would reach. The last case pins the result at the top of
  // the int32 range, 7 below its base.
  for (const Case c : {Case{0, 100, 0}, Case{0, 80, -200}, Case{0, 50, -1250}, Case{0, 1, -4901}, Case{0, 0, -10000},
                       Case{0, 101, 0}, Case{-1000, 100, -1000}, Case{-1000, 0, -10000},
                       Case{INT32_MAX, 100, 2147483640}}) {
    EXPECT_EQ(bgm_volume_curve(c.base, c.v), c.want) << c.base << " " << int(c.v);
  }
}

TEST(SoundRequests, CoalescePerEffectUpToTheLimits) {
  std::vector<SeRequest> q;
  // Thirteen distinct ids against a limit of twelve: ids 0 to 11 get an entry and 12 is dropped.
  // They arrive in order, so q[n] holds id n in the checks below.
  for (std::uint32_t id = 0; id < 13; ++id) queue_sound_effect(q, id, 0);
  ASSERT_EQ(q.size(), 12u);
  queue_sound_effect(q, 3, 500);   // an id already queued still counts
  queue_sound_effect(q, 12, 500);  // the thirteenth id stays dropped
  queue_sound_effect(q, 46, 0);    // no such effect
  EXPECT_EQ(q.size(), 12u);
  // One entry per id collects its pans in order of arrival; the 0 comes from the first loop.
  EXPECT_EQ(q[3].values, (std::vector<std::int32_t>{0, 500}));
  // Entry 5 already holds one pan, so 127 of these 200 fit and the other 73 are dropped.
  for (int i = 0; i < 200; ++i) queue_sound_effect(q, 5, 7);
  EXPECT_EQ(q[5].values.size(), 128u);
}

// The field is 384 wide and its centre, 192, maps to 0. For 100 the result is (100 − 192) · 1000 /
// 192 = −479.17, cut towards zero to −479.
TEST(SoundRequests, FieldPanSpansMinusToPlusThousand) {
  EXPECT_EQ(field_pan(0), -1000);
  EXPECT_EQ(field_pan(192), 0);
  EXPECT_EQ(field_pan(384), 1000);
  EXPECT_EQ(field_pan(100), -479);
}

// The world owns the sink, so the fixture keeps its own shared pointer to the log and can read the
// recorded commands after flush_sound.
struct FlushFixture : ::testing::Test {
  World w;
  std::shared_ptr<yvex_testkit::AudioLog> audio = std::make_shared<yvex_testkit::AudioLog>();
  FlushFixture() { w.audio_sink = std::make_unique<yvex_testkit::RecordingAudioSink>(audio); }
};

TEST_F(FlushFixture, FlushAveragesPansAndAppliesTheCurve) {
  // At volume 100 the curve returns the base unchanged, so the volumes expected below are the base
  // values of effects 2 and 10.
  w.state.config.se_volume = 100;
  // Three pans for one id become a single command carrying their average.
  for (std::int32_t pan : {-1000, 0, 500}) queue_sound_effect(w.state.se_requests, 2, pan);
  queue_sound_effect(w.state.se_requests, 10, 0);
  w.state.sound.commands.push_back(SoundCommand::bgm({BgmCommand::Stop{}}));
  flush_sound(w);
  ASSERT_EQ(audio->commands.size(), 3u);
  // Queued commands go first; the frame's effects are appended behind them.
  EXPECT_EQ(audio->commands[0], SoundCommand::bgm({BgmCommand::Stop{}}));
  // (−1000 + 0 + 500) / 3 = −166.67, and integer division cuts it to −166.
  EXPECT_EQ(audio->commands[1], SoundCommand::se(2, -166, -1200));
  EXPECT_EQ(audio->commands[2], SoundCommand::se(10, 0, -1100));
  // Both queues must be empty after a flush, or the next frame would play the same things again.
  EXPECT_TRUE(w.state.se_requests.empty());
  EXPECT_TRUE(w.state.sound.commands.empty());

  // The sum of the pans wraps in 32 bits before it is divided.
  audio->commands.clear();
  // INT32_MAX + 1 wraps to −2^31, and half of that is −0x40000000. A wider sum would give a large
  // positive pan instead.
  for (std::int32_t pan : {std::numeric_limits<std::int32_t>::max(), 1}) queue_sound_effect(w.state.se_requests, 4, pan);
  flush_sound(w);
  ASSERT_EQ(audio->commands.size(), 1u);
  EXPECT_EQ(std::get<SoundCommand::Se>(audio->commands[0].v).pan, -0x40000000);
}

// The effect switch holds back effect requests only. Music commands still reach the sink and a
// pending fade request is still turned into a fade.
TEST_F(FlushFixture, SwitchedOffEffectsStayQueuedWhileTheRestGoesOn) {
  w.state.config.se_enabled = 0;
  queue_sound_effect(w.state.se_requests, 2, 0);
  w.state.sound.fade_request = {1, 2};
  w.state.sound.commands.push_back(SoundCommand::bgm({BgmCommand::Halt{}}));
  flush_sound(w);
  EXPECT_EQ(audio->commands, (std::vector<SoundCommand>{SoundCommand::bgm({BgmCommand::Halt{}})}));
  EXPECT_EQ(w.state.se_requests.size(), 1u);
  // MusicFade holds active, remaining, total and kind. The request's 2 becomes 120 steps, 60 for
  // each unit, and none of them has been taken yet.
  EXPECT_EQ(w.state.sound.fade, (MusicFade{1, 120, 120, 1}));
  EXPECT_EQ(w.state.sound.fade_request.pending, 0u);
}

TEST_F(FlushFixture, SoundLogAndSeLogRecordTheFrame) {
  LogCapture log;
  w.se_log = true;
  // The log is optional, and flush_sound fills it once it exists.
  w.sound_log.emplace();
  w.state.frame_counter = 42;
  queue_sound_effect(w.state.se_requests, 10, 0);
  queue_sound_effect(w.state.se_requests, 12, -500);
  flush_sound(w);
  // The whole frame gives one line of (id, pan) pairs, in the order the effects were queued.
  EXPECT_EQ(log.target_lines(), (std::vector<std::string>{"yvex_core::game: frame 42 se [(10, 0), (12, -500)]"}));
  ASSERT_EQ(w.sound_log->size(), 2u);
  EXPECT_EQ((*w.sound_log)[1].frame, 42u);
  // The log entry holds the same command the sink received, in the same order.
  EXPECT_EQ((*w.sound_log)[1].command, audio->commands[1]);
}

// The directory is cut at the last slash of either kind, and only the last extension is replaced,
// so "b.c.d" keeps its first dot. A name without a dot stays as it is and gets no extension.
TEST(MusicControl, TrackKeys) {
  EXPECT_EQ(bgm_track_key("bgm/foo.mid"), "foo.wav");
  EXPECT_EQ(bgm_track_key("a/b.c.d"), "b.c.wav");
  EXPECT_EQ(bgm_track_key("dir\\plain"), "plain");
  EXPECT_EQ(bgm_track_key("th_02.wav"), "th_02.wav");
}

// Gives the music tests a manager with exactly two tracks. Several of them index tracks[1], so the
// count is checked here.
SoundManager two_tracks() {
  SoundManager sm = load_bgm_format_table(yvex_testkit::bgm_format_file());
  EXPECT_EQ(sm.tracks.size(), 2u);
  return sm;
}

TEST(MusicControl, QueueBgmFindsTheTrackOrFallsBackToTheFirst) {
  SoundManager sm = two_tracks();
  // The offset and the running fade are left over from earlier music; queue_bgm has to clear both
  // before it works out the volume.
  sm.bgm_volume = 50;
  sm.volume_offset = -300;
  sm.fade = {1, 5, 5, 1};
  queue_bgm(sm, "bgm/th_02.mid");
  queue_bgm(sm, "bgm/unknown.mid");
  ASSERT_EQ(sm.commands.size(), 4u);
  // −1250 is the curve at 50 from base 0. Had the old offset of −300 been used, the value would be
  // lower.
  EXPECT_EQ(sm.commands[0], SoundCommand::bgm({BgmCommand::Volume{-1250}}));
  EXPECT_EQ(sm.commands[1], SoundCommand::bgm({BgmCommand::Play{sm.tracks[1]}}));
  // Each call queues a volume and then a play command, so index 3 is the play of the unknown name,
  // which fell back to the first track.
  EXPECT_EQ(sm.commands[3], SoundCommand::bgm({BgmCommand::Play{sm.tracks[0]}}));
  EXPECT_EQ(sm.volume_offset, 0);
  EXPECT_EQ(sm.fade.active, 0u);
  EXPECT_EQ(sm.tracks[0].loop_start, 0x40u);

  LogCapture log("warn");
  SoundManager empty;
  // With no tracks there is nothing to fall back to: the call logs a warning and queues no command
  // at all, not even the volume.
  queue_bgm(empty, "bgm/x.mid");
  EXPECT_TRUE(empty.commands.empty());
  EXPECT_EQ(log.target_lines(), (std::vector<std::string>{"yvex_core::sound: no bgm bgm/x.mid"}));
}

TEST(MusicControl, ModesChooseBetweenStreamedAndMidiMusic) {
  struct Case {
    std::uint8_t mode;
    bool midi_ready;
    std::size_t play_cmds;  // commands of play_bgm
    bool slot_stored;       // set_bgm_slot(3) in the streamed table
  };
  // Mode 0 plays nothing and mode 1 streams even when MIDI is ready. Mode 2 sends MIDI commands
  // only when MIDI is ready and otherwise streams. Streaming takes two commands, volume and play,
  // while MIDI takes one.
  for (const Case c : {Case{0, true, 0, false}, Case{1, true, 2, true}, Case{2, true, 1, false}, Case{2, false, 2, true}}) {
    SoundManager sm = two_tracks();
    sm.music_mode = c.mode;
    sm.midi_ready = c.midi_ready;
    play_bgm(sm, "bgm/th_01.mid");
    EXPECT_EQ(sm.commands.size(), c.play_cmds) << int(c.mode) << c.midi_ready;
    sm.commands.clear();
    set_bgm_slot(sm, 3, "bgm/th_02.mid");
    EXPECT_EQ(sm.bgm_slots[3].has_value(), c.slot_stored);
    // In MIDI mode the slot is not kept in the manager. The full path goes out in a LoadSlot
    // command, without the conversion to a .wav key.
    if (c.mode == 2 && c.midi_ready) {
      EXPECT_EQ(sm.commands, (std::vector<SoundCommand>{SoundCommand::midi(
                                 {MidiCommand::LoadSlot{{'b', 'g', 'm', '/', 't', 'h', '_', '0', '2', '.', 'm', 'i', 'd'}, 3}})}));
    } else {
      EXPECT_TRUE(sm.commands.empty());
    }
  }
}

TEST(MusicControl, SlotsBeyondFifteen) {
  SoundManager sm = two_tracks();
  // The streamed slot table ignores slot 16 silently on setting; only playing it logs a warning.
  set_bgm_slot(sm, 16, "bgm/th_01.mid");
  EXPECT_TRUE(sm.commands.empty());
  {
    LogCapture log("warn");
    play_bgm_slot(sm, 16);
    EXPECT_EQ(log.target_lines(), (std::vector<std::string>{"yvex_core::sound: bgm slot 16 not loaded"}));
  }
  sm.music_mode = 2;
  sm.midi_ready = true;
  // The MIDI branch passes both slot number and name on unchecked, so slot 16 and a name matching
  // no track still produce a load and a play.
  set_bgm_slot(sm, 16, "x");
  play_bgm_slot(sm, 16);
  ASSERT_EQ(sm.commands.size(), 2u);
  EXPECT_EQ(sm.commands[1], SoundCommand::midi({MidiCommand::PlaySlot{16}}));
}

TEST(MusicControl, SmallRequests) {
  SoundManager sm = two_tracks();
  sm.bgm_volume = 100;
  restore_bgm_volume(sm);
  // Restoring starts a 60-step fade of kind 3, which climbs from −1000 to 0. The volume command
  // sent at once already uses the −1000 start.
  EXPECT_EQ(sm.fade, (MusicFade{1, 60, 60, 3}));
  EXPECT_EQ(sm.commands.back(), SoundCommand::bgm({BgmCommand::Volume{-1000}}));
  sm.bgm_volume = 0;
  restore_bgm_volume(sm);
  EXPECT_EQ(sm.commands.back(), SoundCommand::bgm({BgmCommand::Volume{-10000}}));
  apply_bgm_settings(sm, 1, 50);
  // The offset of −1000 survives the change of settings, so the new volume of 50 is applied on top
  // of the fade that is under way.
  EXPECT_EQ(sm.commands.back(), SoundCommand::bgm({BgmCommand::Volume{bgm_volume_curve(-1000, 50)}}));
  sm.commands.clear();
  sm.fade_request.pending = 1;
  stop_bgm(sm);
  resume_bgm(sm);
  stop_midi_bgm(sm);
  // Only two commands for three calls: outside MIDI mode stop_midi_bgm queues nothing.
  EXPECT_EQ(sm.commands, (std::vector<SoundCommand>{SoundCommand::bgm({BgmCommand::Halt{}}),
                                                    SoundCommand::bgm({BgmCommand::SetPaused{false}})}));
  EXPECT_EQ(sm.fade_request.pending, 0u);
  sm.music_mode = 2;
  sm.commands.clear();
  resume_bgm(sm);  // MIDI mode without a SoundFont plays the streamed tracks
  EXPECT_EQ(sm.commands.size(), 1u);
  sm.midi_ready = true;
  sm.commands.clear();
  stop_bgm(sm);
  stop_midi_bgm(sm);
  // With MIDI ready, stopping sends Stop, and stop_midi_bgm sends PlaySpecial instead of nothing.
  EXPECT_EQ(sm.commands, (std::vector<SoundCommand>{SoundCommand::midi({MidiCommand::Stop{}}),
                                                    SoundCommand::midi({MidiCommand::PlaySpecial{}})}));
}

TEST(SpellMusic, RowsAndAnswers) {
  struct Case {
    std::uint16_t card;
    int row;  // -1: none
  };
  // The cases sit on row edges: 1 and 2, 12 and 13, 146 and 147 fall in neighbouring rows. 0xffff
  // shares row 0 with the lowest cards, and 223, just past the last row, has none.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0xffff, 0}, Case{2, 1}, Case{12, 1}, Case{13, 2}, Case{146, 11},
                       Case{147, 12}, Case{222, 17}, Case{223, -1}}) {
    const SpellMidiRow* row = spell_midi_row(c.card);
    // The row pointer points into the table, so subtracting the table's start gives its index; a
    // null pointer becomes −1.
    EXPECT_EQ(row ? int(row - SPELL_MIDI_TABLE.data()) : -1, c.row) << c.card;
  }
  World w;
  w.state.game_flags = 1u << 14;
  w.state.spell_card = 146;
  EXPECT_EQ(spell_midi_track(w), 1);  // music not kept
  w.state.music_kept = true;
  EXPECT_EQ(spell_midi_track(w), 1);
  // Cards 146 and 147 lie on either side of a row edge, and with the music kept the answer changes
  // from 1 to 2 between them. A card without a row also gives 2.
  w.state.spell_card = 147;
  EXPECT_EQ(spell_midi_track(w), 2);
  w.state.spell_card = 223;
  EXPECT_EQ(spell_midi_track(w), 2);
}

TEST(SpellMusic, StageMidiTrackNamesTheSlots) {
  World w;
  w.state.stage.emplace();
  w.state.sound = two_tracks();
  // A name that starts with a space leaves its slot unset.
  const std::array<std::string, 4> names{"bgm/th_01.mid", " skipped", "", "bgm/th_02.mid"};
  stage_midi_track(w, names);
  EXPECT_EQ(w.state.sound.bgm_slots[0], "bgm/th_01.mid");
  EXPECT_FALSE(w.state.sound.bgm_slots[1]);
  EXPECT_EQ(w.state.sound.bgm_slots[2], "");
  EXPECT_EQ(w.state.sound.bgm_slots[3], "bgm/th_02.mid");

  World p;
  p.state.stage.emplace();
  p.state.sound = two_tracks();
  // With bit 14 set and a card that has a row, the row's own track goes into slot 0 and the
  // stage's names are not loaded, so slot 3 stays unset.
  p.state.game_flags = 1u << 14;
  p.state.spell_card = 100;
  stage_midi_track(p, names);
  EXPECT_EQ(p.state.sound.bgm_slots[0], "bgm/yvex_12.mid");
  EXPECT_FALSE(p.state.sound.bgm_slots[3]);
  // A card without a row falls back to the stage's names.
  p.state.spell_card = 223;
  stage_midi_track(p, names);
  EXPECT_EQ(p.state.sound.bgm_slots[0], "bgm/th_01.mid");

  World none;
  // A stage must exist before its tracks can be named; without one the call panics.
  EXPECT_THROW(stage_midi_track(none, names), yvex::Panic);
}

}  // namespace
}  // namespace yvex_core

namespace yvex_core {
namespace {

TEST(MusicFade, StepsTheOffsetByKindAndPausesAfterAFadeOut) {
  struct Case {
    std::uint8_t kind;
    std::int32_t offset_after_first;  // remaining 4 of total 4: m = 3
  };
  // Kinds 1 and 4 fall from 0 to −5000 and −1000; kinds 2 and 3 rise to 0 from the same depths.
  // After the first of four steps m = 3, so kind 1 is at 3750 − 5000 = −1250 and kind 3 at −750.
  for (const Case c : {Case{1, 3 * 5000 / 4 - 5000}, Case{2, -(3 * 5000 / 4)}, Case{3, -(3 * 1000 / 4)},
                       Case{4, 3 * 1000 / 4 - 1000}}) {
    SoundManager sm;
    sm.bgm_volume = 100;
    sm.fade = {1, 4, 4, c.kind};
    step_music_fade(sm);
    EXPECT_EQ(sm.volume_offset, c.offset_after_first) << int(c.kind);
    EXPECT_EQ(sm.commands.back(), SoundCommand::bgm({BgmCommand::Volume{bgm_volume_curve(c.offset_after_first, 100)}}));
    for (int i = 0; i < 3; ++i) step_music_fade(sm);
    EXPECT_EQ(sm.fade.active, 0u);
    // Only kind 1 ends by pausing the music; the other kinds end on a volume command.
    const bool paused = sm.commands.back() == SoundCommand::bgm({BgmCommand::SetPaused{true}});
    EXPECT_EQ(paused, c.kind == 1);
    const auto n = sm.commands.size();
    // A finished fade is inert: a further step queues nothing.
    step_music_fade(sm);
    EXPECT_EQ(sm.commands.size(), n);
  }
  // Lengths from scripts can make the products wrap; the offset and the volume wrap with them.
  struct Wrap {
    std::uint8_t kind;
    std::int32_t offset;
    std::int32_t volume;
  };
  // 2^28 · 5000 wraps to −2^31. Kind 1 then subtracts 5000 and wraps to 2147478648; kind 2 negates
  // −2^31, which wraps back to itself. The volume curve wraps in turn and gives 2147483640 for
  // that offset.
  for (const Wrap c : {Wrap{1, 2147478648, 2147478648}, Wrap{2, INT32_MIN, 2147483640}}) {
    SoundManager sm;
    sm.bgm_volume = 100;
    sm.fade = {1, (1 << 28) + 1, 1, c.kind};  // m·5000 is 2^31 modulo 2^32
    step_music_fade(sm);
    EXPECT_EQ(sm.volume_offset, c.offset) << int(c.kind);
    EXPECT_EQ(sm.commands.back(), SoundCommand::bgm({BgmCommand::Volume{c.volume}})) << int(c.kind);
  }
  SoundManager zero;
  zero.fade = {1, 5, 0, 1};
  step_music_fade(zero);  // a zero length divides to 0 rather than trapping
  EXPECT_EQ(zero.volume_offset, -5000);

  // Lengths far out of range wrap in 32 bits: m * 5000 is 2^31 here.
  struct Wide {
    std::uint8_t kind;
    std::int32_t offset;
  };
  // 0x7fffec78 is 2^31 − 5000. The fade is still running after the step, so one volume command is
  // all it queues.
  for (const Wide c : {Wide{1, 0x7fffec78}, Wide{2, std::numeric_limits<std::int32_t>::min()}}) {
    SoundManager sm;
    sm.fade = {1, (1 << 28) + 1, 1, c.kind};
    step_music_fade(sm);
    EXPECT_EQ(sm.volume_offset, c.offset) << int(c.kind);
    EXPECT_EQ(sm.commands.size(), 1u);
  }
}

}  // namespace
}  // namespace yvex_core
