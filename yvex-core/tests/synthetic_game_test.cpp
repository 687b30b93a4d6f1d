// The synthetic game folder that the fidelity corpus plays: every file parses with the game's
// readers, the per-object set-ups of a stage accept them, and a stage played with those
// objects reaches its boss cards, runs both out and clears itself through its dialogue.
#include <yvex_testkit/synthetic_game.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "yvex_core/bullet.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gui.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/msg.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"
#include "yvex_formats/anm.hpp"
#include "yvex_formats/ecl.hpp"
#include "yvex_formats/midi.hpp"
#include "yvex_formats/msg.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;

// The size test has to come first: for a string shorter than the tail, s.size() - tail.size()
// would wrap around and compare would throw std::out_of_range. With "a.h" and ".anm", 3 >= 4 is
// false and the compare is skipped.
bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(SyntheticGame, EveryFileParsesWithItsReader) {
  std::size_t checked = 0;
  for (const auto& [name, bytes] : tk::synthetic_game_data_files()) {
    SCOPED_TRACE(name);
    if (ends_with(name, ".anm")) {
      EXPECT_TRUE(yvex_formats::parse_anm_entry(bytes, 0).ok());
    } else if (ends_with(name, ".ecl")) {
      EXPECT_TRUE(yvex_formats::parse_ecl(bytes).ok());
    } else if (ends_with(name, ".std")) {
      EXPECT_TRUE(parse_std(bytes).ok());
    } else if (ends_with(name, ".sht")) {
      EXPECT_TRUE(yvex_formats::parse_shot_file(bytes).ok());
    } else if (ends_with(name, ".dat")) {
      EXPECT_TRUE(yvex_formats::parse_msg(bytes).ok());
    } else if (ends_with(name, ".mid")) {
      EXPECT_TRUE(yvex_formats::read_midi_file(bytes).ok());
    } else if (ends_with(name, ".png") || ends_with(name, ".jpg")) {
      EXPECT_FALSE(bytes.empty());
    } else {
      // A file with an extension no branch knows fails here instead of slipping through unparsed.
      // ADD_FAILURE does not return, so the remaining files are still checked.
      ADD_FAILURE() << "a file of no known kind";
    }
    ++checked;
  }
  // An empty or badly shrunken file set would pass the loop without a complaint, so at least 61
  // files must have gone through it.
  EXPECT_GT(checked, 60u);
}

void set_up_stage(World& w, std::uint64_t stage, std::uint8_t shot_type, std::int32_t difficulty) {
  const auto r = tk::set_up_synthetic_stage(w, stage, shot_type, difficulty);
  ASSERT_TRUE(r.ok()) << fmt::format("{:#}", r.error());
  ASSERT_TRUE(w.state.player && w.state.stage && w.state.bullets && w.state.enemies && w.state.hud && w.state.gui);
}

TEST(SyntheticGame, TheStageSetUpsAcceptEveryStageAndShotType) {
  const tk::TestSession session = tk::synthetic_game_session();
  for (const std::uint64_t stage : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, tk::kSyntheticExtraStage}) {
    for (const std::uint8_t shot : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{6}, std::uint8_t{11}}) {
      SCOPED_TRACE(fmt::format("stage {} shot {}", stage, shot));
      // A World booted afresh for each of the 16 pairs keeps one set-up from leaning on what the
      // last one left behind.
      World w = session.boot();
      set_up_stage(w, stage, shot, stage == tk::kSyntheticExtraStage ? 4 : 1);
      EXPECT_TRUE(w.state.stage && w.state.enemies && w.state.hud && w.state.dialogue && w.state.gui);
      EXPECT_TRUE(w.state.dialogue->script) << "the stage's dialogue was read";
    }
  }
}

TEST(SyntheticGame, AStagePlaysThroughItsBossCardsToTheStageClear) {
  tk::SyntheticGameSpec spec;
  spec.stages = {0};
  spec.wave_frames = 300;
  spec.card_frames = 120;
  const tk::TestSession session = tk::synthetic_game_session(spec);
  World w = session.boot();
  set_up_stage(w, 0, 0, 1);
  // A failed ASSERT in set_up_stage returns from that helper alone; without this check the next
  // line could dereference a player that does not exist.
  if (HasFatalFailure()) return;
  w.state.player->invulnerable_cheat = 1;
  std::uint32_t most_bullets = 0;
  bool card_seen = false, laser_seen = false, cleared = false;
  std::int32_t cards_declared = 0;
  std::optional<std::int32_t> last_card;
  bool boss_left = false;
  std::int32_t dialogue_frames = 0;
  // The cap bounds a stage that never clears: the loop then ends with cleared still false and the
  // last expectation fails, rather than the test hanging.
  for (int frame = 0; frame < 2400 && !cleared; ++frame) {
    w.state.play_keys = keys::kShot;
    (void)world_step(w);
    (void)run_task_list(w, true);
    (void)yvex_out::take_frame(w.draw_list);
    // State is sampled once per frame, after the step and the draw pass, so a bullet or laser that
    // comes and goes within one step is not seen.
    const BulletManager& b = *w.state.bullets;
    std::uint32_t live = 0;
    for (const Bullet& x : b.bullets) live += x.state != 0 ? 1 : 0;
    most_bullets = std::max(most_bullets, live);
    for (const Laser& l : b.lasers) laser_seen = laser_seen || l.active != 0;
    if (const auto& card = w.state.enemies->spell_card) {
      card_seen = true;
      // last_card starts empty, and an empty optional differs from any index, so the first card
      // counts even if its index is 0. Later frames of the same card compare equal: indices 0, 0,
      // 1, 1 give 2.
      if (card->card_index != last_card) ++cards_declared;
      last_card = card->card_index;
    }
    cleared = w.state.dialogue && w.state.dialogue->stage_cleared != 0;
    // The slot can also be empty before the boss appears, so it counts as a departure only once
    // both cards have been declared.
    if (cards_declared == 2 && !w.state.enemies->boss_slots[0]) boss_left = true;
    if (w.state.dialogue->entry >= 0) dialogue_frames += 1;
  }
  EXPECT_GT(most_bullets, 10u);
  EXPECT_TRUE(laser_seen);
  EXPECT_TRUE(card_seen);
  EXPECT_EQ(cards_declared, 2);
  EXPECT_TRUE(boss_left) << "the second card runs out and the boss leaves";
  EXPECT_GT(dialogue_frames, 0);
  EXPECT_TRUE(cleared) << "the closing dialogue clears the stage";
}

}  // namespace
}  // namespace yvex_core
