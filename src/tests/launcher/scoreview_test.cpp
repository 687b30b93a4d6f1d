/*
 * Exercises the helpers behind a score statistics view with small hand-built inputs and exact
 * expected results. One group folds runs into running totals and sorts rows; the other picks card
 * results and names and formats cell text. Each test builds its own data, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "yvex_app/launcher/scoreview.hpp"

namespace yvex {
namespace {

RunSummary scoreview_run(std::uint8_t shot, std::uint8_t diff, std::uint64_t score, std::uint64_t frames) {
  RunSummary r;
  r.shot = shot;
  r.diff = diff;
  r.score = score;
  r.frames = frames;
  return r;
}

TEST(StatsViewBlocks, AddRunCountsPairsInOrderAndSaturatesPlayTime) {
  StatsView view;
  std::vector<RunSummary> runs;
  add_run(scoreview_run(1, 3, 500, 100), runs, view);
  add_run(scoreview_run(1, 3, 300, 50), runs, view);
  add_run(scoreview_run(0, 2, 0, 1), runs, view);
  add_run(scoreview_run(1, 0, 7, 2), runs, view);
  EXPECT_EQ(view.run_count, 4u);
  EXPECT_EQ(view.total_frames, 153u);
  EXPECT_EQ(runs.size(), 4u);
  // The pair holds its run count and best score, not a sum: 500 and 300 give {2, 500}.
  EXPECT_EQ(view.by_pair.at({1, 3}), (PairTotals{2, 500}));
  std::vector<std::pair<std::uint8_t, std::uint8_t>> order;
  for (const auto& [key, totals] : view.by_pair) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0, 2}, {1, 0}, {1, 3}}));
  // Frame counts are read from the file: hostile ones stop at the largest value.
  add_run(scoreview_run(0, 0, 0, ~0ull - 10), runs, view);
  // The call before this one already hits the limit, since 153 + (max - 10) passes it by 143; this
  // one checks that a full total stays put.
  add_run(scoreview_run(0, 0, 0, 1000), runs, view);
  EXPECT_EQ(view.total_frames, ~0ull);
}

TEST(StatsViewBlocks, OrdersFailedCardsAndHighScoresStably) {
  std::vector<FailedCard> cards = {{"", 3, 0, 7}, {"", 5, 2, 2}, {"", 4, 0, 5}};
  sort_failed_cards(cards);
  // Second value minus third gives 3, 3 and 4 for cards 7, 2 and 5, so card 5 leads. Card 2
  // precedes card 7 despite coming later in the input, so input order does not settle that tie.
  EXPECT_EQ(cards[0].card, 5);
  EXPECT_EQ(cards[1].card, 2);
  EXPECT_EQ(cards[2].card, 7);
  std::vector<HighScoreLine> lines = {{"a", "", 10, 0}, {"b", "", 20, 0}, {"c", "", 10, 0}, {"d", "", 20, 0}};
  sort_high_score_lines(lines);
  std::string names;
  for (const auto& l : lines) names += l.name;
  // Higher scores come first and equal scores keep their input order: b, d at 20, then a, c at 10.
  EXPECT_EQ(names, "bdac");
}

TEST(StatsViewBlocks, CardResultsTakeCapturesThenAttempts) {
  yvex_formats::SpellCardRecord rec;
  // Offsets of 100 keep the four arrays' values apart, so a swapped array or pair order shows up.
  for (std::size_t i = 0; i < 13; ++i) {
    rec.game_captures[i] = static_cast<std::uint32_t>(i);
    rec.game_attempts[i] = static_cast<std::uint32_t>(100 + i);
    rec.practice_captures[i] = static_cast<std::uint32_t>(200 + i);
    rec.practice_attempts[i] = static_cast<std::uint32_t>(300 + i);
  }
  const auto story = card_results(rec, CardPart::Story);
  const auto practice = card_results(rec, CardPart::Practice);
  EXPECT_EQ(story[12], (std::pair<std::uint32_t, std::uint32_t>{12, 112}));
  EXPECT_EQ(practice[0], (std::pair<std::uint32_t, std::uint32_t>{200, 300}));
}

TEST(StatsViewBlocks, CardNameTakesPackThenGameDataThenStoredBytes) {
  const yvex_out::PackTextMap pack = {{"spell/3/name", "Pack name"}};
  const std::vector<std::optional<std::string>> game = {std::nullopt, std::string(""), std::nullopt, std::string("Game name")};
  std::array<std::uint8_t, 48> stored{};
  stored[0] = 'S';
  EXPECT_EQ(card_name(3, &pack, game, stored), "Pack name");
  EXPECT_EQ(card_name(3, nullptr, game, stored), "Game name");
  EXPECT_EQ(card_name(1, &pack, game, stored), "");  // the game data's empty name counts
  EXPECT_EQ(card_name(0, &pack, game, stored), "S");
  // Index 9 is past the four game entries and must fall through to the stored bytes.
  EXPECT_EQ(card_name(9, &pack, game, stored), "S");
  stored.fill('x');
  EXPECT_EQ(card_name(0, nullptr, {}, stored), std::string(48, 'x'));  // no NUL: all 48 bytes
  stored.fill(0);
  stored[1] = 'x';
  // A leading NUL means no name, even with bytes after it.
  EXPECT_EQ(card_name(0, nullptr, {}, stored), std::nullopt);
  stored[1] = 0;
  stored[0] = 0x81;  // a lead byte without its pair
  // The undecodable byte becomes U+FFFD in UTF-8 instead of failing the whole name.
  EXPECT_EQ(card_name(0, nullptr, {}, stored), "\xEF\xBF\xBD");
}

TEST(StatsViewBlocks, EclNamesAreTheScriptEntriesUnchanged) {
  const std::vector<std::string> names = {"STAGE1.ECL", "", "stage2.ecl", "ecl", ".ecl", "x.eclx", "ecldata.bin"};
  // The suffix match ignores case and needs the dot; kept names hold their order and spelling.
  EXPECT_EQ(ecl_names(names), (std::vector<std::string>{"STAGE1.ECL", "stage2.ecl", ".ecl"}));
}

TEST(StatsViewBlocks, CellTexts) {
  const struct {
    std::uint16_t cleared, no_continue;
    const char* text;
  } clears[] = {{0, 0, "-"}, {0x8000, 0, "A"}, {0xC000, 0x4000, "A B*"}, {0x4000, 0xC000, "A* B*"}, {0x3FFF, 0x3FFF, "-"}};
  for (const auto& c : clears) EXPECT_EQ(clear_flags_text(c.cleared, c.no_continue), c.text);
  EXPECT_EQ(card_number_text(0), "001");
  EXPECT_EQ(card_number_text(221), "222");
  // The number is index plus one, so the sum needs more than 16 bits here; three digits is a
  // minimum width.
  EXPECT_EQ(card_number_text(65535), "65536");
}

}  // namespace
}  // namespace yvex
