/*
 * Keeps a calc list and a draw list of tasks in the world, sorted by priority, and calls the
 * dispatch row of each entry in turn. register_task runs a kind's setup and inserts the entry, and
 * run_task_list walks one list and lets the callback's result decide where to go on. Callbacks may
 * change the lists during the walk, so an entry is found again by its serial number. Removals are
 * logged, and on_remove runs a teardown once that kind is no longer on the stack of running tasks.
 */
#include "yvex_core/task.hpp"

#include <algorithm>

#include "yvex/fatal.hpp"
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

namespace {

std::vector<TaskEntry>& list_of(World& w, bool is_draw) { return is_draw ? w.state.draw_tasks : w.state.calc_tasks; }

// Positions shift when callbacks insert or remove entries; the serial stays with its entry. An
// empty result means that the entry is no longer in the list.
std::optional<std::size_t> find_serial(const std::vector<TaskEntry>& list, std::uint64_t serial) {
  for (std::size_t j = 0; j < list.size(); ++j) {
    if (list[j].serial == serial) return j;
  }
  return std::nullopt;
}

// Keeps the stack balanced whatever the callback does to it.
struct RunningGuard {
  World& w;
  RunningGuard(World& world, TaskKind kind) : w(world) { w.state.running_tasks.push_back(kind); }
  ~RunningGuard() {
    if (!w.state.running_tasks.empty()) w.state.running_tasks.pop_back();
  }
};

TaskResult run_callback(World& w, const TaskEntry& e, bool is_draw) {
  RunningGuard guard(w, e.kind);
  const TaskRow& row = w.dispatch.row(e.kind);
  if (!is_draw) return row.calc ? row.calc(w, e.kind, e.value) : TaskResult::Next;
  const TaskResult r = row.draw ? row.draw(w, e.kind, e.value) : TaskResult::Next;
  // Emission follows the draw callback, whatever that answered, and still counts as running for
  // the guard. The list is lent out for the call and has to be given back afterwards.
  if (w.emit && row.emit) {
    yvex_out::DrawList real = lend_draw_list(w);
    emit_task(w, e.kind, e.value, real);
    return_draw_list(w, std::move(real));
  }
  return r;
}

}  // namespace

// Searches the whole stack, so a kind also counts as running while a callback nested inside its
// own is being called.
bool task_running(const World& world, TaskKind kind) {
  const auto& r = world.state.running_tasks;
  return std::find(r.begin(), r.end(), kind) != r.end();
}

// The setup runs before the insertion, so it doesn't find the new entry in the list. The entry is
// inserted even when the setup fails, and the error is answered afterwards.
yvex::Result<std::uint64_t, yvex::Error> register_task(World& world, bool is_draw, std::uint16_t priority,
                                                       std::uint8_t value, TaskKind kind) {
  const std::uint64_t serial = world.state.task_serial++;
  yvex::Result<void, yvex::Error> setup;
  if (task_running(world, kind)) {
    setup = yvex::err(yvex::Error("task registered while its own callback is running"));
  } else if (const auto& f = world.dispatch.row(kind).setup) {
    RunningGuard guard(world, kind);
    // The setup callback has no value parameter, so the value reaches it through the world.
    world.setup_value = value;
    setup = f(world, kind, is_draw);
  }
  auto& list = list_of(world, is_draw);
  // Stops at the first higher priority, so equal priorities keep their order of registration: a
  // new 5 put into 3, 5, 8 lands between 5 and 8.
  auto at = std::find_if(list.begin(), list.end(), [&](const TaskEntry& e) { return e.priority > priority; });
  list.insert(at, TaskEntry{kind, serial, priority, value});
  if (!setup.ok()) return yvex::err(std::move(setup).error());
  return serial;
}

// Answers 0 at the end of the list or on Stop, 1 on Quit and 2 on ToTitle.
std::uint8_t run_task_list(World& world, bool is_draw) {
  std::size_t i = 0;
  for (;;) {
    auto& list = list_of(world, is_draw);
    if (i >= list.size()) return 0;
    // A copy, because the callback may change the list and leave a reference dangling. For the
    // same reason the list and the position are looked up again after the call.
    const TaskEntry e = list[i];
    const TaskResult r = run_callback(world, e, is_draw);
    on_remove(world);
    auto& now = list_of(world, is_draw);
    const auto j = find_serial(now, e.serial);
    switch (r) {
      case TaskResult::Remove:
        if (j) {
          now.erase(now.begin() + static_cast<std::ptrdiff_t>(*j));
          world.state.removed_tasks.push_back(RemovedTask{e.kind, is_draw, e.value});
          on_remove(world);
          i = *j;
        }
        break;
      case TaskResult::Next:
        // When the callback removed its own entry, j is empty and i stays, since the following
        // entry has moved up to that place.
        if (j) i = *j + 1;
        break;
      case TaskResult::Again:
        if (j) i = *j;
        break;
      case TaskResult::Stop:
        return 0;
      case TaskResult::Quit:
        return 1;
      case TaskResult::ToTitle:
        return 2;
      case TaskResult::Restart:
        // In the draw list Restart counts as Next. In the calc list it registers the screen
        // effects, adds a history entry if a history is kept, and starts again from the first task
        // within the same call.
        if (is_draw) {
          if (j) i = *j + 1;
          break;
        }
        register_screen_effect_tasks(world);
        if (auto& h = world.state.score_record.frame_history) {
          FrameHistoryEntry entry = frame_history_entry(world.state, 0);
          h->entries.push_back(entry);
          h->running_index += 1;
        }
        i = 0;
        break;
    }
  }
}

void register_screen_effect_tasks(World& world) {
  for (std::uint32_t k : collect_screen_effect_tasks(world.state.effects)) {
    const TaskKind kind = TaskKind::screen_effect(k);
    if (!register_task(world, false, 3, 0, kind).ok()) continue;
    // Read after the calc registration, which has already run the kind's setup. An index beyond
    // the slots or a free slot gives draw priority 0.
    const auto& slots = world.state.effects.screen_effects;
    const std::uint16_t p = k < slots.size() && slots[k].state != kScreenEffectFree ? slots[k].draw_priority : 0;
    (void)register_task(world, true, p, 0, kind);
  }
}

// Closes the gaps in place, which keeps the order of the remaining entries. The teardowns wait
// until both lists have been gone through.
void remove_tasks_of_kind(World& world, TaskKind kind) {
  for (bool is_draw : {false, true}) {
    auto& list = list_of(world, is_draw);
    auto keep = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->kind == kind) {
        world.state.removed_tasks.push_back(RemovedTask{it->kind, is_draw, it->value});
      } else {
        *keep++ = *it;
      }
    }
    list.erase(keep, list.end());
  }
  on_remove(world);
}

// An entry whose kind is still running stays in the log for a later call.
void on_remove(World& world) {
  auto& log = world.state.removed_tasks;
  std::size_t i = 0;
  while (i < log.size()) {
    if (task_running(world, log[i].kind)) {
      ++i;
      continue;
    }
    const RemovedTask r = log[i];
    // Taken out before its teardown runs, so that a nested on_remove can't run the same teardown
    // twice.
    log.erase(log.begin() + static_cast<std::ptrdiff_t>(i));
    {
      RunningGuard guard(world, r.kind);
      if (const auto& f = world.dispatch.row(r.kind).teardown) f(world, r.kind, r.from_draw, r.value);
    }
    // The teardown may have changed the log, so the scan starts again from the front.
    i = 0;
  }
}

// Points only to the parts named in the lend bits. The sys_ accessors below call yvex::fatal when
// the part they need is null.
Sys lend_sys(World& world, std::uint8_t lend) {
  WorldState& s = world.state;
  Sys sys{s.se_requests, s.effects, s.game_flags, s.rank,      s.popups,    s.hud_state,
          s.cross_quads, s.counter_a, s.countdown, s.gui_events, s.rng};
  if ((lend & sys_lend::kPlayer) != 0) sys.player = s.player.get();
  if ((lend & sys_lend::kBullets) != 0) sys.bullets = s.bullets.get();
  if ((lend & sys_lend::kStage) != 0) sys.stage = s.stage.get();
  if ((lend & sys_lend::kDialogue) != 0) sys.dialogue = s.dialogue.get();
  return sys;
}

Player& sys_player(Sys& sys) {
  if (!sys.player) yvex::fatal("no player in this Sys");
  return *sys.player;
}
BulletManager& sys_bullets(Sys& sys) {
  if (!sys.bullets) yvex::fatal("no bullet manager in this Sys");
  return *sys.bullets;
}
Stage& sys_stage(Sys& sys) {
  if (!sys.stage) yvex::fatal("no stage in this Sys");
  return *sys.stage;
}
DialogueRunner& sys_dialogue(Sys& sys) {
  if (!sys.dialogue) yvex::fatal("no dialogue runner in this Sys");
  return *sys.dialogue;
}

TaskDispatch game_task_dispatch() {
  TaskDispatch d;
  d.rows = {supervisor_task_row(), scene_task_row(),    ascii_task_row(),   anm_debug_task_row(),
            game_manager_task_row(), replay_task_row(), player_task_row(),  bullets_task_row(),
            enemies_task_row(),    stage_task_row(),    hud_task_row(),     gui_task_row(),
            effects_task_row(),    screen_effect_task_row()};
  return d;
}

// Calls the setup alone: unlike register_task it adds no entry, sets no setup_value and doesn't
// mark the kind as running.
yvex::Result<void, yvex::Error> on_register(World& world, TaskKind kind, bool is_draw) {
  const auto& f = world.dispatch.row(kind).setup;
  if (!f) return {};
  return f(world, kind, is_draw);
}

TaskResult calc_task(World& world, TaskKind kind, std::uint8_t value) {
  const auto& f = world.dispatch.row(kind).calc;
  return f ? f(world, kind, value) : TaskResult::Next;
}

TaskResult draw_task(World& world, TaskKind kind, std::uint8_t value) {
  const auto& f = world.dispatch.row(kind).draw;
  return f ? f(world, kind, value) : TaskResult::Next;
}

}  // namespace yvex_core
