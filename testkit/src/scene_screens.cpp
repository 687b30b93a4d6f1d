/*
 * Supplies a task row that passes setup and teardown on to the result, ending or music room
 * screen, and a set of sprite files. Both callbacks read the world's scene kind when they are
 * called, so it has to stay the same between them for the matching teardown to run.
 */
#include "yvex_testkit/scene_screens.hpp"

#include <yvex_core/ending.hpp>
#include <yvex_core/game.hpp>
#include <yvex_core/musicroom.hpp>
#include <yvex_core/result.hpp>

#include "yvex_testkit/playfield.hpp"

namespace yvex_testkit {

using namespace yvex_core;

TaskRow scene_screens_row() {
  TaskRow row;
  row.setup = [](World& w, TaskKind, bool is_draw) -> yvex::Result<void, yvex::Error> {
    switch (w.state.scene_kind) {
      case SceneKind::Result: return result_scene_setup(w, is_draw, 0);
      case SceneKind::Ending: return ending_scene_setup(w, is_draw, 0);
      case SceneKind::MusicRoom: return music_room_scene_setup(w, is_draw, 0);
      // Other scene kinds succeed without setting anything up, and teardown ignores them likewise.
      default: return {};
    }
  };
  row.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t value) {
    switch (w.state.scene_kind) {
      case SceneKind::Result: result_scene_teardown(w, from_draw, value); break;
      case SceneKind::Ending: ending_scene_teardown(w, from_draw, value); break;
      case SceneKind::MusicRoom: music_room_scene_teardown(w, from_draw, value); break;
      default: break;
    }
  };
  return row;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> scene_screen_files() {
  // Each file gets the given number of default shapes: "staff01" with 8 becomes "staff01.anm",
  // naming "data/staff01.png" as its image.
  auto file = [](const std::string& name, std::size_t scripts) {
    return std::pair{name + ".anm",
                     sprite_script_file("data/" + name + ".png", std::vector<SpriteScriptShape>(scripts), 16)};
  };
  return {file("result00", 72), file("resulttext", 4), file("music00", 33), file("staff01", 8)};
}

}  // namespace yvex_testkit
