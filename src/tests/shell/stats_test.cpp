#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "yvex_app/launcher/stats_tab.hpp"
#include "yvex_app/packs/mount.hpp"
#include "yvex_app/shell/stats.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/presentation_pack.hpp"
#include "yvex_core/supervisor.hpp"
#include "yvex_out/drawlist.hpp"
#include "yvex_testkit/capture.hpp"
#include "yvex_testkit/synthetic_game.hpp"
#include "yvex_testkit/world.hpp"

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

// The run as the World shows it: a death, a card and the score reach the file.
TEST(RunStats, AStagePlayedInTheWorldWritesItsDeathsCardAndScore) {
  yvex_testkit::TempDir dir("stats-world");
  RunStatsWriter w;
  w.path = dir.path() / "stats.jsonl";
  w.clock = [] { return std::uint64_t{7}; };
  w.armed = true;
  yvex_core::World world = yvex_testkit::test_session().boot();
  auto& s = world.state;
  s.saves_enabled = true;
  s.current_scene = 2;
  s.game_manager.emplace();
  s.enemies.emplace();
  auto& p = s.player.emplace();
  track_run_stats(w, world);
  p.death_count = 1;
  p.score = 4321;
  s.enemies->spell_card.emplace().card_id = 5;
  track_run_stats(w, world);
  s.enemies->spell_card.reset();
  s.enemies->captured = 1;
  track_run_stats(w, world);
  s.current_scene = 1;
  track_run_stats(w, world);
  EXPECT_EQ(read_text(w.path),
            R"({"diff":0,"ev":"start","mode":"story","shot":0,"stage":0,"t":7,"v":1})"
            "\n"
            R"({"ev":"death","stage":0,"t":7,"v":1})"
            "\n"
            R"({"card":5,"ev":"spell","name":"","stage":0,"t":7,"v":1})"
            "\n"
            R"({"captured":true,"card":5,"ev":"spell_end","t":7,"v":1})"
            "\n"
            R"({"ev":"end","frames":2,"reason":"menu","score":43210,"stage":0,"t":7,"v":1})"
            "\n");
}

// A synthetic stage (whose boss declares card 0, named "Test Sign" in the stage script) played
// with a pack of the given texts mounted, until its first card has started; then the window
// closes, so the card is recorded as attempted and not captured. Returns the mounted pack.
std::shared_ptr<const yvex_core::MountedPack> play_to_the_first_card(const fs::path& dir,
                                                                    const std::vector<std::pair<std::string, std::string>>& texts) {
  yvex_testkit::PresentationPack p;
  p.add_text("pack.toml", yvex_testkit::pack_toml_text("lang_en", "en"));
  p.add_text("text/spell.json", yvex_testkit::text_table_json(texts));
  yvex_testkit::write_pack_folder(dir / "packs" / "lang_en", p);
  PortConfig c = new_config();
  apply_defaults(c);
  c.dirs.config_dir = dir;
  c.language = UiLanguage::English;
  auto pack = mount_session_pack(c, nullptr);
  EXPECT_TRUE(pack);

  yvex_testkit::SyntheticGameSpec spec;
  spec.stages = {0};
  spec.wave_frames = 300;
  spec.card_frames = 120;
  const yvex_testkit::TestSession session = yvex_testkit::synthetic_game_session(spec);
  yvex_core::BootRequest request = session.request();
  request.mounted_pack = pack;
  auto booted = yvex_core::boot_world_now(std::move(request));
  EXPECT_TRUE(booted.ok()) << booted.error().display();
  if (!booted.ok()) return pack;
  yvex_core::World world = std::move(booted).value();
  EXPECT_TRUE(yvex_testkit::set_up_synthetic_stage(world, 0, 0, 1).ok());
  world.state.game_manager.emplace();
  world.state.saves_enabled = true;
  world.state.player->invulnerable_cheat = 1;
  RunStatsWriter w;
  w.path = dir / "stats.jsonl";
  w.armed = true;
  for (int frame = 0; frame < 2400 && !(w.run && w.run->spell_active); ++frame) {
    world.state.play_keys = yvex_core::keys::kShot;
    (void)yvex_core::world_step(world);
    (void)yvex_core::run_task_list(world, true);
    (void)yvex_out::take_frame(world.draw_list);
    track_run_stats(w, world);
  }
  EXPECT_TRUE(w.run && w.run->spell_active);
  finish_run_stats(w);
  return pack;
}

// The (card, name) pairs of the spell lines of a stats file.
std::vector<std::pair<int, std::string>> recorded_cards(const fs::path& path) {
  std::vector<std::pair<int, std::string>> cards;
  std::istringstream lines(read_text(path));
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line);
    if (j["ev"] == "spell") cards.emplace_back(j["card"].get<int>(), j["name"].get<std::string>());
  }
  return cards;
}

// The name cell of a failed-card row of the Stats tab built from the save folder.
std::string failed_card_name_shown(const fs::path& save_dir, const yvex_out::PackTextMap* pack_texts) {
  StatsSources src;
  src.save_dir = save_dir;
  src.pack_texts = pack_texts;
  const StatsView v = load_stats_from(src);
  EXPECT_EQ(v.failed_cards.size(), 1u);
  if (v.failed_cards.empty()) return {};
  return failed_card_cells(v.failed_cards.front(), v.card_names, UiLanguage::English).at(1);
}

// The record keeps the game's own name for a card whatever pack was mounted while it was
// played; the Stats tab names the card by the pack it shows the record with (its translation
// for the card where it has one), and by the recorded name without one.
TEST(RunStats, ACardIsRecordedUnderTheGamesOwnNameAndShownUnderThePacks) {
  using Cards = std::vector<std::pair<int, std::string>>;
  const std::string translated = "Lantern Sign \"Ring of Dusk\"";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> texts;
    std::string shown_with_pack;
  };
  const Case cases[] = {
      {"the pack renames the card", {{"spell/0/name", translated}}, translated},
      {"the pack renames another card", {{"spell/7/name", "Another card"}}, "Test Sign"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    yvex_testkit::TempDir dir("stats-pack");
    const auto pack = play_to_the_first_card(dir.path(), c.texts);
    ASSERT_TRUE(pack);
    EXPECT_EQ(recorded_cards(dir.path() / "stats.jsonl"), (Cards{{0, "Test Sign"}}));
    EXPECT_EQ(failed_card_name_shown(dir.path(), &pack->texts), c.shown_with_pack);
    EXPECT_EQ(failed_card_name_shown(dir.path(), nullptr), "Test Sign");
  }
}

// A retry leaves the game and comes back within one step: the attempt ends as a retry and the
// next one starts a run of its own.
TEST(RunStats, ARetryEndsTheRunAndStartsTheNext) {
  struct Case {
    std::int32_t switched_for;
    bool retry;
  } cases[] = {{10, true}, {11, true}, {3, false}, {2, false}};
  for (const auto& c : cases) {
    RunStatsWriter w;
    w.armed = true;
    GameView v = in_game();
    v.scene_switches = 4;
    ASSERT_EQ(run_stats_events(w, v).size(), 1u);
    v.player->misses = 1;
    v.spell = SpellView{true, 9, "card", false};
    (void)run_stats_events(w, v);
    v.player->misses = 0;
    v.spell.reset();
    v.scene_switches = 5;
    v.switched_for = c.switched_for;
    const auto ev = run_stats_events(w, v);
    if (!c.retry) {
      EXPECT_TRUE(w.run) << c.switched_for;
      continue;
    }
    ASSERT_EQ(ev.size(), 3u) << c.switched_for;
    EXPECT_EQ(std::get<RunEvent::SpellEnd>(ev[0].v), (RunEvent::SpellEnd{9, false}));
    EXPECT_EQ(std::get<RunEvent::End>(ev[1].v).reason, 2);
    EXPECT_TRUE(std::holds_alternative<RunEvent::Start>(ev[2].v));
    EXPECT_TRUE(run_stats_events(w, v).empty());  // the same switch counts once
  }
}

// The game's own restart, as the pause menu asks for it, in the World: five attempts are five
// runs in the file.
TEST(RunStats, EachRestartOfAGameIsARunOfItsOwn) {
  yvex_testkit::TempDir dir("stats-retry");
  RunStatsWriter w;
  w.path = dir.path() / "stats.jsonl";
  w.clock = [] { return std::uint64_t{9}; };
  w.armed = true;  // a direct start: no title screen comes first
  yvex_core::SessionOptions o;
  o.stage = 0;
  o.player = 0;
  o.rank = 1;
  yvex_testkit::TestSession session = yvex_testkit::test_session(yvex_testkit::synthetic_game_options());
  yvex_core::World world = session.boot(std::move(o));
  world.state.saves_enabled = true;
  auto frame = [&] {
    session.host->inputs.push_back({});
    ASSERT_EQ(yvex_core::world_step(world), yvex_core::StepResult::Continue);
    track_run_stats(w, world);
    yvex_core::draw_world(world);
    (void)yvex_out::take_frame(world.draw_list);
    session.draw->frames.clear();
    session.audio->commands.clear();
  };
  auto in_game = [&] { return world.state.current_scene == yvex_core::scene::kGame && world.state.game_manager; };
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (int i = 0; i < 400 && !in_game(); ++i) frame();
    ASSERT_TRUE(in_game());
    for (int i = 0; i < 30; ++i) frame();
    if (attempt < 4) world.state.scene_request = yvex_core::scene::kRestart;
    frame();
  }
  finish_run_stats(w);
  std::string evs;
  std::istringstream lines(read_text(w.path));
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("\"ev\":\"");
    evs += line.substr(at + 6, line.find('"', at + 6) - at - 6);
    if (const auto r = line.find("\"reason\":\""); r != std::string::npos) {
      evs += "/" + line.substr(r + 10, line.find('"', r + 10) - r - 10);
    }
    evs += " ";
  }
  EXPECT_EQ(evs, "start end/retry start end/retry start end/retry start end/retry start end/quit ");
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
