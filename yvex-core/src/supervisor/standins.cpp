// Stand-ins for the functions of the game manager, the replays and the scene screens that the
// supervisor calls, until those modules arrive. Each does the least that keeps the flow going.
#include "yvex_core/ending.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/gamemgr.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/musicroom.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/result.hpp"

namespace yvex_core {

namespace {
yvex::Error not_built(const char* what) { return yvex::Error(std::string(what) + ": not built yet"); }
}  // namespace

#define YVEX_SCENE_STANDINS(x)                                                                      \
  yvex::Result<void, yvex::Error> x##_scene_setup(World&, bool, std::uint8_t) { return {}; }       \
  TaskResult x##_scene_calc(World&, std::uint8_t) { return TaskResult::Next; }                     \
  TaskResult x##_scene_draw(World&, std::uint8_t) { return TaskResult::Next; }                     \
  void emit_##x##_scene(const World&, std::uint8_t, yvex_out::DrawList&) {}                        \
  void x##_scene_teardown(World&, bool, std::uint8_t) {}
YVEX_SCENE_STANDINS(title)
#undef YVEX_SCENE_STANDINS


}  // namespace yvex_core
