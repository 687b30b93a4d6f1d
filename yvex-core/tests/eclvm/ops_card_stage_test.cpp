// A boss's spell card run by the enemy manager's frame on a synthetic stage: spawned by its
// timeline, it registers, declares the card and ends it; the card is captured, or failed
// when the player was hit during it.
#include <gtest/gtest.h>

#include "yvex_core/enemy.hpp"
#include "yvex_testkit/enemy_kit.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

tk::SyntheticStage boss_stage() {
  tk::BossCardSpec spec;
  spec.time_limit = 600;
  spec.card_bonus = 500000;
  std::vector<tk::EclInstrSpec> boss = tk::boss_card_sub(spec);
  boss.push_back(ecl_op(30, 123, {}));
  boss.push_back(ecl_op(30, 127, {-1}));
  tk::SyntheticStage s;
  s.subs = {boss, {ecl_op(0, 2, {1000})}};
  // The other enemy first: once the boss is registered, spawn op 0 makes nothing.
  s.timelines = {{tk::spawn_entry(0, 1, 64.0f, 64.0f, 50), tk::spawn_entry(0, 0, 192.0f, 100.0f, 1000)}};
  return s;
}

template <class T>
std::size_t count_events(const World& w) {
  std::size_t n = 0;
  for (const GuiEvent& e : w.state.gui_events) n += std::holds_alternative<T>(e.v) ? 1 : 0;
  return n;
}

TEST(EclCardStage, ABossCardIsDeclaredAndCapturedInTheEnemyFrame) {
  auto w = tk::enemy_world(boss_stage());
  for (int f = 0; f < 3; ++f) w->calc();
  ASSERT_TRUE(w->manager().spell_card);
  EXPECT_EQ(w->manager().spell_card->card_name, "Test Sign");
  EXPECT_EQ(w->manager().boss_slots[0], EnemySlot{1});
  EXPECT_EQ(count_events<GuiEvent::SpellDeclared>(w->world), 1u);
  EXPECT_EQ(count_events<GuiEvent::SpellAttempt>(w->world), 1u);
  EXPECT_EQ(w->world.state.effects.effects[effect_slot::kCardCharge].active, 1);
  EXPECT_NE(w->enemy(0).flags & enemy_flag::kInUse, 0u);

  for (int f = 3; f < 40 && w->manager().spell_card; ++f) w->calc();
  EXPECT_FALSE(w->manager().spell_card);
  EXPECT_EQ(w->manager().captured, 1);
  EXPECT_EQ(w->manager().card_result_bonus, 500000);
  EXPECT_EQ(count_events<GuiEvent::SpellCapture>(w->world), 1u);
  EXPECT_EQ(w->player().cards_captured, 1);
  // The card's end turned the field into points: the other enemy was killed, the boss spared.
  EXPECT_LE(w->enemy(0).life, 0);
  EXPECT_EQ(w->enemy(1).life, 1000);
  w->calc();
  EXPECT_EQ(w->manager().boss_slots[0], std::nullopt);
}

TEST(EclCardStage, AMissDuringTheCardFailsIt) {
  auto w = tk::enemy_world(boss_stage());
  for (int f = 0; f < 3; ++f) w->calc();
  ASSERT_TRUE(w->manager().spell_card);
  w->player().miss_count += 1;
  for (int f = 3; f < 40 && w->manager().spell_card; ++f) w->calc();
  EXPECT_FALSE(w->manager().spell_card);
  EXPECT_EQ(w->manager().captured, 0);
  EXPECT_EQ(count_events<GuiEvent::SpellCapture>(w->world), 0u);
  ASSERT_FALSE(w->player().banner_requests.empty());
  EXPECT_EQ(w->player().banner_requests.back(), 0x501u);
}

}  // namespace
}  // namespace yvex_core
