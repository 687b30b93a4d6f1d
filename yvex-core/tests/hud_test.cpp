// The HUD: the stage-clear bonus and tally, its texts, banners, the set-up of the stage titles
// and the transition tiles.
#include <gtest/gtest.h>

#include <yvex_core/ascii.hpp>
#include <yvex_core/bullet.hpp>
#include <yvex_core/enemy.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/gamemgr.hpp>
#include <yvex_core/hud.hpp>
#include <yvex_core/msg.hpp>
#include <yvex_core/player.hpp>
#include <yvex_core/stage.hpp>
#include <yvex_formats/scoredat.hpp>
#include <yvex_testkit/fidelity.hpp>
#include <yvex_testkit/msg_writer.hpp>
#include <yvex_testkit/playfield.hpp>
#include <yvex_testkit/synthetic_game.hpp>
#include <yvex_testkit/world.hpp>

namespace {

using namespace yvex_core;
using yvex_testkit::SpriteScriptShape;

// A World with the sprite slots the HUD starts its sprites on, a player and an enemy manager.
yvex_testkit::GameFolderOptions hud_files() {
  yvex_testkit::GameFolderOptions o;
  const std::vector<SpriteScriptShape> scripts(30, SpriteScriptShape{});
  std::vector<std::string> names{"front.anm", "times.anm"};
  for (const char* d : {"1", "2", "3", "4a", "4b", "5", "6", "7", "8"}) names.push_back(std::string("stg") + d + "txt.anm");
  for (const auto& n : names) o.data_files.emplace_back(n, yvex_testkit::sprite_script_file("data/" + n + ".png", scripts, 16));
  // The portraits of stage 1 for teams 0 and 1 and of its card practice.
  for (const auto& set : {stage_image_stem(0, 0, false, 0), stage_image_stem(0, 1, false, 0), stage_image_stem(0, 0, true, 150),
                          stage_image_stem(0, 0, true, 145)}) {
    for (const auto& face : set) {
      if (face) o.data_files.emplace_back(*face, yvex_testkit::sprite_script_file("data/" + *face + ".png", scripts, 16));
    }
  }
  // Stage 1 of team 0 and of team 1 (shot type 13 is team 0 too).
  for (const char* msg : {"msg1a.dat", "msg1b.dat"}) {
    o.data_files.emplace_back(msg, yvex_testkit::write_msg({yvex_testkit::msg_body({yvex_testkit::msg_insn(0, 0)})}));
  }
  return o;
}

struct HudWorld {
  yvex_testkit::TestSession session = yvex_testkit::test_session(hud_files());
  World w = session.boot();
  HudTask hud;

  HudWorld() {
    std::vector<SpriteScriptShape> scripts(30, SpriteScriptShape{});
    for (std::uint64_t slot : {1, 3, 10, 12, 13, 14}) {
      w.state.anm_manager.slots[slot] = yvex_testkit::sprite_script_slot(scripts, 300);
    }
    w.state.player.put(std::make_unique<Player>(new_player(0, 0)));
    w.state.enemies.put(std::make_unique<EnemyManager>());
    w.state.current_scene = 2;
    hud.panel = new_vm_slots(16);
  }
  Player& player() { return *w.state.player; }
};

TEST(HudBonus, StageFiveNormalWithFourLivesGivesSixHundredThousand) {
  TallyInput in;
  in.stage = 5;
  in.stage_base = stage_base_value(5);
  in.difficulty = 1;
  in.lives_setting = 4;
  EXPECT_EQ(tally_bonus(in), 600000);
}

TEST(HudBonus, CasesOfTheRules) {
  struct Case {
    TallyInput in;
    std::int32_t bonus;
  };
  TallyInput six_b_practice;
  six_b_practice.stage = 7;
  six_b_practice.stage_base = stage_base_value(7);
  six_b_practice.practice = true;
  six_b_practice.lives = 3;
  six_b_practice.night_clock = 12;
  six_b_practice.difficulty = 1;
  TallyInput six_b = six_b_practice;
  six_b.practice = false;
  six_b.bombs = 2;
  six_b.night_clock = 10;
  TallyInput hard;
  hard.stage = 0;
  hard.stage_base = 1000000;
  hard.point_items = 40000;  // 200,000,000 before the products
  hard.difficulty = 2;
  TallyInput easy = hard;
  easy.difficulty = 0;
  easy.point_items = 0;
  const Case cases[] = {
      // In practice the lives and bombs stay out, the clock term does not (and is 0 at 12).
      {six_b_practice, 6000000},
      {six_b, 6000000 + 3 * 2500000 + 2 * 500000 + 2 * 2000000},
      // 201,000,000 × 12 wraps in 32 bits before the division.
      {hard, static_cast<std::int32_t>(static_cast<std::uint32_t>(201000000u * 12u)) / 10},
      {easy, 500000},
  };
  for (const Case& c : cases) EXPECT_EQ(tally_bonus(c.in), c.bonus);
}

TEST(HudTally, WaitsSixtyFramesThenCountsOneOrFourAFrame) {
  HudWorld t;
  t.w.state.stage_index = 2;
  t.player().night_clock = 0;
  t.player().time_value = 10;
  t.player().time_threshold = 0;  // one half-hour step
  hud_stage_clear(t.w, t.hud);
  EXPECT_EQ(t.hud.time_old, 660);
  EXPECT_EQ(t.hud.time_target, 690);
  EXPECT_EQ(t.player().night_clock, 1);
  EXPECT_NE(t.w.state.game_flags & 0x200u, 0u);
  // The first calc settles the bonus and adds it to the score (in tens).
  const std::uint64_t before = t.player().score;
  hud_calc(t.w, t.hud);
  EXPECT_EQ(t.hud.tally_state, 0);
  EXPECT_EQ(t.player().score - before, static_cast<std::uint64_t>(t.hud.bonus / 10 * 10));
  for (int i = 1; i < 60; ++i) hud_calc(t.w, t.hud);
  EXPECT_EQ(t.hud.time_shown, 660);
  hud_calc(t.w, t.hud);
  EXPECT_EQ(t.hud.time_shown, 661);
  t.w.state.play_keys = 0x100;  // skip held
  hud_calc(t.w, t.hud);
  EXPECT_EQ(t.hud.time_shown, 665);
  for (int i = 0; i < 20; ++i) hud_calc(t.w, t.hud);
  EXPECT_EQ(t.hud.time_shown, 690);
  EXPECT_NE(t.w.state.game_flags & 0x40u, 0u);
}

TEST(HudTally, BombRefillTakesFourDraws) {
  HudWorld t;
  t.w.state.stage_index = 0;
  Player& p = t.player();
  p.shot_type = 3;
  p.bombs = 1;
  yvex_testkit::RngDrawCounter draws(t.w.state.rng);
  const std::uint32_t before = draws.draws();
  hud_stage_clear(t.w, t.hud);
  EXPECT_EQ(p.bombs, 2.0f);
  EXPECT_GE(draws.draws() - before, 4u);
  EXPECT_EQ(t.w.state.hud_state.state_b, 2);
}

TEST(HudTexts, Formats) {
  EXPECT_EQ(tally_clock_text(660), "PM11:00");
  EXPECT_EQ(tally_clock_text(750), "AM 0:30");
  EXPECT_EQ(boss_timer_text(150), "99");
  EXPECT_EQ(boss_timer_text(-5), "-05");
  EXPECT_EQ(boss_timer_text(7), "07");
  EXPECT_EQ(boss_timer_text(INT32_MIN), "-2147483648");
  EXPECT_EQ(tally_percent_text(1, 3), " 33.33%");
  EXPECT_EQ(tally_percent_text(5, 0), "500.00%");
  // Past an hour of frames U·10000 no longer fits 32 bits.
  EXPECT_EQ(tally_percent_text(300000, 600000), " 50.00%");
  const auto bonus = format_bonus_text(168, 123, 450, 0xffffffff);
  EXPECT_EQ(bonus[0].text, "123");
  EXPECT_EQ(bonus[1].x, 488 + 39);
  EXPECT_EQ(bonus[1].scale_y, 0.5f);
  EXPECT_EQ(bonus[2].x, 488 + 39 + 6);
}

std::vector<std::string> texts_of(const World& w) {
  std::vector<std::string> out;
  for (const auto& t : w.state.screen_texts) out.push_back(t.text);
  return out;
}

bool has_text(const World& w, const std::string& s) {
  for (const auto& t : texts_of(w)) {
    if (t == s) return true;
  }
  return false;
}

TEST(HudDraw, PanelNumbersAndPower) {
  HudWorld t;
  t.player().power = 127;
  draw_hud(t.hud, t.w);
  EXPECT_TRUE(has_text(t.w, "127"));
  t.w.state.screen_texts.clear();
  t.player().power = 128;
  draw_hud(t.hud, t.w);
  EXPECT_TRUE(has_text(t.w, "MAX"));
}

// The digit drawn at (605, y): after the score at y 56, after the high score at y 40.
std::string digit_at(const World& w, float y) {
  for (const auto& t : w.state.screen_texts) {
    if (t.x == 605.0f && t.y == y) return t.text;
  }
  return "none";
}

// Each line ends in the continue digit of its own score: the score in this game's continues
// (it restarts at that number), the high score in the digit of the record it shows, which is
// this game's once the shown score passes it.
TEST(HudDraw, EachScoreLineEndsInTheContinueDigitOfItsScore) {
  struct Case {
    const char* what;
    std::uint8_t continues, best_digit;  // best_digit: the stored best's, as the set-up fills it
    std::uint64_t score, shown, high;
    const char* score_digit;
    const char* high_digit;
  };
  const Case cases[] = {
      {"no continue, the best record had one", 0, 1, 5000, 5000, 500000, "0", "1"},
      {"after a continue, below the high score", 1, 0, 1, 1, 100000, "1", "0"},
      {"the shown score passes the high score", 2, 1, 300000, 99990, 100000, "2", "2"},
  };
  for (const Case& c : cases) {
    HudWorld t;
    Player& p = t.player();
    p.continues = c.continues;
    p.high_score_digit = c.best_digit;
    p.score = c.score;
    p.score_shown = c.shown;
    p.stage_word_b = c.high;
    score_display_step(p);
    draw_hud(t.hud, t.w);
    EXPECT_EQ(digit_at(t.w, 56.0f), c.score_digit) << c.what;
    EXPECT_EQ(digit_at(t.w, 40.0f), c.high_digit) << c.what;
  }
}

// The panel's high score at (488, 40) as the text manager took it from the frame's draw, or
// nothing before the HUD draws.
std::optional<std::string> high_score_text(const World& w) {
  if (!w.state.ascii) return std::nullopt;
  for (const auto& layer : w.state.ascii->texts) {
    for (const auto& t : layer) {
      if (t.x == 488.0f && t.y == 40.0f) return t.text;
    }
  }
  return std::nullopt;
}

// A synthetic stage whose table holds 123,456 for its shot and difficulty: the panel shows
// that stored score until the shown score passes it, then the shown score.
TEST(HudDraw, TheStoredHighScoreShowsUntilTheRunPassesIt) {
  const yvex_testkit::FidelityScenario sc = yvex_testkit::fidelity_scenarios().at(1);
  yvex_testkit::TestSession session = yvex_testkit::synthetic_game_session(sc.game);
  SessionOptions o = sc.options;
  o.input = sc.input;
  World w = session.boot(o);
  auto record = yvex_formats::new_high_score_chunk();
  const std::array<std::uint8_t, 8> name{'S', 'T', 'O', 'R', 'E', 'D', ' ', ' '};
  yvex_formats::fill_high_score_record(record, 123456, static_cast<std::uint8_t>(*o.player),
                                       static_cast<std::uint8_t>(*o.rank), 1, name, "01/01");
  ASSERT_TRUE(yvex_formats::insert_high_score(w.state.score_record.score_data.high_scores, record));
  bool stored_seen = false, passed_seen = false, boosted = false;
  for (int f = 0; f < 1200 && !passed_seen; ++f) {
    ASSERT_EQ(world_step(w), StepResult::Continue) << f;
    draw_world(w);
    const auto text = high_score_text(w);
    if (!text) continue;
    const Player& p = *w.state.player;
    if (p.score_shown <= 123456) {
      EXPECT_EQ(*text, "000123456") << f;
      stored_seen = true;
    } else {
      EXPECT_EQ(*text, fmt::format("{:09}", p.score_shown)) << f;
      passed_seen = true;
    }
    // A big award once the panel shows, so that the run passes the stored score.
    if (!boosted && f > 300) {
      w.state.player->score += 200000;
      boosted = true;
    }
  }
  EXPECT_TRUE(stored_seen);
  EXPECT_TRUE(passed_seen);
}

TEST(HudDraw, TallyLinesByStage) {
  struct Case {
    std::uint64_t stage;
    const char* heading;
    bool clock_line;
    bool night_bonus;
  };
  for (const Case c : {Case{5, "Stage Clear", true, false}, Case{7, "All Clear!", false, true}}) {
    HudWorld t;
    t.w.state.stage_index = c.stage;
    hud_stage_clear(t.w, t.hud);
    draw_hud(t.hud, t.w);
    EXPECT_TRUE(has_text(t.w, c.heading)) << c.stage;
    EXPECT_EQ(has_text(t.w, "PM11:00"), c.clock_line) << c.stage;
    EXPECT_EQ(has_text(t.w, "Night Bonus"), c.night_bonus) << c.stage;
  }
}

// A clear's bonus is paid once, by the tally's next step or by the stage's end, whichever comes
// first; the tally shows it as its Total from the frame of the clear, before it is paid, in
// place of the Total that the panel kept from the stage before.
TEST(HudTally, AClearsBonusIsPaidOnceByTheTallyOrTheStageEndWhicheverComesFirst) {
  constexpr std::int32_t kBonus = 6000000 + 3 * 2500000 + 1 * 500000 + (12 - 10) * 2000000;
  for (const bool end_first : {true, false}) {
    SCOPED_TRACE(end_first ? "the stage's end first" : "the tally first");
    HudWorld t;
    t.w.state.stage_index = 7;
    t.w.state.difficulty = 1;
    t.w.state.run_config[28] = 2;
    Player& p = t.player();
    p.lives = 3;
    p.bombs = 1;
    p.night_clock = 10;
    t.hud.bonus = 4567890;
    t.w.state.hud.put(std::make_unique<HudTask>(std::move(t.hud)));
    HudTask& hud = *t.w.state.hud;
    const std::uint64_t before = p.score;
    hud_stage_clear(t.w, hud);
    draw_hud(hud, t.w);
    EXPECT_TRUE(has_text(t.w, fmt::format("Total = {:>8}0", kBonus)));
    EXPECT_EQ(p.score, before) << "paid at the clear request";
    if (end_first) settle_clear_bonus(t.w);
    hud_calc(t.w, hud);
    settle_clear_bonus(t.w);
    hud_calc(t.w, hud);
    EXPECT_EQ(hud.bonus, kBonus);
    EXPECT_EQ(p.score - before, static_cast<std::uint64_t>(kBonus));
  }
}

TEST(HudDraw, FullTextListDropsTheRest) {
  HudWorld t;
  t.w.state.screen_texts.resize(255);
  t.w.state.stage_index = 0;
  hud_stage_clear(t.w, t.hud);
  draw_hud(t.hud, t.w);
  ASSERT_EQ(t.w.state.screen_texts.size(), 256u);
  EXPECT_EQ(t.w.state.screen_texts.back().text, "Stage Clear");
}

TEST(HudDraw, BossTimerTicksOnlyOnChange) {
  HudWorld t;
  t.w.state.enemies->boss_active = 1;
  t.w.state.enemies->boss_seconds = 2;
  draw_hud(t.hud, t.w);
  draw_hud(t.hud, t.w);
  std::size_t ticks = 0;
  for (const auto& r : t.w.state.se_requests) ticks += r.id == 38 ? r.values.size() : 0;
  EXPECT_EQ(ticks, 1u);
}

TEST(HudBanners, SlideAtHalfSpeedAndLaterWordWins) {
  HudWorld t;
  std::vector<std::uint64_t> words{0x0000000500000000ull | 0, 0x0000000700000000ull | 0};
  hud_step_banners(t.w, t.hud, words);
  EXPECT_EQ(t.hud.banners[0].word >> 32, 7u);
  EXPECT_EQ(t.w.state.hud_state.timer, 2);
  t.w.state.anm_manager.time_scale = 0.5f;
  std::vector<std::uint64_t> none;
  for (int i = 0; i < 10; ++i) hud_step_banners(t.w, t.hud, none);
  EXPECT_EQ(t.hud.banners[0].counter, 6);  // one on the first step, then half a frame each
  // A word naming a slot beyond the three is refused, not fatal.
  std::vector<std::uint64_t> bad{3};
  hud_step_banners(t.w, t.hud, bad);
  EXPECT_EQ(t.hud.banners[0].word >> 32, 7u);
}

TEST(HudSetup, TablesOfFilesAndCopies) {
  EXPECT_EQ(hud_loading_name(5), "loading00a.anm");
  EXPECT_EQ(hud_loading_name(4), "loading00h.anm");
  EXPECT_EQ(hud_loading_name(2), "loading02.anm");
  EXPECT_EQ(hud_panel_copy(3, true, 214), std::optional<std::uint64_t>(19));
  EXPECT_EQ(hud_panel_copy(3, true, 218), std::optional<std::uint64_t>(28));
  EXPECT_EQ(hud_panel_copy(3, true, 210), std::nullopt);
  EXPECT_EQ(hud_panel_copy(8, false, 0), std::optional<std::uint64_t>(32));
  EXPECT_EQ(hud_panel_copy(7, true, 148), std::optional<std::uint64_t>(23));
}

TEST(HudSetup, RunnerFactsReadTheStageTableForTheFirstBit) {
  HudWorld t;
  t.w.state.shot_type = 13;  // row 1
  t.w.state.second_clear[1][2] = 0x40;
  t.w.state.dialogue.put(std::make_unique<DialogueRunner>(init_dialogue_runner()));
  ASSERT_TRUE(hud_setup(t.w, t.hud).ok());
  EXPECT_EQ(t.w.state.dialogue->cleared_a, 1);
  EXPECT_EQ(t.w.state.dialogue->cleared_b, 0);
  EXPECT_EQ(t.w.state.dialogue->fixed_route, 0);
  ASSERT_TRUE(t.w.state.dialogue->script);
}

TEST(HudSetup, TransitionTilesRunParityScriptsAndCarryTheirValue) {
  HudWorld t;
  const auto tiles = build_transition_tiles(t.w);
  ASSERT_EQ(tiles.size(), kHudTiles);
  const AnmVm& r1c2 = tiles[1 * kHudTileCols + 2];
  ASSERT_TRUE(r1c2.script);
  EXPECT_EQ(r1c2.script->script, 3u + (1 + 2) % 2);
  EXPECT_EQ(r1c2.int_vars[0], 1 + 2 * 2);
  EXPECT_EQ(r1c2.pos.x, 32.0f * 2 - 0.5f + 16);
  EXPECT_EQ(r1c2.pos.y, 32.0f * 1 - 0.5f + 16);
  EXPECT_EQ(tiles[0].script->script, 3u);
}

TEST(HudSetup, SpellPracticeTitles) {
  struct Case {
    std::uint16_t card;
    bool again;
    std::optional<std::int16_t> sprite;
  };
  const Case cases[] = {{150, false, 3}, {150, true, std::nullopt}, {145, false, 5}, {145, true, 5}};
  for (const Case& c : cases) {
    HudWorld t;
    t.w.state.game_flags = 0x4000;
    t.w.state.spell_card = c.card;
    t.w.state.music_kept = c.again;
    t.w.state.dialogue.put(std::make_unique<DialogueRunner>());
    ASSERT_TRUE(hud_setup(t.w, t.hud).ok());
    ASSERT_EQ(t.hud.stage_vms.size(), 4u);
    if (c.sprite) {
      ASSERT_TRUE(t.hud.stage_vms[0].script) << c.card;
      EXPECT_EQ(t.hud.stage_vms[0].sprite, *c.sprite) << c.card;
    } else {
      EXPECT_FALSE(t.hud.stage_vms[0].script) << c.card;
    }
    EXPECT_FALSE(t.hud.stage_vms[1].script);
  }
}

}  // namespace

namespace {

// The untextured quads of a list (slot 0), in order.
std::vector<yvex_out::DrawCmd::VertexQuad> plain_quads(const yvex_out::DrawList& list) {
  std::vector<yvex_out::DrawCmd::VertexQuad> out;
  for (const auto& c : list.commands) {
    if (const auto* q = std::get_if<yvex_out::DrawCmd::VertexQuad>(&c.payload); q && q->slot == 0) out.push_back(*q);
  }
  return out;
}

float px(float ndc) { return (ndc + 1.0f) * 320.0f; }
float py(float ndc) { return (1.0f - ndc) * 240.0f; }

TEST(HudEmit, BossBarAndPowerGaugeGeometry) {
  HudWorld t;
  t.w.state.hud.put(std::make_unique<HudTask>(t.hud));
  HudTask& hud = *t.w.state.hud;
  t.w.state.enemies->boss_active = 1;
  t.w.state.enemies->life_marks[0] = {0.75f, 0.25f, 0x00ff8040};
  hud.boss_shown = 0.5f;
  hud.boss_alpha = 0x80;
  t.player().power = 100.9f;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  emit_hud(t.w, list);
  const auto quads = plain_quads(list);
  ASSERT_EQ(quads.size(), 3u);  // bar, one phase mark, power gauge
  // The bar's left and top edges carry no half pixel; its right edge does.
  EXPECT_FLOAT_EQ(px(quads[0].vertices[0].x), 64.0f);
  EXPECT_FLOAT_EQ(px(quads[0].vertices[1].x), 64.5f + 160.0f);
  EXPECT_NEAR(py(quads[0].vertices[0].y), 19.2f, 1e-4);
  EXPECT_EQ(quads[0].vertices[0].colour, vertex_colour(0x80ffffffu));
  EXPECT_EQ(quads[0].vertices[2].colour, vertex_colour(0x80602020u));
  // The mark runs from its end to where the shown life stands.
  EXPECT_FLOAT_EQ(px(quads[1].vertices[0].x), 64.0f + 80.0f);
  EXPECT_FLOAT_EQ(px(quads[1].vertices[1].x), 64.0f + 160.0f);
  EXPECT_EQ(quads[1].vertices[2].colour, vertex_colour(0x803f2010u));
  // The power gauge fades from its top edge to its bottom edge.
  EXPECT_FLOAT_EQ(px(quads[2].vertices[1].x), 588.5f);
  EXPECT_EQ(quads[2].vertices[0].colour, vertex_colour(0xe0ffe0e0u));
  EXPECT_EQ(quads[2].vertices[1].colour, vertex_colour(0xe0ffe0e0u));
  EXPECT_EQ(quads[2].vertices[2].colour, vertex_colour(0x80ffe0e0u));
}

TEST(HudSetup, ANewGameDropsTheKeptPanelAndTeardownLeavesBlankBadges) {
  HudWorld t;
  t.w.state.dialogue.put(std::make_unique<DialogueRunner>(init_dialogue_runner()));
  ASSERT_TRUE(hud_setup(t.w, t.hud).ok());
  ASSERT_TRUE(t.hud.vms[0].script);
  hud_teardown(t.w, t.hud);
  ASSERT_TRUE(t.w.state.carried_hud);
  EXPECT_FALSE(t.hud.vms[0].script);
  EXPECT_FALSE(t.hud.vms[1].script);
  EXPECT_TRUE(t.hud.panel.empty());

  HudTask next;
  next.fresh_panel = 1;
  ASSERT_TRUE(hud_setup(t.w, next).ok());
  EXPECT_FALSE(t.w.state.carried_hud);
  EXPECT_EQ(next.tiles_alive, 0);
  EXPECT_TRUE(next.tiles.empty());
  EXPECT_EQ(next.panel.size(), 16u);
}

TEST(HudSetup, KeptPanelComesBackWithTheTiles) {
  HudWorld t;
  t.w.state.dialogue.put(std::make_unique<DialogueRunner>(init_dialogue_runner()));
  ASSERT_TRUE(hud_setup(t.w, t.hud).ok());
  EXPECT_EQ(t.hud.tiles_alive, 0);
  t.hud.bonus = 1234;
  t.w.state.enemies->boss_seconds = 17;
  hud_teardown(t.w, t.hud);
  ASSERT_TRUE(t.w.state.carried_hud);
  EXPECT_EQ(t.w.state.carried_hud->panel.size(), 16u);

  HudTask next;
  t.w.state.enemies->boss_seconds = 0;
  t.w.state.hud_state = {};
  ASSERT_TRUE(hud_setup(t.w, next).ok());
  EXPECT_FALSE(t.w.state.carried_hud);
  EXPECT_EQ(next.panel.size(), 16u);
  EXPECT_EQ(next.bonus, 1234);
  EXPECT_EQ(t.w.state.enemies->boss_seconds, 17);
  EXPECT_EQ(next.tiles_alive, static_cast<std::int32_t>(kHudTiles));
  EXPECT_EQ(t.w.state.hud_state.timer, 16);
}

TEST(HudRequests, KindsAndTheEndOfTheList) {
  HudWorld t;
  const std::vector<HudRequest> requests{{4, 0, 0, 0}, {5, 2, 0, 0}, {6, 7, 0, 0}, {9, 0, 0, 0}, {3, 0, 0, 0}};
  hud_execute_requests(t.w, t.hud, requests);
  EXPECT_EQ(t.w.state.game_flags & 0x60u, 0x40u);
  EXPECT_EQ(t.w.state.game_flags & 0x1800u, 2u << 11);
  ASSERT_EQ(t.w.state.se_requests.size(), 1u);
  EXPECT_EQ(t.w.state.se_requests[0].id, 7u);
  EXPECT_EQ(t.hud.tally_state, 2);  // kind 9 ended the list before the clear
}

// ---- the dialogue's side effects and what the HUD tells the stage ----

// A HUD world with a bullet manager holding one falling item, a stage, and a runner talking in
// an entry that holds for good.
struct TalkingHud : HudWorld {
  TalkingHud() {
    w.state.bullets.put(std::make_unique<BulletManager>());
    Item it;
    it.live = 1;
    it.state = item_state::kFalling;
    bullets().items.items.push_back(it);
    w.state.stage.put(std::make_unique<Stage>());
    DialogueRunner r = init_dialogue_runner();
    auto parsed = yvex_formats::parse_msg(yvex_testkit::write_msg(
        {yvex_testkit::msg_body({yvex_testkit::msg_insn(0, 0)}), yvex_testkit::msg_body({yvex_testkit::msg_insn(0, 10)})}));
    EXPECT_TRUE(parsed.ok());
    r.script = std::make_shared<const yvex_formats::MsgFile>(std::move(parsed).value());
    restart_dialogue_runner(r, 1);
    r.collect_request = 0;  // taken by the enemy side after its own start
    w.state.dialogue.put(std::make_unique<DialogueRunner>(std::move(r)));
  }
  BulletManager& bullets() { return *w.state.bullets; }
  const Item& item() { return bullets().items.items[0]; }
};

TEST(HudDialogue, ItemsAreCollectedWhileTheRunnerTalksUnlessThePlayerIsDying) {
  {
    TalkingHud t;
    hud_calc(t.w, t.hud);
    EXPECT_EQ(t.item().state, item_state::kHoming);
    EXPECT_EQ(t.item().velocity, (Vec3f{0.0f, -0.5f, 0.0f}));
  }
  {
    TalkingHud t;
    t.player().state = PlayerState::Dying;
    hud_calc(t.w, t.hud);
    EXPECT_EQ(t.item().state, item_state::kFalling);
  }
  {
    TalkingHud t;
    t.w.state.dialogue->entry = -1;  // the talk is over
    hud_calc(t.w, t.hud);
    EXPECT_EQ(t.item().state, item_state::kFalling);
  }
}

TEST(HudDialogue, ALineIsDrawnIntoItsBoxSpriteAsTallAsThatSprite) {
  TalkingHud t;
  auto& text_sheet = t.w.state.anm_manager.slots[0];
  ASSERT_TRUE(text_sheet && !text_sheet->sprites.empty()) << "the boot loads the text sheet";
  for (auto& sprite : text_sheet->draw_sprites) sprite.height = 20;
  auto& r = *t.w.state.dialogue;
  auto parsed = yvex_formats::parse_msg(yvex_testkit::write_msg(
      {yvex_testkit::msg_body({yvex_testkit::msg_text_insn(0, 16, "Halt!"), yvex_testkit::msg_insn(0, 10)})}));
  ASSERT_TRUE(parsed.ok());
  r.script = std::make_shared<const yvex_formats::MsgFile>(std::move(parsed).value());
  restart_dialogue_runner(r, 0);
  (void)yvex_out::take_frame(t.w.draw_list);
  hud_calc(t.w, t.hud);
  const auto frame = yvex_out::take_frame(t.w.draw_list);
  std::vector<std::uint32_t> heights;
  for (const auto& job : frame.texture_jobs) {
    if (const auto* text = std::get_if<yvex_out::TextureJob::Text>(&job.job)) heights.push_back(text->line_height);
  }
  // A band of no rows would show nothing of the line.
  EXPECT_EQ(heights, (std::vector<std::uint32_t>{20}));
}

TEST(HudDialogue, TheRunnersOwnCollectRequestClearsTheField) {
  TalkingHud t;
  t.w.state.dialogue->collect_request = 1;
  t.w.state.dialogue->entry = -1;  // the request alone, without the talk's collecting
  hud_calc(t.w, t.hud);
  EXPECT_EQ(t.w.state.dialogue->collect_request, 0);
  EXPECT_EQ(t.bullets().cancel_countdown, 10);
  EXPECT_EQ(t.item().state, item_state::kHoming);
}

TEST(HudStage, RequestKindEightSetsTheCardBackgroundScriptAndTheFinishedPanelHidesTheStage) {
  TalkingHud t;
  const std::vector<HudRequest> requests{{8, 0, 0, 7}};
  hud_execute_requests(t.w, t.hud, requests);
  EXPECT_EQ(t.w.state.stage->first_spell_script, 7u);
  hud_calc(t.w, t.hud);
  EXPECT_EQ(t.w.state.stage->spell_practice_hide, 0);  // no stage-clear panel
  t.hud.vms[5].owner_tag = 0;
  hud_calc(t.w, t.hud);
  EXPECT_EQ(t.w.state.stage->spell_practice_hide, 0);  // shown, still moving
  t.hud.vms[5].flags |= anm_flag::kWaitInterrupt;
  hud_calc(t.w, t.hud);
  EXPECT_EQ(t.w.state.stage->spell_practice_hide, 1);
}

}  // namespace
