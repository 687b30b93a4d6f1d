// Bullet instructions: filling the enemy's bullet pattern from a pattern instruction, scaling
// it by the rank and firing it; automatic re-fire, the pattern's options, its transform
// table, and the cancels.
#include <algorithm>
#include <bit>
#include <cstring>

#include "eclvm/ops.hpp"
#include "eclvm/items.hpp"
#include "eclvm/vars.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

// Little-endian fields of an instruction copy; a field that does not fit reads 0.
std::uint32_t copy_u32(std::span<const std::uint8_t> b, std::size_t at) {
  if (b.size() < at + 4) return 0;
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t copy_u16(std::span<const std::uint8_t> b, std::size_t at) {
  if (b.size() < at + 2) return 0;
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Bit 15: fire only with the shield up (and bit 16 clear); bit 16 alone: not with it up.
bool fire_allowed(std::uint32_t pattern_flags, const Enemy& e) {
  const bool shield = (e.flags & enemy_flag::kShieldOn) != 0;
  const bool b15 = (pattern_flags & (1u << 15)) != 0;
  const bool b16 = (pattern_flags & (1u << 16)) != 0;
  // With both bits set the pattern never fires, whatever the shield does, because this return also
  // needs bit 16 clear.
  if (b15) return shield && !b16;
  return !(b16 && shield);
}

// A squared radius of 0, or a NaN, switches the test off. Squares are compared, so no root is
// taken, and height z plays no part. The test is strict: with a radius of 50 (stored as 2500), a
// player at dx 30, dy 40 gives exactly 2500 and the enemy still fires.
bool inside_no_fire_radius(const EnemyManager& m, const Enemy& e) {
  if (!(e.no_fire_radius_sq > 0.0f)) return false;
  const float dx = e.abs_pos.x - m.player_pos.x;
  const float dy = e.abs_pos.y - m.player_pos.y;
  return e.no_fire_radius_sq > dx * dx + dy * dy;
}

// The raw value of a pattern field, through a variable when its mask bit is set.
struct PatternFields {
  // The counts are held in 32 bits because a variable may yield any integer;
  // apply_bullet_pattern_insn narrows them to the pattern's 16 bits.
  std::int32_t sprite, colour, ways, layers;
  float speed1, speed2, angle1, angle2;
};

// Takes the literals at fixed offsets first, then replaces those whose mask bit is set, using the
// literal as the key of the variable lookup. The bits follow the field order, not the order of
// evaluation: 0 sprite, 1 colour, 2 ways, 3 layers, 4 and 5 the speeds, 6 and 7 the angles. A mask
// of 0x41 thus looks up sprite and angle1 and keeps the other six as written.
PatternFields read_fields(EclContext& ctx, EclVm& vm, std::span<const std::uint8_t> b, std::uint16_t mask) {
  PatternFields f{};
  // The cast through int16 keeps the sign, so 0xFFFF reads as −1 and not as 65535.
  f.sprite = static_cast<std::int16_t>(copy_u16(b, 12));
  f.colour = static_cast<std::int16_t>(copy_u16(b, 14));
  f.ways = static_cast<std::int32_t>(copy_u32(b, 16));
  f.layers = static_cast<std::int32_t>(copy_u32(b, 20));
  f.speed1 = std::bit_cast<float>(copy_u32(b, 24));
  f.speed2 = std::bit_cast<float>(copy_u32(b, 28));
  f.angle1 = std::bit_cast<float>(copy_u32(b, 32));
  f.angle2 = std::bit_cast<float>(copy_u32(b, 36));
  // The result is dropped. The call is made only when one of the four integer fields is a
  // variable, and before the first lookup.
  if ((mask & 0x0Fu) != 0) sys_player(ctx.sys);
  const eclvm::VarScope s = eclvm::scope_of(ctx, vm);
  const auto bit = [&](unsigned i) { return ((mask >> i) & 1u) != 0; };
  // The order of evaluation fixes the order of any random draws the variables make.
  if (bit(0)) f.sprite = eclvm::read_ecl_int(s, f.sprite);
  if (bit(2)) f.ways = eclvm::read_ecl_int(s, f.ways);
  if (bit(3)) f.layers = eclvm::read_ecl_int(s, f.layers);
  if (bit(6)) f.angle1 = eclvm::read_ecl_float(s, f.angle1);
  if (bit(4)) f.speed1 = eclvm::read_ecl_float(s, f.speed1);
  if (bit(7)) f.angle2 = eclvm::read_ecl_float(s, f.angle2);
  if (bit(5)) f.speed2 = eclvm::read_ecl_float(s, f.speed2);
  if (bit(1)) f.colour = eclvm::read_ecl_int(s, f.colour);
  return f;
}

// A NaN passes through unchanged, since its comparison with 0.3 is false.
float at_least_03(float v) { return v < 0.3f ? 0.3f : v; }

// base + b0 + (b32 − b0)·R / 32 in wrapping 32-bit arithmetic, raised to 1 and kept in 16 bits:
// a large bonus can wrap the count to 0 or below, and the firing then makes no bullet.
std::int16_t rank_count(std::int16_t base, const std::array<std::int32_t, 2>& bonus, std::int32_t rank) {
  // For base 3 and bonuses 0 and 4, rank 16 gives 4·16 / 32 = 2 and so 5 in all, while rank 7
  // gives 28 / 32 = 0 and leaves 3.
  const std::int32_t span = yvex::wrap_mul(yvex::wrap_sub(bonus[1], bonus[0]), rank);
  const std::int32_t v = yvex::wrap_add(yvex::wrap_add(base, bonus[0]), yvex::wrap_div(span, 32));
  // The raise to 1 comes before the narrowing, so it does not bound the stored value: 40000 is
  // stored as −25536.
  return static_cast<std::int16_t>(v < 1 ? 1 : v);
}

// Changes the enemy's stored pattern in place, so it must run once per filled pattern; a second
// run would add the bonuses again.
void scale_by_rank(BulletPattern& p, const Enemy& e, std::int32_t rank) {
  p.ways = rank_count(p.ways, e.rank_ways_bonus, rank);
  p.layers = rank_count(p.layers, e.rank_layers_bonus, rank);
  const float s0 = e.rank_speed_bonus[0], s32 = e.rank_speed_bonus[1];
  // 0.03125 is 1/32, so the bonus runs in a straight line from s0 at rank 0 to s32 at rank 32.
  // With −0.5 and 0.5, rank 16 adds 0 and rank 24 adds 0.25.
  const float a = static_cast<float>(rank) * (s32 - s0) * 0.03125f + s0;
  // A speed1 of exactly 0 is left alone, so no rank sets such a pattern moving. speed2 has no such
  // exception: it takes half the bonus and ends at 0.3 or more even when the script gave 0.
  if (p.speed1 != 0.0f || p.speed1 != p.speed1) p.speed1 = at_least_03(p.speed1 + a);
  p.speed2 = at_least_03(a * 0.5f + p.speed2);
}

// The aim point is the manager's player position, the same one that inside_no_fire_radius measures
// from.
void fire(EclContext& ctx, const BulletPattern& p) {
  BulletManager& bullets = sys_bullets(ctx.sys);
  const Vec3f player = ctx.manager.player_pos;
  fire_bullet_pattern(bullets, ctx.anm, p, Vec2f{player.x, player.y}, ctx.sys);
}

}  // namespace

// Both gates are tested before any field is read, so a blocked shot evaluates no variable, draws
// no random number and leaves the stored pattern as it was. A shot that passes overwrites that
// pattern, which fire_again can later repeat. The transform table is not touched here and carries
// over from earlier pattern_step calls.
void apply_bullet_pattern_insn(EclContext& ctx, EclVm& vm, std::span<const std::uint8_t> b) {
  Enemy& e = ctx.enemy;
  const std::uint16_t opcode = b.size() >= 6 ? copy_u16(b, 4) : 0;
  const std::uint16_t mask = b.size() >= 12 ? copy_u16(b, 10) : 0;
  const std::uint32_t pattern_flags = copy_u32(b, 40);
  if (!fire_allowed(pattern_flags, e)) return;
  if (inside_no_fire_radius(ctx.manager, e)) return;
  const PatternFields f = read_fields(ctx, vm, b, mask);
  BulletPattern& p = e.bullet_pattern;
  p.angle1 = f.angle1;
  p.angle2 = f.angle2;
  p.speed1 = f.speed1;
  p.speed2 = f.speed2;
  // The whole word is replaced, including the kPatternPlaysSound bit that pattern_sound switches.
  p.flags = pattern_flags;
  p.bullet_type = static_cast<std::int16_t>(f.sprite);
  p.colour = static_cast<std::int16_t>(f.colour);
  p.ways = static_cast<std::int16_t>(f.ways);
  p.layers = static_cast<std::int16_t>(f.layers);
  // The opcode itself picks the aim mode: ops 96 to 104 give modes 0 to 8.
  p.aim_mode = static_cast<std::uint16_t>(opcode - 96u);
  p.pos = Vec3f{e.abs_pos.x + e.shot_offset.x, e.abs_pos.y + e.shot_offset.y, e.abs_pos.z + e.shot_offset.z};
  // During a spell card the script's numbers are used as written, without rank bonuses or the 0.3
  // speed floor.
  if (!ctx.manager.spell_card) scale_by_rank(p, e, ctx.sys.rank.rank);
  fire(ctx, p);
}

namespace eclvm {

namespace {

Flow pattern_insn(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  // An enemy without life neither fires nor stores the instruction.
  if (e.life <= 0) return Flow::Next;
  if (e.flags & enemy_flag::kAutoFireStore) {
    // In store mode the instruction is kept whole and unevaluated. Its variables, the gates and
    // the rank are applied when it is fired, not now.
    e.auto_fire_insn = instruction_copy(ctx, in);
    return Flow::Next;
  }
  // A copy: the variables the pattern reads may replace the script bytes.
  const PatternInsnBytes copy = pattern_insn_bytes(instruction_bytes(ctx, in));
  apply_bullet_pattern_insn(ctx, vm, copy.view());
  return Flow::Next;
}

// n + n/5 at rank 0 down to about n − n/5 at rank 32.
std::int32_t auto_fire_interval(std::int32_t n, std::int32_t rank) {
  // For n = 60, q is 12, which gives 72 at rank 0, 60 at rank 16 and 48 at rank 32. Below 5, q is
  // 0 and the rank has no effect.
  const std::int32_t q = n / 5;
  return yvex::wrap_add(yvex::wrap_add(n, q), yvex::wrap_div(yvex::wrap_mul(yvex::wrap_mul(-2, q), rank), 32));
}

Flow set_auto_fire(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const std::int32_t interval = auto_fire_interval(int_arg(ctx, vm, in, 0), ctx.sys.rank.rank);
  e.auto_fire_interval = interval;
  e.auto_fire_clock = kFreshClock;
  // Op 106 starts the clock at a random count from the interval, while op 105 starts it fresh. An
  // interval of 0 would divide by zero, so it is left out and draws no random number.
  if (in.opcode == 106 && interval != 0) {
    e.auto_fire_clock.current =
        static_cast<std::int32_t>(rng_next_u32(ctx.sys.rng) % static_cast<std::uint32_t>(interval));
  }
  return Flow::Next;
}

// Switches only the mode that pattern_insn tests. Op 108 does not erase an instruction already
// stored.
Flow auto_fire_store(EclContext& ctx, EclVm&, const Insn& in) {
  if (in.opcode == 107) {
    ctx.enemy.flags |= enemy_flag::kAutoFireStore;
  } else {
    ctx.enemy.flags &= ~enemy_flag::kAutoFireStore;
  }
  return Flow::Next;
}

// Fires the stored pattern as it stands. Rank bonuses are already in it from the first firing and
// are not added again, and the shield bits, the no-fire radius and the enemy's life are not
// tested.
Flow fire_again(EclContext& ctx, EclVm&, const Insn&) {
  Enemy& e = ctx.enemy;
  BulletPattern& p = e.bullet_pattern;
  // Built on pos, whereas a pattern instruction builds on abs_pos.
  p.pos = Vec3f{e.pos.x + e.shot_offset.x, e.pos.y + e.shot_offset.y, e.pos.z + e.shot_offset.z};
  fire(ctx, p);
  return Flow::Next;
}

Flow shot_offset(EclContext& ctx, EclVm& vm, const Insn& in) {
  const float x = float_arg(ctx, vm, in, 0);
  const float y = float_arg(ctx, vm, in, 1);
  ctx.enemy.shot_offset = Vec3f{x, y, 0.0f};
  return Flow::Next;
}

Flow pattern_step(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t index = int_arg(ctx, vm, in, 0);
  const std::int32_t a = int_arg(ctx, vm, in, 1);
  const std::int32_t b = int_arg(ctx, vm, in, 2);
  const std::int32_t c = int_arg(ctx, vm, in, 3);
  const std::int32_t d = int_arg(ctx, vm, in, 4);
  const float f1 = float_arg(ctx, vm, in, 5);
  const float f2 = float_arg(ctx, vm, in, 6);
  // Tested after all seven arguments are read, so variables are evaluated even for an index that
  // is refused. The unsigned cast turns a negative index into a huge one, and one comparison
  // covers both ends.
  if (static_cast<std::uint32_t>(index) >= kPatternTransforms) return Flow::Next;
  BulletTransform& t = ctx.enemy.bullet_pattern.transforms[static_cast<std::size_t>(index)];
  // The order differs from the script's: the third and fourth integers come before the first two,
  // which are stored unsigned.
  t = BulletTransform{f1, f2, c, d, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
  return Flow::Next;
}

Flow cancel_bullets(EclContext& ctx, EclVm&, const Insn& in) {
  BulletManager& bullets = sys_bullets(ctx.sys);
  Player& player = sys_player(ctx.sys);
  const std::int32_t mode = in.opcode == 112 ? 1 : 4;
  cancel_bullets_to_items(bullets, ctx.anm, ctx.sys.rng, player, mode);
  return Flow::Next;
}

Flow pattern_sound(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t sound = int_arg(ctx, vm, in, 0);
  const std::int32_t value = int_arg(ctx, vm, in, 1);
  BulletPattern& p = ctx.enemy.bullet_pattern;
  if (sound >= 0) {
    p.sound = sound;
    p.flags |= kPatternPlaysSound;
  } else {
    // A negative number clears only the flag; the sound stored before stays in the pattern.
    // transform_sound is set in both cases.
    p.flags &= ~kPatternPlaysSound;
  }
  p.transform_sound = value;
  return Flow::Next;
}

// Only stores the bonuses, each as a pair for rank 0 and rank 32. They take effect when
// scale_by_rank next runs, so a pattern already filled keeps its numbers.
Flow rank_bonuses(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = ctx.enemy;
  const float s0 = float_arg(ctx, vm, in, 0);
  const float s32 = float_arg(ctx, vm, in, 1);
  const std::int32_t w0 = int_arg(ctx, vm, in, 2);
  const std::int32_t w32 = int_arg(ctx, vm, in, 3);
  const std::int32_t l0 = int_arg(ctx, vm, in, 4);
  const std::int32_t l32 = int_arg(ctx, vm, in, 5);
  e.rank_speed_bonus = {s0, s32};
  e.rank_ways_bonus = {w0, w32};
  e.rank_layers_bonus = {l0, l32};
  return Flow::Next;
}

// Bullets within r of the enemy become point items where they are.
Flow bullets_to_items_near(EclContext& ctx, EclVm& vm, const Insn& in) {
  const float r = float_arg(ctx, vm, in, 0);
  BulletManager& bullets = sys_bullets(ctx.sys);
  sys_player(ctx.sys);
  const Vec3f c = ctx.enemy.abs_pos;
  for (std::size_t i = 0; i < bullets.bullets.size(); ++i) {
    const Bullet& b = bullets.bullets[i];
    if (b.state == 0 || b.state == 5) continue;
    const float dx = b.pos.x - c.x, dy = b.pos.y - c.y;
    // The edge of the circle counts as inside. Written as a negated test, it leaves a bullet alone
    // when its distance is NaN.
    if (!(dx * dx + dy * dy <= r * r)) continue;
    // The item comes before the release because b refers to the slot that free_bullet gives up.
    drop_item(ctx, b.pos, 6, 1);
    free_bullet(bullets, i);
  }
  return Flow::Next;
}

}  // namespace

void fill_bullet_ops(OpTable& t) {
  for (std::size_t op = 96; op <= 104; ++op) t.ops[op] = pattern_insn;
  t.ops[105] = set_auto_fire;
  t.ops[106] = set_auto_fire;
  t.ops[107] = auto_fire_store;
  t.ops[108] = auto_fire_store;
  t.ops[109] = fire_again;
  t.ops[110] = shot_offset;
  t.ops[111] = pattern_step;
  t.ops[112] = cancel_bullets;
  t.ops[113] = pattern_sound;
  t.ops[152] = rank_bonuses;
  t.ops[161] = bullets_to_items_near;
  t.ops[162] = cancel_bullets;
}

}  // namespace eclvm

}  // namespace yvex_core
