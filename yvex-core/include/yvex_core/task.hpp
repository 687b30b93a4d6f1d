#pragma once
// The prioritised calc and draw task lists, their runner and the removal log.
#include <cstdint>
#include <functional>

#include "yvex/error.hpp"
#include "yvex/result.hpp"

namespace yvex_out {
struct DrawList;
}

namespace yvex_core {

struct World;

// Which object a task runs. Only ScreenEffect carries a payload (its slot index), and only for
// it does the payload take part in equality.
struct TaskKind {
  enum Tag : std::uint64_t {
    Supervisor = 0,
    Scene = 1,
    Ascii = 2,
    AnmDebug = 3,
    GameManager = 4,
    Replay = 5,
    Player = 6,
    Bullets = 7,
    Enemies = 8,
    Stage = 9,
    Hud = 10,
    Gui = 11,
    Effects = 12,
    ScreenEffect = 13,
  };
  Tag tag = Supervisor;
  std::uint64_t payload = 0;

  TaskKind() = default;
  constexpr TaskKind(Tag t, std::uint64_t p = 0) : tag(t), payload(t == ScreenEffect ? p : 0) {}
  static constexpr TaskKind screen_effect(std::uint64_t slot) { return {ScreenEffect, slot}; }

  friend constexpr bool operator==(const TaskKind& a, const TaskKind& b) {
    return a.tag == b.tag && (a.tag != ScreenEffect || a.payload == b.payload);
  }
};

struct TaskEntry {
  TaskKind kind;
  std::uint64_t serial = 0;
  std::uint16_t priority = 0;
  std::uint8_t value = 0;
  bool operator==(const TaskEntry&) const = default;
};

enum class TaskResult : std::uint8_t { Remove = 0, Next = 1, Again = 2, Stop = 3, Quit = 4, ToTitle = 5, Restart = 6 };

struct RemovedTask {
  TaskKind kind;
  bool from_draw = false;
  std::uint8_t value = 0;
  bool operator==(const RemovedTask&) const = default;
};

// The per-kind callbacks the scheduler runs. The game's own table is `game_task_dispatch`;
// the subsystems that own the objects fill in their kinds there.
struct TaskDispatch {
  // Set-up of a kind at registration, with the kind already on the running stack.
  std::function<yvex::Result<void, yvex::Error>(World&, TaskKind, bool is_draw)> on_register;
  std::function<TaskResult(World&, TaskKind, std::uint8_t value)> calc;
  std::function<TaskResult(World&, TaskKind, std::uint8_t value)> draw;
  // Writes the task's draw commands into the lent list.
  std::function<void(const World&, TaskKind, std::uint8_t value, yvex_out::DrawList&)> emit;
  // The kind's teardown after its entry left a list.
  std::function<void(World&, TaskKind, bool from_draw, std::uint8_t value)> teardown;
};

TaskDispatch game_task_dispatch();

// The entry is inserted even when the answer is an error.
yvex::Result<std::uint64_t, yvex::Error> register_task(World& world, bool is_draw, std::uint16_t priority,
                                                       std::uint8_t value, TaskKind kind);
// One pass over a list: 0 go on, 1 quit, 2 back to title.
std::uint8_t run_task_list(World& world, bool is_draw);
void register_screen_effect_tasks(World& world);
// Moves every entry of a kind (calc list first, then draw list) into the removal log, then
// tears down what can be.
void remove_tasks_of_kind(World& world, TaskKind kind);
// Drains the removal log, leaving the records whose kind is running for a later call.
void on_remove(World& world);
bool task_running(const World& world, TaskKind kind);

}  // namespace yvex_core
