// Laser instructions: creating a laser from one instruction into the enemy's current laser
// slot, and steering a laser it created through its slots (angle, origin, length, ending).
#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "eclvm/ops.hpp"
#include "eclvm/vars.hpp"
#include "yvex_core/bullet.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {
namespace eclvm {
namespace {

// select_slot clamps to the literal 31, which has to stay this count minus one.
constexpr std::size_t kLaserSlotCount = 32;
constexpr std::int32_t kLaserReachedVar = 10038;

// The bytes of the instruction being run; a field outside its length or the file reads 0.
struct InsnFields {
  std::span<const std::uint8_t> file;
  const Insn& in;

  std::uint32_t u32(std::uint64_t at) const {
    // The position is summed in 64 bits so that a large offset cannot wrap back into the file.
    const std::uint64_t pos = std::uint64_t{in.offset} + at;
    // The field has to end inside the instruction as well as the file: the word at 60 needs a size
    // of at least 64, and a shorter instruction reads 0 there.
    if (at + 4 > in.size || !yvex_formats::ecl_detail::fits(file, pos, 4)) return 0;
    return yvex_formats::ecl_detail::le32(file, pos);
  }
  std::int16_t i16(std::uint64_t at) const {
    const std::uint64_t pos = std::uint64_t{in.offset} + at;
    if (at + 2 > in.size || !yvex_formats::ecl_detail::fits(file, pos, 2)) return 0;
    return static_cast<std::int16_t>(yvex_formats::ecl_detail::le16(file, pos));
  }
  // A set bit means the field holds a variable's number instead of a literal.
  bool variable(std::uint32_t bit) const { return ((in.param_mask >> bit) & 1u) != 0; }
};

float angle_to(const Vec3f& from, const Vec3f& to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  // Two equal points have no direction; a quarter turn is returned where atan2 would give 0.
  if (dx == 0.0f && dy == 0.0f) return 1.5707964f;
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// The creation fields in the order the variables are evaluated (bit 0 first).
LaserSpec read_laser_spec(EclContext& ctx, EclVm& vm, const Insn& in) {
  // Variables are evaluated as the fields are read, and a random one draws, so reordering the
  // reads below would change the results of a run.
  const InsnFields f{ecl_bytes(ctx), in};
  const VarScope scope = scope_of(ctx, vm);
  const auto int_field = [&](std::uint64_t at, std::uint32_t bit) {
    const auto v = static_cast<std::int32_t>(f.u32(at));
    return f.variable(bit) ? read_ecl_int(scope, v) : v;
  };
  const auto short_field = [&](std::uint64_t at, std::uint32_t bit) {
    // A variable is read at full width and then cut to 16 bits, so a value of 65537 is stored as
    // 1.
    const std::int32_t v = f.i16(at);
    return static_cast<std::int16_t>(f.variable(bit) ? read_ecl_int(scope, v) : v);
  };
  const auto float_field = [&](std::uint64_t at, std::uint32_t bit) {
    // The word's bits are taken as a float, and for a variable that float is itself the number to
    // look up.
    const float v = std::bit_cast<float>(f.u32(at));
    return f.variable(bit) ? read_ecl_float(scope, v) : v;
  };
  LaserSpec s;
  // Mask bits count fields, not words: the two shorts at 12 and 14 share one word but use bits 0
  // and 1, so the float at 16 is bit 2.
  s.sprite = short_field(12, 0);
  s.colour = static_cast<std::uint16_t>(short_field(14, 1));
  s.angle = float_field(16, 2);
  s.speed = float_field(20, 3);
  s.tail_offset = float_field(24, 4);
  s.head_offset = float_field(28, 5);
  s.max_length = float_field(32, 6);
  s.width = float_field(36, 7);
  s.grow_time = int_field(40, 8);
  s.active_time = int_field(44, 9);
  s.shrink_time = int_field(48, 10);
  // The last three fields are taken as literals and never consult the mask; the flags keep only
  // the low 16 bits of their word.
  s.hit_start_time = static_cast<std::int32_t>(f.u32(52));
  s.end_time = static_cast<std::int32_t>(f.u32(56));
  s.laser_flags = static_cast<std::uint16_t>(f.u32(60));
  return s;
}

Flow create_laser(EclContext& ctx, EclVm& vm, const Insn& in) {
  LaserSpec s = read_laser_spec(ctx, vm, in);
  Enemy& e = ctx.enemy;
  // The origin has to be set before the aiming step, which measures the direction to the player
  // from it. For opcode 115 the script's angle is thus an offset from that direction, while opcode
  // 114 uses it as given.
  s.origin = Vec3f{e.abs_pos.x + e.shot_offset.x, e.abs_pos.y + e.shot_offset.y, e.abs_pos.z + e.shot_offset.z};
  BulletManager& m = sys_bullets(ctx.sys);
  // Not wrapped: the laser keeps the sum as it is.
  if (in.opcode == 115) s.angle += angle_to(s.origin, ctx.manager.player_pos);
  const std::size_t slot = std::min<std::uint64_t>(e.current_laser_slot, kLaserSlotCount - 1);
  // The new index replaces whatever the slot held, so the steering instructions no longer reach an
  // earlier laser through this slot.
  e.laser_slots[slot] = start_laser(m, ctx.anm, ctx.sys.rng, s);
  return Flow::Next;
}

// The laser a slot argument reaches: slot 0..31 set, its index in the list, that laser on.
Laser* laser_in_slot(EclContext& ctx, std::int32_t slot) {
  // The unsigned cast turns a negative slot into a large number, so one comparison covers both
  // ends.
  if (static_cast<std::uint32_t>(slot) >= kLaserSlotCount) return nullptr;
  const EnemySlot& index = ctx.enemy.laser_slots[static_cast<std::size_t>(slot)];
  if (!index) return nullptr;
  BulletManager& m = sys_bullets(ctx.sys);
  if (*index >= m.lasers.size()) return nullptr;
  Laser& l = m.lasers[*index];
  // A slot keeps its index after the laser has gone inactive, so the laser's own state decides
  // whether it is reached. Callers treat null as nothing to do.
  return l.active != 0 ? &l : nullptr;
}

Flow select_slot(EclContext& ctx, EclVm& vm, const Insn& in) {
  // Out-of-range numbers are clamped here, 40 to 31 and -3 to 0, whereas laser_in_slot ignores
  // them.
  ctx.enemy.current_laser_slot = static_cast<std::uint64_t>(std::clamp(int_arg(ctx, vm, in, 0), 0, 31));
  return Flow::Next;
}

Flow turn_laser(EclContext& ctx, EclVm& vm, const Insn& in) {
  // The arguments are read before the slot is tested, here and in the handlers below, so a random
  // variable draws even if no laser is reached.
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  const float d = float_arg(ctx, vm, in, 1);
  if (Laser* l = laser_in_slot(ctx, slot)) l->angle = wrap_angle(l->angle + d);
  return Flow::Next;
}

Flow aim_laser(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  const float a = float_arg(ctx, vm, in, 1);
  // The direction is taken from the laser's own origin, not from the enemy, and the sum is not
  // wrapped as it is in turn_laser.
  if (Laser* l = laser_in_slot(ctx, slot)) l->angle = a + angle_to(l->origin, ctx.manager.player_pos);
  return Flow::Next;
}

// A slot and one float stored into a field of the laser (ops 167, 171).
template <float Laser::*Field>
Flow set_laser_field(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  const float v = float_arg(ctx, vm, in, 1);
  if (Laser* l = laser_in_slot(ctx, slot)) l->*Field = v;
  return Flow::Next;
}

Flow move_laser(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  const float x = float_arg(ctx, vm, in, 1);
  const float y = float_arg(ctx, vm, in, 2);
  const float z = float_arg(ctx, vm, in, 3);
  const Vec3f& p = ctx.enemy.abs_pos;
  // The new origin is relative to the enemy's position alone; the shot offset that create_laser
  // adds is not applied.
  if (Laser* l = laser_in_slot(ctx, slot)) l->origin = Vec3f{p.x + x, p.y + y, p.z + z};
  return Flow::Next;
}

Flow test_laser(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  // An out-of-range slot, an empty one and an inactive laser all give 0.
  const std::int32_t on = laser_in_slot(ctx, slot) != nullptr ? 1 : 0;
  store_int_var(ctx.manager, ctx.enemy, vm.frame, ctx.sys, *int_var_slot(kLaserReachedVar), on);
  return Flow::Next;
}

Flow end_laser(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  Laser* l = laser_in_slot(ctx, slot);
  // Only states 0 and 1 move on to 2. A laser already at 2 or beyond is left alone, so ending it
  // twice does not restart its clock.
  if (l && l->state <= 1) {
    l->state = 2;
    l->laser_clock = kFreshClock;
  }
  return Flow::Next;
}

Flow forget_lasers(EclContext& ctx, EclVm&, const Insn&) {
  // Only the enemy's indices are dropped. The lasers themselves are not changed, but this enemy
  // can no longer steer or end them.
  ctx.enemy.laser_slots.fill(std::nullopt);
  return Flow::Next;
}

Flow hide_flare(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  // A variable here is evaluated (a random one draws) but the literal's low byte is stored.
  (void)float_arg(ctx, vm, in, 1);
  // Only the low byte of the raw argument is kept: 0x0102 stores 2.
  const auto value = static_cast<std::uint8_t>(raw_arg(ctx, in, 1) & 0xFFu);
  if (Laser* l = laser_in_slot(ctx, slot)) l->source_flag = value;
  return Flow::Next;
}

Flow set_laser_offsets(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t slot = int_arg(ctx, vm, in, 0);
  const float tail = float_arg(ctx, vm, in, 1);
  const float head = float_arg(ctx, vm, in, 2);
  if (Laser* l = laser_in_slot(ctx, slot)) {
    l->tail_offset = tail;
    l->head_offset = head;
  }
  return Flow::Next;
}

}  // namespace

void fill_laser_ops(OpTable& t) {
  // Both opcodes share one handler, which tells them apart by in.opcode to decide whether to aim.
  t.ops[114] = create_laser;
  t.ops[115] = create_laser;
  t.ops[116] = select_slot;
  t.ops[117] = turn_laser;
  t.ops[118] = aim_laser;
  t.ops[119] = move_laser;
  t.ops[120] = test_laser;
  t.ops[121] = end_laser;
  t.ops[154] = forget_lasers;
  t.ops[167] = set_laser_field<&Laser::angle>;
  t.ops[170] = hide_flare;
  t.ops[171] = set_laser_field<&Laser::max_length>;
  t.ops[172] = set_laser_offsets;
}

}  // namespace eclvm
}  // namespace yvex_core
