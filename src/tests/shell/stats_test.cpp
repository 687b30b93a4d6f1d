#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "yvex_app/shell/stats.hpp"
#include "yvex_testkit/capture.hpp"

using namespace yvex;
namespace fs = std::filesystem;

namespace {

using yvex_testkit::read_text;

GameView in_game(std::uint32_t flags = 0) {
  GameView v;
  v.scene = 2;
  v.game_manager = true;
  v.flags = flags;
  v.player = PlayerView{};
  return v;
}

TEST(RunStats, LineShapes) {
  EXPECT_EQ(run_event_json({RunEvent::Start{0, 0, 1, 0}}, 1700000000),
            R"({"diff":1,"ev":"start","mode":"story","shot":0,"stage":0,"t":1700000000,"v":1})");
  EXPECT_EQ(run_event_json({RunEvent::Spell{"\"Moon\" sign", 12, 3}}, 5),
            R"({"card":12,"ev":"spell","name":"\"Moon\" sign","stage":3,"t":5,"v":1})");
  EXPECT_EQ(run_event_json({RunEvent::SpellEnd{12, true}}, 5), R"({"captured":true,"card":12,"ev":"spell_end","t":5,"v":1})");
  EXPECT_EQ(run_event_json({RunEvent::End{1230, 600, 2, 3}}, 5),
            R"({"ev":"end","frames":600,"reason":"quit","score":1230,"stage":2,"t":5,"v":1})");
}

TEST(RunStats, ARunStartsOnlyAfterTheTitleWasSeen) {
  RunStatsWriter w;
  EXPECT_TRUE(run_stats_events(w, in_game()).empty());  // began before the title screen
  GameView title;
  title.scene = 1;
  EXPECT_TRUE(run_stats_events(w, title).empty());
  auto ev = run_stats_events(w, in_game(1 | 16384));
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(std::get<RunEvent::Start>(ev[0].v).mode, 2);  // spell practice wins
}

TEST(RunStats, CountersTurnIntoEvents) {
  RunStatsWriter w;
  GameView title;
  title.scene = 1;
  (void)run_stats_events(w, title);
  GameView v = in_game();
  (void)run_stats_events(w, v);
  v.player->misses = 2;
  v.player->bombs = 1;
  v.spell = SpellView{true, 7, "card", false};
  auto ev = run_stats_events(w, v);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<RunEvent::Death>(ev[0].v));
  EXPECT_TRUE(std::holds_alternative<RunEvent::Death>(ev[1].v));
  EXPECT_TRUE(std::holds_alternative<RunEvent::Bomb>(ev[2].v));
  EXPECT_TRUE(std::holds_alternative<RunEvent::Spell>(ev[3].v));
  // A card that changes directly into another: its end, then the new one.
  v.spell = SpellView{true, 8, "next", true};
  ev = run_stats_events(w, v);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_TRUE(std::get<RunEvent::SpellEnd>(ev[0].v).captured);
  EXPECT_EQ(std::get<RunEvent::Spell>(ev[1].v).card, 8);
  // A counter that went down (a new game reset it) writes nothing.
  v.player->misses = 0;
  EXPECT_TRUE(run_stats_events(w, v).empty());
}

TEST(RunStats, ReplaysAndCheatsRecordNothing) {
  for (auto v : {in_game(8), in_game(2)}) {
    RunStatsWriter w;
    w.armed = true;
    EXPECT_TRUE(run_stats_events(w, v).empty());
    EXPECT_FALSE(w.run);
  }
  RunStatsWriter w;
  w.armed = true;
  GameView v = in_game();
  v.saves_enabled = false;
  EXPECT_TRUE(run_stats_events(w, v).empty());
}

TEST(RunStats, AppendsCloseABrokenLineAndFinishEndsTheRun) {
  yvex_testkit::TempDir dir("stats");
  RunStatsWriter w;
  w.path = dir.path() / "stats.jsonl";
  w.clock = [] { return std::uint64_t{42}; };
  std::ofstream(w.path) << "{\"ev\":\"sta";
  w.armed = true;
  GameView v = in_game();
  v.spell = SpellView{true, 3, "c", false};
  append_run_stats(w, run_stats_events(w, v));
  finish_run_stats(w);
  EXPECT_EQ(read_text(w.path),
            "{\"ev\":\"sta\n"
            R"({"diff":0,"ev":"start","mode":"story","shot":0,"stage":0,"t":42,"v":1})"
            "\n"
            R"({"card":3,"ev":"spell","name":"c","stage":0,"t":42,"v":1})"
            "\n"
            R"({"captured":false,"card":3,"ev":"spell_end","t":42,"v":1})"
            "\n"
            R"({"ev":"end","frames":0,"reason":"quit","score":0,"stage":0,"t":42,"v":1})"
            "\n");
}

TEST(RunStats, AReadOnlyFolderWarnsOncePerSession) {
  yvex_testkit::TempDir dir("stats-ro");
  yvex_testkit::LogCapture log("warn");
  std::ofstream(dir.path() / "file") << "x";
  RunStatsWriter w;
  w.path = dir.path() / "file" / "stats.jsonl";
  append_run_stats(w, {{RunEvent::Stage{1}}});
  append_run_stats(w, {{RunEvent::Stage{2}}});
  EXPECT_EQ(log.count("stats: "), 1u);
}

}  // namespace
