// The game's random generator, the pad mapping and the per-frame state digest.
#include <algorithm>
#include <bit>
#include <execinfo.h>

#include <cstdlib>

#include "yvex_core/game.hpp"

namespace yvex_core {

namespace {
// Walks at most 64 frames and starts at index 1, which leaves this function's own frame out.
// backtrace_symbols returns one malloc'd block holding all the strings, so a single free releases
// it; when it returns null each frame becomes "?" and the free does nothing.
std::string capture_stack() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 1; i < n; ++i) {
    out += names ? names[i] : "?";
    out += '\n';
  }
  std::free(names);
  return out;
}

// The cast drops the bits shifted past bit 15, which the right shift has already brought back in
// at the bottom: 0x8001 rotated by 2 gives 0x0006. n must lie in 0..16.
constexpr std::uint16_t rotl16(std::uint16_t v, unsigned n) {
  return static_cast<std::uint16_t>((v << n) | (v >> (16 - n)));
}

constexpr std::uint32_t kDemoFlag = 1u << 1;
}  // namespace

// Xor, subtraction modulo 65536 and rotation can each be undone, so no two states share a
// successor; rng_skip depends on that. State 0 goes to 0x9630, then 0x30DD, then 0xC374.
std::uint16_t rng_step(std::uint16_t state) {
  return rotl16(static_cast<std::uint16_t>((state ^ 0x9630u) - 0x6553u), 2);
}

// The number drawn is the new state itself. total_calls and the state both enter the snapshot, so
// one draw more or less shows up there.
std::uint16_t rng_next(GameRng& rng) {
  if (rng.trace) rng.trace->push_back(capture_stack());
  rng.state = rng_step(rng.state);
  rng.stage_calls += 1;
  rng.total_calls += 1;
  return rng.state;
}

// A trace needs one stack per draw, so tracing forces the slow loop whatever the count. Otherwise
// the shortcut starts above 65536 draws, the longest a cycle can be.
void rng_skip(GameRng& rng, std::uint64_t draws) {
  if (rng.trace || draws <= 0x10000) {
    for (std::uint64_t k = 0; k < draws; ++k) rng_next(rng);
    return;
  }
  // The step permutes the 16-bit states, so the state comes back after the length of its
  // cycle; the counters wrap as they would one draw at a time.
  std::uint64_t cycle = 1;
  for (std::uint16_t s = rng_step(rng.state); s != rng.state; s = rng_step(s)) ++cycle;
  // With a cycle of 1000, for example, 100500 draws leave 500 steps to make.
  for (std::uint64_t k = draws % cycle; k > 0; --k) rng.state = rng_step(rng.state);
  rng.stage_calls += static_cast<std::uint32_t>(draws);
  rng.total_calls += static_cast<std::uint32_t>(draws);
}

// The two draws are separate statements because the operands of one expression have no fixed
// order. Draws 0x1234 then 0x5678 give 0x12345678.
std::uint32_t rng_next_u32(GameRng& rng) {
  const std::uint32_t hi = rng_next(rng);
  const std::uint32_t lo = rng_next(rng);
  return hi << 16 | lo;
}

// The result lies strictly between 0 and 1. The low half is the step after the high half, so the
// extremes are 0x0000C374 and 0xFFFF11F0, and rounding to float does not lift the latter to 1.
float rng_next_unit(GameRng& rng) { return static_cast<float>(rng_next_u32(rng)) * 0x1p-32f; }

// Bit i of the result comes from entry i of the button table, and entry 0 also drives the
// automatic focus. focus_hold is the caller's counter and has to persist from frame to frame.
std::uint16_t map_pad_input(const GameConfig& map, const InputState& input, std::uint16_t& focus_hold) {
  std::uint16_t out = 0;
  bool shot_held = false;
  for (std::size_t i = 0; i < map.pad_buttons.size(); ++i) {
    const std::uint16_t b = map.pad_buttons[i];
    // An entry of 32 or more matches no button; the test also keeps the shift within the 32-bit
    // width.
    if (b < 32 && (input.buttons >> b & 1u)) {
      out |= static_cast<std::uint16_t>(1u << i);
      if (i == 0) shot_held = true;
    }
  }
  if (input.stick_x > map.dead_zone_x) {
    out |= keys::kRight;
  } else if (input.stick_x < -static_cast<std::int32_t>(map.dead_zone_x)) {
    out |= keys::kLeft;
  }
  if (input.stick_y > map.dead_zone_y) {
    out |= keys::kDown;
  } else if (input.stick_y < -static_cast<std::int32_t>(map.dead_zone_y)) {
    out |= keys::kUp;
  }
  if (!map.auto_focus) return out;
  const std::uint16_t c = focus_hold;
  if (shot_held) {
    // Holding shot from a count of 0 turns focus on in the tenth frame, when c is 9, and the count
    // stops at 20. On release, 20 drops to 10 with focus still on, and the next frame clears it.
    if (c >= 20) {
      out |= keys::kFocus;
    } else {
      focus_hold = static_cast<std::uint16_t>(c + 1);
      if (c >= 9) out |= keys::kFocus;
    }
  } else if (c <= 10) {
    focus_hold = 0;
  } else {
    focus_hold = static_cast<std::uint16_t>(c - 10);
    out |= keys::kFocus;
  }
  return out;
}

StateSnapshot take_state_snapshot(const WorldState& s) {
  StateSnapshot snap;
  auto& v = snap.values;
  v[0] = s.run_value0;
  v[1] = static_cast<std::uint64_t>(static_cast<std::int64_t>(s.run_value1));
  v[2] = s.input.held_keys;
  v[3] = s.rng.state;
  v[4] = s.rng.total_calls;
  // Values 5..15 are the player's while a game runs: position, state, score, graze total,
  // deaths, lives, bombs, frames played, gauge and point items. Value 16 is the bullet manager's fire
  // count; 17, 19 and 20 are the enemy manager's: slots in use, a card running, the boss slots.
  if (s.player && s.game_manager) {
    const Player& p = *s.player;
    // Floats are stored as bit patterns, so 1.0f becomes 0x3F800000 and even the smallest
    // difference shows. Signed values passed through wide are sign-extended: -1 fills all 64 bits.
    auto bits = [](float f) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f)); };
    auto wide = [](std::int64_t x) { return static_cast<std::uint64_t>(x); };
    v[5] = bits(p.position.x);
    v[6] = bits(p.position.y);
    v[7] = static_cast<std::uint8_t>(p.state);
    v[8] = p.score;
    v[9] = wide(p.graze_total);
    v[10] = wide(p.death_count);
    v[11] = bits(p.lives);
    v[12] = bits(p.bombs);
    v[13] = static_cast<std::uint32_t>(p.frames_played);
    v[14] = wide(p.gauge);
    v[15] = wide(p.point_items);
  }
  if (s.bullets) v[16] = s.bullets->fire_count;
  if (s.player && s.game_manager && s.enemies) {
    const EnemyManager& m = *s.enemies;
    v[17] = static_cast<std::uint64_t>(std::count_if(m.enemies.begin(), m.enemies.end(), [](const Box<Enemy>& e) {
      return (e->flags & enemy_flag::kInUse) != 0;
    }));
    v[19] = m.spell_card ? 1 : 0;
    // Slot i becomes bit i, so slots 0 and 2 occupied give 5. The or-ing needs the value to start
    // at zero.
    for (std::size_t i = 0; i < m.boss_slots.size(); ++i) v[20] |= (m.boss_slots[i] ? 1u : 0u) << i;
  }
  v[18] = static_cast<std::uint64_t>(static_cast<std::int64_t>(s.stage_value));
  v[21] = s.game_flags;
  return snap;
}

// Building an entry consumes the pending menu and game posts, so call it once per entry kept: a
// second call would report them as absent.
FrameHistoryEntry frame_history_entry(WorldState& s, std::int64_t word22) {
  const StateSnapshot snap = take_state_snapshot(s);
  const bool demo_game = s.current_scene == 2 && (s.game_flags & kDemoFlag);
  FrameHistoryEntry e;
  auto& w = e.words;
  w[0] = snap.values[0];
  w[1] = demo_game ? snap.values[1] : 0;
  for (std::size_t i = 2; i <= 21; ++i) w[i] = snap.values[i];
  w[22] = static_cast<std::uint64_t>(word22);
  w[25] = (s.score_record.frame_history ? s.score_record.frame_history->running_index : 0) + 1;
  w[26] = static_cast<std::uint64_t>(static_cast<std::int64_t>(s.current_scene));
  // All ones stands for "nothing posted" and, in word 35, for a frame outside a demo game.
  const auto minus1 = static_cast<std::uint64_t>(-1);
  w[28] = s.menu_post.posted ? static_cast<std::uint64_t>(static_cast<std::int64_t>(s.menu_post.a)) : minus1;
  w[29] = s.menu_post.posted ? static_cast<std::uint64_t>(static_cast<std::int64_t>(s.menu_post.b)) : minus1;
  w[30] = s.game_post.posted ? static_cast<std::uint64_t>(static_cast<std::int64_t>(s.game_post.a)) : minus1;
  s.menu_post.posted = false;
  s.game_post.posted = false;
  w[31] = s.history_bytes[0];
  w[32] = s.input.held_keys;
  w[33] = s.stage_index;
  w[34] = s.history_bytes[1];
  w[35] = demo_game ? s.history_bytes[2] : minus1;
  return e;
}

void append_frame_history(WorldState& s) {
  // Leaving before the entry is built keeps the posts pending when no history is being recorded.
  if (!s.score_record.frame_history) return;
  FrameHistoryEntry e = frame_history_entry(s, -1);
  s.score_record.frame_history->entries.push_back(e);
}

}  // namespace yvex_core
