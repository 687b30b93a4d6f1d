#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <yvex_core/player.hpp>
#include <yvex_core/pshot.hpp>
#include <yvex_testkit/player_kit.hpp>

namespace {

using namespace yvex_core;

struct Hit {
  World w = yvex_testkit::player_world(0);
  Player& p = *w.state.player;
  std::int32_t drops = 0;
  std::uint8_t bomb_hit = 0;
  EnemyBox box{{192, 100, 0}, {32, 32}};

  Hit() { p.state_timer = FrameClock{0, 0.0f, 1}; }
  std::int32_t call() {
    return shots_hit_enemy(p, w.state.anm_manager, nullptr, box, drops, bomb_hit, w.state.effects, w.state.rng);
  }
  CancelZone& zone(std::int32_t damage, std::int32_t cap) {
    CancelZone& z = p.zones_a[0];
    z.center = {192, 100};
    z.radius = 16;
    z.damage = damage;
    z.cap = cap;
    z.active = 1;
    z.quiet = 1;
    return z;
  }
  PlayerShot& shot(std::int16_t script_tag) {
    PlayerShot& s = p.shots[0];
    s.live = 1;
    s.hit_mode = 1;
    s.damage = 10;
    s.size = {8, 8};
    s.position = {192, 100, 0.495f};
    s.vm.owner_tag = script_tag;
    return s;
  }
};

TEST(ShotsHitEnemy, StalledStateClockDealsNothing) {
  Hit h;
  h.zone(60, 0);
  h.p.state_timer = FrameClock{5, 0.5f, 5};
  EXPECT_EQ(h.call(), 0);
  EXPECT_EQ(h.w.state.rng.total_calls, 0u);
}

TEST(ShotsHitEnemy, CappedZoneGivesTheRestOfItsCapThenNothing) {
  Hit h;
  h.zone(60, 50);
  EXPECT_EQ(h.call(), 50);
  EXPECT_EQ(h.call(), 0);
  EXPECT_EQ(h.p.zones_a[0].active, 1);
}

TEST(ShotsHitEnemy, HighGaugeAddsSixPercentTruncated) {
  Hit h;
  h.zone(99, 0);
  h.p.gauge = 9000;
  EXPECT_EQ(h.call(), 104);
}

TEST(ShotsHitEnemy, AFlyingShotCountsOnceAndTurnsIntoItsHit) {
  Hit h;
  h.shot(11);
  EXPECT_EQ(h.call(), 10);
  EXPECT_EQ(h.p.shots[0].live, 2);
  EXPECT_EQ(h.call(), 0);
  EXPECT_EQ(h.drops, 10);
}

TEST(ShotsHitEnemy, ScatteringScriptsGrowTheHitBox) {
  const std::vector<std::pair<std::int16_t, float>> cases{{12, 48}, {14, 64}, {16, 80}, {18, 96}, {20, 128}, {13, 8}};
  for (const auto& [tag, size] : cases) {
    Hit h;
    PlayerShot& s = h.shot(tag);
    s.behaviour = 4;  // lingering kinds keep their flying state
    h.call();
    EXPECT_EQ(s.size.x, size) << tag;
  }
}

// The candidates' reach lets the test skip whole frames of boxes: a box that only just meets
// a shot or a zone, by the exact float tests, must still be hit, and one a float further not.
TEST(ShotsHitEnemy, BoxesAtTheEdgeOfTheCandidatesAreTestedExactly) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    bool shot;  // else a circle zone
    Vec2f at;   // the shot's or the zone's centre
    float radius;
    Vec2f box_centre;
    std::int32_t damage;
  };
  const Case cases[] = {
      {"shot edge on box edge", true, {212, 100}, 0, {192, 100}, 10},
      {"shot one float beyond", true, {std::nextafter(212.0f, inf), 100}, 0, {192, 100}, 0},
      {"centre at the radius", false, {208, 100}, 16, {192, 100}, 7},
      {"centre one float beyond", false, {std::nextafter(208.0f, inf), 100}, 16, {192, 100}, 0},
      {"radius whose square is 0", false, {1e-30f, 100}, 1e-30f, {0, 100}, 7},
      {"beyond a square of 0", false, {1e-21f, 100}, 1e-30f, {0, 100}, 0},
  };
  for (const Case& c : cases) {
    Hit h;
    h.box.centre = {c.box_centre.x, c.box_centre.y, 0};
    if (c.shot) {
      h.shot(11).position = {c.at.x, c.at.y, 0.495f};
    } else {
      CancelZone& z = h.zone(7, 0);
      z.center = c.at;
      z.radius = c.radius;
    }
    EXPECT_EQ(h.call(), c.damage) << c.what;
  }
}

// 150 zones, past two words of candidates: each zone that meets the box takes its damage and no
// other does, whichever kinds are present (the box tests only the kinds it finds). Kinds: 0 a
// circle, 1 a rectangle, 2 a rotated rectangle, cycled through in the order given.
TEST(ShotsHitEnemy, EveryMixOfZoneKindsHitsExactlyTheZonesOnTheBox) {
  const std::vector<std::vector<int>> mixes = {{0}, {1}, {2}, {0, 1}, {1, 0}, {1, 2}, {0, 1, 2}, {2, 1, 0}};
  const auto on_box = [](std::size_t i) { return i % 7 == 3 || i % 11 == 0 || i == 149; };
  for (const auto& kinds : mixes) {
    Hit h;
    std::int32_t wanted = 0;
    for (std::size_t i = 0; i < 150; ++i) {
      CancelZone& z = h.p.zones_a[i];
      z.active = 1;
      z.quiet = 1;
      z.damage = 1;
      z.center = on_box(i) ? Vec2f{192, 100} : Vec2f{192, 300};
      const int kind = kinds[i % kinds.size()];
      if (kind == 0) z.radius = 8;
      if (kind >= 1) z.size = {8, 8};
      if (kind == 2) z.angle = 0.5f;
      wanted += on_box(i) ? 1 : 0;
    }
    const std::string what = "mix of " + std::to_string(kinds.size()) + " from kind " + std::to_string(kinds[0]);
    EXPECT_EQ(h.call(), wanted) << what;
    for (std::size_t i = 0; i < 150; ++i) EXPECT_EQ(h.p.zones_a[i].dealt, on_box(i) ? 1 : 0) << what << ", zone " << i;
  }
}

TEST(ShotsHitEnemy, DropCounterDropsOnlyForNegativeBonusAtTheLowGauge) {
  Hit h;
  ItemList items = new_item_list();
  h.p.shot_files[0].drop_step = 5;
  h.p.gauge = -9000;
  h.drops = 15;
  PlayerShot& s = h.shot(11);
  s.gauge_bonus = -1;
  shots_hit_enemy(h.p, h.w.state.anm_manager, &items, h.box, h.drops, h.bomb_hit, h.w.state.effects, h.w.state.rng);
  ASSERT_EQ(items.active.size(), 3u) << "each gauge item takes the next slot at the cursor";
  for (const std::uint16_t i : items.active) {
    EXPECT_EQ(items.items[i].type, kGaugeItemType);
    EXPECT_EQ(items.items[i].state, item_state::kRising);
  }
  EXPECT_EQ(h.drops, 10);
  h.p.shot_files[0].drop_step = 0;  // no drops, and no endless loop
  h.shot(11);
  h.call();
  EXPECT_EQ(items.active.size(), 3u);
}

}  // namespace
