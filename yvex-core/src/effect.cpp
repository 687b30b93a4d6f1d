/*
 * Moves the queued screen effects into free slots of the manager's list, adding slots when none is
 * free, and returns the slot indices in queue order.
 */
#include "yvex_core/effect.hpp"

#include <algorithm>

namespace yvex_core {

std::vector<std::uint32_t> collect_screen_effect_tasks(EffectManager& effects) {
  std::vector<ScreenEffect> pending = std::move(effects.pending_screen_effects);
  effects.pending_screen_effects.clear();
  std::vector<std::uint32_t> indices;
  indices.reserve(pending.size());
  auto& slots = effects.screen_effects;
  for (auto& e : pending) {
    auto it = std::find_if(slots.begin(), slots.end(), [](const ScreenEffect& s) { return s.state == kScreenEffectFree; });
    if (it == slots.end()) {
      slots.push_back(ScreenEffect{});
      slots.back().state = kScreenEffectFree;
      // push_back may move the list and invalidate `it`, so it is taken again from the new end.
      it = slots.end() - 1;
    }
    *it = e;
    it->time_previous = -999;
    it->time_fraction = 0;
    it->time_current = 0;
    indices.push_back(static_cast<std::uint32_t>(it - slots.begin()));
  }
  return indices;
}

}  // namespace yvex_core
