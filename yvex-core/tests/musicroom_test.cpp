/*
 * Tests the music room screen and the marking of tracks as heard during play. RoomWorld enters the
 * room with generated comments and feeds it one set of keys per frame; results are read from the
 * room's cursor and timing fields and from the text jobs queued in the draw list. Tests run the
 * room until it reports ready before they send keys. The other group marks tracks from the game
 * side, in the flags of the score record, and its last test carries such a mark through a saved
 * score file back into the room.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "scene_kit.hpp"
#include "yvex_core/musicroom.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_testkit/music_writer.hpp"
#include "yvex_testkit/synthetic_game.hpp"

using namespace yvex_core;
namespace tk = yvex_testkit;

namespace {

// Each track has two comment lines; the second is 70 characters long, past the 64 the room shows,
// so that cutting can be tested.
std::vector<tk::MusicCommentSpec> tracks(std::size_t n) {
  std::vector<tk::MusicCommentSpec> out;
  for (std::size_t i = 0; i < n; ++i) {
    tk::MusicCommentSpec t;
    t.header = "bgm/track" + std::to_string(i) + ".mid";
    t.title = "Title " + std::to_string(i);
    t.lines = {"first line " + std::to_string(i), std::string(70, 'x')};
    out.push_back(t);
  }
  return out;
}

struct RoomWorld : scene_kit::SceneWorld {
  explicit RoomWorld(std::size_t n) : SceneWorld({{"musiccmt.txt", tk::write_music_comments(tracks(n))}}) {
    auto r = enter_music_room_scene(w, new_music_room_state());
    // Stopping here keeps room() from reaching into a scene that was never entered.
    if (!r.ok()) yvex::fatal("music room: " + r.error().display());
  }
  // Valid only while the music room is the current scene: get_if gives null for another scene
  // type, and the result is dereferenced unchecked.
  MusicRoom& room() { return **std::get_if<Box<MusicRoom>>(&w.state.scene); }
  TaskResult frame(std::uint16_t keys = 0) {
    press(keys);
    return music_room_scene_calc(w, 0);
  }
  void open() {
    // The limit of ten frames keeps a room that never becomes ready from hanging the test.
    for (int i = 0; i < 10 && room().ready == 0; ++i) frame();
  }
  // The texts queued for comment line `j` of `track`, in order.
  std::vector<std::string> comment_texts(std::uint8_t track, std::uint8_t j) const {
    std::vector<std::string> out;
    // Text reaches the screen through texture jobs, so what was shown is found by its reference;
    // jobs that are not text, and texts that are not music comments, are passed over.
    for (const auto& job : w.draw_list.texture_jobs) {
      const auto* text = std::get_if<yvex_out::TextureJob::Text>(&job.job);
      if (text == nullptr) continue;
      const auto* ref = std::get_if<yvex_out::TextRef::MusicComment>(&text->text.reference.value);
      if (ref && ref->track == track && ref->line == j) out.emplace_back(text->text.text.begin(), text->text.text.end());
    }
    return out;
  }
};

TEST(MusicRoom, EntersWithItsTasks) {
  RoomWorld r(12);
  EXPECT_EQ(r.w.state.scene_kind, SceneKind::MusicRoom);
  EXPECT_EQ(r.room().tracks.size(), 12u);
  EXPECT_EQ(r.room().track_vms.size(), 12u);
  // Rows are 18 apart from a top of 102, so row 3 lies 3 × 18 = 54 lower.
  EXPECT_FLOAT_EQ(r.room().track_vms[3].pos.y, 102.0f + 54.0f);
}

TEST(MusicRoom, UpFromTheFirstTrackShowsTheLastTen) {
  RoomWorld r(12);
  r.open();
  // Up from row 0 wraps to track 11, and with ten rows visible the window starts at 12 − 10 = 2.
  // The shown range {2, 12} excludes its end.
  r.frame(keys::kUp);
  EXPECT_EQ(r.room().cursor, 11);
  EXPECT_EQ(r.room().first_row, 2);
  EXPECT_EQ(music_room_shown_rows(r.room()), (std::pair<std::int32_t, std::int32_t>{2, 12}));
  // A frame without keys, so that Down counts as a new press.
  r.frame();
  r.frame(keys::kDown);
  // Down from the last track wraps to 0, and the window must go back with it or the cursor would
  // be out of view.
  EXPECT_EQ(r.room().cursor, 0);
  EXPECT_EQ(r.room().first_row, 0);
}

TEST(MusicRoom, CommentLinesComeOneAStepAndAreCut) {
  RoomWorld r(3);
  // Marks track 1 as heard; otherwise the notice would be shown instead of its comment.
  r.room().heard[1] = 1;
  r.open();
  r.frame(keys::kDown);  // track 1: frames 0, then 2 after the step
  for (int step = 1; step <= 4; ++step) r.frame();
  EXPECT_TRUE(r.comment_texts(1, 0).empty());
  r.frame();  // the fifth step after the move shows line 0
  ASSERT_EQ(r.comment_texts(1, 0).size(), 1u);
  EXPECT_EQ(r.comment_texts(1, 0)[0], "first line 1");
  r.frame();
  ASSERT_EQ(r.comment_texts(1, 1).size(), 1u);
  EXPECT_EQ(r.comment_texts(1, 1)[0].size(), 64u);
  for (int step = 0; step < 5; ++step) r.frame();
  // Lines 2..6 are empty: their sprites are hidden.
  EXPECT_EQ(r.room().comment_vms[6].flags & anm_flag::kLive, 0u);
}

TEST(MusicRoom, UnheardCommentShowsOnceItPlays) {
  RoomWorld r(3);
  r.open();
  r.frame(keys::kDown);  // track 1, not heard
  for (int i = 0; i < 12; ++i) r.frame();
  EXPECT_TRUE(r.comment_texts(1, 0).empty());  // the notice instead
  r.frame(keys::kShot);  // play track 1: its first line goes to the now-playing sprite
  EXPECT_EQ(r.room().playing, 1);
  // Starting the track may already have queued the same line, so this count is the baseline for
  // the check after the return.
  const std::size_t now_playing = r.comment_texts(1, 0).size();
  r.frame();
  // Moving away and back restarts the line-by-line display, now with the track playing.
  r.frame(keys::kDown);
  r.frame(keys::kUp);  // back to track 1
  for (int i = 0; i < 6; ++i) r.frame();
  EXPECT_EQ(r.comment_texts(1, 0).size(), now_playing + 1);
  EXPECT_EQ(r.room().heard[1], 0);  // its title stays the placeholder
}

TEST(MusicRoom, PlayAndLeaveInOneFrame) {
  RoomWorld r(4);
  // With the mode at 0, music is off and nothing is marked as heard.
  r.w.state.config.music_mode = 1;
  r.open();
  r.frame(keys::kDown);
  r.frame();
  // Both keys arrive in one frame and both take effect: the track starts before the room asks for
  // the next scene and removes its task.
  EXPECT_EQ(r.frame(keys::kShot | keys::kBomb), TaskResult::Remove);
  EXPECT_EQ(r.room().playing, 1);
  EXPECT_EQ(r.w.state.scene_request, 1u);
  EXPECT_EQ(r.w.state.score_record.score_data.play_stats.flags[0], 1);
  // The draw task must also end itself once the scene request is set.
  EXPECT_EQ(music_room_scene_draw(r.w, 0), TaskResult::Remove);
}

TEST(MusicRoom, EmptyListNeverIndexes) {
  RoomWorld r(0);
  r.open();
  r.frame(keys::kUp);
  // With no tracks, Up leaves the cursor at −1. The comment steps, the play key and the draw below
  // all run with a cursor that names no track, so each has to test it before indexing.
  EXPECT_EQ(r.room().cursor, -1);
  for (int i = 0; i < 12; ++i) r.frame();
  r.frame(keys::kShot);
  EXPECT_EQ(r.room().playing, -1);
  r.frame(keys::kDown);
  EXPECT_EQ(r.room().cursor, 0);
  EXPECT_EQ(music_room_scene_draw(r.w, 0), TaskResult::Next);
}

TEST(MusicRoom, AMissingSpriteOrCommentFileFailsTheSetUp) {
  scene_kit::SceneWorld no_comments;
  EXPECT_FALSE(enter_music_room_scene(no_comments.w, new_music_room_state()).ok());
  // The second argument names files left out of the folder; here the comments are present and only
  // the sprites are absent, so each failure has its own cause.
  scene_kit::SceneWorld no_sprites({{"musiccmt.txt", tk::write_music_comments(tracks(2))}}, {"music00.anm"});
  EXPECT_FALSE(enter_music_room_scene(no_sprites.w, new_music_room_state()).ok());
}

TEST(MusicRoom, MoreThanThirtyTwoTracksKeepTheFirst) {
  // 32 is also the number of heard flags in the score record, so each kept track has a flag.
  RoomWorld r(40);
  EXPECT_EQ(r.room().tracks.size(), 32u);
}

TEST(MusicRoom, DrawShowsTheRowsAndTheCursor) {
  RoomWorld r(12);
  r.open();
  r.frame(keys::kUp);
  // Drops texts from earlier frames so that the counts below come from this one draw.
  r.w.state.screen_texts.clear();
  music_room_scene_draw(r.w, 0);
  std::size_t numbers = 0;
  bool cursor = false;
  for (const auto& t : r.w.state.screen_texts) {
    // Row numbers are recognised by their form: three characters ending in a dot.
    if (t.text.size() == 3 && t.text.back() == '.') ++numbers;
    // The cursor is on track 11 with the window starting at 2, so it stands on row 9, at 102 + 18
    // × 9 = 264.
    if (t.text == "\x7F") cursor = t.y == 102.0f + 18.0f * 9;
  }
  EXPECT_EQ(numbers, 10u);
  EXPECT_TRUE(cursor);
}

// ---- tracks heard in the game ----

const std::array<std::uint8_t, 32>& music_flags(const World& w) { return w.state.score_record.score_data.play_stats.flags; }

// A track is matched by its base name alone, so "track2.wav" marks "bgm/track2.mid". A mark needs
// music switched on, a listed track and neither of the game flags for a demo (bit 1) or a replay
// (bit 3).
TEST(MusicHeard, ATrackTheGameStartsIsHeardUnlessMutedOrNotThePlayers) {
  struct Case {
    const char* what;
    std::uint8_t music_mode;
    std::uint32_t game_flags;
    const char* path;
    bool heard;
  };
  const std::vector<Case> cases{
      {"streamed", 1, 0, "bgm/track2.mid", true},
      {"MIDI", 2, 0, "bgm/track2.mid", true},
      {"the same music under another folder and kind", 1, 0, "track2.wav", true},
      {"music off", 0, 0, "bgm/track2.mid", false},
      {"a demo", 1, 1u << 1, "bgm/track2.mid", false},
      {"a replay", 1, 1u << 3, "bgm/track2.mid", false},
      {"music the comments do not list", 1, 0, "bgm/track9.mid", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene_kit::SceneWorld r({{"musiccmt.txt", tk::write_music_comments(tracks(4))}});
    r.w.state.config.music_mode = c.music_mode;
    r.w.state.game_flags = c.game_flags;
    note_music_heard(r.w, c.path);
    // The whole array is compared, so a mark on the wrong track fails as well as a missing one.
    std::array<std::uint8_t, 32> expected{};
    expected[2] = c.heard ? 1 : 0;
    EXPECT_EQ(music_flags(r.w), expected);
  }
}

// A stage's music slots play by number; in the MIDI mode the sound manager keeps no names for
// them, yet the music a slot plays is heard all the same.
TEST(MusicHeard, AStageSlotMarksTheTrackItWasGivenInEveryMusicMode) {
  for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
    SCOPED_TRACE(mode);
    scene_kit::SceneWorld r({{"musiccmt.txt", tk::write_music_comments(tracks(4))}});
    r.w.state.stage.emplace();
    r.w.state.config.music_mode = mode;
    // The mode is held twice, in the settings and in the sound manager; both are set so that the
    // two agree.
    r.w.state.sound.music_mode = mode;
    r.w.state.sound.midi_ready = mode == 2;
    const std::array<std::string, 4> names{"bgm/track3.mid", "bgm/track1.mid", " none", " none"};
    // Slot numbers and track numbers differ on purpose: slot 0 holds track 3 and slot 1 holds
    // track 1, so marking by slot alone would be seen.
    stage_midi_track(r.w, names);
    note_stage_music_heard(r.w, 1);
    EXPECT_EQ(music_flags(r.w)[1], 1);
    EXPECT_EQ(music_flags(r.w)[3], 0) << "the stage's first music has not started";
    note_stage_music_heard(r.w, 2);  // a slot the stage left without music
    // Slot 16 is past the four names given and must be ignored.
    note_stage_music_heard(r.w, 16);
    // Exactly one flag is set, so neither of the two calls above marked another track.
    EXPECT_EQ(std::count(music_flags(r.w).begin(), music_flags(r.w).end(), 1), 1);
  }
}

// A stage played from its start marks its music; the score file keeps the mark, and the music
// room of a later session shows the track's title.
TEST(MusicHeard, AStagePlayedShowsItsTrackInTheMusicRoomOfTheNextSession) {
  tk::SyntheticGameSpec spec;
  spec.stages = {0, 1};
  tk::GameFolderOptions folder = tk::synthetic_game_options(spec);
  const std::vector<tk::MusicCommentSpec> comments{{"bgm/yvex_01.mid", "The title", {"a"}},
                                                   {"bgm/th_01.mid", "The first stage", {"b"}},
                                                   {"bgm/th_02.mid", "The second stage", {"c"}}};
  folder.data_files.emplace_back("musiccmt.txt", tk::write_music_comments(comments));
  for (auto& f : tk::scene_screen_files()) {
    // Screen files are added only where the folder has none of that name, so the synthetic game's
    // own files stay in place.
    const auto has = [&](const auto& g) { return g.first == f.first; };
    if (std::none_of(folder.data_files.begin(), folder.data_files.end(), has)) folder.data_files.push_back(std::move(f));
  }
  const tk::TestSession session = tk::test_session(folder);
  {
    SessionOptions start;
    start.stage = 0;
    World w = session.boot(start);
    w.state.config.music_mode = 1;
    // The loading picture first, then the stage and its music.
    for (int frame = 0; frame < 120; ++frame) (void)world_step(w);
    ASSERT_EQ(w.state.current_scene, 2) << "the stage plays";
    // Stage 0 plays the second listed track, index 1; stage 1's music, index 2, was not reached.
    EXPECT_EQ(music_flags(w)[1], 1);
    EXPECT_EQ(music_flags(w)[2], 0);
    (void)save_score_file(w.state, false, *w.host);
  }
  // Both worlds boot from the same session and share its host, so the score file written by the
  // first is there for the second.
  ASSERT_TRUE(session.host->files.count("score.dat"));
  World later = session.boot();
  later.dispatch.row(TaskKind::Scene) = tk::scene_screens_row();
  // The room draws with the sprites in slot 0, so they are loaded here if booting has not done so.
  ASSERT_TRUE(anm_slot(later.state.anm_manager, 0) || load_world_anm_slot(later, 0, "text.anm").ok());
  ASSERT_TRUE(enter_music_room_scene(later, new_music_room_state()).ok());
  const MusicRoom& room = **std::get_if<Box<MusicRoom>>(&later.state.scene);
  EXPECT_EQ(room.heard[1], 1);
  EXPECT_EQ(room.heard[2], 0);
  std::vector<std::string> titles;
  // Entering the room queues the titles at once. Unheard tracks get no title reference, so only
  // the heard one is found.
  for (const auto& job : later.draw_list.texture_jobs) {
    const auto* text = std::get_if<yvex_out::TextureJob::Text>(&job.job);
    if (text != nullptr && std::holds_alternative<yvex_out::TextRef::MusicTitle>(text->text.reference.value)) {
      titles.emplace_back(text->text.text.begin(), text->text.text.end());
    }
  }
  EXPECT_EQ(titles, std::vector<std::string>{"The first stage"});
}

}  // namespace
