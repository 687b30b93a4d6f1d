// The rows of task kinds 0 (the supervisor: its set-up at registration, its frame, its draw
// and emission) and 1 (the scene, dispatched to the screen the World holds).
#include "yvex/numeric.hpp"
#include "yvex_core/anmdebug.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/ending.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hud.hpp"
#include "yvex_core/menu.hpp"
#include "yvex_core/musicroom.hpp"
#include "yvex_core/replay.hpp"
#include "yvex_core/result.hpp"
#include "yvex_core/supervisor.hpp"

namespace yvex_core {

namespace {

using Answer = yvex::Result<void, yvex::Error>;

constexpr const char* kMissing = "no supervisor";

// A direct start at a stage: Extra plays on difficulty 4, any other stage on Normal, unless
// the options say otherwise.
void start_at_stage(WorldState& s, const SessionOptions& o) {
  const std::uint64_t stage = *o.stage;
  s.difficulty = o.rank ? *o.rank : (stage % 9 == 8 ? 4 : 1);
  s.shot_type = o.player ? *o.player : 0;
  s.stage_index = stage;
  // The unlock bits stay: they say what the session has already announced.
  s.game_flags &= replay_flag::kKept;
  s.new_game = true;
  s.scene_request = scene::kGame;
}

// What the session starts with once the supervisor stands: the ANM viewer, or the text
// manager and then a replay, an ending, a stage or the title.
Answer supervisor_setup(Supervisor& sup, World& w) {
  YVEX_CHECK(load_world_anm_slot(w, 0, "text.anm"));
  YVEX_CHECK(load_world_anm_slot(w, 2, "nowloading.anm"));
  YVEX_CHECK(show_title_logo(sup, w));
  // The steps below need the whole World, options included.
  const SessionOptions options = w.session_options;
  if (options.anm) return new_anm_debug_viewer(w, *options.anm);
  YVEX_CHECK(new_ascii_manager(w));
  if (options.replay) {
    // A replay that cannot be read, parsed or played ends the set-up, and so the start; one
    // with no stage to play starts nothing, and the title follows.
    YVEX_TRY(const bool started, run_startup_replay(w));
    if (!started) w.state.scene_request = scene::kTitle;
  } else if (options.ending) {
    request_ending_scene(w, options, *options.ending);
  } else if (options.stage) {
    start_at_stage(w.state, options);
  } else {
    w.state.scene_request = scene::kTitle;
  }
  return {};
}

ScreenText status_line(std::string text, float x, float y, std::uint32_t colour, float scale) {
  ScreenText t;
  t.text = std::move(text);
  t.x = x;
  t.y = y;
  t.colour = colour;
  t.scale_x = t.scale_y = scale;
  t.advance = 13.0f;
  t.layer = 1;
  return t;
}

// The replay's frame-rate text over the play field's corner.
void draw_status(const Supervisor& sup, WorldState& s) {
  const bool playback = (s.game_flags & 0x4u) != 0 && (s.game_flags & 0x8u) != 0;
  if (s.draw_hold != 0 || s.current_scene != scene::kGame || !playback) return;
  const std::uint32_t colour = s.alternate_colour != 0 ? 0xff4040ffu : 0xffd0ffffu;
  (void)push_screen_text(s.screen_texts, status_line(sup.fps_text, 384, 448, colour, 1.0f));
  s.prompt_colour = 0xffffffffu;
}

// The title's blinking "Press Shot Button", and the frame's remaining text lines.
void draw_prompt(Supervisor& sup, WorldState& s) {
  const std::uint32_t c = s.attract_counter;
  if (c < 2 || c + 1 < 5) {
    if (c >= 2) s.attract_counter = c + 1;
    sup.texts.clear();
    return;
  }
  s.attract_counter = c + 1;
  std::int32_t v;
  if (c + 1 >= 35) {
    v = yvex::wrap_sub(8192, yvex::wrap_mul(128, static_cast<std::int32_t>(c))) / 30;
  } else {
    // The product and the difference are 16-bit in the game.
    v = static_cast<std::int16_t>(static_cast<std::uint16_t>(128u * c - 512u)) / 30;
  }
  if (c + 1 > 64) s.attract_counter = 5;
  const std::uint32_t alpha = ~static_cast<std::uint32_t>(v) & 0xffu;
  s.prompt_colour = (s.prompt_colour & 0x00ffffffu) | (alpha << 24);
  (void)push_screen_text(s.screen_texts, status_line("Press Shot Button", 288, 454, s.prompt_colour, 0.5f));
  sup.texts = draw_ascii_texts(s.screen_texts, 2);
}

// The steps of one scene screen, by the World's scene kind.
struct SceneSteps {
  Answer (*setup)(World&, bool, std::uint8_t);
  TaskResult (*calc)(World&, std::uint8_t);
  TaskResult (*draw)(World&, std::uint8_t);
  void (*emit)(const World&, std::uint8_t, yvex_out::DrawList&);
  void (*teardown)(World&, bool, std::uint8_t);
};

constexpr SceneSteps kSceneSteps[] = {
    {title_scene_setup, title_scene_calc, title_scene_draw, emit_title_scene, title_scene_teardown},
    {result_scene_setup, result_scene_calc, result_scene_draw, emit_result_scene, result_scene_teardown},
    {ending_scene_setup, ending_scene_calc, ending_scene_draw, emit_ending_scene, ending_scene_teardown},
    {music_room_scene_setup, music_room_scene_calc, music_room_scene_draw, emit_music_room_scene,
     music_room_scene_teardown},
};

// Nothing for no scene.
const SceneSteps* scene_steps(SceneKind kind) {
  const auto k = static_cast<std::uint64_t>(kind);
  return k >= 1 && k <= std::size(kSceneSteps) ? &kSceneSteps[k - 1] : nullptr;
}

}  // namespace

TaskRow supervisor_task_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind, bool is_draw) -> Answer {
    return setup_taken(w.state.supervisor, kMissing, [&](Supervisor& sup) -> Answer {
      if (is_draw) return {};
      return supervisor_setup(sup, w);
    });
  };
  r.calc = [](World& w, TaskKind, std::uint8_t) {
    return run_taken(w.state.supervisor, kMissing, [&](Supervisor& sup) { return supervisor_calc(sup, w); });
  };
  r.draw = [](World& w, TaskKind, std::uint8_t value) {
    run_taken(w.state.supervisor, kMissing, [&](Supervisor& sup) {
      if (value == 16) draw_status(sup, w.state);
      if (value == 0) draw_prompt(sup, w.state);
    });
    return TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t value, yvex_out::DrawList& list) {
    emit_supervisor(w, value, list);
  };
  return r;
}

TaskRow scene_task_row() {
  TaskRow r;
  r.setup = [](World& w, TaskKind, bool is_draw) -> Answer {
    const SceneSteps* x = scene_steps(w.state.scene_kind);
    return x ? x->setup(w, is_draw, w.setup_value) : Answer{};
  };
  r.calc = [](World& w, TaskKind, std::uint8_t value) {
    const SceneSteps* x = scene_steps(w.state.scene_kind);
    return x ? x->calc(w, value) : TaskResult::Next;
  };
  r.draw = [](World& w, TaskKind, std::uint8_t value) {
    const SceneSteps* x = scene_steps(w.state.scene_kind);
    return x ? x->draw(w, value) : TaskResult::Next;
  };
  r.emit = [](const World& w, TaskKind, std::uint8_t value, yvex_out::DrawList& list) {
    if (const SceneSteps* x = scene_steps(w.state.scene_kind)) x->emit(w, value, list);
  };
  r.teardown = [](World& w, TaskKind, bool from_draw, std::uint8_t value) {
    if (const SceneSteps* x = scene_steps(w.state.scene_kind)) x->teardown(w, from_draw, value);
  };
  return r;
}

}  // namespace yvex_core
