#pragma once
// A booted World with the sprite files of the result, music room and ending scenes, the scene
// row that dispatches kind 1 to them, and injected keys.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "yvex_core/ending.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/musicroom.hpp"
#include "yvex_core/result.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/playfield.hpp"
#include "yvex_testkit/world.hpp"

namespace scene_kit {

using namespace yvex_core;

inline yvex_testkit::Bytes sprite_file(const std::string& name, std::size_t scripts, std::uint32_t sprites) {
  return yvex_testkit::sprite_script_file("data/" + name + ".png",
                                          std::vector<yvex_testkit::SpriteScriptShape>(scripts), sprites);
}

inline yvex_testkit::GameFolderOptions scene_files(std::vector<std::pair<std::string, yvex_testkit::Bytes>> extra = {}) {
  yvex_testkit::GameFolderOptions o;
  o.data_files.emplace_back("result00.anm", sprite_file("result00", 72, 16));
  o.data_files.emplace_back("resulttext.anm", sprite_file("resulttext", 4, 16));
  o.data_files.emplace_back("music00.anm", sprite_file("music00", 33, 16));
  o.data_files.emplace_back("staff01.anm", sprite_file("staff01", 8, 16));
  for (auto& f : extra) o.data_files.push_back(std::move(f));
  return o;
}

// The kind-1 row the supervisor installs, over the scene functions of this branch.
inline TaskRow scene_row() {
  TaskRow row;
  row.setup = [](World& w, TaskKind, bool is_draw) -> yvex::Result<void, yvex::Error> {
    switch (w.state.scene_kind) {
      case SceneKind::Result: return result_scene_setup(w, is_draw, 0);
      case SceneKind::Ending: return ending_scene_setup(w, is_draw, 0);
      case SceneKind::MusicRoom: return music_room_scene_setup(w, is_draw, 0);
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

struct SceneWorld {
  yvex_testkit::TestSession session;
  World w;

  explicit SceneWorld(std::vector<std::pair<std::string, yvex_testkit::Bytes>> extra = {})
      : session(yvex_testkit::test_session(scene_files(std::move(extra)))), w(session.boot()) {
    w.dispatch.row(TaskKind::Scene) = scene_row();
    // The text sprites of the scenes live in slot 0.
    if (!anm_slot(w.state.anm_manager, 0) && !load_world_anm_slot(w, 0, "text.anm").ok()) {
      yvex::fatal("scene kit: text.anm did not load");
    }
  }

  // This frame's keys; the previous frame's become the old ones.
  void press(std::uint16_t keys) {
    w.state.input.previous = w.state.input.combined;
    w.state.input.combined = keys;
  }

  void install_result(bool after_game) {
    w.state.scene = Box<ResultScene>(std::make_unique<ResultScene>(new_result_scene(after_game)));
    w.state.scene_kind = SceneKind::Result;
    auto r = register_task(w, false, 16, 0, TaskKind::Scene);
    if (!r.ok()) yvex::fatal("result set-up failed: " + r.error().display());
  }

  yvex::Result<void, yvex::Error> install_ending() {
    w.state.scene = Box<EndingScene>(std::make_unique<EndingScene>(new_ending_scene()));
    w.state.scene_kind = SceneKind::Ending;
    auto r = register_task(w, false, 5, 0, TaskKind::Scene);
    if (!r.ok()) return yvex::err(std::move(r).error());
    return {};
  }
};

}  // namespace scene_kit
