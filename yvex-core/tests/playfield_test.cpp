/*
 * Boots a world, drives it through 300 scripted frames and checks that the random number generator
 * is called exactly as often as the script predicts, and that a second run gives the same draw
 * commands. Script starts effects and adds the cost of each to its expected total, while
 * run_playfield steps the world and reads the generator's own call counter; the two totals meet in
 * the first test. The remaining tests boot without the effect file, and remove the effects task
 * while a screen shake is under way.
 */
#include <gtest/gtest.h>

#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/playfield.hpp"

namespace yvex_core {
namespace {

// The draws one start takes with draw-free scripts.
std::uint32_t start_draws(std::uint8_t type, float p0) {
  // These counts restate what the effect starts consume, so a change to the draws of a start must
  // be matched here or the totals drift apart.
  if (type >= 3 && type <= 11) return 4;
  if (type == 17 || type == 18 || type == 27) return 2;
  if (type == 21 || type == 26) return p0 <= -990.0f ? 4 : 2;
  if (type == 19) return 20;
  if (type == 51 || type == 63) return 16;
  return 0;
}

// 300 frames in which every family of effects starts, the bomb beams shake and flash, and
// fades, flashes and both kinds of shake run as screen effects.
struct Script {
  World& w;
  std::uint32_t expected = 0;

  void start(std::uint8_t type, Vec3f pos, std::array<float, 3> params = {}, std::uint32_t colour = 0xFFFFFFFF) {
    EffectDesc d;
    d.position = pos;
    d.params = params;
    d.type = type;
    d.colour = colour;
    // The cost counts only when the ring took the effect; a refused start is predicted to draw
    // nothing. start_in has no such test because it names its slot.
    if (start_ring_effect(w.state.effects, w.state.anm_manager, w.state.rng, d)) expected += start_draws(type, params[0]);
  }
  void start_in(std::uint16_t slot, std::uint8_t type, Vec3f pos, std::array<float, 3> params = {}) {
    EffectDesc d;
    d.position = pos;
    d.params = params;
    d.type = type;
    start_effect(w.state.effects, w.state.anm_manager, w.state.rng, slot, d);
    expected += start_draws(type, params[0]);
  }
  // A linear shake calls the shake step on every frame but its last: four draws each.
  void shake(std::int32_t frames, std::int32_t from, std::int32_t to) {
    // The whole cost is added at the push, so the shake must end within the 300 frames: shake(60,
    // 16, 0) at frame 200 adds 4 * 59 = 236 draws.
    push_screen_effect(w.state.effects, 1, frames, from, to, 0);
    expected += 4 * static_cast<std::uint32_t>(std::max(frames, 2) - 1);
  }
  void ramp(std::int32_t amplitude, std::int32_t in, std::int32_t hold, std::int32_t out) {
    push_screen_effect(w.state.effects, 7, amplitude, in, hold, out);
    // The ways in and out last at least one frame each; ramp(16, 20, 10, 20) adds 4 * (20 + 10 +
    // 20 - 1) = 196 draws.
    expected += 4 * static_cast<std::uint32_t>(std::max(in, 1) + hold + std::max(out, 1) - 1);
  }

  void frame(int f) {
    EffectManager& m = w.state.effects;
    m.player_pos = {192.0f + static_cast<float>(f % 40), 384.0f, 0.0f};
    m.follow_on = f > 100 ? 1 : 0;
    m.follow_point = {100.0f, 80.0f + static_cast<float>(f), 0.0f};
    // f is a multiple of 3 here, so f % 9 is 0, 3 or 6 and the types started are 3, 6 and 9, at
    // four draws each.
    if (f % 3 == 0) start(static_cast<std::uint8_t>(3 + f % 9), {192, 200, 0});
    if (f % 10 == 1) {
      start(13, {150, 150, 0});
      start(17, {100, 120, 0});
      start(18, {110, 120, 5});
      start(27, {120, 120, 0});
      // The first parameter alternates across the -990 threshold of start_draws: frame 1 passes
      // -1000 and costs 4, frame 11 passes 1 and costs 2.
      start(21, {200, 100, 0}, {f % 20 == 1 ? -1000.0f : 1.0f, 0, 0});
      start(26, {210, 100, 0}, {-995.0f, 0, 0});
      start(22, {});
      start(60, {192, 224, 0}, {0.5f, 0, 0});
    }
    if (f % 25 == 2) {
      start(19, {}, {0, 0, 1});
      start(51, {}, {0, 0, 1});
      start(63, {}, {0, 0, 1});
    }
    if (f % 30 == 4) {
      for (std::uint8_t t : {35, 39, 40, 41, 42, 43, 44, 45, 46, 48, 49, 50, 52, 53, 54, 55, 56, 58, 59, 65}) {
        start(t, {192, 200, 0}, {0.1f, 60, 4});
      }
    }
    if (f == 20) {
      // Even slots get type 37 and odd ones type 36, so the extra draws added below hold only
      // while the range has two even slots.
      for (std::uint16_t s = effect_slot::kBombFirst; s <= effect_slot::kBombLast; ++s) {
        start_in(s, s % 2 == 0 ? 37 : 36, {192, 300, 0});
      }
      // The two beams of type 37 shake when they close (k = 50).
      expected += 2 * 4 * 15;
    }
    if (f == 5) push_screen_effect(m, 0, 70, 0x00FFFFFF, 0, 0);
    if (f == 40) shake(16, 8, 0);
    if (f == 90) ramp(16, 20, 10, 20);
    if (f == 120) push_screen_effect(m, 3, 8, 3, static_cast<std::int32_t>(0x8FF08080u), 0);
    if (f == 150) push_screen_effect(m, 2, 30, 0x00202020, 0, 0);
    if (f == 200) shake(60, 16, 0);
    if (f == 210) push_screen_effect(m, 6, 20, 0x00000000, 0, 0);
    if (f == 260) push_screen_effect(m, 4, 10, 0x00FF0000, 0, 0);
  }
};

struct PlayfieldRun {
  std::vector<yvex_out::DrawFrame> frames;
  std::uint32_t draws = 0;
  std::uint32_t expected = 0;
  std::uint64_t quads = 0;
};

PlayfieldRun run_playfield() {
  yvex_testkit::Playfield p = yvex_testkit::boot_playfield();
  EXPECT_FALSE(p.effects_error) << (p.effects_error ? fmt::format("{:#}", *p.effects_error) : "");
  World& w = p.world;
  w.state.game_frame = 100;
  w.state.effects.camera.eye = {0, 0, 0};
  w.state.effects.camera.look = {0, 0, 400};
  w.state.effects.camera.look_dir = {0, 0, 1};
  // Read after the boot, so that draws made while booting stay out of the count.
  const std::uint32_t before = w.state.rng.total_calls;
  Script script{w};
  PlayfieldRun r;
  for (int f = 0; f < 300; ++f) {
    script.frame(f);
    r.frames.push_back(yvex_testkit::step_playfield(w));
    for (const auto& c : r.frames.back().commands) {
      if (std::holds_alternative<yvex_out::DrawCmd::VertexQuad>(c.payload)) ++r.quads;
    }
  }
  r.draws = w.state.rng.total_calls - before;
  r.expected = script.expected;
  return r;
}

TEST(Playfield, ThreeHundredScriptedFramesRepeatExactly) {
  const PlayfieldRun a = run_playfield();
  const PlayfieldRun b = run_playfield();
  EXPECT_EQ(a.draws, a.expected);
  EXPECT_EQ(a.draws, b.draws);
  // Two runs that drew nothing would also be equal; this floor rules that out.
  EXPECT_GT(a.quads, 10000u);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    ASSERT_EQ(a.frames[i].commands, b.frames[i].commands) << "frame " << i;
  }
}

TEST(Playfield, MissingEffectFileIsTheRegistrationsError) {
  yvex_testkit::PlayfieldOptions o;
  o.effect_file = false;
  yvex_testkit::Playfield p = yvex_testkit::boot_playfield(o);
  ASSERT_TRUE(p.effects_error);
  EXPECT_NE(fmt::format("{:#}", *p.effects_error).find("eff01.anm"), std::string::npos);
  // The task runs all the same, with empty slot-9 sprites.
  yvex_testkit::step_playfield(p.world);
  EXPECT_FALSE(p.world.state.anm_manager.slots[9]);
}

TEST(Playfield, TeardownResetsAndReleasesTheEffectFile) {
  yvex_testkit::Playfield p = yvex_testkit::boot_playfield();
  World& w = p.world;
  ASSERT_TRUE(w.state.anm_manager.slots[9]);
  push_screen_effect(w.state.effects, 1, 30, 4, 0, 0);
  yvex_testkit::step_playfield(w);
  // Started after the step, so that slot 3 is occupied when the task goes and its cleared active
  // field shows the reset.
  EffectDesc d;
  d.type = 4;
  start_effect(w.state.effects, w.state.anm_manager, w.state.rng, 3, d);
  remove_tasks_of_kind(w, TaskKind::Effects);
  EXPECT_FALSE(w.state.anm_manager.slots[9]);
  EXPECT_EQ(w.state.effects.effects[3].active, 0);
  // The shake still runs.
  ASSERT_EQ(w.state.effects.screen_effects.size(), 1u);
  EXPECT_EQ(w.state.effects.screen_effects[0].state, 0);
}

}  // namespace
}  // namespace yvex_core
