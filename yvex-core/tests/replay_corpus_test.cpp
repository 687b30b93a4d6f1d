// A game of the synthetic folder, recorded live, written to a slot file and played back from
// the start-up replay option: the player moves the same way frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_testkit/fidelity.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

using namespace yvex_core;
using namespace yvex_testkit;

namespace {

struct Sample {
  std::uint32_t game_frame;
  float x, y;
  std::uint64_t score;
  bool operator==(const Sample&) const = default;
};

std::vector<Sample> play(World& w, std::size_t frames) {
  std::vector<Sample> out;
  for (std::size_t i = 0; i < frames; ++i) {
    (void)world_step(w);
    draw_world(w);
    if (w.state.player && (w.state.game_flags & 4u) != 0) {
      out.push_back({w.state.game_frame, w.state.player->position.x, w.state.player->position.y, w.state.player->score});
    }
  }
  return out;
}

}  // namespace

TEST(ReplayCorpus, ARecordedStagePlaysBackTheSameWay) {
  const FidelityScenario scenario = fidelity_scenarios().at(1);
  TestSession live_session = synthetic_game_session(scenario.game);
  SessionOptions live_options = scenario.options;
  live_options.input = scenario.input;
  World live = live_session.boot(live_options);
  const std::vector<Sample> recorded = play(live, 700);
  ASSERT_GT(recorded.size(), 100u);
  // The recorded keys move the player and score points, so a playback that ignored them shows.
  EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [&](const Sample& r) { return r.x != recorded[0].x || r.y != recorded[0].y; }));
  EXPECT_NE(recorded.back().score, recorded.front().score);
  live.state.saves_enabled = true;
  write_replay_file(live, 1, {'T', 'E', 'S', 'T', 0, 0, 0, 0});
  ASSERT_EQ(live_session.host->files.count("replay/yvx_01.rpy"), 1u);

  TestSession play_session = synthetic_game_session(scenario.game);
  play_session.host->files["replay/yvx_01.rpy"] = live_session.host->files.at("replay/yvx_01.rpy");
  SessionOptions play_options;
  play_options.replay = "replay/yvx_01.rpy";
  World back = play_session.boot(play_options);
  const std::vector<Sample> played = play(back, 800);
  ASSERT_GE(played.size(), recorded.size() / 2);
  // The stage's own frame count keys the comparison: playback runs its loading frames apart.
  std::map<std::uint32_t, Sample> by_frame;
  for (const Sample& r : recorded) by_frame.emplace(r.game_frame, r);
  std::size_t compared = 0;
  for (const Sample& p : played) {
    auto it = by_frame.find(p.game_frame);
    if (it == by_frame.end()) continue;
    ++compared;
    ASSERT_EQ(p.x, it->second.x) << "game frame " << p.game_frame;
    ASSERT_EQ(p.y, it->second.y) << "game frame " << p.game_frame;
    ASSERT_EQ(p.score, it->second.score) << "game frame " << p.game_frame;
    by_frame.erase(it);
  }
  EXPECT_GT(compared, 300u);
}
