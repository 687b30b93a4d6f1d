// Games of the synthetic folder, recorded live, written to a slot file and played back from
// the start-up replay option: the same play state frame by frame, against the golden corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <vector>

#include "yvex/file.hpp"
#include "yvex_formats/replay.hpp"
#include "yvex_testkit/replay_corpus.hpp"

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

namespace yvex_testkit {
// Test names and failures show the recipe by its name.
void PrintTo(const ReplayRecipe& r, std::ostream* os) { *os << r.name; }
}  // namespace yvex_testkit

namespace {

// YVEX_REPLAY_LINES caps every recipe (the sanitizer build runs a prefix by default).
std::optional<std::uint64_t> line_cap() {
  if (const char* v = std::getenv("YVEX_REPLAY_LINES"); v && *v) return std::strtoull(v, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
  return 600;
#else
  return std::nullopt;
#endif
}

ReplayRunOptions capped() {
  ReplayRunOptions o;
  o.max_lines = line_cap();
  return o;
}

const ReplayRecipe& named(const std::vector<ReplayRecipe>& all, std::string_view name) {
  for (const auto& r : all) {
    if (r.name == name) return r;
  }
  throw std::runtime_error("no recipe " + std::string(name));
}

ReplayTrace golden_trace(const ReplayRecipe& r) {
  auto bytes = yvex::read_file_bytes(replay_golden_path(r.name, "txt"));
  if (!bytes.ok()) return {};
  auto t = parse_replay_trace(std::string_view(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size()));
  return t.ok() ? std::move(t).value() : ReplayTrace{};
}

std::vector<std::uint8_t> golden_file(const ReplayRecipe& r) {
  auto bytes = yvex::read_file_bytes(replay_golden_path(r.name, "rpy"));
  return bytes.ok() ? std::move(bytes).value() : std::vector<std::uint8_t>{};
}

class ReplayCorpusRecipe : public testing::TestWithParam<ReplayRecipe> {};

// Record, write, read, play back: the recording's lines, the playback's and the golden agree,
// and the written file is the golden one.
TEST_P(ReplayCorpusRecipe, MatchesItsGolden) {
  const ReplayOutcome o = check_replay_recipe(GetParam(), capped());
  EXPECT_TRUE(o.ok) << o.message;
  EXPECT_GT(o.lines, 0u);
}

// The draw steps change game state: three logic steps to a drawn frame, and a player whose own
// draw interval is 2, play the golden file to the same lines.
TEST_P(ReplayCorpusRecipe, PacingAndThePlayersDrawIntervalChangeNothing) {
  for (const auto& [steps, interval] : {std::pair<std::uint32_t, std::uint8_t>{3, 0}, {1, 2}}) {
    SCOPED_TRACE(testing::Message() << steps << " steps a drawn frame, draw interval " << int{interval});
    ReplayRunOptions o = capped();
    o.steps_per_draw = steps;
    o.player_draw_interval = interval;
    const ReplayOutcome r = check_replay_recipe(GetParam(), o, false);
    EXPECT_TRUE(r.ok) << r.message;
  }
}

INSTANTIATE_TEST_SUITE_P(Recipes, ReplayCorpusRecipe, testing::ValuesIn(replay_recipes()),
                         [](const testing::TestParamInfo<ReplayRecipe>& i) {
                           std::string n = i.param.name;
                           for (char& c : n) {
                             if (c == '-') c = '_';
                           }
                           return n;
                         });

// The stages each route recipe plays: stage 5, then what its route leads to.
std::vector<std::uint64_t> stages_of(const ReplayTrace& t) {
  std::vector<std::uint64_t> out;
  for (const auto& f : t.frames) {
    if (out.empty() || out.back() != f.stage) out.push_back(f.stage);
  }
  return out;
}

TEST(ReplayCorpusRoute, EachClassLeadsWhereTheLiveRuleLed) {
  if (line_cap()) GTEST_SKIP() << "the route is decided after the prefix";
  const auto all = replay_recipes();
  const std::pair<const char*, std::uint64_t> cases[] = {{"route-0", 6}, {"route-1", 7}, {"route-2", 6}};
  for (const auto& [name, next] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(stages_of(golden_trace(named(all, name))), (std::vector<std::uint64_t>{5, next}));
  }
  // Played where the clear marks that chose it are missing, the file's route byte still leads
  // to stage 7, although the live rule would now choose stage 6.
  const ReplayRecipe& r = named(all, "route-1");
  ReplayRunOptions o;
  o.drop_clear_marks = true;
  auto played = play_replay(r, golden_file(r), golden_trace(r).frames.size(), o);
  ASSERT_TRUE(played.ok()) << played.error().display();
  EXPECT_EQ(stages_of(played.value()), (std::vector<std::uint64_t>{5, 7}));
}

// The title's list starts the second of two recorded stages: it plays that stage and the
// playback ends at the result scene.
TEST(ReplayCorpusStart, FromTheSecondStageOfTwoToTheResult) {
  const auto all = replay_recipes();
  const ReplayRecipe& r = named(all, "stage1-stage2");
  ReplayRunOptions o = capped();
  o.list_start = 1;
  auto played = play_replay(r, golden_file(r), 100000, o);
  ASSERT_TRUE(played.ok()) << played.error().display();
  EXPECT_EQ(stages_of(played.value()), std::vector<std::uint64_t>{1});
  if (!o.max_lines) {
    EXPECT_EQ(played.value().end, "scene 7");
  }
}

// Hostile stage-start bytes (power 255, night clock -128), keys of every bit and a tail of
// junk, played in the game: refused or played, never a crash.
TEST(ReplayCorpusFiles, HostileStageValuesPlayWithoutACrash) {
  const auto all = replay_recipes();
  const ReplayRecipe& r = named(all, "stage1-stage2");
  const std::vector<std::uint8_t> v = version_file();
  auto read = yvex_formats::read_replay(golden_file(r), std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  ASSERT_TRUE(read.ok()) << read.error().display();
  yvex_formats::ReplayRecord rec = std::move(read).value();
  std::uint32_t x = 0x12345;
  for (auto& slot : rec.stages) {
    if (!slot) continue;
    slot->start_bytes[0] = 255;
    slot->start_bytes[1] = 255;
    slot->start_bytes[6] = 0x80;
    slot->start_values[4] = 0xFFFFFFFFu;
    slot->start_words[0] = 0xFFFF;
    for (auto& k : slot->keys) k = static_cast<std::uint16_t>(x = x * 1103515245u + 12345u);
    slot->fps.assign(slot->fps.size(), 0xFF);
  }
  auto file = yvex_formats::encode_replay_file(rec, {});
  ASSERT_TRUE(file.ok());
  auto played = play_replay(r, file.value(), 700, capped());
  ASSERT_TRUE(played.ok()) << played.error().display();
  EXPECT_GT(played.value().frames.size(), 0u);
}

TEST(ReplayCorpusFiles, TheThreeWordFileIsHandBuilt) {
  const auto all = replay_recipes();
  const ReplayRecipe& r = named(all, "three-words");
  const auto file = golden_file(r);
  ASSERT_GT(file.size(), 104u);
  EXPECT_NE(file[6], 0);
  const std::vector<std::uint8_t> v = version_file();
  auto read = yvex_formats::read_replay(file, std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  ASSERT_TRUE(read.ok()) << read.error().display();
  const auto& slot = read.value().stages[1];
  ASSERT_TRUE(slot);
  ASSERT_GT(slot->keys.size(), 300u);
  EXPECT_EQ(slot->keys.size() % 3, 0u);
  for (std::size_t i = 0; i + 2 < slot->keys.size(); i += 3) {
    ASSERT_EQ(slot->keys[i + 1], static_cast<std::uint16_t>(~slot->keys[i])) << i;
    ASSERT_EQ(slot->keys[i + 2], 0x5a5a) << i;
  }
}

TEST(ReplayCorpusTraces, TheComparerNamesTheFirstDifferingFrameAndPart) {
  ReplayTrace a;
  for (std::uint32_t i = 1; i <= 6; ++i) {
    ReplayFrame f;
    f.stage = i <= 3 ? 0 : 1;
    f.frame = i <= 3 ? i : i - 3;
    f.combined = 100 + i;
    for (std::size_t k = 0; k < f.parts.size(); ++k) f.parts[k] = i * 16 + k;
    a.frames.push_back(f);
  }
  a.end = "steps";
  auto back = parse_replay_trace(replay_trace_text(a, "sample"));
  ASSERT_TRUE(back.ok()) << back.error().display();
  EXPECT_EQ(back.value().frames, a.frames);
  EXPECT_EQ(back.value().end, "steps");

  struct Case {
    const char* what;
    void (*change)(ReplayTrace&);
    bool prefix;
    std::optional<std::uint64_t> line;
    std::string field, at;
  };
  const Case cases[] = {
      {"equal", [](ReplayTrace&) {}, false, std::nullopt, "", ""},
      {"a part and the combined value", [](ReplayTrace& t) { t.frames[4].parts[3] = 1, t.frames[4].combined = 1; }, false, 5, "enemies", "stage 1 frame 2"},
      {"the combined value alone", [](ReplayTrace& t) { t.frames[1].combined = 4; }, false, 2, "play_state", "stage 0 frame 2"},
      {"a shorter run", [](ReplayTrace& t) { t.frames.resize(4); }, false, 5, "line count", "end"},
      {"a shorter run as a prefix", [](ReplayTrace& t) { t.frames.resize(4); }, true, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayTrace b = a;
    c.change(b);
    const auto d = compare_replay_traces(a, b, c.prefix);
    ASSERT_EQ(d.has_value(), c.line.has_value());
    if (!d) continue;
    EXPECT_EQ(d->line, *c.line);
    EXPECT_EQ(d->field, c.field);
    EXPECT_EQ(d->at, c.at);
  }
  EXPECT_FALSE(parse_replay_trace("0 1 0 00\n").ok());
}

}  // namespace
