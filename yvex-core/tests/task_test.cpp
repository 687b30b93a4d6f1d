/*
 * Checks how tasks are registered, ordered, run, removed and torn down on the calc and draw lists,
 * how screen effects share slots between their two tasks, and how World objects are lent out while
 * a step runs. Most scheduler tests build a Scripted, which replaces the World's dispatch rows
 * with recorders, script a callback for one kind, run a pass and compare the logged strings. The
 * later tests use a plain World and the real dispatch, or call the lending helpers directly.
 * Registration has to come before the pass, since the lists are the sole source of what runs.
 */
#include "yvex_core/task.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "yvex_core/game.hpp"

namespace yvex_core {
namespace {

using Callback = std::function<TaskResult(World&, TaskKind, std::uint8_t)>;

// A World whose callbacks are scripted per kind and logged as "calc 6/0", "draw 9/1" ...
struct Scripted {
  World world;
  std::vector<std::string> log;
  std::map<std::uint64_t, Callback> calc;
  std::map<std::uint64_t, Callback> draw;
  std::vector<std::string> setups;
  std::vector<std::string> teardowns;

  // The recorders capture this, so a Scripted has to stay where it was built; in a copy the World
  // would still call into the old object.
  Scripted() {
    world.dispatch.set_every(&TaskRow::setup, [this](World&, TaskKind k, bool is_draw) -> yvex::Result<void, yvex::Error> {
      setups.push_back(fmt::format("{} {}", is_draw ? "draw" : "calc", name(k)));
      return {};
    });
    world.dispatch.set_every(&TaskRow::calc, [this](World& w, TaskKind k, std::uint8_t v) { return run(calc, "calc", w, k, v); });
    world.dispatch.set_every(&TaskRow::draw, [this](World& w, TaskKind k, std::uint8_t v) { return run(draw, "draw", w, k, v); });
    // No emit code runs unless a test installs its own, so draw passes here leave nothing but log
    // lines.
    world.dispatch.set_every(&TaskRow::emit, nullptr);
    world.dispatch.set_every(&TaskRow::teardown, [this](World&, TaskKind k, bool from_draw, std::uint8_t v) {
      teardowns.push_back(fmt::format("{} {}/{}", from_draw ? "draw" : "calc", name(k), v));
    });
  }
  // Plain kinds are logged by tag number: 0 Supervisor, 4 GameManager, 6 Player, 7 Bullets, 8
  // Enemies, 9 Stage. Screen effects add their slot, so slot 3 reads "fx3".
  static std::string name(TaskKind k) {
    return k.tag == TaskKind::ScreenEffect ? fmt::format("fx{}", k.payload) : fmt::format("{}", std::uint64_t(k.tag));
  }
  TaskResult run(std::map<std::uint64_t, Callback>& m, const char* what, World& w, TaskKind k, std::uint8_t v) {
    // Logging comes before the callback, so a run shows up even if the callback removes its own
    // task. fmt prints a uint8_t as a number: value 3 of the player gives "calc 6/3".
    log.push_back(fmt::format("{} {}/{}", what, name(k), v));
    // Screen effects all share one tag, so each slot gets its own key, 100 plus the slot: the
    // callback for slot 3 is stored under 103. A kind with no script answers Next and lets the
    // pass go on.
    auto it = m.find(k.tag == TaskKind::ScreenEffect ? 100 + k.payload : k.tag);
    return it == m.end() ? TaskResult::Next : it->second(w, k, v);
  }
  // A refused registration is reported as a failure but returns from this helper alone; the
  // calling test carries on.
  void add(bool is_draw, std::uint16_t priority, std::uint8_t value, TaskKind kind) {
    ASSERT_TRUE(register_task(world, is_draw, priority, value, kind).ok());
  }
  std::vector<std::uint16_t> priorities(bool is_draw) {
    std::vector<std::uint16_t> out;
    for (const auto& e : is_draw ? world.state.draw_tasks : world.state.calc_tasks) out.push_back(e.priority);
    return out;
  }
};

using L = std::vector<std::string>;

TEST(Scheduler, EmptyListAnswersZero) {
  Scripted s;
  EXPECT_EQ(run_task_list(s.world, false), 0);
  EXPECT_EQ(run_task_list(s.world, true), 0);
  EXPECT_TRUE(s.log.empty());
}

TEST(Scheduler, RunsByPriorityThenRegistrationOrder) {
  Scripted s;
  s.add(false, 9, 0, TaskKind::Player);
  s.add(false, 2, 0, TaskKind::GameManager);
  s.add(false, 9, 1, TaskKind::Player);
  s.add(false, 0, 0, TaskKind::Supervisor);
  s.add(false, 14, 0, TaskKind::Bullets);
  EXPECT_EQ(run_task_list(s.world, false), 0);
  EXPECT_EQ(s.log, (L{"calc 0/0", "calc 4/0", "calc 6/0", "calc 6/1", "calc 7/0"}));
  // Serials strictly increase in registration order.
  std::vector<std::uint64_t> serials;
  for (const auto& e : s.world.state.calc_tasks) serials.push_back(e.serial);
  // The list is sorted by priority while serials follow registration: priorities 9, 2, 9, 0, 14
  // got serials 0 to 4, so in list order they read 3, 1, 0, 2, 4. The two entries at 9 keep serial
  // 0 before 2.
  EXPECT_EQ(serials, (std::vector<std::uint64_t>{3, 1, 0, 2, 4}));
  EXPECT_EQ(s.world.state.task_serial, 5u);
  EXPECT_TRUE(s.world.state.running_tasks.empty());
}

TEST(Scheduler, EndingResultsStopThePass) {
  struct Case {
    TaskResult r;
    std::uint8_t code;
  };
  // Stop answers 0, the same code as a pass that ran to its end, so the code alone cannot tell
  // them apart; the log size of 2 shows that the third task was not reached. The three entries
  // stay registered for the next pass.
  for (const Case c : {Case{TaskResult::Stop, 0}, Case{TaskResult::Quit, 1}, Case{TaskResult::ToTitle, 2}}) {
    for (bool is_draw : {false, true}) {
      Scripted s;
      s.add(is_draw, 1, 0, TaskKind::Supervisor);
      s.add(is_draw, 2, 0, TaskKind::Player);
      s.add(is_draw, 3, 0, TaskKind::Bullets);
      (is_draw ? s.draw : s.calc)[TaskKind::Player] = [&](World&, TaskKind, std::uint8_t) { return c.r; };
      EXPECT_EQ(run_task_list(s.world, is_draw), c.code);
      EXPECT_EQ(s.log.size(), 2u) << int(c.r);
      EXPECT_EQ(s.world.state.calc_tasks.size() + s.world.state.draw_tasks.size(), 3u);
    }
  }
}

TEST(Scheduler, AgainRunsTheSameTaskAtOnce) {
  Scripted s;
  s.add(false, 1, 0, TaskKind::Player);
  s.add(false, 2, 0, TaskKind::Bullets);
  int n = 0;
  // The counter reaches 1 and 2 with Again and 3 with Next, hence three player runs before the
  // bullets get their turn.
  s.calc[TaskKind::Player] = [&](World&, TaskKind, std::uint8_t) { return ++n < 3 ? TaskResult::Again : TaskResult::Next; };
  run_task_list(s.world, false);
  EXPECT_EQ(s.log, (L{"calc 6/0", "calc 6/0", "calc 6/0", "calc 7/0"}));
}

TEST(Scheduler, AgainAfterOwnEntryWasRemovedGoesOnAtItsOldPosition) {
  Scripted s;
  s.add(false, 1, 0, TaskKind::Supervisor);
  s.add(false, 2, 0, TaskKind::Player);
  s.add(false, 3, 0, TaskKind::Bullets);
  s.calc[TaskKind::Player] = [&](World& w, TaskKind, std::uint8_t) {
    // With its entry gone there is nothing left to repeat, so Again must neither run the player a
    // second time nor skip the bullets, which have moved into its position.
    remove_tasks_of_kind(w, TaskKind::Player);
    return TaskResult::Again;
  };
  run_task_list(s.world, false);
  EXPECT_EQ(s.log, (L{"calc 0/0", "calc 6/0", "calc 7/0"}));
  // Removed while its own callback ran: torn down once the callback had returned.
  EXPECT_EQ(s.teardowns, (L{"calc 6/0"}));
  EXPECT_TRUE(s.world.state.removed_tasks.empty());
}

TEST(Scheduler, TaskRegisteredDuringACallbackRunsOnlyWhenNotInFront) {
  Scripted s;
  s.add(false, 5, 0, TaskKind::Player);
  s.add(false, 8, 0, TaskKind::Stage);
  // Without the flag the second pass would register both tasks again and the lists would keep
  // growing.
  bool once = false;
  s.calc[TaskKind::Player] = [&](World& w, TaskKind, std::uint8_t) {
    if (!once) {
      once = true;
      EXPECT_TRUE(register_task(w, false, 4, 0, TaskKind::Bullets).ok());  // in front: next pass
      EXPECT_TRUE(register_task(w, false, 5, 0, TaskKind::Enemies).ok());  // equal: right after
    }
    return TaskResult::Next;
  };
  run_task_list(s.world, false);
  EXPECT_EQ(s.log, (L{"calc 6/0", "calc 8/0", "calc 9/0"}));
  s.log.clear();
  run_task_list(s.world, false);
  // On the next pass the priorities 4, 5, 5, 8 run in plain list order; Enemies follows Player at
  // 5 because it was registered later.
  EXPECT_EQ(s.log, (L{"calc 7/0", "calc 6/0", "calc 8/0", "calc 9/0"}));
}

TEST(Scheduler, RemoveLogsAndTearsDownThenRunsTheNextEntry) {
  for (bool is_draw : {false, true}) {
    Scripted s;
    s.add(is_draw, 1, 3, TaskKind::Player);
    s.add(is_draw, 2, 0, TaskKind::Bullets);
    (is_draw ? s.draw : s.calc)[TaskKind::Player] = [](World&, TaskKind, std::uint8_t) { return TaskResult::Remove; };
    EXPECT_EQ(run_task_list(s.world, is_draw), 0);
    const std::string where = is_draw ? "draw" : "calc";
    // Erasing the running entry shifts its successor into its place; the bullets must still run in
    // this same pass and not be stepped over.
    EXPECT_EQ(s.log, (L{where + " 6/3", where + " 7/0"}));
    EXPECT_EQ(s.teardowns, (L{where + " 6/3"}));
    EXPECT_EQ(s.priorities(is_draw), (std::vector<std::uint16_t>{2}));
    EXPECT_TRUE(s.world.state.removed_tasks.empty());
  }
}

TEST(Scheduler, RestartOnTheCalcListRegistersPendingEffectsAndStartsOver) {
  Scripted s;
  s.add(false, 1, 0, TaskKind::Supervisor);
  s.add(false, 5, 0, TaskKind::Player);
  int n = 0;
  s.calc[TaskKind::Player] = [&](World& w, TaskKind, std::uint8_t) {
    // The first run asks for a restart, the second answers Next; a callback that kept asking would
    // start the pass over again and again.
    if (n++ > 0) return TaskResult::Next;
    w.state.effects.pending_screen_effects.push_back(ScreenEffect{.draw_priority = 21});
    return TaskResult::Restart;
  };
  // frame_history is optional, so it is created here to give the call somewhere to write; one
  // restart leaves exactly one entry in it.
  s.world.state.score_record.frame_history.emplace();
  run_task_list(s.world, false);
  // Supervisor and Player run, the restart registers the pending effect, and the pass begins again
  // at the front. The effect's calc task sorts between priorities 1 and 5, so it now runs before
  // the player, while its draw task takes the effect's own priority, 21.
  EXPECT_EQ(s.log, (L{"calc 0/0", "calc 6/0", "calc 0/0", "calc fx0/0", "calc 6/0"}));
  EXPECT_EQ(s.priorities(true), (std::vector<std::uint16_t>{21}));
  const auto& h = *s.world.state.score_record.frame_history;
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_EQ(h.entries[0].words[22], 0u);
  EXPECT_EQ(h.entries[0].words[25], 1u);
  EXPECT_EQ(h.running_index, 1u);
}

TEST(Scheduler, RestartOnTheDrawListActsAsNext) {
  Scripted s;
  s.add(true, 1, 0, TaskKind::Player);
  s.add(true, 2, 0, TaskKind::Bullets);
  s.draw[TaskKind::Player] = [](World&, TaskKind, std::uint8_t) { return TaskResult::Restart; };
  s.world.state.effects.pending_screen_effects.push_back(ScreenEffect{});
  run_task_list(s.world, true);
  EXPECT_EQ(s.log, (L{"draw 6/0", "draw 7/0"}));
  // The effect is still pending: a draw pass does not collect effects, which waits for a restart
  // on the calc list.
  EXPECT_EQ(s.world.state.effects.pending_screen_effects.size(), 1u);
}

TEST(Scheduler, RegisteringAKindWhoseCallbackRunsFailsButInsertsTheEntry) {
  Scripted s;
  s.add(false, 9, 0, TaskKind::Player);
  s.add(false, 3, 0, TaskKind::screen_effect(3));
  std::optional<yvex::Result<std::uint64_t, yvex::Error>> own, other;
  s.calc[TaskKind::Player] = [&](World& w, TaskKind, std::uint8_t) {
    if (!own) own = register_task(w, true, 10, 1, TaskKind::Player);
    return TaskResult::Next;
  };
  s.calc[103] = [&](World& w, TaskKind, std::uint8_t) {
    // For screen effects the slot is part of the identity: slot 3 may register slot 4 from inside
    // its callback, while the player registering another player task, even on the other list, is
    // refused.
    if (!other) other = register_task(w, false, 3, 0, TaskKind::screen_effect(4));
    return TaskResult::Next;
  };
  // Drops the set-ups logged by the two add calls, so that what remains comes from the callbacks.
  s.setups.clear();
  run_task_list(s.world, false);
  ASSERT_TRUE(own && other);
  ASSERT_FALSE(own->ok());
  EXPECT_EQ(own->error().display(), "task registered while its own callback is running");
  EXPECT_EQ(s.priorities(true), (std::vector<std::uint16_t>{10}));
  EXPECT_TRUE(other->ok());
  // Only the screen effect of slot 4 was set up; the player's set-up was skipped.
  EXPECT_EQ(s.setups, (L{"calc fx4"}));
  // The refused registration used up a serial too: two from add, one for slot 4 and one for the
  // player's draw entry.
  EXPECT_EQ(s.world.state.task_serial, 4u);
}

TEST(Scheduler, SetUpErrorIsAnsweredWithTheEntryInserted) {
  Scripted s;
  s.world.dispatch.set_every(&TaskRow::setup, [](World&, TaskKind, bool) -> yvex::Result<void, yvex::Error> {
    return yvex::err(yvex::Error("text.anm not in archive"));
  });
  auto r = register_task(s.world, false, 0, 0, TaskKind::Supervisor);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "text.anm not in archive");
  // An error from register_task does not mean that nothing was registered: the entry stays on the
  // list, and a caller that wants it gone has to remove it.
  EXPECT_EQ(s.world.state.calc_tasks.size(), 1u);
  EXPECT_TRUE(s.world.state.running_tasks.empty());
}

TEST(Scheduler, FailedCalcRegistrationOfAScreenEffectLeavesItWithoutADrawTask) {
  Scripted s;
  s.world.dispatch.set_every(&TaskRow::setup, [](World&, TaskKind k, bool) -> yvex::Result<void, yvex::Error> {
    if (k.payload == 0) return yvex::err(yvex::Error("refused"));
    return {};
  });
  // The differing draw priorities tell the effects apart afterwards: slot 0 is refused, so the one
  // draw task left must have priority 1, that of slot 1. Both calc entries stay, including the
  // refused one.
  s.world.state.effects.pending_screen_effects = {ScreenEffect{.draw_priority = 21}, ScreenEffect{.draw_priority = 1}};
  register_screen_effect_tasks(s.world);
  EXPECT_EQ(s.world.state.calc_tasks.size(), 2u);
  ASSERT_EQ(s.world.state.draw_tasks.size(), 1u);
  EXPECT_EQ(s.world.state.draw_tasks[0].kind, TaskKind::screen_effect(1));
  EXPECT_EQ(s.world.state.draw_tasks[0].priority, 1);
}

TEST(Scheduler, EmitRunsAfterEachDrawOnlyWhileTheFlagIsSet) {
  Scripted s;
  s.add(true, 1, 0, TaskKind::Player);
  s.add(true, 2, 0, TaskKind::Bullets);
  // A real list is needed, since the emit recorder below expects the lent list to have slots and
  // not be suppressed.
  s.world.draw_list = yvex_out::new_draw_list();
  std::vector<std::string> emitted;
  s.world.dispatch.set_every(&TaskRow::emit, [&](const World& w, TaskKind k, std::uint8_t, yvex_out::DrawList& list) {
    // The real list is lent out; the World holds a suppressed placeholder meanwhile.
    EXPECT_TRUE(w.draw_list.suppress);
    EXPECT_FALSE(list.suppress);
    EXPECT_FALSE(list.slots.empty());
    emitted.push_back(Scripted::name(k));
  });
  s.world.emit = false;
  run_task_list(s.world, true);
  EXPECT_TRUE(emitted.empty());
  EXPECT_EQ(s.log.size(), 2u);
  s.world.emit = true;
  run_task_list(s.world, true);
  EXPECT_EQ(emitted, (L{"6", "7"}));
  // After the pass the real list is back in the World in place of the placeholder.
  EXPECT_FALSE(s.world.draw_list.suppress);
  EXPECT_FALSE(s.world.draw_list.slots.empty());
}

TEST(Scheduler, RemoveTasksOfKindTakesCalcThenDrawEntries) {
  Scripted s;
  s.add(false, 3, 0, TaskKind::screen_effect(1));
  s.add(false, 3, 0, TaskKind::screen_effect(2));
  s.add(true, 21, 0, TaskKind::screen_effect(1));
  s.add(true, 21, 0, TaskKind::screen_effect(2));
  s.add(true, 9, 1, TaskKind::Player);
  s.add(false, 9, 0, TaskKind::Player);
  remove_tasks_of_kind(s.world, TaskKind::screen_effect(1));
  EXPECT_EQ(s.teardowns, (L{"calc fx1/0", "draw fx1/0"}));
  // The payload matters for screen effects but not for other kinds: 77 matches no registered
  // player task's payload, yet both player entries go. Calc is torn down first although the draw
  // entry was registered earlier.
  remove_tasks_of_kind(s.world, TaskKind(TaskKind::Player, 77));
  EXPECT_EQ(s.teardowns, (L{"calc fx1/0", "draw fx1/0", "calc 6/0", "draw 6/1"}));
  EXPECT_EQ(s.world.state.calc_tasks.size(), 1u);
  EXPECT_EQ(s.world.state.draw_tasks.size(), 1u);
}

TEST(Scheduler, TeardownThatRemovesMoreIsDrainedInTheSameCall) {
  Scripted s;
  s.add(false, 1, 0, TaskKind::GameManager);
  s.add(false, 9, 0, TaskKind::Player);
  s.world.dispatch.set_every(&TaskRow::teardown, [&](World& w, TaskKind k, bool, std::uint8_t) {
    s.teardowns.push_back(Scripted::name(k));
    // This call is nested inside the teardown of the outer removal. The name is logged before it,
    // so the outer kind comes first in the record, and the player's teardown must not be left for
    // a later call.
    if (k.tag == TaskKind::GameManager) remove_tasks_of_kind(w, TaskKind::Player);
  });
  remove_tasks_of_kind(s.world, TaskKind::GameManager);
  EXPECT_EQ(s.teardowns, (L{"4", "6"}));
  EXPECT_TRUE(s.world.state.calc_tasks.empty());
  EXPECT_TRUE(s.world.state.removed_tasks.empty());
}

TEST(ScreenEffects, CollectionFillsFreeSlotsThenAppends) {
  EffectManager fx;
  fx.screen_effects.resize(3);
  fx.screen_effects[0].state = 0;
  fx.screen_effects[1].state = kScreenEffectFree;
  fx.screen_effects[2].state = 1;
  fx.pending_screen_effects = {ScreenEffect{.param0 = 5, .time_previous = 3}, ScreenEffect{.param0 = 6}};
  // Slot 0 is in use although its state is 0; being free is marked by kScreenEffectFree alone. The
  // first effect therefore takes slot 1 and the second, with no free slot left, is appended as
  // slot 3.
  EXPECT_EQ(collect_screen_effect_tasks(fx), (std::vector<std::uint32_t>{1, 3}));
  ASSERT_EQ(fx.screen_effects.size(), 4u);
  EXPECT_EQ(fx.screen_effects[1].param0, 5);
  // Collection resets the previous time, so the 3 set by the requester does not survive.
  EXPECT_EQ(fx.screen_effects[1].time_previous, -999);
  EXPECT_EQ(fx.screen_effects[3].param0, 6);
  EXPECT_TRUE(fx.pending_screen_effects.empty());
}

TEST(ScreenEffects, SlotIsFreedOnlyWhenBothTasksLeft) {
  World w;  // the game's own dispatch counts and releases screen-effect tasks
  w.state.effects.pending_screen_effects = {ScreenEffect{}, ScreenEffect{}};
  register_screen_effect_tasks(w);
  auto& slots = w.state.effects.screen_effects;
  EXPECT_EQ(slots[0].task_count, 2);
  // The calc task finishes first: the draw task keeps the slot.
  w.state.calc_tasks.erase(w.state.calc_tasks.begin());
  // Imitates by hand what a finished calc task leaves behind: the entry is off the list and a
  // record of it waits in removed_tasks until on_remove handles it. The first calc entry belongs
  // to slot 0, which was registered first.
  w.state.removed_tasks.push_back({TaskKind::screen_effect(0), false, 0});
  on_remove(w);
  EXPECT_EQ(slots[0].task_count, 1);
  EXPECT_EQ(slots[0].state, 0);
  remove_tasks_of_kind(w, TaskKind::screen_effect(0));
  EXPECT_EQ(slots[0].state, kScreenEffectFree);
  EXPECT_EQ(slots[1].state, 0);
  EXPECT_EQ(slots[1].task_count, 2);
  // Registering a task for a free slot counts nothing.
  ASSERT_TRUE(register_task(w, false, 3, 0, TaskKind::screen_effect(0)).ok());
  EXPECT_EQ(slots[0].task_count, 0);
}

}  // namespace
}  // namespace yvex_core

namespace yvex_core {
namespace {

TEST(HandOver, AnObjectStoredIntoATakenSlotMeanwhileIsDropped) {
  Box<std::string> slot(std::make_unique<std::string>("running"));
  const int r = run_taken(slot, "no object", [&](std::string& s) {
    EXPECT_FALSE(slot);  // taken out while the step runs
    slot.emplace("stored meanwhile");
    s += " and done";
    return 7;
  });
  EXPECT_EQ(r, 7);
  // The object taken out is put back after the step and replaces what was stored meanwhile, so a
  // step must change the object it was handed and not the slot. The step's own result is passed
  // through.
  EXPECT_EQ(*slot, "running and done");
  Box<std::string> empty;
  // The two helpers differ on an empty slot: run_taken panics, while setup_taken answers success
  // without calling its step.
  EXPECT_THROW(run_taken(empty, "no object", [](std::string&) { return 0; }), yvex::Panic);
  EXPECT_TRUE(setup_taken(empty, nullptr, [](std::string&) -> yvex::Result<void, yvex::Error> {
                return yvex::err(yvex::Error("not reached"));
              }).ok());
}

TEST(HandOver, TheSysLendsOnlyWhatIsAskedAndPresent) {
  World w;
  w.state.player.emplace();
  w.state.stage.emplace();
  // A pointer is null for either of two reasons, the mask left the object out (player) or the
  // World has none (bullets), and the accessors panic for both.
  Sys sys = lend_sys(w, sys_lend::kAll & ~sys_lend::kPlayer);
  EXPECT_EQ(sys.player, nullptr);
  EXPECT_EQ(sys.stage, w.state.stage.get());
  EXPECT_EQ(sys.bullets, nullptr);  // none in the World
  // The counter is the World's own and not a copy, so a write through the Sys reaches the World.
  EXPECT_EQ(&sys.counter_a, &w.state.counter_a);
  EXPECT_THROW(sys_player(sys), yvex::Panic);
  EXPECT_THROW(sys_bullets(sys), yvex::Panic);
  EXPECT_EQ(&sys_stage(sys), w.state.stage.get());
}

TEST(HandOver, TheGameManagersDrawStopsThePassUnlessAGameIsOnScreen) {
  World w;
  // Each check builds on the state left by the ones before it, so their order matters. With
  // scene_request 2, flag 0x20 alone stops the pass, adding 0x40 (0x60) lets it go on, and a hold
  // bit stops it again.
  const auto draw = [&] { return draw_task(w, TaskKind::GameManager, 0); };
  EXPECT_EQ(draw(), TaskResult::Stop);  // the title
  w.state.scene_request = 2;
  EXPECT_EQ(draw(), TaskResult::Next);
  w.state.game_flags = 0x20;
  EXPECT_EQ(draw(), TaskResult::Stop);
  w.state.game_flags = 0x60;
  EXPECT_EQ(draw(), TaskResult::Next);
  w.state.draw_hold_bits = 1;
  EXPECT_EQ(draw(), TaskResult::Stop);
  // The same World with its hold bit still set does not stop the replay task, so the gate belongs
  // to the game manager's draw.
  EXPECT_EQ(draw_task(w, TaskKind::Replay, 0), TaskResult::Next);
}

}  // namespace
}  // namespace yvex_core
