/*
 * Drives the result scene one simulated frame at a time and checks what it leaves behind: scene
 * state, score record, drawn texts and files on a fake host. Tests start from a scene already set
 * up, send key bits, and wait on the per-state frame counter before pressing again, because many
 * inputs are tested only after a set number of frames. Some tests write the state number directly
 * to reach a page without walking the menus, and others call a single step or builder on its own.
 * The tests of the set-up itself fill the world first and install the scene afterwards, since
 * set-up reads and changes the score data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scene_kit.hpp"
#include "yvex/sjis.hpp"
#include "yvex_core/result.hpp"
#include "yvex_formats/game_keys_scores.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_out/builtin.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/drawlist.hpp"
#include "yvex_testkit/replay_writer.hpp"

using namespace yvex_core;
namespace yf = yvex_formats;
namespace tk = yvex_testkit;

namespace {

using scene_kit::SceneWorld;

// A world with the result scene installed. The flags, difficulty, last name and score go in before
// install_result, so the set-up sees them. Whatever a test changes afterwards can affect only the
// frames that follow.
struct ResultWorld : SceneWorld {
  explicit ResultWorld(bool after_game, std::uint32_t flags = 0, std::int32_t difficulty = 1) {
    w.state.game_flags = flags;
    w.state.difficulty = difficulty;
    w.state.score_record.score_data.last_name = {'O', 'L', 'D', 'N', 'A', 'M', 'E', '!'};
    w.state.last_game.score = 12345;
    install_result(after_game);
  }
  // get_if yields null when the variant holds another scene, so this may be called only while the
  // result scene is the current one.
  ResultScene& s() { return **std::get_if<Box<ResultScene>>(&w.state.scene); }
  // One step and one draw. The texts are cleared between the two, so shows() sees what this frame
  // drew and nothing older. The step's return value is dropped, so a test that needs it calls
  // result_scene_calc itself.
  void frame(std::uint16_t keys = 0) {
    press(keys);
    result_scene_calc(w, 0);
    w.state.screen_texts.clear();
    result_scene_draw(w, 0);
  }
  // Runs frames with no key until the state's frame count reaches `n`.
  void until(std::int32_t n) {
    // The condition is checked before each frame: if the count is already at n, no frame runs and
    // a held key is not released. On return the step that starts with count n has not run yet,
    // which is why tests often add one more frame(). The guard ends the loop after 1000 frames if
    // the count never gets there.
    for (int guard = 0; guard < 1000 && s().frames_in_state < n; ++guard) frame();
  }
  // A match must lie inside one drawn text; words split over two texts are not joined.
  bool shows(std::string_view text) const {
    return std::any_of(w.state.screen_texts.begin(), w.state.screen_texts.end(),
                       [&](const ScreenText& t) { return t.text.find(text) != std::string::npos; });
  }
};

constexpr std::uint16_t kShot = keys::kShot, kBomb = keys::kBomb, kPause = keys::kPause, kUp = keys::kUp,
                        kDown = keys::kDown, kLeft = keys::kLeft, kRight = keys::kRight;

TEST(ResultMenu, CancelMovesToBackThenLeaves) {
  ResultWorld r(false);
  r.until(20);  // the menu is armed
  ASSERT_EQ(r.s().state, 1);
  ASSERT_EQ(r.s().menu_armed, 1u);
  r.frame(kDown);
  EXPECT_EQ(r.s().cursor, 1);
  // The first cancel is spent on moving the cursor from 1 to 3, the Back entry; the state stays 1.
  // A second cancel, made there, leaves.
  r.frame(kBomb);
  EXPECT_EQ(r.s().state, 1);
  EXPECT_EQ(r.s().cursor, 3);
  // A frame without keys releases bomb, so the next bomb is a new press and not the same one held
  // down.
  r.frame();
  r.frame(kBomb);
  EXPECT_EQ(r.s().state, 2);

  // A confirm in the same frame as the first cancel leaves at once.
  ResultWorld same(false);
  same.until(20);
  same.frame(kDown);
  same.frame(kBomb | kShot);
  EXPECT_EQ(same.s().state, 2);
}

TEST(ResultMenu, LeavingRequestsTheTitleAfterTwentyFrames) {
  ResultWorld r(false);
  r.until(20);
  r.frame(kBomb);  // cursor 0: moves to Back
  r.frame();
  r.frame(kBomb);
  ASSERT_EQ(r.s().state, 2);
  r.frame();
  EXPECT_EQ(r.w.state.loading_request, 1);
  EXPECT_NE(r.w.state.scene_request, 1u);
  // Steps the scene directly because the end is told by the return value, and stops at Remove so
  // that a removed scene is not stepped again. The 30 is a cap above the twenty frames, so the
  // loop ends even if Remove does not come.
  for (int i = 0; i < 30 && result_scene_calc(r.w, 0) != TaskResult::Remove; ++i) {
  }
  EXPECT_EQ(r.w.state.scene_request, 1u);
}

TEST(ResultMenu, ScoreTxtKeyWaitsForTheMenu) {
  ResultWorld r(false);
  r.w.state.saves_enabled = true;
  // The key is tried on the first frame and again at count 5, both before the menu is armed at 20,
  // and neither press may write the file. After count 20 the same key does.
  r.frame(0x2000);
  r.until(5);
  r.frame(0x2000);
  EXPECT_TRUE(std::find(r.session.host->writes.begin(), r.session.host->writes.end(), "score.txt") ==
              r.session.host->writes.end());
  r.until(20);
  r.frame();
  r.frame(0x2000);
  EXPECT_TRUE(r.session.host->files.count("score.txt") == 1);

  // Without the save-files flag nothing is written.
  ResultWorld off(false);
  off.w.state.saves_enabled = false;
  off.until(20);
  off.frame();
  off.frame(0x2000);
  EXPECT_EQ(off.session.host->files.count("score.txt"), 0u);
}

TEST(ResultTables, TableAppearsTenFramesAfterTheShotType) {
  // Walks the real path through the menus: state 1 to 3, then 4 for the difficulty, then 5 for the
  // shot type. Each stage needs its own wait before shot is accepted.
  ResultWorld r(false);
  r.until(20);
  r.frame(kShot);  // high scores
  ASSERT_EQ(r.s().state, 3);
  r.until(6);
  r.frame();
  r.frame(kShot);  // difficulty
  ASSERT_EQ(r.s().state, 4);
  r.until(6);
  r.frame();
  r.frame(kDown);
  r.frame(kShot);  // shot type 1
  ASSERT_EQ(r.s().state, 5);
  // -1 stands for no table chosen yet. It is still -1 when the count reaches 10, and the following
  // frame, which starts at 10, sets it to the shot type picked above.
  EXPECT_EQ(r.s().score_shot, -1);
  r.until(10);
  EXPECT_EQ(r.s().score_shot, -1);
  r.frame();
  EXPECT_EQ(r.s().score_shot, 1);
  EXPECT_TRUE(r.shows("No  Name"));
}

TEST(ResultHistory, PagesWrapLeftToTheLast) {
  struct Case {
    std::int32_t card_class;
    std::int32_t last_page;
  };
  // The last page is a zero-based index: left from page 0 lands on 1, 4 or 22, so these classes
  // have 2, 5 and 23 pages.
  for (const Case c : {Case{4, 1}, Case{0, 4}, Case{5, 22}}) {
    ResultWorld r(false);
    r.s().state = 8;
    r.s().history_class = c.card_class;
    r.s().cursor = 0;
    r.until(6);
    r.frame(kLeft);
    EXPECT_EQ(r.s().cursor, c.last_page) << c.card_class;
  }
}

TEST(ResultHistory, RowsCloseUpWhileTheShotChanges) {
  ResultWorld r(false);
  ResultScene& s = r.s();
  s.history_class = 0;
  s.history_page = 0;
  s.history_switching = 1;
  for (std::int32_t t : {0, 5, 10, 15, 20}) {
    s.frames_in_state = t;
    const auto rows = spell_history_page_rows(s);
    ASSERT_EQ(rows.size(), 10u);
    // The expected gap is integer arithmetic until the cast. At t = 5 it is |165 - 330| / 10 = 16,
    // not 16.5; the series for the five times is 33, 16, 0, 16, 33. The rows are thus fully closed
    // at frame 10 and back at normal spacing at frame 20.
    EXPECT_FLOAT_EQ(rows[1].y - rows[0].y, static_cast<float>(std::abs(33 * t - 330) / 10)) << t;
  }
  s.history_switching = 0;
  const auto rows = spell_history_page_rows(s);
  EXPECT_FLOAT_EQ(rows[9].y - rows[8].y, 33.0f);
}

TEST(ResultStatistics, ClockLineChangesOncePerSecond) {
  ResultWorld r(false);
  // Starts the play clock at the host's present time, so the time shown counts on from here.
  r.w.state.score_record.play_clock.timer = {true, r.w.host->clock_ms()};
  r.s().state = 19;
  r.until(41);
  ASSERT_EQ(r.s().state, 20);
  const std::int32_t first = r.s().clock_seconds;
  const std::size_t jobs = r.w.draw_list.texture_jobs.size();
  // The fake host's clock runs with the frames read; each 60 frames are one second.
  for (int i = 0; i < 100; ++i) {
    r.session.host->frames += 1;
    r.frame();
  }
  EXPECT_NE(r.s().clock_seconds, first);
  EXPECT_LE(r.w.draw_list.texture_jobs.size(), jobs + 1);  // only line 0 is rebuilt
  r.frame(kShot);
  EXPECT_EQ(r.s().state, 21);
}

// Each count line of the page gives the five difficulties' rows and then their total, the
// all-difficulties row; row 5 is kept as read and counts nothing.
TEST(ResultStatistics, EachCountLineEndsInTheTotalOfItsRows) {
  ResultWorld r(false);
  auto& counts = r.w.state.score_record.score_data.play_stats.counts;
  // Gives each field its own offset, so a value names both its row and its field: clears in row 2
  // is 30 + 2 = 32. A line that read the wrong field or row would show a different number.
  const auto fill = [](yf::PlayCounts& c, std::uint32_t v) {
    c.plays = v;
    c.plays_per_shot[0] = v + 1;
    c.clears = v + 2;
    c.continues = v + 3;
    c.practice_plays = v + 4;
  };
  for (std::uint32_t row = 0; row < 5; ++row) fill(counts[row], 10 * (row + 1));
  // 150 is the sum of the bases 10 to 50 without the offsets. The clears of the five rows add up
  // to 160 while row 6 holds 152, and 152 is expected, so the page must show the stored row and
  // not add up the others.
  fill(counts[6], 150);  // the sums of rows 0..4
  fill(counts[5], 900);
  r.s().state = 19;
  r.until(2);
  // The lines are looked up by label id in the texture jobs, so the check does not depend on where
  // a line stands on the page.
  const auto lines = tk::statistics_lines(r.w.draw_list.texture_jobs);
  struct Case {
    const char* what;
    std::uint32_t label;
    std::int64_t offset;
  };
  const Case cases[] = {{"plays", yvex_out::builtin_id(20, 12), 0},
                        {"shot type 0", yvex_out::builtin_id(20, 0), 1},
                        {"clears", 27, 2},
                        {"continues", 28, 3},
                        {"practice plays", 29, 4}};
  for (const Case& c : cases) {
    const auto line = lines.find(c.label);
    ASSERT_NE(line, lines.end()) << c.what;
    const std::int64_t o = c.offset;
    EXPECT_EQ(line->second, (std::vector<std::int64_t>{10 + o, 20 + o, 30 + o, 40 + o, 50 + o, 150 + o})) << c.what;
  }
}

// ---- name entry ----

TEST(NameEntry, GridMovesSkipTheBlankCell) {
  struct Case {
    std::int32_t from;
    std::uint16_t key;
    std::int32_t to;
  };
  // The grid has 96 cells in rows of 16, and cell 93 is the blank one. Down from 77 would land on
  // 93 and goes on to 13; right from 92 passes to 94. The last four cases check the wrap, which
  // stays in the same column or row: 0 up gives 80, 15 right gives 0.
  const Case cases[] = {{77, kDown, 13}, {13, kUp, 77}, {92, kRight, 94}, {94, kLeft, 92},
                        {0, kUp, 80},    {80, kDown, 0}, {15, kRight, 0}, {16, kLeft, 31}};
  for (const Case& c : cases) {
    ResultWorld r(false);
    r.s().grid_cursor = c.from;
    r.press(c.key);
    name_entry_step(r.s(), r.w);
    EXPECT_EQ(r.s().grid_cursor, c.to) << c.from;
  }
}

TEST(NameEntry, EighthCharacterJumpsToEndAndBackspaceBlanksTwo) {
  ResultWorld r(false);
  ResultScene& s = r.s();
  // The name starts filled with length 0. Typing overwrites from the front and leaves the later
  // characters, so three Z give ZZZDEFGH.
  s.name = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  s.name_length = 0;
  s.grid_cursor = 25;  // 'Z'
  for (int i = 0; i < 3; ++i) {
    r.press(kShot);
    name_entry_step(s, r.w);
    r.press(0);
  }
  EXPECT_EQ(std::string(s.name.begin(), s.name.end()), "ZZZDEFGH");
  // With length 3, backspace blanks index 3, the D that typing had not reached, as well as index
  // 2, the last Z, and the length drops to 2.
  r.press(kBomb);
  name_entry_step(s, r.w);
  EXPECT_EQ(std::string(s.name.begin(), s.name.end()), "ZZ  EFGH");
  EXPECT_EQ(s.name_length, 2);
  // Six more letters take the length from 2 to 8. Filling the last place moves the cursor to 95,
  // the end cell, so the next shot finishes the name. press(0) without a step in between is enough
  // to make each shot a new press.
  for (int i = 0; i < 6; ++i) {
    r.press(0);
    r.press(kShot);
    name_entry_step(s, r.w);
  }
  EXPECT_EQ(s.name_length, 8);
  EXPECT_EQ(s.grid_cursor, 95);
  r.press(0);
  r.press(kShot);
  EXPECT_TRUE(name_entry_step(s, r.w).finished);
}

// A normal game after the result's set-up: state 9.
ResultWorld finished_game(std::uint32_t score, std::int32_t difficulty = 1) {
  ResultWorld r(true, 0, difficulty);
  r.w.state.last_game.score = score;
  r.w.state.shot_type = 2;
  r.w.state.stage_index = 8;
  return r;
}

TEST(HighScoreEntry, FilesTheRecordAndTakesTheName) {
  ResultWorld r = finished_game(150000);
  ASSERT_EQ(r.s().state, 9);
  r.frame();  // frame 0 files the record
  auto& list = r.w.state.score_record.score_data.high_scores;
  const auto table = yf::high_scores_of(list, 2, 1);
  // 150000 ranks above the default entries of 100000 and below: first place.
  ASSERT_TRUE(yf::is_real_high_score(table[0]));
  EXPECT_EQ(yf::high_score_value(table[0]), 150000u);
  // Byte 9 is 1 on the record filed by this frame; a record inserted by hand has 0 there. Byte 22
  // holds the stage index given in finished_game.
  EXPECT_EQ(table[0][9], 1);
  EXPECT_EQ(table[0][22], 8);
  EXPECT_EQ(r.s().state, 9);
  r.until(10);
  r.frame(kShot);  // 'A' over the old name's first byte
  // The letter goes straight into the record in the table, which was filed under the last name
  // used, so OLDNAME! becomes ALDNAME! before the entry is finished.
  EXPECT_EQ(yf::high_score_name(*yf::find_new_high_score(list)), "ALDNAME!");
  // Jumps to the end cell instead of steering there; shot on it closes the entry and copies the
  // name to last_name for the next time.
  r.s().grid_cursor = 95;
  r.frame();
  r.frame(kShot);
  EXPECT_EQ(r.s().state, 15);
  const auto& last = r.w.state.score_record.score_data.last_name;
  EXPECT_EQ(std::string(last.begin(), last.end()), "ALDNAME!");
  r.w.state.screen_texts.clear();
  result_scene_draw(r.w, 0);
  EXPECT_TRUE(r.shows("(1)"));  // the extra stage
}

TEST(HighScoreEntry, RecordTakesItsPlaceInTheTable) {
  ResultWorld r = finished_game(70000);
  auto better = yf::new_high_score_chunk();
  const std::array<std::uint8_t, 8> name{'B', 'E', 'S', 'T', ' ', ' ', ' ', ' '};
  // The arguments after the record are score, shot type, difficulty and stage, then name and date.
  // Shot type 2 and difficulty 1 match finished_game, so both records belong to the same table. It
  // has to be inserted before the first frame, which files the new one.
  yf::fill_high_score_record(better, 90000, 2, 1, 99, name, "01/01");
  ASSERT_TRUE(yf::insert_high_score(r.w.state.score_record.score_data.high_scores, better));
  r.frame();
  const auto table = yf::high_scores_of(r.w.state.score_record.score_data.high_scores, 2, 1);
  // Above 70000: the default entries of 100000, 90000 and 80000 and the real 90000.
  ASSERT_TRUE(yf::is_real_high_score(table[4]));
  EXPECT_EQ(yf::high_score_value(table[4]), 70000u);
  EXPECT_EQ(table[4][9], 1);
  EXPECT_EQ(table[1][9], 0);
  EXPECT_EQ(r.s().state, 9);
}

TEST(HighScoreEntry, PauseFinishesTheName) {
  ResultWorld r = finished_game(150000);
  r.frame();
  r.until(10);
  r.frame(kPause);
  EXPECT_EQ(r.s().state, 15);
  const auto& last = r.w.state.score_record.score_data.last_name;
  EXPECT_EQ(std::string(last.begin(), last.end()), "OLDNAME!");
}

// Pause finishes a name as the end key does, with every letter typed; bomb takes the last one
// back and the entry goes on.
TEST(HighScoreEntry, PauseKeepsEveryLetterTypedAndBombTakesOneBack) {
  struct Case {
    const char* name;
    std::uint16_t key;
    std::int32_t state;
    const char* shown;  // the record's name in the table
  };
  // Both cases type T and O over OLDNAME!, giving TODNAME! with length 2. Pause keeps that and
  // ends in state 15. Bomb blanks index 2 and index 1, the same two-place backspace as in the grid
  // test, which leaves T, two blanks and NAME!.
  for (const Case& c : {Case{"pause", kPause, 15, "TODNAME!"}, Case{"bomb", kBomb, 9, "T  NAME!"}}) {
    SCOPED_TRACE(c.name);
    ResultWorld r = finished_game(150000);
    r.frame();
    r.until(10);
    for (const std::int32_t cell : {19, 14}) {  // 'T', 'O'
      r.s().grid_cursor = cell;
      r.frame(kShot);
      r.frame();
    }
    r.frame(c.key);
    EXPECT_EQ(r.s().state, c.state);
    const auto* record = yf::find_new_high_score(r.w.state.score_record.score_data.high_scores);
    ASSERT_TRUE(record);
    EXPECT_EQ(yf::high_score_name(*record), c.shown);
    // last_name is compared just for the finished entry; after bomb the name is still being
    // edited.
    if (c.state == 15) {
      const auto& last = r.w.state.score_record.score_data.last_name;
      EXPECT_EQ(std::string(last.begin(), last.end()), c.shown);
    }
  }
}

TEST(HighScoreEntry, NoPlaceOrSlowModeGoesToTheFinalPage) {
  ResultWorld low = finished_game(1);
  low.frame();
  EXPECT_EQ(low.s().state, 15);
  // The list holds real records only. The default entries come in when high_scores_of builds a
  // table, so an empty list means nothing was filed.
  EXPECT_TRUE(low.w.state.score_record.score_data.high_scores.empty());

  // A score this high would earn a place, so the empty list below is due to slow mode and not to
  // the score.
  ResultWorld slow = finished_game(999999, 3);
  slow.w.state.config.slow_mode = 1;
  slow.frame();
  EXPECT_EQ(slow.s().state, 15);
  EXPECT_TRUE(slow.w.state.score_record.score_data.high_scores.empty());
}

// ---- pages ----

TEST(ResultPages, StageTextAndFinalPercentage) {
  ResultWorld r(false);
  auto cleared = yf::new_high_score_chunk();
  const std::array<std::uint8_t, 8> name{'C', 'L', 'E', 'A', 'R', ' ', ' ', ' '};
  // Stage 99 marks a cleared game: the table shows it as (C), and score.txt as All Clear.
  yf::fill_high_score_record(cleared, 500000, 0, 1, 99, name, "12/16");
  yf::insert_high_score(r.w.state.score_record.score_data.high_scores, cleared);
  r.s().score_shot = 0;
  r.s().score_difficulty = 1;
  r.s().state = 5;
  r.frame();
  EXPECT_TRUE(r.shows("(C)"));

  r.s().state = 15;
  // Progress beyond the total is held at 99.00%. The full 100% depends on bit 4 of the game flags,
  // as the second half shows: with the bit set, a progress of 1 is enough. Both texts are padded
  // to ten characters.
  r.w.state.last_game.progress = 10'000'000;  // past its total
  r.frame();
  EXPECT_TRUE(r.shows("    99.00%"));
  r.w.state.game_flags |= 1u << 4;
  r.w.state.last_game.progress = 1;
  r.s().state = 15;
  r.frame();
  EXPECT_TRUE(r.shows("      100%"));
}

// ---- replay save ----

TEST(ReplaySave, SlowModeOrAContinueShowsTheNotSaveablePage) {
  for (int variant = 0; variant < 2; ++variant) {
    ResultWorld r(true, 1);  // a practice game starts at the question
    ASSERT_EQ(r.s().state, 10);
    // The replay question takes slow mode from byte 37 of run_config, whereas the high score entry
    // above is tested through config.slow_mode. Either this byte or a used continue sends the
    // question to state 11, from which shot leaves.
    if (variant == 0) r.w.state.run_config[37] = 1;
    if (variant == 1) r.w.state.continues_used = 1;
    r.until(10);
    r.frame();
    EXPECT_EQ(r.s().state, 11) << variant;
    r.until(20);
    r.frame(kShot);
    EXPECT_EQ(r.s().state, 2) << variant;
  }
}

// Builds the bytes of a valid replay file. The kit supplies the info block; only the date at
// offset 4, the name at offset 10, the score and byte 2 are replaced, and the five-byte copies
// leave out the terminating zero.
std::vector<std::uint8_t> stored_replay() {
  yf::ReplayRecord rec;
  rec.info = tk::replay_info();
  rec.info[2] = 5;
  std::memcpy(rec.info.data() + 4, "12/01", 5);
  std::memcpy(rec.info.data() + 10, "SAVED", 5);
  yf::put_u32_at(rec.info, yf::kReplayInfoScore, 4321);
  rec.stages[0] = yf::ReplayStageSlot{};
  rec.stages[0]->keys = {0, 1, 2};
  return tk::replay_file(rec);
}

TEST(ReplaySave, UsedSlotAsksFirstAndNoReloads) {
  ResultWorld r(true, 1);
  // The files must be there before the list opens, since entering state 12 reads them into the 15
  // slots. File 02 is slot index 1.
  r.session.host->files["replay/yvx_02.rpy"] = stored_replay();
  r.session.host->files["replay/yvx_03.rpy"] = {1, 2, 3};  // does not parse: an empty row
  r.until(10);
  r.frame();
  r.until(12);
  r.frame(kShot);  // yes
  ASSERT_EQ(r.s().state, 12);
  EXPECT_EQ(r.s().replay_slots.size(), 15u);
  EXPECT_EQ(r.s().replay_slots[1].loaded, 1);
  EXPECT_EQ(r.s().replay_slots[2].loaded, 0);
  EXPECT_TRUE(r.shows("No.02    SAVED 12/01"));
  // The stored score is 4321; the row shows one more digit after it, here 0.
  EXPECT_TRUE(r.shows("43210"));
  EXPECT_TRUE(r.shows("No.03 -------- --/--"));
  r.until(20);
  r.frame(kDown);
  r.frame(kShot);
  ASSERT_EQ(r.s().state, 14);
  r.until(20);
  r.frame(kRight);  // no
  r.frame(kShot);
  EXPECT_EQ(r.s().state, 12);
  EXPECT_EQ(r.s().cursor, 1);  // back on the slot chosen before

  // Yes goes on to the name, then pause on the grid reloads the list.
  r.until(20);
  r.frame(kShot);
  ASSERT_EQ(r.s().state, 14);
  r.until(20);
  r.frame(kShot);
  ASSERT_EQ(r.s().state, 13);
  r.w.state.screen_texts.clear();
  result_scene_draw(r.w, 0);
  std::size_t rows = 0;
  // 12345 is the score the constructor gave the last game, so counting it counts the rows that
  // show the game being saved instead of the stored files.
  for (const auto& t : r.w.state.screen_texts) rows += t.text.find("12345") != std::string::npos ? 1 : 0;
  EXPECT_EQ(rows, 15u);  // every row shows the replay being saved
  r.until(30);
  r.frame(kPause);
  EXPECT_EQ(r.s().state, 12);
  EXPECT_EQ(r.s().cursor, 1);  // again on the slot chosen before, not on the name length
}

TEST(ReplaySave, FinishedNameLeavesWithTheName) {
  ResultWorld r(true, 1);
  r.until(10);
  r.frame();
  r.until(12);
  r.frame(kShot);
  r.until(20);
  r.frame(kShot);  // an empty slot: straight to the name
  ASSERT_EQ(r.s().state, 13);
  EXPECT_EQ(r.s().grid_cursor, 0);
  r.until(30);
  r.frame(kShot);  // 'A'
  r.frame();
  // Left from cell 0 wraps within the first row to 15, and right brings it back, so moving about
  // the grid leaves the typed name alone.
  r.frame(kLeft);  // cell 15
  r.frame(kRight);  // back to 0
  r.s().grid_cursor = 95;
  r.frame(kShot);
  EXPECT_EQ(r.s().state, 2);
  const auto& last = r.w.state.score_record.score_data.last_name;
  EXPECT_EQ(std::string(last.begin(), last.end()), "ALDNAME!");
}

TEST(ReplaySave, TheFileIsWrittenOnlyWithTheSaveFlagAndReadsBack) {
  for (const bool saves : {true, false}) {
    ResultWorld r(true, 1);
    r.w.state.saves_enabled = saves;
    yf::ReplayRecord recording;
    recording.info = tk::replay_info();
    recording.stages[0] = yf::ReplayStageSlot{};
    recording.stages[0]->keys = {0, 1, 2};
    // Hands over the recording after the set-up; it is needed no sooner than the finished name.
    // Finishing removes it from the score record even when no file is written.
    r.w.state.score_record.replay_record = recording;
    r.until(10);
    r.frame();
    r.until(12);
    r.frame(kShot);  // yes
    r.until(20);
    r.frame(kShot);  // slot 1, empty: straight to the name
    ASSERT_EQ(r.s().state, 13);
    r.until(30);
    r.s().grid_cursor = 95;
    r.frame(kShot);
    ASSERT_EQ(r.s().state, 2) << saves;
    EXPECT_FALSE(r.w.state.score_record.replay_record);  // taken in both cases
    const auto& files = r.session.host->files;
    ASSERT_EQ(files.count("replay/yvx_01.rpy"), saves ? 1u : 0u);
    if (!saves) continue;
    // The reader is given the same version text that the score record holds. It is dereferenced
    // without a test, so the world must have set it.
    const auto& version = *r.w.state.score_record.version_text;
    const auto back = yf::read_replay(files.at("replay/yvx_01.rpy"),
                                      std::string_view(reinterpret_cast<const char*>(version.data()), version.size()));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(yf::replay_info_name(back.value().info), "OLDNAME!");
    ASSERT_TRUE(back.value().stages[0]);
    EXPECT_EQ(back.value().stages[0]->keys[1], 1);
  }
}

// ---- set-up ----

TEST(ResultSetUp, TablesAreTrimmedToTenThenShownWithTenRows) {
  // Uses the plain world because the records must be in the list before the scene is installed:
  // trimming is part of the set-up.
  scene_kit::SceneWorld r;
  auto& list = r.w.state.score_record.score_data.high_scores;
  const std::array<std::uint8_t, 8> name{'T', 'R', 'I', 'M', ' ', ' ', ' ', ' '};
  auto record = [&](std::uint32_t score, std::uint8_t shot) {
    auto h = yf::new_high_score_chunk();
    yf::fill_high_score_record(h, score, shot, 1, 2, name, "12/16");
    list.push_back(h);
  };
  // Scores 300000 to 300011 in one table. Ten places remain, so 300000 and 300001 drop out and the
  // lowest one kept is 300002.
  for (std::uint32_t k = 0; k < 12; ++k) record(300000 + k, 0);  // two too many
  for (std::uint32_t k = 0; k < 3; ++k) record(200000 + k, 1);
  r.install_result(false);
  const auto real = [&](std::uint8_t shot) {
    return std::count_if(list.begin(), list.end(), [&](const auto& h) { return yf::high_score_shot(h) == shot; });
  };
  EXPECT_EQ(real(0), 10);
  EXPECT_EQ(real(1), 3);
  // The two lowest of the full table are gone.
  EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const auto& h) { return yf::high_score_value(h) < 300002 && yf::high_score_shot(h) == 0; }));
  // The three shot types cover a full, a partly filled and an empty table. Each is shown with ten
  // rows, default entries filling up what the real records leave open.
  for (std::uint8_t shot : {0, 1, 5}) {
    const auto table = yf::high_scores_of(list, shot, 1);
    ASSERT_EQ(table.size(), 10u) << int(shot);
    EXPECT_EQ(std::count_if(table.begin(), table.end(), yf::is_real_high_score), shot == 0 ? 10 : shot == 1 ? 3 : 0);
  }
}

TEST(ResultSetUp, APracticeRaisesItsPracticeScoreAndASpellPracticeDoesNot) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t best_before, best_after;
  };
  constexpr std::uint32_t kPractice = 1, kSpellPractice = 1u << 14;
  // A better score replaces the old one (1000 to 5000) and a lower one does not (9000 stays). With
  // the spell practice bit added to the practice bit the score stays at 1000, so that bit takes
  // precedence.
  for (const Case c : {Case{kPractice, 1000, 5000}, Case{kPractice, 9000, 9000}, Case{kPractice | kSpellPractice, 1000, 1000}}) {
    scene_kit::SceneWorld r;
    auto& st = r.w.state;
    st.game_flags = c.flags;
    st.shot_type = 3;
    st.stage_index = 13;  // stage 13 mod 9
    st.difficulty = 7;    // clamped to Extra
    st.last_game.score = 5000;
    // Both indices come to 4: stage 13 mod 9 is 4, and difficulty 7 is clamped to 4. The reference
    // is taken before the set-up and read again after it.
    auto& best = st.score_record.score_data.practice[3].best_scores[4][4];
    best = c.best_before;
    r.install_result(true);
    EXPECT_EQ((**std::get_if<Box<ResultScene>>(&st.scene)).state, 10);
    EXPECT_EQ(best, c.best_after) << c.flags << " " << c.best_before;
  }
}

TEST(ResultSetUp, AMissingSpriteFileFailsTheSetUpAndAMissingPictureOnlyWarns) {
  for (const char* missing : {"result00.anm", "resulttext.anm"}) {
    // The second constructor argument lists files the world is to lack. try_install_result returns
    // the failure so that the test can look at it.
    scene_kit::SceneWorld r({}, {missing});
    EXPECT_FALSE(r.try_install_result(false).ok()) << missing;
  }
  // The capture must exist before the set-up runs, or the warning about the picture would be
  // missed.
  tk::LogCapture log("warn");
  scene_kit::SceneWorld r;
  ASSERT_TRUE(r.try_install_result(false).ok());
  EXPECT_TRUE(log.has("result.jpg: "));
  EXPECT_EQ((**std::get_if<Box<ResultScene>>(&r.w.state.scene)).image_shown, 0);
}

// ---- score.txt ----

std::vector<std::uint8_t> sjis(std::string_view s) { return yvex::sjis_encode(s); }

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
// Encodes UTF-8 text to Shift_JIS and ends the line with CR LF. Bytes that are already Shift_JIS,
// such as card names and built-in texts, must go through append instead, or they would be encoded
// twice.
void append_line(std::vector<std::uint8_t>& out, std::string_view utf8) {
  append(out, sjis(utf8));
  out.push_back('\r');
  out.push_back('\n');
}

// Builds the expected file line by line, so a change in spacing, order or line ends fails the
// test. The time stamp is passed in as text, which keeps the output the same on every run.
TEST(ScoreTxt, SmallScoreDataByteForByte) {
  yf::ScoreData data = yf::new_score_data();
  data.spell_cards.assign(3, yf::SpellCardRecord{});
  const char kName[] = "\x83\x65\x83\x58\x83\x67";  // stored Shift_JIS bytes, copied as they are
  std::memcpy(data.spell_cards[1].name.data(), kName, 6);
  data.spell_cards[1].seen = 1;
  // Index 12 of the practice counts is the one printed: 2 captures of 4 attempts appear as 2/  4
  // in the card list, after the 0/  0 of the main game.
  data.spell_cards[1].practice_attempts[12] = 4;
  data.spell_cards[1].practice_captures[12] = 2;
  data.spell_cards[1].difficulty = 2;
  data.spell_cards[2].seen = 1;  // never attempted: left out
  auto r = yf::new_high_score_chunk();
  const std::array<std::uint8_t, 8> name{'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};
  yf::fill_high_score_record(r, 4321, 1, 0, 99, name, "12/16");
  // This 2 shows up twice below: as the last digit of 43212, after the score 4321, and as the
  // number of continues.
  r[38] = 2;
  r[40 + 28] = 2;                       // three players at the start
  // The two bytes are little-endian: 0x0F5A is 3930. At 60 frames a second that is 65.5 seconds,
  // and the half second is dropped.
  r[100] = 0x5A;                        // 3930 frames: 01分05秒
  r[101] = 0x0F;
  // Card numbers in the text are the index plus one, so offset 136 + 1 is card No.002.
  r[136 + 1] = 1;                       // card 2 taken in this game
  data.high_scores.push_back(r);
  data.play_stats.counts[6].continues = 7;
  data.play_stats.counts[5].continues = 3;

  const auto out = build_score_txt(data, "26/12/16 09:05:07");

  std::vector<std::uint8_t> want;
  append_line(want, "# Kuzerai　～ Vesperhollow. ver 1.00d 記録テキスト版");
  append_line(want, "# ");
  append_line(want, "# このファイルは、現在の記録をダンプした物です。");
  append_line(want, "# このファイルの内容を変更してもゲームには反映されません。");
  append_line(want, "# このファイルは自由に利用したり転載したり、別のフォーマットにしても構いません。");
  std::string stamp = "# ";
  for (int i = 0; i < 12; ++i) stamp += "\u3000";
  append_line(want, stamp + "   Time-stamp: <26/12/16 09:05:07>");
  append_line(want, "");
  append_line(want, "");
  append_line(want, "Version: 0.01");
  append_line(want, "");
  append_line(want, "# " + std::string(40, '=') + " ");
  append_line(want, "難易度 Easy");
  append_line(want, "# " + std::string(40, '-') + " ");
  append(want, sjis("使用キャラ "));
  append(want, yvex_out::builtin_text(yvex_out::builtin_id(20, 1)).text);
  append_line(want, "");
  // One record gives one entry. Default entries are not printed, and difficulties and shot types
  // without a real record get no heading.
  append_line(want, "  No.1 ");
  append_line(want, "    得点  43212");
  append_line(want, "    名前  NAME    ");
  append_line(want, "    ステージ         All Clear");
  append_line(want, "    日付               12/16");
  append_line(want, "    処理落ち率        0.00％");
  append_line(want, "    プレイ時間      01分05秒");
  append_line(want, "    初期プレイヤー数     3人");
  append_line(want, std::string("    得点アイテム数   ") + "    0" + "個");
  append_line(want, std::string("    刻符数          ") + "     0" + "個");
  append_line(want, std::string("    ミス回数           ") + "  0" + "回");
  append_line(want, std::string("    ボム回数           ") + "  0" + "回");
  append_line(want, std::string("    ラストスペル回数   ") + "  0" + "回");
  append_line(want, std::string("    ポーズ回数         ") + "  0" + "回");
  append_line(want, std::string("    コンティニュー回数 ") + "  2" + "回");
  append_line(want, "    人間率          0.00%");
  append_line(want, "    取得スペルカード一覧 (総取得回数/総遭遇回数)");
  append(want, sjis("      No.002 "));
  append(want, std::span(reinterpret_cast<const std::uint8_t*>(kName), 6));
  append_line(want, " (0/0)");
  append_line(want, "");
  append_line(want, "# " + std::string(40, '=') + " ");
  append_line(want, "スペルカード一覧 本編　練習");
  append(want, sjis("No.002 "));
  append(want, std::span(reinterpret_cast<const std::uint8_t*>(kName), 6));
  append_line(want, "   0/  0   2/  4  (Hard)");
  append_line(want, "# " + std::string(40, '=') + " ");
  // The closing 19 lines are taken from result_text_line itself, so this part checks their order
  // and place in the file, not their wording.
  for (std::uint32_t j = 0; j < 19; ++j) {
    append(want, result_text_line(data.play_stats, j).text);
    append_line(want, "");
  }
  EXPECT_EQ(out, want);
}

TEST(ScoreTxt, DateTextDropsTheCentury) { EXPECT_EQ(score_txt_date(2026, 1, 2, 3, 4, 5), "26/01/02 03:04:05"); }

TEST(ResultTeardown, ClearsNewEntryMarksAndSavesScore) {
  ResultWorld r = finished_game(150000);
  r.w.state.saves_enabled = true;
  r.frame();
  // Makes sure the first frame left a marked record, so that the null after the teardown shows the
  // mark was cleared there.
  ASSERT_NE(yf::find_new_high_score(r.w.state.score_record.score_data.high_scores), nullptr);
  result_scene_teardown(r.w, false, 0);
  EXPECT_EQ(yf::find_new_high_score(r.w.state.score_record.score_data.high_scores), nullptr);
  EXPECT_EQ(r.session.host->files.count("score.dat"), 1u);
  EXPECT_EQ(r.s().released, 1);
}

TEST(ResultHiddenSequence, TenKeysOpenEverything) {
  ResultWorld r(false);
  r.s().state = 3;
  r.until(6);
  r.frame(keys::kFocus);
  for (std::size_t i = 0; i < yf::game_keys::kHiddenSequenceKeys.size(); ++i) {
    // A frame with focus alone separates the keys, so each one is a new press even if it equals
    // the one before. It comes before a key and not after, so the loop ends right on the tenth
    // key.
    if (i > 0) r.frame(keys::kFocus);
    r.frame(keys::kFocus | yf::game_keys::kHiddenSequenceKeys[i]);
  }
  EXPECT_EQ(r.s().sequence_progress, 10u);
  // The tenth key completes the count but opens nothing yet; the clear flags change in the next
  // frame, which also sets the progress back to 0.
  EXPECT_EQ(r.w.state.first_clear[3][2] & 0x8000, 0);
  r.frame(keys::kFocus);  // the next frame with focus held opens everything
  EXPECT_EQ(r.s().sequence_progress, 0u);
  EXPECT_EQ(r.w.state.first_clear[3][2], 0xFFFF);
  EXPECT_EQ(r.w.state.second_clear[12][4], 0xFFFF);
}

}  // namespace
