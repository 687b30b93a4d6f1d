// Native callbacks: the id table's edges, the game speed (slow motion and a negative speed),
// the wall bounce, the red tint, the warp between squares, the flight switch, the beam, the
// chain orbit and marked bullets becoming enemies.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/item.hpp"
#include "yvex_testkit/ecl_thread.hpp"
#include "ecl_words.hpp"
#include "yvex_testkit/playfield.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
using tk::ecl_op;

// The instructions under test become sub 0. Sub 1 is there for the marked bullets test, whose new
// enemies start in it.
std::unique_ptr<tk::EclHarness> native_harness(std::vector<tk::EclInstrSpec> sub) {
  tk::EclFileSpec s;
  s.subs = {std::move(sub), {ecl_op(0, 2, {1000})}};
  return tk::make_playfield_ecl_harness(s);
}

// The call is due at time 0. Tests that need a callback in a later frame write op 136 out with its
// own time.
tk::EclInstrSpec native(std::int32_t id, std::int32_t arg = 0) { return ecl_op(0, 136, {id, arg}); }

// Local slot k of the main thread's frame, as an integer or a float.
std::int32_t enemy_local_i(const Enemy& e, std::size_t k) { return static_cast<std::int32_t>(e.ecl.frame.locals[k]); }
// Locals are raw 32-bit words, so a float is read by its bits. A static_cast would turn the word
// for 0.25, 0x3E800000, into a number above a billion.
float enemy_local_f(const Enemy& e, std::size_t k) { return std::bit_cast<float>(e.ecl.frame.locals[k]); }

// Sets just state, position and velocity; the other fields keep what the harness gave them. The
// reference points into the harness, which must outlive it.
Bullet& live_bullet(tk::EclHarness& h, std::size_t i, Vec3f pos, Vec3f vel) {
  Bullet& b = h.bullets.bullets[i];
  b.state = 1;
  b.pos = pos;
  b.velocity = vel;
  return b;
}

// An argument of 0 would be a division by zero for the speed callbacks 18 and 28, so they leave
// the time scale at 1. The mark counter still counts all four calls, unknown ids included.
TEST(EclNative, UnknownIdsAndAZeroSpeedOnlyRaiseTheMarkCounter) {
  auto h = native_harness({native(40), native(-1), native(18, 0), native(28, 0)});
  h->lend_bullets = false;  // none of them needs the bullets
  h->run_main();
  EXPECT_EQ(h->manager.mark_counter, 4u);
  EXPECT_EQ(h->state->anm_manager.time_scale, 1.0f);

  auto half = native_harness({native(18, 2)});
  half->run_main();
  EXPECT_EQ(half->state->anm_manager.time_scale, 0.5f);
}

// Callback 28 with 4 sets the speed to 1/4 and scales live bullets by it, so 1.5 becomes 0.375;
// callback 29 with 4 undoes both. The factor is a power of two, so the round trip is exact and the
// velocities can be compared for equality.
TEST(EclNative, SlowMotionOnAndOffRestoresSpeedsAndSprites) {
  auto h = native_harness({native(28, 4), ecl_op(1, 136, {29, 4})});
  h->state->anm_manager.slots[6] = tk::sprite_script_slot({tk::SpriteScriptShape{}}, 112);
  Bullet& b = live_bullet(*h, 7, Vec3f{100.0f, 100.0f, 0.0f}, Vec3f{1.5f, -3.0f, 0.25f});
  AnmVm& vm = b.sprites[bullet_sprite::kBody];
  vm.slot = 6;
  vm.sprite = 100;
  Bullet& plain = live_bullet(*h, 8, Vec3f{}, Vec3f{2.0f, 0.0f, 0.0f});
  plain.sprites[bullet_sprite::kBody].slot = 6;
  plain.sprites[bullet_sprite::kBody].sprite = 5;

  h->run_main();
  EXPECT_EQ(h->state->anm_manager.time_scale, 0.25f);
  EXPECT_EQ(b.velocity, (Vec3f{0.375f, -0.75f, 0.0625f}));
  // Sprite 100 is swapped for 111 and remembered in saved_sprite for the way back. Sprite 5 on the
  // other bullet has no swap and must stay as it is.
  EXPECT_EQ(vm.sprite, 111);
  EXPECT_EQ(b.saved_sprite, 100);
  EXPECT_EQ(plain.sprites[bullet_sprite::kBody].sprite, 5);

  // Frame 1 comes a quarter of a frame at a time.
  for (int i = 0; i < 4 && h->enemy.ecl.frame.clock.current < 1; ++i) h->run_main();
  // The loop ends when the clock reaches 1, which happens at the end of a run. The instruction due
  // at time 1 is carried out by this further run.
  h->run_main();
  EXPECT_EQ(h->state->anm_manager.time_scale, 1.0f);
  EXPECT_EQ(h->state->anm_manager.extra_step, 1);
  EXPECT_EQ(b.velocity, (Vec3f{1.5f, -3.0f, 0.25f}));
  EXPECT_EQ(vm.sprite, 100);
  EXPECT_EQ(plain.velocity, (Vec3f{2.0f, 0.0f, 0.0f}));

  auto one = native_harness({native(29, 1)});
  one->run_main();
  EXPECT_EQ(one->state->anm_manager.extra_step, 0);  // 1/1 is not below 1
}

// The clocks' borrow loops only undo what accumulated, so a negative game speed runs the
// script's waits and loops without end of work inside one frame.
TEST(EclNative, ANegativeGameSpeedNeverHangsTheScript) {
  // The argument -2 gives a speed of 1 / -2 = -0.5. The jump goes back 16 bytes, onto op 2, and
  // sets the clock to 0, so the script loops for as long as frames are run.
  auto h = native_harness({native(18, -2), ecl_op(0, 2, {3}), ecl_op(0, 4, {0, -16})});
  for (int f = 0; f < 300; ++f) ASSERT_EQ(h->run_frame(), 0) << f;
  EXPECT_EQ(h->state->anm_manager.time_scale, -0.5f);
  EXPECT_LE(std::abs(h->enemy.ecl.frame.clock.current), 300);
}

TEST(EclNative, WallBounceTable) {
  struct Case {
    Vec3f pos, vel;
    float accel, limit;
    Vec3f want_vel;
    bool heading_set;
    bool offscreen_allowed;
  };
  // In order: x = 0 flips x, and y speed 1 grows by 0.1 as it is below the limit 5. At x = 384 and
  // y = -70 both flip, with no growth at limit 0. At y = 500 a speed of 2 is past the limit 1, so
  // nothing changes and the heading is kept. At y = -70 only y flips. Last, 2 grows to 2.5 under
  // the limit 3. Only the two rows at y = 500 lose the kNeverOffscreen flag.
  const Case cases[] = {
      {{0.0f, 100.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.1f, 5.0f, {-2.0f, 1.1f, 0.0f}, true, false},
      {{384.0f, -70.0f, 0.0f}, {-2.0f, 1.0f, 0.0f}, 0.1f, 0.0f, {2.0f, -1.0f, 0.0f}, true, false},
      {{100.0f, 500.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, 0.1f, 1.0f, {1.0f, 2.0f, 0.0f}, false, true},
      {{100.0f, -70.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, 0.1f, 1.0f, {1.0f, -2.0f, 0.0f}, true, false},
      {{100.0f, 500.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, 0.5f, 3.0f, {1.0f, 2.5f, 0.0f}, true, true},
  };
  for (const Case& c : cases) {
    auto h = native_harness(
        {ecl_op(0, 7, {F(10022.0f), F(c.accel)}, 0b1), ecl_op(0, 7, {F(10023.0f), F(c.limit)}, 0b1), native(2)});
    h->enemy.pos = c.pos;
    h->enemy.velocity = c.vel;
    // atan2 stays within -pi to pi, so 9 can't come from a recomputed heading and shows that the
    // old one was kept.
    h->enemy.heading = 9.0f;
    h->enemy.flags |= enemy_flag::kNeverOffscreen;
    h->run_main();
    EXPECT_EQ(h->enemy.velocity, c.want_vel) << c.pos.x << " " << c.pos.y;
    // The angle is computed in double and narrowed once, because the check asks for the exact
    // float.
    const float heading = static_cast<float>(std::atan2(double{c.want_vel.y}, double{c.want_vel.x}));
    EXPECT_EQ(h->enemy.heading, c.heading_set ? heading : 9.0f) << c.pos.x << " " << c.pos.y;
    EXPECT_EQ((h->enemy.flags & enemy_flag::kNeverOffscreen) == 0, c.offscreen_allowed) << c.pos.y;
  }
}

// Several callbacks run in one go, each with its own result to check. The second call of 13 meets
// a tint equal to its own, and averaging the two leaves the value as it was.
TEST(EclNative, SmallIdsSetTheirValues) {
  auto h = native_harness({native(13), native(13), native(26, 0x100), native(19), native(30, 77), native(23)});
  h->manager.practice_card = 0xFFFF;
  h->state->counter_a = 5;
  h->run_main();
  EXPECT_EQ(h->state->anm_manager.draw_request, 1u);
  EXPECT_EQ(h->state->anm_manager.draw_request_value, 0xFFC03030u);
  EXPECT_EQ(h->state->counter_a, 0);
  // practice_card holds 0xFFFF and arrives in the local as -1, so its 16 bits are taken as signed.
  EXPECT_EQ(enemy_local_i(h->enemy, 0), -1);
  EXPECT_EQ(h->state->countdown, 77);
  ASSERT_EQ(h->state->gui_events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<GuiEvent::SpellEnded>(h->state->gui_events[0].v));

  auto avg = native_harness({native(13)});
  avg->state->anm_manager.draw_request = 1;
  avg->state->anm_manager.draw_request_value = 0x01000000u;
  avg->run_main();
  // A tint already requested is averaged byte by byte with 0xFFC03030: (0x01 + 0xFF) / 2 = 0x80,
  // 0xC0 / 2 = 0x60 and 0x30 / 2 = 0x18.
  EXPECT_EQ(avg->state->anm_manager.draw_request_value, 0x80601818u);
}

// Nothing here gives the enemy a card, so the event carries -1 for both numbers and a built-in
// text in place of one from the script.
TEST(EclNative, AnUnnamedCardIsDeclaredHidden) {
  auto h = native_harness({native(22)});
  h->run_main();
  ASSERT_EQ(h->state->gui_events.size(), 1u);
  const auto& d = std::get<GuiEvent::SpellDeclared>(h->state->gui_events[0].v);
  EXPECT_EQ(d.card_index, -1);
  EXPECT_EQ(d.card_id, -1);
  EXPECT_EQ(d.hidden, 1);
  ASSERT_TRUE(d.text_ref);
  EXPECT_TRUE(std::holds_alternative<yvex_out::TextRef::Builtin>(d.text_ref->value));
}

// The callback is due in three successive frames. The first warps the bullet, turns it round and
// sets a cooldown of 2; the other two must find the bullet back on the warp line and leave it
// there while the cooldown runs out.
TEST(EclNative, WarpTableOneSetsALeavingBulletOntoTheOuterSquare) {
  auto h = native_harness({native(4), ecl_op(1, 136, {4, 0}), ecl_op(2, 136, {4, 0})});
  Bullet& b = live_bullet(*h, 0, Vec3f{192.0f, 139.2f, 0.0f}, Vec3f{0.0f, -1.0f, 0.0f});
  b.angle = -kPi / 2.0f;
  h->run_main();
  EXPECT_EQ(b.pos.x, 192.0f);
  EXPECT_NEAR(b.pos.y, 70.4f, 1e-3f);
  EXPECT_EQ(b.velocity, (Vec3f{0.0f, 1.0f, -0.0f}));
  EXPECT_NEAR(b.angle, kPi / 2.0f, 1e-6f);
  EXPECT_EQ(b.reflect_cooldown, 2);
  b.pos.y = 139.2f;  // would warp again
  for (int f = 0; f < 2; ++f) h->run_main();
  EXPECT_EQ(b.pos.y, 139.2f);
  EXPECT_EQ(b.reflect_cooldown, 0);
}

// Table 3 tests the previous position against an outer square that starts at −31.1.
TEST(EclNative, WarpTableThreeUsesItsOwnPreviousSquare) {
  auto h = native_harness({native(7)});
  // One step back the bullet was at -31.5 - 0.3 = -31.8, outside an edge at -31.1 but inside one
  // at -32. It warps only if the previous position is tested against the table's own edge.
  Bullet& b = live_bullet(*h, 0, Vec3f{-31.5f, 200.0f, 0.0f}, Vec3f{0.3f, 0.0f, 0.0f});
  h->run_main();
  EXPECT_EQ(b.reflect_cooldown, 2);
  // The warp scales the distance from the centre at 192. The bullet is 223.5 away and lands about
  // 135.46 away, near x = 56.54.
  const float k = 135.76451f / 224.0f;
  EXPECT_EQ(b.pos.x, 192.0f + (-31.5f - 192.0f) * k);
}

TEST(EclNative, AFlightSwitchRunsThroughItsThreeStates) {
  // Local 0 holds the mask of pattern flags to switch, here 4, and variable 10017 the speed used
  // during the switch. The callback is due at times 0, 1 and 2, one for each state.
  auto h = native_harness({ecl_op(0, 6, {10000, 4}, 0b1), ecl_op(0, 7, {F(10017.0f), F(3.0f)}, 0b1), native(14),
                    ecl_op(1, 136, {14, 0}), ecl_op(2, 136, {14, 0})});
  Bullet& b = live_bullet(*h, 2, Vec3f{}, Vec3f{1.0f, 0.0f, 0.0f});
  b.pattern_flags = 4;
  b.angle = 0.0f;
  // The bullet's own speed of 2 differs from the script's 3, so the velocity checks tell which of
  // them is in use.
  b.speed = 2.0f;
  AnmVm& s = b.sprites[bullet_sprite::kBody];
  s.user_word = 1;
  s.colour = 0xFF112233u;
  Bullet& other = live_bullet(*h, 3, Vec3f{}, Vec3f{1.0f, 0.0f, 0.0f});
  other.sprites[bullet_sprite::kBody].user_word = 1;

  // First state: the bullet turns harmless, its alpha drops to 0 while the colour stays, and it
  // flies at the script's speed of 3.
  h->run_main();
  EXPECT_EQ(s.user_word, 0);
  EXPECT_EQ(b.harmless, 1);
  EXPECT_EQ(s.colour, 0x00112233u);
  EXPECT_EQ((s.flags & anm_flag::kBlendMask) >> anm_flag::kBlendShift, 1u);
  EXPECT_EQ(b.velocity, (Vec3f{3.0f, 0.0f, 0.0f}));
  EXPECT_EQ(other.sprites[bullet_sprite::kBody].user_word, 1);  // not in the mask

  // Second state: the bullet is still harmless while its alpha is set to return to 255, with 15 as
  // the end of that channel.
  h->run_main();
  EXPECT_EQ(s.user_word, 2);
  EXPECT_EQ(b.harmless, 1);
  EXPECT_EQ(s.channel_ends[2].current, 15);
  EXPECT_EQ(s.colour_to >> 24, 255u);

  // Third state: blending, harm and the bullet's own speed of 2 are back, and user_word is 1 again
  // as it was before the switch.
  h->run_main();
  EXPECT_EQ(s.user_word, 1);
  EXPECT_EQ(b.harmless, 0);
  EXPECT_EQ((s.flags & anm_flag::kBlendMask), 0u);
  EXPECT_EQ(b.velocity, (Vec3f{2.0f, 0.0f, 0.0f}));
}

TEST(EclNative, TheBeamHitsToItsEndAndNoFurther) {
  for (const float beyond : {590.0f, 591.0f}) {
    auto h = native_harness({native(9)});
    h->enemy.pos = Vec3f{50.0f, 100.0f, 0.0f};
    h->player.hit_box = Box4f{0.0f, 0.0f, 4.0f, 4.0f};  // half size 2
    // Adding the half size of 2 puts the near edge of the player's box exactly 590 or 591 from the
    // enemy. Touching at 590 counts as a hit, one unit more does not.
    h->player.position = Vec3f{50.0f + beyond + 2.0f, 100.0f, 0.0f};
    h->run_main();
    EXPECT_EQ(h->player.miss_count, beyond == 590.0f ? 1 : 0) << beyond;
    EXPECT_EQ(h->player.hit_this_frame, 0);  // read and cleared by the beam
  }
}

// A beam that hits the player makes the items flying to the player fall again; one that
// misses leaves them flying.
TEST(EclNative, TheBeamsHitStopsItemCollection) {
  for (const bool hits : {true, false}) {
    auto h = native_harness({native(9)});
    ItemListSink sink{h->bullets.items};
    h->items = &sink;
    h->enemy.pos = Vec3f{50.0f, 100.0f, 0.0f};
    h->player.hit_box = Box4f{0.0f, 0.0f, 4.0f, 4.0f};
    // The beam runs to the right at the enemy's height. The player at (100, 100) stands in it; at
    // (50, 300) the player is 200 below and is missed.
    h->player.position = Vec3f{hits ? 100.0f : 50.0f, hits ? 100.0f : 300.0f, 0.0f};
    ASSERT_GE(h->bullets.items.items.size(), 2u);
    Item& flying = h->bullets.items.items[0];
    flying.live = 1;
    flying.state = item_state::kHoming;
    flying.velocity = Vec3f{1.0f, 2.0f, 0.0f};
    // An item that is not homing is the control: the hit may change only those flying to the
    // player.
    Item& resting = h->bullets.items.items[1];
    resting.live = 1;
    resting.state = item_state::kRising;
    resting.velocity = Vec3f{0.0f, 3.0f, 0.0f};
    h->run_main();
    EXPECT_EQ(h->player.miss_count, hits ? 1 : 0);
    EXPECT_EQ(flying.state, hits ? item_state::kFalling : item_state::kHoming) << hits;
    EXPECT_EQ(flying.velocity, hits ? (Vec3f{0.0f, -0.9f, 0.0f}) : (Vec3f{1.0f, 2.0f, 0.0f})) << hits;
    EXPECT_EQ(resting.state, item_state::kRising);
    EXPECT_EQ(resting.velocity, (Vec3f{0.0f, 3.0f, 0.0f}));
  }
}

// Three members after the parent share the key; the leader stays, the others close 2 % of
// their gap to the leader's angle plus their share of the circle.
TEST(EclNative, ChainMembersSpaceThemselvesOnTheOrbit) {
  // The links run from parent 10 through 11 and 12 to 13, with the running enemy in slot 12. The
  // script sets its key, local 18, to 5, and the other two get the same key by hand so that they
  // count as one group.
  auto h = native_harness({ecl_op(0, 6, {10038, 5}, 0b1), native(8)});
  h->slot = 12;
  h->enemy.slot = 12;
  auto& slots = h->manager.enemies;
  Enemy& parent = *slots[10];
  Enemy& leader = *slots[11];
  Enemy& last = *slots[13];
  parent.flags = leader.flags = last.flags = enemy_flag::kInUse;
  parent.chain_next = 11;
  leader.chain_next = 12;
  h->enemy.chain_next = 13;
  slots[12]->chain_next = 13;  // the placeholder carries the running enemy's links
  for (Enemy* e : {&leader, &last}) e->ecl.frame.locals[18] = 5;
  leader.orbit_angle = 0.5f;
  leader.ecl.frame.locals[7] = 1;  // already stepped this frame
  h->enemy.parent = 10;
  h->enemy.orbit_angle = 0.0f;
  h->run_main();
  // Local 17 receives each member's place in the chain, starting from 0 at the leader, and local 6
  // the size of the group.
  EXPECT_EQ(enemy_local_i(leader, 17), 0);
  EXPECT_EQ(enemy_local_i(h->enemy, 17), 1);
  EXPECT_EQ(enemy_local_i(last, 17), 2);
  EXPECT_EQ(enemy_local_i(h->enemy, 6), 3);
  EXPECT_EQ(enemy_local_i(h->enemy, 5), 0);
  EXPECT_EQ(enemy_local_i(h->enemy, 7), 1);
  // Place 1 of 3 gives a third of the circle past the leader's 0.5, about 2.594. Starting from 0,
  // 2 % of that gap moves the enemy to about 0.052.
  const float target = wrap_angle(1.0f * kTwoPi / 3.0f + 0.5f);
  EXPECT_EQ(h->enemy.orbit_angle, wrap_angle(0.02f * target));

  // Without a parent the callback takes no step, so local 7, which is 1 after a step, stays 0.
  auto orphan = native_harness({native(8)});
  orphan->run_main();
  EXPECT_EQ(enemy_local_i(orphan->enemy, 7), 0);
}

TEST(EclNative, MarkedBulletsBecomeEnemiesWhileSlotsLast) {
  auto h = native_harness({ecl_op(0, 6, {10038, 1}, 0b1), native(27)});
  // Filling the table and then freeing slots 40 and 41 leaves room for two of the three marked
  // bullets.
  for (std::size_t i = 0; i < kEnemySlots; ++i) h->manager.enemies[i]->flags = enemy_flag::kInUse;
  h->manager.enemies[40]->flags = 0;
  h->manager.enemies[41]->flags = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    Bullet& b = live_bullet(*h, 10 + i, Vec3f{10.0f * static_cast<float>(i), 5.0f, 1.0f}, Vec3f{});
    b.pattern_flags = 1u << 20;
    b.angle = 0.25f * static_cast<float>(i);
  }
  h->run_main();
  EXPECT_EQ(h->manager.spawn_failed, 1);
  // The third bullet finds no slot and raises spawn_failed, yet its mark in bit 20 is cleared like
  // the others, so it is not left marked for a later call.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(h->bullets.bullets[10 + i].pattern_flags & (1u << 20), 0u);
  for (std::size_t k = 0; k < 2; ++k) {
    const Enemy& e = *h->manager.enemies[40 + k];
    EXPECT_NE(e.flags & enemy_flag::kInUse, 0u);
    EXPECT_EQ(e.slot, static_cast<std::int32_t>(40 + k));
    // Bullets are taken in order into the lowest free slot. The new enemy gets the bullet's x and
    // y, but z becomes 0 although the bullet had 1; the bullet's angle goes into local 8.
    EXPECT_EQ(e.pos, (Vec3f{10.0f * static_cast<float>(k), 5.0f, 0.0f}));
    EXPECT_EQ(e.ecl.frame.sub, 1);
    EXPECT_EQ(enemy_local_f(e, 8), 0.25f * static_cast<float>(k));
    EXPECT_EQ(e.item_drop, -2);
    EXPECT_EQ(e.score_value, 10);
    EXPECT_EQ(e.max_life, e.life);
  }
}

}  // namespace
}  // namespace yvex_core
