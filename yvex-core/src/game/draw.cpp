// The frame's draw pass and its hand-over to the renderer, with the draw log of each frame.
#include "yvex_core/emit.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/hidden_frame.hpp"
#include "yvex_out/drawfmt.hpp"

namespace yvex_core {

namespace {

constexpr std::size_t kDrawIntervalByte = 35;
constexpr std::int32_t kNoticeFadeFrames = 20;
constexpr std::int32_t kNoticeFadeOutFrom = 5980;
constexpr std::int32_t kGameScene = 2;

void full_screen_viewport(yvex_out::DrawList& list) { yvex_out::push_cmd_viewport(list, 0, 0, 640, 480); }

// The two black frames after a return to the title.
void blank_frame(World& w) {
  w.state.blank_frames -= 1;
  w.draw_list.last_viewport = {0, 0, 640, 480};
  if (!w.emit) return;
  full_screen_viewport(w.draw_list);
  yvex_out::push_cmd(w.draw_list, yvex_out::DrawCmd{yvex_out::DrawCmd::Clear{vertex_colour(0xFF000000u)}});
}

// The unlock picture, faded in over its first 20 frames and out over its last 20.
void notice_frame(World& w) {
  auto& list = w.draw_list;
  list.last_viewport = {0, 0, 640, 480};
  if (!w.emit) return;
  full_screen_viewport(list);
  yvex_out::push_cmd_slot_at(list, w.state.notice_slot);
  const std::int32_t c = w.state.notice_counter;
  std::int32_t alpha = -1;
  if (c < kNoticeFadeFrames) alpha = (kNoticeFadeFrames - c) * 255 / kNoticeFadeFrames;
  if (c >= kNoticeFadeOutFrom) alpha = (c - kNoticeFadeOutFrom) * 255 / kNoticeFadeFrames;
  if (alpha < 0) return;
  // 639 × 479 rather than the whole screen, as the game draws it.
  yvex_out::push_cmd_solid_rect(list, 0, 0, 639, 479, static_cast<std::uint32_t>(alpha & 0xff) << 24);
}

// A game draws at the interval of its own run (a replay's recorded one): the draw steps
// change game state. The screens around it draw at the interval the configuration holds now;
// the run's record is not set before the first game and keeps a replay's after it.
std::int8_t draw_interval(const WorldState& s) {
  return static_cast<std::int8_t>(s.game_manager ? s.run_config[kDrawIntervalByte] : s.config.draw_interval);
}

// The draw list runs every call for the intervals 0 and 1, every second call for 2.
void task_frame(World& w) {
  auto& s = w.state;
  s.draw_skip = static_cast<std::int8_t>(s.draw_skip + 1);
  const std::int8_t interval = draw_interval(s);
  if (s.draw_skip < interval) return;
  (void)run_task_list(w, true);
  s.draw_skip = 0;
}

}  // namespace

void draw_world(World& world) {
  auto& s = world.state;
  if (s.blank_frames != 0 && s.current_scene == 0) {
    blank_frame(world);
  } else if (s.notice_mode != 0) {
    notice_frame(world);
  } else {
    task_frame(world);
  }
  if (world.draw_log) write_draw_log(world);
}

HiddenFrame begin_hidden_frame(World& world) {
  const HiddenFrame before{world.emit, world.draw_list.suppress};
  world.emit = false;
  world.draw_list.suppress = true;
  return before;
}

void end_hidden_frame(World& world, HiddenFrame before, StepResult step) {
  if (step == StepResult::Continue) draw_world(world);
  world.emit = before.emit;
  world.draw_list.suppress = before.suppress;
}

StepResult step_hidden_frame(World& world) {
  const HiddenFrame before = begin_hidden_frame(world);
  const StepResult r = world_step(world);
  end_hidden_frame(world, before, r);
  return r;
}

void submit_draw_list(World& world) {
  auto& list = world.draw_list;
  list.last_state = yvex_out::RenderState{};
  list.last_viewport = {0, 0, 640, 480};
  yvex_out::push_cmd(list, yvex_out::DrawCmd{yvex_out::DrawCmd::EndFrame{}});
  if (world.draw_sink) world.draw_sink->render_frame(list);
}

yvex_out::DrawFrameInfo draw_frame_info(const WorldState& s) {
  yvex_out::DrawFrameInfo info;
  const bool in_game = s.current_scene == kGameScene;
  info.scene = s.current_scene;
  info.game_frame = in_game ? s.game_frame : 0;
  info.game_flags = s.game_flags;
  info.stage_value = s.game_flow.demo_index;
  info.game_counter = s.game_flow.demo_frames;
  info.input_word = in_game ? static_cast<std::uint16_t>(s.play_keys) : s.input.held_keys;
  return info;
}

void write_draw_log(World& world) {
  // Rendering here draws the frame; the records come back only while capture is on.
  std::vector<yvex_out::DrawLogRecord> records;
  if (world.draw_sink) records = world.draw_sink->render_and_take_captures(world.draw_list);
  if (!world.draw_log) return;
  yvex_out::fmt_draw_frame(*world.draw_log, draw_frame_info(world.state), records);
}

}  // namespace yvex_core
