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

TaskRow replay_task_row() {
  TaskRow r;
  r.draw = [](World&, TaskKind, std::uint8_t) { return TaskResult::Next; };
  return r;
}


}  // namespace yvex_core
