#pragma once
// The key tests the scene screens share (result, music room, ending).
#include <cstdint>

#include "yvex_core/game.hpp"

namespace yvex_core::scene_input {

inline std::uint16_t held(const World& w) { return w.state.input.held_keys; }
inline std::uint16_t before(const World& w) { return w.state.input.previous_held_keys; }
// Down now and not down in the previous frame.
inline bool pressed(const World& w, std::uint16_t mask) { return (held(w) & mask) != 0 && (before(w) & mask) == 0; }
// Newly pressed, or held while the repeat pulse is set.
inline bool moving(const World& w, std::uint16_t mask) {
  return (held(w) & mask) != 0 && ((before(w) & mask) == 0 || w.state.input.repeat_pulse);
}
// Shot or enter; bomb or pause.
inline constexpr std::uint16_t kConfirm = keys::kShot | keys::kEnter;
inline constexpr std::uint16_t kCancel = keys::kBomb | keys::kPause;
inline bool confirm(const World& w) { return pressed(w, kConfirm); }
inline bool cancel(const World& w) { return pressed(w, kCancel); }
// The masked keys changed and some are down (the music room's play and leave).
inline bool changed_down(const World& w, std::uint16_t mask) {
  return (held(w) & mask) != 0 && (held(w) & mask) != (before(w) & mask);
}

}  // namespace yvex_core::scene_input
