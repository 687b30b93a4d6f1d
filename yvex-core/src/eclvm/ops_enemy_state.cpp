// Enemy-state instructions: the sprites and their scripts, the behaviour flags, drops and
// death effects, the trail, follow and aura effects, sounds, further enemies, and the
// manager's and HUD's signals.
#include <bit>

#include "eclvm/ops.hpp"
#include "eclvm/vars.hpp"
#include "yvex/numeric.hpp"
#include "enemy/internal.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/stage.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace {

// Chooses the slot that sprite scripts start from. Ops 58 to 61 set the bit and their twins 54 to
// 57 clear it; it then holds until the next of these, so later starts such as op 62 inherit the
// choice.
constexpr std::uint32_t kStateSpriteSlot8 = 1u << 2;

std::uint64_t sprite_slot(const Enemy& e) { return (e.state_flags & kStateSpriteSlot8) ? 8 : 7; }

// An emptied sprite: scale 1, white, no flags, channels at −999, no script.
AnmVm blank_sprite() {
  AnmVm vm;
  vm.channel_clocks.fill(kFreshClock);
  vm.channel_ends.fill(kFreshClock);
  // start_on puts the script number in this tag, so −1 marks a sprite without a script.
  vm.owner_tag = -1;
  return vm;
}

// Every script start of an enemy's sprites in these handlers ends here. A negative script empties
// the sprite instead of starting one. The slot is read from state_flags at this moment, so a
// handler that changes the slot bit must do so before the call.
void start_on(Enemy& e, AnmVm& vm, AnmManager& anm, GameRng& rng, std::int32_t script) {
  if (script < 0) {
    vm = blank_sprite();
    return;
  }
  vm.owner_tag = static_cast<std::int16_t>(script);
  start_anm_vm(anm, rng, vm, sprite_slot(e), static_cast<std::uint64_t>(script));
}

void set_bit(std::uint32_t& word, std::uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

}  // namespace

void set_enemy_sprite_script(Enemy& e, AnmManager& anm, GameRng& rng, std::int32_t script) {
  start_on(e, e.sprite, anm, rng, script);
}

// Starts an effect in a free held slot and ties it to the enemy by index. When no slot is free,
// the index becomes −1, so later instructions do not act on the effect that was attached before.
void start_follow_effect(EnemyManager& m, AnmManager& anm, Sys& sys, Enemy& e, const EffectDesc& desc) {
  const std::optional<std::uint16_t> slot = first_free_held_slot(sys.effects);
  if (!slot) {
    e.attached_effect = -1;
    return;
  }
  start_effect(sys.effects, anm, sys.rng, *slot, desc);
  e.attached_effect = *slot;
  Effect& fx = sys.effects.effects[*slot];
  // The slot may be inactive even after the start, yet attached_effect already names it. Code that
  // follows the index therefore has to test active as well as the range.
  if (!fx.active) return;
  fx.sprite.pending_interrupt = m.active_character == 0 ? 1 : 2;
  // Enemies in odd slots spin their effect the other way from those in even slots.
  if (e.slot & 1) fx.sprite.angular_speed.z = -fx.sprite.angular_speed.z;
}

namespace eclvm {

namespace {

Enemy& me(EclContext& ctx) { return ctx.enemy; }

Flow sprite_script(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t script = int_arg(ctx, vm, in, 0);
  // Must come before the script starts, because start_on takes the slot from this bit.
  set_bit(me(ctx).state_flags, kStateSpriteSlot8, in.opcode == 58);
  set_enemy_sprite_script(me(ctx), ctx.anm, ctx.sys.rng, script);
  return Flow::Next;
}

// Numbers the scripts in a row: a first of 10 gives 10 to 14 for movement and 15 as the extra
// script. No sprite is started here. move_dir goes back to 0xFF whenever the table is replaced,
// here and in move_scripts_each.
Flow move_scripts_from(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  const std::int32_t first = int_arg(ctx, vm, in, 0);
  set_bit(e.state_flags, kStateSpriteSlot8, in.opcode == 59);
  for (std::int32_t i = 0; i < 5; ++i) e.move_scripts[static_cast<std::size_t>(i)] = yvex::wrap_add(first, i);
  e.extra_script = yvex::wrap_add(first, 5);
  e.move_dir = 0xFF;
  return Flow::Next;
}

Flow move_scripts_each(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  std::array<std::int32_t, 6> s{};
  // All six arguments are read before any enemy state changes, so a variable that reads the enemy
  // sees it as it was.
  for (std::uint32_t i = 0; i < 6; ++i) s[i] = int_arg(ctx, vm, in, i);
  set_bit(e.state_flags, kStateSpriteSlot8, in.opcode == 60);
  for (std::size_t i = 0; i < 5; ++i) e.move_scripts[i] = s[i];
  e.extra_script = s[5];
  e.move_dir = 0xFF;
  return Flow::Next;
}

Flow aux_sprite(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  const std::int32_t which = int_arg(ctx, vm, in, 0);
  const std::int32_t script = int_arg(ctx, vm, in, 1);
  set_bit(e.state_flags, kStateSpriteSlot8, in.opcode == 61);
  // Any number is accepted: 1 and above means the second sprite, 0 and below the first.
  start_on(e, e.aux_sprites[which > 0 ? 1 : 0], ctx.anm, ctx.sys.rng, script);
  return Flow::Next;
}

// Starts the script left by the last of ops 55, 56, 59 and 60, from the slot the sprite ops last
// chose.
Flow extra_script(EclContext& ctx, EclVm&, const Insn&) {
  set_enemy_sprite_script(me(ctx), ctx.anm, ctx.sys.rng, me(ctx).extra_script);
  return Flow::Next;
}

Flow sprite_interrupt(EclContext& ctx, EclVm& vm, const Insn& in) {
  me(ctx).sprite.pending_interrupt = static_cast<std::int16_t>(int_arg(ctx, vm, in, 0));
  return Flow::Next;
}

Flow aux_interrupt(EclContext& ctx, EclVm&, const Insn& in) {
  const std::uint32_t which = raw_arg(ctx, in, 0);
  // Unlike aux_sprite, this takes literals only and ignores a number above 1 instead of mapping it
  // to a sprite.
  if (which <= 1) me(ctx).aux_sprites[which].pending_interrupt = static_cast<std::int16_t>(raw_arg(ctx, in, 1));
  return Flow::Next;
}

Flow sprite_rotation(EclContext& ctx, EclVm& vm, const Insn& in) {
  AnmVm& s = me(ctx).sprite;
  s.rotation.z = float_arg(ctx, vm, in, 0);
  s.flags |= anm_flag::kRotationChanged;
  return Flow::Next;
}

// Op 79: the six properties as "disable" bits, all at once.
Flow disable_mask(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  const std::uint32_t mask = static_cast<std::uint32_t>(int_arg(ctx, vm, in, 0));
  // The first three flags are permissions, so a mask bit clears them; the last three are already
  // restrictions, so a mask bit sets them. Every one is written on each call: mask 5 turns off
  // kShootable and kTakesDamage, turns kBodyHurts on and clears the last three.
  set_bit(e.flags, enemy_flag::kShootable, !(mask & 1));
  set_bit(e.flags, enemy_flag::kBodyHurts, !(mask & 2));
  set_bit(e.flags, enemy_flag::kTakesDamage, !(mask & 4));
  set_bit(e.flags, enemy_flag::kHidden, mask & 8);
  set_bit(e.flags, enemy_flag::kNeverOffscreen, mask & 16);
  set_bit(e.state_flags, 1u << 6, mask & 32);
  return Flow::Next;
}

// Changes only the properties whose mask bit is set, unlike disable_mask, which writes all six.
// `on` means the property is allowed, so the three restriction flags take its opposite: op 80 with
// mask 9 clears kShootable and sets kHidden.
void set_enemy_flag_bits(EclContext& ctx, std::uint32_t mask, bool on) {
  Enemy& e = me(ctx);
  if (mask & 1) set_bit(e.flags, enemy_flag::kShootable, on);
  if (mask & 2) {
    set_bit(e.flags, enemy_flag::kBodyHurts, on);
    // The attached effect's kColour2 flag follows kBodyHurts here, which disable_mask does not do.
    // The index may be −1 or name an effect that has ended, hence the tests of range and active.
    const std::int64_t fx = e.attached_effect;
    if (fx >= 0 && static_cast<std::uint64_t>(fx) < ctx.sys.effects.effects.size()) {
      Effect& effect = ctx.sys.effects.effects[static_cast<std::size_t>(fx)];
      if (effect.active) set_bit(effect.sprite.flags, anm_flag::kColour2, on);
    }
  }
  if (mask & 4) set_bit(e.flags, enemy_flag::kTakesDamage, on);
  if (mask & 8) set_bit(e.flags, enemy_flag::kHidden, !on);
  if (mask & 16) set_bit(e.flags, enemy_flag::kNeverOffscreen, !on);
  if (mask & 32) set_bit(e.state_flags, 1u << 6, !on);
}

Flow flag_bits(EclContext& ctx, EclVm& vm, const Insn& in) {
  set_enemy_flag_bits(ctx, static_cast<std::uint32_t>(int_arg(ctx, vm, in, 0)), in.opcode == 81);
  return Flow::Next;
}

// Ops 83, 173, 182, 183: one bit from a value.
Flow value_bit(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  const std::int32_t v = int_arg(ctx, vm, in, 0);
  switch (in.opcode) {
    // Op 83 looks at the lowest bit only, so a value of 2 clears its flag. For the other three any
    // value but 0 sets it.
    case 83: set_bit(e.state_flags, 1u << 1, v & 1); break;
    case 173: set_bit(e.flags, enemy_flag::kHeldByBomb, v != 0); break;
    case 182: set_bit(e.state_flags, 1u << 8, v != 0); break;
    default: set_bit(e.flags, enemy_flag::kNoCollisionInBomb, v != 0); break;
  }
  return Flow::Next;
}

// Ops 145, 151, 156: a literal byte switches one bit.
Flow literal_bit(EclContext& ctx, EclVm&, const Insn& in) {
  Enemy& e = me(ctx);
  // Only the low byte counts: a literal of 0x100 switches the bit off.
  const bool on = (raw_arg(ctx, in, 0) & 0xFFu) != 0;
  if (in.opcode == 145) set_bit(e.flags, enemy_flag::kTrailHeading, on);
  else if (in.opcode == 151) set_bit(e.flags, enemy_flag::kNoCallFrames, on);
  else {
    set_bit(e.flags, enemy_flag::kGrazeable, on);
    // Op 156 moves the enemy to layer 2 even when it switches the flag off.
    e.layer = 2;
  }
  return Flow::Next;
}

Flow set_layer(EclContext& ctx, EclVm& vm, const Insn& in) {
  me(ctx).layer = static_cast<std::uint8_t>(int_arg(ctx, vm, in, 0));
  return Flow::Next;
}

Flow invulnerable_for(EclContext& ctx, EclVm& vm, const Insn& in) {
  me(ctx).invuln_timer = restarted_clock(int_arg(ctx, vm, in, 0));
  return Flow::Next;
}

Flow set_phase_life(EclContext& ctx, EclVm& vm, const Insn& in) {
  me(ctx).phase_life = int_arg(ctx, vm, in, 0);
  return Flow::Next;
}

// Keeps the low 16 bits as a signed number: 40000 becomes −25536 and 0x1FFFF becomes −1.
std::int32_t low16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

Flow trail(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  // The mode is a literal of which one byte is used, while the other three values may come from
  // variables.
  const std::uint32_t mode = raw_arg(ctx, in, 0);
  const std::int32_t len = int_arg(ctx, vm, in, 1);
  const std::int32_t third = int_arg(ctx, vm, in, 2);
  const std::int32_t step = int_arg(ctx, vm, in, 3);
  e.trail_mode = static_cast<std::int32_t>(mode & 0xFFu);
  e.trail_len = low16(len);
  e.trail_value = low16(third);
  e.trail_step = low16(step);
  return Flow::Next;
}

// Same effect as drop_item with flag 0, except that the type arrives in 32 bits and only its low
// byte is used.
void spawn_item_here(EclContext& ctx, Vec3f at, std::int32_t type) {
  Player& p = sys_player(ctx.sys);
  if (ctx.items) {
    ctx.items->spawn_item(ctx.anm, ctx.sys.rng, p.power, static_cast<std::uint8_t>(p.state), at,
                          static_cast<std::uint8_t>(type), 0);
  }
}

Flow item_here(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t type = int_arg(ctx, vm, in, 0);
  (void)sys_player(ctx.sys);
  (void)sys_bullets(ctx.sys);
  // Items fall from pos, not from abs_pos, here and in drop_item_burst.
  spawn_item_here(ctx, me(ctx).pos, type);
  return Flow::Next;
}

void drop_item_burst(EclContext& ctx, std::int32_t n, bool all_points) {
  Player& p = sys_player(ctx.sys);
  if (n < 1) return;
  (void)sys_bullets(ctx.sys);
  const Enemy& e = me(ctx);
  for (std::int32_t i = 0; i < n; ++i) {
    // Two numbers are drawn for each item, first for x and then for y, even without an item store.
    // Swapping them or skipping the draws would shift every later random result of the run.
    const std::uint32_t u1 = rng_next_u32(ctx.sys.rng), u2 = rng_next_u32(ctx.sys.rng);
    // The draw is scaled to 0..1 and then to −64..64 around the enemy: 0 gives −64 and 2^31 gives
    // 0. The largest draws round up to 2^32 as floats, so +64 itself can occur.
    const Vec3f at{e.pos.x + static_cast<float>(u1) * 0x1p-32f * 128.0f - 64.0f,
                   e.pos.y + static_cast<float>(u2) * 0x1p-32f * 128.0f - 64.0f, e.pos.z};
    // Below 128 power, op 142 drops one item of type 2 first and type 0 after it, so n = 3 gives
    // 2, 0, 0. At 128 or more, and for op 168 at any power, each item is type 1. The power is read
    // again for each item.
    const std::int32_t type = (!all_points && p.power < 128.0f) ? (i == 0 ? 2 : 0) : 1;
    spawn_item_here(ctx, at, type);
  }
}

Flow item_burst(EclContext& ctx, EclVm& vm, const Insn& in) {
  drop_item_burst(ctx, int_arg(ctx, vm, in, 0), in.opcode == 168);
  return Flow::Next;
}

Flow set_item_drop(EclContext& ctx, EclVm& vm, const Insn& in) {
  me(ctx).item_drop = int_arg(ctx, vm, in, 0);
  return Flow::Next;
}

Flow set_bonus_items(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t a = int_arg(ctx, vm, in, 0);
  const std::int32_t b = int_arg(ctx, vm, in, 1);
  me(ctx).bonus_items_a = a;
  me(ctx).bonus_items_b = b;
  return Flow::Next;
}

Flow death_effects(EclContext& ctx, EclVm&, const Insn& in) {
  const std::uint32_t v = raw_arg(ctx, in, 0);
  Enemy& e = me(ctx);
  // One literal packs three effects, lowest byte first, and the top byte is ignored. 0x000302FF
  // gives −1, 2 and 3; only the first is signed.
  e.death_effect = static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
  e.death_effect2 = static_cast<std::uint8_t>(v >> 8);
  e.death_effect3 = static_cast<std::uint8_t>(v >> 16);
  return Flow::Next;
}

Flow sound(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t id = int_arg(ctx, vm, in, 0);
  queue_sound_effect(ctx.sys.se_queue, static_cast<std::uint32_t>(id), field_pan(me(ctx).abs_pos.x));
  return Flow::Next;
}

// Op 128: two ring slots examined per step, 512 slots at most.
Flow aura(EclContext& ctx, EclVm&, const Insn& in) {
  Enemy& e = me(ctx);
  EffectManager& fx = ctx.sys.effects;
  // The count goes up even when no slot is found below.
  e.aura_count = yvex::wrap_add(e.aura_count, 1);
  e.aura_scale = std::bit_cast<float>(raw_arg(ctx, in, 4));
  std::optional<std::uint16_t> found;
  std::uint64_t at = fx.ring_cursor % kEffectRingSlots;
  for (std::uint64_t examined = 0; examined < kEffectRingSlots && !found; examined += 2) {
    for (std::uint64_t k = 0; k < 2 && !found; ++k) {
      // The second slot of a step may lie past the end and wraps: from 511 the pair is 511 and 0.
      const std::uint64_t s = (at + k) % kEffectRingSlots;
      if (!fx.effects[s].active) {
        found = static_cast<std::uint16_t>(s);
        // The cursor moves to just behind the slot taken, so the next search does not begin with
        // the one now in use.
        fx.ring_cursor = (s + 1) % kEffectRingSlots;
      }
    }
    at = (at + 2) % kEffectRingSlots;
  }
  if (!found) {
    // After a full turn `at` is back where it began, so a full ring leaves the cursor at its
    // starting slot.
    fx.ring_cursor = at;
    return Flow::Next;
  }
  EffectDesc d;
  d.position = e.pos;
  d.colour = 0xFF6060D0;
  d.type = 13;
  d.no_quad_flag = 1;
  start_effect(fx, ctx.anm, ctx.sys.rng, *found, d);
  Effect& effect = fx.effects[*found];
  if (effect.active) {
    // These are written after start_effect, and only into an active effect, whereas burst hands
    // its parameters over in the description. They are arguments 1 to 3; argument 4 went to
    // aura_scale above.
    for (std::size_t i = 0; i < 3; ++i) effect.params[i] = std::bit_cast<float>(raw_arg(ctx, in, 1 + static_cast<std::uint32_t>(i)));
  }
  e.aura_effects.push_back(*found);
  return Flow::Next;
}

// Ops 139 and 140: free slots from the cursor, one by one, up to the count or 512 checks.
Flow burst(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  const std::int32_t type = int_arg(ctx, vm, in, 0);
  std::int32_t count = int_arg(ctx, vm, in, 1);
  const std::uint32_t colour = static_cast<std::uint32_t>(int_arg(ctx, vm, in, 2));
  EffectDesc d;
  if (in.opcode == 140) {
    // Only op 140 carries these three further arguments; op 139 starts its effects with the
    // description's defaults.
    for (std::uint32_t i = 0; i < 3; ++i) d.params[i] = float_arg(ctx, vm, in, 3 + i);
  }
  e.aura_count = yvex::wrap_add(e.aura_count, 1);
  d.position = e.abs_pos;
  d.colour = colour;
  d.type = static_cast<std::uint8_t>(type);
  d.no_quad_flag = in.opcode == 139 ? 1 : 0;
  EffectManager& fx = ctx.sys.effects;
  // The count is tested after each effect, so 0 or less never reaches 0 and fills the ring.
  for (std::uint32_t checks = 0; checks < kEffectRingSlots; ++checks) {
    const std::uint16_t s = static_cast<std::uint16_t>(fx.ring_cursor % kEffectRingSlots);
    // The cursor moves on before the slot is tested, so occupied slots are passed over too and the
    // next burst continues behind the last slot checked.
    fx.ring_cursor = (fx.ring_cursor + 1) % kEffectRingSlots;
    if (fx.effects[s].active) continue;
    start_effect(fx, ctx.anm, ctx.sys.rng, s, d);
    count = yvex::wrap_sub(count, 1);
    if (count == 0) break;
  }
  return Flow::Next;
}

Flow follow_effect(EclContext& ctx, EclVm& vm, const Insn& in) {
  Enemy& e = me(ctx);
  const std::int32_t type = int_arg(ctx, vm, in, 0);
  e.aura_count = yvex::wrap_add(e.aura_count, 1);
  if (e.attached_effect >= 0 && static_cast<std::uint64_t>(e.attached_effect) < ctx.sys.effects.effects.size()) {
    Effect& old = ctx.sys.effects.effects[static_cast<std::size_t>(e.attached_effect)];
    // The old effect ends before a new slot is sought, so an enemy does not keep two. If no slot
    // is then free, it is left with none.
    if (old.active) old.active = 0;
  }
  EffectDesc d;
  d.position = e.abs_pos;
  // The script's types begin 32 places into the effect types and wrap at a byte: 3 becomes 35 and
  // 240 becomes 16.
  d.type = static_cast<std::uint8_t>((type + 32) & 0xFF);
  d.no_quad_flag = 1;
  start_follow_effect(ctx.manager, ctx.anm, ctx.sys, e, d);
  return Flow::Next;
}

Flow child(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::uint8_t kind = static_cast<std::uint8_t>(in.opcode - 90);
  // Ops 90 to 94 give kinds 0 to 4, and the last two carry a z. That argument shifts those after
  // it, so life is argument 3 without z and 4 with it; the running index i keeps the reads in
  // step.
  const bool with_z = kind >= 3;
  ChildSpawn c;
  c.kind = kind;
  std::uint32_t i = 0;
  c.sub = int_arg(ctx, vm, in, i++);
  c.pos.x = float_arg(ctx, vm, in, i++);
  c.pos.y = float_arg(ctx, vm, in, i++);
  if (with_z) c.pos.z = float_arg(ctx, vm, in, i++);
  c.life = int_arg(ctx, vm, in, i++);
  c.item = int_arg(ctx, vm, in, i++);
  c.score = int_arg(ctx, vm, in, i++);
  Enemy& e = me(ctx);
  if (!with_z) {
    // Without z, an enemy that is dead or about to be deleted records the failure in spawn_failed,
    // and the sound below plays either way. With z, only life is tested, and a refused spawn
    // leaves no mark and makes no sound.
    if (e.life > 0 && !(e.flags & enemy_flag::kDeleteRequest)) (void)spawn_child_enemy(ctx, vm, c);
    else ctx.manager.spawn_failed = 1;
    queue_sound_effect(ctx.sys.se_queue, 36, field_pan(e.pos.x));
  } else if (e.life > 0) {
    (void)spawn_child_enemy(ctx, vm, c);
  }
  return Flow::Next;
}

Flow hud_gauge(EclContext& ctx, EclVm& vm, const Insn& in) {
  ctx.manager.hud_gauge_count = int_arg(ctx, vm, in, 0);
  // The queue carries opcode numbers, so each signal names the instruction that raised it. The
  // count is stored before its signal is queued.
  ctx.manager.hud_signals.push_back(148);
  return Flow::Next;
}

Flow store_163(EclContext& ctx, EclVm& vm, const Insn& in) {
  ctx.manager.script_value_163 = int_arg(ctx, vm, in, 0);
  return Flow::Next;
}

Flow block_spawns(EclContext& ctx, EclVm& vm, const Insn& in) {
  ctx.manager.spawn_blocked = int_arg(ctx, vm, in, 0);
  return Flow::Next;
}

Flow stage_jump(EclContext& ctx, EclVm& vm, const Insn& in) {
  const std::int32_t n = int_arg(ctx, vm, in, 0);
  // The argument is read even when there is no stage to signal.
  if (ctx.sys.stage) set_stage_jump_signal(*ctx.sys.stage, n);
  return Flow::Next;
}

Flow hud_signal(EclContext& ctx, EclVm&, const Insn& in) {
  ctx.manager.hud_signals.push_back(in.opcode);
  return Flow::Next;
}

Flow hud_counter(EclContext& ctx, EclVm&, const Insn&) {
  Player& p = sys_player(ctx.sys);
  // At 12 the instruction does nothing at all, with no sound and no signal; the step from 11 to 12
  // is the last that is announced.
  if (p.night_clock >= 12) return Flow::Next;
  queue_sound_effect(ctx.sys.se_queue, 45, 0);
  p.night_clock = yvex::wrap_add(p.night_clock, 1);
  ctx.manager.hud_signals.push_back(181);
  return Flow::Next;
}

}  // namespace

// Handlers entered under several numbers tell them apart by in.opcode, and child derives its kind
// from it. Moving an instruction to another number therefore means changing its handler as well as
// this table.
void fill_enemy_state_ops(OpTable& t) {
  t.ops[54] = t.ops[58] = sprite_script;
  t.ops[55] = t.ops[59] = move_scripts_from;
  t.ops[56] = t.ops[60] = move_scripts_each;
  t.ops[57] = t.ops[61] = aux_sprite;
  t.ops[62] = extra_script;
  t.ops[149] = sprite_interrupt;
  t.ops[150] = aux_interrupt;
  t.ops[165] = sprite_rotation;
  t.ops[79] = disable_mask;
  t.ops[80] = t.ops[81] = flag_bits;
  t.ops[83] = t.ops[173] = t.ops[182] = t.ops[183] = value_bit;
  t.ops[145] = t.ops[151] = t.ops[156] = literal_bit;
  t.ops[159] = set_layer;
  t.ops[160] = invulnerable_for;
  t.ops[177] = set_phase_life;
  t.ops[157] = trail;
  t.ops[141] = item_here;
  t.ops[142] = t.ops[168] = item_burst;
  t.ops[143] = set_item_drop;
  t.ops[144] = set_bonus_items;
  t.ops[138] = death_effects;
  t.ops[124] = sound;
  t.ops[128] = aura;
  t.ops[139] = t.ops[140] = burst;
  t.ops[174] = follow_effect;
  for (std::size_t op = 90; op <= 94; ++op) t.ops[op] = child;
  t.ops[148] = hud_gauge;
  t.ops[163] = store_163;
  t.ops[175] = block_spawns;
  t.ops[147] = stage_jump;
  t.ops[179] = t.ops[180] = hud_signal;
  t.ops[181] = hud_counter;
}

}  // namespace eclvm

}  // namespace yvex_core
