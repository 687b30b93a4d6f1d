// Stand-ins for functions of other parts of the game flow that the result, ending and music
// room screens call; each is replaced by its owner's definition.
#include "yvex_core/game.hpp"
#include "yvex_core/replay.hpp"

namespace yvex_core {

void write_replay_file(World&, std::uint64_t, const std::array<std::uint8_t, 8>&) {}

}  // namespace yvex_core
