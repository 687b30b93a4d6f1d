// Lasers: starting, growing, hitting and grazing, ending, cancels, and their draw and emission.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

#include <yvex_core/anmmgr.hpp>
#include <yvex_core/bullet.hpp>
#include <yvex_core/player.hpp>
#include <yvex_core/task.hpp>
#include <yvex_out/drawlist.hpp>
#include <yvex_testkit/player_kit.hpp>
#include <yvex_testkit/playfield.hpp>

namespace {

using namespace yvex_core;
using yvex_testkit::RecordingItems;

// A World with a Normal player and a bullet manager over a sheet of 160 sprites (the flare
// sprites 146..150 exist), its scripts showing sprite 0 and never ending.
struct LaserField {
  World w = yvex_testkit::player_world(0);
  BulletManager m;
  RecordingItems items;
  LaserField() {
    w.state.anm_manager.slots[6] = yvex_testkit::sprite_script_slot(yvex_testkit::effect_scripts(), 160);
    m = make_bullet_manager(w.state.anm_manager, w.state.rng);
    yvex_testkit::make_normal(player());
    stand_at(192, 384);
  }
  Player& player() { return *w.state.player; }
  AnmManager& anm() { return w.state.anm_manager; }
  void stand_at(float x, float y) {
    Player& p = player();
    p.position = Vec3f{x, y, 0.49f};
    p.hit_box = Box4f{x - 0.825f, y - 0.825f, x + 0.825f, y + 0.825f};
    p.graze_box = Box4f{x - 1.4f, y - 1.4f, x + 1.4f, y + 1.4f};
  }
  Sys sys() {
    Sys s = yvex_testkit::player_sys(w);
    s.player = &player();
    return s;
  }
  void step() {
    Sys s = sys();
    bullet_manager_calc(m, anm(), s, &items);
  }
  Laser& start(const LaserSpec& spec) {
    const auto i = start_laser(m, anm(), w.state.rng, spec);
    if (!i) throw std::runtime_error("no laser started");
    return m.lasers[*i];
  }
  bool hit() const { return w.state.player->state == PlayerState::Dying; }
};

// A still beam from (0, 100) to the right, on at once.
LaserSpec beam(float head, float max_length, float width = 10.0f) {
  LaserSpec s;
  s.origin = Vec3f{0.0f, 100.0f, 0.0f};
  s.head_offset = head;
  s.max_length = max_length;
  s.width = width;
  s.active_time = 1000;
  s.shrink_time = 10;
  s.end_time = 10;
  return s;
}

TEST(LaserStart, TakesTheFirstFreeLaserWithItsSpritesAndStartState) {
  LaserField f;
  LaserSpec s = beam(100, 100, 12);
  s.sprite = -20;  // script max(−20, −10) + 10 = 0, showing sprite 0
  s.colour = 3;
  Laser& l = f.start(s);
  EXPECT_EQ(&l, &f.m.lasers[0]);
  EXPECT_EQ(l.beam.script->script, 0u);
  EXPECT_EQ(l.beam.sprite, 3);  // sprite 0 + colour
  EXPECT_EQ(l.flare.sprite, 147);
  EXPECT_FALSE(l.flare.script.has_value());
  EXPECT_EQ(l.flare.flags, 23u);
  EXPECT_EQ(l.flare.colour, 0xFFFFFFFFu);
  // A grow time of 0 is on at full width from the start.
  EXPECT_EQ(l.state, 1);
  EXPECT_EQ(l.current_width, 12.0f);
  EXPECT_EQ(l.laser_clock, kFreshClock);

  s.colour = 20;  // no flare row: the first flare sprite
  s.grow_time = 5;
  Laser& g = f.start(s);
  EXPECT_EQ(&g, &f.m.lasers[1]);
  EXPECT_EQ(g.flare.sprite, 146);
  EXPECT_EQ(g.beam.sprite, 20);
  EXPECT_EQ(g.state, 0);
  EXPECT_EQ(g.current_width, 0.0f);
}

TEST(LaserStart, RefusedWhenAllAreOnOrDuringTheCancelCountdownUnlessProtected) {
  LaserField f;
  for (Laser& l : f.m.lasers) l.active = 1;
  EXPECT_FALSE(start_laser(f.m, f.anm(), f.w.state.rng, beam(10, 10)).has_value());
  f.m.lasers[200].active = 0;
  EXPECT_EQ(start_laser(f.m, f.anm(), f.w.state.rng, beam(10, 10)), std::optional<std::uint16_t>{200});

  LaserField c;
  c.m.cancel_countdown = 3;
  EXPECT_FALSE(start_laser(c.m, c.anm(), c.w.state.rng, beam(10, 10)).has_value());
  LaserSpec p = beam(10, 10);
  p.laser_flags = laser_flag::kProtected;
  EXPECT_TRUE(start_laser(c.m, c.anm(), c.w.state.rng, p).has_value());
}

TEST(LaserPass, WidthModeShowsAThinLineFor30FramesThenJumpsToHalfWidth) {
  LaserField f;
  LaserSpec s = beam(300, 300, 20);
  s.grow_time = 60;
  s.hit_start_time = 1000;
  Laser& l = f.start(s);
  for (std::int32_t t = 0; t < 60; ++t) {
    ASSERT_EQ(l.laser_clock.current, t);
    f.step();
    const float want = t <= 30 ? 1.2f : 20.0f * static_cast<float>(t) / 60.0f;
    ASSERT_EQ(l.current_width, want) << t;
    EXPECT_EQ(l.beam.scale.x, want / 16.0f) << t;
    EXPECT_EQ(l.state, 0) << t;
  }
  EXPECT_EQ(l.current_width, 20.0f * 59.0f / 60.0f);
  f.step();  // t = 60: on, at full width
  EXPECT_EQ(l.state, 1);
  EXPECT_EQ(l.current_width, 20.0f);
}

// Width mode keeps the hit length (not the width) at half the current width while growing:
// a player on the drawn beam but away from its centre is missed; the fade mode hits.
TEST(LaserPass, GrowingWidthModeHitsOnlyNearTheBeamCentre) {
  struct Case {
    std::uint16_t flags;
    float x;
    bool hit;
  };
  for (const Case c : {Case{0, 120.0f, false}, Case{0, 150.5f, true}, Case{laser_flag::kFade, 120.0f, true}}) {
    LaserField f;
    f.stand_at(c.x, 100.0f);
    LaserSpec s = beam(300, 300, 20);  // centre at x 150
    s.grow_time = 60;
    s.laser_flags = c.flags;
    f.start(s);
    f.step();
    EXPECT_EQ(f.hit(), c.hit) << c.flags << " " << c.x;
  }
}

TEST(LaserPass, ABeamWhoseTailLeftTheOriginHitsOver70PercentOfItsLength) {
  struct Case {
    float max_length;
    float x;
    bool hit;
  };
  // Max 100: tail 100, head 200, centre 150, hit length 70 (± 35 + 0.825).
  for (const Case c : {Case{100, 184.0f, true}, Case{100, 186.5f, false}, Case{300, 186.5f, true}}) {
    LaserField f;
    f.stand_at(c.x, 100.0f);
    Laser& l = f.start(beam(200, c.max_length));
    f.step();
    EXPECT_EQ(l.tail_offset, c.max_length == 100 ? 100.0f : 0.0f);
    EXPECT_EQ(f.hit(), c.hit) << c.max_length << " " << c.x;
  }
}

TEST(LaserPass, AnOnBeamGrazesOnlyAtClockMultiplesOf20AndDropsAtThePlayer) {
  LaserField f;
  f.stand_at(192.0f, 116.0f);  // 11 px off the beam's edge: no contact, inside the 48 margin
  f.player().gauge = 8000;     // enough for a graze item
  f.m.enemy_flag_a = 1;
  f.start(beam(384, 400));
  std::vector<std::int32_t> grazed;
  for (std::int32_t t = 0; t < 45; ++t) {
    const std::int32_t before = f.player().graze_count;
    f.step();
    if (f.player().graze_count != before) grazed.push_back(t);
  }
  EXPECT_EQ(grazed, (std::vector<std::int32_t>{0, 20, 40}));
  EXPECT_FALSE(f.hit());
  ASSERT_EQ(f.items.spawned.size(), 3u);
  for (const auto& it : f.items.spawned) {
    EXPECT_EQ(it.type, 10);
    EXPECT_EQ(it.start_state, 0);
    EXPECT_EQ(it.position.x, 192.0f);
    EXPECT_EQ(it.position.y, 116.0f);
  }
}

TEST(LaserPass, FadeModeAlphaRisesOverTheGrowTimeAgainWhenEnding) {
  LaserField f;
  LaserSpec s = beam(100, 100);
  s.laser_flags = laser_flag::kFade;
  s.grow_time = 10;
  s.active_time = 2;
  s.shrink_time = 20;
  s.hit_start_time = 1000;
  s.end_time = 0;
  Laser& l = f.start(s);
  for (int i = 0; i < 6; ++i) f.step();  // t = 5
  EXPECT_EQ(vm_alpha(l.beam), 127);
  for (int i = 0; i < 5; ++i) f.step();  // t = 10 → on; 0, 1, 2 → ending at t = 2
  for (int i = 0; i < 2; ++i) f.step();
  ASSERT_EQ(l.state, 2);
  EXPECT_EQ(vm_alpha(l.beam), 0);
  for (int i = 0; i < 5; ++i) f.step();
  EXPECT_EQ(vm_alpha(l.beam), 127);  // over the grow time 10, not the shrink time 20
}

TEST(LaserPass, StatesEndOnTheirTimesAndTheTailPastTheScreenEndsIt) {
  LaserField f;
  LaserSpec s = beam(100, 100);
  s.active_time = 3;
  s.shrink_time = 0;
  Laser& l = f.start(s);
  for (int i = 0; i < 3; ++i) {
    f.step();
    EXPECT_EQ(l.active, 1) << i;
  }
  f.step();  // t = 3 with no shrink time: gone at once
  EXPECT_EQ(l.active, 0);

  s.shrink_time = 2;
  Laser& e = f.start(s);
  for (int i = 0; i < 4; ++i) f.step();
  EXPECT_EQ(e.state, 2);
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.current_width, 10.0f);  // the ending runs from t 0 in the same frame
  f.step();
  EXPECT_EQ(e.current_width, 5.0f);
  f.step();
  EXPECT_EQ(e.active, 0);

  Laser& far = f.start(beam(700, 50));  // tail at 650
  f.step();
  EXPECT_EQ(far.active, 0);
}

TEST(LaserPass, NanAndInfiniteLengthsTouchNothingAndEnd) {
  LaserField f;
  f.stand_at(50.0f, 100.0f);
  LaserSpec s = beam(std::numeric_limits<float>::quiet_NaN(), 100);
  s.active_time = 2;
  s.shrink_time = 2;
  Laser& l = f.start(s);
  for (int i = 0; i < 5; ++i) f.step();
  EXPECT_FALSE(f.hit());
  EXPECT_EQ(f.player().graze_count, 0);
  EXPECT_EQ(l.active, 0);

  LaserSpec i = beam(std::numeric_limits<float>::infinity(), 100);
  i.speed = std::numeric_limits<float>::infinity();
  Laser& inf = f.start(i);
  f.step();
  EXPECT_EQ(inf.active, 0);
  EXPECT_FALSE(f.hit());
}

TEST(LaserPass, AHitTurnsTheHomingItemsBackOnce) {
  LaserField f;
  f.stand_at(50.0f, 100.0f);
  f.start(beam(100, 100));
  f.step();
  EXPECT_TRUE(f.hit());
  EXPECT_EQ(f.items.dropped, 1);
  EXPECT_EQ(f.player().hit_this_frame, 0);
  f.step();
  EXPECT_EQ(f.items.dropped, 1);
}

TEST(LaserCancel, ModeFourEndsEveryLaserWithoutItems) {
  LaserField f;
  Laser& plain = f.start(beam(100, 100));
  LaserSpec p = beam(100, 100);
  p.laser_flags = laser_flag::kProtected;
  Laser& prot = f.start(p);
  LaserSpec g = beam(100, 100, 20);
  g.grow_time = 60;
  Laser& growing = f.start(g);
  for (int i = 0; i < 35; ++i) f.step();
  const float grown = growing.current_width;
  ASSERT_GT(grown, 1.2f);
  cancel_bullets_to_items(f.m, f.anm(), f.w.state.rng, f.player(), 4, &f.items);
  for (const Laser* l : {&plain, &prot, &growing}) {
    EXPECT_EQ(l->state, 2);
    EXPECT_EQ(l->laser_clock, kFreshClock);
    EXPECT_EQ(l->end_time, 0);
  }
  EXPECT_EQ(growing.width, grown);
  EXPECT_TRUE(f.items.spawned.empty());
  EXPECT_EQ(f.m.cancel_countdown, 10);
  EXPECT_FALSE(start_laser(f.m, f.anm(), f.w.state.rng, beam(10, 10)).has_value());
  EXPECT_TRUE(start_laser(f.m, f.anm(), f.w.state.rng, p).has_value());
}

TEST(LaserCancel, OtherModesDropAlongUnprotectedBeamsEvery32Units) {
  LaserField f;
  Laser& plain = f.start(beam(100, 100));
  LaserSpec p = beam(100, 100);
  p.laser_flags = laser_flag::kProtected;
  Laser& prot = f.start(p);
  Laser& ending = f.start(beam(100, 100));
  ending.state = 2;
  ending.end_time = 7;
  cancel_bullets_to_items(f.m, f.anm(), f.w.state.rng, f.player(), 1, &f.items);
  EXPECT_EQ(plain.state, 2);
  EXPECT_EQ(prot.state, 1);
  EXPECT_EQ(prot.end_time, 10);
  EXPECT_EQ(ending.end_time, 0);  // ended already: no items, but it stops hitting
  ASSERT_EQ(f.items.spawned.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& it = f.items.spawned[i];
    EXPECT_EQ(it.type, 6);
    EXPECT_EQ(it.start_state, 1);
    EXPECT_EQ(it.position, (Vec3f{32.0f * static_cast<float>(i), 100.0f, 0.0f}));
  }

  // Forced: every laser, and one more item at the origin first.
  LaserField g;
  LaserSpec o = beam(40, 40);
  o.origin.z = 0.5f;
  o.laser_flags = laser_flag::kProtected;
  g.start(o);
  cancel_lasers(g.m, g.anm(), g.w.state.rng, 0.0f, 0, 1, true, true, &g.items);
  ASSERT_EQ(g.items.spawned.size(), 3u);
  EXPECT_EQ(g.items.spawned[0].position, (Vec3f{0.0f, 100.0f, 0.5f}));
  EXPECT_EQ(g.items.spawned[2].position, (Vec3f{32.0f, 100.0f, 0.0f}));
}

TEST(LaserCancel, HugeAndNanLengthsEndTheItemWalk) {
  struct Case {
    float tail, head;
    std::size_t items;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 1e30: bounded by the item store; from 2^29 on a step of 32 does not move d; NaN: none.
  for (const Case c : {Case{0.0f, 1e30f, 2096}, Case{536870912.0f, 1073741824.0f, 1}, Case{0.0f, nan, 0}}) {
    LaserField f;
    LaserSpec s = beam(c.head, c.head);
    s.tail_offset = c.tail;
    f.start(s);
    cancel_lasers(f.m, f.anm(), f.w.state.rng, 0.0f, 0, 1, true, false, &f.items);
    EXPECT_EQ(f.items.spawned.size(), c.items) << c.head;
  }
}

// The draw step places the beam at its middle and the flare at the tail; emission draws the
// beam, then the flare while the tail is near the origin or the beam stands still, and not
// while a marked laser grows.
TEST(LaserDraw, BeamAndFlarePlacesAndWhenTheFlareShows) {
  LaserField f;
  LaserSpec s = beam(40, 100, 20);
  s.origin = Vec3f{100.0f, 50.0f, 0.0f};
  Laser& l = f.start(s);
  bullet_manager_draw(f.m, f.anm(), 0);
  EXPECT_EQ(l.beam.pos, (Vec3f{152.0f, 66.0f, 0.0f}));
  EXPECT_EQ(l.flare.pos, (Vec3f{132.0f, 66.0f, 0.0f}));
  EXPECT_EQ(l.flare.scale, (Vec2f{2.0f, 2.0f}));

  struct Case {
    float tail, speed;
    std::uint8_t source_flag, state;
    std::size_t quads;
  };
  for (const Case c : {Case{0, 2, 0, 1, 2}, Case{20, 2, 0, 1, 1}, Case{20, 0, 0, 1, 2}, Case{0, 2, 1, 0, 1},
                       Case{0, 2, 1, 1, 2}}) {
    LaserField e;
    Laser& x = e.start(s);
    x.tail_offset = c.tail;
    x.speed = c.speed;
    x.source_flag = c.source_flag;
    x.state = c.state;
    bullet_manager_draw(e.m, e.anm(), 0);
    e.w.state.bullets.emplace(std::move(e.m));
    emit_bullets(e.w, e.w.draw_list);
    std::size_t quads = 0;
    for (const auto& cmd : e.w.draw_list.commands) {
      if (std::holds_alternative<yvex_out::DrawCmd::VertexQuad>(cmd.payload)) ++quads;
    }
    EXPECT_EQ(quads, c.quads) << c.tail << " " << c.speed << " " << int{c.source_flag} << " " << int{c.state};
  }
}

TEST(LaserDraw, TimeStopTintsTheBeam) {
  auto beam_colour = [](std::uint32_t game_flags) {
    LaserField f;
    f.start(beam(40, 100, 20));
    f.w.state.game_flags = game_flags;
    bullet_manager_draw(f.m, f.anm(), game_flags);
    f.w.state.bullets.emplace(std::move(f.m));
    emit_bullets(f.w, f.w.draw_list);
    for (const auto& cmd : f.w.draw_list.commands) {
      if (const auto* q = std::get_if<yvex_out::DrawCmd::VertexQuad>(&cmd.payload)) return q->vertices[0].colour;
    }
    return 0u;
  };
  // White turns red under the tint (bytes red, green, blue, alpha: 255, 31, 31).
  EXPECT_EQ(beam_colour(0), 0xFFFFFFFFu);
  EXPECT_EQ(beam_colour(0x400) & 0x00FFFFFFu, 0x001F1FFFu);
}

}  // namespace

namespace {

std::size_t vertex_quads(const yvex_out::DrawFrame& frame) {
  std::size_t n = 0;
  for (const auto& cmd : frame.commands) {
    if (std::holds_alternative<yvex_out::DrawCmd::VertexQuad>(cmd.payload)) ++n;
  }
  return n;
}

// In a booted play field the bullet manager's own tasks run the laser pass and emit the beam
// every frame; under the time stop the beam stands still and is still drawn.
TEST(LaserWorld, TheManagersTasksGrowAndEmitALaser) {
  yvex_testkit::Playfield pf = yvex_testkit::boot_playfield();
  World& w = pf.world;
  Player p = new_player(0, w.state.game_flags);
  yvex_testkit::make_normal(p);
  w.state.player.emplace(std::move(p));
  ASSERT_TRUE(new_bullet_manager(w).ok());
  LaserSpec s = beam(100, 100, 20);
  s.origin = Vec3f{100.0f, 50.0f, 0.0f};
  s.grow_time = 10;
  s.hit_start_time = 1000;
  ASSERT_TRUE(start_laser(*w.state.bullets, w.state.anm_manager, w.state.rng, s).has_value());
  const Laser& l = w.state.bullets->lasers[0];
  std::size_t quads = 0;
  for (int f = 0; f < 5; ++f) quads += vertex_quads(yvex_testkit::step_playfield(w));
  EXPECT_EQ(l.laser_clock.current, 5);
  EXPECT_EQ(quads, 5u);  // the beam; this sheet has no flare sprites
  EXPECT_EQ(l.beam.pos, (Vec3f{182.0f, 66.0f, 0.0f}));
  w.state.game_flags |= 0x400;
  EXPECT_EQ(vertex_quads(yvex_testkit::step_playfield(w)), 1u);
  EXPECT_EQ(l.laser_clock.current, 5);
}

}  // namespace
