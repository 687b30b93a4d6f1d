// Stand-ins for functions another part of the program provides.
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"

namespace yvex_core {

yvex::Result<ReplayObject, yvex::Error> new_replay_object(World&, bool, const PlayerStageStart&) {
  return ReplayObject{};
}

}  // namespace yvex_core
