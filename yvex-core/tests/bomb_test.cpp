/*
 * Runs single bombs frame by frame and checks what they leave in the player and the world: damage
 * zones, flying parts, effects and the number of random draws. bomb_world prepares a player at the
 * start of a bomb, and bomb_frame computes one frame and then ticks the timer, so at normal speed
 * the call after n frames computes frame n. The emission tests at the end set shots, options or
 * the timer by hand instead, emit the player into a draw list and read its quads and rectangles
 * back.
 */
#include <gtest/gtest.h>

#include <yvex_core/anmvm.hpp>
#include <yvex_core/bomb.hpp>
#include <yvex_core/effect.hpp>
#include <yvex_core/player.hpp>
#include <yvex_out/drawlist.hpp>
#include <yvex_testkit/player_kit.hpp>

namespace {

using namespace yvex_core;
using yvex_testkit::player_world;

Player& player(World& w) { return *w.state.player; }

// A world whose player runs the bomb of a character (variant 1 = death bomb) from its start.
World bomb_world(std::uint8_t shot_type, std::uint64_t kind) {
  World w = player_world(shot_type);
  Player& p = player(w);
  yvex_testkit::make_normal(p);
  p.bomb_active = 1;
  p.bomb_kind = kind;
  p.bomb_char = bomb_character(shot_type, kind);
  p.bomb_timer = kFreshClock;
  return w;
}

// One bomb step and the timer's tick, as the player step does.
void bomb_frame(World& w) {
  Sys sys = yvex_testkit::player_sys(w);
  bomb_calc(player(w), w.state.anm_manager, sys);
  // The tick comes last, so the first call sees the fresh clock. At time scale 0.5, 90 calls cover
  // only 45 frames of the bomb.
  tick_clock(player(w).bomb_timer, w.state.anm_manager.time_scale);
}

std::size_t live_zones(const std::vector<CancelZone>& zones) {
  std::size_t n = 0;
  for (const CancelZone& z : zones) n += z.active == 1 ? 1 : 0;
  return n;
}

TEST(BombTable, RowsAndForcedEntry) {
  EXPECT_EQ(BOMB_TABLE[6][1].face, 0);
  for (std::size_t row = 0; row < 8; ++row) {
    if (row != 6) {
      EXPECT_EQ(BOMB_TABLE[row][1].face, 1) << row;
    }
    // The text number holds 3 in its low byte and the row above it, so row 1 gives 0x103, the
    // number the cut-in test below expects.
    EXPECT_EQ(BOMB_TABLE[row][0].text, 3 | (row << 8));
    EXPECT_EQ(BOMB_TABLE[row][1].text_group, 1);
  }
  EXPECT_EQ(BOMB_TABLE[2][1].duration, 350);
  EXPECT_EQ(forced_bomb_entry(0).duration, 120);
  EXPECT_EQ(forced_bomb_entry(0x4000).duration, 40);
  EXPECT_EQ(forced_bomb_entry(0).invulnerability, 200);
}

TEST(Bomb, FirstFrameSetsUpAndQueuesTheCutIn) {
  World w = bomb_world(0, 1);  // team 0, character 1: Oresse
  bomb_frame(w);
  const Player& p = player(w);
  EXPECT_EQ(p.bomb_duration, 150);
  EXPECT_EQ(p.state, PlayerState::Invulnerable);
  // The invulnerability outlasts the 150 frames of the bomb by 50. bomb_frame itself ticks only
  // the bomb's timer, so the full 200 still stands.
  EXPECT_EQ(p.state_timer.current, 200);
  EXPECT_EQ(p.bomb_collect, 1);
  ASSERT_EQ(w.state.gui_events.size(), 1u);
  const auto& line = std::get<GuiEvent::DialogueLine>(w.state.gui_events[0].v);
  EXPECT_EQ(line.speaker, 1);
  EXPECT_EQ(line.text, 0x103);
  EXPECT_EQ(w.state.effects.effects[effect_slot::kBombStart].active, 1);
}

TEST(Bomb, ZoneRequestsLandInTheirListsAndAFullListOverwritesTheLast) {
  World w = player_world(0);
  Player& p = player(w);
  // Filling zones_b leaves no free entry, so the request for list 0 must go to the last one, 191.
  // The one for list 1 goes to zones_a and takes its first entry.
  for (auto& z : p.zones_b) z.active = 1;
  std::vector<ZoneRequest> requests(2);
  requests[0].list = 1;
  requests[0].zone.damage = 7;
  requests[0].zone.active = 1;
  requests[1].list = 0;
  requests[1].zone.value = 9;
  requests[1].zone.active = 1;
  take_zone_requests(p, requests);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(p.zones_a[0].damage, 7);
  EXPECT_EQ(p.zones_b[191].value, 9);
}

TEST(Bomb, KnivesSpawnInPairsWithFiveDrawsEach) {
  World w = bomb_world(8, 0);  // character 4
  for (int f = 0; f < 20; ++f) bomb_frame(w);
  const auto before = w.state.rng.total_calls;
  bomb_frame(w);  // frame 20: knives 0 and 48
  EXPECT_EQ(w.state.rng.total_calls - before, 10u);
  const Player& p = player(w);
  EXPECT_EQ(p.bomb_parts[0].state, 1);
  EXPECT_EQ(p.bomb_parts[48].state, 1);
  EXPECT_EQ(p.bomb_parts[1].state, 0);
  EXPECT_NEAR(p.bomb_parts[48].angle - p.bomb_parts[0].angle, kPi, 1e-5);
  // A pair every second frame from 20 on puts the 48th at 20 + 47 × 2 = 114, so all 96 knives are
  // out after this loop.
  for (int f = 21; f <= 114; ++f) bomb_frame(w);
  std::size_t live = 0;
  for (const BombPart& b : p.bomb_parts) live += b.state != 0 ? 1 : 0;
  EXPECT_EQ(live, 96u);
}

TEST(Bomb, KeldaZonesSkipFrameZeroAndMultiplesOfFour) {
  World w = bomb_world(1, 0);  // team 1, character 0: Kelda
  Player& p = player(w);
  std::vector<std::int32_t> frames;
  for (int f = 0; f < 10; ++f) {
    const std::size_t before = live_zones(p.zones_a);
    bomb_frame(w);
    // A frame is noted only when the number of active zones grows over it.
    if (live_zones(p.zones_a) > before) frames.push_back(f);
  }
  EXPECT_EQ(frames, (std::vector<std::int32_t>{1, 2, 3, 5, 6, 7, 9}));
  EXPECT_EQ(p.speed_scale.x, 0.2f);
}

TEST(Bomb, OresseRingsStartOnceEachAtHalfSpeed) {
  World w = bomb_world(0, 1);
  // At half speed two calls see the same frame number, so a ring started by the number alone would
  // start twice; the count of four shows that each starts once.
  w.state.anm_manager.time_scale = 0.5f;
  Player& p = player(w);
  for (int f = 0; f < 90; ++f) bomb_frame(w);
  std::size_t rings = 0;
  for (const CancelZone& z : p.zones_a) rings += (z.active && z.damage == 70) ? 1 : 0;
  EXPECT_EQ(rings, 4u);
  for (std::uint16_t s = effect_slot::kBombFirst; s <= effect_slot::kBombLast; ++s)
    EXPECT_EQ(w.state.effects.effects[s].type, 36) << s;
}

TEST(Bomb, RandomStarCostsFourDraws) {
  World w = bomb_world(0, 2);  // character 0, death bomb
  for (int f = 0; f < 40; ++f) bomb_frame(w);
  const auto before = w.state.rng.total_calls;
  bomb_frame(w);  // frame 40: the first star, no aim point
  EXPECT_EQ(w.state.rng.total_calls - before, 4u);
  const BombPart& star = player(w).bomb_parts[16];
  EXPECT_EQ(star.state, 1);
  EXPECT_GE(star.pos.x, 32.0f);
  EXPECT_LE(star.pos.x, 352.0f);
}

TEST(Bomb, BrimmaSpiralPartsFreedAtRadius500) {
  World w = bomb_world(3, 1);  // character 7
  Player& p = player(w);
  // Here f counts calls. A radius growing by 2.0 is 500 on call 250; at 1.5 it is 499.5 on call
  // 333 and 501 on call 334, which frees part 32.
  for (int f = 1; f <= 249; ++f) bomb_frame(w);
  EXPECT_EQ(p.bomb_parts[0].state, 1);
  bomb_frame(w);  // call 250: radius 500 at speed 2.0
  EXPECT_EQ(p.bomb_parts[0].state, 0);
  EXPECT_EQ(p.bomb_parts[32].state, 1);
  for (int f = 251; f <= 333; ++f) bomb_frame(w);
  EXPECT_EQ(p.bomb_parts[32].state, 1);
  bomb_frame(w);  // call 334 at speed 1.5
  EXPECT_EQ(p.bomb_parts[32].state, 0);
}

TEST(Bomb, TeskStripsHurtEverySecondAndThirdFrame) {
  World w = bomb_world(10, 0);  // character 6
  Player& p = player(w);
  for (int f = 0; f <= 70; ++f) bomb_frame(w);
  EXPECT_EQ(p.position.y, 32.0f);
  const float x = p.position.x;
  for (int f = 71; f <= 80; ++f) bomb_frame(w);
  bool left = false, right = false;
  for (const CancelZone& z : p.zones_a) {
    // Damage 100 and 40 frames pick out the strips; the two wanted ones stand 32 to each side of
    // the x noted after frame 70 and differ in their period.
    if (!z.active || z.damage != 100 || z.frames != 40) continue;
    if (z.center.x == x - 32.0f && z.period == 2) left = true;
    if (z.center.x == x + 32.0f && z.period == 3) right = true;
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(right);
  EXPECT_EQ(p.speed_scale.x, 0.0f);
}

TEST(FadeColour, RampsAndAveragesASecondCall) {
  AnmManager anm;
  std::uint8_t keep = 0;
  // Frame 30 is halfway down the ramp: 0x60 lies midway between 0x80 and the 0x40 asked for. The
  // second call finds keep set and averages its colour with the first: 0x00 with 0x60 gives 0x30,
  // and 0x30 with 0x60 gives 0x48.
  EXPECT_EQ(fade_colour(200, 30, anm, 0x80404040, keep), 0x80606060u);
  EXPECT_EQ(keep, 1);
  EXPECT_EQ(fade_colour(200, 100, anm, 0x80000030, keep), 0x80303048u) << "averaged with 0x80606060";
  EXPECT_EQ(anm.colour_modulation, 1);
}

// ---- emission ----

std::vector<const yvex_out::DrawCmd::VertexQuad*> quads(const yvex_out::DrawList& list) {
  // The pointers lead into the list's own commands, so the list must outlive them and not grow
  // meanwhile.
  std::vector<const yvex_out::DrawCmd::VertexQuad*> out;
  for (const auto& c : list.commands)
    if (auto* q = std::get_if<yvex_out::DrawCmd::VertexQuad>(&c.payload)) out.push_back(q);
  return out;
}

std::uint32_t alpha_of(const yvex_out::DrawCmd::VertexQuad& q) { return q.vertices[0].colour >> 24; }

TEST(PlayerEmission, TrailAlphaFallsAndStopsAtAnEmptyPoint) {
  World w = player_world(0);
  Player& p = player(w);
  PlayerShot& s = p.shots[0];
  start_anm_vm(w.state.anm_manager, w.state.rng, s.vm, 5, 11);
  s.live = 1;
  s.trail = 1;
  s.segment_count = 20;
  s.position = {100, 100, 0};
  for (std::size_t i = 0; i < kShotSegments; ++i) s.segments[i] = {100.0f, 100.0f + i, 0.3f};
  yvex_out::DrawList list;
  emit_player(w, 0, list);
  const auto q = quads(list);
  // The copy, then the head and 15 trail points: 16 points at most.
  ASSERT_EQ(q.size(), 1u + 16u);
  // In whole numbers head is 191 and d is 95: the first trail point gets 191 − 9 = 182, the
  // fifteenth 191 − 142 = 49.
  const std::uint32_t a = 255, head = (3 * a) >> 2, d = (3 * a) >> 3;
  EXPECT_EQ(alpha_of(*q[1]), a);
  EXPECT_EQ(alpha_of(*q[2]), head - (2 * d * 1) / 20);
  EXPECT_EQ(alpha_of(*q[16]), head - (2 * d * 15) / 20);
  // An empty point ends the trail instead of being skipped: only the head and one trail point are
  // left beside the copy.
  s.segments[4].x = kEmptySegment;
  yvex_out::DrawList shorter;
  emit_player(w, 0, shorter);
  EXPECT_EQ(quads(shorter).size(), 1u + 2u);
}

TEST(PlayerEmission, ThrownOptionDeathBombRectangles) {
  struct Case {
    std::int32_t t;
    std::size_t rects;
    std::uint32_t colour;
  };
  for (const Case c : {Case{120, 1, 0xFFFFFFFFu}, Case{121, 1, 0x70FFFFFFu}, Case{221, 0, 0}}) {
    World w = bomb_world(7, 2);  // character 3, death bomb
    Player& p = player(w);
    // The timer is set by hand, with no bomb frame run, so emission alone decides the rectangle
    // from the frame number.
    p.bomb_timer.current = c.t;
    yvex_out::DrawList list;
    emit_player(w, 0, list);
    std::vector<std::uint32_t> rects;
    for (const auto& cmd : list.commands)
      if (auto* r = std::get_if<yvex_out::DrawCmd::SolidRect>(&cmd.payload)) rects.push_back(r->colour);
    ASSERT_EQ(rects.size(), c.rects) << c.t;
    if (c.rects) {
      EXPECT_EQ(rects[0], c.colour) << c.t;
    }
  }
}

TEST(PlayerEmission, OptionsOverTheBodyAndHitShotsOverBoth) {
  World w = player_world(9);  // four options
  Player& p = player(w);
  AnmManager& anm = w.state.anm_manager;
  start_anm_vm(anm, w.state.rng, p.sprite, 5, 0);
  for (auto& o : p.options) start_anm_vm(anm, w.state.rng, o.vm, 5, 24);
  PlayerShot& s = p.shots[3];
  start_anm_vm(anm, w.state.rng, s.vm, 5, 11);
  // A shot with live 2 comes out in layer 1, unlike the live 1 of the trail test, which came out
  // in layer 0; low therefore holds just the body and the options.
  s.live = 2;
  s.position = {150, 150, 0};
  p.position = {192, 300, 0};
  for (auto& o : p.options) o.pos = {200, 280, 0};
  player_draw_low(p, anm, 0, w.state.keep_modulation);
  player_draw_high(p, anm);
  yvex_out::DrawList low, high;
  emit_player(w, 0, low);
  emit_player(w, 1, high);
  const auto q = quads(low);
  ASSERT_EQ(q.size(), 5u);
  // The body first, then the four options over it.
  EXPECT_FLOAT_EQ(q[0]->vertices[0].z, 0.1f);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_FLOAT_EQ(q[i]->vertices[0].z, 0.49f);
  EXPECT_EQ(quads(high).size(), 1u);
}

}  // namespace
