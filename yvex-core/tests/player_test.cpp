/*
 * Pins the player's rules to exact numbers: movement, team switching, hits, grazes, deaths, bombs
 * and shots. Each test builds a fresh world and either steps whole frames or calls one event such
 * as player_hit directly with a Sys lent from that world. Direct calls usually follow make_normal,
 * because a player who is still appearing ignores hits. Many checks count random draws as well as
 * results, since one draw more or less shifts each random number after it.
 */
#include <gtest/gtest.h>

#include <yvex/fatal.hpp>
#include <yvex_core/anmvm.hpp>
#include <yvex_core/bomb.hpp>
#include <yvex_core/effect.hpp>
#include <yvex_core/player.hpp>
#include <yvex_testkit/player_kit.hpp>

namespace {

using namespace yvex_core;
using yvex_testkit::player_world;
using yvex_testkit::step_player;

Player& player_in(World& w) { return *w.state.player; }

std::uint32_t draws(const World& w) { return w.state.rng.total_calls; }

std::size_t live_effects_of_type(const World& w, std::uint8_t type) {
  std::size_t n = 0;
  for (const Effect& e : w.state.effects.effects) n += (e.active && e.type == type) ? 1 : 0;
  return n;
}

TEST(Player, FirstFrameLeavesAppearingAndSettlesACharacter) {
  World w = player_world(0);
  step_player(w, 0);
  const Player& p = player_in(w);
  EXPECT_EQ(p.state, PlayerState::Invulnerable);
  EXPECT_EQ(p.state_timer.current, 239);
  EXPECT_EQ(p.active_char, 0);
  EXPECT_EQ(p.death_bomb_window, 18);
  EXPECT_EQ(p.frame, 1);
}

// Expected movement of one frame; y grows downwards, so Up gives a negative dy.
struct MoveCase {
  std::uint16_t keys;
  float dx, dy;
};

TEST(Player, MovementPrioritiesAndClamps) {
  // 4 / √2 = 2.828427, so a diagonal step covers the same distance as a straight one.
  const float v = 4.0f, d = 2.828427f;
  // The first diagonal that fits wins, upward ones before downward ones and left before right.
  // Without a diagonal, Left beats Right and Down beats Up.
  const std::vector<MoveCase> cases{
      {keys::kUp | keys::kDown | keys::kRight, d, -d},  // up with right wins over up with down
      {keys::kLeft | keys::kRight, -v, 0},
      {keys::kUp | keys::kLeft | keys::kDown | keys::kRight, -d, -d},
      {keys::kUp | keys::kDown, 0, v},
      {keys::kDown | keys::kLeft, -d, d},
      {keys::kRight, v, 0},
  };
  for (const MoveCase& c : cases) {
    World w = player_world(0);
    step_player(w, 0);
    Player& p = player_in(w);
    step_player(w, c.keys);
    EXPECT_FLOAT_EQ(p.step.x, c.dx) << c.keys;
    EXPECT_FLOAT_EQ(p.step.y, c.dy) << c.keys;
  }
  World w = player_world(0);
  // 200 frames at 2.83 cover about 565 units, more than the field's 368 by 416, so both limits are
  // reached wherever the player starts.
  for (int i = 0; i < 200; ++i) step_player(w, keys::kUp | keys::kLeft);
  EXPECT_EQ(player_in(w).position.x, 8.0f);
  EXPECT_EQ(player_in(w).position.y, 16.0f);
  for (int i = 0; i < 200; ++i) step_player(w, keys::kDown | keys::kRight);
  EXPECT_EQ(player_in(w).position.x, 376.0f);
  EXPECT_EQ(player_in(w).position.y, 432.0f);
  // Measured in the corner to show that the box is not cut at the edge; the tolerance allows for
  // rounding when coordinates near 376 are subtracted.
  EXPECT_NEAR(player_in(w).hit_box.right - player_in(w).hit_box.left, 1.65f, 1e-4);
}

TEST(Player, QuickTeamSwitchStartsNoSwitchEffect) {
  World w = player_world(0);
  step_player(w, 0);
  // The frame above and these five make up the six counted below.
  for (int i = 0; i < 5; ++i) step_player(w, 0);
  step_player(w, keys::kFocus);  // 6 frames after the last switch: effect 29
  EXPECT_EQ(live_effects_of_type(w, 29), 1u);
  step_player(w, keys::kFocus);
  step_player(w, 0);  // back after 1 frame: no effect 28
  EXPECT_EQ(live_effects_of_type(w, 28), 0u);
  EXPECT_EQ(player_in(w).active_char, 0);
  EXPECT_EQ(player_in(w).options[0].state, 3);  // shot type 0's option leaves
}

TEST(Player, SingleCharacterKeepsItsBodyButSwitchesSpeeds) {
  World w = player_world(5);
  step_player(w, 0);
  Player& p = player_in(w);
  EXPECT_EQ(p.options[0].kind, 1);
  step_player(w, keys::kFocus | keys::kLeft);
  // Focus changes the active character and with it the speed, here 2.0, and the change settles
  // within the same frame.
  EXPECT_EQ(p.active_char, 1);
  EXPECT_EQ(p.settled_char, 1);
  EXPECT_FLOAT_EQ(p.step.x, -2.0f);
}

struct HitWindow {
  float bombs;
  bool time_reached;
  std::uint8_t shot_type;
  std::int32_t window;
};

TEST(PlayerHit, DrawsCountsAndWindows) {
  {
    World w = player_world(0);  // still appearing
    const auto before = draws(w);
    Sys sys = yvex_testkit::player_sys(w);
    player_hit(player_in(w), w.state.anm_manager, sys);
    // A hit while appearing is dropped before anything is drawn or counted.
    EXPECT_EQ(draws(w) - before, 0u);
    EXPECT_EQ(player_in(w).miss_count, 0);
  }
  {
    World w = player_world(0);
    yvex_testkit::make_normal(player_in(w));
    player_in(w).invulnerable_cheat = 1;
    Sys sys = yvex_testkit::player_sys(w);
    player_hit(player_in(w), w.state.anm_manager, sys);
    // The cheat still counts the miss and spends the 16 discarded draws, but the state stays
    // Normal and no sparks follow.
    EXPECT_EQ(draws(w), 16u);
    EXPECT_EQ(player_in(w).miss_count, 1);
    EXPECT_EQ(player_in(w).state, PlayerState::Normal);
  }
  // Without bombs the window is 2 frames. One bomb gives 6, or 13 once the time value has reached
  // its threshold; three bombs give 15, or 27 for shot type 0.
  const std::vector<HitWindow> cases{
      {0.0f, false, 1, 2}, {1.0f, false, 1, 6}, {1.0f, true, 1, 13}, {3.0f, false, 1, 15}, {3.0f, false, 0, 27}};
  for (const HitWindow& c : cases) {
    World w = player_world(c.shot_type);
    Player& p = player_in(w);
    yvex_testkit::make_normal(p);
    p.bombs = c.bombs;
    p.time_threshold = 100;
    // A value equal to the threshold already counts as reached.
    p.time_value = c.time_reached ? 100 : 0;
    Sys sys = yvex_testkit::player_sys(w);
    player_hit(p, w.state.anm_manager, sys);
    EXPECT_EQ(p.death_bomb_window, c.window) << c.bombs;
    EXPECT_EQ(p.state, PlayerState::Dying);
    EXPECT_EQ(p.hit_this_frame, 1);
    // The sum is 16 + 4 + 64 = 84 draws.
    EXPECT_EQ(draws(w), 16u + 4u + 16u * 4u) << "16 discarded, 4, then 16 type-6 sparks of 4 draws";
    EXPECT_EQ(live_effects_of_type(w, 6), 16u);
    // The hit effect in its fixed slot appears only if a bomb is left to answer the hit with.
    EXPECT_EQ(w.state.effects.effects[effect_slot::kPlayerHit].active, c.bombs >= 1.0f ? 1 : 0);
  }
}

TEST(PlayerHit, InForcedBombModesRequestsTheBomb) {
  World w = player_world(0);
  yvex_testkit::make_normal(player_in(w));
  // This flag makes the hit itself request a bomb, so no key is pressed in the two frames below.
  w.state.game_flags = 0x80;
  Sys sys = yvex_testkit::player_sys(w);
  player_hit(player_in(w), w.state.anm_manager, sys);
  EXPECT_EQ(player_in(w).death_bomb_window, 2);
  EXPECT_EQ(player_in(w).bomb_request, 1);
  step_player(w, 0);  // window 2 → 1
  step_player(w, 0);  // starts by itself
  EXPECT_EQ(player_in(w).bomb_kind, kForcedBomb);
  EXPECT_EQ(player_in(w).bomb_duration, 120);
  // A speed scale of 0 holds the player still while the forced bomb lasts.
  EXPECT_EQ(player_in(w).speed_scale.x, 0.0f);
  EXPECT_EQ(player_in(w).bomb_flags & 1, 1);
}

struct GrazeCase {
  std::uint8_t shot_type;
  std::int16_t gauge;
  std::uint8_t single, drop, full;
  std::uint32_t items;
  std::int32_t weight;
  std::uint64_t score;
};

TEST(PlayerGraze, WeightsScoreGaugeAndItems) {
  // The weight grows as the gauge falls: 1 at 0, 2 at −3000, 3 at −9000. A high gauge doubles the
  // score from 200 to 400 and lets items drop: three at 9000 for type 0, two for type 5, one if
  // single is set or full is not, and none without drop. 1999 is still too low for either.
  const std::vector<GrazeCase> cases{
      {0, -9000, 0, 1, 1, 0, 3, 200},  {0, -3000, 0, 1, 1, 0, 2, 200},  {0, 0, 0, 1, 1, 0, 1, 200},
      {0, 9000, 0, 1, 1, 3, 1, 400},   {0, 9000, 1, 1, 1, 1, 1, 400},   {0, 9000, 0, 1, 0, 1, 1, 400},
      {0, 9000, 0, 0, 1, 0, 1, 400},   {5, 9000, 0, 1, 1, 2, 1, 400},   {4, 1999, 0, 1, 1, 0, 1, 200},
      {10, 4000, 0, 1, 1, 3, 1, 400},
  };
  for (const GrazeCase& c : cases) {
    World w = player_world(c.shot_type);
    Player& p = player_in(w);
    yvex_testkit::make_normal(p);
    p.gauge = c.gauge;
    Sys sys = yvex_testkit::player_sys(w);
    const std::uint32_t n = player_graze(p, 100.0f, 300.0f, c.single, c.drop, c.full, w.state.anm_manager, sys);
    EXPECT_EQ(n, c.items) << int(c.shot_type) << " " << c.gauge;
    EXPECT_EQ(p.graze_stage, c.weight);
    EXPECT_EQ(p.score, c.score);
    // The count is the same in each row, so the items a graze drops use no random draws of their
    // own.
    EXPECT_EQ(draws(w), 4u) << "the type-8 spark";
    EXPECT_EQ(p.graze_count, 1);
  }
  World w = player_world(1);
  Player& p = player_in(w);
  yvex_testkit::make_normal(p);
  // With the second character settled, a graze moves the gauge up by 100.
  p.settled_char = 1;
  Sys sys = yvex_testkit::player_sys(w);
  player_graze(p, 100.0f, 300.0f, 0, 0, 0, w.state.anm_manager, sys);
  EXPECT_EQ(p.gauge, 100);
  EXPECT_EQ(w.state.se_requests.at(0).id, 30u);
  // The sound is panned by the x of the graze, not by the player's position.
  EXPECT_EQ(w.state.se_requests.at(0).values.at(0), field_pan(100.0f));
}

// A player without bombs hit while Normal: its death window is 2 frames.
Player& hit_without_bombs(World& w, float lives, float power, std::int32_t time_value) {
  Player& p = player_in(w);
  yvex_testkit::make_normal(p);
  p.bombs = 0.0f;
  p.lives = lives;
  p.power = power;
  p.time_value = time_value;
  Sys sys = yvex_testkit::player_sys(w);
  player_hit(p, w.state.anm_manager, sys);
  // The reference points into the world, which has to outlive it.
  return p;
}

TEST(PlayerDeath, WindowDrainDeathDropsAndRespawn) {
  World w = player_world(2);
  Player& p = hit_without_bombs(w, 2.0f, 40.0f, 1000);
  ASSERT_EQ(p.death_bomb_window, 2);
  ItemList items = new_item_list();
  // This item exists before the death, so it takes the first place in the active list and the
  // dropped items follow it.
  spawn_item(items, w.state.anm_manager, w.state.rng, 0, 0, Vec3f{10, 10, 0}, item_type::kPoint, item_state::kHoming);
  auto before = draws(w);
  step_player(w, 0, &items);
  // Each frame of the window drains 15: 1000 − 15 = 985.
  EXPECT_EQ(p.time_value, 985);
  EXPECT_EQ(draws(w) - before, 4u);
  before = draws(w);
  step_player(w, 0, &items);  // the window runs out
  EXPECT_EQ(p.death_count, 1);
  EXPECT_EQ(draws(w) - before, 12u + 64u + 4u + 6u * 4u)
      << "4 of the window, 12 of the death, 64 of its 16 sparks, 4 for each gliding item";
  // The second frame drains to 985 − 15 = 970, and the death then takes a tenth of that, 97, which
  // leaves 873.
  EXPECT_EQ(p.time_value, 970 - 97);
  // The death costs 16 power: 40 − 16 = 24.
  EXPECT_EQ(p.power, 24.0f);
  // One earlier item and six dropped ones.
  ASSERT_EQ(items.active.size(), 7u);
  EXPECT_EQ(items.items[0].state, item_state::kFalling) << "the death drops the homing items";
  const std::uint8_t want[] = {2, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    // The + 1 steps over the item that was there before the death.
    const Item& it = items.items[items.active[i + 1]];
    EXPECT_EQ(it.type, want[i]);
    EXPECT_EQ(it.state, item_state::kGliding);
    EXPECT_EQ(it.velocity, p.position) << "the glide starts at the player";
  }
  // The limit of 40 frames ends the loop if the player never respawns; the check below then fails.
  for (int i = 0; i < 40 && p.state != PlayerState::Appearing; ++i) step_player(w, 0, &items);
  EXPECT_EQ(p.state, PlayerState::Appearing);
  // The respawn takes one life and refills the bombs from 0 to 3.
  EXPECT_EQ(p.lives, 1.0f);
  EXPECT_EQ(p.bombs, 3.0f);
  EXPECT_EQ(p.position.y, 384.0f);
}

TEST(PlayerDeath, LastLifeDropsFivePowerItemsAndAsksForGameOver) {
  World w = player_world(0);
  // With no life left the death empties all 64 power and drops full-power items only, in place of
  // the mix seen above.
  Player& p = hit_without_bombs(w, 0.0f, 64.0f, 0);
  ItemList items = new_item_list();
  for (int i = 0; i < 60 && !p.game_over; ++i) step_player(w, 0, &items);
  EXPECT_EQ(p.power, 0.0f);
  ASSERT_EQ(items.active.size(), 5u);
  for (const std::uint16_t i : items.active) EXPECT_EQ(items.items[i].type, item_type::kFullPower);
  EXPECT_EQ(p.game_over, 1);
}

TEST(Player, BombStartDrawCounts) {
  {
    World w = player_world(0);
    yvex_testkit::make_normal(player_in(w));
    Sys sys = yvex_testkit::player_sys(w);
    // Called directly on a Normal player, this starts an ordinary bomb: it costs one of the three
    // bombs and makes eight draws, against four for a death bomb.
    update_game_from_player(player_in(w), w.state.anm_manager, sys);
    EXPECT_EQ(draws(w), 8u);
    EXPECT_EQ(player_in(w).bombs, 2.0f);
    EXPECT_EQ(player_in(w).bomb_kind, 0u);
  }
  World w = player_world(0);
  yvex_testkit::start_death_bomb(w, 0);
  const Player& p = player_in(w);
  EXPECT_EQ(draws(w), 4u) << "a death bomb spends every bomb and draws four numbers";
  EXPECT_EQ(p.bombs, 0.0f);
  EXPECT_EQ(p.bombs_spent, 3);
  EXPECT_EQ(p.bomb_kind, 3u);
  EXPECT_EQ(p.bomb_char, 1);
  EXPECT_EQ(p.death_bomb_window, 16);
  EXPECT_EQ(p.death_bombs_used, 1);
}

TEST(Player, ShootingFiresOnPeriodAndShotsLeaveTheField) {
  World w = player_world(0);
  // Lets the player settle for 25 frames, so that the shots counted come only from the four frames
  // with the key held.
  for (int i = 0; i < 25; ++i) step_player(w, 0);
  for (int i = 0; i < 4; ++i) step_player(w, keys::kShot);
  std::size_t live = 0;
  for (const PlayerShot& s : player_in(w).shots) live += s.live == 1 ? 1 : 0;
  EXPECT_EQ(live, 2u);
  for (int i = 0; i < 100; ++i) step_player(w, 0);
  live = 0;
  for (const PlayerShot& s : player_in(w).shots) {
    // Counts any nonzero state, unlike the count above, so a shot that is neither flying nor gone
    // would also be found.
    live += s.live != 0 ? 1 : 0;
  }
  EXPECT_EQ(live, 0u);
}

// Valid shot types are 0 to 11. Registration reports 12 as an error result, while building a
// player directly with it panics.
TEST(Player, ShotTypeAboveElevenIsRefusedAtRegistration) {
  World w;
  w.state.shot_type = 12;
  EXPECT_FALSE(register_player(w).ok());
  EXPECT_THROW(new_player(12, 0), yvex::Panic);
}

}  // namespace
