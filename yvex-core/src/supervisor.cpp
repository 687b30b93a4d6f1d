/*
 * Stores the supervisor before registering its tasks, because the set-up run at registration takes
 * it.
 */
#include "yvex_core/supervisor.hpp"

#include "yvex_core/game.hpp"

namespace yvex_core {

yvex::Result<void, yvex::Error> new_supervisor(World& world) {
  world.state.supervisor.emplace();
  const TaskKind kind(TaskKind::Supervisor);
  YVEX_CHECK(register_task(world, false, 0, 0, kind));
  // The value passed to draw equals p: 0 draws the prompt, 16 the status.
  for (std::uint16_t p : {0, 2, 16}) YVEX_CHECK(register_task(world, true, p, static_cast<std::uint8_t>(p), kind));
  return {};
}

}  // namespace yvex_core
