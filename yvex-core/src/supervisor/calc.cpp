// One frame of the supervisor: sprite globals, the music fade, input and key repeat, the logo
// and loading pictures, scripted fades, and the scene switch.
#include <fmt/format.h>

#include "switch.hpp"
#include "yvex/log.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/supervisor.hpp"

namespace yvex_core {

namespace {

constexpr const char* kTarget = "yvex_core::supervisor";

// The start-up logo stays this many frames before the title, unless the frame history says otherwise.
constexpr std::uint32_t kLogoFrames = 14;

void reset_sprite_globals(World& w) {
  AnmManager& anm = w.state.anm_manager;
  anm.draw_offset = {0, 0};
  anm.global_colour = 0x80808080;
  anm.colour_modulation = 0;
}

void run_sprites(Supervisor& sup, World& w) {
  for (AnmVm& vm : sup.sprites) run_anm_vm(vm, w.state.anm_manager, w.state.rng);
}

void update_fps_text(Supervisor& sup, const WorldState& s) {
  const bool playback = (s.game_flags & 0x4u) != 0 && (s.game_flags & 0x8u) != 0;
  if (s.game_flow.stage_transition == 0 && s.current_scene == scene::kGame && playback) {
    const std::uint32_t n = sup.fps_counter++;
    if (n % 30 == 2) sup.fps_text = fmt::format("{:2}", s.game_flow.fps_byte);
  } else {
    sup.fps_counter = 0;
  }
}

void handle_picture_requests(Supervisor& sup, World& w) {
  WorldState& s = w.state;
  if (s.loading_request != 0) {
    s.loading_request = 0;
    release_supervisor_texture(sup, w);
    show_loading_sprites(sup, w, 500.0f, 440.0f);
    run_sprites(sup, w);
  }
  if (sup.logo_requested) {
    sup.logo_requested = false;
    renew_scene_texture_slot(sup, w);
  }
  if (sup.loading_shown) {
    if (s.game_flow.stage_transition == 0) {
      sup.loading_shown = false;
      sup.sprites.clear();
      release_supervisor_texture(sup, w);
    } else if (s.game_flow.transition_step == 1) {
      for (AnmVm& vm : sup.sprites) vm.pending_interrupt = 2;
    }
  }
}

// The frame history's next fade mark has come: the fade-out starts now.
bool fade_mark_reached(World& w) {
  auto& h = w.state.score_record.frame_history;
  if (!h || h->queue64.empty()) return false;
  if (static_cast<std::int64_t>(h->running_index) < static_cast<std::int64_t>(h->queue64.front())) return false;
  h->queue64.pop_front();
  return true;
}

bool fade_marks_pending(const World& w) {
  const auto& h = w.state.score_record.frame_history;
  return h && !h->queue64.empty();
}

void scripted_fade(Supervisor& sup, World& w) {
  if (w.state.fade_out_countdown == 0 || !fade_mark_reached(w)) return;
  w.state.fade_out_countdown = 0;
  start_scene_fade_out(sup, w);
}

void countdowns(Supervisor& sup, World& w) {
  WorldState& s = w.state;
  if (s.countdown > 0) s.countdown -= 1;
  if (s.fade_out_countdown == 0) return;
  if (fade_marks_pending(w)) {
    scripted_fade(sup, w);
    return;
  }
  s.fade_out_countdown -= 1;
  if (s.fade_out_countdown == 0) start_scene_fade_out(sup, w);
}

// The start-up logo's wait; false while the title must still wait.
bool logo_wait_over(Supervisor& sup, World& w) {
  WorldState& s = w.state;
  if (s.current_scene != scene::kLogo || !sup.texture_held) return true;
  sup.logo_frames += 1;
  const auto& h = s.score_record.frame_history;
  const std::uint32_t limit = h ? h->value : kLogoFrames;
  if (s.scene_request == scene::kTitle) {
    if (sup.logo_frames < limit) return false;
    s.previous_scene = scene::kLogo;
  } else {
    start_scene_fade_out(sup, w);
    sup.sprites.clear();
  }
  return true;
}

// The first scene of the start options (a stage, an ending, a replay) could not be built.
// The return to the title builds a supervisor that would ask for it again, fail again and
// never reach the title: those options are dropped so that the title follows.
void drop_first_scene_options(World& w) {
  SessionOptions& o = w.session_options;
  if (!o.stage && !o.ending && !o.replay) return;
  YVEX_LOG(Warn, kTarget, "the start options' first scene could not be built; the title follows");
  o.stage.reset();
  o.ending.reset();
  o.replay.reset();
}

}  // namespace

void read_supervisor_input(Supervisor& sup, World& w) {
  InputMembers& in = w.state.input;
  if (sup.input_script) {
    const auto& script = *sup.input_script;
    in.raw_keys = sup.input_frames < script.size() ? script[sup.input_frames] : 0;
  } else {
    const InputState frame = w.host ? w.host->read_input() : InputState{};
    in.raw_keys = frame.keys;
    in.stick_x = frame.stick_x;
    in.stick_y = frame.stick_y;
    in.buttons = frame.buttons;
    in.pad_keys = map_pad_input(w.state.config, frame, in.focus_hold);
  }
  sup.input_frames += 1;
  if (w.state.game_flow.slowdown_frame != 0) {
    in.held_keys |= in.raw_keys;
    return;
  }
  in.previous_held_keys = in.held_keys;
  in.held_keys = static_cast<std::uint16_t>(in.pad_keys | in.raw_keys);
  in.repeat_pulse = false;
  if (in.held_keys != in.previous_held_keys) {
    in.repeat_counter = 0;
    return;
  }
  std::uint32_t c = in.repeat_counter;
  if (c >= 30) {
    in.repeat_pulse = c % 8 == 0;
    if (c >= 38) c = 30;
  }
  in.repeat_counter = c + 1;
}

TaskResult supervisor_calc(Supervisor& sup, World& w) {
  WorldState& s = w.state;
  reset_sprite_globals(w);
  step_music_fade(s.sound);
  read_supervisor_input(sup, w);
  update_fps_text(sup, s);
  handle_picture_requests(sup, w);
  scripted_fade(sup, w);
  if (!(sup.input_frames < 3 && s.scene_request == scene::kTitle)) run_sprites(sup, w);
  if (!logo_wait_over(sup, w)) return TaskResult::Next;

  TaskResult result = TaskResult::Next;
  std::optional<yvex::Error> failure;
  if (s.current_scene != s.scene_request) {
    s.previous_scene = s.current_scene;
    if (s.scene_request == scene::kQuit) {
      result = TaskResult::Quit;
    } else {
      YVEX_LOG(Info, kTarget, "scene {} -> {} (calc {})", s.current_scene, s.scene_request, s.frame_counter);
      const std::int32_t asked = s.scene_request;
      // A new scene sees every key as newly pressed; the next stage of the same game does not,
      // or a shot key held through the stage's end would end its tally at once, and neither
      // does the result with the name entry that follows a game, or the shot key held through
      // the game's end would type the name or end it.
      const bool keys_stay_held =
          (s.current_scene == scene::kGame && asked == scene::kNextPart) || asked == scene::kResult;
      auto switched = switch_scene(sup, w, s.current_scene, s.scene_request);
      if (switched.ok()) {
        if (keys_stay_held) {
          s.input.previous_held_keys = s.input.held_keys;
        } else {
          s.input.held_keys = 0;
          s.input.previous_held_keys = 0;
        }
        w.switched_for = asked;
        w.scene_switches += 1;
        s.current_scene = s.scene_request;
      } else {
        failure = std::move(switched).error();
      }
    }
  }
  countdowns(sup, w);
  if (failure) {
    YVEX_LOG(Error, kTarget, "scene switch failed: {:#}", *failure);
    if (s.current_scene == scene::kLogo) {
      // From the logo every request but the game and the ending builds the title.
      const bool title = s.scene_request != scene::kGame && s.scene_request != scene::kEnding;
      if (title) w.title_failure = std::move(*failure).context("the title screen could not be built");
      drop_first_scene_options(w);
    }
    return TaskResult::ToTitle;
  }
  return result;
}

}  // namespace yvex_core
