// The rows of the dispatch table whose kinds have no module of their own yet.
#include "yvex/fatal.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

TaskRow replay_task_row() {
  TaskRow r;
  r.draw = [](World&, TaskKind, std::uint8_t) { return TaskResult::Next; };
  return r;
}


}  // namespace yvex_core
