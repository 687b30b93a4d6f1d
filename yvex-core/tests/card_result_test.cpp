// A spell card's result as a player meets it, in whole games of the synthetic folder: the
// banner that the HUD hands to the draw list for each way a card ends, and a captured card's
// bonus paid into the score once, whether the stage goes on after the card or ends at once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex_core/ascii.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/player.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex_core;
namespace tk = yvex_testkit;

namespace {

constexpr std::uint32_t kLastCardFlag = 0x80;

// One way of meeting the boss's only card.
struct CardEnd {
  const char* name;
  std::optional<std::int32_t> card_life;  // none: the card runs out of time
  bool bomb = false;                      // one bomb once the card has begun
  bool last_card = false;                 // declared as the last card (game flag bit 7)
  bool prompt = false;                    // every key the stage-clear tally asks for, at once
  std::vector<std::string> shown;         // banner lines drawn at some frame (as prefixes)
  std::vector<std::string> never;         // banner lines never drawn
  bool paid = false;                      // a capture, whose bonus the score takes
};

struct CardRun {
  tk::TestSession session;
  World w;
  std::uint64_t frame = 0;
  std::vector<std::string> seen;  // every banner line drawn, first time each
  std::int32_t payments = 0;      // frames in which the card-bonus banner began
  std::optional<std::int32_t> bonus;
  std::uint64_t score_unpaid = 0;  // the score while the result was still pending
  std::uint64_t score_paid = 0;    // the score in the frame the card-bonus banner began
  bool ended_unpaid = false;       // the stage ended with the result still pending
  bool declared = false;

  explicit CardRun(const CardEnd& c) : session(tk::synthetic_game_session(spec_of(c))), w(session.boot(options())) {}

  static tk::SyntheticGameSpec spec_of(const CardEnd& c) {
    tk::SyntheticGameSpec spec;
    spec.stages = {0, 1};
    spec.wave_frames = 240;
    spec.card_frames = 240;
    spec.second_card = false;
    spec.card_life = c.card_life;
    return spec;
  }
  static SessionOptions options() {
    SessionOptions o;
    o.stage = 0;
    o.player = 0;
    o.rank = 1;
    o.seed = 0x2468;
    return o;
  }

  const EnemyManager* enemies() const { return w.state.enemies ? &*w.state.enemies : nullptr; }

  // The shot held, let go one frame in eight so that each screen that waits for a new press
  // gets one; a bomb in the card's tenth frame when asked.
  std::uint16_t keys_for(const CardEnd& c, std::int32_t card_frames) const {
    std::uint16_t k = keys::kShot;
    if (c.bomb && card_frames == 10) k |= keys::kBomb;
    const bool waiting = !c.prompt && enemies() && enemies()->card_result_pending != 0;
    if (!waiting && frame % 8 == 7) k = 0;
    return k;
  }

  // What the text manager turned into the draw list's glyphs this frame.
  void note_drawn() {
    if (!w.state.ascii) return;
    for (const auto& pass : w.state.ascii->texts) {
      for (const ScreenText& t : pass) {
        if (std::find(seen.begin(), seen.end(), t.text) == seen.end()) seen.push_back(t.text);
      }
    }
  }

  void play(const CardEnd& c) {
    std::int32_t card_frames = 0, next_stage_frames = 0;
    bool pending_before = false;
    std::uint64_t pending_stage = 0;
    // On into the second stage far enough for a result carried over to show.
    while (frame < 6000 && next_stage_frames < 300) {
      if (w.state.stage_index == 1) ++next_stage_frames;
      if (const EnemyManager* m = enemies()) {
        if (c.last_card && !declared) w.state.game_flags |= kLastCardFlag;
        if (m->spell_card) {
          declared = true;
          ++card_frames;
        }
      }
      ASSERT_TRUE(tk::step_world_frame(session, w, keys_for(c, card_frames)));
      ++frame;
      note_drawn();
      const EnemyManager* m = enemies();
      const bool pending = m && m->card_result_pending != 0;
      if (pending && !bonus) bonus = m->card_result_bonus;
      if (pending) score_unpaid = w.state.player->score;
      if (pending_before && w.state.stage_index != pending_stage) ended_unpaid = true;
      if (pending) pending_stage = w.state.stage_index;
      pending_before = pending;
      if (w.state.hud && w.state.hud->banners[2].counter == 1 && (w.state.hud->banners[2].word & 0xff) == 2) {
        ++payments;
        score_paid = w.state.player ? w.state.player->score : 0;
      }
    }
  }

  bool drew(const std::string& prefix) const {
    return std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  }
};

TEST(CardResult, EachWayACardEndsShowsItsBannerAndOnlyACaptureIsPaidOnce) {
  const std::vector<CardEnd> cases{
      {"captured, the stage waits", 60, false, false, false,
       {" BONUS ", "Spell Card Bonus!"}, {"Spell Bonus Failed", "Last Spell Failed"}, true},
      {"captured, the stage ends at once", 60, false, false, true,
       {" BONUS ", "Spell Card Bonus!"}, {"Spell Bonus Failed"}, true},
      {"timed out", std::nullopt, false, false, false,
       {"Spell Bonus Failed"}, {"Spell Card Bonus!", "Last Spell Failed"}, false},
      {"the last card timed out", std::nullopt, false, true, false,
       {"Last Spell Failed"}, {"Spell Card Bonus!", "Spell Bonus Failed"}, false},
      {"a bomb in the card", 60, true, false, false, {" BONUS ", "Spell Bonus Failed"}, {"Spell Card Bonus!"}, false},
  };
  for (const CardEnd& c : cases) {
    SCOPED_TRACE(c.name);
    CardRun run(c);
    run.play(c);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.declared) << "the boss never declared its card";
    ASSERT_EQ(run.w.state.stage_index, 1u) << "the game never reached its second stage";
    for (const std::string& s : c.shown) EXPECT_TRUE(run.drew(s)) << s << " never drawn";
    for (const std::string& s : c.never) EXPECT_FALSE(run.drew(s)) << s << " drawn";
    if (!c.paid) {
      EXPECT_FALSE(run.bonus) << "an uncaptured card left a result to pay";
      EXPECT_EQ(run.payments, 0);
      continue;
    }
    ASSERT_TRUE(run.bonus) << "the card was not captured";
    EXPECT_EQ(run.payments, 1) << "the card bonus was paid more than once or never";
    EXPECT_TRUE(run.drew(fmt::format("+{}", *run.bonus))) << "the banner does not show the bonus " << *run.bonus;
    EXPECT_GE(run.score_paid, run.score_unpaid + static_cast<std::uint64_t>(*run.bonus / 10));
    // Where the tally goes on at once, the stage ends before the settlement would have come.
    EXPECT_EQ(run.ended_unpaid, c.prompt);
  }
}

}  // namespace
