// The emit dispatch: each draw-task entry's commands come from its kind's emitter.
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

// Kinds without an emitter (the game manager and the replay task among them) emit nothing.
void emit_task(const World& world, TaskKind kind, std::uint8_t value, yvex_out::DrawList& list) {
  const auto& f = world.dispatch.row(kind).emit;
  if (f) f(world, kind, value, list);
}

}  // namespace yvex_core
