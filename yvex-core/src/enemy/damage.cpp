// Damage with its card and invulnerability rules, death by death kind with its score, items
// and effects, leaving a parent and a chain (and the chain kill), and the mass operations of a
// boss or card end.
#include <algorithm>
#include <cmath>

#include "enemy/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/item.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

using enemy_detail::slot_enemy;

namespace {

// Item types for enemies with item_drop -1. drop_enemy_items steps through the table one entry per
// drop and wraps after 32.
constexpr std::array<std::uint8_t, 32> kDropPattern{0, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0,
                                                     1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0};
// The HUD's banners of the points the bullets and enemies turned into (" BONUS ") and of a
// captured card's bonus ("Spell Card Bonus!").
constexpr std::uint32_t kBonusBanner = 0, kCardBonusBanner = 2;

bool invulnerable(const Enemy& e) { return e.invuln_timer.current > 0; }

std::uint32_t death_kind(const Enemy& e) {
  return (e.flags & enemy_flag::kDeathKindMask) >> enemy_flag::kDeathKindShift;
}

// The amount is in tens of points, so callers with a point value divide it by ten first.
void add_score(Player& p, std::int64_t tens) { p.score += static_cast<std::uint64_t>(tens); }

// The sum is formed in 64 bits, so it cannot overflow before clamp_gauge limits it.
void add_gauge(Player& p, std::int64_t delta) { p.gauge = clamp_gauge(p, std::int64_t{p.gauge} + delta); }

void spawn(ItemSink* items, AnmManager& anm, Sys& sys, const Player& p, Vec3f at, std::int32_t type,
           std::uint8_t flag) {
  // Without a sink no item appears, but the callers have already made their random draws, so the
  // generator runs the same either way.
  if (!items) return;
  items->spawn_item(anm, sys.rng, p.power, static_cast<std::uint8_t>(p.state), at, static_cast<std::uint8_t>(type),
                    flag);
}

// From 0 to 1 inclusive: the largest 32-bit values round up to 2^32 when converted to float.
float draw_unit(GameRng& rng) { return static_cast<float>(rng_next_u32(rng)) * 0x1p-32f; }

}  // namespace

// Takes one enemy out of its chain and joins its neighbours: taking B out of A, B, C links A and C
// directly. Its own links are always cleared, but without a parent the neighbours are left as they
// were.
void unlink_plain(EnemyManager& m, Enemy& e) {
  const EnemySlot prev = e.chain_prev, next = e.chain_next;
  const bool had_parent = e.parent.has_value();
  e.chain_prev.reset();
  e.chain_next.reset();
  e.parent.reset();
  if (!had_parent) return;
  if (prev) slot_enemy(m, *prev).chain_next = next;
  if (next) slot_enemy(m, *next).chain_prev = prev;
}

void end_effect(EffectManager& effects, std::uint64_t index) {
  if (index >= effects.effects.size()) return;
  Effect& fx = effects.effects[static_cast<std::size_t>(index)];
  // The effect is only told to fade; it stays active here.
  if (fx.active) fx.fading = 1;
}

void start_ring_effects(EffectManager& effects, AnmManager& anm, GameRng& rng, const EffectDesc& desc,
                        std::int32_t count) {
  RingSearch search;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::optional<std::uint16_t> slot = take_ring_slot(effects, search);
    // The first failed search ends the loop; effects already started stay.
    if (!slot) return;
    start_effect(effects, anm, rng, *slot, desc);
  }
}

void damage_enemy(EnemyManager& m, Player& player, Enemy& e, std::int32_t amount, bool bomb) {
  if (amount <= 0) return;
  // A hit counts for at most 70. The score gets about a fifth of that, 70 giving 7210 >> 9 = 14,
  // and gets it even when the enemy takes no damage.
  const std::int32_t c = std::min(amount, 70);
  add_score(player, (c * 103) >> 9);
  e.hit_flash = 1;
  if (!(e.flags & enemy_flag::kTakesDamage)) return;
  std::int32_t d = c;
  // During a spell card damage shrinks. A shot of 50 does 50 / 7 = 7, and one below 8 does 1. A
  // bomb does nothing to an enemy with a parent, or while the card has not failed; after that a
  // bomb hit of 50 does 20.
  if (m.spell_card) {
    if (bomb) {
      if (e.parent || m.spell_card->failed == 0) d = 0;
      else d = amount < 3 ? 1 : static_cast<std::int32_t>(static_cast<float>(c) / 2.5f);
    } else {
      d = amount < 8 ? 1 : c / 7;
    }
  }
  // Applied after the card's rule, so both reductions add up: a shot of 70 during a card gives 10,
  // and an invulnerable boss then loses 1. Other invulnerable enemies lose nothing.
  if (invulnerable(e)) d = (e.flags & enemy_flag::kBoss) ? d / 9 : 0;
  e.life = yvex::wrap_sub(e.life, d);
  e.damage_taken = d;
  if (!e.parent || player.bomb_active) return;
  Enemy& parent = slot_enemy(m, *e.parent);
  // The parent gets half of the damage the child really took, or an eighteenth if it is an
  // invulnerable boss: 70 passes on 35 or 3. While a bomb is active nothing is passed on.
  std::int32_t pd = 0;
  if (!invulnerable(parent)) pd = d / 2;
  else if (parent.flags & enemy_flag::kBoss) pd = d / 18;
  if (pd == 0) return;
  // The highest life threshold, or 0 if none is set. Hits on children cannot push the parent below
  // it: with a life of 1000 and a threshold of 980, a share of 35 leaves 980.
  const std::int32_t floor =
      std::max(0, *std::max_element(parent.life_thresholds.begin(), parent.life_thresholds.end()));
  parent.life = yvex::wrap_sub(parent.life, pd);
  if (parent.life <= floor) parent.life = floor;
}

// An item_drop of 0 or more is the item's type, -1 takes the next one from the shared pattern, and
// any other negative value gives none. The bonus items are paid in every case.
void drop_enemy_items(EnemyManager& m, Enemy& e, AnmManager& anm, bool ignore_bomb, Sys& sys, ItemSink* items) {
  const std::uint8_t flag = ignore_bomb ? 0 : e.bomb_hit;
  const Vec3f p = e.abs_pos;
  struct Request {
    Vec3f at;
    std::int32_t type;
    std::uint8_t flag;
  };
  std::array<Request, 1> first{};
  bool requested = false;
  std::int32_t n = 0;
  if (e.item_drop >= 0) {
    first[0] = {p, e.item_drop, flag};
    requested = true;
    n = 3;
  } else if (e.item_drop == -1) {
    // Every third such enemy drops something, at counter values 0, 3, 6 and so on. The pattern's
    // cursor moves only on a drop, so no entry is passed over.
    if (m.drop_counter % 3 == 0) {
      first[0] = {p, kDropPattern[m.drop_cursor & 31u], flag};
      requested = true;
      m.drop_cursor = static_cast<std::uint16_t>((m.drop_cursor + 1) & 31u);
      n = 6;
    }
    m.drop_counter = static_cast<std::uint16_t>(m.drop_counter + 1);
  }
  if (requested) {
    EffectDesc d;
    d.position = p;
    d.type = static_cast<std::uint8_t>(e.death_effect2 + 4);
    d.no_quad_flag = 1;
    start_ring_effects(sys.effects, anm, sys.rng, d, n);
  }
  Player& player = sys_player(sys);
  // Scatters a bonus item up to 64 units from the enemy on each axis. Two 32-bit draws cost four
  // steps of the generator, the figure the skip below relies on.
  const auto bonus = [&](std::int32_t type) {
    const float r1 = draw_unit(sys.rng);
    const float r2 = draw_unit(sys.rng);
    return Request{Vec3f{p.x + (128.0f * r1 - 64.0f), p.y + (128.0f * r2 - 64.0f), p.z}, type, 0};
  };
  // The requests are collected before any item starts: the positions' draws come first.
  // Only requests that can take an item are kept: one off to the side is refused whatever
  // the store holds, and each kept one (of a type that searches the whole store) either takes
  // a free slot or finds the store full. After kItemSlots kept requests the store is full, so
  // every later one fails as the first failing one does (which moves the store's cursor the
  // same way each time): past that one, and wherever no position can reach the field, the
  // draws are skipped at once instead of being made one by one.
  std::vector<Request> extra;
  // A bonus lands at most 64 units from p.x, so the bounds are widened by 65, one more than
  // needed. An x that is not a number fails the comparisons and also counts as out of reach.
  const bool can_reach_field = std::isfinite(p.y) && p.x >= -64.0f - 65.0f && p.x <= 448.0f + 65.0f;
  const auto collect = [&](std::int32_t count, std::int32_t type) {
    for (std::int32_t i = 0; i < count; ++i) {
      if (!can_reach_field || extra.size() > kItemSlots) {
        // Leaves the generator where the remaining draws would have left it: stopping at item 4 of
        // 10 skips 4 * 6 = 24 steps.
        rng_skip(sys.rng, 4 * static_cast<std::uint64_t>(count - i));
        return;
      }
      const Request r = bonus(type);
      if (item_position_on_field(r.at)) extra.push_back(r);
    }
  };
  collect(e.bonus_items_a, player.power >= 128.0f ? 1 : 0);
  collect(e.bonus_items_b, 1);
  // Cleared once collected, so that a second call for the same enemy pays no bonus again.
  e.bonus_items_a = e.bonus_items_b = 0;
  (void)sys_bullets(sys);
  if (requested) spawn(items, anm, sys, player, first[0].at, first[0].type, first[0].flag);
  for (const Request& r : extra) spawn(items, anm, sys, player, r.at, r.type, r.flag);
}

// ---- unlink and the chain kill ----

namespace {

std::uint32_t chain_colour(std::int32_t count) {
  if (count < 2) return 0xFFFFFFFF;
  if (count <= 5) return 0xFFFFFFD0;
  if (count <= 9) return 0xFFFFFFB0;
  return 0xFFFFFF80;
}

// Items per chain member, by shot type and chain length. Each formula runs into its cap without a
// jump: 2 * 8 + 10 = 26, 6 * 4 + 16 = 40 and 2 * 10 + 6 = 26.
std::int32_t chain_items(std::uint8_t shot_type, std::int32_t count) {
  if (shot_type < 4) return count >= 8 ? 26 : 2 * count + 10;
  if (shot_type % 2 == 0) return count >= 4 ? 40 : 6 * count + 16;
  return count >= 10 ? 26 : 2 * count + 6;
}

void child_shot_down(EnemyManager& m, Enemy& e, AnmManager& anm, Sys& sys, ItemSink* items) {
  Player& p = sys_player(sys);
  // Moves the gauge a twelfth of the way towards 0 from either side: 1200 becomes 1100 and -1200
  // becomes -1100. Values closer to 0 than 12 stay, as the division gives 0.
  if (!p.bomb_active) add_gauge(p, -(p.gauge / 12));
  (void)sys_bullets(sys);
  e.abs_pos = enemy_abs_pos(e);
  spawn_score_popup(sys.overlay, e.abs_pos, 1, 0xFFFFFFFF, 1.0f);
  spawn(items, anm, sys, p, e.abs_pos, 7, 1);
  // The one item above is all a child gives: enemy_death calls drop_enemy_items later, and these
  // values make that call yield nothing.
  e.item_drop = -2;
  e.bonus_items_a = e.bonus_items_b = 0;
  unlink_plain(m, e);
}

std::int32_t living_members(EnemyManager& m, const Enemy& head) {
  std::int32_t count = 0;
  EnemySlot next = head.chain_next;
  while (next && count < kChainWalkLimit) {
    const Enemy& member = slot_enemy(m, *next);
    // Members no longer in use stay linked but do not raise the count, which sets the popup colour
    // and the items per member.
    if (member.flags & enemy_flag::kInUse) ++count;
    next = member.chain_next;
  }
  return count;
}

void pay_chain_member(EnemyManager& m, Enemy& member, const Enemy& head, std::size_t k, std::int32_t& count,
                      std::uint32_t colour, AnmManager& anm, Sys& sys, ItemSink* items) {
  Player& p = sys_player(sys);
  const std::int32_t n = chain_items(p.shot_type, count);
  // The count is shared by the whole chain and n is taken before the division, so under a bomb the
  // payment shrinks from member to member. With a count of 9 and a shot type below 4, the members
  // give 26, 16, 12 and then 10 items.
  if (p.bomb_active) count /= 3;
  spawn_score_popup(sys.overlay, member.abs_pos, count, colour, 1.0f);
  member.abs_pos = enemy_abs_pos(member);
  (void)sys_bullets(sys);
  for (std::int32_t i = 0; i < n; ++i) {
    // The items scatter in a disc that grows with their number, with a radius up to 2n: 26 items
    // stay within 52 units. The radius is drawn before the angle.
    const float r = 2.0f * static_cast<float>(n) * draw_unit(sys.rng);
    const float theta = (2.0f * draw_unit(sys.rng) - 1.0f) * 3.1415927f;
    spawn(items, anm, sys, p, Vec3f{member.abs_pos.x + r * cos_f32(theta), member.abs_pos.y + r * sin_f32(theta),
                                    member.abs_pos.z},
          7, 3);
  }
  // A boss present without a spell card holds back the member's own drop; the scattered items
  // above are given regardless.
  const bool boss_without_card =
      std::any_of(m.boss_slots.begin(), m.boss_slots.end(), [](const EnemySlot& b) { return b.has_value(); }) &&
      !m.spell_card;
  if (!boss_without_card) {
    member.item_drop = 8;
    drop_enemy_items(m, member, anm, true, sys, items);
  }
  (void)head;
  // Neighbouring members alternate between sounds 2 and 3.
  queue_sound_effect(sys.se_queue, static_cast<std::uint32_t>(2 + (k & 1)), field_pan(member.abs_pos.x));
}

void kill_chain(EnemyManager& m, Enemy& head, bool by_player, AnmManager& anm, Sys& sys, ItemSink* items) {
  // Counted before the loop below cuts the links that the count follows.
  std::int32_t count = living_members(m, head);
  const std::uint32_t colour = chain_colour(count);
  EnemySlot next = head.chain_next;
  head.chain_next.reset();
  // The chain is first taken apart completely and its slots noted in order; paying then goes by
  // this list, since the links are gone.
  std::vector<std::uint16_t> listed;
  while (next && static_cast<std::int32_t>(listed.size()) < kChainWalkLimit) {
    const std::uint16_t at = *next;
    Enemy& member = slot_enemy(m, at);
    listed.push_back(at);
    next = member.chain_next;
    member.chain_next.reset();
    // The parent link is cut just below, so a member that follows its parent keeps the head's
    // position as its origin.
    if (member.flags & enemy_flag::kFollowParent) member.origin = head.pos;
    // enemy_death checks this flag and leaves out the death sounds and effects.
    member.flags |= enemy_flag::kDeleteRequest;
    member.parent.reset();
    member.chain_prev.reset();
  }
  if (by_player) {
    (void)sys_player(sys);
    for (std::size_t k = 0; k < listed.size(); ++k) {
      pay_chain_member(m, slot_enemy(m, listed[k]), head, k, count, colour, anm, sys, items);
    }
  }
  // Done after the payment, which sets item_drop itself, and also when the player was not the
  // cause, so that the members' later deaths drop nothing more.
  for (const std::uint16_t at : listed) {
    Enemy& member = slot_enemy(m, at);
    member.item_drop = -2;
    member.bonus_items_a = member.bonus_items_b = 0;
  }
  if (!by_player) return;
  Player& p = sys_player(sys);
  spawn_score_popup(sys.overlay, head.abs_pos, head.child_count, 0xFFF0F00F, 2.0f);
  // Two items for each child the head still counts, within 128 units of it.
  for (std::int32_t i = 0; i < 2 * head.child_count; ++i) {
    const float r = 128.0f * draw_unit(sys.rng);
    const float theta = (2.0f * draw_unit(sys.rng) - 1.0f) * 3.1415927f;
    spawn(items, anm, sys, p, Vec3f{head.abs_pos.x + r * cos_f32(theta), head.abs_pos.y + r * sin_f32(theta),
                                    head.abs_pos.z},
          7, 1);
  }
}

}  // namespace

// A child only leaves its chain, and pays out if the player shot it down; a head takes its whole
// chain with it. An enemy with neither parent nor chain is left unchanged.
void unlink_enemy(EnemyManager& m, Enemy& e, bool by_player, AnmManager& anm, Sys& sys, ItemSink* items) {
  if (by_player && e.parent) {
    child_shot_down(m, e, anm, sys, items);
  } else if (e.parent) {
    unlink_plain(m, e);
  } else if (e.chain_next) {
    kill_chain(m, e, by_player, anm, sys, items);
  }
}

// ---- death ----

namespace {

void reset_for_death_sub(EnemyManager& m, Enemy& e) {
  e.call_depth = 0;
  for (Box<EclVm>& t : e.extra_threads) t = Box<EclVm>{};
  reset_bullet_state(e);
  // The old life and time triggers are switched off with -1, so that they cannot act on the death
  // script.
  e.life_thresholds.fill(-1);
  e.time_limit = -1;
  start_ecl_sub(m, e.ecl, e.death_sub);
  // Cleared after the start, so the script runs once and the next death finds none.
  e.death_sub = -1;
}

void death_sounds_and_effects(Enemy& e, std::uint16_t slot, AnmManager& anm, Sys& sys, ItemSink* items) {
  // The slot's parity picks sound 2 or 3.
  queue_sound_effect(sys.se_queue, 2u + (slot & 1u), field_pan(e.abs_pos.x));
  // A negative death_effect leaves out the four effects of the second type as well as the first.
  if (e.death_effect >= 0) {
    EffectDesc d;
    d.position = e.abs_pos;
    d.type = static_cast<std::uint8_t>(e.death_effect);
    d.no_quad_flag = 1;
    RingSearch search;
    if (const auto s = take_ring_slot(sys.effects, search)) start_effect(sys.effects, anm, sys.rng, *s, d);
    d.type = static_cast<std::uint8_t>(e.death_effect2 + 4);
    for (int i = 0; i < 4; ++i) {
      if (const auto s = take_ring_slot(sys.effects, search)) start_effect(sys.effects, anm, sys.rng, *s, d);
    }
  }
  Player& p = sys_player(sys);
  // An extra item when the gauge is at or beyond either of its far ends.
  if (p.gauge <= p.gauge_far_low || p.gauge >= p.gauge_far_high) spawn(items, anm, sys, p, e.abs_pos, 7, 1);
}

}  // namespace

void enemy_death(EnemyManager& m, std::uint16_t slot, AnmManager& anm, Sys& sys, ItemSink* items) {
  Enemy& e = slot_enemy(m, slot);
  if (!(e.flags & enemy_flag::kInUse) || e.life > 0) return;
  // Bit 3 is set right below and marks a death already dealt with, so a repeated call returns
  // here. Bit 6 keeps an enemy out altogether, as it does in kill_enemies.
  if (e.state_flags & ((1u << 3) | (1u << 6))) return;
  e.state_flags |= 1u << 3;
  // Has to be worked out before the time limit is cleared: a limit of 3600 with the timer at 1200
  // gives 40.
  e.seconds_left = yvex::wrap_sub(e.time_limit, e.timer.current) / 60;
  e.time_limit = -1;
  e.life_thresholds.fill(-1);
  for (Box<EclVm>& t : e.extra_threads) t = Box<EclVm>{};
  // The parent's count goes down before unlink_enemy clears the link to it.
  if (e.parent) {
    Enemy& parent = slot_enemy(m, *e.parent);
    parent.child_count = yvex::wrap_sub(parent.child_count, 1);
  }
  // Has to come before the drops below, because it can set a shot-down child's item_drop to -2 and
  // pay for the chain.
  unlink_enemy(m, e, true, anm, sys, items);
  Player& p = sys_player(sys);
  if (!p.bomb_active) add_gauge(p, p.active_char == 1 ? 200 : -200);
  const std::uint32_t kind = death_kind(e);
  const bool boss = (e.flags & enemy_flag::kBoss) != 0;
  // Kind 0 gives up its slot, kind 1 stays as a corpse that neither hurts nor can be hit, and kind
  // 3 lives on with a life of 1. Kinds 0 to 2 drop items.
  if (kind == 0 || kind == 1) {
    add_score(p, e.score_value / 10);
    if (kind == 0) {
      e.flags &= ~enemy_flag::kInUse;
      detach_attached_effect(e, sys.effects);
    } else {
      e.flags = (e.flags | enemy_flag::kCorpse) &
                ~(enemy_flag::kBodyHurts | enemy_flag::kTakesDamage | enemy_flag::kShootable);
    }
    if (boss) {
      m.boss_active = 0;
      for (const std::uint64_t index : e.aura_effects) end_effect(sys.effects, index);
      e.aura_effects.clear();
    }
  } else if (kind == 3) {
    e.life = 1;
    // The kind bits are cleared too, so the next death is of kind 0. The local copy still says 3,
    // and the tests below go by that.
    e.flags &= ~(enemy_flag::kTakesDamage | enemy_flag::kDeathKindMask | enemy_flag::kHeldByBomb |
                 enemy_flag::kNoCollisionInBomb);
    m.boss_active = 0;
    if (e.death_effect >= 0) {
      start_effect_in_ring(sys.effects, anm, sys.rng, static_cast<std::uint8_t>(e.death_effect), e.abs_pos);
    }
    detach_attached_effect(e, sys.effects);
    // Only a player in the normal state gets the 90 ticks of invulnerability; any other state is
    // left to run its course.
    if (p.state == PlayerState::Normal) {
      p.state = PlayerState::Invulnerable;
      p.state_timer = restarted_clock(90);
    }
  }
  if (kind <= 2) {
    drop_enemy_items(m, e, anm, false, sys, items);
    if (boss && !m.spell_card) bullets_to_points(m, anm, sys, items);
    e.life = 0;
  }
  if (!(e.flags & enemy_flag::kDeleteRequest)) death_sounds_and_effects(e, slot, anm, sys, items);
  if (kind == 0) {
    // The slot is freed last, since everything above still reads the enemy. A death script is
    // started only for the other kinds.
    free_enemy_slot(m, slot, sys);
  } else if (e.death_sub >= 0) {
    reset_for_death_sub(m, e);
  }
}

// ---- mass kills ----

std::int32_t kill_enemies(EnemyManager& m, AnmManager& anm, Sys& sys, ItemSink* items) {
  // Each point is worth 30 more than the one before: 2000, 2030 and so on up to 7970, and then
  // 8000 for all that follow.
  std::int32_t v = 2000, total = 0;
  for (Box<Enemy>& box : m.enemies) {
    Enemy& e = *box;
    if ((e.flags & 3u) != 1u || (e.state_flags & (1u << 6))) continue;
    // With the life at 0, enemy_death can take the enemy through its death when it is next called
    // for it.
    e.life = 0;
    if (e.flags & enemy_flag::kGrazeable) {
      e.abs_pos = enemy_abs_pos(e);
      // One point at the enemy and, with a trail, one for every six entries, rounded up. A length
      // of 13 adds three, at entries 0, 6 and 12; the limit of 96 keeps the last index at 90.
      const std::int32_t len = std::min(std::max(e.trail_len, 0), 96);
      const std::int32_t points = 1 + (e.trail_mode != 0 ? (len + 5) / 6 : 0);
      for (std::int32_t i = 0; i < points; ++i) {
        const Vec3f at = i == 0 ? e.abs_pos : e.trail[static_cast<std::size_t>((i - 1) * 6)].pos;
        if (Player* p = sys.player) spawn(items, anm, sys, *p, at, 6, 1);
        push_value_popup(sys.overlay, at, static_cast<std::uint32_t>(v), v < 8000 ? 0xFFFFFFFF : 0xFFFFFF00);
        total = yvex::wrap_add(total, v);
        v = v >= 7970 ? 8000 : v + 30;
      }
    }
    unlink_plain(m, e);
    if (e.death_sub >= 0) {
      const std::int32_t sub = e.death_sub;
      e.death_sub = -1;
      start_ecl_sub(m, e.ecl, sub);
    }
  }
  Player& p = sys_player(sys);
  // The score is paid here; the returned total is for the caller's banner and must not be added
  // again.
  add_score(p, total / 10);
  return total;
}

void bullets_to_points(EnemyManager& m, AnmManager& anm, Sys& sys, ItemSink* items) {
  Player& p = sys_player(sys);
  BulletManager& bm = sys_bullets(sys);
  std::int32_t v = 2000, sum = 0;
  for (Bullet& b : bm.bullets) {
    if (b.state == 0) continue;
    b.state = 5;
    // Inside the player's cancel zone a bullet turns into the item type set by the zone, elsewhere
    // into type 6.
    const std::int32_t type = in_cancel_zone(p, b.pos.x, b.pos.y) ? p.zone_value : 6;
    spawn(items, anm, sys, p, b.pos, type, 1);
    push_value_popup(sys.overlay, b.pos, static_cast<std::uint32_t>(v), v < 8000 ? 0xFFFFFFFF : 0xFFFFFF00);
    sum = yvex::wrap_add(sum, v);
    // Bullets rise by 20 up to 8000; kill_enemies starts its own row at 2000 again.
    v = std::min(v, 7980) + 20;
  }
  cancel_lasers(bm, anm, sys.rng, p.power, static_cast<std::uint8_t>(p.state), 1, true, true, items);
  bm.cancel_countdown = 10;
  const std::int32_t r = kill_enemies(m, anm, sys, items);
  // Only the bullets' part is added, as kill_enemies has already paid for the enemies. The banner
  // shows both together.
  add_score(p, sum / 10);
  const std::int32_t total = yvex::wrap_add(sum, r);
  if (total != 0) push_banner(p, kBonusBanner, total);
}

void clear_bullets_and_collect_items(EnemyManager& m, AnmManager& anm, Sys& sys, ItemSink* items) {
  Player& p = sys_player(sys);
  BulletManager& bm = sys_bullets(sys);
  cancel_bullets_to_items(bm, anm, sys.rng, p, 1);
  kill_enemies(m, anm, sys, items);
  // Collecting comes last, so that the items just made from bullets and enemies are taken as well.
  if (items) items->collect_all_items();
}

void settle_card_bonus(EnemyManager& m, bool from_hud, Sys& sys) {
  const std::uint8_t pending = m.card_result_pending;
  // Cleared before anything is paid, so that one card result is settled only once.
  m.card_result_pending = 0;
  if (!pending) return;
  if (from_hud && sys.effects.effects.size() >= 642) {
    Effect& display = sys.effects.effects[effect_slot::kCardCharge];
    if (display.active) display.active = 0;
  }
  Player& p = sys_player(sys);
  push_banner(p, kCardBonusBanner, m.card_result_bonus);
  add_score(p, m.card_result_bonus / 10);
  const std::int32_t e = m.card_result_extra;
  if (e <= 0) return;
  std::array<std::int32_t, 4>& c = p.manager_counters;  // A, B, C and the bonus tally
  const std::int32_t a = yvex::wrap_add(c[0], e);
  // A sum that wraps below zero resets the first counter and leaves the second and third alone;
  // only the HUD's share still goes to the tally.
  if (a < 0) {
    c[0] = 0;
    if (from_hud) c[3] = yvex::wrap_add(c[3], yvex::wrap_mul(e, 10));
    return;
  }
  c[0] = a;
  c[1] = yvex::wrap_add(c[1], e);
  c[2] = yvex::wrap_add(c[2], e);
  // Half of the extra, rounded by the parity of the third counter, which already includes it: an
  // extra of 5 adds 30 if that counter is now odd and 20 if it is even. From the HUD another 50
  // follows below.
  c[3] = yvex::wrap_add(c[3], yvex::wrap_mul((yvex::wrap_add(e, c[2] & 1)) / 2, 10));
  // The results are unused; the four draws only move the generator on, and later random values
  // depend on that.
  for (int i = 0; i < 4; ++i) (void)rng_next(sys.rng);
  if (from_hud) c[3] = yvex::wrap_add(c[3], yvex::wrap_mul(e, 10));
}

}  // namespace yvex_core
