/*
 * Steps screen effects by hand, one screen_effect_calc call per frame, and checks their opacity,
 * timing and removal as well as the draw commands they emit. Entries sit in the world's effect
 * list and are addressed by index. Their behaviour also depends on shared world state such as the
 * pause state, the game flags and the fade release, which the tests set between calls. The drawing
 * tests build an entry directly and look only at what it adds to a draw list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/world.hpp"

namespace yvex_core {
namespace {

using yvex_testkit::RngDrawCounter;

// Holds a World and adds entries without registering their tasks, so time moves only when a test
// calls the calc itself.
struct Screen {
  World w;
  std::uint64_t add(std::uint8_t kind, std::int32_t p0, std::int32_t p1 = 0, std::int32_t p2 = 0,
                    std::int32_t p3 = 0) {
    push_screen_effect(w.state.effects, kind, p0, p1, p2, p3);
    // The entry just pushed is the last one collected, so its index is at the back.
    return collect_screen_effect_tasks(w.state.effects).back();
  }
  ScreenEffect& at(std::uint64_t i) { return w.state.effects.screen_effects[i]; }
  // Calcs until the entry answers Remove; the number of calcs that answered Next.
  int frames_until_removed(std::uint64_t i, int limit = 1000) {
    for (int n = 0; n < limit; ++n) {
      if (screen_effect_calc(w, i) == TaskResult::Remove) return n;
    }
    // No real count is negative, so -1 marks an entry that outlived the limit.
    return -1;
  }
};

TEST(ScreenEffect, ShortDurationsLastOneFrame) {
  // Durations below 1 behave like 1: the first calc answers Next and the second answers Remove.
  for (std::int32_t d : {-5, 0, 1}) {
    Screen s;
    EXPECT_EQ(s.frames_until_removed(s.add(0, d)), 1) << d;
  }
}

TEST(ScreenEffect, FadeFromColourStartsOpaqueAndEndsOnTheLastCalc) {
  Screen s;
  const auto i = s.add(0, 70, 0x00FFFFFF);
  EXPECT_EQ(screen_effect_calc(s.w, i), TaskResult::Next);
  EXPECT_EQ(s.at(i).alpha, 255.0f);
  // One Next was already taken above, so 69 more make 70. Opacity is worked out from the current
  // time before that time advances, which is why the first calc shows 255 and the removing one
  // shows 0.
  EXPECT_EQ(s.frames_until_removed(i), 69);  // the 71st calc, at current 70
  EXPECT_EQ(s.at(i).time_current, 70);
  EXPECT_EQ(s.at(i).state, 1);
  EXPECT_EQ(s.at(i).alpha, 0.0f);
}

TEST(ScreenEffect, PausedFadeHolds) {
  Screen s;
  const auto i = s.add(2, 10, 0x000000);
  screen_effect_calc(s.w, i);
  screen_effect_calc(s.w, i);
  s.w.state.pause_state = 2;
  const float held = s.at(i).alpha;
  for (int n = 0; n < 20; ++n) EXPECT_EQ(screen_effect_calc(s.w, i), TaskResult::Next);
  // A pause stops the time but not the opacity calculation. The second calc used time 1 and left
  // the time at 2, so the first paused calc still moves the opacity on to 255 * 2 / 10 = 51, where
  // it then stays.
  EXPECT_EQ(s.at(i).alpha, 51.0f);
  EXPECT_GT(s.at(i).alpha, held);
  EXPECT_EQ(s.at(i).time_current, 2);
  s.w.state.pause_state = 0;
  // A running countdown ends the fade early, here at time 2 of 10.
  s.w.state.countdown = 3;
  EXPECT_EQ(screen_effect_calc(s.w, i), TaskResult::Remove);
}

TEST(ScreenEffect, FlashRepeats) {
  for (std::int32_t repeats : {1, 3}) {
    Screen s;
    // The top byte of the last parameter is the starting opacity, 0x8F. The value does not fit a
    // positive int32, hence the cast.
    const auto i = s.add(3, 8, repeats, static_cast<std::int32_t>(0x8FF08080u));
    screen_effect_calc(s.w, i);
    EXPECT_EQ(s.at(i).alpha, 0x8F);
    // d frames per flash, the restart frame counting as the first of the next one.
    EXPECT_EQ(s.frames_until_removed(i), 8 * repeats - 1) << repeats;
  }
}

TEST(ScreenEffect, ShakesDrawFourTimesAndFreezeWithTimeStop) {
  Screen s;
  const auto i = s.add(1, 16, 0, 0);
  RngDrawCounter draws(s.w.state.rng);
  screen_effect_calc(s.w, i);
  EXPECT_EQ(draws.draws(), 4u);
  EXPECT_EQ(s.w.state.anm_manager.draw_offset, (Vec2f{0, 0}));
  // While this flag is set the shake neither draws numbers nor advances its time. The counter
  // reports a running total, so 4 here means no new draws.
  s.w.state.game_flags |= 0x400;
  screen_effect_calc(s.w, i);
  EXPECT_EQ(draws.draws(), 4u);
  EXPECT_EQ(s.at(i).time_current, 1);
  s.w.state.game_flags = 0;
  // A shake advances its time before checking for the end: 14 calcs carry it from 1 to 15, and the
  // next reaches 16 and removes it.
  EXPECT_EQ(s.frames_until_removed(i), 14);
}

TEST(ScreenEffect, ShakeOffsetIsTheTruncatedAmplitudeOrNothing) {
  Screen s;
  const auto i = s.add(1, 10, 9, 0);
  for (int n = 0; n < 9; ++n) {
    screen_effect_calc(s.w, i);
    // The amplitude shrinks linearly and loses its fraction: the first calc gives 8.1, so 8, and
    // the ninth gives 0.9, so 0. Each axis may independently be zero, plus or minus that amount.
    const float want = static_cast<float>(static_cast<int>(9.0 - 9.0 * (n + 1) / 10.0));
    const Vec2f o = s.w.state.anm_manager.draw_offset;
    for (float v : {o.x, o.y}) EXPECT_TRUE(v == 0.0f || v == want || v == -want) << n << " " << v;
  }
}

TEST(ScreenEffect, RampedShakeWaitsForTheGameToRun) {
  Screen s;
  const auto i = s.add(7, 16, 10, 5, 10);
  // With the game frame left at its starting value the entry goes on its first calc, while the
  // same parameters at game frame 10 last 24 frames.
  EXPECT_EQ(screen_effect_calc(s.w, i), TaskResult::Remove);
  Screen t;
  t.w.state.game_frame = 10;
  EXPECT_EQ(t.frames_until_removed(t.add(7, 16, 10, 5, 10)), 24);
}

TEST(ScreenEffect, DimmingWaitsForTheReleaseThenClearsInEightFrames) {
  Screen s;
  start_scene_fade_in(s.w);
  ASSERT_EQ(s.w.state.effects.screen_effects.size(), 1u);
  const ScreenEffect& e = s.at(0);
  EXPECT_EQ(e.kind, 5);
  EXPECT_EQ(e.draw_priority, 1);
  EXPECT_EQ(e.task_count, 2);
  for (int n = 0; n < 200; ++n) EXPECT_EQ(screen_effect_calc(s.w, 0), TaskResult::Next);
  EXPECT_EQ(s.at(0).alpha, 128.0f);
  Supervisor sup;
  // The fade-out sends its interrupt to the sprite at index 1, so the supervisor needs at least
  // two.
  sup.sprites.resize(2);
  start_scene_fade_out(sup, s.w);
  EXPECT_EQ(s.w.state.fade_release, 1);
  EXPECT_EQ(sup.sprites[1].pending_interrupt, 1);
  ASSERT_EQ(s.w.state.effects.screen_effects.size(), 2u);
  EXPECT_EQ(s.at(1).kind, 0);
  EXPECT_EQ(s.at(1).param0, 70);
  std::vector<float> alphas;
  int frames = 0;
  while (screen_effect_calc(s.w, 0) == TaskResult::Next) {
    alphas.push_back(s.at(0).alpha);
    ++frames;
  }
  // Nine values run from 128 down to 0, which makes eight steps. The calc after them removes the
  // entry, and by then the release has been used up.
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(alphas.front(), 128.0f);
  EXPECT_EQ(alphas.back(), 0.0f);
  EXPECT_EQ(s.w.state.fade_release, 0);
}

// Nothing in play releases a scene's dim: the next scene start ends it (both its tasks go and
// its entry is taken for the new dim), and leaves every other effect running.
TEST(ScreenEffect, ASceneFadeInEndsTheDimTheSceneBeforeHeld) {
  Screen s;
  start_scene_fade_in(s.w);
  for (int n = 0; n < 100; ++n) screen_effect_calc(s.w, 0);
  ASSERT_EQ(s.at(0).alpha, 128.0f);
  push_screen_effect(s.w.state.effects, 2, 30, 0, 0, 0);
  // Unlike the add helper, this registers the tasks too, so the second effect has a calc and a
  // draw task that the next fade-in must leave alone.
  register_screen_effect_tasks(s.w);
  ASSERT_EQ(s.at(1).task_count, 2);
  start_scene_fade_in(s.w);
  ASSERT_EQ(s.w.state.effects.screen_effects.size(), 2u);
  EXPECT_EQ(s.at(0).kind, 5);
  EXPECT_EQ(s.at(0).alpha, 0.0f);
  EXPECT_EQ(s.at(0).time_current, 0);
  EXPECT_EQ(s.at(0).task_count, 2);
  EXPECT_EQ(s.at(1).kind, 2);
  EXPECT_EQ(s.at(1).task_count, 2);
  for (bool draw : {false, true}) {
    const auto& list = draw ? s.w.state.draw_tasks : s.w.state.calc_tasks;
    // Exactly one task per entry in each list shows that the old dim's tasks were removed before
    // the reused entry got new ones.
    for (std::uint64_t i : {0u, 1u}) {
      EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const TaskEntry& e) { return e.kind == TaskKind::screen_effect(i); }), 1)
          << (draw ? "draw " : "calc ") << i;
    }
  }
}

TEST(ScreenEffect, DimmingWithoutReleaseHolds) {
  Screen s;
  const auto i = s.add(6, 4);
  // Kind 6 does not respond to the release: it holds at 128 and leaves the flag set for whoever
  // does.
  s.w.state.fade_release = 1;
  for (int n = 0; n < 50; ++n) screen_effect_calc(s.w, i);
  EXPECT_EQ(s.at(i).alpha, 128.0f);
  EXPECT_EQ(s.w.state.fade_release, 1);
}

TEST(ScreenEffect, UnknownKindsAndFreeSlotsAnswerRemove) {
  Screen s;
  const auto i = s.add(9, 10, 7);
  EXPECT_EQ(screen_effect_calc(s.w, i), TaskResult::Remove);
  EXPECT_EQ(s.at(i).state, 1);
  EXPECT_EQ(s.at(i).param1, 7);
  // A free slot also answers Remove but keeps its state, whereas the unknown kind above was marked
  // ended with state 1. An index past the list panics instead.
  s.at(i).state = kScreenEffectFree;
  EXPECT_EQ(screen_effect_calc(s.w, i), TaskResult::Remove);
  EXPECT_EQ(s.at(i).state, kScreenEffectFree);
  EXPECT_THROW(screen_effect_calc(s.w, 99), yvex::Panic);
}

TEST(RandomSign, FourDrawsEvenWithoutAmplitude) {
  World w;
  RngDrawCounter draws(w.state.rng);
  random_sign(w.state.anm_manager, w.state.rng, 0.0f);
  EXPECT_EQ(draws.draws(), 4u);
  EXPECT_EQ(w.state.anm_manager.draw_offset, (Vec2f{0, 0}));
  GameRng copy = w.state.rng;
  // Each axis takes one 32-bit value, which is two draws, x before y. The remainder by 3 picks
  // zero, plus or minus the amplitude. Drawing even at amplitude 0 keeps the generator's sequence
  // independent of the amplitude.
  const std::uint32_t x = rng_next_u32(copy) % 3, y = rng_next_u32(copy) % 3;
  random_sign(w.state.anm_manager, w.state.rng, 5.0f);
  const float want[3] = {0.0f, 5.0f, -5.0f};
  EXPECT_EQ(w.state.anm_manager.draw_offset, (Vec2f{want[x], want[y]}));
}

struct Drawn {
  std::vector<yvex_out::DrawCmd> cmds;
};

// The entry's commands, emitted after `under`, what its frame drew before it.
Drawn draw_entry(const ScreenEffect& e, const std::vector<yvex_out::DrawCmd>& under = {}) {
  World w;
  w.state.effects.screen_effects.push_back(e);
  yvex_out::DrawList list = yvex_out::new_draw_list();
  for (const auto& c : under) yvex_out::push_cmd(list, c);
  emit_screen_effect(w, 0, list);
  // Skips the commands that were put in first, so callers see only what the entry itself added.
  return {std::vector<yvex_out::DrawCmd>(list.commands.begin() + static_cast<std::ptrdiff_t>(under.size()),
                                         list.commands.end())};
}

const yvex_out::DrawCmd kPicture{yvex_out::DrawCmd::SlotAt{3, 0, 0}};

TEST(ScreenEffectDraw, ColourRectangleAndAlphaClamp) {
  ScreenEffect e;
  e.kind = 2;
  e.param1 = 0x00112233;
  // Out-of-range opacity is clamped, 300 to 0xFF and later -4 to 0, and 12.7 is cut to 0x0C. The
  // colour's three low bytes come out in reverse order, so 0x112233 becomes 0x332211.
  e.alpha = 300;
  const Drawn d = draw_entry(e);
  ASSERT_EQ(d.cmds.size(), 2u);
  const auto& vp = std::get<yvex_out::DrawCmd::Viewport>(d.cmds[0].payload);
  EXPECT_EQ(vp.x, 32.0f);
  EXPECT_EQ(vp.height, 448.0f);
  const auto& rect = std::get<yvex_out::DrawCmd::SolidRect>(d.cmds[1].payload);
  EXPECT_EQ(rect.colour, 0xFF332211u);
  EXPECT_EQ(rect.width, 384.0f);
  e.kind = 3;
  e.param2 = static_cast<std::int32_t>(0x80A0B0C0u);
  e.alpha = -4;
  EXPECT_EQ(std::get<yvex_out::DrawCmd::SolidRect>(draw_entry(e).cmds[1].payload).colour, 0x00C0B0A0u);
  e.kind = 5;
  e.param1 = 0x00010203;
  e.alpha = 12.7f;
  // A full-screen dim needs something drawn beneath it, or there would be no rectangle to read.
  const auto full = std::get<yvex_out::DrawCmd::SolidRect>(draw_entry(e, {kPicture}).cmds[1].payload);
  EXPECT_EQ(full.colour, 0x0C030201u);
  EXPECT_EQ(full.width, 640.0f);
}

// A dim holds its opacity frame after frame, so it is laid only over what its own frame drew:
// on a frame that drew nothing yet the screen still holds the last picture.
TEST(ScreenEffectDraw, ADimLiesOnlyOverWhatItsFrameDrew) {
  using C = yvex_out::DrawCmd;
  struct Case {
    const char* what;
    std::uint8_t kind;
    std::vector<C> under;
    bool drawn;
  };
  const C viewport{C::Viewport{0, 0, 640, 480}};
  // A clear counts as drawing only if it fills in a colour; viewports and depth clears do not. The
  // last case shows that a fade is exempt from this rule and is laid down even on an empty frame.
  const std::vector<Case> cases{
      {"full-screen dim, nothing drawn", 5, {}, false},
      {"play-field dim, nothing drawn", 6, {}, false},
      {"only a viewport and a depth clear", 5, {viewport, C{C::Clear{}}, C{C::ClearDepth{0xFF000000u}}}, false},
      {"the frame's clear", 5, {viewport, C{C::Clear{0xFF000000u}}}, true},
      {"a picture", 5, {viewport, kPicture}, true},
      {"a play-field picture", 6, {kPicture}, true},
      {"a fade, nothing drawn", 2, {}, true},
  };
  for (const Case& c : cases) {
    ScreenEffect e;
    e.kind = c.kind;
    e.alpha = 128;
    const Drawn d = draw_entry(e, c.under);
    const bool dimmed = std::any_of(d.cmds.begin(), d.cmds.end(),
                                    [](const C& cmd) { return std::holds_alternative<C::SolidRect>(cmd.payload); });
    EXPECT_EQ(dimmed, c.drawn) << c.what;
  }
}

TEST(ScreenEffectDraw, ShakesAndEndedEntriesDrawNothing) {
  ScreenEffect e;
  e.kind = 1;
  e.alpha = 200;
  EXPECT_TRUE(draw_entry(e).cmds.empty());
  e.kind = 0;
  e.state = 1;
  EXPECT_TRUE(draw_entry(e).cmds.empty());
  // Takes the entry out of its ended state, so that kind 7 is seen to draw nothing by itself.
  e.state = 0;
  e.kind = 7;
  EXPECT_TRUE(draw_entry(e).cmds.empty());
}

}  // namespace
}  // namespace yvex_core
