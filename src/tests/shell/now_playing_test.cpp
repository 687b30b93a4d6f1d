/*
 * Checks the sink that wraps another audio sink, passes commands on to it and notes the name of a
 * track that starts. The sink and its reader share a slot: a starting track fills it and
 * take_now_playing empties it, so a name is answered once.
 */
#include <gtest/gtest.h>

#include "yvex_app/shell/now_playing.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex;
using yvex_core::BgmCommand;
using yvex_core::MidiCommand;
using yvex_core::SoundCommand;

namespace {

struct Sink {
  // Must stay declared before the pair, whose initializer hands this log to the inner sink.
  std::shared_ptr<yvex_testkit::AudioLog> log = std::make_shared<yvex_testkit::AudioLog>();
  NowPlayingPair pair = new_now_playing_sink(std::make_unique<yvex_testkit::RecordingAudioSink>(log));
  void send(SoundCommand c) { pair.sink->apply_sound_command(std::move(c)); }
  std::optional<std::string> take() { return take_now_playing(*pair.slot); }
};

SoundCommand play(std::string name) { return SoundCommand::bgm({BgmCommand::Play{{std::move(name), 0, 0, 0}}}); }
SoundCommand load(std::string name, std::uint32_t slot) {
  return SoundCommand::midi({MidiCommand::LoadSlot{std::vector<std::uint8_t>(name.begin(), name.end()), slot}});
}
SoundCommand play_slot(std::uint32_t slot) { return SoundCommand::midi({MidiCommand::PlaySlot{slot}}); }

TEST(NowPlaying, DisplayNames) {
  EXPECT_EQ(track_display_name("bgm/title.wav"), "title");
  EXPECT_EQ(track_display_name("plain"), "plain");
  EXPECT_EQ(track_display_name("a.b.c"), "a.b");
  EXPECT_EQ(track_display_name("dir\\x.mid"), "x");
}

TEST(NowPlaying, NotesStartingTracksAndForwardsEverything) {
  Sink s;
  s.send(play("bgm/title.wav"));
  s.send(SoundCommand::se(3, 0, 0));
  EXPECT_EQ(s.take(), "title");
  EXPECT_EQ(s.take(), std::nullopt);
  // Loading starts nothing, so no name is noted yet; it is kept with slot 31 until that slot is
  // played.
  s.send(load("bgm/th_31.mid", 31));
  EXPECT_EQ(s.take(), std::nullopt);
  s.send(play_slot(31));
  EXPECT_EQ(s.take(), "th_31");
  s.send(play_slot(5));    // never loaded
  s.send(load("x.mid", 32));  // out of range
  s.send(play_slot(32));
  EXPECT_EQ(s.take(), std::nullopt);
  // A second start replaces a name nobody has taken, and Stop does not clear it: "two" is left.
  s.send(play("one.wav"));
  s.send(play("two.wav"));
  s.send(SoundCommand::bgm({BgmCommand::Stop{}}));
  EXPECT_EQ(s.take(), "two");
  // All ten sends arrive, also the plays of slots 5 and 32, which noted no name.
  EXPECT_EQ(s.log->commands.size(), 10u);
  s.pair.sink->set_hold(2);
  s.pair.sink->open_stream();
  EXPECT_EQ(s.log->hold, 2);
  EXPECT_TRUE(s.pair.sink->stream_open());
}

}  // namespace
