#pragma once
// A booted World with the sprite files of the result, music room and ending scenes, the scene
// row that dispatches kind 1 to them, and injected keys.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "yvex_core/ending.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/musicroom.hpp"
#include "yvex_core/result.hpp"
#include "yvex_core/task.hpp"
#include "yvex_testkit/scene_screens.hpp"
#include "yvex_testkit/world.hpp"

namespace scene_kit {

using namespace yvex_core;

// The scenes' files with `extra` added and the files named in `without` left out.
inline yvex_testkit::GameFolderOptions scene_files(std::vector<std::pair<std::string, yvex_testkit::Bytes>> extra = {},
                                                   const std::vector<std::string>& without = {}) {
  yvex_testkit::GameFolderOptions o;
  o.data_files = yvex_testkit::scene_screen_files();
  for (auto& f : extra) o.data_files.push_back(std::move(f));
  std::erase_if(o.data_files, [&](const auto& f) { return std::find(without.begin(), without.end(), f.first) != without.end(); });
  return o;
}

struct SceneWorld {
  yvex_testkit::TestSession session;
  World w;

  explicit SceneWorld(std::vector<std::pair<std::string, yvex_testkit::Bytes>> extra = {},
                      const std::vector<std::string>& without = {})
      : session(yvex_testkit::test_session(scene_files(std::move(extra), without))), w(session.boot()) {
    w.dispatch.row(TaskKind::Scene) = yvex_testkit::scene_screens_row();
    // The text sprites of the scenes live in slot 0.
    if (!anm_slot(w.state.anm_manager, 0) && !load_world_anm_slot(w, 0, "text.anm").ok()) {
      yvex::fatal("scene kit: text.anm did not load");
    }
  }

  // This frame's keys; the previous frame's become the old ones.
  void press(std::uint16_t keys) {
    w.state.input.previous_held_keys = w.state.input.held_keys;
    w.state.input.held_keys = keys;
  }

  yvex::Result<void, yvex::Error> try_install_result(bool after_game) {
    w.state.scene = Box<ResultScene>(std::make_unique<ResultScene>(new_result_scene(after_game)));
    w.state.scene_kind = SceneKind::Result;
    // The result is the current scene, so the supervisor switches nothing under the test.
    w.state.current_scene = w.state.scene_request = after_game ? 6 : 5;
    auto r = register_task(w, false, 16, 0, TaskKind::Scene);
    if (!r.ok()) return yvex::err(std::move(r).error());
    return {};
  }
  void install_result(bool after_game) {
    auto r = try_install_result(after_game);
    if (!r.ok()) yvex::fatal("result set-up failed: " + r.error().display());
  }

  yvex::Result<void, yvex::Error> install_ending() {
    w.state.scene = Box<EndingScene>(std::make_unique<EndingScene>(new_ending_scene()));
    w.state.scene_kind = SceneKind::Ending;
    w.state.current_scene = w.state.scene_request = 9;
    auto r = register_task(w, false, 5, 0, TaskKind::Scene);
    if (!r.ok()) return yvex::err(std::move(r).error());
    return {};
  }
};

}  // namespace scene_kit
