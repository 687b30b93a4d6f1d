// One enemy's script frame with the enemy moved out of its slot, spawning into a free slot,
// the children a running script creates, and the removal of an enemy.
#include <utility>

#include "eclvm/ops.hpp"
#include "enemy/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

namespace enemy_detail {

// While an enemy's script runs, its slot holds a placeholder, so this answers the placeholder and
// not the running record. Code that needs the running enemy goes through link_target or the
// context.
Enemy& slot_enemy(EnemyManager& m, std::uint16_t slot) {
  if (slot >= m.enemies.size() || !m.enemies[slot]) yvex::fatal("enemy slot out of range");
  return *m.enemies[slot];
}

// Used in both directions: onto the placeholder when a frame starts and back onto the enemy when
// it ends. A link field left out here would lose changes made to the slot during the frame.
void copy_links(Enemy& to, const Enemy& from) {
  to.chain_prev = from.chain_prev;
  to.chain_next = from.chain_next;
  to.parent = from.parent;
}

Enemy& link_target(EnemyManager& m, Enemy& running, std::uint16_t running_slot, std::uint16_t slot) {
  return slot == running_slot ? running : slot_enemy(m, slot);
}

}  // namespace enemy_detail

using enemy_detail::copy_links;
using enemy_detail::slot_enemy;

namespace {

// A placeholder in use that carries the running enemy's links; the spares make a steady
// state without allocation.
std::unique_ptr<Enemy> take_placeholder(EnemyManager& m, const Enemy& enemy) {
  std::unique_ptr<Enemy> p;
  if (!m.spare_enemies.empty()) {
    p = m.spare_enemies.back().take();
    m.spare_enemies.pop_back();
  }
  if (!p) p = std::make_unique<Enemy>(reset_enemy());
  // The in-use flag keeps first_free_slot from handing this slot to an enemy spawned during the
  // frame. Plain assignment also drops flags left from the placeholder's last use.
  p->flags = enemy_flag::kInUse;
  copy_links(*p, enemy);
  return p;
}

// Puts the enemy back with the links the placeholder gathered meanwhile.
void put_back(EnemyManager& m, std::uint16_t slot, std::unique_ptr<Enemy> enemy) {
  std::unique_ptr<Enemy> holder = m.enemies[slot].take();
  // The placeholder's links win over those in the enemy, so a link written only to the running
  // record is lost at this point.
  copy_links(*enemy, *holder);
  m.enemies[slot].put(std::move(enemy));
  m.spare_enemies.emplace_back().put(std::move(holder));
}

std::uint8_t run_thread(EclContext& ctx, EclVm& vm) { return run_ecl_vm(ctx, vm); }

// The extra threads after the main one; answers true when one deleted the enemy.
bool run_extra_threads(EclContext& ctx) {
  Enemy& e = ctx.enemy;
  for (std::size_t i = 0; i < e.extra_threads.size(); ++i) {
    if (!e.extra_threads[i]) continue;
    // The thread leaves its place while it runs, so an instruction can start another thread under
    // the same index without destroying the one being executed.
    std::unique_ptr<EclVm> thread = e.extra_threads[i].take();
    e.thread_running = 1;
    e.thread_index = i;
    // Cleared before the run, so only a kill raised during this thread's own run drops it.
    e.kill_thread = 0;
    const std::uint8_t r = run_thread(ctx, *thread);
    e.thread_running = 0;
    // The remaining threads do not run, and the taken one is destroyed with its pointer.
    if (r == kEclRunDelete) return true;
    e.call_depth = static_cast<std::int32_t>(r == kEclRunThreadEnd ? e.ecl.depth : thread->depth);
    // A place filled meanwhile belongs to the newer thread, so the old one is dropped instead of
    // overwriting it.
    const bool drop = r == kEclRunThreadEnd || e.kill_thread || e.extra_threads[i];
    if (!drop) e.extra_threads[i].put(std::move(thread));
  }
  return false;
}

void auto_fire(EclContext& ctx, EclVm& vm) {
  Enemy& e = ctx.enemy;
  // An interval of 0 or less turns automatic fire off and leaves its clock untouched.
  if (e.auto_fire_interval <= 0) return;
  tick_clock(e.auto_fire_clock, 1.0f);
  if (e.auto_fire_clock.current < e.auto_fire_interval) return;
  const eclvm::OpTable& table = eclvm::op_table();
  if (e.auto_fire_insn && table.refire) {
    // A copy: applying it may store another instruction in its place.
    const eclvm::PatternInsnBytes insn = eclvm::pattern_insn_bytes(*e.auto_fire_insn);
    table.refire(ctx, vm, insn.view());
  }
  // The clock restarts after the refire, and also when no instruction is stored, so the next shot
  // is a full interval away.
  e.auto_fire_clock = kFreshClock;
}

void direction_sprites(EclContext& ctx) {
  Enemy& e = ctx.enemy;
  // A negative second script switches direction sprites off for this enemy.
  if (e.move_scripts[1] < 0) return;
  // 1 is left, 2 is right and 0 is anything within 0.01 of standing still; a mirrored enemy swaps
  // 1 and 2. Coming to rest picks a script by the old direction: index 3 after 1, index 4 after 2.
  std::uint8_t d = e.velocity.x < -0.01f ? 1 : (e.velocity.x > 0.01f ? 2 : 0);
  if ((e.flags & enemy_flag::kMirrored) && d != 0) d = d == 1 ? 2 : 1;
  // Without this check the same script would be set again on every frame.
  if (d == e.move_dir) return;
  std::int32_t script = e.move_scripts[0];
  if (d == 1) script = e.move_scripts[1];
  else if (d == 2) script = e.move_scripts[2];
  else if (e.move_dir == 1) script = e.move_scripts[3];
  else if (e.move_dir == 2) script = e.move_scripts[4];
  e.move_dir = d;
  set_enemy_sprite_script(e, ctx.anm, ctx.sys.rng, script);
}

}  // namespace

// Answers -1 when a thread deleted the enemy. The record is then back in its slot but not freed,
// and the spawning callers here follow up with remove_enemy_slot.
std::int32_t update_enemy(EnemyManager& m, std::uint16_t slot, AnmManager& anm, Sys& sys, ItemSink* items) {
  (void)slot_enemy(m, slot);
  std::unique_ptr<Enemy> enemy = m.enemies[slot].take();
  // The placeholder goes in before any script runs, because slot_enemy is fatal on an empty slot
  // and first_free_slot reads through every slot without a check.
  m.enemies[slot].put(take_placeholder(m, *enemy));
  Enemy& e = *enemy;
  EclContext ctx{m, anm, e, sys, slot, 0, items};

  // The main thread runs where it lives: every instruction that reads an enemy's main thread
  // takes the running one passed beside the context when the enemy is the running one, and
  // nothing replaces the record's thread while it runs.
  const std::uint8_t r = run_thread(ctx, e.ecl);
  if (r == kEclRunDelete) {
    // Put back even when deleted, since the removal needs the real record for its links, effects
    // and boss index.
    put_back(m, slot, std::move(enemy));
    return -1;
  }
  e.call_depth = static_cast<std::int32_t>(e.ecl.depth);
  if (run_extra_threads(ctx)) {
    put_back(m, slot, std::move(enemy));
    return -1;
  }
  // Motion follows all the threads, so what they changed this frame is already in the record when
  // it moves.
  step_enemy_motion(e, anm);
  if (e.life > 0) {
    auto_fire(ctx, e.ecl);
    direction_sprites(ctx);
  }
  put_back(m, slot, std::move(enemy));
  return 0;
}

namespace {

std::optional<std::uint16_t> first_free_slot(const EnemyManager& m) {
  for (std::size_t i = 0; i < m.enemies.size(); ++i) {
    if (!(m.enemies[i]->flags & enemy_flag::kInUse)) return static_cast<std::uint16_t>(i);
  }
  return std::nullopt;
}

// The template's copy in the slot, ready for its first frame.
Enemy& place_clone(EnemyManager& m, std::uint16_t slot, std::int32_t sub, Vec3f pos, std::int32_t life,
                   bool mirrored) {
  Enemy& e = slot_enemy(m, slot);
  // The whole record is replaced, the slot number included, so the slot and the mirror flag have
  // to be set after this.
  e = clone_enemy(*m.template_enemy);
  e.slot = slot;
  e.flags = mirrored ? (e.flags | enemy_flag::kMirrored) : (e.flags & ~enemy_flag::kMirrored);
  // A negative life keeps the template's.
  if (life >= 0) e.life = life;
  e.pos = pos;
  start_ecl_sub(m, e.ecl, sub);
  return e;
}

}  // namespace

// The new enemy runs its first frame inside this call. If its script deletes it at once, the slot
// is freed again and the answer is not spawned, without setting spawn_failed.
SpawnResult spawn_enemy(EnemyManager& m, AnmManager& anm, const SpawnRecord& record, Sys& sys, ItemSink* items) {
  const std::optional<std::uint16_t> free = first_free_slot(m);
  if (!free) {
    m.spawn_failed = 1;
    // One past the last slot, so it matches no real enemy.
    return {false, static_cast<std::uint16_t>(kEnemySlots)};
  }
  const std::uint16_t slot = *free;
  place_clone(m, slot, record.sub, record.pos, record.life, record.mirrored != 0);
  if (update_enemy(m, slot, anm, sys, items) == -1) {
    remove_enemy_slot(m, slot, sys);
    return {false, slot};
  }
  Enemy& e = slot_enemy(m, slot);
  e.saved_colour = e.sprite.colour;
  // Only the low eight bits are kept, so 255 becomes -1.
  e.item_drop = static_cast<std::int8_t>(static_cast<std::uint8_t>(record.item));
  if (record.score >= 0) e.score_value = record.score;
  // Read after the first frame, so a life set by the script's opening instructions counts as the
  // full life.
  e.max_life = e.phase_life = e.life;
  return {true, slot};
}

void detach_attached_effect(Enemy& e, EffectManager& effects) {
  const std::int64_t index = e.attached_effect;
  // Cleared before the checks, so the enemy lets go of the effect even when the index is out of
  // range or the effect has ended.
  e.attached_effect = -1;
  if (index < 0 || static_cast<std::uint64_t>(index) >= effects.effects.size()) return;
  Effect& fx = effects.effects[static_cast<std::size_t>(index)];
  if (fx.active) fx.sprite.pending_interrupt = 3;
}

void free_enemy_slot(EnemyManager& m, std::uint16_t slot, Sys& sys) {
  Enemy& e = slot_enemy(m, slot);
  // Unlinking comes before the flag is cleared, while the record still has its neighbours. The
  // record itself stays in the slot until the next spawn copies over it.
  unlink_plain(m, e);
  for (const std::uint64_t index : e.aura_effects) end_effect(sys.effects, index);
  e.aura_effects.clear();
  detach_attached_effect(e, sys.effects);
  e.flags &= ~enemy_flag::kInUse;
}

void remove_enemy_slot(EnemyManager& m, std::uint16_t slot, Sys& sys) {
  Enemy& e = slot_enemy(m, slot);
  if ((e.flags & enemy_flag::kBoss) && e.boss_index < 4) hide_boss_marker(sys.overlay, e.boss_index);
  Player& player = sys_player(sys);
  // The slot may soon hold another enemy, which the player would otherwise still have as target.
  if (player.target_slot == slot) player.target_slot.reset();
  free_enemy_slot(m, slot, sys);
  for (EnemySlot& boss : m.boss_slots) {
    if (boss == slot) {
      boss.reset();
      m.boss_active = 0;
    }
  }
}

// ---- children ----

namespace {

// The last enemy of the creator's chain; the walk stops after 480 steps.
std::uint16_t chain_end(EclContext& ctx, std::uint8_t kind) {
  Enemy& creator = ctx.enemy;
  if (kind > 2 || creator.parent) return ctx.slot;
  std::uint16_t at = ctx.slot;
  // Starts from the slot record and not from the creator, whose slot holds a placeholder. With
  // links from A to B to C the answer is C; with none it is the creator's own slot.
  EnemySlot next = slot_enemy(ctx.manager, ctx.slot).chain_next;
  // The step limit ends the walk even if the links form a ring.
  for (std::int32_t steps = 0; next && steps < 480; ++steps) {
    if (*next >= ctx.manager.enemies.size()) break;
    at = *next;
    next = slot_enemy(ctx.manager, at).chain_next;
  }
  return at;
}

void start_child_follow_effect(EclContext& ctx, Enemy& child, Vec3f at) {
  EffectDesc d;
  d.position = at;
  d.type = 32;
  d.no_quad_flag = 1;
  start_follow_effect(ctx.manager, ctx.anm, ctx.sys, child, d);
}

// Kinds 0..2: the shield that follows the player's character and the follow effect.
void make_shield_child(EclContext& ctx, Enemy& child, std::uint8_t kind) {
  const Enemy& creator = ctx.enemy;
  child.flags |= enemy_flag::kShield;
  if (ctx.manager.active_character != 0) child.flags |= enemy_flag::kShieldOn;
  else child.flags &= ~enemy_flag::kShieldOn;
  child.layer = ctx.manager.active_character == 0 ? 2 : 0;
  if (kind == 2) {
    child.origin = creator.pos;
    child.abs_pos = Vec3f{child.pos.x + child.origin.x, child.pos.y + child.origin.y, child.pos.z + child.origin.z};
  }
  child.flags &= ~enemy_flag::kBodyHurts;
  // The child's first frame may already have attached an effect, and then that one stays.
  if (child.attached_effect == -1) start_child_follow_effect(ctx, child, kind == 2 ? child.abs_pos : child.pos);
  if (kind == 2) child.flags |= enemy_flag::kFollowParent;
}

}  // namespace

bool spawn_child_enemy(EclContext& ctx, const EclVm& vm, const ChildSpawn& c) {
  EnemyManager& m = ctx.manager;
  Enemy& creator = ctx.enemy;
  Vec3f pos = c.pos;
  // Kinds 0 to 2 lie flat at depth 0. Kind 1 adds the creator's absolute x and y, and kind 4 adds
  // its position on all three axes. Kind 2 is placed relative and gets its origin later in
  // make_shield_child.
  if (c.kind <= 2) pos.z = 0.0f;
  if (c.kind == 1) {
    pos.x += creator.abs_pos.x;
    pos.y += creator.abs_pos.y;
  } else if (c.kind == 4) {
    pos = Vec3f{pos.x + creator.pos.x, pos.y + creator.pos.y, pos.z + creator.pos.z};
  }
  const std::uint16_t end = chain_end(ctx, c.kind);
  const std::optional<std::uint16_t> free = first_free_slot(m);
  if (!free) {
    m.spawn_failed = 1;
    return false;
  }
  const std::uint16_t slot = *free;
  Enemy& placed = place_clone(m, slot, c.sub, pos, c.life, false);
  // Copied before the first frame, so the child's script sees the caller's local values from its
  // first instruction.
  placed.ecl.frame.locals = vm.frame.locals;
  if (update_enemy(m, slot, ctx.anm, ctx.sys, ctx.items) == -1) {
    remove_enemy_slot(m, slot, ctx.sys);
    return false;
  }
  Enemy& child = slot_enemy(m, slot);
  child.saved_colour = child.sprite.colour;
  child.item_drop = static_cast<std::int8_t>(static_cast<std::uint8_t>(c.item));
  if (c.score >= 0) child.score_value = c.score;
  // Life is applied again here, so unlike in spawn_enemy a given life overrides what the first
  // frame left.
  if (c.life >= 0) child.life = c.life;
  child.max_life = child.phase_life = child.life;
  if (c.kind > 2) return true;
  make_shield_child(ctx, child, c.kind);
  // The links go into the slot records; the creator's own record takes its share too, since
  // its slot holds a placeholder while its script runs.
  child.parent = ctx.slot;
  child.chain_prev = end;
  slot_enemy(m, end).chain_next = slot;
  if (end == ctx.slot) creator.chain_next = slot;
  // The count is not among the links put_back copies, so it must go to the running record itself.
  creator.child_count = yvex::wrap_add(creator.child_count, 1);
  return true;
}

}  // namespace yvex_core
