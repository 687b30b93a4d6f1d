// Variable and math instructions: assignments, random signs, integer and float arithmetic,
// trigonometry, angle wraps, polar conversion, distances, a boss's variables, a random
// sideways angle; and the interpolation channels that op 36 starts.
#include <bit>
#include <cmath>

#include "eclvm/ops.hpp"
#include "eclvm/vars.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core::eclvm {

namespace {

// Implements the script instructions that compute a value and put it into a variable, plus the
// timed glides that go on writing one over later frames. The arithmetic handlers resolve their
// destination first, read their operands, and store through put_int or put_float. Several handlers
// serve a run of opcodes and pick the operation from the opcode, so they depend on the numbers
// under which fill_var_ops registers them. start_glide only fills a channel of the frame;
// update_channels later advances it and turns a glide on the position into velocity.
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kThreeQuarterPi = 2.3561945f;

float as_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Integer division and remainder of the scripts: 0 for a zero divisor and for INT32_MIN / -1.
std::int32_t script_div(std::int32_t a, std::int32_t b) {
  if (b == -1 && a == INT32_MIN) return 0;
  return yvex::wrap_div(a, b);
}

// `k` is the opcode less the first opcode of its group: ops 10 to 14 and 20 to 24 both become 0 to
// 4, so ops 13 and 23 divide. The remainder is the default case, which would also take any larger
// `k`.
std::int32_t int_op(std::uint32_t k, std::int32_t a, std::int32_t b) {
  switch (k) {
    case 0: return yvex::wrap_add(a, b);
    case 1: return yvex::wrap_sub(a, b);
    case 2: return yvex::wrap_mul(a, b);
    case 3: return script_div(a, b);
    default: return yvex::wrap_rem(a, b);
  }
}

// Same order of operations as int_op, for ops 15 to 19 and 25 to 29. std::fmod gives the remainder
// the sign of `a`, so −5.5 and 2 leave −1.5.
float float_op(std::uint32_t k, float a, float b) {
  switch (k) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a / b;
    default: return std::fmod(a, b);
  }
}

// The instruction's size and offset go along because write_int_arg falls back to overwriting the
// argument word itself when the destination has no integer storage.
void put_int(EclContext& ctx, EclVm& vm, const Insn& in, const EclDest& d, std::int32_t v) {
  write_int_arg(ctx, vm, in.size, in.offset, d, v);
}
void put_float(EclContext& ctx, EclVm& vm, const Insn& in, const EclDest& d, float v) {
  write_float_arg(ctx, vm, in.size, in.offset, d, v);
}

Flow set_int(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  put_int(ctx, vm, in, d, int_arg(ctx, vm, in, 1));
  return Flow::Next;
}

Flow set_float(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  put_float(ctx, vm, in, d, float_arg(ctx, vm, in, 1));
  return Flow::Next;
}

Flow random_sign_int(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const std::int32_t v = int_arg(ctx, vm, in, 1);
  // The draw follows the argument read; if reading the argument draws from the same generator,
  // swapping the two changes both results.
  const std::uint16_t r = rng_next(ctx.sys.rng);
  put_int(ctx, vm, in, d, (r & 1) ? v : yvex::wrap_neg(v));
  return Flow::Next;
}

Flow random_sign_float(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const float v = float_arg(ctx, vm, in, 1);
  const std::uint16_t r = rng_next(ctx.sys.rng);
  // An even draw flips the sign bit directly, so 0.0 becomes −0.0.
  put_float(ctx, vm, in, d, (r & 1) ? v : std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) ^ 0x80000000u));
  return Flow::Next;
}

// Reads the destination's present value through its storage slot only. A number without an integer
// slot stands for itself: op 10 aimed at 10016 with operand 5 computes 10021, and put_int then
// writes that into the instruction.
std::int32_t int_dest_value(EclContext& ctx, EclVm& vm, const EclDest& d) {
  return read_counter(ctx, vm, static_cast<std::int32_t>(d.bits), d.is_variable);
}
// The destination word holds the variable number as a float, so the bits are reinterpreted before
// the lookup.
float float_dest_value(EclContext& ctx, EclVm& vm, const EclDest& d) {
  return read_float_counter(ctx, vm, as_float(d.bits), d.is_variable);
}

Flow int_in_place(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const std::int32_t c = int_dest_value(ctx, vm, d);
  // Op 12 gives k = 2, a multiplication. The old destination value is the left operand, which
  // matters for subtraction, division and remainder.
  put_int(ctx, vm, in, d, int_op(in.opcode - 10u, c, int_arg(ctx, vm, in, 1)));
  return Flow::Next;
}

Flow float_in_place(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const float c = float_dest_value(ctx, vm, d);
  put_float(ctx, vm, in, d, float_op(in.opcode - 15u, c, float_arg(ctx, vm, in, 1)));
  return Flow::Next;
}

Flow int_binary(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const std::int32_t a = int_arg(ctx, vm, in, 1);
  const std::int32_t b = int_arg(ctx, vm, in, 2);
  // Both operands are already in locals, so the destination may be one of the sources.
  put_int(ctx, vm, in, d, int_op(in.opcode - 20u, a, b));
  return Flow::Next;
}

Flow float_binary(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const float a = float_arg(ctx, vm, in, 1);
  const float b = float_arg(ctx, vm, in, 2);
  put_float(ctx, vm, in, d, float_op(in.opcode - 25u, a, b));
  return Flow::Next;
}

Flow increment(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const std::int32_t c = int_dest_value(ctx, vm, d);
  put_int(ctx, vm, in, d, in.opcode == 30 ? yvex::wrap_add(c, 1) : yvex::wrap_sub(c, 1));
  return Flow::Next;
}

Flow sine(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const float a = float_arg(ctx, vm, in, 1);
  put_float(ctx, vm, in, d, in.opcode == 32 ? sin_f32(a) : cos_f32(a));
  return Flow::Next;
}

// No π/2 rule here: two equal points give atan2(0, 0) = 0.
Flow angle_between(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const float x1 = float_arg(ctx, vm, in, 1);
  const float y1 = float_arg(ctx, vm, in, 2);
  const float x2 = float_arg(ctx, vm, in, 3);
  const float y2 = float_arg(ctx, vm, in, 4);
  const float dy = y2 - y1;
  const float dx = x2 - x1;
  // The direction runs from the first point to the second: (0, 0) to (0, 10) gives π/2. The
  // arctangent is taken in double and then rounded to f32.
  put_float(ctx, vm, in, d, static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx))));
  return Flow::Next;
}

Flow lerp(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const float a = float_arg(ctx, vm, in, 1);
  const float b = float_arg(ctx, vm, in, 2);
  const float t = float_arg(ctx, vm, in, 3);
  // The weight belongs to the first value: t = 1 gives a and t = 0 gives b, the reverse of
  // glide_value. With a = 10, b = 20, t = 0.25 this is −10 · 0.25 + 20 = 17.5.
  put_float(ctx, vm, in, d, (a - b) * t + b);
  return Flow::Next;
}

Flow wrap_in_place(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  put_float(ctx, vm, in, d, ecl_wrap_angle(float_dest_value(ctx, vm, d)));
  return Flow::Next;
}

// Op 38 wraps the angle and stores x first; op 166 does not wrap and stores y first, so with
// one variable as both destinations they leave different values there.
Flow polar(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest dx = dest_arg(ctx, in, 0);
  const EclDest dy = dest_arg(ctx, in, 1);
  // Angle and radius are both read before either store, so a destination that is also a source
  // cannot change the result halfway.
  float angle = float_arg(ctx, vm, in, 2);
  const float radius = float_arg(ctx, vm, in, 3);
  const bool wrapped = in.opcode == 38;
  if (wrapped) angle = ecl_wrap_angle(angle);
  const Vec2f p = polar_f32(angle, radius);
  if (wrapped) {
    put_float(ctx, vm, in, dx, p.x);
    put_float(ctx, vm, in, dy, p.y);
  } else {
    put_float(ctx, vm, in, dy, p.y);
    put_float(ctx, vm, in, dx, p.x);
  }
  return Flow::Next;
}

Flow distance(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  const float x1 = float_arg(ctx, vm, in, 1);
  const float y1 = float_arg(ctx, vm, in, 2);
  const float x2 = float_arg(ctx, vm, in, 3);
  const float y2 = float_arg(ctx, vm, in, 4);
  const float dy = y1 - y2;
  const float dx = x1 - x2;
  put_float(ctx, vm, in, d, std::sqrt(dy * dy + dx * dx));
  return Flow::Next;
}

// Values that read the same in any enemy's context, which the integer copy still takes when
// the boss slot is empty.
bool enemy_independent(std::int32_t id) {
  // These ids draw from the Sys's generator or read the manager, the Sys or the player, never the
  // scope's enemy or frame.
  return (id >= 10032 && id <= 10035) || id == 10040 || id == 10041 || id == 10052 || (id >= 10061 && id <= 10064) ||
         (id >= 10097 && id <= 10099);
}

Flow copy_boss_var(EclContext& ctx, EclVm& vm, const Insn& in) {
  const bool is_float = in.opcode == 87;
  const EclDest d = dest_arg(ctx, in, 0);
  // Taken as a destination to get the bare number and its flag; reading it as a value would
  // resolve it against the running enemy instead of the boss.
  const EclDest src = dest_arg(ctx, in, 1);
  // A literal source needs no boss, so it is copied even when the boss slot is empty.
  if (!src.is_variable) {
    if (is_float) {
      put_float(ctx, vm, in, d, as_float(src.bits));
    } else {
      put_int(ctx, vm, in, d, static_cast<std::int32_t>(src.bits));
    }
    return Flow::Next;
  }
  const std::int32_t index = int_arg(ctx, vm, in, 2);
  if (const auto slot = boss_slot(ctx, index)) {
    // The running enemy is read through ctx.enemy, not through its manager slot: boss_slot lets
    // that slot pass without checking that it holds an enemy.
    const bool self = *slot == ctx.slot;
    const Enemy& boss = self ? ctx.enemy : *ctx.manager.enemies[*slot];
    // The boss's main thread: while an extra thread runs, the main one is back in its record.
    const EclFrame& frame = self ? (ctx.enemy.thread_running ? ctx.enemy.ecl.frame : vm.frame) : boss.ecl.frame;
    const VarScope scope{ctx.manager, boss, frame, ctx.sys};
    if (is_float) {
      put_float(ctx, vm, in, d, read_ecl_float(scope, as_float(src.bits)));
    } else {
      put_int(ctx, vm, in, d, read_ecl_int(scope, static_cast<std::int32_t>(src.bits)));
    }
    return Flow::Next;
  }
  const auto id = static_cast<std::int32_t>(src.bits);
  // Without a boss, a float copy or any other id leaves the destination as it was.
  if (!is_float && enemy_independent(id)) put_int(ctx, vm, in, d, read_ecl_int(scope_of(ctx, vm), id));
  return Flow::Next;
}

// Left of the player the angle points right (around 0) unless the enemy stands in the right
// quarter of the field; right of the player it points left unless in the left quarter.
Flow sideways_angle(EclContext& ctx, EclVm& vm, const Insn& in) {
  const EclDest d = dest_arg(ctx, in, 0);
  // `r` lies between 0 and π/2. Subtracting π/4 centres that on 0; adding 3π/4 centres it on π,
  // where it can pass π and so needs the wrap.
  const float r = static_cast<float>(rng_next_u32(ctx.sys.rng)) * 0x1p-32f * kHalfPi;
  const float x = ctx.enemy.pos.x;
  const float p = ctx.manager.player_pos.x;
  // With the player at 200, an enemy at 100 is tested against 288 and goes right, one at 300
  // against 96 and goes left. With the player at 350, an enemy at 300 is past 288 and goes left
  // too. Equal x counts as left of the player.
  const float edge = x > p ? 96.0f : 288.0f;
  const float angle = x > edge ? ecl_wrap_angle(r + kThreeQuarterPi) : r - kQuarterPi;
  put_float(ctx, vm, in, d, angle);
  return Flow::Next;
}

Flow start_glide(EclContext& ctx, EclVm& vm, const Insn& in) {
  // The target's number is stored as a float even when it names an integer variable.
  const std::int32_t id = yvex::f32_to_i32(as_float(raw_arg(ctx, in, 0)));
  InterpChannel* ch = nullptr;
  // A running glide on the same variable is replaced, since two channels on one target would both
  // write it in a frame and the later one in the array would win.
  for (InterpChannel& c : vm.frame.channels) {
    if (c.active && c.target == id) {
      ch = &c;
      break;
    }
  }
  if (!ch) {
    for (InterpChannel& c : vm.frame.channels) {
      if (!c.active) {
        ch = &c;
        break;
      }
    }
  }
  // With no channel free the instruction does nothing, and its remaining arguments are not read.
  if (!ch) return Flow::Next;
  const std::int32_t duration = int_arg(ctx, vm, in, 1);
  const std::int32_t curve = int_arg(ctx, vm, in, 2);
  const std::int32_t ease = int_arg(ctx, vm, in, 3);
  std::array<float, 4> params{};
  for (std::uint32_t i = 0; i < 4; ++i) params[i] = float_arg(ctx, vm, in, 4 + i);
  // A reused channel starts over: the new glide runs from its own params[0], not from where the
  // variable stands.
  ch->clock = kFreshClock;
  ch->duration = duration;
  ch->curve = curve;
  ch->ease = ease;
  ch->params = params;
  ch->target = id;
  ch->active = 1;
  return Flow::Next;
}

float glide_value(const InterpChannel& ch, float t) {
  const float start = ch.params[0], end = ch.params[1];
  if (ch.curve != 7) return start + (end - start) * t;
  // Each basis term forms its square first and then multiplies by the other factor, all in
  // f32; for h10 = t·(1 − t)² that is t · ((1 − t)·(1 − t)), not (t·(1 − t))·(1 − t), which
  // differs in the last bit for some t.
  const float h00 = (t - 1.0f) * (t - 1.0f) * (2.0f * t + 1.0f);
  const float h01 = t * t * (3.0f - 2.0f * t);
  const float h10 = t * ((1.0f - t) * (1.0f - t));
  const float h11 = t * t * (t - 1.0f);
  return ((end * h01 + start * h00) + ch.params[2] * h10) + ch.params[3] * h11;
}

// Steps one channel; true when it wrote the enemy's position.
bool step_channel(EclContext& ctx, EclVm& vm, InterpChannel& ch, float speed) {
  FrameClock& c = ch.clock;
  std::int32_t n = c.current;
  // Near full speed the clock takes a whole tick and leaves the fraction alone. Slower time adds
  // up: at speed 0.5 the fraction becomes 0.5, then 1.0, which turns into one tick and a fraction
  // of 0.
  if (speed > 0.99f) {
    n = yvex::wrap_add(c.current, 1);
  } else {
    c.fraction += speed;
    if (c.fraction >= 1.0f) {
      n = yvex::wrap_add(c.current, 1);
      c.fraction -= 1.0f;
    }
  }
  // The last step clamps the clock to the duration and clears the fraction, so that t is exactly 1
  // before easing and the glide does not overshoot in time.
  const bool done = n >= ch.duration;
  const std::int32_t cur = done ? ch.duration : n;
  if (done) {
    c.fraction = 0.0f;
    c.previous = -999;
  } else {
    c.previous = c.current;
  }
  // A duration of 60 at tick 15 gives t = 0.25. A duration of zero or less finishes with t = 1
  // instead of dividing by it.
  float t = ch.duration > 0 ? (static_cast<float>(cur) + c.fraction) / static_cast<float>(ch.duration) : 1.0f;
  t = apply_ease(static_cast<std::uint8_t>(ch.ease & 0xFF), t);
  const float value = glide_value(ch, t);
  bool touched = false;
  // No number has both a float and an integer slot, so the order of the tests does not matter. A
  // target with neither gets no value, but its clock still runs out.
  if (const auto v = float_var_slot(ch.target)) {
    store_float_var(ctx.manager, ctx.enemy, vm.frame, *v, value);
    touched = v->kind == VarKind::Pos;
  } else if (const auto iv = int_var_slot(ch.target)) {
    // The value is computed afresh from the start and end each step, so the integer conversion
    // does not build up error.
    store_int_var(ctx.manager, ctx.enemy, vm.frame, ctx.sys, *iv, yvex::f32_to_i32(value));
  }
  // Written only now because `previous` above had to take the old tick.
  c.current = cur;
  // An inactive channel is free for the next start_glide.
  ch.active = n < ch.duration ? 1 : 0;
  return touched;
}

}  // namespace

// A glide on the position does not move the enemy: its change becomes the frame's velocity.
void update_channels(EclContext& ctx, EclVm& vm) {
  Enemy& e = ctx.enemy;
  // Must be taken before any channel runs, since step_channel writes straight into e.pos.
  const Vec3f before = e.pos;
  bool touched = false;
  for (InterpChannel& ch : vm.frame.channels) {
    if (ch.active && step_channel(ctx, vm, ch, ctx.anm.time_scale)) touched = true;
  }
  // Without a glide on the position, velocity and heading stay as other movement left them.
  if (!touched) return;
  // The glide gives absolute positions, so this is the step from where the enemy stands to the
  // curve: x at 100 with a glide value of 104 gives a velocity of 4, and x goes back to 100.
  // Leaving 104 in place would count the move twice once the velocity is applied.
  e.velocity = Vec3f{e.pos.x - before.x, e.pos.y - before.y, e.pos.z - before.z};
  e.heading = static_cast<float>(std::atan2(static_cast<double>(e.velocity.y), static_cast<double>(e.velocity.x)));
  e.pos = before;
}

// The group starts 10, 15, 20 and 25 must match the numbers their handlers subtract from the
// opcode. The handlers shared by ops 30/31, 32/33, 38/166 and 86/87 compare against one of their
// two opcodes, so renumbering means changing both places.
void fill_var_ops(OpTable& t) {
  t.ops[6] = set_int;
  t.ops[7] = set_float;
  t.ops[8] = random_sign_int;
  t.ops[9] = random_sign_float;
  for (std::uint16_t op = 10; op <= 14; ++op) t.ops[op] = int_in_place;
  for (std::uint16_t op = 15; op <= 19; ++op) t.ops[op] = float_in_place;
  for (std::uint16_t op = 20; op <= 24; ++op) t.ops[op] = int_binary;
  for (std::uint16_t op = 25; op <= 29; ++op) t.ops[op] = float_binary;
  t.ops[30] = increment;
  t.ops[31] = increment;
  t.ops[32] = sine;
  t.ops[33] = sine;
  t.ops[34] = angle_between;
  t.ops[35] = lerp;
  t.ops[36] = start_glide;
  t.ops[37] = wrap_in_place;
  t.ops[38] = polar;
  t.ops[39] = distance;
  t.ops[86] = copy_boss_var;
  t.ops[87] = copy_boss_var;
  t.ops[166] = polar;
  t.ops[169] = sideways_angle;
}

}  // namespace yvex_core::eclvm
