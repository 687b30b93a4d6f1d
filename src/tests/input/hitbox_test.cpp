/*
 * Checks the shapes collect_hitboxes gives for a World, by building small worlds by hand and
 * comparing the kinds, order and corners that come out. with_player makes the starting world, and
 * add_enemy and beam supply what a test puts into it. kinds reduces a result to its kind bytes, so
 * one comparison settles both which shapes are there and in what order; corners are indexed only
 * after that comparison has passed as an ASSERT. In All mode the order is enemies, lasers,
 * bullets, then the player's zones with the hit box last.
 */
#include <gtest/gtest.h>

#include <yvex_core/bullet.hpp>
#include <yvex_core/enemy.hpp>

#include "yvex_app/input/hitbox.hpp"

using namespace yvex;

namespace {

namespace ef = yvex_core::enemy_flag;

// The boxes are nested and given as left, top, right, bottom. Each has its own size, so a corner
// tells which box a shape came from: the hit box is 4 × 8, the graze box 24 × 28, the item box 48
// × 48.
yvex_core::World with_player() {
  yvex_core::World w;
  auto& p = w.state.player.emplace();
  p.hit_box = {190, 380, 194, 388};
  p.graze_box = {180, 370, 204, 398};
  p.item_box = {168, 360, 216, 408};
  return w;
}

// Each enemy stands at (100, 50) with a 30 × 24 hit box; a test changes anything else through the
// returned reference. The enemy list is optional in the state, so the first call creates it.
yvex_core::Enemy& add_enemy(yvex_core::World& w, std::uint32_t flags) {
  if (!w.state.enemies) w.state.enemies.emplace();
  auto e = std::make_unique<yvex_core::Enemy>();
  e->flags = flags;
  e->pos = {100, 50, 0};
  e->hitbox = {30, 24, 0};
  // Taken before the move below, after which e no longer holds the enemy.
  auto& ref = *e;
  w.state.enemies->enemies.push_back(yvex_core::Box<yvex_core::Enemy>(std::move(e)));
  return ref;
}

std::vector<std::uint8_t> kinds(const std::vector<HitboxShape>& shapes) {
  std::vector<std::uint8_t> out;
  for (const auto& s : shapes) out.push_back(s.kind);
  return out;
}

}  // namespace

TEST(Hitbox, PlayerModeGivesTheGrazeZoneThenTheHitBox) {
  // Starts with a leftover shape, so the empty result shows that the list is cleared even when the
  // world has no player.
  std::vector<HitboxShape> shapes{HitboxShape{}};
  yvex_core::World empty;
  collect_hitboxes(empty, HitboxMode::Player, shapes);
  EXPECT_TRUE(shapes.empty());
  const auto w = with_player();
  collect_hitboxes(w, HitboxMode::Off, shapes);
  EXPECT_TRUE(shapes.empty());
  collect_hitboxes(w, HitboxMode::Player, shapes);
  ASSERT_EQ(kinds(shapes), (std::vector<std::uint8_t>{1, 0}));
  // The zone reaches 20 beyond the graze box on each side: 180 − 20 = 160 and 370 − 20 = 350, up
  // to 204 + 20 = 224 and 398 + 20 = 418. The corners run top left, top right, bottom right,
  // bottom left.
  EXPECT_EQ(shapes[0].corners[0], (HitboxPoint{160, 350}));
  EXPECT_EQ(shapes[0].corners[1], (HitboxPoint{224, 350}));
  EXPECT_EQ(shapes[0].corners[2], (HitboxPoint{224, 418}));
  EXPECT_EQ(shapes[0].corners[3], (HitboxPoint{160, 418}));
  EXPECT_EQ(shapes[1].corners[2], (HitboxPoint{194, 388}));
}

TEST(Hitbox, AllWithoutBulletsListsEnemiesFirst) {
  auto w = with_player();
  // With a shot box set, this one enemy gives two shapes: kind 5 from hitbox and kind 6 from
  // shotbox.
  add_enemy(w, ef::kInUse | ef::kShootable).shotbox = {10, 8};
  add_enemy(w, ef::kInUse | ef::kBodyHurts);
  // This enemy and the three after it are shootable yet give no shape: being hidden, without a
  // sprite, shielded or not in use is each enough to drop one.
  add_enemy(w, ef::kInUse | ef::kShootable | ef::kHidden);
  add_enemy(w, ef::kInUse | ef::kShootable | ef::kNoSprite);
  add_enemy(w, ef::kInUse | ef::kShootable | ef::kShieldOn);
  add_enemy(w, ef::kShootable);  // not in use
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  ASSERT_EQ(kinds(shapes), (std::vector<std::uint8_t>{5, 6, 7, 1, 2, 0}));
  // Sizes are full extents centred on the position: 100 − 30 / 2 = 85 and 50 − 24 / 2 = 38. The
  // shot box likewise starts at 100 − 5 = 95 and 50 − 4 = 46.
  EXPECT_EQ(shapes[0].corners[0], (HitboxPoint{85, 38}));
  EXPECT_EQ(shapes[1].corners[0], (HitboxPoint{95, 46}));
  // Only the contact flag: two thirds of the hit box.
  EXPECT_FLOAT_EQ(shapes[2].corners[0].x, 100 - 10);
  EXPECT_FLOAT_EQ(shapes[2].corners[2].y, 50 + 8);
}

TEST(Hitbox, EnemiesMarkedForBombsAreLeftOutDuringOne) {
  auto w = with_player();
  add_enemy(w, ef::kInUse | ef::kShootable | ef::kNoCollisionInBomb);
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  // One shape for the enemy and three for the player: the flag has no effect until bomb_active is
  // set.
  EXPECT_EQ(shapes.size(), 4u);
  w.state.player->bomb_active = 1;
  collect_hitboxes(w, HitboxMode::All, shapes);
  EXPECT_EQ(kinds(shapes), (std::vector<std::uint8_t>{1, 2, 0}));
}

TEST(Hitbox, LiveBulletsAreSquaresOfTheirSize) {
  auto w = with_player();
  auto& m = w.state.bullets.emplace();
  m.bullets.resize(4);
  m.bullets[1].state = 1;
  m.bullets[1].pos = {50, 60, 0};
  // The whole side of the square, so it reaches 3 each way: from (47, 57) to (53, 63).
  m.bullets[1].hit_size = 6;
  m.bullets[2].state = 5;  // fading
  m.bullets[3].state = 1;
  m.bullets[3].harmless = 1;  // counts for no hit
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  ASSERT_EQ(kinds(shapes), (std::vector<std::uint8_t>{3, 1, 2, 0}));
  EXPECT_EQ(shapes[0].corners[0], (HitboxPoint{47, 57}));
  EXPECT_EQ(shapes[0].corners[2], (HitboxPoint{53, 63}));
  collect_hitboxes(w, HitboxMode::Player, shapes);
  // Only the graze zone and the hit box: the bullet and the item box belong to All mode.
  EXPECT_EQ(shapes.size(), 2u);
}

TEST(Hitbox, ModesCycleOffPlayerAll) {
  EXPECT_EQ(next_hitbox_mode(HitboxMode::Off), HitboxMode::Player);
  EXPECT_EQ(next_hitbox_mode(HitboxMode::Player), HitboxMode::All);
  EXPECT_EQ(next_hitbox_mode(HitboxMode::All), HitboxMode::Off);
  EXPECT_EQ(hitbox_mode_name(HitboxMode::All), "all");
}

namespace {

// A beam along +x from (100, 200): tail 0, head 100, width 16, on.
yvex_core::Laser beam() {
  // The start and end times bound states 0 and 2; in state 1 the beam shows even at clock 0.
  yvex_core::Laser l;
  l.active = 1;
  l.state = 1;
  l.origin = {100, 200, 0};
  l.head_offset = 100;
  l.width = 16;
  l.current_width = 16;
  l.hit_start_time = 10;
  l.end_time = 20;
  l.shrink_time = 30;
  return l;
}

// The beam's extent along x and across y of an unturned shape.
struct Span {
  float x0, x1, y0, y1;
};
// Takes the corners as top left, top right and bottom right, which holds only while the beam's
// angle is 0.
Span span(const HitboxShape& s) { return {s.corners[0].x, s.corners[1].x, s.corners[0].y, s.corners[2].y}; }

}  // namespace

TEST(Hitbox, LasersShowTheRectangleTheBulletManagerTests) {
  struct Case {
    const char* what;
    std::uint8_t state;
    std::int32_t clock;
    std::uint16_t flags;
    float tail, current_width;
    std::int32_t shrink_time;
    bool shown;
    float x0, x1;  // along the beam, absolute
  };
  // The clocks sit on both sides of each limit: 10 already counts as started, 20 already as ended.
  // The whole beam's middle is 100 + 50 = 150; a tail of 40 moves it to 170, and 0.7 × 60 = 42
  // reaches 21 each way. A current width of 6 gives a length of 3, so 1.5 each way. Cases that are
  // not shown leave x0 and x1 unread.
  const Case cases[] = {
      {"on: the whole beam", 1, 0, 0, 0, 16, 30, true, 100, 200},
      {"a tail above 0: 0.7 of the visible part about its middle", 1, 0, 0, 40, 16, 30, true, 170 - 21, 170 + 21},
      {"growing before the hit-start time", 0, 9, 0, 0, 6, 30, false, 0, 0},
      {"growing at the hit-start time: half the current width", 0, 10, 0, 0, 6, 30, true, 150 - 1.5f, 150 + 1.5f},
      {"growing by fade: the visible length", 0, 10, yvex_core::laser_flag::kFade, 0, 6, 30, true, 100, 200},
      {"ending by width: half the current width", 2, 19, 0, 0, 8, 30, true, 150 - 2, 150 + 2},
      {"ending without shrink frames: the visible length", 2, 19, 0, 0, 8, 0, true, 100, 200},
      {"ending by fade: the visible length", 2, 0, yvex_core::laser_flag::kFade, 0, 8, 30, true, 100, 200},
      {"ending at its end time", 2, 20, 0, 0, 8, 30, false, 0, 0},
      {"an unknown state", 3, 0, 0, 0, 16, 30, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = with_player();
    auto& m = w.state.bullets.emplace();
    auto l = beam();
    l.state = c.state;
    l.laser_clock.current = c.clock;
    l.laser_flags = c.flags;
    l.tail_offset = c.tail;
    l.current_width = c.current_width;
    l.shrink_time = c.shrink_time;
    m.lasers[3] = l;
    std::vector<HitboxShape> shapes;
    collect_hitboxes(w, HitboxMode::All, shapes);
    if (!c.shown) {
      EXPECT_EQ(kinds(shapes), (std::vector<std::uint8_t>{1, 2, 0}));
      continue;
    }
    ASSERT_EQ(kinds(shapes), (std::vector<std::uint8_t>{4, 1, 2, 0}));
    const Span s = span(shapes[0]);
    EXPECT_NEAR(s.x0, c.x0, 1e-4);
    EXPECT_NEAR(s.x1, c.x1, 1e-4);
    // Across: half the laser's width in all.
    EXPECT_NEAR(s.y0, 196, 1e-4);
    // 200 ± 4 comes from the width of 16, also where current_width is 6 or 8: that value alters
    // only the extent along the beam.
    EXPECT_NEAR(s.y1, 204, 1e-4);
    EXPECT_EQ(shapes[0].corners[3].x, shapes[0].corners[0].x);
  }
}

TEST(Hitbox, LasersTurnAboutTheirOriginAndComeBetweenEnemiesAndBullets) {
  auto w = with_player();
  add_enemy(w, ef::kInUse | ef::kShootable);
  auto& m = w.state.bullets.emplace();
  m.bullets.resize(1);
  m.bullets[0].state = 1;
  auto down = beam();
  // A quarter turn takes an offset (x, y) from the origin to (−y, x), so the beam's width now lies
  // along x.
  down.angle = 1.5707964f;  // straight down the field
  m.lasers[0] = down;
  auto off = beam();
  off.active = 2;  // any byte but 1 is not a live laser
  m.lasers[1] = off;
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  ASSERT_EQ(kinds(shapes), (std::vector<std::uint8_t>{5, 4, 3, 1, 2, 0}));
  const auto& c = shapes[1].corners;
  // (0, −4) → (104, 200), (100, −4) → (104, 300), (100, 4) → (96, 300), (0, 4) → (96, 200).
  const HitboxPoint want[4] = {{104, 200}, {104, 300}, {96, 300}, {96, 200}};
  for (int i = 0; i < 4; ++i) {
    // The angle is π/2 rounded to a float, so the corners may miss whole numbers slightly.
    EXPECT_NEAR(c[i].x, want[i].x, 1e-3) << i;
    EXPECT_NEAR(c[i].y, want[i].y, 1e-3) << i;
  }
  collect_hitboxes(w, HitboxMode::Player, shapes);
  EXPECT_EQ(kinds(shapes), (std::vector<std::uint8_t>{1, 0}));
}
