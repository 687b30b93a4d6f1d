/*
 * Checks how play-event lines and files on disk turn into a StatsView. The first tests build JSON
 * lines in memory, fold them and inspect the runs, per-stage counts, pair totals and failed cards.
 * The others write an archive, a score file or a stats file into temporary folders, point a
 * StatsSources at them and read the result of load_stats_from. Folders and sources are local to
 * each test, so no state passes between tests. Lines have to be appended in play order, because a
 * stage or an end applies to the run opened by the latest start before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "yvex_app/launcher/scoreview.hpp"
#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_testkit/archive_writer.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/ecl_writer.hpp"
#include "yvex_testkit/score_writer.hpp"

namespace yvex {
namespace {

namespace tk = yvex_testkit;
namespace fs = std::filesystem;

// The doubled braces are fmt escapes for literal ones. The rest argument holds bare members such
// as "stage":2, and the comma before it is left out when it is empty, so the line stays valid
// JSON. The line feed at the end lets calls be joined with += into a whole file.
std::string stats_loader_line(std::string_view ev, std::string_view rest, std::uint64_t t = 1) {
  return fmt::format(R"({{"v":1,"t":{},"ev":"{}"{}{}}})", t, ev, rest.empty() ? "" : ",", rest) + "\n";
}

StatsView stats_loader_fold(const std::string& text) {
  StatsView view;
  StatsLines lines(text);
  fold_stats_records(lines, view);
  return view;
}

// A new start closes a run that never got an end: the run begun at 100 is kept as kRunUnfinished
// with score 0 and 0 frames, so the total of 7200 frames comes from the ended run alone.
TEST(StatsLoader, FoldsRunsFromStartToEnd) {
  std::string text;
  text += stats_loader_line("end", R"("score":9,"stage":1,"frames":9)");  // before any start: ignored
  text += stats_loader_line("stage", R"("stage":4)");                     // outside a run: ignored
  text += stats_loader_line("continue", R"("stage":4)");
  text += stats_loader_line("bomb", R"("stage":2)");                      // outside a run: still by stage
  text += stats_loader_line("start", R"("mode":"story","shot":3,"diff":1,"stage":0)", 100);
  text += stats_loader_line("stage", R"("stage":5)");
  // Stage 12 is counted in per_stage[8], checked below, and does not move the run's own stage,
  // which stays 5.
  text += stats_loader_line("death", R"("stage":12)");
  text += stats_loader_line("start", R"("mode":"practice","shot":4,"diff":2,"stage":2)", 200);
  text += stats_loader_line("continue", R"("stage":2)");
  // The end's stage 3 replaces the 2 given at the start, and the reason text is turned into a
  // number: retry is 2 here, quit is 3 in the last test.
  text += stats_loader_line("end", R"("score":5000,"stage":3,"frames":7200,"reason":"retry")");
  const StatsView v = stats_loader_fold(text);
  EXPECT_EQ(v.run_count, 2u);
  EXPECT_EQ(v.total_frames, 7200u);
  ASSERT_EQ(v.last_runs.size(), 2u);
  const RunSummary& second = v.last_runs[0];
  EXPECT_EQ(second.start_time, 200u);
  EXPECT_EQ(second.end, 2);
  EXPECT_EQ(second.continues, 1u);
  EXPECT_EQ(second.score, 5000u);
  EXPECT_EQ(second.stage, 3);
  EXPECT_EQ(second.mode, 1);
  const RunSummary& first = v.last_runs[1];
  EXPECT_EQ(first.end, kRunUnfinished);
  EXPECT_EQ(first.score, 0u);
  EXPECT_EQ(first.frames, 0u);
  EXPECT_EQ(first.deaths, 1u);
  EXPECT_EQ(first.stage, 5);  // the last stage reached
  EXPECT_EQ(first.continues, 0u);
  EXPECT_EQ(v.per_stage[8].deaths, 1u);
  EXPECT_EQ(v.per_stage[2].bombs, 1u);
  // The key is {shot, diff}; the value holds the number of runs and the best score. The unfinished
  // run still counts as one run, with a best of 0.
  EXPECT_EQ(v.by_pair.at({4, 2}), (PairTotals{1, 5000}));
  EXPECT_EQ(v.by_pair.at({3, 1}), (PairTotals{1, 0}));
}

// Scores run from 0 to 24, so dropping the five oldest runs leaves 24 at the front and 5 at the
// back. Only the list is cut: the run count and the 25 * 10 = 250 frames still include the dropped
// runs.
TEST(StatsLoader, KeepsTheLastTwentyRunsNewestFirst) {
  std::string text;
  for (int i = 0; i < 25; ++i) {
    text += stats_loader_line("start", R"("mode":"story","shot":0,"diff":0,"stage":0)", 1000 + i);
    text += stats_loader_line("end", fmt::format(R"("score":{},"stage":1,"frames":10)", i));
  }
  const StatsView v = stats_loader_fold(text);
  EXPECT_EQ(v.run_count, 25u);
  EXPECT_EQ(v.total_frames, 250u);
  ASSERT_EQ(v.last_runs.size(), 20u);
  EXPECT_EQ(v.last_runs.front().score, 24u);
  EXPECT_EQ(v.last_runs.back().score, 5u);
  EXPECT_EQ(v.by_pair.at({0, 0}).best, 24u);
}

// Cards are ranked by failures, that is attempts minus captures. Card 5 has 3 - 1 = 2, the same as
// cards 100 to 114 with 2 - 0, so its lower number puts it first and the cut at ten leaves room
// for 100 to 108. Card 6 has no failures and stays out.
TEST(StatsLoader, CountsFailedCards) {
  std::string text;
  text += stats_loader_line("spell", R"("card":5,"stage":1,"name":"Old")");
  text += stats_loader_line("spell", R"("card":5,"stage":1,"name":"New")");
  // An empty name still counts as an attempt but does not erase the name already known, so the
  // card is listed as New.
  text += stats_loader_line("spell", R"("card":5,"stage":1,"name":"")");
  text += stats_loader_line("spell_end", R"("card":5,"captured":true)");
  text += stats_loader_line("spell_end", R"("card":9,"captured":true)");  // never declared: nothing
  text += stats_loader_line("spell", R"("card":6,"stage":1)");
  text += stats_loader_line("spell_end", R"("card":6,"captured":true)");   // as many captures as attempts
  // Cards 100..114 fail twice each: more than ten at the same failures, listed by number.
  for (int c = 100; c < 115; ++c) {
    for (int k = 0; k < 2; ++k) text += stats_loader_line("spell", fmt::format(R"("card":{},"stage":2)", c));
  }
  const StatsView v = stats_loader_fold(text);
  ASSERT_EQ(v.failed_cards.size(), 10u);
  EXPECT_EQ(v.failed_cards[0], (FailedCard{"New", 3, 1, 5}));
  EXPECT_EQ(v.failed_cards[1].card, 100);
  EXPECT_EQ(v.failed_cards[9].card, 108);
}

// Returns the bytes of a script with a single sub that declares the given cards in order, ready to
// be put into an archive.
std::vector<std::uint8_t> stats_loader_ecl(const std::vector<std::pair<std::int16_t, std::string>>& cards) {
  tk::EclFileSpec spec;
  std::vector<tk::EclInstrSpec> sub;
  sub.push_back(tk::EclInstrSpec{0, 10, {}, 0, 0xff, std::uint16_t{3}});  // a size below 12 still steps 12
  std::vector<std::uint8_t> body;
  for (const auto& [n, name] : cards) {
    const auto instr = tk::spell_card_instr(n, 0, 1000, name, "Owner", "c1", "c2");
    body.insert(body.end(), instr.begin(), instr.end());
  }
  // Assembling comes first because it yields the sub's offset. The insertion below happens behind
  // that offset and moves only later bytes, so the offset of this one sub stays right.
  auto file = tk::assemble_ecl(tk::EclFileSpec{{sub}, {}, {}, {}});
  // The declarations go between the first instruction and the sub's end marker.
  const std::size_t at = static_cast<std::size_t>(file.subs[0]) + 12;
  file.bytes.insert(file.bytes.begin() + static_cast<std::ptrdiff_t>(at), body.begin(), body.end());
  return file.bytes;
}

// Card numbers count from 0 to 221, so -1 and 222 are dropped without disturbing the declarations
// around them. The three-byte script is passed over and the scan still takes in STAGE2.ECL, upper
// case or not. Card 0 is already named by then and stays First.
TEST(StatsLoader, CardNamesComeFromTheFirstDeclarationAndThePack) {
  tk::TempDir dir("stats-loader-game");
  const std::vector<tk::ArchiveFileInput> files = {
      {"stage1.ecl", stats_loader_ecl({{0, "First"}, {3, "Three"}, {-1, "Neg"}, {222, "Over"}, {4, ""}})},
      {"broken.ecl", {1, 2, 3}},
      {"STAGE2.ECL", stats_loader_ecl({{0, "Second"}, {4, "Four"}})},
  };
  tk::write_bytes(dir.path() / "yvex.dat", tk::write_archive(files));
  const GameCardNames names = game_card_names(dir.path());
  ASSERT_EQ(names.size(), 222u);
  EXPECT_EQ(names[0], "First");
  EXPECT_EQ(names[3], "Three");
  EXPECT_EQ(names[4], "Four");  // an empty name fills nothing
  EXPECT_EQ(names[1], std::nullopt);
  // A pack text wins over both.
  const yvex_out::PackTextMap pack = {{"spell/0/name", "Translated"}};
  StatsSources src;
  src.game_dir = dir.path();
  // Only a pointer is kept, so the pack must live until the load is done. Its keys use the card
  // number counted from 0.
  src.pack_texts = &pack;
  const StatsView v = load_stats_from(src);
  ASSERT_EQ(v.card_names.size(), 222u);
  EXPECT_EQ(v.card_names[0], "Translated");
  EXPECT_EQ(v.card_names[3], "Three");
  EXPECT_EQ(std::get<std::string>(v.score), "");  // no save folder
  EXPECT_EQ(v.run_count, 0u);
  // Broken or absent game data: no names, no failure.
  tk::write_bytes(dir.path() / "yvex.dat", {'P', 'B', 'G', 'Z', 1});
  // The result keeps its 222 slots, all without a name, so indexing by card number stays valid
  // after a failed read.
  EXPECT_EQ(game_card_names(dir.path()), GameCardNames(222));
}

// A score file that cannot be read or parsed, an absent one among them (a first run, or a save
// folder not made yet, even while the game folder holds a score file of its own), shows an error
// made of the file's full path and the system's or the reader's error; the cards keep the game
// data's names, and reading writes nothing.
TEST(StatsLoader, AScoreFileThatCannotBeReadIsAnErrorWithItsPath) {
  tk::TempDir save("stats-loader-absent");
  tk::TempDir game("stats-loader-absent-game");
  const std::vector<tk::ArchiveFileInput> files = {{"STAGE1.ECL", stats_loader_ecl({{3, "Three"}})}};
  tk::write_bytes(game.path() / "yvex.dat", tk::write_archive(files));
  const fs::path file = save.path() / "score.dat";
  // Taken from the standard library, so the expected wording follows the platform instead of a
  // fixed English text.
  const std::string absent = ": " + std::make_error_code(std::errc::no_such_file_or_directory).message();
  struct Case {
    std::string_view what;
    fs::path save_dir;
    // Puts this case's state on disk; the loop calls it after the cleanup, so it starts from a
    // folder without score.dat.
    std::function<void()> make;
    std::string error;  // the text after the path
    bool exact;         // the whole text, or only its start
  };
  // The cleanup in the loop covers only the two score.dat paths. The file named plain is left
  // behind, which disturbs nothing because its case is the last.
  const Case cases[] = {
      {"no file", save.path(), [] {}, absent, true},
      {"no save folder yet", save.path() / "new", [] {}, absent, true},
      {"only the game folder has one",
       save.path(),
       [&] { tk::write_bytes(game.path() / "score.dat", tk::score_file(yvex_formats::new_score_data())); },
       absent,
       true},
      {"damaged", save.path(), [&] { tk::write_bytes(file, std::vector<std::uint8_t>(30, 7)); }, ": score.dat", false},
      {"a folder", save.path(), [&] { fs::create_directory(file); }, ": not a regular file", true},
      {"a link to nothing", save.path(), [&] { fs::create_symlink(save.path() / "gone.dat", file); }, absent, true},
      {"the save folder a file", save.path() / "plain", [&] { tk::write_bytes(save.path() / "plain", {1}); }, ": ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left here, be it a file, a folder or a link; of a link, the link
    // itself goes. Neither call fails when nothing is there.
    fs::remove_all(file);
    fs::remove(game.path() / "score.dat");
    c.make();
    // symlink_status looks at the link itself. With status, a link to nothing would read as not
    // found, and the comparison after the load could not tell whether the link was still there.
    const fs::file_type there = fs::symlink_status(c.save_dir / "score.dat").type();
    StatsSources src;
    src.save_dir = c.save_dir;
    src.game_dir = game.path();
    const StatsView v = load_stats_from(src);
    ASSERT_EQ(v.card_names.size(), 222u);
    EXPECT_EQ(v.card_names[3], "Three");
    const auto* error = std::get_if<std::string>(&v.score);
    ASSERT_NE(error, nullptr);
    const std::string expected = (c.save_dir / "score.dat").string() + c.error;
    if (c.exact) {
      EXPECT_EQ(*error, expected);
    } else {
      EXPECT_TRUE(error->starts_with(expected)) << *error;
      // Only the beginning of the text is fixed in these cases, so the length shows that some
      // detail follows it.
      EXPECT_GT(error->size(), expected.size()) << *error;
    }
    EXPECT_EQ(fs::symlink_status(c.save_dir / "score.dat").type(), there);  // reading writes nothing
  }
}

TEST(StatsLoader, BuildsTheScoreFilePart) {
  tk::TempDir save("stats-loader-save");
  StatsSources src;
  src.save_dir = save.path();
  yvex_formats::ScoreData data = yvex_formats::new_score_data();
  const std::uint8_t name_a[8] = {'A', 'A', 'A', ' ', ' ', ' ', ' ', ' '};
  const std::uint8_t name_b[8] = {'B', 'B', 'B', ' ', ' ', ' ', ' ', ' '};
  // Records are appended in call order, which becomes the file order that settles ties. The span
  // takes exactly eight bytes, hence the names padded with blanks.
  const auto high = [&](std::uint32_t score, std::uint8_t shot, std::uint8_t diff, std::uint8_t stage, const std::uint8_t* name) {
    auto rec = yvex_formats::new_high_score_chunk();
    yvex_formats::fill_high_score_record(rec, score, shot, diff, stage, std::span<const std::uint8_t, 8>(name, 8), "26/01/02");
    data.high_scores.push_back(rec);
  };
  // Three records share shot 1 and difficulty 2 and form one group; the fourth stands alone. The
  // 500 comes back as 5000, ten times the stored number, and sorts ahead of both 100s although it
  // is written second.
  high(100, 1, 2, 3, name_a);
  high(500, 1, 2, 99, name_b);
  high(100, 1, 2, 4, name_b);
  high(700, 0, 3, 1, name_a);
  data.spell_cards[7].seen = 1;  // only seen cards are stored
  data.spell_cards[7].game_attempts[12] = 3;
  data.spell_cards[7].game_captures[12] = 1;
  const char stored[] = "Stored";
  std::copy(stored, stored + 6, data.spell_cards[7].name.begin());
  // Difficulty 1 is read from two words that lie five apart: words[6] = 0xC000 comes first in the
  // expected pair and words[1] = 0x4000 second.
  data.clear_progress[2].words = {0, 0x4000, 0, 0, 0, 0, 0xC000, 0, 0, 0};
  tk::write_bytes(save.path() / "score.dat", tk::score_file(data));
  const StatsView v = load_stats_from(src);
  const auto* score = std::get_if<ScoreFileView>(&v.score);
  // The message is evaluated only when the assertion fails, and then the variant does hold the
  // text. On success std::get would throw here.
  ASSERT_NE(score, nullptr) << std::get<std::string>(v.score);
  ASSERT_EQ(score->card_rows.size(), 222u);
  EXPECT_EQ(score->card_rows[7].name, "Stored");
  // The pair holds captures first and attempts second, so 1 of 3 is {1, 3}.
  EXPECT_EQ(score->card_rows[7].story[12], (std::pair<std::uint32_t, std::uint32_t>{1, 3}));
  // With neither a game folder nor a pack set, the name stored in the score file is the one left
  // to use.
  EXPECT_EQ(v.card_names[7], "Stored");
  ASSERT_EQ(score->high_scores.size(), 2u);
  // Difficulty first: (2, shot 1) before (3, shot 0).
  EXPECT_EQ(score->high_scores[0].difficulty, 2);
  EXPECT_EQ(score->high_scores[1].difficulty, 3);
  const auto& lines = score->high_scores[0].entries;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].score, 5000u);
  EXPECT_EQ(lines[0].stage, 99);
  EXPECT_EQ(lines[1].stage, 3);  // equal scores keep file order
  EXPECT_EQ(lines[2].stage, 4);
  EXPECT_EQ(lines[0].name.substr(0, 3), "BBB");
  EXPECT_EQ(score->clears[2].by_difficulty[1], (std::pair<std::uint16_t, std::uint16_t>{0xC000, 0x4000}));
  // The first value has two flags set, so two letters appear; the second shares just one of them,
  // so only one letter carries the star.
  EXPECT_EQ(clear_flags_text(0xC000, 0x4000), "A B*");
}

// The garbage line sits between the start and the end. One run with end 3 (quit) shows that
// skipping the line leaves the open run intact.
TEST(StatsLoader, ReadsTheStatsFileOfTheSaveFolder) {
  tk::TempDir save("stats-loader-file");
  std::string text = stats_loader_line("start", R"("mode":"spell","shot":1,"diff":0,"stage":2)");
  text += "garbage\r\n";
  text += stats_loader_line("end", R"("score":10,"stage":2,"frames":60,"reason":"quit")");
  tk::write_bytes(save.path() / "stats.jsonl", std::vector<std::uint8_t>(text.begin(), text.end()));
  StatsSources src;
  src.save_dir = save.path();
  const StatsView v = load_stats_from(src);
  ASSERT_EQ(v.run_count, 1u);
  EXPECT_EQ(v.last_runs[0].end, 3);
  EXPECT_EQ(v.last_runs[0].mode, 2);
}

}  // namespace
}  // namespace yvex
