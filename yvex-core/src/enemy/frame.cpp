// The enemy manager's frame: the bosses' commands, the card's failure tests, play time and
// rank, the timelines, then every slot's script, motion, screen bounds, phases, collisions,
// damage and death, and what the HUD, the effects and the draw step read afterwards.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "enemy/internal.hpp"
#include "yvex/fatal.hpp"
#include "yvex/log.hpp"
#include "yvex/numeric.hpp"
#include "yvex_core/anmmgr.hpp"
#include "yvex_core/ascii.hpp"
#include "yvex_core/effect.hpp"
#include "yvex_core/enemy.hpp"
#include "yvex_core/game.hpp"
#include "yvex_core/player.hpp"
#include "yvex_core/sound.hpp"
#include "yvex_core/task.hpp"

namespace yvex_core {

using enemy_detail::slot_enemy;

// Steps the enemy manager through one game frame. enemy_manager_calc builds a Frame, whose
// references carry the manager, player and Sys to its steps: manager-wide work, the timelines, the
// slots in ascending order, then the values other systems read. Within a slot, script, motion,
// bounds and phase tests repeat while phases keep switching; sprites, collisions, death and the
// end step follow. The end step fills the layer lists that were cleared before the slots ran, so
// that order has to stay. The function below wipes an enemy's bullet settings for a phase change,
// keeping only pattern_extra of the old pattern.
void reset_bullet_state(Enemy& e) {
  BulletPattern& p = e.bullet_pattern;
  const std::uint16_t extra = p.pattern_extra;
  p = BulletPattern{};
  p.pattern_extra = extra;
  e.auto_fire_interval = 0;
  e.rank_speed_bonus = {-0.5f, 0.5f};
  e.rank_ways_bonus = {};
  e.rank_layers_bonus = {};
}

namespace {

constexpr std::uint32_t kStateDead = 1u << 3;
// A two-bit field holding the danger level 0 to 3, shifted left by 4. Levels 2 and 3 both set bit
// 5, which is the bit flash tests to pick its sound.
constexpr std::uint32_t kStateDanger = 3u << 4;
constexpr std::uint32_t kStateFrozen = 1u << 7;
constexpr std::uint32_t kStateSparkle = 1u << 1;

bool boss(const Enemy& e) { return (e.flags & enemy_flag::kBoss) != 0; }

struct Frame {
  EnemyManager& m;
  AnmManager& anm;
  Sys& sys;
  ItemSink* items;
  Player& player;
  bool dialogue = false;
  // Shot drops go straight to the bullet manager's store.
  ItemList* shot_items() const { return sys.bullets ? &sys.bullets->items : nullptr; }

  bool card() const { return m.spell_card.has_value(); }

  void ring_effect(const Enemy& e, std::uint8_t type, std::uint32_t colour) {
    EffectDesc d;
    d.position = e.abs_pos;
    d.colour = colour;
    d.type = type;
    d.no_quad_flag = 1;
    (void)start_ring_effect(sys.effects, anm, sys.rng, d);
  }

  void interrupt_attached(const Enemy& e, std::int16_t n) {
    if (e.attached_effect < 0 || static_cast<std::uint64_t>(e.attached_effect) >= sys.effects.effects.size()) return;
    Effect& fx = sys.effects.effects[static_cast<std::size_t>(e.attached_effect)];
    if (fx.active) fx.sprite.pending_interrupt = n;
  }

  void sparkle(const Enemy& e) {
    if ((e.timer.current % 2) == 0 && e.timer.current != e.timer.previous && (e.state_flags & kStateSparkle)) {
      ring_effect(e, 38, 0xFFFFFFFF);
    }
  }

  // Keeps kShieldOn in step with the active character: non-zero raises it, zero drops it. The
  // interrupt, sound and layer change come only on the frame where the two disagree; otherwise the
  // difficulty bits are just written again, 0x40 while on and 0x20 while off. collisions skips an
  // enemy while the flag is set.
  void shield(Enemy& e) {
    if (!(e.flags & enemy_flag::kShield)) return;
    const bool on = (e.flags & enemy_flag::kShieldOn) != 0;
    const bool second = m.active_character != 0;
    if (!on && second) {
      ring_effect(e, 31, 0x80303080);
      interrupt_attached(e, 2);
      queue_sound_effect(sys.se_queue, 40, field_pan(e.abs_pos.x));
      e.layer = 0;
      sparkle(e);
      e.extra_difficulty_bits = 0x40;
      e.flags |= enemy_flag::kShieldOn;
    } else if (!on) {
      sparkle(e);
      e.extra_difficulty_bits = 0x20;
    } else if (!second) {
      ring_effect(e, 30, 0x80803030);
      interrupt_attached(e, 1);
      queue_sound_effect(sys.se_queue, 39, field_pan(e.abs_pos.x));
      e.layer = 2;
      e.extra_difficulty_bits = 0x20;
      e.flags &= ~enemy_flag::kShieldOn;
    } else {
      e.extra_difficulty_bits = 0x40;
    }
  }

  static void clamp_to_bounds(Enemy& e) {
    e.pos.x = std::max(e.pos.x, e.bounds_min.x);
    e.pos.y = std::max(e.pos.y, e.bounds_min.y);
    e.pos.x = std::min(e.pos.x, e.bounds_max.x);
    e.pos.y = std::min(e.pos.y, e.bounds_max.y);
  }

  // delta is taken before velocity is applied, so it covers last frame's velocity step plus
  // whatever else moved pos since. From pos 100 with velocity 2 at scale 1, pos ends at 102, and
  // the next call sees delta 2 if nothing else moved it. The first clamp keeps a scripted jump
  // beyond the bounds out of delta; the second holds the velocity step inside them.
  void motion(Enemy& e) {
    if (e.flags & enemy_flag::kFrozen) return;
    const bool clamp = (e.flags & enemy_flag::kClamp) != 0;
    if (clamp) clamp_to_bounds(e);
    e.delta = Vec3f{e.pos.x - e.prev_pos.x, e.pos.y - e.prev_pos.y, e.pos.z - e.prev_pos.z};
    e.prev_pos = e.pos;
    const float s = anm.time_scale;
    const float vx = (e.flags & enemy_flag::kMirrored) ? -e.velocity.x : e.velocity.x;
    e.pos = Vec3f{e.pos.x + vx * s, e.pos.y + e.velocity.y * s, e.pos.z + e.velocity.z * s};
    if (clamp) clamp_to_bounds(e);
  }

  void follow_parent_and_trail(Enemy& e) {
    if ((e.flags & enemy_flag::kFollowParent) && e.parent) e.origin = slot_enemy(m, *e.parent).pos;
    e.abs_pos = enemy_abs_pos(e);
    if (e.attached_effect >= 0 && static_cast<std::uint64_t>(e.attached_effect) < sys.effects.effects.size()) {
      Effect& fx = sys.effects.effects[static_cast<std::size_t>(e.attached_effect)];
      if (fx.active) fx.pos = e.abs_pos;
    }
    if (e.trail_mode == 0) return;
    const std::int32_t n = std::min(e.trail_len, 96);
    if (e.trail_len >= 2) {
      // Shifts the history one place towards the end to free index 0. The ranges overlap, so the
      // copy runs from the back; with trail_len 5, entries 0 to 3 move to 1 to 4 and the old entry
      // 4 is lost.
      std::copy_backward(e.trail.begin(), e.trail.begin() + (n - 1), e.trail.begin() + n);
    }
    e.trail[0] = TrailPoint{e.abs_pos, e.velocity, e.heading};
  }

  // True only when the whole sprite rectangle lies beyond one edge of the 384 by 448 field;
  // touching an edge counts as inside. At half width 16, x must exceed 400 or fall below -16.
  static bool out_of_field(Vec3f p, Vec2f half) {
    return p.x - half.x > 384.0f || p.x + half.x < 0.0f || p.y + half.y < 0.0f || p.y - half.y > 448.0f;
  }

  // True when the enemy left the screen and went.
  bool leave_screen(Enemy& e, std::uint16_t slot) {
    if (!e.sprite.has_sprite) e.flags |= enemy_flag::kHidden;
    if (e.flags & enemy_flag::kHidden) return false;
    const Vec2f half{e.sprite.sprite_size.x * 0.5f, e.sprite.sprite_size.y * 0.5f};
    const bool out = out_of_field(e.abs_pos, half);
    // An enemy may start outside the field: until it has been found inside once, being out only
    // leaves kEntered unset and does not remove it.
    if (!(e.flags & enemy_flag::kEntered)) {
      if (!out) e.flags |= enemy_flag::kEntered;
      return false;
    }
    if (!out) return false;
    if (e.trail_mode != 0) {
      // The oldest kept trail point must be out as well, so an enemy is not removed while its tail
      // still reaches into the field. A trail_len of 0 is raised to 1 and reads entry 0.
      const std::int32_t oldest = std::min(std::max(e.trail_len, 1), 96) - 1;
      if (!out_of_field(e.trail[static_cast<std::size_t>(oldest)].pos, half)) return false;
    }
    if (e.flags & enemy_flag::kNeverOffscreen) return false;
    remove_enemy_slot(m, slot, sys);
    return true;
  }

  // The danger level; answers the threshold whose switch starts now, if any.
  std::optional<std::size_t> danger(Enemy& e) {
    e.state_flags &= ~kStateDanger;
    const std::array<std::int32_t, 3> w = card() ? std::array<std::int32_t, 3>{120, 200, 300}
                                                 : std::array<std::int32_t, 3>{500, 1500, 2200};
    std::uint32_t level = 0;
    bool any = false;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::int32_t t = e.life_thresholds[k];
      if (t < 0) continue;
      any = true;
      // The level comes from the distance to each live threshold, and the closest one decides.
      // With a card running, life 1150 over a threshold of 1000 gives 150, which is not under 120
      // but is under 200, so level 2. Life equal to the threshold is not yet a crossing.
      const std::int32_t d = yvex::wrap_sub(e.life, t);
      if (d < 0) return k;
      const std::uint32_t l = d < w[0] ? 3 : d < w[1] ? 2 : d < w[2] ? 1 : 0;
      level = std::max(level, l);
    }
    if (!any) {
      if (boss(e)) {
        const std::array<std::int32_t, 3> b = card() ? std::array<std::int32_t, 3>{120, 300, 400}
                                                     : std::array<std::int32_t, 3>{600, 1600, 2400};
        level = e.life < b[0] ? 3 : e.life < b[1] ? 2 : e.life < b[2] ? 1 : 0;
      } else {
        level = e.life < (card() ? 10 : 50) ? 3 : 0;
      }
    }
    e.state_flags |= level << 4;
    return std::nullopt;
  }

  void restart(Enemy& e, std::int32_t sub) { start_ecl_sub(m, e.ecl, sub); }

  void threshold_switch(Enemy& e, std::size_t k) {
    // Life has already fallen below the threshold, so it is set back up to it and the overshoot is
    // not taken from the next phase. The entry is then cleared to -1; left in place, it would
    // trigger the same switch at the next loss of life.
    e.life = e.phase_life = e.life_thresholds[k];
    e.life_thresholds[k] = -1;
    e.seconds_left = yvex::wrap_sub(e.time_limit, e.timer.current) / 60;
    e.time_limit = -1;
    restart(e, e.threshold_subs[k]);
  }

  // True on a time-out.
  bool time_limit(Enemy& e) {
    if (e.time_limit < 0) return false;
    if (boss(e) && e.boss_index == 0) m.boss_seconds = yvex::wrap_sub(e.time_limit, e.timer.current) / 60;
    if (e.timer.current < e.time_limit) return false;
    e.seconds_left = 0;
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < 4; ++k) {
      if (e.life_thresholds[k] > 0 && (!best || e.life_thresholds[k] >= e.life_thresholds[*best])) best = k;
    }
    if (best) {
      e.life = e.phase_life = e.life_thresholds[*best];
      e.life_thresholds[*best] = -1;
    }
    // Saved before the field is overwritten: this time-out starts the current timeout_sub, while a
    // later one would start death_sub unless a script sets another.
    const std::int32_t sub = e.timeout_sub;
    e.time_limit = -1;
    e.timeout_sub = e.death_sub;
    e.timer = kFreshClock;
    restart(e, sub);
    // kKeepBullets spares more than the bullets: with it set, a running card also keeps its
    // capture state and bonus.
    if (!(e.flags & enemy_flag::kKeepBullets)) {
      if (m.spell_card) {
        m.spell_card->capturable = 0;
        m.spell_card->timed_out = 1;
        m.spell_card->bonus = 0;
      }
      cancel_bullets_to_items(sys_bullets(sys), anm, sys.rng, sys_player(sys), 4);
    }
    return true;
  }

  void phase_reset(Enemy& e, std::uint16_t slot, bool by_player) {
    e.call_depth = 0;
    for (Box<EclVm>& t : e.extra_threads) t = Box<EclVm>{};
    reset_bullet_state(e);
    e.state_flags &= ~kStateDanger;
    unlink_enemy(m, e, by_player, anm, sys, items);
    // A phase change also ends the lesser enemies: every slot in use that holds no boss gets life
    // 0 and runs its death sub. Setting death_sub to -1 keeps a second reset from starting that
    // sub over.
    for (Box<Enemy>& box : m.enemies) {
      Enemy& other = *box;
      if (!(other.flags & enemy_flag::kInUse) || boss(other)) continue;
      other.life = 0;
      if (other.death_sub >= 0) {
        restart(other, other.death_sub);
        other.death_sub = -1;
      }
    }
    (void)slot;
    if (boss(e) && player.state == PlayerState::Normal) {
      player.state = PlayerState::Invulnerable;
      player.state_timer = restarted_clock(70);
    }
  }

  // Steps 5..13; false when the enemy went.
  bool script_and_phases(std::uint16_t slot) {
    // Each switch leads to another pass, so the new sub runs in the frame that chose it rather
    // than one later. A script that switches on every pass would never leave the loop, hence the
    // limit; when it is reached the reset is still done and the next sub waits for the following
    // frame.
    for (std::int32_t reruns = 0;; ++reruns) {
      if (update_enemy(m, slot, anm, sys, items) == -1) {
        remove_enemy_slot(m, slot, sys);
        return false;
      }
      Enemy& e = slot_enemy(m, slot);
      motion(e);
      follow_parent_and_trail(e);
      if (leave_screen(e, slot)) return false;
      const std::optional<std::size_t> k = danger(e);
      bool by_player = false;
      if (k) {
        threshold_switch(e, *k);
        by_player = true;
      } else if (!time_limit(e)) {
        return true;
      }
      if (reruns >= kPhaseRerunsPerCalc) {
        YVEX_LOG(Warn, "yvex_core::enemy", "enemy in slot {} switched phase {} times in one frame; held", slot,
                 reruns + 1);
        phase_reset(e, slot, by_player);
        return true;
      }
      phase_reset(e, slot, by_player);
    }
  }

  void run_sprites(Enemy& e) {
    // Restores the colour the animation last produced, so a change made to the sprite's colour
    // since then does not feed into the next animation step.
    e.sprite.colour = e.saved_colour;
    if (vm_present(e.sprite)) run_anm_vm(e.sprite, anm, sys.rng);
    e.saved_colour = e.sprite.colour;
    for (AnmVm& vm : e.aux_sprites) {
      if (vm_present(vm) && !run_anm_vm(vm, anm, sys.rng)) vm = empty_anm_vm();
    }
  }

  void graze_and_hit(Enemy& e) {
    const Vec3f p = e.abs_pos;
    if ((e.flags & enemy_flag::kGrazeable) && e.timer.current != e.timer.previous && e.timer.current % 6 == 0) {
      player.hit_test_kind = 6;
      const bool dying = player.state == PlayerState::Appearing || player.state == PlayerState::Dying;
      if (!in_cancel_zone(player, p.x, p.y) && !dying) {
        // The graze box is the hitbox widened: a width of 28 gives 28 / 0.7 * 0.5 + 20, a half
        // width of 40. The contact test further down reaches only a third of the hitbox to each
        // side.
        const float hw = e.hitbox.x / 0.7f * 0.5f + 20.0f, hh = e.hitbox.y / 0.7f * 0.5f + 20.0f;
        const Box4f& g = player.graze_box;
        if (g.left <= p.x + hw && g.right >= p.x - hw && g.top <= p.y + hh && g.bottom >= p.y - hh) {
          (void)player_graze(player, p.x, p.y, 0, player.boss_present, player.card_running, anm, sys);
        }
      }
    }
    bool hit = false;
    const bool spared = e.parent && (player.shot_type == 0 || player.shot_type == 4);
    if (!spared) {
      player.hit_test_kind = 6;
      const float hw = e.hitbox.x / 3.0f, hh = e.hitbox.y / 3.0f;
      const Box4f& b = player.hit_box;
      if (b.left <= p.x + hw && b.right >= p.x - hw && b.top <= p.y + hh && b.bottom >= p.y - hh) {
        player_hit(player, anm, sys);
        hit = true;
      }
    }
    if (player.hit_this_frame) {
      player.hit_this_frame = 0;
      if (items) items->drop_homing_items();
    }
    if (hit && !boss(e) && !(e.flags & enemy_flag::kGrazeable)) e.life = yvex::wrap_sub(e.life, 10);
  }

  // Keeps one aim point among the enemies that reach this step: a boss beats a non-boss, the boss
  // nearest in x beats other bosses, and without a boss the greatest y wins, so 200 replaces 150.
  // lock_active says that a point is stored, lock_enemy that it belongs to a boss.
  void record_aim(const Enemy& e) {
    const bool recorded = player.lock_active != 0;
    const bool boss_recorded = recorded && player.lock_enemy != 0;
    if (boss(e)) {
      if (!boss_recorded || std::fabs(e.abs_pos.x - player.position.x) < std::fabs(player.aim_a.x - player.position.x)) {
        player.aim_a = player.aim_b = e.abs_pos;
        player.lock_active = 1;
        player.lock_enemy = 1;
      }
    } else if (!boss_recorded && (!recorded || e.abs_pos.y > player.aim_a.y)) {
      player.aim_a = player.aim_b = e.abs_pos;
      player.lock_active = 1;
      player.lock_enemy = 0;
    }
  }

  void shots(Enemy& e, std::uint16_t slot) {
    record_aim(e);
    std::uint8_t bomb = 0;
    std::int32_t damage = 0;
    if (!(card() && e.parent && player.bomb_active)) {
      const std::int32_t d1 = damage_from_player_shots(player, anm, shot_items(), EnemyBox{e.abs_pos, {e.hitbox.x, e.hitbox.y}},
                                                       e.shot_tally, bomb, sys.effects, sys.rng);
      damage = d1;
      if (e.shotbox.x > 0.0f) {
        std::uint8_t bomb2 = 0;
        const std::int32_t d2 =
            damage_from_player_shots(player, anm, shot_items(), EnemyBox{e.abs_pos, e.shotbox}, e.shot_tally, bomb2,
                                     sys.effects, sys.rng);
        if (!bomb2) {
          // Damage through shotbox counts for less: shot types 3 and 11 divide it by 6.5, the
          // others by 1.7. With 6.5, d1 of 10 and d2 of 13 give 10 + 2 = 12. When the second test
          // sets bomb2, d2 is dropped and the damage stays d1.
          const float k = (player.shot_type == 3 || player.shot_type == 11) ? 6.5f : 1.7f;
          damage = yvex::f32_to_i32(static_cast<float>(d1) + static_cast<float>(d2) / k);
        }
      }
    }
    if (!e.parent && std::fabs(e.abs_pos.x - player.position.x) < 64.0f) {
      if (!player.target_slot || slot_enemy(m, *player.target_slot).pos.y > e.abs_pos.y) player.target_slot = slot;
    }
    e.bomb_hit = bomb;
    damage_enemy(m, player, e, damage, bomb != 0);
  }

  void collisions(Enemy& e, std::uint16_t slot) {
    if (e.flags & (enemy_flag::kHidden | enemy_flag::kNoSprite | enemy_flag::kShieldOn)) return;
    if ((e.flags & enemy_flag::kNoCollisionInBomb) && player.bomb_active) return;
    player.card_running = card() ? 1 : 0;
    if (e.flags & enemy_flag::kBodyHurts) graze_and_hit(e);
    if (e.flags & enemy_flag::kShootable) shots(e, slot);
  }

  void flash(Enemy& e) {
    const std::uint8_t h = e.hit_flash;
    e.hit_flash = 0;
    AnmVm& s = e.sprite;
    const std::uint32_t alpha = s.colour >> 24;
    if (e.flags & enemy_flag::kShieldOn) {
      s.flags |= anm_flag::kColour2;
      s.colour2 = ((alpha / 2) << 24) | 0x2020C0;
    } else if (h && e.flash_phase == 0) {
      // flash_phase makes steady hits blink: a hit in phase 0 tints and sounds, and the next frame
      // falls to the last branch, which removes the tint and resets the phase. Tint and sound
      // therefore come at most every second frame.
      queue_sound_effect(sys.se_queue, (e.state_flags & (1u << 5)) ? 37 : 20, field_pan(e.abs_pos.x));
      s.flags |= anm_flag::kColour2;
      s.colour2 = (alpha << 24) | 0xFF6080;
      e.flash_phase = 1;
    } else {
      e.flash_phase = 0;
      s.flags &= ~anm_flag::kColour2;
    }
  }

  void boss_output(const Enemy& e) {
    if (!boss(e)) return;
    if (e.boss_index == 0 && !dialogue) {
      m.boss_life_ratio = static_cast<float>(e.life) / static_cast<float>(e.max_life);
    }
    if (e.boss_index < 4) {
      const std::uint32_t level = (e.state_flags & kStateDanger) >> 4;
      // Levels 1 to 3 select frames 2 to 4; at level 0 the frame is 1 while the sprite is tinted
      // and 0 otherwise. The tint is what flash decided for this same frame, so end_step has to
      // call flash first.
      const std::uint8_t frame =
          level > 0 ? static_cast<std::uint8_t>(level + 1) : ((e.sprite.flags & anm_flag::kColour2) ? 1 : 0);
      place_boss_marker(sys.overlay, e.boss_index, (e.flags & enemy_flag::kHidden) ? -999.0f : e.abs_pos.x + 32.0f,
                        frame);
    }
  }

  void auras(const Enemy& e) {
    for (const std::uint64_t index : e.aura_effects) {
      if (index >= sys.effects.effects.size()) continue;
      Effect& fx = sys.effects.effects[static_cast<std::size_t>(index)];
      if (!fx.active) continue;
      if (e.flags & enemy_flag::kHidden) fx.sprite.flags &= ~anm_flag::kVisible;
      else fx.sprite.flags |= anm_flag::kVisible;
      fx.pos = e.pos;
      fx.sprite.scale.x = fx.sprite.scale.x < e.aura_scale ? fx.sprite.scale.x + 0.3f : e.aura_scale;
      fx.sprite.scale.y = fx.sprite.scale.x;
      fx.sprite.rotation.z = wrap_angle(fx.sprite.rotation.z + 0.0314159f);
    }
  }

  void end_step(Enemy& e, std::uint16_t slot) {
    flash(e);
    boss_output(e);
    auras(e);
    if (sys.counter_a == 0) tick_clock(e.timer, anm.time_scale);
    if (e.invuln_timer.current > 0) count_down_clock(e.invuln_timer, anm.time_scale, anm.extra_step != 0);
    // On the normal path this runs after enemy_death, so the in-use test keeps an enemy that has
    // just gone out of the draw lists. Layers above 3 share list 3.
    if ((e.flags & (enemy_flag::kInUse | enemy_flag::kHidden)) == enemy_flag::kInUse) {
      m.layer_lists[std::min<std::size_t>(e.layer, 3)].push_back(slot);
    }
  }

  void enemy(std::uint16_t slot) {
    {
      Enemy& e = slot_enemy(m, slot);
      if (!(e.flags & enemy_flag::kInUse)) {
        // Lets go of a target whose slot has fallen free, so that shots can pick a new one without
        // comparing it against an unused record.
        if (player.target_slot == slot) player.target_slot.reset();
        return;
      }
      if (e.flags & enemy_flag::kDeleteRequest) {
        e.life = 0;
        e.abs_pos = enemy_abs_pos(e);
        enemy_death(m, slot, anm, sys, items);
        return;
      }
      const bool held = (e.flags & enemy_flag::kHeldByBomb) && (player.bomb_active || player.state != PlayerState::Normal);
      if ((e.state_flags & kStateFrozen) || held) {
        // end_step ticks this same timer forward while counter_a is 0; counting it down first
        // offsets that tick, so a held enemy's clock stands still.
        count_down_clock(e.timer, anm.time_scale, anm.extra_step != 0);
        end_step(e, slot);
        return;
      }
      shield(e);
    }
    if (!script_and_phases(slot)) return;
    Enemy& e = slot_enemy(m, slot);
    run_sprites(e);
    collisions(e, slot);
    if (m.damage_per_frame > 0 && (e.flags & enemy_flag::kShootable) && (e.flags & enemy_flag::kEntered) &&
        !(e.flags & enemy_flag::kHidden)) {
      damage_enemy(m, player, e, m.damage_per_frame, false);
    }
    if (e.life > 0) e.state_flags &= ~kStateDead;
    enemy_death(m, slot, anm, sys, items);
    end_step(slot_enemy(m, slot), slot);
  }

  void boss_commands() {
    // Two request bits, taken and cleared together: bit 0 makes each boss unshootable, bit 1 ends
    // it with life 0. kHeldByBomb goes with bit 1, since a held enemy leaves its step early and
    // would not reach enemy_death while the bomb lasts.
    const std::uint8_t cmd = player.bomb_flags;
    player.bomb_flags = 0;
    for (const EnemySlot& b : m.boss_slots) {
      if (!b) continue;
      Enemy& e = slot_enemy(m, *b);
      if (cmd & 2) {
        if (cmd & 1) e.flags &= ~enemy_flag::kShootable;
        unlink_enemy(m, e, false, anm, sys, items);
        e.life = 0;
        e.flags &= ~enemy_flag::kHeldByBomb;
      } else if (cmd & 1) {
        e.flags &= ~enemy_flag::kShootable;
      }
    }
  }

  void card_failure() {
    if (!m.spell_card) return;
    SpellCardState& c = *m.spell_card;
    // The failed mark makes the bomb penalty apply once. A miss only takes the capture away and
    // leaves the bonus.
    if (player.bombs_used != c.start_bombs && !c.failed) {
      c.failed = 1;
      c.capturable = 0;
      c.bonus = 0;
    }
    if (player.miss_count != c.start_misses) c.capturable = 0;
  }

  void play_time() {
    if (dialogue) return;
    player.enemy_frames[0] = yvex::wrap_add(player.enemy_frames[0], 1);
    if (m.frame >= 16) {
      player.enemy_frames[1] = yvex::wrap_add(player.enemy_frames[1], 1);
      if (player.active_char != 1) player.enemy_frames[2] = yvex::wrap_add(player.enemy_frames[2], 1);
    }
  }

  void whole_field_shots() {
    if (!(sys.game_flags & (1u << 13)) || !m.boss_slots[0]) return;
    Enemy& e = slot_enemy(m, *m.boss_slots[0]);
    player.card_running = card() ? 1 : 0;
    // The box is centred on 192, 224 and measures 384 by 448, which is the whole field. The
    // returned damage is discarded, so the call matters only for its side effects.
    std::uint8_t bomb = 0;
    (void)damage_from_player_shots(player, anm, shot_items(), EnemyBox{{192.0f, 224.0f, 0.0f}, {384.0f, 448.0f}},
                                   e.shot_tally, bomb, sys.effects, sys.rng);
  }

  void rank() {
    if (dialogue || m.frame == m.frame_prev) return;
    // A rank_float of 4 gives 2400 - 960 = 1440 frames between steps; 10 gives 0, which becomes 1,
    // a step on each new frame. Without that floor the remainder below would divide by zero.
    std::int32_t period = yvex::wrap_sub(2400, yvex::wrap_mul(240, yvex::f32_to_i32(player.rank_float)));
    if (period < 2) period = 1;
    if (m.frame % period != 0) return;
    RankState& r = sys.rank;
    // std::clamp requires the lower limit not to exceed the upper; reversed limits would be
    // undefined behaviour, so they stop the program here.
    if (r.lower > r.upper) yvex::fatal(fmt::format("min > max. min = {}, max = {}", r.lower, r.upper));
    player.rank_tally = yvex::wrap_add(player.rank_tally, 100);
    r.rank = std::clamp(yvex::wrap_add(r.rank, 1), r.lower, r.upper);
  }

  void epilogue() {
    if (player.target_slot) {
      const Enemy& t = slot_enemy(m, *player.target_slot);
      player.target_a = t.abs_pos;
      player.target_b = t.pos;
    }
    if (m.boss_slots[0] && (slot_enemy(m, *m.boss_slots[0]).flags & enemy_flag::kTakesDamage)) {
      sys.effects.follow_on = 1;
      sys.effects.follow_point = slot_enemy(m, *m.boss_slots[0]).abs_pos;
    } else {
      sys.effects.follow_on = 0;
    }
    const std::uint8_t any_boss =
        std::any_of(m.boss_slots.begin(), m.boss_slots.end(), [](const EnemySlot& b) { return b.has_value(); }) ? 1 : 0;
    const std::uint8_t running = card() ? 1 : 0, talking = dialogue ? 1 : 0;
    if (BulletManager* b = sys.bullets) {
      b->enemy_flag_a = any_boss;
      b->enemy_flag_b = running;
      b->enemy_flag_c = talking;
    }
    player.boss_present = any_boss;
    player.card_running = running;
    player.dialogue_running = talking;
    // The clock moves last, so all the steps above see one frame number. frame_prev lets the next
    // call tell whether the number has advanced, which it may not under slowed time.
    m.frame_prev = m.frame;
    FrameClock c{m.frame_prev, m.frame_frac, m.frame};
    tick_clock(c, anm.time_scale);
    m.frame_frac = c.fraction;
    m.frame = c.current;
  }
};

}  // namespace

void enemy_manager_calc(EnemyManager& m, AnmManager& anm, Sys& sys, ItemSink* items) {
  Player& player = sys_player(sys);
  Frame f{m, anm, sys, items, player, dialogue_running(sys)};
  m.player_pos = player.position;
  m.active_character = player.active_char;
  f.boss_commands();
  f.card_failure();
  f.play_time();
  // With bit 10 set the frame ends here: commands, card failure and play time have run, but no
  // slot is stepped, and the layer lists and the clock stay as they were.
  if (sys.game_flags & (1u << 10)) return;
  f.whole_field_shots();
  f.rank();
  m.spawn_failed = 0;
  for (std::vector<std::uint16_t>& list : m.layer_lists) list.clear();
  run_timelines(m, anm, sys, items);
  // The order is ascending, so an enemy placed in a higher slot during the pass is stepped in this
  // same frame, while one placed in a lower slot waits for the next.
  for (std::uint16_t slot = 0; slot < kEnemySlots; ++slot) f.enemy(slot);
  f.epilogue();
}

}  // namespace yvex_core
