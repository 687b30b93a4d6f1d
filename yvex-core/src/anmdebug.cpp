// The developer ANM viewer.
#include "yvex_core/anmdebug.hpp"

#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

TaskRow anm_debug_task_row() { return {}; }

}  // namespace yvex_core
