// A sprite remembers the instruction it waits on: every frame it runs must end exactly as it would
// have with nothing remembered. Two fixtures run the same scripts side by side, the second one's
// memory dropped before each frame, through interrupts, game-speed changes, script writes and a
// slot reloaded under the running sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "anm_fixture.hpp"

namespace {

using namespace anm_fixture;
using yvex_testkit::af;
using yvex_testkit::ai;
using yvex_testkit::at_label;

struct Case {
  const char* name;
  std::vector<std::uint8_t> script;
};

std::vector<Case> cases() {
  return {
      {"timed waits and a park for an interrupt",
       AnmAsm().op(3, {ai(0)}).at(4).op(8, {ai(40)}).at(9).op(20).op(21, {ai(2)}).op(8, {ai(90)}).op(89).end().code()},
      {"a hidden park with a catch-all label",
       AnmAsm().op(3, {ai(0)}).op(23).op(21, {ai(-1)}).op(13, {af(0), af(0), af(0.25f)}).op(89).end().code()},
      {"a countdown wait in a loop",
       AnmAsm().label("top").op(79, {ai(3)}).op(9, {ai(10), ai(20), ai(30)}).op(4, {at_label("top"), ai(0)}).code()},
      {"scroll by zero from offsets out of range and −0",
       AnmAsm().op(26, {af(5.0f)}).op(27, {af(-0.0f)}).at(3).op(80, {af(-0.0f)}).at(6).op(81, {af(0.5f)}).at(40).end().code()},
      {"a loop that adds into its own script",
       AnmAsm().label("top").op(39, {ai(1), ai(3)}).at(2).op(4, {at_label("top"), ai(0)}).code()},
      {"channels started while waiting",
       AnmAsm().op(35, {ai(6), ai(1), af(0), af(0), af(2)}).op(34, {ai(4), ai(4), ai(9)}).at(8).op(20).op(21, {ai(-1)})
           .op(36, {ai(3), ai(0), af(2), af(2)}).op(20).code()},
  };
}

struct Side {
  Sprites s;
  AnmVm vm;
};

// Runs both sides `frames` frames from their current state, checking after each.
void run_both(Side& kept, Side& dropped, int frames, const char* what) {
  for (int f = 0; f < frames; ++f) {
    dropped.vm.wait.value = {};
    const bool a = kept.s.run(kept.vm);
    const bool b = dropped.s.run(dropped.vm);
    ASSERT_EQ(a, b) << what << ", frame " << f;
    ASSERT_EQ(kept.vm, dropped.vm) << what << ", frame " << f;
    ASSERT_EQ(kept.s.rng.state, dropped.s.rng.state) << what << ", frame " << f;
    ASSERT_EQ(kept.s.code(), dropped.s.code()) << what << ", frame " << f;
  }
}

TEST(AnmVmWait, AFrameEndsAsItWouldWithNothingRemembered) {
  for (const Case& c : cases()) {
    Side kept, dropped;
    for (Side* side : {&kept, &dropped}) {
      side->s.load({c.script, AnmAsm().at(2).op(8, {ai(3)}).op(20).code()});
      side->vm = side->s.start();
    }
    run_both(kept, dropped, 12, c.name);
    for (Side* side : {&kept, &dropped}) side->vm.pending_interrupt = 2;
    run_both(kept, dropped, 5, c.name);
    for (Side* side : {&kept, &dropped}) side->s.anm.time_scale = 0.5f;
    run_both(kept, dropped, 7, c.name);
    for (Side* side : {&kept, &dropped}) {
      side->s.anm.time_scale = 1.0f;
      side->s.anm.extra_step = 1;
    }
    run_both(kept, dropped, 1, c.name);
    for (Side* side : {&kept, &dropped}) {
      side->s.anm.extra_step = 0;
      side->vm.pending_interrupt = 7;
    }
    run_both(kept, dropped, 6, c.name);
  }
}

// The remembered instruction belongs to the code it was read from: a slot loaded again under a
// running sprite makes it read the new code, where another time stands at the same offset.
TEST(AnmVmWait, ASlotLoadedAgainIsReadAfresh) {
  Sprites s;
  s.load({AnmAsm().op(3, {ai(0)}).at(30).op(8, {ai(1)}).op(20).code()});
  AnmVm vm = s.start();
  s.run(vm);
  s.load({AnmAsm().op(3, {ai(0)}).at(3).op(8, {ai(2)}).op(20).code()});
  for (int f = 0; f < 3; ++f) s.run(vm);
  EXPECT_EQ(vm_alpha(vm), 2);
}

}  // namespace
