// Movement instructions: placing an enemy, its motion modes (polar, eased move, orbit) with
// aimed and random moves, bounds and boxes; and the per-frame step of those motion modes.
#include <cmath>

#include "eclvm/ops.hpp"
#include "eclvm/vars.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kThreeQuarterPi = 2.3561945f;

void set_mode(Enemy& e, std::uint32_t mode) {
  e.flags = (e.flags & ~enemy_flag::kMotionMask) | (mode << enemy_flag::kMotionShift);
}

void set_eased_mode(Enemy& e, std::int32_t ease) {
  e.flags = (e.flags & ~(enemy_flag::kMotionMask | enemy_flag::kEaseMask)) | (2u << enemy_flag::kMotionShift) |
            ((static_cast<std::uint32_t>(ease) & 7u) << enemy_flag::kEaseShift);
}

std::uint32_t motion_mode(const Enemy& e) { return (e.flags & enemy_flag::kMotionMask) >> enemy_flag::kMotionShift; }

float atan2_f32(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// The aim from the enemy's `pos` (not `abs_pos`) at a point; π/2 when they coincide.
float aim_at(const Enemy& e, const Vec3f& target) {
  const float dx = target.x - e.pos.x;
  const float dy = target.y - e.pos.y;
  if (dx == 0.0f && dy == 0.0f) return kHalfPi;
  return atan2_f32(dy, dx);
}

void start_polar(Enemy& e, float angle, float speed) {
  e.heading = ecl_wrap_angle(angle);
  e.speed = speed;
  e.move_clock = kFreshClock;
  e.move_duration = 0;
  set_mode(e, 1);
}

}  // namespace

void set_enemy_motion(Enemy& e, std::int32_t duration, std::int32_t ease, float angle, float speed, bool mirror) {
  if (duration <= 0) {
    start_polar(e, angle, speed);
    return;
  }
  // The per-frame step is rounded to f32 once, as a polar motion's velocity is; only the
  // multiplication by the frame count is done in f32.
  const float frames = static_cast<float>(duration);
  const Vec2f step = polar_f32(angle, speed);
  float dx = step.x * frames;
  const float dy = step.y * frames;
  if (mirror && (e.flags & enemy_flag::kMirrored)) dx = -dx;
  e.move_start = e.abs_pos;
  e.move_delta = Vec3f{dx, dy, 0.0f};
  e.move_duration = duration;
  e.move_clock = FrameClock{-999, 0.0f, duration};
  e.velocity = Vec3f{};
  set_eased_mode(e, ease);
}

namespace {

void end_timed_mode(Enemy& e, const AnmManager& anm) {
  if (e.move_duration <= 0) return;
  count_down_clock(e.move_clock, anm.time_scale, anm.extra_step != 0);
  if (e.move_clock.current <= 0) set_mode(e, 0);
}

void step_polar(Enemy& e, const AnmManager& anm) {
  const float s = anm.time_scale;
  e.heading = ecl_wrap_angle(e.heading + e.angular_velocity * s);
  e.speed = e.speed + e.acceleration * s;
  // No precision is given for this product: it is taken in double and rounded once, as every
  // direction scaled by a length that states one (the timed form of the same instructions,
  // the polar variable instructions, the bullets' flight), so that an untimed polar motion
  // moves by exactly the per-frame step of a timed move at the same angle and speed.
  const Vec2f v = polar_f32(e.heading, e.speed);
  e.velocity = Vec3f{v.x, v.y, 0.0f};
  end_timed_mode(e, anm);
}

void step_eased_move(Enemy& e, const AnmManager& anm) {
  count_down_clock(e.move_clock, anm.time_scale, anm.extra_step != 0);
  const float total = static_cast<float>(e.move_duration > 1 ? e.move_duration : 1);
  float t = 1.0f - (static_cast<float>(e.move_clock.current) + e.move_clock.fraction) / total;
  if (!(t >= 0.0f)) t = 0.0f;
  const auto ease = static_cast<std::uint8_t>((e.flags & enemy_flag::kEaseMask) >> enemy_flag::kEaseShift);
  const float k = apply_ease(ease, t);
  e.velocity = Vec3f{e.move_start.x + e.move_delta.x * k - e.pos.x, e.move_start.y + e.move_delta.y * k - e.pos.y,
                     e.move_start.z + e.move_delta.z * k - e.pos.z};
  // The motion step negates it again, so a mirrored move still ends on its target.
  if (e.flags & enemy_flag::kMirrored) e.velocity.x = -e.velocity.x;
  e.heading = atan2_f32(e.velocity.y, e.velocity.x);
  if (e.move_clock.current <= 0) {
    set_mode(e, 0);
    e.pos = Vec3f{e.move_start.x + e.move_delta.x, e.move_start.y + e.move_delta.y, e.move_start.z + e.move_delta.z};
    e.velocity = Vec3f{};
  }
}

void step_orbit(Enemy& e, const AnmManager& anm) {
  const float s = anm.time_scale;
  e.orbit_angle = ecl_wrap_angle(e.orbit_angle + e.orbit_speed * s);
  e.orbit_radius = e.orbit_radius + e.orbit_radius_speed * s;
  // The point on the circle follows the polar motion's rule (double product, rounded once);
  // the sums around it are f32, centre first.
  const Vec2f r = polar_f32(e.orbit_angle, e.orbit_radius);
  e.velocity.x = e.move_start.x + r.x - e.pos.x;
  e.velocity.y = e.move_start.y + r.y - e.pos.y;
  e.heading = atan2_f32(e.velocity.y, e.velocity.x);
  end_timed_mode(e, anm);
}

}  // namespace

void step_enemy_motion(Enemy& e, const AnmManager& anm) {
  switch (motion_mode(e)) {
    case 1: step_polar(e, anm); break;
    case 2: step_eased_move(e, anm); break;
    case 3: step_orbit(e, anm); break;
    default: break;
  }
}

namespace eclvm {

namespace {

Flow place(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  float x = float_arg(ctx, vm, in, 0);
  float y = float_arg(ctx, vm, in, 1);
  if (e.flags & enemy_flag::kClamp) {
    if (x < e.bounds_min.x) x = e.bounds_min.x;
    if (y < e.bounds_min.y) y = e.bounds_min.y;
    if (x > e.bounds_max.x) x = e.bounds_max.x;
    if (y > e.bounds_max.y) y = e.bounds_max.y;
  }
  e.pos = Vec3f{x, y, 0.0f};
  return Flow::Next;
}

// Starts from `pos`, while `set_enemy_motion` starts from `abs_pos`.
Flow move_to(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const std::int32_t duration = int_arg(ctx, vm, in, 0);
  const std::int32_t ease = int_arg(ctx, vm, in, 1);
  const float x = float_arg(ctx, vm, in, 2);
  const float y = float_arg(ctx, vm, in, 3);
  e.move_start = e.pos;
  e.move_delta = Vec3f{x - e.abs_pos.x, y - e.abs_pos.y, 0.0f - e.abs_pos.z};
  if (e.flags & enemy_flag::kMirrored) e.move_delta.x = -e.move_delta.x;
  e.move_duration = duration;
  e.move_clock = FrameClock{-999, 0.0f, duration};
  e.velocity = Vec3f{};
  set_eased_mode(e, ease);
  return Flow::Next;
}

Flow polar_move(EclContext& ctx, EclVm& vm, const Insn& in) {
  const float angle = float_arg(ctx, vm, in, 0);
  const float speed = float_arg(ctx, vm, in, 1);
  start_polar(ctx.enemy, angle, speed);
  return Flow::Next;
}

Flow timed_move(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t duration = int_arg(ctx, vm, in, 0);
  const std::int32_t ease = int_arg(ctx, vm, in, 1);
  const float angle = float_arg(ctx, vm, in, 2);
  const float speed = float_arg(ctx, vm, in, 3);
  set_enemy_motion(ctx.enemy, duration, ease, angle, speed, true);
  return Flow::Next;
}

// Which way a random move goes: right is a − π/4, left a + 3π/4 wrapped.
float right_of(float a) { return a - kQuarterPi; }
float left_of(float a) { return ecl_wrap_angle(a + kThreeQuarterPi); }

// Ops 67 and 178. Both draw their numbers before any bound is tested.
Flow random_move(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const bool wide = in.opcode == 178;
  const std::int32_t duration = int_arg(ctx, vm, in, 0);
  const std::int32_t ease = int_arg(ctx, vm, in, 1);
  const float speed = float_arg(ctx, vm, in, 2);
  GameRng& rng = ctx.sys.rng;
  const float x = e.pos.x, y = e.pos.y;
  const float px = ctx.manager.player_pos.x;
  float angle = 0.0f;
  bool fully_random = false;
  if (wide && rng_next_u32(rng) % 4 == 0) {
    angle = (static_cast<float>(rng_next_u32(rng)) * 0x1p-31f - 1.0f) * kPi;
    fully_random = true;
  }
  if (!fully_random) {
    const float a = static_cast<float>(rng_next_u32(rng)) * 0x1p-32f * kHalfPi;
    if (!wide) {
      angle = px >= x ? right_of(a) : left_of(a);
    } else {
      // Towards the player while the horizontal distance is below 192, else away.
      const float d = px - x;
      if (d < 0.0f) {
        angle = -d >= 384.0f + d ? right_of(a) : left_of(a);
      } else {
        angle = d >= 384.0f - d ? left_of(a) : right_of(a);
      }
    }
    if (!wide) {
      if (x < e.bounds_min.x + 96.0f) {
        if (angle > kHalfPi) {
          angle = kPi - angle;
        } else if (angle < -kHalfPi) {
          angle = -kPi - angle;
        }
      }
      if (x > e.bounds_max.x - 96.0f) {
        // The game turns by the present heading here, not by the new angle; replays follow it.
        if (angle >= 0.0f && angle < kHalfPi) {
          angle = kPi - e.heading;
        } else if (angle > -kHalfPi && angle < 0.0f) {
          angle = -kPi - angle;
        }
      }
    }
  }
  if (y < e.bounds_min.y + 48.0f) angle = std::fabs(angle);
  if (y > e.bounds_max.y - 48.0f) angle = -std::fabs(angle);
  set_enemy_motion(e, duration, ease, angle, speed, false);
  return Flow::Next;
}

Flow aimed_heading(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const float angle = float_arg(ctx, vm, in, 0);
  const float speed = float_arg(ctx, vm, in, 1);
  e.heading = ecl_wrap_angle(aim_at(e, ctx.manager.player_pos) + angle);
  e.speed = speed;
  return Flow::Next;
}

Flow aimed_move(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const std::int32_t duration = int_arg(ctx, vm, in, 0);
  const std::int32_t ease = int_arg(ctx, vm, in, 1);
  const float angle = float_arg(ctx, vm, in, 2);
  const float speed = float_arg(ctx, vm, in, 3);
  if (duration > 0) {
    set_enemy_motion(e, duration, ease, angle, speed, true);
    return Flow::Next;
  }
  e.heading = ecl_wrap_angle(aim_at(e, ctx.manager.player_pos) + angle);
  e.speed = speed;
  e.move_duration = duration;
  e.move_clock = FrameClock{-999, 0.0f, duration};
  set_mode(e, 1);
  return Flow::Next;
}

Flow turn_rate(EclContext& ctx, EclVm& vm, const Insn& in) {
  const float v = float_arg(ctx, vm, in, 0);
  if (in.opcode == 70) {
    ctx.enemy.angular_velocity = v;
  } else {
    ctx.enemy.acceleration = v;
  }
  set_mode(ctx.enemy, 1);
  return Flow::Next;
}

void start_orbit_clock(Enemy& e, std::int32_t duration) {
  e.move_duration = duration;
  e.move_clock = FrameClock{-999, 0.0f, duration};
  set_mode(e, 3);
}

Flow orbit_around(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const std::int32_t duration = int_arg(ctx, vm, in, 0);
  const float cx = float_arg(ctx, vm, in, 1);
  const float cy = float_arg(ctx, vm, in, 2);
  e.orbit_angle = float_arg(ctx, vm, in, 3);
  e.orbit_speed = float_arg(ctx, vm, in, 4);
  e.orbit_radius = float_arg(ctx, vm, in, 5);
  e.orbit_radius_speed = float_arg(ctx, vm, in, 6);
  e.move_start = Vec3f{cx, cy, 0.0f};
  start_orbit_clock(e, duration);
  return Flow::Next;
}

Flow orbit_here(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const std::int32_t duration = int_arg(ctx, vm, in, 0);
  e.orbit_angle = float_arg(ctx, vm, in, 1);
  e.orbit_speed = float_arg(ctx, vm, in, 2);
  e.orbit_radius_speed = float_arg(ctx, vm, in, 3);
  e.move_start = e.pos;
  e.orbit_radius = 0.0f;
  start_orbit_clock(e, duration);
  return Flow::Next;
}

Flow orbit_change(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const std::int32_t duration = int_arg(ctx, vm, in, 0);
  e.orbit_speed = float_arg(ctx, vm, in, 1);
  e.orbit_radius_speed = float_arg(ctx, vm, in, 2);
  start_orbit_clock(e, duration);
  return Flow::Next;
}

Flow set_bounds(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  e.bounds_min.x = float_arg(ctx, vm, in, 0);
  e.bounds_min.y = float_arg(ctx, vm, in, 1);
  e.bounds_max.x = float_arg(ctx, vm, in, 2);
  e.bounds_max.y = float_arg(ctx, vm, in, 3);
  e.flags |= enemy_flag::kClamp;
  return Flow::Next;
}

Flow clear_bounds(EclContext& ctx, EclVm&, const Insn&) {
  ctx.enemy.flags &= ~enemy_flag::kClamp;
  return Flow::Next;
}

Flow set_box(EclContext& ctx, EclVm& vm, const Insn& in) {
  const float w = float_arg(ctx, vm, in, 0);
  const float h = float_arg(ctx, vm, in, 1);
  if (in.opcode == 77) {
    ctx.enemy.hitbox.x = w;
    ctx.enemy.hitbox.y = h;
  } else {
    ctx.enemy.shotbox = Vec2f{w, h};
  }
  return Flow::Next;
}

Flow no_fire_radius(EclContext& ctx, EclVm& vm, const Insn& in) {
  const float r = float_arg(ctx, vm, in, 0);
  ctx.enemy.no_fire_radius_sq = r * r;
  return Flow::Next;
}

}  // namespace

void fill_motion_ops(OpTable& t) {
  t.ops[63] = place;
  t.ops[64] = move_to;
  t.ops[65] = polar_move;
  t.ops[66] = timed_move;
  t.ops[67] = random_move;
  t.ops[68] = aimed_heading;
  t.ops[69] = aimed_move;
  t.ops[70] = turn_rate;
  t.ops[71] = turn_rate;
  t.ops[72] = orbit_around;
  t.ops[73] = orbit_here;
  t.ops[74] = orbit_change;
  t.ops[75] = set_bounds;
  t.ops[76] = clear_bounds;
  t.ops[77] = set_box;
  t.ops[78] = set_box;
  t.ops[82] = no_fire_radius;
  t.ops[178] = random_move;
}

}  // namespace eclvm

}  // namespace yvex_core
