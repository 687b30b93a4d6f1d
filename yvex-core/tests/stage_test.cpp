// The stage task: its script and camera, the draw entries of the scene, their emission, and a
// whole stage run twice.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <variant>

#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/playfield.hpp"
#include "yvex_testkit/std_writer.hpp"

namespace yvex_core {
namespace {

namespace tk = yvex_testkit;
namespace sd = stage_entry;
using yvex_out::DrawCmd;

// Script parameters are 32-bit integers, so a float for an instruction that mixes both kinds has
// to travel as its bits.
std::int32_t stage_bits(float f) { return std::bit_cast<std::int32_t>(f); }
tk::StdInstructionInput op(std::int32_t time, std::int16_t opcode, std::int32_t a = 0, std::int32_t b = 0,
                           std::int32_t c = 0) {
  return {time, opcode, a, b, c};
}
tk::StdInstructionInput opf(std::int32_t time, std::int16_t opcode, float a, float b = 0, float c = 0) {
  return tk::std_float_op(time, opcode, a, b, c);
}

// A script that shows sprite 1 and waits.
tk::SpriteScriptShape shows_one() {
  tk::SpriteScriptShape s;
  s.sprite = 1;
  return s;
}
std::vector<tk::SpriteScriptShape> shown_scripts() { return tk::effect_scripts(shows_one()); }

// A stage outside any World task list: its sprites on an in-memory slot 4, stepped and drawn by hand.
struct StageRig {
  World w;
  Stage st;
  explicit StageRig(const tk::StdInput& in, std::uint64_t stage_index = 0) {
    auto& anm = w.state.anm_manager;
    // The slots must be filled before start_stage_sprites, which starts sprite scripts out of
    // them.
    anm.slots[0] = tk::sprite_script_slot(std::vector<tk::SpriteScriptShape>(34, shows_one()));
    anm.slots[kStageAnmSlot] = tk::sprite_script_slot(shown_scripts());
    anm.slots[6] = tk::sprite_script_slot(tk::effect_scripts());
    anm.slots[kCardBackgroundAnmSlot] = tk::sprite_script_slot(shown_scripts());
    auto d = parse_std(tk::write_std(in));
    EXPECT_TRUE(d.ok());
    st = make_stage(std::make_shared<const StageData>(std::move(d).value()), stage_index);
    start_stage_sprites(st, anm, w.state.rng);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The system view is borrowed from the world anew for each step. The stage is a member of
      // the rig and not of the world, so stage_calc can take it next to the view.
      Sys sys = lend_sys(w, sys_lend::kPlayer);
      stage_calc(st, w.state.anm_manager, sys);
    }
  }
  // Values 0 and 1 each fill the draw list of that number; 2 is the closing draw, which resets the
  // per-frame state.
  void draw(std::uint8_t value) { stage_draw(w, st, value); }
  std::vector<StageDrawEntry>& list(std::size_t k) { return st.draw_lists[k]; }
};

std::size_t count_kind(const std::vector<StageDrawEntry>& list, std::uint8_t kind) {
  return static_cast<std::size_t>(
      std::count_if(list.begin(), list.end(), [&](const StageDrawEntry& e) { return e.kind == kind; }));
}

// ---- script ----

TEST(StageScript, HalfSpeedNeedsTwoStepsPerFrame) {
  tk::StdInput in;
  in.script = {op(1, 13, 0x11223344)};
  for (const float speed : {1.0f, 0.5f}) {
    StageRig r(in);
    r.w.state.anm_manager.time_scale = speed;
    // The instruction is due at time 1 and a step runs the script before it advances the clock. At
    // full speed the steps see 0 and 1; at half speed they see 0, 0.5 and 1.
    const int steps = speed == 1.0f ? 2 : 3;
    r.step(steps - 1);
    EXPECT_EQ(r.st.overlay_colour, 0u) << speed;
    r.step();
    EXPECT_EQ(r.st.overlay_colour, 0x11223344u) << speed;
  }
}

TEST(StageScript, WaitHoldsTheClockUntilASignalWithoutLabel) {
  tk::StdInput in;
  in.script = {op(0, 3), op(0, 13, 0x55)};
  StageRig r(in);
  r.step(10);
  // The wait stops clock and cursor alike, so ten steps leave both at 0.
  EXPECT_EQ(r.st.script_clock.current, 0);
  EXPECT_EQ(r.st.cursor, 0u);
  // No label 7: the signal stays (one search a step) until the wait takes it.
  set_stage_signal(r.st, 7);
  r.step();
  EXPECT_EQ(r.st.signal, 0);
  EXPECT_EQ(r.st.overlay_colour, 0x55u);
  // Once released, the script goes on within the same step: the colour is set and the clock
  // advances once.
  EXPECT_EQ(r.st.script_clock.current, 1);
}

TEST(StageScript, JumpBeyondTheEndWaitsForALabel) {
  tk::StdInput in;
  // Opcode 4 takes a target index and a new time, 31 is a label. Index 100 lies past the end,
  // where nothing runs until a signal finds its label.
  in.script = {op(0, 4, 100, 0), op(40, 31, 2), op(40, 13, 0x66)};
  StageRig r(in);
  r.step(5);
  EXPECT_EQ(r.st.cursor, 100u);
  EXPECT_EQ(r.st.overlay_colour, 0u);
  set_stage_signal(r.st, 2);
  r.step();
  // The signal moves the cursor behind label 2 and the clock to the label's time of 40. The
  // instruction at 40 then runs in the same step, leaving the cursor at 3 and the clock at 41.
  EXPECT_EQ(r.st.cursor, 3u);
  EXPECT_EQ(r.st.overlay_colour, 0x66u);
  EXPECT_EQ(r.st.script_clock.current, 41);
}

TEST(StageScript, AJumpOntoItselfIsCutShortEachStep) {
  tk::StdInput in;
  // Time never passes in this loop, so a limit inside the step must break it off. The step still
  // completes, and the frame count goes up by one each time.
  in.script = {op(0, 4, 0, 0)};
  StageRig r(in);
  r.step(3);
  EXPECT_EQ(r.st.cursor, 0u);
  EXPECT_EQ(r.st.frame, 3u);
}

TEST(StageScript, EyeTargetAfterAJumpMovesType51EffectsOnce) {
  tk::StdInput in;
  // The jump sets a flag that the next eye target uses up. The first target shifts the effects by
  // the camera's leap; the second only moves the eye, so effect 3 is shifted once.
  in.script = {op(0, 4, 1, 0), opf(0, 5, 10, 20, 30), opf(0, 5, 50, 50, 50)};
  StageRig r(in);
  auto& fx = r.w.state.effects.effects;
  fx[3].active = 1;
  fx[3].type = 51;
  fx[3].pos = {1, 2, 3};
  fx[4].active = 1;
  fx[4].type = 50;
  fx[4].pos = {1, 2, 3};
  fx[5].type = 51;  // inactive
  fx[5].pos = {1, 2, 3};
  r.step();
  EXPECT_EQ(fx[3].pos, (Vec3f{11, 22, -967}));  // moved by (10, 20, 30) − (0, 0, 1000)
  EXPECT_EQ(fx[4].pos, (Vec3f{1, 2, 3}));
  EXPECT_EQ(fx[5].pos, (Vec3f{1, 2, 3}));
  EXPECT_EQ(r.st.jumped, 0);
  EXPECT_EQ(r.st.camera.eye, (Vec3f{50, 50, 50}));
}

TEST(StageScript, TargetsMoveAnIdleChannelAtOnceAndRetargetARunningOne) {
  tk::StdInput in;
  // Opcodes 7 and 11 act on idle channels and take hold at once. Opcode 6 first starts a 10-step
  // move of the eye, so the target that follows becomes its end point: from 1000 towards 500, 50 a
  // step.
  in.script = {opf(0, 7, 0, 0, 1), opf(0, 11, 1.0f), op(0, 6, 10, 0), opf(0, 5, 0, 0, 500)};
  StageRig r(in);
  r.step();
  EXPECT_EQ(r.st.camera.look, (Vec3f{0, 0, 1}));
  EXPECT_EQ(r.st.camera.fov, 1.0f);
  EXPECT_NEAR(r.st.camera.look_dir.z, 1.0f, 1e-6);
  EXPECT_EQ(r.st.camera.eye.z, 950.0f);  // one tenth of the way from the old target
  r.step(9);
  EXPECT_EQ(r.st.camera.eye.z, 500.0f);
  // The step that reaches the target still counts as running; the duration is cleared on the next
  // one.
  EXPECT_EQ(r.st.channels.duration[0], 10);
  r.step();
  EXPECT_EQ(r.st.channels.duration[0], 0);
  EXPECT_EQ(r.st.camera.eye.z, 500.0f);
}

TEST(StageScript, CurveChannelFollowsItsTangents) {
  tk::StdInput in;
  // Opcodes 14 to 17 set start, end, start tangent and end tangent; 18 starts the curve over 2
  // steps and has to come last.
  in.script = {opf(0, 14, 0, 0, 0), opf(0, 15, 100, 0, 0), opf(0, 16, 40, 0, 0), opf(0, 17, 8, 0, 0), op(0, 18, 2)};
  StageRig r(in);
  r.step();
  // At t = 0.5: 100 · 0.5 + 40 · 0.125 − 8 · 0.125.
  EXPECT_EQ(r.st.camera.eye.x, 54.0f);
  r.step(2);
  EXPECT_EQ(r.st.camera.eye.x, 100.0f);
}

TEST(StageScript, SwayPeriods) {
  struct Case {
    std::int32_t mode;
    std::int32_t period;
    float eye_x, up_x;  // a quarter period in
  };
  for (const Case& k : {Case{1, 480, -40.0f, 0.0f}, Case{2, 480, -70.0f, 0.1f}, Case{3, 4800, 0.0f, -1.0f}}) {
    tk::StdInput in;
    in.script = {op(0, 33, k.mode)};
    StageRig r(in);
    // A step computes the sway before it advances the clock, so period / 4 + 1 steps are needed
    // for the value at a quarter period: 121 steps for 480.
    r.step(k.period / 4 + 1);
    EXPECT_NEAR(r.st.camera.eye_offset.x, k.eye_x, 1e-4) << k.mode;
    EXPECT_NEAR(r.st.camera.up.x, k.up_x, 1e-6) << k.mode;
    // 121 + 358 = 479 steps for a period of 480, one short of the wrap. The next step puts the
    // clock back to its fresh state.
    r.step(k.period - k.period / 4 - 2);
    EXPECT_EQ(r.st.sway_clock.current, k.period - 1) << k.mode;
    r.step();
    EXPECT_EQ(r.st.sway_clock, kFreshClock) << k.mode;
  }
}

TEST(StageScript, FogFadesFromTheCurrentFog) {
  tk::StdInput in;
  // The duration has to be set before the target, or the new fog would have no fade to run
  // through. The fade starts from the default fog of 200 to 500 in 0xFF000000.
  in.script = {op(0, 2, 4), op(0, 1, static_cast<std::int32_t>(0x00FF8040u), stage_bits(100.0f), stage_bits(900.0f))};
  StageRig r(in);
  r.step(2);
  EXPECT_EQ(r.st.fog.colour, 0x7F7F4020u);
  // Half way through: near goes from 200 to 100 and far from 500 to 900, giving 150 and 700.
  EXPECT_EQ(r.st.fog.near_distance, 150.0f);
  EXPECT_EQ(r.st.fog.far_distance, 700.0f);
  r.step(2);
  EXPECT_EQ(r.st.fog, (StageFog{100.0f, 900.0f, 0x00FF8040u}));
  EXPECT_EQ(r.st.fog_duration, 0);
}

TEST(StageScript, FrozenPlayFieldMovesNothing) {
  tk::StdInput in;
  in.script = {op(0, 33, 1), opf(0, 5, 1, 2, 3)};
  StageRig r(in);
  r.w.state.player.emplace();
  // The rig has no player by default, so one is added along with the flag. While both hold, the
  // whole stage must compare equal after five steps: no script, no clock, no frame count.
  r.w.state.game_flags = 0x400;
  const Stage before = r.st;
  r.step(5);
  EXPECT_EQ(r.st, before);
  EXPECT_EQ(r.w.state.effects.camera_valid, 0u);
  r.w.state.game_flags = 0;
  r.step();
  EXPECT_EQ(r.st.frame, 1u);
  EXPECT_EQ(r.w.state.effects.camera_valid, 1u);
}

TEST(StageScript, ScriptSpritesRunOnlyFromSpriteOne) {
  tk::StdInput in;
  // Opcodes 29, 30 and 34 each drive a script sprite of their own: 0, 1 and 2. The −1 given to
  // opcode 30 leaves sprite 1 showing nothing.
  in.script = {op(0, 29, 1), op(0, 34, 2), op(5, 30, -1)};
  StageRig r(in);
  r.step();
  EXPECT_EQ(r.st.script_sprites[0].sprite, 1);
  EXPECT_EQ(r.st.script_sprites[0].owner_tag, 1);
  // Script 2 shows sprite 1 and its colour becomes the overlay colour.
  EXPECT_EQ(r.st.overlay_colour, r.st.script_sprites[2].colour);
  // A sprite showing sprite 0 is frozen: its clock never moves.
  AnmVm& frozen = r.st.script_sprites[0];
  frozen.sprite = 0;
  const FrameClock t = frozen.time;
  r.step(6);
  EXPECT_EQ(frozen.time, t);
  EXPECT_EQ(r.st.script_sprites[1].sprite, -1);
}

TEST(StageScript, Stage7SignalTwoKeepsTheObjectsMotion) {
  tk::StdInput in;
  StageRig r(in, 7);
  r.step();
  EXPECT_EQ(r.st.stage7_started, 1u);
  // Stage 7 starts one effect by itself on the first step and remembers its slot, so a later
  // signal can find it again.
  EXPECT_EQ(r.st.stage7_slot, 652u);
  Effect& e = r.w.state.effects.effects[652];
  EXPECT_EQ(e.type, 64);
  ASSERT_TRUE(e.sprite.script.has_value());
  EXPECT_EQ(e.sprite.script->script, 11u);
  // Distinct values in the motion fields. Starting script 12 would reset them, so the switch has
  // to carry them over or the object would jump on screen.
  e.sprite.channel_clocks[0] = {5, 0.25f, 6};
  e.sprite.channel_ends[0] = {0, 0, 30};
  e.sprite.pos_from = {1, 2, 3};
  e.sprite.pos_to = {4, 5, 6};
  e.sprite.ease[0] = 3;
  e.sprite.colour = 0x12345678;
  const AnmVm before = e.sprite;
  set_stage_signal(r.st, 2);
  r.step();
  EXPECT_EQ(e.sprite.script->script, 12u);
  EXPECT_EQ(e.sprite.channel_clocks, before.channel_clocks);
  EXPECT_EQ(e.sprite.channel_ends, before.channel_ends);
  EXPECT_EQ(e.sprite.pos_from, before.pos_from);
  EXPECT_EQ(e.sprite.pos_to, before.pos_to);
  EXPECT_EQ(e.sprite.ease[0], 3);
  EXPECT_EQ(e.sprite.colour, 0x12345678u);
  // The new script also receives the signal as an interrupt.
  EXPECT_EQ(e.sprite.pending_interrupt, 2);
  EXPECT_EQ(r.st.signal, 2);  // no label 2: it stays for a wait
}

TEST(StageScript, TintInterruptFollowsThePlayersSettledCharacter) {
  tk::StdInput in;
  StageRig r(in);
  Player& p = r.w.state.player.emplace();
  p.settled_char = 1;
  r.step();
  EXPECT_EQ(r.st.player_flag, 1);
  p.settled_char = 0;
  // The change of character restarts the tint clock; a character that stays the same leaves it
  // running.
  r.step();
  EXPECT_EQ(r.st.player_flag, 0);
  EXPECT_EQ(r.st.tint_clock.current, 1);  // restarted, then one step
}

// ---- the task row ----

struct WorldRig {
  // Unlike StageRig, the stage here belongs to the world and is stepped through its task row,
  // which adds catch-up and emission around the plain step.
  World w;
  WorldRig() {
    w.state.anm_manager.slots[0] = tk::sprite_script_slot(std::vector<tk::SpriteScriptShape>(34));
    w.state.anm_manager.slots[kStageAnmSlot] = tk::sprite_script_slot(shown_scripts());
    auto d = parse_std(tk::write_std({}));
    w.state.stage.emplace(make_stage(std::make_shared<const StageData>(std::move(d).value()), 0));
    w.draw_list = yvex_out::new_draw_list();
  }
  void calc() { (void)stage_task_row().calc(w, TaskKind{TaskKind::Stage}, 0); }
};

TEST(StageTask, CatchUpStepsAreCappedAndNegativeCountsNone) {
  struct Case {
    std::int32_t asked;
    std::uint32_t frames;
  };
  // Each call takes one regular step plus the requested ones, so 3 gives 4 frames. Negative
  // requests count as none and huge ones stop at the cap, which keeps a bad value from stalling
  // the frame.
  for (const Case& k : {Case{-5, 1}, Case{0, 1}, Case{3, 4}, Case{1 << 30, kStageMaxCatchUp + 1}}) {
    WorldRig r;
    r.w.state.stage->background_mode = 2;  // no particles: only the steps count
    r.w.state.stage->catch_up = k.asked;
    r.calc();
    EXPECT_EQ(r.w.state.stage->frame, k.frames) << k.asked;
    // The request is cleared even when it was capped, so the rest is not made up later.
    EXPECT_EQ(r.w.state.stage->catch_up, 0) << k.asked;
  }
}

TEST(StageTask, FogColourCommandOnlyWhileEmitting) {
  WorldRig r;
  r.w.state.stage->fog.colour = 0xFF102030;
  // With emission off the stage is still stepped; only the command is left out.
  r.w.emit = false;
  r.calc();
  EXPECT_TRUE(r.w.draw_list.commands.empty());
  r.w.emit = true;
  r.calc();
  ASSERT_EQ(r.w.draw_list.commands.size(), 1u);
  EXPECT_EQ(r.w.draw_list.commands[0].payload, DrawCmd::Payload{DrawCmd::ClearDepth{0xFF102030}});
}

TEST(StageTask, EnemySideCalls) {
  tk::StdInput in;
  StageRig r(in);
  // The background takes two consecutive scripts from here on, 3 and 4, and the tag of the second
  // sprite shows it.
  r.st.first_spell_script = 3;
  restart_card_background(r.st, r.w.state.anm_manager, r.w.state.rng);
  ASSERT_EQ(r.st.spell_sprites.size(), 2u);
  EXPECT_EQ(r.st.spell_sprites[1].owner_tag, 4);
  EXPECT_EQ(r.st.background_mode, 1);
  send_stage_interrupt(r.st, 5);
  EXPECT_EQ(r.st.spell_sprites[0].pending_interrupt, 5);
  EXPECT_EQ(r.st.spell_sprites[1].pending_interrupt, 5);
  start_card_background_effects(&r.st, r.w.state.effects, r.w.state.anm_manager, r.w.state.rng, 56, 97, {10, 20, 0});
  EXPECT_EQ(r.st.spell_flag, 1);
  EXPECT_EQ(r.w.state.effects.effects[649].active, 1);
  // The spell background fades in over 60 steps, then only it is drawn.
  r.step(60);
  EXPECT_EQ(r.st.background_mode, 1);
  // The mode changes on step 61, after the 60 steps of the fade have passed. From then on the
  // stage itself is no longer drawn.
  r.step();
  EXPECT_EQ(r.st.background_mode, 2);
  // Ending brings the stage back at once, with no fade, and destroys the sprites.
  end_card_background(r.st);
  EXPECT_EQ(r.st.background_mode, 0);
  EXPECT_TRUE(r.st.spell_sprites.empty());
  send_stage_interrupt(r.st, 1);  // no sprites: nothing
}

// ---- draw ----

// Looking along +z from the origin; objects of one type-0 quad of 32 × 32 placed on the axis.
tk::StdInput axis_stage(const std::vector<float>& depths, float size = 16, std::uint8_t layer = 0) {
  tk::StdInput in;
  for (std::size_t i = 0; i < depths.size(); ++i) {
    tk::StdObjectInput o;
    o.layer = layer;
    // The box is centred on the instance, so the given depth is the distance of its middle from
    // the eye.
    o.corner = {-size / 2, -size / 2, -size / 2};
    o.size = {size, size, size};
    o.quads.push_back({0, 0, 1, {0, 0, 0, 32, 32}});
    in.objects.push_back(o);
    in.instances.push_back({static_cast<std::int16_t>(i), 0, 0, depths[i]});
  }
  // Both channels are idle, so one step puts the eye at the origin and the look along +z. Tests
  // must step once before they draw.
  in.script = {opf(0, 5, 0, 0, 0), opf(0, 7, 0, 0, 1)};
  return in;
}

TEST(StageDraw, InstancesNearerThan80OrBehindAreCulled) {
  // 50 is too near and −200 is behind. For a box of 16 the diagonal is 27.7, so the far limit is
  // 13.9 + 960, just under 974.
  StageRig r(axis_stage({50, 100, -200, 900, 1000}));
  r.step();
  r.draw(0);
  // 100 and 900 are drawn; 1000 lies beyond |size| / 2 + 960.
  EXPECT_EQ(count_kind(r.list(0), sd::kSprite3d), 2u);
  // A large box does not help: at 50 the instance is still nearer than 80 and is dropped, although
  // its box reaches far into view.
  StageRig big(axis_stage({50}, 10000));
  big.step();
  big.draw(0);
  EXPECT_EQ(count_kind(big.list(0), sd::kSprite3d), 0u);
}

TEST(StageDraw, BillboardsFadeWithTheFogAndVanishBeyondIt) {
  StageRig r(axis_stage({100, 350, 600}));
  // A user word of 2 turns the quad into a billboard, which is drawn as kSprite with the fog
  // already mixed into its colour, instead of as kSprite3d.
  for (AnmVm& vm : r.st.quad_sprites) vm.user_word = 2;
  r.step();
  r.draw(0);
  std::vector<std::uint32_t> colours;
  for (const auto& e : r.list(0)) {
    if (e.kind == sd::kSprite) colours.push_back(std::get<StageSprite>(e.payload).vm.colour);
  }
  // Fog 200..500 towards 0xFF000000: at 350 half way (255 − 127 and alpha 127); 600 not drawn.
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0x7F808080u}));
}

// A far distance just below the near one: the fraction is a huge negative number and each
// channel is pushed away from the fog's, clamped (red above the fog's 0x80 to 255, green and
// blue below it to 0, alpha to 255); no step of it overflows.
TEST(StageDraw, FogFarJustBelowNearClampsEachChannel) {
  StageRig r(axis_stage({100, 350}));
  for (AnmVm& vm : r.st.quad_sprites) vm.user_word = 2;
  r.step();
  // The distance from near to far is −2^−24, so at depth 100 the fraction is about −1.7 · 10^9 and
  // at 350 about −5.9 · 10^9. The second does not fit 32 bits, so the clamp has to come before any
  // conversion to an integer.
  r.st.fog = StageFog{1.0f, std::nextafter(1.0f, 0.0f), 0xFF808080u};
  for (AnmVm& vm : r.st.quad_sprites) vm.colour = 0x80FF4000u;
  r.draw(0);
  std::vector<std::uint32_t> colours;
  for (const auto& e : r.list(0)) {
    if (e.kind == sd::kSprite) colours.push_back(std::get<StageSprite>(e.payload).vm.colour);
  }
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{0xFFFF0000u, 0xFFFF0000u}));
}

TEST(StageDraw, MarkerRuleComparesTheFogFractionWithTheNearDistance) {
  StageRig r(axis_stage({100, 350, 450}));
  // 0x12 is the billboard value 2 with the marker bit 0x10 added.
  for (AnmVm& vm : r.st.quad_sprites) vm.user_word = 0x12;
  r.step();
  r.draw(0);
  // Past the near distance the fraction (0.5, 0.83) is below 200 as well: every drawn
  // billboard marks, as the game does.
  EXPECT_EQ(r.st.marker_count, 3u);
  // Fractions with this fog are about 0.10, 0.35 and 0.45, so the near distance of 0.25 separates
  // the first from the others.
  r.st.fog.near_distance = 0.25f;
  r.st.fog.far_distance = 1000.0f;
  // The closing draw and a new step are both needed here, because markers are taken only in the
  // first draws after a step.
  r.draw(2);
  r.step();
  r.draw(0);
  // Now d > near everywhere and only a fraction below 0.25 marks: the one at 100.
  EXPECT_EQ(r.st.marker_count, 1u);
}

TEST(StageDraw, BillboardOfWidthZeroIsSkipped) {
  tk::StdInput in = axis_stage({100});
  in.objects[0].quads[0].f = {0, 0, 0, 0, 0};
  StageRig r(in);
  r.st.quad_sprites[0].user_word = 2;
  // The scale divides the quad's width by the sprite's. With both at 0 the quad has to be skipped
  // before the division, or the scale would stop being finite and stay so for later frames.
  r.st.quad_sprites[0].sprite_size = {0, 0};
  r.step();
  r.draw(0);
  EXPECT_EQ(count_kind(r.list(0), sd::kSprite), 0u);
  EXPECT_TRUE(std::isfinite(r.st.quad_sprites[0].scale.x));
}

TEST(StageDraw, AtMost32Markers) {
  // Forty billboards at one depth all qualify, so only the size of the marker array limits the
  // count.
  StageRig r(axis_stage(std::vector<float>(40, 100)));
  for (AnmVm& vm : r.st.quad_sprites) vm.user_word = 0x12;
  r.step();
  r.draw(0);
  EXPECT_EQ(r.st.marker_count, 32u);
  EXPECT_EQ(r.st.markers[31].z, 0.0f);
  // Without a step since the last draw no marker is taken.
  r.draw(2);
  r.draw(0);
  // The count is reset even though no new markers are taken, so old markers are not used twice.
  EXPECT_EQ(r.st.marker_count, 0u);
}

TEST(StageDraw, ParticlesEveryThirdStepFrom700AtTwelveMarkers) {
  tk::StdInput in;
  StageRig r(in);
  const auto particles = [&] {
    return std::count_if(r.w.state.effects.effects.begin(), r.w.state.effects.effects.end(),
                         [](const Effect& e) { return e.active != 0 && e.type == 62; });
  };
  // Each marker's x is its own index, so the position of a particle tells which marker it came
  // from.
  for (std::size_t i = 0; i < kStageMarkers; ++i) r.st.markers[i] = {static_cast<float>(i), 0, 0};
  r.st.frame = 699;
  r.step();  // 699 is below 700
  EXPECT_EQ(particles(), 0);
  r.step(2);  // 700 and 701
  EXPECT_EQ(particles(), 0);
  // The test uses the frame count from before the step. 702 is the first multiple of 3 after 700,
  // since 700 and 701 leave a remainder.
  r.step();  // 702
  EXPECT_EQ(particles(), 12);
  for (const Effect& e : r.w.state.effects.effects) {
    if (e.active != 0 && e.type == 62) {
      EXPECT_EQ(e.mode, effect_mode::kStageParticle);
      EXPECT_LT(e.pos.x, 12.0f);
    }
  }
  StageRig practice(in);
  // Flag 0x4000 lifts the limit of 700, so frame 3 is already enough.
  practice.w.state.game_flags = 0x4000;
  practice.st.frame = 3;
  practice.step();
  EXPECT_GT(std::count_if(practice.w.state.effects.effects.begin(), practice.w.state.effects.effects.end(),
                          [](const Effect& e) { return e.active != 0 && e.type == 62; }),
            0);
}

TEST(StageDraw, SpellBackgroundOnlyHidesTheStage) {
  tk::StdInput in = axis_stage({100, 200, 300, 400});
  for (std::size_t k = 0; k < 4; ++k) in.objects[k].layer = static_cast<std::uint8_t>(k);
  // Adds a script sprite, which counts as a third drawn item next to layers 0 and 1.
  in.script.push_back(op(0, 29, 1));
  StageRig r(in, 7);
  r.step();
  restart_card_background(r.st, r.w.state.anm_manager, r.w.state.rng);
  const auto drawn = [&] {
    r.draw(0);
    r.draw(1);
    return std::array<std::size_t, 4>{count_kind(r.list(0), sd::kSprite) + count_kind(r.list(0), sd::kSprite3d),
                                      count_kind(r.list(0), sd::kEffectPolygon),
                                      count_kind(r.list(1), sd::kSprite3d), count_kind(r.list(1), sd::kSprite)};
  };
  // Layers 0 and 1 plus the script sprite; the stage-7 object; layers 2 and 3; two spell sprites.
  EXPECT_EQ(drawn(), (std::array<std::size_t, 4>{3, 1, 2, 2}));
  r.st.background_mode = 2;
  EXPECT_EQ(drawn(), (std::array<std::size_t, 4>{0, 0, 0, 2}));
  // The hide flag works like mode 2 even while the mode is 0: the stage vanishes and the spell
  // sprites stay.
  r.st.background_mode = 0;
  r.st.spell_practice_hide = 1;
  EXPECT_EQ(drawn(), (std::array<std::size_t, 4>{0, 0, 0, 2}));
}

TEST(StageDraw, DetailBelowTwoSkipsThe3DEffects) {
  for (const std::uint8_t detail : {1, 2}) {
    tk::StdInput in = axis_stage({});
    StageRig r(in);
    r.st.detail = detail;
    r.step();
    auto& fx = r.w.state.effects;
    fx.effects[7].active = 1;
    fx.effects[7].mode = effect_mode::kStageParticle;
    // The effect is placed in the pass list by hand after the step, so the draw finds it whatever
    // the step did with the lists.
    fx.pass_lists[effect_pass::kStage3d] = {7};
    r.draw(0);
    r.draw(1);
    EXPECT_EQ(count_kind(r.list(1), sd::kEffectRef), detail >= 2 ? 1u : 0u);
  }
}

TEST(StageDraw, DriftOfType51EffectsTowardsTheFollowPoint) {
  StageRig r(axis_stage({}));
  r.st.detail = 2;
  r.step();
  auto& fx = r.w.state.effects;
  Effect& e = fx.effects[9];
  e.active = 1;
  e.type = 51;
  e.pos = {0, 0, 300};  // straight ahead: the centre of the play field
  // The effect projects onto the centre of the field, (192, 224) in field coordinates, so the
  // follow point pulls along x only.
  e.follow = {200, 224, 0};
  fx.player_pos = {1000, 1000, 0};
  fx.pass_lists[effect_pass::kStage3d] = {9};
  r.draw(1);
  // q = (192, 224): the follow point is 8 to the right.
  EXPECT_FLOAT_EQ(e.screen_drift_rate, 0.0005f);
  EXPECT_FLOAT_EQ(e.screen_drift.x, 8 * 0.0005f);
  const auto& ref = std::get<StageEffectRef>(r.list(1)[0].payload);
  // The screen position is the field position plus 32: 192 + 32 = 224, with the drift added on
  // top.
  EXPECT_FLOAT_EQ(ref.x, 224.0f + 8 * 0.0005f);
  // While effects are halted the drift is still applied but no longer grows, so drawing a paused
  // scene again does not move it.
  fx.halted = 1;
  r.draw(1);
  EXPECT_FLOAT_EQ(e.screen_drift.x, 8 * 0.0005f);
}

TEST(StageDraw, TintRequestAndTheClosingDraw) {
  StageRig r(axis_stage({}));
  auto& anm = r.w.state.anm_manager;
  r.w.state.tint_request = 1;
  r.w.state.tint_request_colour = 0x80402010;
  r.step();
  // The first draw takes the request: colour and modulation go to the sprite manager and the
  // request is cleared.
  r.draw(0);
  EXPECT_EQ(anm.global_colour, 0x80402010u);
  EXPECT_EQ(anm.colour_modulation, 1);
  EXPECT_EQ(r.w.state.tint_request, 0u);
  // Keeping the modulation lasts for one closing draw. The first consumes the flag and leaves the
  // tint; the second resets the colour to neutral.
  r.w.state.keep_modulation = 1;
  r.draw(2);
  EXPECT_EQ(anm.colour_modulation, 1);
  EXPECT_EQ(r.w.state.keep_modulation, 0);
  r.draw(2);
  EXPECT_EQ(anm.global_colour, 0x80808080u);
  EXPECT_EQ(anm.colour_modulation, 0);
  EXPECT_EQ(anm.camera_flag, 0);
  EXPECT_EQ(r.st.stepped, 0);
}

// ---- emission ----

std::vector<DrawCmd> emitted(StageRig& r, const std::vector<StageDrawEntry>& entries) {
  // Emits into a fresh list each time, so the command indices in the tests start at 0.
  yvex_out::DrawList list = yvex_out::new_draw_list();
  emit_stage_entries(r.w.state.anm_manager, r.w.state.effects, entries, list);
  return list.commands;
}

TEST(StageEmit, EmptyListEmitsNothing) {
  StageRig r(axis_stage({}));
  EXPECT_TRUE(emitted(r, {}).empty());
}

TEST(StageEmit, FogFactorFromStartToEnd) {
  StageRig r(axis_stage({}));
  StageSprite3d p;
  p.vm = r.st.quad_sprites.empty() ? AnmVm{} : r.st.quad_sprites[0];
  start_anm_vm(r.w.state.anm_manager, r.w.state.rng, p.vm, kStageAnmSlot, 1);
  // A zero matrix collapses the quad to one point. All four corners then share one depth, and a
  // single fog value can be expected for them.
  p.vm.matrix = Mat4{};  // every corner at the sprite's position
  p.vm.matrix[15] = 1;
  p.fog_near = 200;
  p.fog_far = 500;
  p.fog_r = 1;
  p.fog_g = 2;
  p.fog_b = 3;
  StageCamera cam;
  cam.eye = {0, 0, 0};
  cam.look = {0, 0, 1};
  const StageMatrices m = stage_view_matrix(cam, {});
  p.view = m.view;
  p.projection = m.projection;
  struct Case {
    float z, fog;
  };
  // The factor is (far − z) / (far − near): 150 / 300 = 0.5 at 350. It is 1 without fog, and
  // beyond the far distance it stays at 0.
  for (const Case& k : {Case{200, 1.0f}, Case{350, 0.5f}, Case{500, 0.0f}, Case{800, 0.0f}}) {
    p.vm.pos = {0, 0, k.z};
    const auto cmds = emitted(r, {StageDrawEntry{sd::kSprite3d, p}});
    // The quad is wrapped in two state commands, fog on and fog off, so that entries emitted after
    // it are not fogged.
    ASSERT_EQ(cmds.size(), 3u) << k.z;
    const auto& on = std::get<DrawCmd::State>(cmds[0].payload).state;
    EXPECT_EQ(on, (yvex_out::RenderState{1, 200, 500, 1, 2, 3, 0}));
    const auto& q = std::get<DrawCmd::VertexQuad>(cmds[1].payload);
    for (const auto& v : q.vertices) {
      EXPECT_FLOAT_EQ(v.fog, k.fog) << k.z;
      // Red 1 sits in the lowest byte, so the vertex colour is ordered alpha, blue, green, red.
      EXPECT_EQ(v.fog_colour, 0xFF030201u);
      // The centre of the play field, through the half-pixel viewport centre.
      EXPECT_FLOAT_EQ(v.x, 224.5f / 320.0f - 1.0f);
    }
    const auto& off = std::get<DrawCmd::State>(cmds[2].payload).state;
    EXPECT_EQ(off, (yvex_out::RenderState{0, 200, 500, 1, 2, 3, 0}));
  }
}

TEST(StageEmit, LensFrameIsFourBandsBetweenTwoSquares) {
  StageRig r(axis_stage({}));
  const auto cmds = emitted(r, {StageDrawEntry{sd::kLens, StageLens{10, 20, 100, 50, 0}}});
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0].payload, DrawCmd::Payload{DrawCmd::DepthTest{0}});
  // Turns pixels of a 640 × 480 screen into −1..1 with y pointing up.
  const auto ndc = [](float x, float y) { return std::array<float, 2>{x / 320.0f - 1.0f, 1.0f - y / 240.0f}; };
  // The lens is at (100, 50) in the field; adding the field's corner (32, 16) and half a pixel
  // gives the centre.
  const float cx = 132.5f, cy = 66.5f;
  // Band k joins edge k of the inner square with edge k of the outer: top, right, bottom, left.
  const std::array<std::array<float, 2>, 4> top{ndc(cx - 10, cy - 10), ndc(cx - 20, cy - 20), ndc(cx + 10, cy - 10),
                                                ndc(cx + 20, cy - 20)};
  const std::array<std::array<float, 2>, 4> right{ndc(cx + 10, cy - 10), ndc(cx + 20, cy - 20), ndc(cx + 10, cy + 10),
                                                  ndc(cx + 20, cy + 20)};
  for (const auto& [cmd, want] : {std::pair{1, top}, std::pair{2, right}}) {
    const auto& q = std::get<DrawCmd::VertexQuad>(cmds[static_cast<std::size_t>(cmd)].payload);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(q.vertices[i].x, want[i][0]) << cmd << i;
      EXPECT_FLOAT_EQ(q.vertices[i].y, want[i][1]) << cmd << i;
      EXPECT_EQ(q.vertices[i].colour, 0xFF000000u);
      EXPECT_EQ(q.vertices[i].z, 0.8f);
    }
  }
  const auto& left = std::get<DrawCmd::VertexQuad>(cmds[4].payload);
  // The fourth band ends where the first began, at the outer top-left corner, so the frame closes
  // without a gap.
  EXPECT_FLOAT_EQ(left.vertices[3].y, ndc(cx - 20, cy - 20)[1]);
}

TEST(StageEmit, StripsAndColoursOfTheOverlay) {
  tk::StdInput in = axis_stage({});
  tk::StdObjectInput o;
  o.corner = {-8, -8, -8};
  o.size = {16, 16, 16};
  // A type-1 quad is a strip: two end points, 100 apart on the x axis, and a width of 8.
  o.quads.push_back({1, 0, 1, {-50, 0, 0, 50, 0, 0, 8}});
  in.objects.push_back(o);
  in.instances.push_back({0, 0, 0, 300});
  in.script.push_back(op(0, 13, static_cast<std::int32_t>(0x40102030u)));
  StageRig r(in);
  r.step();
  r.draw(0);
  const auto cmds = emitted(r, r.list(0));
  std::vector<std::uint32_t> tags;
  for (const auto& c : cmds) tags.push_back(c.tag());
  // Viewport, fill and fog colour of the overlay, depth test on, then the strip.
  EXPECT_EQ(tags, (std::vector<std::uint32_t>{2, 3, 10, 8, 7}));
  // The overlay colour 0x40102030 comes out with red and blue swapped, alpha and green in place.
  EXPECT_EQ(cmds[1].payload, DrawCmd::Payload{DrawCmd::FillViewport{0x40302010}});
  const auto& q = std::get<DrawCmd::VertexQuad>(cmds[4].payload);
  EXPECT_LT(q.vertices[0].x, q.vertices[2].x);  // from the left end to the right
  // Vertices 0 and 1 form one end of the strip, so they share its colour.
  EXPECT_EQ(q.vertices[0].colour, q.vertices[1].colour);
}

// ---- a whole stage ----

tk::StdInput whole_stage() {
  tk::StdInput in;
  in.music = {"th_01", "Road", "th_02", "Hall"};
  for (std::uint8_t layer = 0; layer < 4; ++layer) {
    tk::StdObjectInput o;
    o.id = layer;
    o.layer = layer;
    o.corner = {-64, -64, -16};
    o.size = {128, 128, 32};
    // Each object has a flat quad, a strip and a quad of size 0. With three per object, every
    // third quad sprite is the flat one of an object.
    o.quads.push_back({0, 0, 1, {0, 0, 0, 64, 64}});
    o.quads.push_back({1, 0, 1, {-32, 0, 0, 32, 64, 0, 16}});
    o.quads.push_back({0, 0, 2, {0, 32, 16, 0, 0}});
    in.objects.push_back(o);
  }
  for (int i = 0; i < 48; ++i) {
    // Columns at −80, 0 and 80, one instance every 60 units along y, which is the direction the
    // camera travels.
    in.instances.push_back({static_cast<std::int16_t>(i % 4), static_cast<float>(i % 3) * 80.0f - 80.0f,
                            static_cast<float>(i) * 60.0f, 0});
  }
  // Entry 12, at time 200, waits for a signal. Signal 2 leads to the label at entry 14, and entry
  // 16 jumps back to it with the clock at 250, so the script then loops over 50 steps until the
  // run ends.
  in.script = {opf(0, 7, 0, 400, -100),
               opf(0, 9, 0, 0, 1),
               opf(0, 5, 0, -200, 100),
               op(0, 1, static_cast<std::int32_t>(0xFF203040u), stage_bits(300.0f), stage_bits(900.0f)),
               opf(0, 14, 0, -200, 100),
               opf(0, 15, 0, 800, 100),
               opf(0, 16, 0, 300, 0),
               opf(0, 17, 0, 300, 0),
               op(0, 18, 600),
               op(100, 2, 300),
               op(100, 1, static_cast<std::int32_t>(0xFF806040u), stage_bits(200.0f), stage_bits(700.0f)),
               op(150, 29, 1),
               op(200, 3),
               op(210, 13, static_cast<std::int32_t>(0x80102030u)),
               op(250, 31, 2),
               op(260, 33, 2),
               op(300, 4, 14, 250)};
  return in;
}

#ifdef __SANITIZE_ADDRESS__
constexpr int kWholeStageFrames = 300;
#else
constexpr int kWholeStageFrames = 1200;
#endif

struct WholeRun {
  tk::Playfield p;
  WholeRun() : p(tk::boot_playfield(options())) {
    if (Stage* st = p.world.state.stage.get()) {
      // Makes the first quad of every object a marking billboard, so that the run also covers fog
      // mixing, markers and particles.
      for (std::size_t i = 0; i < st->quad_sprites.size(); i += 3) st->quad_sprites[i].user_word = 0x12;
    }
  }
  static tk::PlayfieldOptions options() {
    tk::PlayfieldOptions o;
    o.stage_file = tk::write_std(whole_stage());
    o.stage_scripts = shown_scripts();
    o.text_scripts = std::vector<tk::SpriteScriptShape>(34, shows_one());
    return o;
  }
  yvex_out::DrawFrame frame(int n) {
    WorldState& s = p.world.state;
    Stage& st = *s.stage;
    // The events are applied before the frame is stepped, at the same frame numbers in both runs.
    // The spell background lives from 150 to 450, and signal 2 at 400 releases the script's wait.
    if (n == 150) restart_card_background(st, s.anm_manager, s.rng);
    if (n == 170) start_card_background_effects(&st, s.effects, s.anm_manager, s.rng, 56, 1, {192, 100, 0});
    if (n == 400) set_stage_signal(st, 2);
    if (n == 450) end_card_background(st);
    // No label 9 exists and the wait is already past, so this signal is searched for in vain on
    // later steps.
    if (n == 520) set_stage_signal(st, 9);
    return tk::step_playfield(p.world);
  }
};

TEST(StageRun, TwoRunsDrawTheSameFrames) {
  WholeRun a, b;
  ASSERT_FALSE(a.p.stage_error.has_value()) << a.p.stage_error->display();
  ASSERT_TRUE(a.p.world.state.stage);
  std::size_t entries = 0, markers = 0;
  for (int n = 0; n < kWholeStageFrames; ++n) {
    const auto fa = a.frame(n);
    const auto fb = b.frame(n);
    // Compares frame by frame and stops at the first difference, which names the frame where the
    // two runs part.
    ASSERT_EQ(fa.commands, fb.commands) << "frame " << n;
    const Stage& st = *a.p.world.state.stage;
    entries += st.draw_lists[0].size() + st.draw_lists[1].size();
    markers += st.marker_count;
  }
  EXPECT_EQ(a.p.world.state.effects, b.p.world.state.effects);
  // The parsed files are equal but not shared between the two sessions.
  Stage sa = *a.p.world.state.stage, sb = *b.p.world.state.stage;
  EXPECT_EQ(*sa.data, *sb.data);
  // The stages compare their data by pointer, so two equal files in separate memory would count as
  // different. With the pointer shared, the comparison covers everything else.
  sa.data = sb.data;
  EXPECT_EQ(sa, sb);
  const Stage& st = *a.p.world.state.stage;
  EXPECT_EQ(st.frame, static_cast<std::uint32_t>(kWholeStageFrames));
  // Two empty runs would also be equal; these counts make sure that something was drawn and
  // marked.
  EXPECT_GT(entries, 0u);
  EXPECT_GT(markers, 0u);
  // The shorter run under the sanitizers ends before the script's wait is over.
  if constexpr (kWholeStageFrames >= 1200) {
    EXPECT_GT(st.cursor, 12u);  // past the wait, through the label
    EXPECT_EQ(st.background_mode, 0);
  }
}

TEST(StageRun, NewStageFailsWithoutItsFiles) {
  tk::PlayfieldOptions o;
  // Three bytes are too few for even the first read of the header.
  o.stage_file = tk::Bytes{1, 2, 3};
  auto p = tk::boot_playfield(o);
  ASSERT_TRUE(p.stage_error.has_value());
  // The parser's message arrives with the name of the file in front of it.
  EXPECT_NE(p.stage_error->display().find("stage1.std: std: read past end at 0x"), std::string::npos)
      << p.stage_error->display();
  EXPECT_FALSE(p.world.state.stage);
  // A failed start must leave no stage task behind, since its step would find no stage to work on.
  for (const auto& e : p.world.state.calc_tasks) EXPECT_NE(e.kind, TaskKind{TaskKind::Stage});
}

}  // namespace
}  // namespace yvex_core
