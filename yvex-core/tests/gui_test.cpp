/*
 * Checks the spell card side of the GUI at four levels: the history records, the counter glyphs,
 * the per-frame card step and the handling of queued events. The history and glyph tests call free
 * functions on hand-built data, while the card tests share a fixture with one boss and one
 * declared card. The last tests run gui_calc on a whole World, where the card step can raise an
 * event that is consumed in the same call. Most expectations depend on state left by earlier calls
 * in the same test, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gui.hpp"
#include "yvex_testkit/player_kit.hpp"

namespace {

using namespace yvex_core;
using yvex_formats::SpellCardRecord;

std::vector<SpellCardRecord> records(std::size_t n = 4) { return std::vector<SpellCardRecord>(n); }

GuiEvent capture(std::int32_t card, std::int32_t bonus) { return GuiEvent{GuiEvent::SpellCapture{"n", "o", card, bonus}}; }
GuiEvent attempt(std::int32_t card, std::string name) {
  return GuiEvent{GuiEvent::SpellAttempt{std::move(name), "owner", card}};
}

TEST(GuiHistory, ANegativeCaptureBonusCountsAsZeroAndMaximaCompareUnsigned) {
  auto r = records();
  std::vector<std::uint8_t> seen(222, 0);
  // Index 14 lands in slot 2, the one the later calls reach with 2, and slot 12 counts the capture
  // too. Without the clamp, -5 read as unsigned would be 4294967291 and no later bonus could beat
  // it.
  record_gui_event(r, seen, capture(3, -5), 14, 0, false);
  EXPECT_EQ(r[3].game_bonus[2], 0u);
  EXPECT_EQ(r[3].game_captures[2], 1u);
  EXPECT_EQ(r[3].game_captures[12], 1u);
  EXPECT_EQ(seen[3], 1);
  EXPECT_EQ(r[3].check, yvex_formats::spell_record_checksum(r[3]));
  record_gui_event(r, seen, capture(3, 500), 2, 0, false);
  // A smaller bonus after a larger one must leave the stored maximum at 500.
  record_gui_event(r, seen, capture(3, 200), 2, 0, false);
  EXPECT_EQ(r[3].game_bonus[2], 500u);
  EXPECT_EQ(r[3].practice_captures[2], 0u);
  // Cards beyond the records change nothing but the seen byte.
  record_gui_event(r, seen, capture(100, 1), 0, 0, false);
  EXPECT_EQ(seen[100], 1);
  // Nothing is expected after this call; a negative card number just has to be survived.
  record_gui_event(r, seen, capture(-1, 1), 0, 0, false);
}

TEST(GuiHistory, AnAttemptUnderAnotherNameClearsBothStatisticsBlocksFirst) {
  auto r = records();
  std::vector<std::uint8_t> seen(222, 0);
  record_gui_event(r, seen, attempt(1, "Moon Sign"), 0, 7, false);
  EXPECT_EQ(r[1].game_attempts[0], 1u);
  EXPECT_EQ(r[1].difficulty, 4);
  EXPECT_EQ(r[1].seen, 1);
  r[1].practice_captures[5] = 3;
  // The checksum is renewed after the hand edit so the record is consistent again, and the
  // clearing further down can be put down to the new name.
  r[1].check = yvex_formats::spell_record_checksum(r[1]);
  record_gui_event(r, seen, attempt(1, "Moon Sign"), 0, 1, false);
  EXPECT_EQ(r[1].game_attempts[0], 2u);
  EXPECT_EQ(r[1].practice_captures[5], 3u);
  // The explicit length of 13 (8 letters, the zero, 4 letters) keeps the embedded zero in the
  // string. Both blocks are cleared first and the attempt is counted afterwards, in practice this
  // time, so practice_attempts ends at 1 while game_attempts stays at 0.
  record_gui_event(r, seen, attempt(1, std::string("Sun Sign\0tail", 13)), 0, 1, true);
  EXPECT_EQ(r[1].game_attempts[0], 0u);
  EXPECT_EQ(r[1].practice_captures[5], 0u);
  EXPECT_EQ(r[1].practice_attempts[0], 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r[1].name.data())), "Sun Sign");
}

TEST(GuiHistory, CountsStopAtNineThousandNineHundredNinetyNine) {
  auto r = records();
  std::vector<std::uint8_t> seen(222, 0);
  // One below the limit: the first attempt reaches 9999 and the second must not pass it. The
  // captures start at the limit already.
  r[0].game_attempts[3] = 9998;
  r[0].game_captures[3] = 9999;
  // The name matches the attempts below; otherwise the first one would count as a rename and clear
  // the prepared numbers.
  r[0].name[0] = 'x';
  r[0].check = yvex_formats::spell_record_checksum(r[0]);
  record_gui_event(r, seen, attempt(0, "x"), 3, 0, false);
  record_gui_event(r, seen, attempt(0, "x"), 3, 0, false);
  record_gui_event(r, seen, capture(0, 1), 3, 0, false);
  EXPECT_EQ(r[0].game_attempts[3], 9999u);
  EXPECT_EQ(r[0].game_captures[3], 9999u);
}

std::string glyph_text(const std::vector<CounterGlyph>& glyphs) {
  std::string s;
  for (const CounterGlyph& g : glyphs) s += static_cast<char>('0' + g.digit);
  return s;
}

TEST(GuiCounters, TheScreenShowsAtMostNineHundredNinetyNineAndLeadingZerosAreLeftOut) {
  GuiTask gui;
  gui.vms[13].pos = Vec3f{100, 200, 0};
  gui.captures_shown = 9999;
  gui.attempts_shown = 5;
  gui.bonus_shown = 1234560;
  gui.bonus_running = 1;
  const auto g = draw_spell_card_counters(gui);
  // Glyphs come in the order bonus (0 to 6), captures (7 to 9), attempts (10 and 11), which the
  // position checks below rely on.
  EXPECT_EQ(glyph_text(g), "1234560" "999" "05");  // the tens of the attempts stay with 100+ captures
  EXPECT_FLOAT_EQ(g[0].x, 100 - 40 + 7);
  EXPECT_FLOAT_EQ(g[0].y, 201);
  EXPECT_FLOAT_EQ(g[7].x, 148);
  EXPECT_FLOAT_EQ(g.back().x, 175 + 14);
  gui.bonus_running = 0;
  gui.captures_shown = 7;
  // With bonus_running at 0 the bonus shrinks to a single 0, although bonus_shown still holds
  // 1234560. Captures below 100 also let the attempts drop their leading zero.
  EXPECT_EQ(glyph_text(draw_spell_card_counters(gui)), "0" "7" "5");
}

// The boss sits at index 1 and its own slot field says 1 as well, matching both slot values of the
// card. A test that wants the card to end breaks that match.
struct Card : ::testing::Test {
  GuiTask gui;
  EnemyManager m;
  EffectManager effects;
  Player player;
  AnmManager anm;
  GameRng rng;
  std::vector<GuiEvent> events;
  yvex_testkit::RecordingItems items;

  void SetUp() override {
    m.enemies.resize(2);
    auto boss = std::make_unique<Enemy>(reset_enemy());
    boss->slot = 1;
    boss->time_limit = 1000;
    m.enemies[1].put(std::move(boss));
    SpellCardState card;
    card.declarer_slot = 1;
    card.declarer_slot_field = 1;
    card.bonus = 100000;
    card.bonus_step = 6000;
    m.spell_card = card;
    m.stage_gauge.state = 2;
  }
  CardStep step() { return gui_card_step(gui, m, effects, player, anm, rng, events, &items, true); }
  Effect& charge() { return effects.effects[effect_slot::kCardCharge]; }
};

TEST_F(Card, ThePlateFadesToAQuarterIn24FramesWhileThePlayerIsUnderIt) {
  player.position = Vec3f{100, 30, 0};
  for (int k = 0; k < 24; ++k) step();
  // Alpha 0x20 is 32, a quarter of 128, so the fade averages 96 / 24 = 4 a frame. The extra step
  // after it shows that the fade stops there.
  EXPECT_EQ(gui.plate_colour >> 24, 0x20u);
  step();
  EXPECT_EQ(gui.plate_colour >> 24, 0x20u);
  player.position = Vec3f{100, 300, 0};
  for (int k = 0; k < 30; ++k) step();
  EXPECT_EQ(gui.plate_colour, kPlateColour);
}

TEST_F(Card, TheBonusFallsByItsStepUnlessBlockedOrFixed) {
  step();
  EXPECT_EQ(m.spell_card->bonus, 99900u);  // 6000 / 60 a frame
  // At half speed a frame takes 50 instead of 100, so 99900 becomes 99850.
  anm.time_scale = 0.5f;
  step();
  EXPECT_EQ(m.spell_card->bonus, 99850u);
  m.bonus_blocked = 1;
  step();
  EXPECT_EQ(m.spell_card->bonus, 99850u);
  // The block is lifted first so that the enemy flag alone has to hold the bonus.
  m.bonus_blocked = 0;
  m.enemies[1]->flags |= enemy_flag::kKeepBullets;
  step();
  EXPECT_EQ(m.spell_card->bonus, 99850u);
  EXPECT_TRUE(events.empty());
}

TEST_F(Card, ACardWhoseBossIsGoneEndsAndLeavesItsGaugeToTheManager) {
  m.enemies[1]->slot = 7;  // the slot was reused by another enemy
  const CardStep s = step();
  EXPECT_TRUE(s.ended);
  EXPECT_FALSE(m.spell_card);
  EXPECT_EQ(m.stage_gauge.bonus, 99900u);  // counted down in that frame first
  EXPECT_EQ(m.stage_gauge.state, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<GuiEvent::SpellEnded>(events[0].v));
}

TEST_F(Card, TheSettlementBurstsAreSevenThenSixAndFrame130Settles) {
  m.spell_card.reset();
  m.card_result_pending = 1;
  charge().active = 1;
  charge().clock.current = 9;
  for (const auto& [pending, second_point] : {std::pair{10, 6u}, std::pair{3, 6u}, std::pair{20, 6u}}) {
    // Emptied on each round so the count covers a single step.
    items.spawned.clear();
    m.card_result_extra = pending;
    step();
    const std::size_t first = static_cast<std::size_t>(std::min(pending, 7));
    ASSERT_EQ(items.spawned.size(), first + second_point);
    EXPECT_EQ(items.spawned[0].type, 10);
    const Vec3f a = items.spawned[0].position, b = items.spawned.back().position;
    // The first and last items lie a full diameter apart, which means a radius of 128. The
    // tolerance absorbs float rounding.
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 256.0f, 1e-2);  // opposite points of the circle
    // An extra of 20 leaves 6 for later, while 10 and 3 stop at 0 instead of going negative.
    EXPECT_EQ(m.card_result_extra, pending == 20 ? 6 : 0);
  }
  // Settling is a threshold, not an exact match: 129 is too early, while 130 and 134 both settle.
  charge().clock.current = 129;
  EXPECT_FALSE(step().settle);
  charge().clock.current = 130;
  EXPECT_TRUE(step().settle);
  // Frame 130 went by while the GUI was held (the World's block word): the next one settles.
  charge().clock.current = 134;
  EXPECT_TRUE(step().settle);
}

TEST_F(Card, TheCardClockCountsDownAtTheGameSpeed) {
  m.card_clock = restarted_clock(100);
  count_down_card_clock(m, anm);
  EXPECT_EQ(m.card_clock.current, 99);
  anm.time_scale = 0.5f;
  // One half-speed call is not enough to reach 98 from 99; the clock has to carry the half frame
  // over to the second call.
  count_down_card_clock(m, anm);
  count_down_card_clock(m, anm);
  EXPECT_EQ(m.card_clock.current, 98);
}

TEST(GuiEvents, ATwelveByteNameIsCentredAtX230AndAHiddenCardKeepsTheCounters) {
  GuiTask gui;
  AnmManager anm;
  GameRng rng;
  std::vector<SeRequest> se;
  std::int32_t timer = 0;
  // The context refers to se and timer, so changes made by the events show up in these locals.
  GuiEventContext cx{anm, rng, se, timer, nullptr};
  gui.card = 4;
  apply_gui_event(gui, cx, GuiEvent{GuiEvent::SpellDeclared{"twelve bytes", std::nullopt, 3, 9, 1}});
  ASSERT_EQ(gui.lines.size(), 1u);
  EXPECT_FLOAT_EQ(gui.lines[0].x, 230.0f);
  EXPECT_EQ(gui.lines[0].vm, 7u);
  EXPECT_EQ(gui.lines[0].alignment, 2u);
  EXPECT_EQ(gui.card, 4);
  EXPECT_EQ(gui.hidden, 1);
  EXPECT_EQ(timer, 2);
  ASSERT_EQ(se.size(), 1u);
  // The same kind of event with a last value of 0 is not hidden, so this time the card number
  // replaces the 4.
  apply_gui_event(gui, cx, GuiEvent{GuiEvent::SpellDeclared{"x", std::nullopt, -1, 9, 0}});
  EXPECT_EQ(gui.card, 9);
  EXPECT_EQ(gui.vms[13].pending_interrupt, 1);
  // A faded plate is set up by hand to show that an attempt restores the full colour at once.
  gui.plate_colour = 0x20808080;
  apply_gui_event(gui, cx, attempt(9, "x"));
  EXPECT_EQ(gui.plate_colour, kPlateColour);
}

TEST(GuiCalc, TheCardsOwnEndIsShownInTheFrameItHappens) {
  World w = yvex_testkit::player_world();
  w.state.gui.put(std::make_unique<GuiTask>());
  w.state.enemies.put(std::make_unique<EnemyManager>());
  EnemyManager& m = *w.state.enemies;
  m.enemies.resize(1);
  SpellCardState card;
  card.declarer_slot = 0;  // an empty slot: the boss is gone
  m.spell_card = card;
  gui_calc(w);
  // The end of the card raises an event inside gui_calc; an empty queue together with the two
  // interrupts shows that the same call also applied it.
  EXPECT_TRUE(w.state.gui_events.empty());
  EXPECT_EQ(w.state.gui->vms[7].pending_interrupt, 1);
  EXPECT_EQ(w.state.gui->vms[11].pending_interrupt, 2);
}

TEST(GuiCalc, AReplayLeavesTheHistoryAlone) {
  World w = yvex_testkit::player_world();
  w.state.gui.put(std::make_unique<GuiTask>());
  w.state.enemies.put(std::make_unique<EnemyManager>());
  // Three records make card 2 the last valid index; a card beyond them would leave the counts
  // untouched whatever the flag.
  w.state.score_record.score_data.spell_cards.resize(3);
  w.state.game_flags = 0x8;
  w.state.gui_events.push_back(attempt(2, "x"));
  gui_calc(w);
  EXPECT_EQ(w.state.score_record.score_data.spell_cards[2].game_attempts[12], 0u);
  // The same attempt with the flag cleared is the control. A count of exactly 1 also shows that
  // the replay's event was not left in the queue to be recorded late.
  w.state.game_flags = 0;
  w.state.gui_events.push_back(attempt(2, "x"));
  gui_calc(w);
  EXPECT_EQ(w.state.score_record.score_data.spell_cards[2].game_attempts[12], 1u);
}

}  // namespace
