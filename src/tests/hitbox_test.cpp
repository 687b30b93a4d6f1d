/*
 * Checks which shapes collect_hitboxes returns, in what order and with which corners, and the
 * cycle of the display modes. The collecting cases build a small world by hand with with_player
 * and add_enemy, and kinds reduces the shapes to their tags, so one comparison covers both choice
 * and order.
 */
#include <gtest/gtest.h>

#include <yvex_core/bullet.hpp>
#include <yvex_core/enemy.hpp>

#include "yvex/hitbox.hpp"

using namespace yvex;

namespace {

namespace ef = yvex_core::enemy_flag;

// No enemy or bullet manager is created here, so a case that adds none also covers the paths where
// they are absent.
yvex_core::World with_player() {
  yvex_core::World w;
  auto& p = w.state.player.emplace();
  p.hit_box = {190, 380, 194, 388};
  p.graze_box = {180, 370, 204, 398};
  p.item_box = {168, 360, 216, 408};
  return w;
}

// Creates the enemy manager on first use. The returned reference stays valid while more enemies
// are added, because the enemy has its own heap allocation and only the pointer to it moves.
yvex_core::Enemy& add_enemy(yvex_core::World& w, std::uint32_t flags) {
  if (!w.state.enemies) w.state.enemies.emplace();
  auto e = std::make_unique<yvex_core::Enemy>();
  e->flags = flags;
  e->pos = {100, 50, 0};
  e->hitbox = {30, 24, 0};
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
  // Starts with one stale shape, so the empty result shows that the list is cleared even when the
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
  // The graze box, 180 to 204 by 370 to 398, grown by 20 on each side.
  EXPECT_EQ(shapes[0].corners[0], (HitboxPoint{160, 350}));
  EXPECT_EQ(shapes[0].corners[1], (HitboxPoint{224, 350}));
  EXPECT_EQ(shapes[0].corners[2], (HitboxPoint{224, 418}));
  EXPECT_EQ(shapes[0].corners[3], (HitboxPoint{160, 418}));
  EXPECT_EQ(shapes[1].corners[2], (HitboxPoint{194, 388}));
}

TEST(Hitbox, AllWithoutBulletsListsEnemiesFirst) {
  auto w = with_player();
  add_enemy(w, ef::kInUse | ef::kShootable).shotbox = {10, 8};
  add_enemy(w, ef::kInUse | ef::kBodyHurts);
  add_enemy(w, ef::kInUse | ef::kShootable | ef::kHidden);
  add_enemy(w, ef::kInUse | ef::kShootable | ef::kNoSprite);
  add_enemy(w, ef::kInUse | ef::kShootable | ef::kShieldOn);
  add_enemy(w, ef::kShootable);  // not in use
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  // The first enemy gives 5 and 6 and the second 7; three others drop out by one flag each and the
  // last because it is not in use.
  ASSERT_EQ(kinds(shapes), (std::vector<std::uint8_t>{5, 6, 7, 1, 2, 0}));
  // 30 by 24 around (100, 50) starts at (85, 38), and the 10 by 8 shot box at (95, 46).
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
  // The enemy, the graze zone, the item box and the hit box; the enemy goes once the bomb runs.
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
  m.bullets[1].hit_size = 6;
  m.bullets[2].state = 5;  // fading
  std::vector<HitboxShape> shapes;
  collect_hitboxes(w, HitboxMode::All, shapes);
  ASSERT_EQ(kinds(shapes), (std::vector<std::uint8_t>{3, 1, 2, 0}));
  // A size of 6 reaches 3 to each side of (50, 60).
  EXPECT_EQ(shapes[0].corners[0], (HitboxPoint{47, 57}));
  EXPECT_EQ(shapes[0].corners[2], (HitboxPoint{53, 63}));
  collect_hitboxes(w, HitboxMode::Player, shapes);
  EXPECT_EQ(shapes.size(), 2u);
}

TEST(Hitbox, ModesCycleOffPlayerAll) {
  EXPECT_EQ(next_hitbox_mode(HitboxMode::Off), HitboxMode::Player);
  EXPECT_EQ(next_hitbox_mode(HitboxMode::Player), HitboxMode::All);
  EXPECT_EQ(next_hitbox_mode(HitboxMode::All), HitboxMode::Off);
  EXPECT_EQ(hitbox_mode_name(HitboxMode::All), "all");
}
