// The rows of the dispatch table whose kinds have no module of their own yet.
#include "yvex/fatal.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

TaskRow supervisor_task_row() {
  TaskRow r;
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    run_taken(w.state.supervisor, "no supervisor", [&](Supervisor&) {
      read_frame_input(w);
      return 0;
    });
    return TaskResult::Next;
  };
  return r;
}

// Waits for the scene screens.
TaskRow scene_task_row() { return {}; }

TaskRow game_manager_task_row() {
  TaskRow r;
  // Nothing of the play field is drawn unless a game is on screen and not held.
  r.draw = [](World& w, TaskKind, std::uint8_t) {
    const WorldState& s = w.state;
    if (s.scene_request != 2) return TaskResult::Stop;
    if ((s.game_flags & 0x20u) != 0 && (s.game_flags & 0x40u) == 0) return TaskResult::Stop;
    if (s.draw_hold != 0 || (s.draw_hold_bits & 1u) != 0) return TaskResult::Stop;
    return TaskResult::Next;
  };
  return r;
}


}  // namespace yvex_core
