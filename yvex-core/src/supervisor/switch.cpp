// The scene-switch table: which steps take the game from one scene to the next.
#include <memory>

#include "switch.hpp"
#include "yvex/log.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/supervisor.hpp"

namespace yvex_core {

namespace {

using Answer = yvex::Result<void, yvex::Error>;

// The old tasks are torn down before the scene box is replaced, and the new object and its kind
// are in place before register_task, which runs the setup of the Scene row at once. An error from
// either registration returns before sup.scene_tasks is set.
template <class T>
Answer install_scene(Supervisor& sup, World& w, SceneKind kind, T object, std::uint16_t calc_priority,
                     std::uint16_t draw_priority) {
  teardown_scene_tasks(sup, w);
  w.state.scene = Box<T>(std::make_unique<T>(std::move(object)));
  w.state.scene_kind = kind;
  const TaskKind task(TaskKind::Scene);
  YVEX_CHECK(register_task(w, false, calc_priority, 0, task));
  YVEX_CHECK(register_task(w, true, draw_priority, 0, task));
  sup.scene_tasks = task;
  return {};
}

// The title, with or without saving the replay of the game that ends.
Answer to_title(Supervisor& sup, World& w, std::int32_t from, bool save_replay) {
  teardown_scene_tasks(sup, w);
  if (save_replay) save_replay_on_exit(w);
  clear_replay_record(w);
  return enter_title_scene(sup, w, from);
}

// The next part of a game, or the same game again: the game's own request becomes the game.
Answer next_game_part(Supervisor& sup, World& w) {
  teardown_scene_tasks(sup, w);
  w.state.new_game = false;
  YVEX_CHECK(enter_game_scene(sup, w));
  // Reached only when enter_game_scene succeeded; its error returns before the request is written.
  w.state.scene_request = scene::kGame;
  return {};
}

}  // namespace

// The rules are tried from top to bottom and the first match wins, so a special pair has to stand
// above the general rule that also covers it. Music room to title, for instance, must come before
// the rule for kTitle, or the texture slot would not be renewed.
Answer switch_scene(Supervisor& sup, World& w, std::int32_t from, std::int32_t to) {
  using namespace scene;
  if (from == kLogo && to == kGame) return enter_game_scene(sup, w);
  // kGame was taken by the rule above and kEnding falls through to its own rule further down;
  // every other target leads from the logo to the title.
  if (from == kLogo && to != kEnding) return to_title(sup, w, kLogo, false);
  if (from == kMusicRoom && to == kTitle) {
    renew_scene_texture_slot(sup, w);
    return to_title(sup, w, kMusicRoom, false);
  }
  // The replay is saved only when the game or the result screen is left for the title.
  if (to == kTitle) return to_title(sup, w, from, from == kGame || from == kResult);
  if (from == kTitle && to == kGame) {
    teardown_scene_tasks(sup, w);
    return enter_game_scene(sup, w);
  }
  if (from == kGame && to == kNextPart) return next_game_part(sup, w);
  if (to == kRecords || to == kResult) {
    return install_scene(sup, w, SceneKind::Result, new_result_scene(to == kResult), 16, 18);
  }
  if (to == kTitleAfterReplay) return to_title(sup, w, from, true);
  if (to == kMusicRoom) {
    teardown_scene_tasks(sup, w);
    YVEX_CHECK(enter_music_room_scene(w, new_music_room_state()));
    sup.scene_tasks = TaskKind(TaskKind::Scene);
    return {};
  }
  if (to == kEnding) return install_scene(sup, w, SceneKind::Ending, new_ending_scene(), 5, 4);
  if (from == kGame && to == kRestart) return restart_game_scene(sup, w);
  if (from == kGame && to == kGameAgain) {
    // Set before the game scene is entered again; this flag is the only difference from the
    // kNextPart switch.
    w.state.music_kept = true;
    return next_game_part(sup, w);
  }
  YVEX_LOG(Warn, "yvex_core::supervisor", "unhandled scene switch {} -> {}", from, to);
  return {};
}

}  // namespace yvex_core
