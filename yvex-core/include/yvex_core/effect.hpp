#pragma once
// The effect manager: effect records and the screen-effect slots whose tasks the scheduler runs.
#include <cstdint>
#include <vector>

namespace yvex_core {

// One full-screen or play-field overlay (fade, flash, dimming) or camera shake.
struct ScreenEffect {
  std::int32_t param0 = 0;
  std::int32_t param1 = 0;
  std::int32_t param2 = 0;
  std::int32_t param3 = 0;
  float alpha = 0;
  std::int32_t time_previous = -999;
  float time_fraction = 0;
  std::int32_t time_current = 0;
  std::uint16_t draw_priority = 21;
  std::uint8_t kind = 0;
  std::uint8_t task_count = 0;
  std::uint8_t phase = 0;
  std::uint8_t await_release = 0;
  // 0 running, 1 finished, 2 free slot.
  std::uint8_t state = 0;
  std::uint8_t spare = 0;
  bool operator==(const ScreenEffect&) const = default;
};

inline constexpr std::uint8_t kScreenEffectFree = 2;

// The effect records arrive with the play-field subsystem; the screen-effect lists are here
// because the scheduler registers their tasks.
struct EffectManager {
  // Running, finished and free entries; a screen-effect task's payload indexes this list.
  std::vector<ScreenEffect> screen_effects;
  // Entries added since the last collection, not yet running.
  std::vector<ScreenEffect> pending_screen_effects;
  bool operator==(const EffectManager&) const = default;
};

// Places the pending screen effects into free slots (appending slots when none is free) and
// answers their indices in the order in which they were added.
std::vector<std::uint32_t> collect_screen_effect_tasks(EffectManager& effects);

}  // namespace yvex_core
