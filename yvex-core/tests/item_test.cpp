/*
 * Drives falling items and their score popups through single frames and checks what each frame
 * leaves behind. Most tests build an ItemField, a World with a player and a bullet manager, spawn
 * items into the manager's list, call step() to run the manager's calc and draw, and then read the
 * player, rank, popups, sounds and sprites. Setup has to come before step(), because item speed,
 * boxes, power and gauge are read while the frame runs. The popup rings, the extend grant and the
 * collect-all helpers are also called directly, without a frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <variant>

#include <yvex_core/anmmgr.hpp>
#include <yvex_core/ascii.hpp>
#include <yvex_core/bullet.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/hud.hpp>
#include <yvex_core/item.hpp>
#include <yvex_core/player.hpp>
#include <yvex_core/sound.hpp>
#include <yvex_core/task.hpp>
#include <yvex_out/drawlist.hpp>
#include <yvex_testkit/player_kit.hpp>
#include <yvex_testkit/playfield.hpp>

namespace {

using namespace yvex_core;

// Copies just the first g.size codes, so a comparison covers the length of the number too and
// ignores whatever the fixed array holds past it.
std::vector<std::uint8_t> item_glyphs(const PopupGlyphs& g) { return {g.codes.begin(), g.codes.begin() + g.size}; }

// A negative value gives the single glyph 10 whatever its size, so -1 and -123456 look the same.
// Zero still gives one digit, and the largest 32-bit value needs ten codes.
TEST(ValuePopups, DigitsLeastSignificantFirstAndMinusGlyph) {
  const struct {
    std::int32_t value;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {0, {0}}, {7, {7}}, {4000, {0, 0, 0, 4}}, {-1, {10}}, {-123456, {10}},
      {2147483647, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(item_glyphs(value_popup_digits(c.value)), c.want) << c.value;
}

// One array holds both rings: entries 0 to 719 for small popups and 720 to 722 for big ones, each
// with its own cursor.
TEST(ValuePopups, SmallAndBigRingsWrapApart) {
  FieldOverlay o;
  ASSERT_EQ(o.value_popups.size(), 723u);
  push_value_popup(o, 10.0f, 20.0f, 10, 0xFFFFFFFFu);
  const ValuePopup& first = o.value_popups[0];
  EXPECT_EQ(item_glyphs(first.digits), (std::vector<std::uint8_t>{0, 1}));
  // Popups are stored in screen coordinates, which are the field position plus (32, 16): 10 + 32 =
  // 42 and 20 + 16 = 36.
  EXPECT_EQ(first.x, 42.0f);
  EXPECT_EQ(first.y, 36.0f);
  EXPECT_EQ(first.timer, kFreshClock);
  // Together with the push above this makes 720 entries, which brings the cursor back to 0.
  for (int i = 1; i < 720; ++i) push_value_popup(o, 0, 0, 5, 0);
  EXPECT_EQ(o.value_cursor, 0u) << "the small ring wraps after 720";
  push_value_popup(o, 0, 0, -1, 0xFFFFC0A0u);
  EXPECT_EQ(item_glyphs(o.value_popups[0].digits), (std::vector<std::uint8_t>{10}))
      << "the oldest entry is overwritten";
  EXPECT_EQ(o.value_popups[0].colour, 0xFFFFC0A0u);

  // Four pushes into three slots: 300, 301 and 302 fill 720 to 722, then 303 wraps onto 720 and
  // leaves the cursor at 1.
  for (int i = 0; i < 4; ++i) push_big_value_popup(o, 1.0f, 2.0f, 300 + i, 0xDFFFFFFFu);
  EXPECT_EQ(o.big_value_cursor, 1u);
  EXPECT_EQ(item_glyphs(o.value_popups[720].digits), (std::vector<std::uint8_t>{3, 0, 3})) << "303 replaced 300";
  EXPECT_EQ(item_glyphs(o.value_popups[721].digits), (std::vector<std::uint8_t>{1, 0, 3}));
  EXPECT_TRUE(o.value_popups[719].digits.size == 1) << "the big ring leaves the small one alone";
}

// A player standing at (192, 384) in Normal, items whose sprites show sprite 0 and never end
// on a sheet with room for the marker sprites, and the bullet manager in the World.
struct ItemField {
  World w = yvex_testkit::player_world(0);
  ItemField() {
    AnmManager& anm = w.state.anm_manager;
    anm.slots[6] = yvex_testkit::sprite_script_slot(yvex_testkit::effect_scripts(), 200);
    w.state.bullets.emplace(make_bullet_manager(anm, w.state.rng));
    Player& p = player();
    yvex_testkit::make_normal(p);
    // The item and graze boxes reach 12 px from the player's centre and the hit box 2 px, so an
    // object can be placed to touch the outer boxes without being a hit.
    p.item_box = Box4f{180, 372, 204, 396};
    p.hit_box = Box4f{190, 382, 194, 386};
    p.graze_box = Box4f{180, 372, 204, 396};
    // The full value of a point item; the values expected further down, such as 4000 and 10010,
    // are relative to it.
    p.point_value = 10000;
  }
  Player& player() { return *w.state.player; }
  BulletManager& m() { return *w.state.bullets; }
  ItemList& items() { return m().items; }
  AnmManager& anm() { return w.state.anm_manager; }
  // Items hold still where they are spawned.
  void hold_items() { player().shot_files[0].item_speed = player().shot_files[1].item_speed = 0.0f; }
  // Passes on the player's current power and state, since spawning depends on them: a dying
  // player, for example, turns a popping request into a plain fall. Set both before calling this.
  void spawn(float x, float y, std::uint8_t type, std::uint8_t state = 0) {
    spawn_item(items(), anm(), w.state.rng, player().power, static_cast<std::uint8_t>(player().state),
               Vec3f{x, y, 0}, type, state);
  }
  // Moves the item box onto a point.
  void box_at(float x, float y) { player().item_box = Box4f{x - 12, y - 12, x + 12, y + 12}; }
  // Builds a new Sys for each frame and points it at the World's player. Calc runs before draw, so
  // after a step both the game state and the item sprites belong to the same frame.
  void step() {
    Sys s = yvex_testkit::player_sys(w);
    s.player = &player();
    bullet_manager_calc(m(), anm(), s);
    bullet_manager_draw(m(), anm(), w.state.game_flags);
  }
  // Indexes the shared array, so 0 is the first small popup and 720 the first big one.
  const ValuePopup& popup(std::size_t i) { return w.state.popups.value_popups[i]; }
  // Counts the values queued under the id rather than the requests, so two plays gathered in one
  // request count as 2. An id that was not requested gives 0.
  std::size_t sound_count(std::uint32_t id) {
    for (const SeRequest& r : w.state.se_requests)
      if (r.id == id) return r.values.size();
    return 0;
  }
  // Counts live flags over the whole slot array instead of trusting the active list, which lets
  // tests check the two independently.
  std::size_t live_items() {
    return static_cast<std::size_t>(std::count_if(items().items.begin(), items().items.end(),
                                                  [](const Item& it) { return it.live != 0; }));
  }
};

TEST(Items, PointValueFallsWithTheHeightBelowTheLine) {
  const struct {
    float y;
    bool low_gauge;
    std::int32_t value;
    std::uint32_t colour;
    std::uint32_t rank_hundredths;
    std::uint32_t sound;
  } cases[] = {
      {228.0f, false, 4000, 0xFFFFFFFFu, 3, 21},  // 100 px below the line of 128
      {228.0f, true, 8000, 0xFFFFFFFFu, 3, 21},   // the gauge at its far-low threshold doubles it
      {100.0f, false, 10000, 0xFFFFFF00u, 10, 44},  // above the line: full value
  };
  for (const auto& c : cases) {
    ItemField f;
    f.hold_items();
    Player& p = f.player();
    // Puts the gauge exactly on the threshold, so the doubling from 4000 to 8000 also shows that
    // the bound is inclusive.
    if (c.low_gauge) p.gauge = static_cast<std::int16_t>(p.gauge_far_low);
    f.spawn(192, c.y, item_type::kPoint);
    // Moves the item box but not the player's position. The item is therefore picked up by touch
    // at its own height, even in the case above the line.
    f.box_at(192, c.y);
    const std::uint64_t score = p.score;
    f.step();
    EXPECT_EQ(f.live_items(), 0u) << c.y;
    EXPECT_EQ(item_glyphs(f.popup(0).digits), item_glyphs(value_popup_digits(c.value))) << c.y << " " << c.low_gauge;
    EXPECT_EQ(f.popup(0).colour, c.colour);
    // The score is kept in tens, so a 4000 point item adds 400 while its popup still reads 4000.
    EXPECT_EQ(p.score - score, static_cast<std::uint64_t>(c.value / 10));
    EXPECT_EQ(f.w.state.rank.adjust_counter, c.rank_hundredths);
    EXPECT_EQ(p.rank_shadow, static_cast<std::int32_t>(c.rank_hundredths));
    EXPECT_EQ(p.point_items, 1);
    EXPECT_EQ(p.point_items_total, 1);
    EXPECT_EQ(p.point_item_count, 1);
    EXPECT_EQ(f.sound_count(c.sound), 1u);
    EXPECT_EQ(f.items().collected, 1u);
  }
}

// Runs the same pickup twice, with enemy_flag_b clear and set. Power is capped and the sound plays
// either way; the bullet cancel, the banner and the conversion of the other power item happen only
// when the flag is clear.
TEST(Items, ReachingFullPowerCancelsTheBulletsUnlessTheEnemySideHoldsIt) {
  for (const std::uint8_t hold : {0, 1}) {
    ItemField f;
    f.hold_items();
    Player& p = f.player();
    p.power = 127.0f;
    BulletManager& m = f.m();
    m.enemy_flag_b = hold;
    m.bullets[5].state = 1;
    m.bullets[5].pos = Vec3f{100, 100, 0};
    // Spawned first so that it takes slot 0, which the checks below read. At x 50 it lies well
    // outside the item box, which begins at 180.
    f.spawn(50, 300, item_type::kPower);  // another power item, not collected
    f.spawn(192, 384, item_type::kBigPower);
    f.step();
    EXPECT_EQ(p.power, 128.0f) << "not 135";
    EXPECT_EQ(f.sound_count(31), 1u) << "the power level changed";
    EXPECT_EQ(item_glyphs(f.popup(0).digits), (std::vector<std::uint8_t>{10}));
    EXPECT_EQ(f.popup(0).colour, 0xFFFFC0A0u);
    if (hold == 0) {
      EXPECT_EQ(m.bullets[5].state, 0) << "cancelled into an item";
      EXPECT_EQ(m.cancel_countdown, 9) << "10, lowered once by the same frame step";
      EXPECT_EQ(p.banner_requests, (std::vector<std::uint64_t>{0x101}));
      EXPECT_EQ(f.items().items[0].type, item_type::kSmallPoint) << "the other power item turns into points";
      // Searches all slots for the cancel item, so the check does not depend on which slot the
      // cancelled bullet's item received.
      bool cancel_item = false;
      for (const Item& it : f.items().items) cancel_item |= it.live != 0 && it.type == item_type::kCancel;
      EXPECT_TRUE(cancel_item);
    } else {
      EXPECT_EQ(m.bullets[5].state, 1);
      EXPECT_TRUE(p.banner_requests.empty());
      EXPECT_EQ(f.items().items[0].type, item_type::kPower);
    }
  }
}

TEST(Items, PowerAtFullOnlyNudgesTheRankForASmallItem) {
  ItemField f;
  f.hold_items();
  Player& p = f.player();
  p.power = 128.0f;
  f.items().items.clear();
  f.items() = new_item_list();
  // Spawned below full power, collected at full power.
  p.power = 100.0f;
  // The power passed at spawn is 100, so both keep their power types; raising it to 128 afterwards
  // makes the pickup itself meet full power.
  f.spawn(192, 384, item_type::kPower);
  f.spawn(192, 384, item_type::kBigPower);
  p.power = 128.0f;
  const std::uint64_t score = p.score;
  f.step();
  // Two items were collected but the counter reads 1: the small one adds a single hundredth and
  // the big one nothing.
  EXPECT_EQ(f.w.state.rank.adjust_counter, 1u);
  EXPECT_EQ(p.score, score);
  EXPECT_TRUE(f.popup(0).digits.empty());
}

TEST(Items, SpawnRefusesTheSidesAndBusySingleSlots) {
  ItemField f;
  // One pixel outside each side limit; the accepted x range is -64 to 448 with both ends included.
  for (const float x : {-65.0f, 449.0f}) f.spawn(x, 100, item_type::kPoint);
  EXPECT_EQ(f.live_items(), 0u);
  f.spawn(-64.0f, -5000.0f, item_type::kPoint);
  f.spawn(448.0f, 100, item_type::kPoint);
  EXPECT_EQ(f.live_items(), 2u) << "the edges themselves and any y spawn";
  ItemList& items = f.items();
  items.cursor = 0;  // slot 0 is busy
  // The cursor starts on busy slot 0. The gauge item fails there and moves it to 1, the graze item
  // fails on busy slot 1 and moves it to 2, so the next graze item finds slot 2 free.
  f.spawn(100, 100, item_type::kGauge);
  f.spawn(100, 100, item_type::kGraze);
  EXPECT_EQ(f.live_items(), 2u) << "gauge and graze items try one slot only";
  EXPECT_EQ(items.cursor, 2u) << "the cursor still moves on";
  f.spawn(100, 100, item_type::kGraze);
  ASSERT_EQ(f.live_items(), 3u);
  const Item& g = items.items[2];
  // A graze item is stored as a gauge item that pops up, so the graze type does not survive the
  // spawn.
  EXPECT_EQ(g.type, item_type::kGauge);
  EXPECT_EQ(g.state, item_state::kPopping);
  items.cursor = 0;
  // From slot 0 the search passes the three busy slots and settles on slot 3.
  f.spawn(100, 100, item_type::kPoint);
  EXPECT_EQ(items.items[3].live, 1) << "other types search on";
  EXPECT_EQ(items.active, (std::vector<std::uint16_t>{0, 1, 2, 3}));
}

// The generator is shared through the World, so the number of draws per spawn state matters as
// much as the values: an extra draw would shift the random numbers that come after it.
TEST(Items, SpawnStatesDrawTheirNumbers) {
  const struct {
    std::uint8_t state;
    std::uint32_t draws;
  } cases[] = {{0, 0}, {1, 0}, {2, 4}, {3, 4}, {5, 4}};
  for (const auto& c : cases) {
    ItemField f;
    const std::uint32_t before = f.w.state.rng.total_calls;
    f.spawn(100, 200, item_type::kPoint, c.state);
    EXPECT_EQ(f.w.state.rng.total_calls - before, c.draws) << int(c.state);
    const Item& it = f.items().items[0];
    // In state 2 the item glides to a random target, and its velocity field holds the starting
    // position instead of a speed.
    if (c.state == 2) {
      EXPECT_GE(it.target.x, 48.0f);
      EXPECT_LE(it.target.x, 336.0f);
      EXPECT_GE(it.target.y, -64.0f);
      EXPECT_LE(it.target.y, 128.0f);
      EXPECT_EQ(it.velocity, (Vec3f{100, 200, 0})) << "the glide starts where it spawned";
    }
    if (c.state == 3 || c.state == 5) {
      EXPECT_LE(it.velocity.y, -2.0f);
      EXPECT_GE(it.velocity.y, -2.2f);
      EXPECT_LE(std::abs(it.velocity.x), 0.6f);
    }
  }
  ItemField f;
  // While the player is dying, requested state 3 becomes a plain fall with the fixed starting
  // velocity of -0.9, so nothing random shows in the result.
  f.player().state = PlayerState::Dying;
  f.spawn(100, 200, item_type::kPoint, 3);
  EXPECT_EQ(f.items().items[0].state, item_state::kFalling);
  EXPECT_EQ(f.items().items[0].velocity, (Vec3f{0, -0.9f, 0}));
}

// The frame picks one sound for all its collections: a single full-value point item selects 44,
// and the ordinary 21 is then not played at all.
TEST(Items, TwoCollectionsWithAFullValuePointPlayOneSound) {
  ItemField f;
  f.hold_items();
  f.spawn(192, 100, item_type::kPoint);  // above the line: full value
  f.spawn(192, 100, item_type::kBomb);
  f.box_at(192, 100);
  f.step();
  EXPECT_EQ(f.items().collected, 2u);
  EXPECT_EQ(f.sound_count(44), 1u);
  EXPECT_EQ(f.sound_count(21), 0u);
}

// Collecting the point item first raises the total by one, and that new total is compared with the
// threshold. In the second case 299 becomes 300, which grants two extends and leaves 500 as the
// next threshold.
TEST(Items, ExtendsStopWhenTheThresholdStopsRising) {
  struct Case {
    std::int32_t difficulty, extends, next, total;
    float lives;
    std::int32_t want_extends, want_next;
  };
  const Case cases[] = {
      {4, 3, 99999, 99999, 2.0f, 4, 99999},  // the extra table's last threshold: one extend
      {0, 0, 100, 299, 2.0f, 2, 500},        // two thresholds passed at once
      {0, -1, 100, 5000, 2.0f, -1, 100},     // no more extends
  };
  for (const Case& c : cases) {
    ItemField f;
    f.hold_items();
    Player& p = f.player();
    p.difficulty = c.difficulty;
    p.extends = c.extends;
    p.next_extend = c.next;
    p.point_items_total = c.total;
    p.lives = c.lives;
    f.spawn(192, 384, item_type::kPoint);
    f.step();
    EXPECT_EQ(p.extends, c.want_extends) << c.difficulty << " " << c.total;
    EXPECT_EQ(p.next_extend, c.want_next);
    // Lives grow by the number of extends granted: 4 - 3 = 1 in the first case, 2 - 0 = 2 in the
    // second. The clamps turn the -1 of the last case into a gain of 0.
    EXPECT_EQ(p.lives, c.lives + static_cast<float>(std::max(0, c.want_extends - std::max(0, c.extends))));
  }
}

TEST(Items, AnExtendAtEightLivesGivesABombAndAtEightBombsNothing) {
  ItemField f;
  Player& p = f.player();
  Sys s = yvex_testkit::player_sys(f.w);
  p.lives = 8.0f;
  p.bombs = 7.0f;
  grant_extend(p, s);
  EXPECT_EQ(p.bombs, 8.0f);
  EXPECT_EQ(f.w.state.hud_state.state_b, 2);
  EXPECT_EQ(f.sound_count(28), 1u);
  EXPECT_EQ(f.w.state.rank.rank, 12) << "200 hundredths";
  const std::uint32_t calls = f.w.state.rng.total_calls;
  // With lives and bombs both at 8 there is nothing left to give, so the second call must leave
  // the generator, the sounds and the rank as they were.
  grant_extend(p, s);
  EXPECT_EQ(f.w.state.rng.total_calls, calls) << "nothing happens at all";
  EXPECT_EQ(f.sound_count(28), 1u);
  EXPECT_EQ(f.w.state.rank.rank, 12);
}

TEST(Items, TypesAboveEightAreCollectedForNothing) {
  for (const std::uint8_t type : {9, 11, 200, 255}) {
    ItemField f;
    f.hold_items();
    // A copy of the whole player, taken after the speeds are set, so the comparison below covers
    // all compared fields and not just score or power.
    Player before = f.player();
    f.spawn(192, 384, type);
    f.step();
    EXPECT_EQ(f.items().collected, 1u) << int(type);
    EXPECT_EQ(f.player(), before) << int(type);
    EXPECT_EQ(f.sound_count(21), 1u);
    EXPECT_TRUE(f.popup(0).digits.empty());
  }
}

TEST(Items, GaugeItemsMoveTheGaugeByFocusAndCountWithoutOverflow) {
  ItemField f;
  f.hold_items();
  Player& p = f.player();
  p.point_items_total = 500;
  p.active_char = 1;
  f.spawn(192, 384, item_type::kGauge);
  // Gauge items rise first and are collected only once they fall or home.
  EXPECT_EQ(f.items().items[0].state, item_state::kRising);
  f.items().items[0].state = item_state::kFalling;
  f.step();
  EXPECT_EQ(item_glyphs(f.popup(720).digits), item_glyphs(value_popup_digits(2500)));
  EXPECT_EQ(p.gauge, 111);
  EXPECT_EQ(p.time_value, 1);
  EXPECT_EQ(p.time_run, 1);
  EXPECT_EQ(p.time_steps, 1);
  EXPECT_EQ(p.point_value, 10010) << "the parity count was even";
  EXPECT_EQ(p.frame_gauge_items, 1);

  p.active_char = 0;
  // Adding one to the largest value wraps to a negative count, which is reset to 0 and ends the
  // time handling early. That is why time_run stays at 1.
  p.time_value = std::numeric_limits<std::int32_t>::max();
  f.items().gauge_lock = 2;
  const std::uint32_t calls = f.w.state.rng.total_calls;
  // The cursor has moved past slot 0, so this item lands in slot 1 although slot 0 is free again.
  // Its spawn draws are measured apart, which shows that the pickup itself draws nothing.
  f.spawn(192, 384, item_type::kGauge);
  const std::uint32_t spawn_calls = f.w.state.rng.total_calls - calls;
  f.items().items[1].state = item_state::kFalling;
  f.step();
  EXPECT_EQ(p.time_value, 0) << "wrapped to a negative count";
  EXPECT_EQ(p.time_run, 1) << "the rest skipped";
  EXPECT_EQ(f.w.state.rng.total_calls - calls, spawn_calls);
  EXPECT_EQ(p.frame_gauge_items, 2);
  EXPECT_EQ(p.gauge, 111) << "the gauge lock holds the gauge";
  EXPECT_EQ(f.items().gauge_lock, 1u);
}

TEST(Items, FallingItemsAreLostBelowTheField) {
  ItemField f;
  // Item speed is not held here, because the item has to move. It first rises from 463.5 and
  // survives; the downward speed of 3 set below then carries it out of the field.
  f.spawn(100, 463.5f, item_type::kPoint);
  f.step();
  EXPECT_EQ(f.live_items(), 1u) << "moving up first";
  f.items().items[0].velocity.y = 3.0f;
  f.step();
  EXPECT_EQ(f.live_items(), 0u);
  EXPECT_TRUE(f.items().active.empty());
  // A lost point item costs three hundredths of rank.
  EXPECT_EQ(f.player().rank_shadow, -3);
}

TEST(Items, ItemsHomeAboveTheLineAndFallAgainAfterAHit) {
  ItemField f;
  Player& p = f.player();
  // Height 100 is above the line at 128 and power is full, so the item homes without being
  // touched. Sharing x 192 with the player makes its path vertical: 300 - 10 = 290.
  p.position = Vec3f{192, 100, 0};
  p.item_box = Box4f{180, 88, 204, 112};
  p.power = 128.0f;
  f.spawn(192, 300, item_type::kPoint);
  f.step();
  const Item& it = f.items().items[0];
  EXPECT_EQ(it.state, item_state::kHoming);
  EXPECT_NEAR(it.pos.y, 290.0f, 1e-3) << "homing speed 10 straight up";
  // A bullet that hits the player turns the homing items back to falling.
  BulletManager& m = f.m();
  Bullet& b = m.bullets[1];
  b.state = 1;
  b.pos = Vec3f{192, 100, 0};
  b.hit_size = 4;
  b.live = restarted_clock(20);
  // Already marked as grazed, so the overlap is left to count as a hit. The hit box has to be
  // moved as well, since the fixture leaves it around y 384.
  b.grazed = 1;
  p.hit_box = Box4f{190, 98, 194, 102};
  f.step();
  EXPECT_EQ(p.state, PlayerState::Dying);
  EXPECT_EQ(p.hit_this_frame, 0) << "read and cleared by the bullet";
  EXPECT_EQ(it.state, item_state::kFalling);
}

// Both helpers work on live slots whatever state those are in, so the rising item is turned as
// well. Each sets its own starting velocity: -0.5 for homing and -0.9 for falling.
TEST(Items, CollectAllAndDropHomingTurnTheLiveItems) {
  ItemList items = new_item_list();
  items.items[0].live = 1;
  items.items[1].live = 1;
  items.items[1].state = item_state::kRising;
  items.items[2].state = item_state::kFalling;  // not live
  collect_all_items(items);
  EXPECT_EQ(items.items[0].state, item_state::kHoming);
  EXPECT_EQ(items.items[1].velocity, (Vec3f{0, -0.5f, 0}));
  EXPECT_EQ(items.items[2].state, item_state::kFalling);
  drop_homing_items(items);
  EXPECT_EQ(items.items[0].state, item_state::kFalling);
  EXPECT_EQ(items.items[1].velocity, (Vec3f{0, -0.9f, 0}));
}

using yvex_out::DrawCmd;

// Keeps the quads in emission order, which lets a test match them to the items by index.
std::vector<DrawCmd::VertexQuad> item_quads(const yvex_out::DrawList& list) {
  std::vector<DrawCmd::VertexQuad> out;
  for (const DrawCmd& c : list.commands)
    if (const auto* q = std::get_if<DrawCmd::VertexQuad>(&c.payload)) out.push_back(*q);
  return out;
}

TEST(ItemDraw, AboveTheFieldAMarkerAtTheTopWithFadingAlpha) {
  ItemField f;
  f.hold_items();
  f.spawn(100, -20.0f, item_type::kPoint);
  f.spawn(120, -500.0f, item_type::kBomb);
  f.spawn(140, 50.0f, item_type::kPower);
  f.step();
  const Item& a = f.items().items[0];
  EXPECT_EQ(a.on_field, 0);
  EXPECT_EQ(a.sprite.sprite, 183);
  // The marker keeps the item's x (100 + 32) but is pinned at screen y 24, which is field y 8. The
  // item at -20 is 28 px above that, the distance used for the fade.
  EXPECT_EQ(a.sprite.pos, (Vec3f{132, 24, 0}));
  EXPECT_EQ(a.sprite.colour >> 24, 255u - 55u) << "255 - trunc(28 * 255 / 128)";
  EXPECT_EQ(f.items().items[1].sprite.colour >> 24, 64u) << "never below 64";
  const Item& c = f.items().items[2];
  EXPECT_EQ(c.on_field, 1);
  EXPECT_EQ(c.sprite.pos, (Vec3f{172, 66, 0}));
  // At -8 the item already counts as on the field, so the marker gives way to the normal sprite at
  // full alpha, drawn at -8 + 16 = 8.
  f.items().items[0].pos.y = -8.0f;
  f.step();
  EXPECT_EQ(a.on_field, 1);
  EXPECT_EQ(a.sprite.sprite, 173);
  EXPECT_EQ(a.sprite.colour, 0xFFFFFFFFu);
  EXPECT_EQ(a.sprite.pos.y, 8.0f);
}

TEST(ItemDraw, EmittedBeforeTheBulletsWithTheTimeStopTint) {
  ItemField f;
  f.hold_items();
  f.spawn(100, 100, item_type::kPoint);
  f.spawn(100, -20, item_type::kPoint);
  f.step();
  // Set after the step, because the draw pass writes the sprite colour and would replace an
  // earlier value.
  f.items().items[0].sprite.colour = 0x64FFFFFFu;  // alpha 100
  f.w.state.game_flags |= 0x400u;
  yvex_out::DrawList list = yvex_out::new_draw_list();
  emit_bullets(f.w, list);
  const auto q = item_quads(list);
  ASSERT_EQ(q.size(), 2u);
  // The vertex colour carries alpha in the top byte and red in the lowest, so 0xC71F1FFF reads as
  // alpha 199, blue 31, green 31, red 255.
  EXPECT_EQ(q[0].vertices[0].colour, 0xC71F1FFFu) << "white tinted: 255, 31, 31; alpha 100 becomes 199";
  EXPECT_EQ(q[0].vertices[0].z, 0.15f);
  EXPECT_GE(q[1].vertices[0].colour >> 24, 64u);
}

// Grazes at the far-high gauge drop gauge items that pop up.
TEST(PlayerDrops, GrazesDropPoppingGaugeItems) {
  ItemField f;
  Player& p = f.player();
  p.gauge = static_cast<std::int16_t>(p.gauge_far_high);
  BulletManager& m = f.m();
  m.enemy_flag_a = 1;
  Bullet& b = m.bullets[1];
  b.state = 1;
  // Eight pixels right of the player: inside the graze box, which ends at x 204, but clear of the
  // hit box, which ends at 194. The bullet grazes without killing.
  b.pos = Vec3f{200, 384, 0};
  b.hit_size = 4;
  b.live = restarted_clock(20);
  f.step();
  EXPECT_EQ(p.graze_count, 1);
  ASSERT_EQ(f.items().active.size(), 1u) << "one asked for at the far-high gauge";
  const Item& it = f.items().items[0];
  EXPECT_EQ(it.type, item_type::kGauge);
  EXPECT_EQ(it.state, item_state::kPopping);
}

}  // namespace
