// Spell-card and boss instructions: the declaration's record and events, the end with its
// capture test, extra and draws, the card options, boss registration and release, the phase
// values and the practice guard, and the life-bar marks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "yvex_core/sound.hpp"
#include "yvex_formats/game_keys_scripts.hpp"
#include "ecl_words.hpp"
#include "yvex_testkit/ecl_thread.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

// The declaration instruction at a time, its argument words from the test kit's bytes.
tk::EclInstrSpec declare(std::int32_t time, std::int16_t id, std::int32_t bonus, std::string_view name = "Moon Sign") {
  const std::vector<std::uint8_t> b = tk::spell_card_instr(3, id, bonus, name, "Owl", "c1", "c2");
  tk::EclInstrSpec in;
  in.time = time;
  in.opcode = 122;
  // Starts at byte 12 to step over the instruction header, because the spec carries its own time
  // and opcode. A tail of fewer than four bytes would be dropped.
  for (std::size_t at = 12; at + 4 <= b.size(); at += 4) {
    // Words are little-endian. The top byte is widened to unsigned before the shift, because a
    // byte of 0x80 or more shifted by 24 would overflow an int: F9 FF FF FF has to become
    // 0xFFFFFFF9, which casts to -7.
    in.args.push_back(static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                                (static_cast<std::uint32_t>(b[at + 3]) << 24)));
  }
  return in;
}

// The slot is stored in both the harness and the enemy, and the two must agree: the tests look for
// 4 in declarer_slot, card_slot and boss_slots.
std::unique_ptr<tk::EclHarness> card_harness(std::vector<tk::EclInstrSpec> sub) {
  auto h = tk::one_playfield_sub(std::move(sub));
  h->slot = 4;
  h->enemy.slot = 4;
  h->enemy.pos = Vec3f{192.0f, 120.0f, 0.0f};
  return h;
}

// A card of 700,000 over 3600 frames declared at frame 0 and ended at frame 1.
std::unique_ptr<tk::EclHarness> card_run() {
  // Op 134 has to come before the declaration, which derives the bonus step from the time limit
  // already set. The ending op is at time 1, so the first run_main leaves the card open and the
  // second ends it; tests change state between the two.
  return card_harness({ecl_op(0, 134, {3600, -1}), declare(0, 17, 700000), ecl_op(1, 123, {})});
}

template <class T>
std::size_t count_events(const tk::EclHarness& h) {
  std::size_t n = 0;
  for (const GuiEvent& e : h.state->gui_events) n += std::holds_alternative<T>(e.v) ? 1 : 0;
  return n;
}

TEST(EclSpell, ADeclarationRecordsTheCardAndTellsTheGui) {
  auto h = card_run();
  // Nonzero beforehand, so the zeros expected below show that the declaration resets the pair.
  h->enemy.rank_ways_bonus = {3, 4};
  h->run_main();
  ASSERT_TRUE(h->manager.spell_card);
  const SpellCardState& c = *h->manager.spell_card;
  EXPECT_EQ(c.card_name, "Moon Sign");
  EXPECT_EQ(c.card_owner, "Owl");
  EXPECT_EQ(c.card_id, 17);
  EXPECT_EQ(c.card_index, 3);
  EXPECT_EQ(c.bonus, 700000u);
  EXPECT_EQ(c.bonus_cap, 700000u);
  // The step spreads six sevenths of the bonus over the limit in seconds: 700000 - 100000 =
  // 600000, and 600000 / 60 = 10000.
  EXPECT_EQ(c.bonus_step, 10000);
  EXPECT_EQ(c.time_limit, 3600);
  EXPECT_EQ(c.declarer_slot, 4);
  EXPECT_EQ(c.capturable, 1);
  EXPECT_EQ(h->manager.card_slot, EnemySlot{4});
  EXPECT_EQ(h->manager.card_clock, (FrameClock{-999, 0.0f, 3600}));
  EXPECT_EQ(h->manager.stage_gauge.state, 2);
  EXPECT_EQ(h->state->hud_state.state_a, 3);
  EXPECT_EQ(h->state->hud_state.state_b, 3);
  ASSERT_EQ(h->state->gui_events.size(), 2u);
  const auto& d = std::get<GuiEvent::SpellDeclared>(h->state->gui_events[0].v);
  EXPECT_EQ(d.name, "Moon Sign");
  EXPECT_EQ(d.card_id, 17);
  EXPECT_EQ(d.card_index, 3);
  ASSERT_TRUE(d.text_ref);
  EXPECT_EQ(std::get<yvex_out::TextRef::Spell>(d.text_ref->value).card, 17);
  const auto& a = std::get<GuiEvent::SpellAttempt>(h->state->gui_events[1].v);
  EXPECT_EQ(a.owner, "Owl");
  EXPECT_EQ(a.card_number, 17);
  const Effect& fx = h->state->effects.effects[effect_slot::kCardCharge];
  EXPECT_EQ(fx.active, 1);
  EXPECT_EQ(fx.type, 39);
  EXPECT_EQ(fx.duration, yvex_formats::game_keys::kCardDeclareEffect.duration);
  EXPECT_EQ(h->bullets.cancel_countdown, 10);
  EXPECT_EQ(h->enemy.rank_speed_bonus, (std::array<float, 2>{-0.5f, 0.5f}));
  EXPECT_EQ(h->enemy.rank_ways_bonus, (std::array<std::int32_t, 2>{0, 0}));
}

TEST(EclSpell, BonusStepsAndCapsFollowTheTimeLimitAndKeptBullets) {
  struct Case {
    std::int32_t limit, bonus;
    bool keep;
    std::int32_t step;
    std::uint32_t cap;
  };
  // The limit counts in whole seconds, at least one: 119 / 60 gives 1, and -1 is also divided by
  // 1, so both steps are 600000. With 120 frames and a bonus of 70 the step is (70 - 10) / 2 = 30.
  // A bonus of -7 is worked as unsigned 4294967289, giving 3681400534 / 60 = 61356675; signed
  // arithmetic would give 0.
  const Case cases[] = {
      {3600, 700000, false, 10000, 700000},  {119, 700000, false, 600000, 700000},
      {-1, 700000, false, 600000, 700000},   {120, 70, true, 30, 99999990},
      {3600, -7, false, static_cast<std::int32_t>((0xFFFFFFF9u - 0xFFFFFFF9u / 7u) / 60u), 0xFFFFFFF9u},
  };
  for (const Case& c : cases) {
    auto h = card_harness({ecl_op(0, 134, {c.limit, -1}), declare(0, 1, c.bonus)});
    // Must be set before the run, since the declaration reads the flag; it raises the cap to
    // 99999990 and leaves the step alone.
    if (c.keep) h->enemy.flags |= enemy_flag::kKeepBullets;
    h->run_main();
    ASSERT_TRUE(h->manager.spell_card);
    EXPECT_EQ(h->manager.spell_card->bonus_step, c.step) << c.limit;
    EXPECT_EQ(h->manager.spell_card->bonus_cap, c.cap) << c.limit;
    EXPECT_EQ(h->manager.spell_card->time_limit, std::max(c.limit, 0));
    EXPECT_EQ(h->manager.card_clock.current, c.limit);  // as read, not clamped
  }
  auto none = card_harness({declare(0, -1, 5)});
  none->run_main();
  EXPECT_FALSE(std::get<GuiEvent::SpellDeclared>(none->state->gui_events[0].v).text_ref);
}

TEST(EclSpell, ACaptureHandsOverTheResultAndDrawsExactlyFourNumbers) {
  auto h = card_run();
  h->run_main();
  // Taken after the declaring run, so the difference counts only the draws of the ending op.
  const std::uint32_t before = h->draws();
  h->run_main();
  EXPECT_EQ(h->draws() - before, 4u);
  EXPECT_FALSE(h->manager.spell_card);
  EXPECT_EQ(h->manager.captured, 1);
  EXPECT_EQ(h->manager.card_result_pending, 1);
  EXPECT_EQ(h->manager.card_result_bonus, 700000);
  EXPECT_EQ(h->manager.card_result_extra, 1000);  // ended with all its time left
  EXPECT_EQ(h->manager.stage_gauge, (StageGauge{700000, 700000, 10000, 1}));
  EXPECT_EQ(h->manager.card_slot, std::nullopt);
  EXPECT_EQ(h->player.cards_captured, 1);
  EXPECT_EQ(h->player.respawn_clear, 16);
  EXPECT_EQ(h->player.state, PlayerState::Invulnerable);
  EXPECT_EQ(h->player.state_timer.current, 70);
  EXPECT_EQ(count_events<GuiEvent::SpellEnded>(*h), 1u);
  ASSERT_EQ(count_events<GuiEvent::SpellCapture>(*h), 1u);
  EXPECT_EQ(std::get<GuiEvent::SpellCapture>(h->state->gui_events.back().v).bonus, 700000);
  EXPECT_TRUE(queued(*h, 15));
  EXPECT_TRUE(queued(*h, 35));
  EXPECT_TRUE(h->player.banner_requests.empty());  // the HUD's card bonus waits for the settlement
}

TEST(EclSpell, TheCaptureExtraFallsWithTheTimeLeft) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  // Repeats the expected formula with its 32-bit wrap. For the largest limit k is 1840700269, and
  // 900 × 99999820 = 89999838000 wraps to -194475216; divided by k - 180 that truncates to 0, so
  // the extra is 100. A 64-bit product would give 148.
  const auto wrapped = [](std::int32_t t, std::int32_t r) {
    const std::int32_t k = t - t / 7;
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(900u * static_cast<std::uint32_t>(r - 180)));
    return 100 + product / (k - 180);
  };
  struct Case {
    std::int32_t limit, left, extra;
  };
  // The extra is 1000 while at least limit - limit / 7 frames remain, which is 3086 of 3600. Below
  // that it falls linearly: 1000 left gives 100 + 900 × 820 / 2906 = 353. Under 180 frames it is
  // 100, but the upper test comes first, so a limit of 0 with 0 left still earns 1000.
  const Case cases[] = {{3600, 3086, 1000}, {3600, 3085, 100 + 900 * 2905 / 2906}, {3600, 1000, 353},
                        {3600, 179, 100},   {0, 0, 1000},                           {big, 100000000, wrapped(big, 100000000)}};
  for (const Case& c : cases) {
    auto h = card_harness({ecl_op(0, 134, {c.limit, -1}), declare(0, 1, 10), ecl_op(1, 123, {})});
    h->run_main();
    h->manager.card_clock.current = c.left;
    h->run_main();
    EXPECT_EQ(h->manager.card_result_extra, c.extra) << c.limit << " " << c.left;
  }
  // Op 155 with 1 makes the enemy keep bullets before the declaration. Such a card has the raised
  // cap, and its extra is 700 in place of the time-based one.
  auto kept = card_harness({ecl_op(0, 155, {1}), declare(0, 1, 10), ecl_op(1, 123, {})});
  kept->run_main();
  EXPECT_EQ(kept->manager.spell_card->bonus_cap, 99999990u);
  kept->run_main();
  EXPECT_EQ(kept->manager.card_result_extra, 700);
  EXPECT_EQ(kept->enemy.flags & enemy_flag::kKeepBullets, 0u);  // cleared at the end
  EXPECT_EQ(kept->manager.keep_bullets, 0);
}

TEST(EclSpell, ABombDuringTheCardFailsItWithoutDraws) {
  for (const bool special : {false, true}) {
    auto h = card_run();
    // Set before the declaration, bit 0x80 selects effect type 52 instead of 39 and banner 0x601
    // instead of 0x501.
    if (special) h->state->game_flags |= 0x80u;
    h->run_main();
    // A bomb counted after the declaration is what fails the card: the same two runs as a capture,
    // but with no draws, no pending result and no capture event.
    h->player.bombs_used += 1;
    const std::uint32_t before = h->draws();
    h->run_main();
    EXPECT_EQ(h->draws(), before);
    EXPECT_EQ(h->manager.captured, 0);
    EXPECT_EQ(h->manager.card_result_pending, 0);
    EXPECT_EQ(h->player.banner_requests, (std::vector<std::uint64_t>{special ? 0x601u : 0x501u}));
    EXPECT_EQ(h->state->game_flags & 0x180u, 0u);
    EXPECT_EQ(h->state->effects.effects[effect_slot::kCardCharge].active, 0);
    EXPECT_EQ(h->state->effects.effects[effect_slot::kCardCharge].type, special ? 52 : 39);
    EXPECT_EQ(count_events<GuiEvent::SpellCapture>(*h), 0u);
  }
}

TEST(EclSpell, ACaptureOfASpecialCardLeavesOnlyTheCapturedBit) {
  auto h = card_run();
  h->state->game_flags |= 0x80u;
  h->run_main();
  h->run_main();
  EXPECT_EQ(h->state->game_flags & 0x180u, 0x100u);
}

TEST(EclSpell, EndingWithoutACardStillClearsTheDeclarer) {
  auto h = card_harness({ecl_op(0, 123, {})});
  // The slot is 9 while the running enemy is in 4, so the cleared flag proves that the op works on
  // the enemy named by card_slot and not on the one executing it.
  h->manager.card_slot = 9;
  h->manager.enemies[9]->flags |= enemy_flag::kKeepBullets;
  h->manager.keep_bullets = 1;
  h->manager.bonus_blocked = 1;
  h->lend_bullets = false;
  h->lend_player = false;
  h->run_main();
  EXPECT_EQ(h->manager.enemies[9]->flags & enemy_flag::kKeepBullets, 0u);
  EXPECT_EQ(h->manager.keep_bullets, 0);
  EXPECT_EQ(h->manager.bonus_blocked, 0);
  EXPECT_EQ(h->manager.card_slot, std::nullopt);
  EXPECT_TRUE(h->state->gui_events.empty());
  EXPECT_TRUE(h->state->se_requests.empty());
}

TEST(EclSpell, CardOptionsSetTheirFlags) {
  auto h = card_harness({ecl_op(0, 164, {3}), ecl_op(0, 184, {5}), ecl_op(0, 176, {})});
  h->state->game_flags = 0x100u | 0x2000u;
  h->manager.stage_index = 6;
  h->run_main();
  EXPECT_EQ(h->manager.card_aux_flag, 1);
  EXPECT_EQ(h->manager.mark_counter, 1u);
  EXPECT_EQ(h->manager.bonus_blocked, 1);
  EXPECT_EQ(h->state->game_flags, 0x80u | 0x2000u);
  EXPECT_NE(h->enemy.flags & enemy_flag::kHeldByBomb, 0u);

  struct Case {
    std::uint32_t flags;
    std::uint16_t card;
    std::uint64_t stage;
    bool final_set;
  };
  // With bit 0x4000 the practice card decides: 143 and 190 set 0x2000 at stage 0, while 147 does
  // not even at stage 6. Without that bit the stage decides: 7 sets it and 5 does not.
  const Case cases[] = {{0x4000u, 143, 0, true}, {0x4000u, 147, 6, false}, {0x4000u, 190, 0, true},
                        {0, 0, 7, true},         {0, 171, 5, false}};
  for (const Case& c : cases) {
    auto k = card_harness({ecl_op(0, 176, {})});
    k->state->game_flags = c.flags;
    k->manager.practice_card = c.card;
    k->manager.stage_index = c.stage;
    k->run_main();
    EXPECT_EQ((k->state->game_flags & 0x2000u) != 0, c.final_set) << c.card << " " << c.stage;
  }
}

TEST(EclBoss, RegistrationAndReleaseKeepTheSlotsAndEndTheAuras) {
  // Registering index 0 twice must give the same state as once. At time 1 the -1 releases the
  // boss, and the 4 that follows leaves kBoss clear, so it registers nothing.
  auto h = card_harness({ecl_op(0, 127, {0}), ecl_op(0, 127, {0}), ecl_op(1, 127, {-1}), ecl_op(1, 127, {4})});
  h->enemy.no_fire_radius_sq = 100.0f;
  h->run_main();
  EXPECT_EQ(h->manager.boss_slots[0], EnemySlot{4});
  EXPECT_EQ(h->manager.boss_active, 1);
  EXPECT_EQ(h->manager.boss_life_ratio, 1.0f);
  EXPECT_NE(h->enemy.flags & enemy_flag::kBoss, 0u);
  EXPECT_EQ(h->enemy.boss_index, 0u);
  EXPECT_EQ(h->enemy.no_fire_radius_sq, 0.0f);
  h->state->effects.effects[20].active = 1;
  // Effect 20 is active, 21 is not, and 9999 is far out. The release fades the active one, passes
  // over the others and empties the list.
  h->enemy.aura_effects = {20, 21, 9999};
  h->run_main();
  EXPECT_EQ(h->manager.boss_slots[0], std::nullopt);
  EXPECT_EQ(h->manager.boss_active, 0);
  EXPECT_EQ(h->enemy.flags & enemy_flag::kBoss, 0u);
  EXPECT_EQ(h->state->effects.effects[20].fading, 1);
  EXPECT_EQ(h->state->effects.effects[21].fading, 0);
  EXPECT_TRUE(h->enemy.aura_effects.empty());

  auto two = card_harness({ecl_op(0, 127, {2})});
  two->run_main();
  EXPECT_EQ(two->manager.boss_slots[2], EnemySlot{4});
  EXPECT_EQ(two->manager.boss_active, 0);  // only boss 0 raises it
}

TEST(EclBoss, PhaseValuesAndThePracticeGuard) {
  // 0x0B keeps only its low bits, giving kind 3, and the low half of 0x1FFFE is 0xFFFE, giving -2.
  // Op 133 takes an index, a life threshold and a sub.
  const std::vector<tk::EclInstrSpec> ops = {ecl_op(0, 129, {0x0B}), ecl_op(0, 130, {0x1FFFE}),
                                             ecl_op(0, 133, {1, 800, 7}), ecl_op(0, 133, {4, 1, 1}),
                                             ecl_op(0, 134, {1800, 12}), ecl_op(0, 132, {40})};
  auto h = card_harness(ops);
  h->run_main();
  EXPECT_EQ((h->enemy.flags & enemy_flag::kDeathKindMask) >> enemy_flag::kDeathKindShift, 3u);
  EXPECT_EQ(h->enemy.death_sub, -2);  // the low 16 bits, sign-extended
  EXPECT_EQ(h->enemy.life_thresholds[1], 800);
  EXPECT_EQ(h->enemy.threshold_subs[1], 7);
  EXPECT_EQ(h->enemy.time_limit, 1800);
  EXPECT_EQ(h->enemy.timeout_sub, 12);
  EXPECT_EQ(h->enemy.timer, (FrameClock{-999, 0.0f, 40}));

  auto g = card_harness(ops);
  // With 0x4000 and 0x80 both set, the ops still store the life threshold and the time limit, but
  // the death kind and the subs keep their defaults.
  g->state->game_flags = 0x4000u | 0x80u;
  g->run_main();
  EXPECT_EQ(g->enemy.flags & enemy_flag::kDeathKindMask, 0u);
  EXPECT_EQ(g->enemy.death_sub, -1);  // the default: op 130 left out
  EXPECT_EQ(g->enemy.life_thresholds[1], 800);
  EXPECT_EQ(g->enemy.threshold_subs[1], -1);
  EXPECT_EQ(g->enemy.time_limit, 1800);
  EXPECT_EQ(g->enemy.timeout_sub, -1);

  // Op 153 copies the death sub over the timeout sub, so the 5 from op 130 replaces the 2 from op
  // 134, and it restarts the timer.
  auto t = card_harness({ecl_op(0, 130, {5}), ecl_op(0, 134, {60, 2}), ecl_op(0, 153, {})});
  t->run_main();
  EXPECT_EQ(t->enemy.timeout_sub, 5);
  EXPECT_EQ(t->enemy.timer, kFreshClock);
}

TEST(EclBoss, LifeAndLifeBarMarks) {
  // Op 131 must run before op 158, which divides its two values by the life: 800 and 500 of 1000
  // become 0.8 in mark_to and 0.5 in mark_from. At time 1 the life is 0, so 5 and -5 divide to
  // plus and minus infinity.
  auto h = card_harness({ecl_op(0, 127, {0}), ecl_op(0, 131, {1000}), ecl_op(0, 158, {2, 800, 500, 0x7F}),
                    ecl_op(0, 158, {8, 1, 1, 1}), ecl_op(1, 131, {0}), ecl_op(1, 158, {0, 5, -5, 1})});
  h->manager.life_marks[6] = LifeBarMark{1.0f, 1.0f, 1};
  h->run_main();
  EXPECT_EQ(h->enemy.life, 1000);
  EXPECT_EQ(h->enemy.max_life, 1000);
  EXPECT_EQ(h->enemy.phase_life, 1000);
  EXPECT_EQ(h->manager.life_marks[6], LifeBarMark{});  // boss 0: all marks cleared
  EXPECT_EQ(h->manager.life_marks[2], (LifeBarMark{0.5f, 0.8f, 0x7F}));
  h->run_main();
  const LifeBarMark& m = h->manager.life_marks[0];
  EXPECT_TRUE(std::isinf(m.mark_from) && m.mark_from < 0.0f);
  EXPECT_TRUE(std::isinf(m.mark_to) && m.mark_to > 0.0f);
}

}  // namespace
}  // namespace yvex_core
