// The effect manager's frame: each active effect moves by its type's rule, updates the shape
// it is drawn as, runs its sprite script, ticks its clock and is filed into a pass list.
#include <algorithm>

#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

// The bit of `game_flags` that holds effects still, unless their own `unfrozen` is set.
inline constexpr std::uint32_t kStepTimeStopFlag = 0x400;

// Bundles what the per-effect rules need. It holds references, so it must not outlive the
// `effect_manager_step` call that builds it.
struct Frame {
  EffectManager& m;
  AnmManager& anm;
  Sys& sys;
};

Vec3f cross(Vec3f a, Vec3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Types 13..15: the sprite circles the origin on a ring whose axis is `dir`.
void place_on_ring(Effect& e) {
  const Vec3f n = normalize_fast(e.dir);
  // (n.y, -n.x, 0) is at right angles to the axis, so it can serve as the starting spoke of the
  // ring. With the axis almost along z it is close to zero and is left unnormalised, which puts
  // the sprite practically on the origin.
  Vec3f p{n.y, -n.x, 0.0f};
  if (n.x * n.x + n.y * n.y >= 0.00001f) p = normalize_fast(p);
  const Vec3f v{e.radius * p.x, e.radius * p.y, e.radius * p.z};
  // `angle` is half the turn: a value of pi/2 takes the sprite half way round. The rest rotates
  // `v` about `n` by `theta`, then drops the depth to flatten the ring onto the play field.
  const float theta = 2.0f * e.angle;
  const float c = cos_f32(theta);
  const float s = sin_f32(theta);
  const Vec3f nv = cross(n, v);
  const float nd = dot(n, v) * (1.0f - c);
  e.pos.x = e.origin.x + (v.x * c + nv.x * s + n.x * nd);
  e.pos.y = e.origin.y + (v.y * c + nv.y * s + n.y * nd);
  e.pos.z = 0.0f;
}

// False when the fade has ended the ring.
bool fade_ring(Effect& e) {
  // Counts 1 to 15 are shown and the sixteenth ends the ring. At count 8, `f` is 0.5, so the
  // sprite has half opacity and 1.5 times its size: it grows as it fades.
  e.fade_count = static_cast<std::uint8_t>(e.fade_count + 1);
  if (e.fade_count > 15) return false;
  const float f = 1.0f - static_cast<float>(e.fade_count) / 16.0f;
  const float a = std::clamp(f * 255.0f, 0.0f, 255.0f);
  e.sprite.colour = (e.sprite.colour & 0x00FFFFFFu) | static_cast<std::uint32_t>(yvex::f32_to_u8(a)) << 24;
  e.sprite.scale = {2.0f - f, 2.0f - f};
  e.sprite.flags |= anm_flag::kScaleChanged;
  return true;
}

// Multiplies the four bytes separately, alpha included. Dividing by 256 rather than 255 means a
// full tint still takes one off: 0xFF times 0xFF gives 0xFE.
std::uint32_t tint_product(std::uint32_t colour, std::uint32_t tint) {
  std::uint32_t out = 0;
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = colour >> shift & 0xFFu;
    const std::uint32_t m = tint >> shift & 0xFFu;
    out |= (c * m >> 8) << shift;
  }
  return out;
}

// Types 19, 51 and 63; false when the effect has left the view or landed.
bool drift_3d(Frame& f, Effect& e) {
  // Velocity gains the acceleration before the position moves, the opposite order to types 3 to 11
  // in `move`. Swapping the two would shift the path.
  e.vel.z += e.acc.z;
  e.pos.z += e.vel.z;
  e.vel.x += e.acc.x;
  e.vel.y += e.acc.y;
  e.pos.x += e.vel.x;
  e.pos.y += e.vel.y;
  const Vec3f eye = f.m.camera.eye;
  const Vec3f d = normalize_fast({e.pos.x - eye.x, e.pos.y - eye.y, e.pos.z - eye.z});
  // A NaN position fails this test and lives on until its script ends.
  if (dot(f.m.camera.look_dir, d) < 0.94f) return false;
  // Type 19 leaves here, before the follow point is touched. It lives while its z is below zero
  // and ends on reaching it.
  if (e.type == 19) {
    e.sprite.rotation.z = wrap_angle(e.sprite.rotation.z + e.spin);
    e.sprite.flags |= anm_flag::kRotationChanged;
    return !(e.pos.z >= 0.0f);
  }
  if (f.m.follow_on & 1u) {
    const Vec3f p = f.m.follow_point;
    // -9999 in x marks a follow point not yet set. The first step takes the target as it is; later
    // steps close a tenth of the remaining gap, so a gap of 50 becomes 45.
    if (e.follow.x == -9999.0f) {
      e.follow = p;
    } else {
      e.follow.x += (p.x - e.follow.x) * 0.1f;
      e.follow.y += (p.y - e.follow.y) * 0.1f;
      e.follow.z += (p.z - e.follow.z) * 0.1f;
    }
  }
  if (e.type == 51) {
    e.sprite.flags |= anm_flag::kColour2;
    e.sprite.colour2 = tint_product(e.sprite.colour, f.m.tint);
  }
  return true;
}

// False when the motion has ended the effect.
bool move(Frame& f, Effect& e, float t) {
  switch (e.type) {
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
      e.pos.x += e.vel.x;
      e.pos.y += e.vel.y;
      e.vel.x += e.acc.x;
      e.vel.y += e.acc.y;
      return true;
    case 13: case 14: case 15:
      place_on_ring(e);
      return e.fading != 1 || fade_ring(e);
    case 17: case 18: case 27: {
      // Runs from 256 down to 0 as `t` reaches `duration`, so the effect travels in towards its
      // origin. With a duration of 60, `t` = 15 gives 192.
      const float k = 256.0f - 256.0f * t / static_cast<float>(e.duration);
      e.pos.x = e.origin.x + e.dir.x * k;
      e.pos.y = e.origin.y + e.dir.y * k;
      if (e.type != 18) e.pos.z = 0.0f;
      return true;
    }
    case 19: case 51: case 63:
      return drift_3d(f, e);
    case 21: case 26: {
      // Moves outwards by up to 128 times `dir`, slowing down, and then stays there. At `t` = 45,
      // `k` is 0.5 and `ease` 0.75, a distance of 96.
      const float k = std::min(t / 90.0f, 1.0f);
      const float ease = 1.0f - (1.0f - k) * (1.0f - k);
      e.pos.x = e.origin.x + e.dir.x * 128.0f * ease;
      e.pos.y = e.origin.y + e.dir.y * 128.0f * ease;
      e.pos.z = 0.0f;
      return true;
    }
    case 22:
      e.pos = f.m.player_pos;
      return true;
    default:
      return true;
  }
}

// Queues an entry in the pending list; `collect_screen_effect_tasks` later gives it a slot. `p2`
// is unsigned so that a colour with its top bit set can be passed.
void push_entry(EffectManager& m, std::uint8_t kind, std::int32_t p0, std::int32_t p1, std::uint32_t p2) {
  push_screen_effect(m, kind, p0, p1, static_cast<std::int32_t>(p2), 0);
}

// Rises from 0 to 1 at `k` = `span`, fast at first: 20 of 40 gives 0.75. It is not clamped, so
// past the span it falls again and is back at 0 when `k` is 80.
float ease_out(std::int32_t k, float span) {
  const float q = 1.0f - static_cast<float>(k) / span;
  return 1.0f - q * q;
}

// The bomb beams: the band closes in, then flashes and leaves its damage zones.
void bomb_beam(Frame& f, Effect& e, std::uint16_t slot, std::int32_t k) {
  if (e.type == 36) {
    if (k < 40) {
      // The radius starts at -192, passes through zero and ends just short of 192, while the width
      // shrinks from 88 to 10.
      const float q = 1.0f - static_cast<float>(k) / 40.0f;
      e.width = 88.0f - 2.0f * static_cast<float>(k);
      e.radius = 192.0f - 384.0f * (q * q);
      // The count can stay at 40 for several steps when time runs slowly. Comparing with the
      // previous count makes the flash and the damage zones happen once.
      e.segments = yvex::wrap_sub(e.segments, 1);
    } else if (k == 40 && e.clock.previous != 40) {
      push_entry(f.m, 3, 8, 1, 0x8FF08080u);
      push_quad_cross(e.origin.x, e.origin.y, e.radius, e.angle, e.width, 70, 4, 100, f.sys.cross_quads);
    }
    return;
  }
  // Odd and even slots turn in opposite directions, 2.25 degrees a step, and go on turning after
  // the band has closed.
  e.angle = wrap_angle(e.angle + ((slot & 1u) ? kPi / 80.0f : -kPi / 80.0f));
  if (k < 50) {
    // The spread comes from the slot: the bomb starts its four beams in 644..647.
    const float j = static_cast<float>(static_cast<std::int32_t>(slot) - effect_slot::kBombFirst);
    const float q = 1.0f - static_cast<float>(k) / 50.0f;
    e.width = 88.0f - 1.6f * static_cast<float>(k);
    // The four beams all start at -192 and spread as they close, towards 192, 224, 256 and 288 for
    // `j` = 0 to 3.
    e.radius = 192.0f + 32.0f * j - (384.0f + 32.0f * j) * (q * q);
    e.segments = yvex::wrap_sub(e.segments, 1);
  } else if (k == 50 && e.clock.previous != 50) {
    // A shake fading from 8 to 0 over 16 frames, then one flash of 8 frames that starts at opacity
    // 0x8F.
    push_entry(f.m, 1, 16, 8, 0);
    push_entry(f.m, 3, 8, 1, 0x8F6060F0u);
    push_quad_cross(e.origin.x, e.origin.y, e.radius, e.angle, e.width, 100, 2, 150, f.sys.cross_quads);
  }
}

// For these types the script animates the band through the sprite's own fields: scale.x is the
// width, pos.x and pos.y the radii, the rotation its angle and tilt. The script runs after this
// copy, so the band shows what it left on the step before.
void copy_sprite_shape(Effect& e, bool full, bool counts) {
  const AnmVm& s = e.sprite;
  e.width = s.scale.x;
  e.radius = s.pos.x;
  if (!full) return;
  e.radius2 = s.pos.y;
  e.angle = s.rotation.z;
  e.tilt = s.rotation.y;
  if (!counts) return;
  e.segments = std::max(3, s.int_vars[0]);
  e.waves = static_cast<float>(s.int_vars[1]);
}

// False when the shape rule has ended the effect.
bool update_shape(Frame& f, Effect& e, std::uint16_t slot, std::int32_t k, float t) {
  switch (e.type) {
    case 36: case 37:
      bomb_beam(f, e, slot, k);
      return true;
    case 42: {
      const float w = ease_out(k, 40.0f);
      e.radius = 256.0f * w;
      if (k >= 40) {
        e.radius2 = 64.0f * w;
        e.width += 2.0f;
      }
      return true;
    }
    case 43: case 44: {
      const float w = ease_out(k, 40.0f);
      e.radius = 256.0f * w;
      e.radius2 = 128.0f * w;
      if (k >= 40) e.width += 1.5f;
      return true;
    }
    case 45:
      e.radius = 192.0f * ease_out(k, 40.0f);
      return true;
    case 46:
      e.radius += 8.0f;
      return true;
    case 48:
      if (k >= 30) {
        // A fourth power keeps the band thin at first and then bursts it open: at `k` = 45, `v` is
        // 0.0625 and the width 8. The 0.0001 keeps `radius2` off zero, which `shape_band_edge`
        // would take for a plain circle.
        const float a = static_cast<float>(k - 30) / 30.0f;
        const float v = a * a * a * a;
        e.width = 3.0f + 80.0f * v;
        e.radius2 = 0.0001f + 192.0f * v;
      }
      return k < 60;
    case 35: case 39: case 49: case 52: case 59:
      copy_sprite_shape(e, false, false);
      return true;
    case 41: case 53: case 54:
      copy_sprite_shape(e, true, false);
      // Types 53 and 54 end once the script has faded them to zero alpha; type 41 does not.
      return e.type == 41 || vm_alpha(e.sprite) != 0;
    case 50:
      copy_sprite_shape(e, true, false);
      e.segments = 32;
      return !(t >= 120.0f);
    case 40: case 55: case 56: case 58: case 65:
      copy_sprite_shape(e, true, true);
      return true;
    case 64: {
      const AnmVm& s = e.sprite;
      // Unclamped here; the emitter caps what one band may push.
      e.segments = s.int_vars[0];
      e.waves = static_cast<float>(s.int_vars[1]);
      e.width = s.scale.x;
      e.radius = s.float_vars[1];
      e.angle = s.rotation.z;
      e.tilt = s.rotation.y;
      e.origin = s.pos;
      return true;
    }
    default:
      return true;
  }
}

// The order of the tests matters: the mode decides first, then the bullet pass, and blending
// counts just for what is left. An additive effect marked for the bullet pass therefore goes with
// the bullets.
std::size_t pass_of(const Effect& e) {
  if (e.mode == effect_mode::kParticle3d) return effect_pass::kStage3d;
  if (e.mode == effect_mode::kRing) return effect_pass::kRing;
  if (e.mode > effect_mode::kRing) return effect_pass::kStage3d;
  if (e.bullet_pass != 0) return effect_pass::kBullets;
  if ((e.sprite.flags & anm_flag::kBlendMask) >> anm_flag::kBlendShift == 1) return effect_pass::kAdditive;
  return effect_pass::kPlain;
}

// The card's charge effect lasts the time its card gives it even when its sprite's script ends
// sooner: the card's settlement is counted on its clock.
bool outlives_script(const Effect& e, std::uint16_t slot) {
  return slot == effect_slot::kCardCharge && e.clock.current < e.duration;
}

// False when the effect ended this frame.
bool run_effect(Frame& f, Effect& e, std::uint16_t slot) {
  // Both times are read before the tick, so motion and shape see the same moment and a clock at
  // zero gets a step at zero.
  const float t = static_cast<float>(e.clock.current) + e.clock.fraction;
  const std::int32_t k = e.clock.current;
  if (!move(f, e, t)) return false;
  if (!update_shape(f, e, slot, k, t)) return false;
  // An effect without a sprite script skips this test and lives until its motion or shape rule
  // ends it.
  if (vm_present(e.sprite) && run_anm_vm(e.sprite, f.anm, f.sys.rng) && !outlives_script(e, slot)) return false;
  tick_clock(e.clock, f.anm.time_scale);
  return true;
}

}  // namespace

TaskResult effect_manager_step(AnmManager& anm, Sys& sys, bool halted) {
  EffectManager& m = sys.effects;
  m.halted = halted ? 1 : 0;
  m.active_count = 0;
  for (auto& list : m.pass_lists) {
    list.clear();
    // Room for every slot once, so that filing never reallocates.
    if (list.capacity() < kEffectSlots) list.reserve(kEffectSlots);
  }
  Frame f{m, anm, sys};
  const bool frozen = (sys.game_flags & kStepTimeStopFlag) != 0;
  const std::size_t count = std::min(m.effects.size(), kEffectSlots);
  for (std::size_t i = 0; i < count; ++i) {
    Effect& e = m.effects[i];
    if (e.active == 0) continue;
    // Counts effects active at the start of their turn, including those that end during this step.
    m.active_count += 1;
    const auto slot = static_cast<std::uint16_t>(i);
    // A frozen effect skips its update but is still filed below, so it stays visible while time
    // stands still.
    if (!(frozen && e.unfrozen == 0) && !run_effect(f, e, slot)) {
      e.active = 0;
      continue;
    }
    // Filed after the update, so a blend mode the script has just set picks the list. Slots go in
    // ascending order, which is also the drawing order within a list. Type 64 is left out, so the
    // passes that walk these lists do not draw it.
    if (e.type != 64) m.pass_lists[pass_of(e)].push_back(slot);
  }
  return TaskResult::Next;
}

}  // namespace yvex_core
