// Enemy-state instructions: sprite scripts, the flag masks, HUD signals, effect bursts, and
// children spawned into a full manager.
#include <gtest/gtest.h>

#include <algorithm>

#include "yvex_core/sound.hpp"
#include "yvex_testkit/ecl_thread.hpp"
#include "ecl_words.hpp"
#include "yvex_testkit/playfield.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

// Fills sprite slot 7 before the script runs, because starting a sprite script looks it up there;
// the first test checks that slot number.
std::unique_ptr<tk::EclHarness> sprite_sub(std::vector<tk::EclInstrSpec> sub) {
  auto h = tk::one_sub(std::move(sub));
  h->state->anm_manager.slots[7] = tk::sprite_script_slot(tk::effect_scripts(), 4);
  return h;
}

// Op 55 with 10 gives five consecutive move scripts, 10 to 14, and takes the next number, 15, as
// the extra script that the sprite starts with.
TEST(EclEnemyState, MoveScriptsFlagMasksAndTheHudCounter) {
  auto h = sprite_sub({ecl_op(0, 55, {10}), ecl_op(0, 62, {}), ecl_op(0, 79, {0}), ecl_op(0, 80, {8}),
                    ecl_op(0, 181, {}), ecl_op(0, 181, {})});
  // Assigning the flags instead of adding to them leaves the three bits checked below clear, so
  // the script must set them. The off-screen bit starts set so that its removal is visible.
  h->enemy.flags = enemy_flag::kInUse | enemy_flag::kNeverOffscreen;
  // One below the limit: the first op 181 raises the counter to 12 and signals, the second finds
  // it there.
  h->player.night_clock = 11;
  h->run_main();
  const Enemy& e = h->enemy;
  EXPECT_EQ(e.move_scripts, (std::array<std::int32_t, 5>{10, 11, 12, 13, 14}));
  EXPECT_EQ(e.extra_script, 15);
  EXPECT_EQ(e.sprite.owner_tag, 15);
  ASSERT_TRUE(e.sprite.script);
  EXPECT_EQ(e.sprite.script->slot, 7u);
  EXPECT_EQ(e.sprite.script->script, 15u);
  const std::uint32_t on = enemy_flag::kBodyHurts | enemy_flag::kTakesDamage | enemy_flag::kShootable;
  EXPECT_EQ(e.flags & on, on);
  EXPECT_NE(e.flags & enemy_flag::kHidden, 0u);  // op 80 with mask 8 hides
  EXPECT_EQ(e.flags & enemy_flag::kNeverOffscreen, 0u);
  // The second op 181 finds the counter at 12: no sound, no signal.
  EXPECT_EQ(h->player.night_clock, 12);
  EXPECT_EQ(h->manager.hud_signals, (std::vector<std::uint16_t>{181}));
  EXPECT_EQ(std::count_if(h->state->se_requests.begin(), h->state->se_requests.end(),
                          [](const SeRequest& r) { return r.id == 45; }),
            1);
}

// The burst asks for three effects from cursor 10. Slot 11 is busy and is skipped, so 10, 12 and
// 13 are taken and the cursor ends just past the last one.
TEST(EclEnemyState, BurstsTakeFreeRingSlotsFromTheCursor) {
  auto h = sprite_sub({ecl_op(0, 139, {5, 3, -1})});
  EffectManager& fx = h->state->effects;
  fx.ring_cursor = 10;
  fx.effects[11].active = 1;
  h->run_main();
  EXPECT_EQ(fx.effects[10].active, 1);
  EXPECT_EQ(fx.effects[12].active, 1);
  EXPECT_EQ(fx.effects[13].active, 1);
  EXPECT_EQ(fx.effects[14].active, 0);
  EXPECT_EQ(fx.ring_cursor, 14u);
  // The aura count rises once for the instruction, not once for each of the three effects.
  EXPECT_EQ(h->enemy.aura_count, 1);
}

TEST(EclEnemyState, AChildIntoAFullManagerFailsAndStillPlaysItsSound) {
  auto h = sprite_sub({ecl_op(0, 90, {0, tk::ecl_f32(1), tk::ecl_f32(2), 10, 0, 0})});
  // Marking the whole pool as in use leaves no slot for the child.
  for (auto& e : h->manager.enemies) e->flags = enemy_flag::kInUse;
  h->run_main();
  EXPECT_EQ(h->manager.spawn_failed, 1);
  EXPECT_TRUE(queued(*h, 36));
}

TEST(EclEnemyState, TrailValuesAreSignExtendedSixteenBits) {
  auto h = sprite_sub({ecl_op(0, 157, {0x1FF, 0x1000A, -1, 3})});
  h->run_main();
  // The mode keeps just the low 8 bits of 0x1FF. The length keeps the low 16 bits of 0x1000A,
  // which is 10.
  EXPECT_EQ(h->enemy.trail_mode, 0xFF);
  EXPECT_EQ(h->enemy.trail_len, 10);
  EXPECT_EQ(h->enemy.trail_value, -1);
  EXPECT_EQ(h->enemy.trail_step, 3);
}

}  // namespace
}  // namespace yvex_core
