// One logic frame: the calc pass, or the unlock notices while any are queued or shown.
#include "frame.hpp"
#include "yvex/log.hpp"
#include "yvex_core/game.hpp"

namespace yvex_core {

namespace {
constexpr std::int32_t kNoticeLength = 6000;
constexpr std::int32_t kSkipFirst = 180;
constexpr std::int32_t kSkipLast = 5979;
constexpr std::int32_t kSkipTarget = 5980;
constexpr std::uint16_t kSkipKeys = 0x1003;
constexpr std::uint32_t kSkipSound = 10;

StepResult normal_step(World& w) {
  const std::uint8_t r = run_task_list(w, false);
  // The speed-restored flag lasts for the calc pass that set it: left set, every held sprite
  // clock would lose a frame in every later frame.
  w.state.anm_manager.extra_step = 0;
  flush_sound(w);
  register_screen_effect_tasks(w);
  w.state.frame_counter += 1;
  return static_cast<StepResult>(r);
}

StepResult notice_stepped_frame(World& w) {
  auto& s = w.state;
  const InputState frame = w.host ? w.host->read_input() : InputState{};
  s.input.raw_keys = frame.keys;
  s.input.stick_x = frame.stick_x;
  s.input.stick_y = frame.stick_y;
  s.input.buttons = frame.buttons;
  s.input.pad_keys = map_pad_input(s.config, frame, s.input.focus_hold);
  s.input.held_keys = static_cast<std::uint16_t>(s.input.pad_keys | s.input.raw_keys);
  s.notice_frame = s.notice_counter;
  const std::uint16_t held = s.input.held_keys & kSkipKeys;
  if (held != (s.notice_start_keys & kSkipKeys) && held != 0 && s.notice_counter >= kSkipFirst &&
      s.notice_counter <= kSkipLast) {
    queue_sound_effect(s.se_requests, kSkipSound, 0);
    s.notice_counter = kSkipTarget;
  }
  s.notice_counter += 1;
  flush_sound(w);
  s.frame_counter += 1;
  return StepResult::Continue;
}

// Loads the next queued notice; false when it could not be shown.
bool start_notice(World& w, const char* name) {
  auto& s = w.state;
  if (!w.content.game_data) {
    YVEX_LOG(Warn, "yvex_core::menu", "{}: no game data", name);
    return false;
  }
  auto file = load_data_file(*w.content.game_data, w.content.mounted_pack.get(), name);
  if (!file.ok()) {
    YVEX_LOG(Warn, "yvex_core::menu", "{}: {}", name, file.error());
    return false;
  }
  auto slot = register_notice_texture(w, name, file.value());
  if (!slot.ok()) {
    YVEX_LOG(Warn, "yvex_core::menu", "{}: {}", name, slot.error());
    return false;
  }
  s.notice_mode = 1;
  s.notice_slot = slot.value();
  s.notice_counter = 0;
  return true;
}
}  // namespace

StepResult world_step(World& w) {
  auto& s = w.state;
  s.anm_manager.vm_runs = 0;
  if (s.notice_mode == 0 && s.notice_queue.empty()) return normal_step(w);
  for (;;) {
    if (s.notice_mode == 1) {
      if (s.notice_counter < kNoticeLength) return notice_stepped_frame(w);
      free_notice_texture(w, s.notice_slot);
      s.notice_mode = 0;
      continue;
    }
    if (s.notice_queue.empty()) return normal_step(w);
    const char* name = s.notice_queue.front();
    s.notice_queue.pop_front();
    (void)start_notice(w, name);
  }
}

}  // namespace yvex_core
