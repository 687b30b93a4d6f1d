#pragma once
// Shared by the result scene's sources.
#include <cstdint>
#include <string>

#include "yvex/fatal.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/result.hpp"

namespace yvex_core::result_detail {

inline constexpr const char* kTarget = "yvex_core::result";

// The pending interrupt of item k; an item the scene's files did not provide is a broken invariant.
inline AnmVm& item(ResultScene& s, std::size_t k) {
  if (k >= s.vms.size()) yvex::fatal("result scene: item index out of range");
  return s.vms[k];
}
inline void send(ResultScene& s, std::size_t k, std::int16_t n) { item(s, k).pending_interrupt = n; }
inline void send_all(ResultScene& s, std::int16_t n) {
  for (AnmVm& vm : s.vms) vm.pending_interrupt = n;
}
inline void send_range(ResultScene& s, std::size_t first, std::size_t count, std::int16_t n) {
  for (std::size_t k = first; k < first + count; ++k) send(s, k, n);
}
// A state change restarts the state's frame count and the menu.
inline void go(ResultScene& s, std::int32_t state) {
  s.state = state;
  s.frames_in_state = 0;
  s.menu_armed = 0;
  s.menu_frames = 0;
}
inline void sound(World& w, std::uint32_t id) { queue_sound_effect(w.state.se_requests, id, 0); }

// "mm/dd" of the host's local time.
std::string month_day(const LocalDateTime& t);
// The game's score in tens, within 0..999,999,999.
std::uint32_t clamped_game_score(const World& w);
// The last name becomes `name` and the word after it 0.
void store_last_name(World& w, const std::array<std::uint8_t, 8>& name);

// The steps of the individual parts.
void high_score_entry_step(ResultScene& s, World& w);
void replay_save_step(ResultScene& s, World& w);
void statistics_step(ResultScene& s, World& w);
void history_step(ResultScene& s, World& w);
void hidden_sequence_step(ResultScene& s, World& w);
void set_text_vm(World& w, AnmVm& vm, yvex_out::GameText text);

}  // namespace yvex_core::result_detail
