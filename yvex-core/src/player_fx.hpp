#pragma once
// Small helpers shared by the player, its shots and its bombs: effects, sounds, draws and
// sprite interpolations started from code.
#include <cstdint>
#include <optional>

#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/anmvm.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core::pfx {

// Four draws whose values count only for the generator's position.
inline void draw4(GameRng& rng) {
  for (int i = 0; i < 4; ++i) rng_next(rng);
}

// (first × 65536 + second) × 2^−32 in f32, from two draws.
inline float unit32(GameRng& rng) {
  const std::uint32_t v = rng_next_u32(rng);
  return static_cast<float>(v) * 2.3283064e-10f;
}

inline EffectDesc desc(std::uint8_t type, Vec3f at, std::uint32_t colour) {
  EffectDesc d;
  d.type = type;
  d.position = at;
  d.colour = colour;
  d.no_quad_flag = 1;
  return d;
}

inline std::optional<std::uint16_t> ring_effect(Sys& sys, AnmManager& anm, std::uint8_t type, Vec3f at,
                                                std::uint32_t colour) {
  return start_ring_effect(sys.effects, anm, sys.rng, pfx::desc(type, at, colour));
}

inline Effect& effect_at(EffectManager& effects, std::uint16_t slot) {
  if (slot >= effects.effects.size()) yvex::fatal("effect slot: index out of range");
  return effects.effects[slot];
}

inline bool effect_live(EffectManager& effects, std::uint16_t slot) { return effect_at(effects, slot).active != 0; }

inline void sound(Sys& sys, std::uint32_t id, std::int32_t value) { queue_sound_effect(sys.se_queue, id, value); }

inline void set_blend(AnmVm& vm, std::uint32_t mode) {
  vm.flags = (vm.flags & ~anm_flag::kBlendMask) | ((mode & 3u) << anm_flag::kBlendShift);
}

inline void set_rgb(AnmVm& vm, std::uint32_t rgb) { vm.colour = (vm.colour & 0xFF000000u) | (rgb & 0x00FFFFFFu); }
inline void set_alpha(AnmVm& vm, std::uint32_t alpha) {
  vm.colour = (vm.colour & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24);
}

// Restarts a sprite on a script with its positions zeroed first.
inline void restart_zeroed(AnmManager& anm, GameRng& rng, AnmVm& vm, std::uint64_t slot, std::uint64_t script) {
  vm.pos = {};
  vm.pos_offset = {};
  start_anm_vm(anm, rng, vm, slot, script);
}

// Interpolations started now: channel 0 position, 1 colour, 2 alpha, 4 scale.
inline void start_channel(AnmVm& vm, std::size_t channel, std::int32_t frames, std::uint8_t ease) {
  vm.channel_clocks[channel] = kFreshClock;
  vm.channel_ends[channel] = FrameClock{0, 0.0f, frames};
  vm.ease[channel] = ease;
}
inline void start_pos_interp(AnmVm& vm, Vec3f from, Vec3f to, std::int32_t frames, std::uint8_t ease) {
  vm.pos_from = from;
  vm.pos_to = to;
  vm.pos = from;
  start_channel(vm, 0, frames, ease);
}
inline void start_scale_interp(AnmVm& vm, Vec2f from, Vec2f to, std::int32_t frames, std::uint8_t ease) {
  vm.scale_from = from;
  vm.scale_to = to;
  start_channel(vm, 4, frames, ease);
}
inline void start_colour_interp(AnmVm& vm, std::uint32_t from, std::uint32_t to, std::int32_t frames,
                                std::uint8_t colour_ease, std::uint8_t alpha_ease) {
  vm.colour_from = from;
  vm.colour_to = to;
  start_channel(vm, 1, frames, colour_ease);
  start_channel(vm, 2, frames, alpha_ease);
}

// A game timer counting down: the mirror image of `tick_clock`.
inline void tick_down(FrameClock& c, float speed) {
  c.previous = c.current;
  if (speed > 0.99f) {
    c.current = yvex::wrap_sub(c.current, 1);
  } else {
    c.fraction += speed;
    if (c.fraction >= 1.0f) {
      c.current = yvex::wrap_sub(c.current, 1);
      c.fraction -= 1.0f;
    }
  }
}

inline bool first_frame(const FrameClock& c) { return c.current == 0 && c.previous != 0; }
inline bool tick_frame(const FrameClock& c) { return c.current != c.previous; }

// A zone of the bomb notation: value 6, active 1, period 1 for cancel zones.
inline CancelZone circle_zone(Vec2f at, float r) {
  CancelZone z;
  z.center.x = at.x;
  z.center.y = at.y;
  z.radius = r;
  z.value = 6;
  z.period = 1;
  z.active = 1;
  return z;
}
inline CancelZone rect_zone(Vec2f at, float w, float h) {
  CancelZone z;
  z.center.x = at.x;
  z.center.y = at.y;
  z.size.x = w;
  z.size.y = h;
  z.value = 6;
  z.period = 1;
  z.active = 1;
  return z;
}
inline CancelZone damaging(CancelZone z, std::int32_t damage, std::int32_t cap, std::int32_t period) {
  z.damage = damage;
  z.cap = cap;
  z.period = period;
  return z;
}

// Writes a zone into its list; answers the slot.
inline std::uint64_t put_zone(std::vector<CancelZone>& zones, const CancelZone& z) {
  const std::size_t i = free_zone_index(zones);
  zones[i] = z;
  return i;
}

inline Vec2f xy(Vec3f v) { return {v.x, v.y}; }

}  // namespace yvex_core::pfx
